#include "runtime.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"

#if __has_include("engine/prefs/module.h")
#include "engine/prefs/module.h"
#define RUNNER_HAS_PREFS 1
#endif
#if __has_include("engine/tween/module.h")
#include "engine/tween/module.h"
#define RUNNER_HAS_TWEEN 1
#endif
#if __has_include("engine/physics/module.h")
#include "engine/physics/module.h"
#define RUNNER_HAS_PHYSICS 1
#endif
#if __has_include("engine/render/module.h")
#include "engine/render/module.h"
#define RUNNER_HAS_RENDER 1
#endif
#if __has_include("engine/input/module.h")
#include "engine/input/module.h"
#define RUNNER_HAS_INPUT 1
#endif
#if __has_include("engine/audio/module.h")
#include "engine/audio/module.h"
#define RUNNER_HAS_AUDIO 1
#endif
#if __has_include("engine/anim/module.h")
#include "engine/anim/module.h"
#define RUNNER_HAS_ANIM 1
#endif
#if __has_include("engine/camrig/module.h")
#include "engine/camrig/module.h"
#define RUNNER_HAS_CAMRIG 1
#endif
#if __has_include("engine/ui/module.h")
#include "engine/ui/module.h"
#define RUNNER_HAS_UI 1
#endif
#if __has_include("engine/net/module.h")
#include "engine/net/module.h"
#define RUNNER_HAS_NET 1
#endif
#if __has_include("engine/platform/module.h")
#include "engine/platform/module.h"
#define RUNNER_HAS_PLATFORM 1
#endif
#if __has_include("services/ads/register.h")
#include "services/ads/register.h"
#define RUNNER_HAS_ADS 1
#endif
#if __has_include("moregames/more_games_manager.h")
#include "moregames/more_games_manager.h"
#define RUNNER_HAS_MOREGAMES 1
#endif
#if __has_include("game/flow/register_game.h")
#include "game/flow/register_game.h"
#define RUNNER_HAS_GAME 1
#endif
#if defined(RUNNER_HAS_GAME) && defined(RUNNER_HAS_ADS)
#include "game/flow/game_services.h"
#include "services/ads/game_services.h"
#define RUNNER_HAS_GAME_SERVICES 1
#endif

namespace app {

using engine::SubsystemSlot;

// Members in construction order; destroyed in reverse.
struct Runtime::Systems {
#ifdef RUNNER_HAS_PREFS
  std::unique_ptr<engine::PrefsSystem> prefs;
#endif
#ifdef RUNNER_HAS_RENDER
  std::unique_ptr<engine::RenderSystem> render;
#endif
#ifdef RUNNER_HAS_INPUT
  std::unique_ptr<engine::InputSystem> input;
#endif
#ifdef RUNNER_HAS_PHYSICS
  std::unique_ptr<engine::PhysicsSystem> physics;
#endif
#ifdef RUNNER_HAS_AUDIO
  std::unique_ptr<engine::AudioSystem> audio;
#endif
#ifdef RUNNER_HAS_TWEEN
  std::unique_ptr<engine::TweenSystem> tween;
#endif
#ifdef RUNNER_HAS_ANIM
  std::unique_ptr<engine::AnimationSystem> anim;
#endif
#ifdef RUNNER_HAS_CAMRIG
  std::unique_ptr<engine::CameraRigSystem> camrig;
#endif
#ifdef RUNNER_HAS_UI
  std::unique_ptr<engine::ui::UiSystem> ui;
#endif
#ifdef RUNNER_HAS_NET
  std::unique_ptr<engine::NetSystem> net;
#endif
#ifdef RUNNER_HAS_PLATFORM
  std::unique_ptr<engine::platform::PlatformSystem> platform;
#endif
#ifdef RUNNER_HAS_GAME_SERVICES
  // What the game's AdsBridge and the game root's service steps reach.
  AdsGameServices gameServices;
  game::GameServices* previousGameServices = nullptr;
#endif
};

Runtime::Runtime(RuntimeOptions o) : systems_(std::make_unique<Systems>()) {
  engine_ = std::make_unique<engine::Engine>(o.engine);
  engine::Engine& e = *engine_;
  auto& s = *systems_;
  (void)s;
#ifdef RUNNER_HAS_PREFS
  s.prefs = std::make_unique<engine::PrefsSystem>(e, e.dataDir());
  e.SetSubsystem(SubsystemSlot::Prefs, s.prefs.get());
  modules_.push_back("prefs");
#endif
#ifdef RUNNER_HAS_RENDER
  {
    engine::RenderOptions ro;
    ro.headless = o.engine.headless;
    ro.width = o.width;
    ro.height = o.height;
    ro.screenshotPath = o.screenshotPath;
    ro.screenshotFrame = o.screenshotFrame;
    s.render = std::make_unique<engine::RenderSystem>(e, ro);
    if (!o.engine.headless && !s.render->ok()) {
      engine::Log::Warning("No window could be opened; running headless");
      s.render.reset();
      ro.headless = true;
      s.render = std::make_unique<engine::RenderSystem>(e, ro);
    }
    windowed_ = !ro.headless && s.render->ok();
    e.SetSubsystem(SubsystemSlot::Render, s.render.get());
    engine::RegisterRenderTypes(e);
    modules_.push_back(windowed_ ? "render" : "render(null)");
  }
#endif
#ifdef RUNNER_HAS_INPUT
  s.input = std::make_unique<engine::InputSystem>(
      e, (windowed_ && !o.scriptedInput) ? engine::InputSystem::Backend::Sdl : engine::InputSystem::Backend::Scripted);
  e.SetSubsystem(SubsystemSlot::Input, s.input.get());
  engine::RegisterInputTypes();
  modules_.push_back("input");
#endif
#ifdef RUNNER_HAS_PHYSICS
  s.physics = std::make_unique<engine::PhysicsSystem>(e);
  e.SetSubsystem(SubsystemSlot::Physics, s.physics.get());
  engine::RegisterPhysicsTypes();
  modules_.push_back("physics");
#endif
#ifdef RUNNER_HAS_AUDIO
  s.audio = std::make_unique<engine::AudioSystem>(e, /*silent=*/!windowed_);
  e.SetSubsystem(SubsystemSlot::Audio, s.audio.get());
  engine::RegisterAudioTypes(e);
  modules_.push_back("audio");
#endif
#ifdef RUNNER_HAS_TWEEN
  s.tween = std::make_unique<engine::TweenSystem>(e);
  e.SetSubsystem(SubsystemSlot::Tween, s.tween.get());
  modules_.push_back("tween");
#endif
#ifdef RUNNER_HAS_ANIM
  s.anim = std::make_unique<engine::AnimationSystem>(e);
  e.SetSubsystem(SubsystemSlot::Animation, s.anim.get());
  engine::RegisterAnimationTypes(e);
  modules_.push_back("anim");
#endif
#ifdef RUNNER_HAS_CAMRIG
  s.camrig = std::make_unique<engine::CameraRigSystem>(e);
  e.SetSubsystem(SubsystemSlot::CameraRig, s.camrig.get());
  engine::RegisterCameraRigTypes();
  modules_.push_back("camrig");
#endif
#ifdef RUNNER_HAS_UI
  s.ui = std::make_unique<engine::ui::UiSystem>(e);
  e.SetSubsystem(SubsystemSlot::Interface, s.ui.get());
  engine::ui::RegisterUiTypes(e);
  modules_.push_back("ui");
#endif
#ifdef RUNNER_HAS_NET
  s.net = std::make_unique<engine::NetSystem>(e);
  e.SetSubsystem(SubsystemSlot::Net, s.net.get());
  modules_.push_back("net");
#endif
#ifdef RUNNER_HAS_PLATFORM
  s.platform = std::make_unique<engine::platform::PlatformSystem>(e);
  e.SetSubsystem(SubsystemSlot::Platform, s.platform.get());
  modules_.push_back("platform");
#endif
#ifdef RUNNER_HAS_ADS
  RegisterAdsTypes();
  modules_.push_back("ads");
#endif
#ifdef RUNNER_HAS_MOREGAMES
  moregames::RegisterMoreGamesTypes();
  modules_.push_back("moregames");
#endif
#ifdef RUNNER_HAS_GAME
  game::RegisterGameTypes(e);
  modules_.push_back("game");
#endif
#ifdef RUNNER_HAS_GAME_SERVICES
  // Ads, event marks, analytics start, the quit dialog and the resume check, as the game asks.
  s.previousGameServices = game::GameServices::Install(&s.gameServices);
  modules_.push_back("game-services");
#endif
}

Runtime::~Runtime() {
  // Scenes first (their components still reach the systems and services), then the systems in
  // reverse.
  engine_->Shutdown();
#ifdef RUNNER_HAS_GAME_SERVICES
  game::GameServices::Install(systems_->previousGameServices);
#endif
  for (int i = 0; i < static_cast<int>(SubsystemSlot::Count); ++i)
    engine_->SetSubsystem(static_cast<SubsystemSlot>(i), nullptr);
  systems_.reset();
  engine_.reset();
}

bool Runtime::screenshotFailed() {
#ifdef RUNNER_HAS_RENDER
  return systems_->render && systems_->render->screenshotFailed();
#else
  return false;
#endif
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
