// The application root and its delayed-call service.
//
// App is the single root component on the first scene (which stays loaded for the whole run). It
// gives every component one place to reach the framework services and the game roots, and owns
// the pause flag, the interface language and the count of application openings. Delayer runs
// callbacks after a delay of engine time, held back while the application is paused and dropped
// when their owner component is gone.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine_instance.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"

namespace framework {

class PanelProgressbar;
class PanelLogoScreen;
class DebugHelper;
class FileLoader;
class SceneLoader;
class AudioManager;
class Delayer;

// Marks an object as a game root that can stand in App.m_games.
class BaseGame : public engine::Component {
  ENGINE_COMPONENT(BaseGame)
};

class App : public engine::Component {
  ENGINE_COMPONENT(App)
 public:
  enum class Language { AUTO = 0, CN = 1, EN = 2 };

  // Set on creation, cleared when the root goes; one per engine.
  static constexpr engine::EngineInstance<App> instance{};

  engine::Event<bool> onPauseOrResumeEvent;
  engine::Event<Language> onChangeLanguageEvent;

  bool m_isDebug = false;
  Language m_language = Language::AUTO;
  engine::Ref<PanelProgressbar> m_panelProgressbar;
  engine::Ref<PanelLogoScreen> m_panelLogoScreen;
  engine::Ref<Delayer> m_delayer;
  engine::Ref<DebugHelper> m_debugHelper;
  engine::Ref<FileLoader> m_fileLoader;
  engine::Ref<SceneLoader> m_sceneLoader;
  engine::Ref<AudioManager> m_audioManager;
  std::vector<engine::Ref<BaseGame>> m_games;

  static void Reflect(engine::TypeBuilder<App>& t);

  PanelProgressbar* panelProgressbar() const;
  PanelLogoScreen* panelLogoScreen() const;
  DebugHelper* debugHelper() const;
  FileLoader* fileLoader() const;
  SceneLoader* sceneLoader() const;
  AudioManager* audioManager() const;
  Delayer* delayer() const;
  bool isDebug() const { return m_isDebug; }
  int openCount() const { return openCount_; }
  bool isPause() const { return isPause_; }
  // Sets the flag without raising the event or touching physics and audio.
  void setIsPause(bool v) { isPause_ = v; }
  Language language() const { return m_language; }
  // Stores the language and raises onChangeLanguageEvent, also when it does not change.
  void setLanguage(Language l);

  // Element `index` of m_games as a T: null for an empty element; an element of another type is
  // a programming error (std::bad_cast).
  template <typename T>
  T* GetGame(int index = 0) const {
    if (index < 0 || index >= static_cast<int>(m_games.size())) return nullptr;
    BaseGame* g = m_games[index].get();
    if (!g) return nullptr;
    T* t = dynamic_cast<T*>(g);
    if (!t) throw std::bad_cast();
    return t;
  }
  int gameCount() const { return static_cast<int>(m_games.size()); }

  void Delay(float time, engine::Component* owner, std::function<void()> onComplete);
  void SetPause(bool isPause, bool isSetPhysics, bool isSetVolume);
  // One 20 ms vibration, unless the player switched vibration off.
  void VibratePop();
  // The player's vibration switch, saved as "App_vibrationMute" (0 = vibration on).
  static bool GetLocalVibrationMute();
  static void SetLocalVibrationMute(bool value);

  void Awake() override;
  void OnDestroy() override;

  // The language a device with this locale name gets ("zh*" → CN, anything else → EN).
  static Language LanguageFromSystem();

 private:
  bool isPause_ = false;
  int openCount_ = 0;
};

class Delayer : public engine::Component {
  ENGINE_COMPONENT(Delayer)
 public:
  struct DelayObject {
    float timeOnInit;
    float time;
    std::function<void()> onComplete;
    engine::Ref<engine::Component> owner;
    DelayObject(float timeOnInit_, float time_, engine::Component* owner_, std::function<void()> onComplete_)
        : timeOnInit(timeOnInit_), time(time_), onComplete(std::move(onComplete_)), owner(owner_) {}
  };

  std::vector<DelayObject> m_delayObjects;
  float m_pauseStartTime = 0;
  float m_pauseTime = 0;  // length of the pauses that ended since the last pass; 0 otherwise

  void Delay(float time, engine::Component* owner, std::function<void()> onComplete);
  void OnPauseOrResume(bool isPause);

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Pause {
    float start, end;
  };
  // Every pause that ended since the last pass, oldest first: a resume and a new pause can both
  // come before the next pass, and each pause is kept out of the delays.
  std::vector<Pause> endedPauses_;
  bool inPause_ = false;
  engine::EventId pauseSubscription_ = 0;
};

}  // namespace framework

ENGINE_ENUM_NAMES(framework::App::Language, false, {{"AUTO", 0}, {"CN", 1}, {"EN", 2}})
