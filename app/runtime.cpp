#include "runtime.h"

#include "engine/anim/module.h"
#include "engine/audio/module.h"
#include "engine/camrig/module.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/input/module.h"
#include "engine/net/module.h"
#include "engine/physics/module.h"
#include "engine/platform/module.h"
#include "engine/prefs/module.h"
#include "engine/render/module.h"
#include "engine/tween/module.h"
#include "engine/ui/module.h"
#include "game/flow/game_services.h"
#include "game/flow/register_game.h"
#include "moregames/more_games_manager.h"
#include "services/ads/game_services.h"
#include "services/ads/register.h"

namespace app {

// What the runtime keeps besides the engine's subsystems: the services behind the game's
// AdsBridge and the game root's service steps.
struct Runtime::Systems {
  AdsGameServices gameServices;
  game::GameServices* previousGameServices = nullptr;
};

Runtime::Runtime(RuntimeOptions o) : systems_(std::make_unique<Systems>()) {
  engine_ = std::make_unique<engine::Engine>(o.engine);
  engine::Engine& e = *engine_;
  // In dependency order: a subsystem comes after those it uses. Each registers its own types.
  e.Add<engine::PrefsSystem>(e.dataDir());
  modules_.push_back("prefs");
  {
    engine::RenderOptions ro;
    ro.headless = o.engine.headless;
    ro.width = o.width;
    ro.height = o.height;
    ro.screenshotPath = o.screenshotPath;
    ro.screenshotFrame = o.screenshotFrame;
    engine::RenderSystem* render = &e.Add<engine::RenderSystem>(ro);
    if (!o.engine.headless && !render->ok()) {
      engine::Log::Warning("No window could be opened; running headless");
      e.Remove(engine::RenderSystem::kSlot);
      ro.headless = true;
      render = &e.Add<engine::RenderSystem>(ro);
    }
    windowed_ = !ro.headless && render->ok();
    modules_.push_back(windowed_ ? "render" : "render(null)");
  }
  e.Add<engine::InputSystem>((windowed_ && !o.scriptedInput) ? engine::InputSystem::Backend::Sdl
                                                             : engine::InputSystem::Backend::Scripted);
  modules_.push_back("input");
  e.Add<engine::PhysicsSystem>();
  modules_.push_back("physics");
  e.Add<engine::AudioSystem>(/*silent=*/!windowed_);
  modules_.push_back("audio");
  e.Add<engine::TweenSystem>();
  modules_.push_back("tween");
  e.Add<engine::AnimationSystem>();
  modules_.push_back("anim");
  e.Add<engine::CameraRigSystem>();
  modules_.push_back("camrig");
  e.Add<engine::ui::UiSystem>();
  modules_.push_back("ui");
  e.Add<engine::NetSystem>();
  modules_.push_back("net");
  e.Add<engine::platform::PlatformSystem>();
  modules_.push_back("platform");
  RegisterAdsTypes();
  modules_.push_back("ads");
  moregames::RegisterMoreGamesTypes();
  modules_.push_back("moregames");
  game::RegisterGameTypes(e);
  modules_.push_back("game");
  // Ads, event marks, analytics start, the quit dialog and the resume check, as the game asks.
  systems_->previousGameServices = game::GameServices::Install(&systems_->gameServices);
  modules_.push_back("game-services");
}

Runtime::~Runtime() {
  // Scenes first (their components still reach the subsystems and services), then the
  // services, then the subsystems in reverse order of adding (the engine's destructor).
  engine_->Shutdown();
  game::GameServices::Install(systems_->previousGameServices);
  systems_.reset();
  engine_.reset();
}

bool Runtime::screenshotFailed() {
  engine::RenderSystem* render = engine_->Find<engine::RenderSystem>();
  return render && render->screenshotFailed();
}

bool Runtime::LoadFirstScene(const std::string& sceneOverride) {
  std::string scene = sceneOverride.empty() ? engine_->settings().GetString("app.firstScene") : sceneOverride;
  if (scene.empty()) {
    engine::Log::Error("No first scene: set \"app.firstScene\" in the settings or pass --scene");
    return false;
  }
  engine::Log::Info("Loading scene {}", scene);
  return engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Single) != nullptr;
}

}  // namespace app
