// A test world with the modules the general-purpose components stand on, and the framework's
// types registered.
#pragma once

#include "engine/anim/module.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/reflect.h"
#include "engine/input/module.h"
#include "engine/prefs/module.h"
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
    engine::RegisterAnimationTypes(world.engine());
    RegisterAppTypes();
    RegisterFrameworkComponents();
  }
  engine::ScriptedInput& script() { return *input.scripted(); }
  engine::Object* Spawn(const std::string& json) { return world.Spawn(json); }
  void Frames(int n) { world.Frames(n); }
  int frame() const { return engine::Time::frameCount(); }
};

}  // namespace framework::test
