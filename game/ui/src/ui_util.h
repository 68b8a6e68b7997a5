// Small helpers of the level interface shared by its files.
#pragma once

#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {
class AudioClip;
namespace ui {
class RectTransform;
}
}  // namespace engine

namespace game {
class Game;
}

namespace game::ui_util {

// The world position of a rectangle's pivot (screen pixels under a screen-space canvas).
engine::Vector3 WorldPos(const engine::ui::RectTransform* rt);
// Places a rectangle's pivot at a world position by moving its anchored position (the layout pass
// writes the transform from the anchors, so the transform alone would be overwritten).
void SetWorldPos(engine::ui::RectTransform* rt, const engine::Vector3& world);
// Plays a sound effect at the main camera through the audio manager (nothing without either).
void PlayEffectAtCamera(const std::shared_ptr<engine::AudioClip>& clip);
void VibratePop();
// The running game's root (none before the application made it).
Game* TheGame();
// Activates or deactivates a referenced object; an empty reference is left alone.
void Show(const engine::Ref<engine::Object>& o, bool visible);

}  // namespace game::ui_util

namespace framework {
class NumberImageText;
}
namespace game::ui_util {
// Shows a decimal string on a row of digit pictures: the last `digits.size()` images of the row
// show its digits (leading zeros included) and the images before them are hidden, so a centred
// or right-aligned layout closes up; digits beyond the row's length are cut from the left. Any
// character but 0-9 shows as 0.
void ShowDigits(framework::NumberImageText* row, const std::string& digits);
}  // namespace game::ui_util

namespace engine::ui {
class Button;
}
namespace game::ui_util {
// The interactable button a press at this screen point lands on (the element the interface
// selects for that press), or null. Read at once, so it is right in the frame of the press.
engine::ui::Button* ButtonUnderPress(const engine::Vector3& screenPoint);
// The topmost interface element a press at this point lands on, or null; and the interactable
// button that element belongs to, or null.
engine::Object* ElementUnderPress(const engine::Vector3& screenPoint);
engine::ui::Button* ButtonOf(engine::Object* element);
}  // namespace game::ui_util
