#pragma once

namespace framework {
// Registers the general-purpose component types (timed, motion, interface layout, camera rigs,
// joystick and key button) and their animation-event methods.
void RegisterFrameworkComponents();
}  // namespace framework
