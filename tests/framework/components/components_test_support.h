// A test world with the modules the general-purpose components stand on, and the framework's
// types registered.
#pragma once

#include "engine/anim/module.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/reflect.h"
#include "engine/input/module.h"
#include "engine/physics/module.h"
#include "engine/prefs/module.h"
#include "engine/render/module.h"
#include "engine/render/screen.h"
#include "engine/tween/module.h"
#include "engine/ui/module.h"
#include "framework/app/register.h"
#include "framework/components/register.h"
#include "test_world.h"

namespace framework::test {

struct ComponentsWorld {
  engine::test::TestWorld world;
  engine::InputSystem& input;
  ComponentsWorld()
      : input(world.Add<engine::InputSystem>(engine::SubsystemSlot::Input, engine::InputSystem::Backend::Scripted)) {
    world.Add<engine::PrefsSystem>(engine::SubsystemSlot::Prefs, world.dataDir());
    world.Add<engine::TweenSystem>(engine::SubsystemSlot::Tween);
    world.Add<engine::AnimationSystem>(engine::SubsystemSlot::Animation);
    world.Add<engine::PhysicsSystem>(engine::SubsystemSlot::Physics);
    ui = &world.Add<engine::ui::UiSystem>(engine::SubsystemSlot::Interface);
    engine::RegisterInputTypes();
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes(world.engine());
    engine::ui::RegisterUiTypes(world.engine());
    engine::RegisterAnimationTypes(world.engine());
    SetScreen(1080, 1920);
    RegisterAppTypes();
    RegisterFrameworkComponents();
  }
  engine::ui::UiSystem* ui = nullptr;
  // The screen every module reads: the render facade, the interface and the input scaling.
  void SetScreen(int w, int h, engine::Rect safe = {}) {
    if (safe.width <= 0) safe = engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
    engine::Screen::SetSize(w, h);
    engine::Screen::setSafeArea(safe);
    ui->SetScreen({static_cast<float>(w), static_cast<float>(h)}, safe);
    engine::Input::SetScreenSize(w, h);
  }
  engine::ScriptedInput& script() { return *input.scripted(); }
  engine::Object* Spawn(const std::string& json) { return world.Spawn(json); }
  void Frames(int n) { world.Frames(n); }
  int frame() const { return engine::Time::frameCount(); }
};

// JSON snippets for interface objects.
inline std::string Num(float v) { return std::to_string(v); }
// A screen-space canvas scaled from 1080 x 1920 (match width) holding `children`.
inline std::string CanvasJson(const std::string& name, const std::string& children, const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
      {"type": "CanvasScaler", "referenceResolution": [1080, 1920]})" + extra + R"(], "children": [)" + children + "]}";
}
// A centred element of w x h at (x, y) from the parent's centre, with more components and children.
inline std::string BoxJson(const std::string& name, float x, float y, float w, float h, const std::string& components = "",
                           const std::string& children = "") {
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
      "anchoredPosition": [)" + Num(x) + ", " + Num(y) + R"(], "sizeDelta": [)" + Num(w) + ", " + Num(h) + "]}" +
         (components.empty() ? "" : ", " + components) + R"(], "children": [)" + children + "]}";
}

}  // namespace framework::test
