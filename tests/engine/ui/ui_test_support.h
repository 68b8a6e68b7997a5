// A headless world with the interface system, scripted input and a fixed screen, plus small
// helpers to build canvases from JSON snippets.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/input/module.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/module.h"
#include "test_world.h"
#ifdef RUNNER_UI_TEST_RENDER
#include "drawn_engine.h"
#include "engine/render/module.h"
#endif

namespace engine::ui::test {

struct UiWorld {
  explicit UiWorld(Vector2 screen = {1080, 1920}) {
    input = &world.Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Scripted);
    RegisterInputTypes();
    RegisterUiTypes(world.engine());
    ui = &world.Add<UiSystem>(SubsystemSlot::Interface);
    ui->SetScreen(screen);
    Input::SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
  }
  ScriptedInput& script() { return *input->scripted(); }
  Object* Find(const std::string& path) { return Object::Find(path); }
  template <typename T>
  T* Get(const std::string& path) {
    Object* o = Object::Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  engine::test::TestWorld world;
  InputSystem* input = nullptr;
  UiSystem* ui = nullptr;
};

#ifdef RUNNER_UI_TEST_RENDER
// An engine drawing for real: a 540 x 960 GL window (SDL's offscreen driver without a display)
// with the interface and scripted input. `drawing` is false where no GL context can be had.
struct DrawnUi {
  explicit DrawnUi(std::vector<std::string> settings = {}) : engine(engine::test::DrawnEngineConfig(std::move(settings))) {
    drawing = render.ok() && render.drawing();
    RegisterRenderTypes(engine);
    RegisterUiTypes(engine);
  }
  Engine engine;
  RenderSystem& render = engine.Add<RenderSystem>(engine::test::DrawnRenderOptions());
  InputSystem& input = engine.Add<InputSystem>(InputSystem::Backend::Scripted);
  UiSystem& ui = engine.Add<UiSystem>();
  bool drawing = false;
};
#endif

// A rect component entry: {"type": "RectTransform", ...}.
inline std::string RectJson(const std::string& anchorMin, const std::string& anchorMax, const std::string& pivot,
                            const std::string& pos, const std::string& size) {
  return R"({"type": "RectTransform", "anchorMin": )" + anchorMin + R"(, "anchorMax": )" + anchorMax +
         R"(, "pivot": )" + pivot + R"(, "anchoredPosition": )" + pos + R"(, "sizeDelta": )" + size + "}";
}

// A screen-space canvas scaled from 1080 x 1920 (match width) holding `children` (JSON entries).
inline std::string CanvasJson(const std::string& name, int sortingOrder, const std::string& children,
                              float match = 0) {
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": )" +
         std::to_string(sortingOrder) +
         R"(}, {"type": "CanvasScaler", "referenceResolution": [1080, 1920], "matchWidthOrHeight": )" +
         std::to_string(match) + R"(}], "children": [)" + children + "]}";
}

// A centred element of `w` x `h` at (x, y) from the parent's centre, with extra components.
inline std::string BoxJson(const std::string& name, float x, float y, float w, float h,
                           const std::string& components = R"({"type": "Image"})", const std::string& children = "") {
  auto n = [](float v) { return std::to_string(v); };
  return R"({"name": ")" + name + R"(", "components": [)" +
         RectJson("[0.5, 0.5]", "[0.5, 0.5]", "[0.5, 0.5]", "[" + n(x) + ", " + n(y) + "]", "[" + n(w) + ", " + n(h) + "]") +
         (components.empty() ? "" : ", " + components) + R"(], "children": [)" + children + "]}";
}

}  // namespace engine::ui::test
