#pragma once

namespace framework {
// Registers the application core's component types (App, Delayer, loaders, overlays, audio
// manager, switchers, debug overlay).
void RegisterAppTypes();
}  // namespace framework
