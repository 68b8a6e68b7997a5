// Shared set-up for the render module's tests: a headless test world with the render types
// registered and a null-renderer RenderSystem in its slot.
#pragma once

#include "engine/core/object.h"
#include "engine/render/lighting.h"
#include "engine/render/module.h"
#include "engine/render/screen.h"
#include "test_world.h"

namespace engine::test {

struct RenderWorld {
  TestWorld world;
  RenderSystem* render = nullptr;
  explicit RenderWorld(TestWorldOptions o = {}) : world(std::move(o)) {
    RegisterRenderTypes(world.engine());
    RenderSettings::Reset();
    Screen::ResetSafeArea();
    RenderOptions ro;
    ro.headless = true;
    render = &world.Add<RenderSystem>(SubsystemSlot::Render, ro);
  }
  Object* Spawn(const std::string& json) { return world.Spawn(json); }
};

}  // namespace engine::test
