// The interface subsystem: once per frame, in the interface phase (after the LateUpdate calls),
// it fits every root canvas to the screen, lays the rectangles out (layout groups first, parent
// before child), handles the pointers (see events.h) and builds the frame's draw lists (the
// world-space canvases projected through their camera, farthest first, then the screen-space
// canvases in sortingOrder, then the immediate-mode overlay). Render hands the lists to the
// renderer; headless, nothing is drawn but layout and events still run.
//
// Inputs: the pointer feed (by default the input module's mouse and touches) and the screen
// (size and safe area; by default the render module's screen, else the --window size).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/events.h"

namespace engine {
class Object;
}

namespace engine::ui {

class Canvas;
class Graphic;

class UiSystem : public engine::Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Interface;
  explicit UiSystem(engine::Engine& engine);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // Hit-tests pointers that are new or newly pressed this frame, so that "is the pointer over
  // the interface" answers right from inside Update; events still dispatch in LateUpdate.
  void AfterInput() override;
  void LateUpdate(float dt) override;  // layout + pointer events (+ draw lists when drawing)
  void Render() override;

  static UiSystem* current();

  // -- inputs -------------------------------------------------------------------------------
  using PointerFeed = std::function<void(std::vector<PointerSample>& out)>;
  // Replaces the pointer source (tests, tools). An empty feed restores the default.
  void SetPointerFeed(PointerFeed feed);
  // Fixes the screen size and safe area (pixels); otherwise they follow the renderer's screen.
  void SetScreen(Vector2 size, Rect safeArea);
  void SetScreen(Vector2 size) { SetScreen(size, Rect(0, 0, size.x, size.y)); }
  Vector2 screenSize() const;
  Rect safeArea() const;

  // -- work, callable by tests and benchmarks -----------------------------------------------
  void Layout();          // fit canvases, layout groups, rect positions
  void ProcessPointers(); // raycast and dispatch
  void BuildDrawLists();  // canvases into canvasList(), overlay into overlayList()
  // Whether LateUpdate builds the draw lists (on with a window, off headless).
  bool drawing() const { return drawing_; }
  void setDrawing(bool d) { drawing_ = d; }
  const DrawList& canvasList() const { return canvasList_; }
  const DrawList& overlayList() const { return overlayList_; }
  // The renderer's hook: called by Render with the lists, canvas list first.
  using DrawSink = std::function<void(const DrawList& canvases, const DrawList& overlay)>;
  void SetDrawSink(DrawSink sink) { sink_ = std::move(sink); }

  // -- queries ------------------------------------------------------------------------------
  // Topmost raycast target under a screen point (null when none).
  Graphic* RaycastTop(const Vector2& screen);
  // Every graphic under the point, front to back.
  void RaycastAll(const Vector2& screen, std::vector<Graphic*>& out);

  // -- selection (EventSystem reads these) ---------------------------------------------------
  Object* selected() const;
  void setSelected(Object* o);
  bool pointerOver(int pointerId) const;
  float dragThreshold = 10;

 private:
  void DrawThroughRenderer(const DrawList& list);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  engine::Engine& engine_;
  bool drawing_ = false;
  DrawList canvasList_;
  DrawList overlayList_;
  DrawSink sink_;
};

// Registers the interface component types and the "sprite:" and "font:" asset loaders.
void RegisterUiTypes(engine::Engine& engine);

}  // namespace engine::ui
