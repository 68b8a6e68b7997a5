// A headless world with every engine module the application core stands on (prefs, input,
// physics, audio on the silent device, tweens, animation, camera rigs and paths, interface), the game types registered, and
// content from the source tree.
#pragma once

#include "engine/anim/module.h"
#include "engine/audio/module.h"
#include "engine/camrig/module.h"
#include "engine/input/module.h"
#include "engine/physics/module.h"
#include "engine/prefs/module.h"
#include "engine/render/module.h"
#include "engine/tween/module.h"
#include "engine/ui/module.h"
#include "game/flow/register_game.h"
#include "test_world.h"
#include "moregames/more_games_manager.h"  // the level canvas carries the more-games strip

namespace engine::test {

class AppWorld : public TestWorld {
 public:
  explicit AppWorld(TestWorldOptions o = {}) : TestWorld(Offline(o)) {
    Add<PrefsSystem>(SubsystemSlot::Prefs, dataDir());
    RenderOptions ro;
    ro.headless = true;
    Add<RenderSystem>(SubsystemSlot::Render, ro);
    RegisterRenderTypes(engine());
    input = &Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Scripted);
    RegisterInputTypes();
    Add<PhysicsSystem>(SubsystemSlot::Physics);
    RegisterPhysicsTypes();
    Add<AudioSystem>(SubsystemSlot::Audio, true);
    RegisterAudioTypes(engine());
    Add<TweenSystem>(SubsystemSlot::Tween);
    Add<AnimationSystem>(SubsystemSlot::Animation);  // the level's lands carry paths and animators
    RegisterAnimationTypes(engine());
    Add<CameraRigSystem>(SubsystemSlot::CameraRig);
    RegisterCameraRigTypes();
    Add<ui::UiSystem>(SubsystemSlot::Interface);
    ui::RegisterUiTypes(engine());
    game::RegisterGameTypes(engine());
    moregames::RegisterMoreGamesTypes();
  }
  // The world has no network module: say so, so that the more-games strip asks no server.
  static TestWorldOptions Offline(TestWorldOptions o) {
    o.settings.insert(o.settings.begin(), "platform.network=none");
    return o;
  }
  ScriptedInput& scripted() { return *input->scripted(); }
  InputSystem* input = nullptr;
};

}  // namespace engine::test
