// The immediate-mode overlay (developer windows), drawn above everything and fed by the same
// pointers as the interface. Modules add a window body each frame or once for good:
//
//   ImmediateOverlay::Add("Physics", [] {
//     Overlay::Text("bodies: {}", count);
//     if (Overlay::Button("Pause")) Pause();
//   });
//
// The body runs inside its own window between the interface's layout and drawing. No
// immediate-mode library types appear here.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace engine::ui {

class DrawList;

class ImmediateOverlay {
 public:
  using Body = std::function<void()>;
  // A window that stays until removed; returns an id.
  static int Add(std::string title, Body body);
  static void Remove(int id);
  // A window for the current frame only.
  static void AddOnce(std::string title, Body body);
  static void Clear();
  static bool visible();
  static void setVisible(bool v);
  // Whether the overlay wants the pointer (a window is under it): the interface then ignores it.
  static bool wantsPointer();
  static int windowCount();

  // Used by UiSystem: one overlay frame of `dt` seconds on a screen of `screen` pixels, with the
  // mouse / first touch at `pointer` (screen pixels, origin lower-left). Fills `out`.
  static void Frame(float dt, Vector2 screen, Vector2 pointer, bool down, DrawList& out);
  // Frees the context and forgets every window (the UiSystem does it when it goes away).
  static void Shutdown();

  // What the last frame's widgets took, in order (tests and tools check sizes with it).
  struct Item {
    std::string label;
    Vector2 min, max;  // screen pixels, origin top-left, y down
    float fontSize;
  };
  static const std::vector<Item>& lastFrameItems();
};

// Widgets for window bodies.
namespace Overlay {
void TextUnformatted(const std::string& s);
template <typename... Args>
void Text(fmt::format_string<Args...> f, Args&&... args) {
  TextUnformatted(fmt::format(f, std::forward<Args>(args)...));
}
bool Button(const std::string& label);
bool Checkbox(const std::string& label, bool* value);
// Sizes in screen pixels. The screen of the current frame.
Vector2 ScreenSize();
// Height left below the next widget down to the bottom of the screen (inside the window's margin).
float RemainingHeight();
// A button at least `minSize` (a component of 0: what the label needs).
bool Button(const std::string& label, Vector2 minSize);
// A switch whose row is at least `minHeight` high.
bool Checkbox(const std::string& label, bool* value, float minHeight);
// A label of `fontSize` pixels in `color`, centred in a box at least `minSize`.
void Label(const std::string& text, float fontSize, const Color& color, Vector2 minSize);
// A scroll view of `size`, scrolled to `*scroll`; the user's scrolling is written back to it.
// Everything up to EndScrollView is its content.
void BeginScrollView(const std::string& id, Vector2* scroll, Vector2 size);
void EndScrollView();
// Read-only text wrapped at `width`.
void TextArea(const std::string& text, float width);
bool SliderFloat(const std::string& label, float* value, float min, float max);
void Separator();
void SameLine();
}  // namespace Overlay

}  // namespace engine::ui
