/*
 * Delayed calls pass from App::Delay into the Delayer's list, which Delayer::Update walks
 * backwards, running the entries that are due. SetPause changes the flag first and then raises the
 * event; the Delayer records each pause and resume pair as an interval, and its next unpaused
 * Update takes that interval out of the waiting time. App::Awake has to set the instance before
 * Delayer::Start runs, or the Delayer never subscribes to pauses.
 */
#include "framework/app/app.h"
#include "framework/util/saturate.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "framework/app/audio_manager.h"
#include "framework/app/debug_helper.h"
#include "framework/app/loading.h"
#include "engine/platform/module.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/tween.h"

namespace framework {


void App::Reflect(engine::TypeBuilder<App>& t) {
  t.Field("m_isDebug", &App::m_isDebug)
      .Field("m_language", &App::m_language)
      .Field("m_panelProgressbar", &App::m_panelProgressbar)
      .Field("m_panelLogoScreen", &App::m_panelLogoScreen)
      .Field("m_delayer", &App::m_delayer)
      .Field("m_debugHelper", &App::m_debugHelper)
      .Field("m_fileLoader", &App::m_fileLoader)
      .Field("m_sceneLoader", &App::m_sceneLoader)
      .Field("m_audioManager", &App::m_audioManager)
      .Field("m_games", &App::m_games);
}

// These accessors can return null, as for a field left unset, so callers check the result the way
// Delay does.
PanelProgressbar* App::panelProgressbar() const { return m_panelProgressbar.get(); }
PanelLogoScreen* App::panelLogoScreen() const { return m_panelLogoScreen.get(); }
DebugHelper* App::debugHelper() const { return m_debugHelper.get(); }
FileLoader* App::fileLoader() const { return m_fileLoader.get(); }
SceneLoader* App::sceneLoader() const { return m_sceneLoader.get(); }
AudioManager* App::audioManager() const { return m_audioManager.get(); }
Delayer* App::delayer() const { return m_delayer.get(); }

App::Language App::LanguageFromSystem() {
  using engine::platform::SystemLanguage;
  SystemLanguage l = engine::platform::CurrentSystemLanguage();
  return (l == SystemLanguage::ChineseSimplified || l == SystemLanguage::ChineseTraditional) ? Language::CN
                                                                                              : Language::EN;
}

void App::Awake() {
  instance.set(this);
  if (auto* p = engine::platform::PlatformSystem::TryGet()) p->vibration().Init();
  engine::Tweens::SetCapacity(500, 500);
  // A missing key reads as 0, so the first opening stores 1.
  openCount_ = SaturatingAdd(engine::Prefs::GetInt("ApplicationOpenCount", 0), 1);
  engine::Prefs::SetInt("ApplicationOpenCount", openCount_);
  engine::Prefs::Save();
  // A language already chosen is kept and raises no event here; AUTO is replaced by CN or EN,
  // which does raise it.
  if (m_language == Language::AUTO) setLanguage(LanguageFromSystem());
}

// Clears the instance only while it still points here, so an older root going away does not unset
// one whose Awake ran later.
void App::OnDestroy() {
  // The root lives for the whole run; at shutdown the instance goes with it.
  if (instance == this) instance.set(nullptr);
}

void App::setLanguage(Language l) {
  m_language = l;
  onChangeLanguageEvent.Invoke(l);
}

void App::Delay(float time, engine::Component* owner, std::function<void()> onComplete) {
  if (Delayer* d = m_delayer.get()) d->Delay(time, owner, std::move(onComplete));
  else engine::Log::Error("App.Delay: no Delayer is set on the application root");
}

// Repeating the current state does nothing, not even raise the event. Resume with the same two
// flags as the pause: after a pause with isSetPhysics, a resume without it leaves the simulation
// off.
void App::SetPause(bool isPause, bool isSetPhysics, bool isSetVolume) {
  if (isPause == isPause_) return;
  isPause_ = isPause;
  if (isSetPhysics) engine::Physics::setAutoSimulation(!isPause);
  if (isSetVolume) engine::AudioListener::setPause(isPause);
  onPauseOrResumeEvent.Invoke(isPause);
}

bool App::GetLocalVibrationMute() { return engine::Prefs::GetInt("App_vibrationMute", 0) > 0; }
void App::SetLocalVibrationMute(bool value) { engine::Prefs::SetInt("App_vibrationMute", value ? 1 : 0); }

void App::VibratePop() {
  if (GetLocalVibrationMute()) return;
  if (auto* p = engine::platform::PlatformSystem::TryGet()) p->vibration().Vibrate(20);
}

// -- Delayer ------------------------------------------------------------------------------------

void Delayer::Delay(float time, engine::Component* owner, std::function<void()> onComplete) {
  if (!onComplete) engine::Log::Error("参数 onComplete 不能为 null");
  m_delayObjects.emplace_back(engine::Time::time(), time, owner, std::move(onComplete));
}

void Delayer::OnPauseOrResume(bool isPause) {
  const float now = engine::Time::time();
  if (isPause) {
    m_pauseStartTime = now;
    inPause_ = true;
    return;
  }
  if (!inPause_) return;  // a resume without a pause to end
  inPause_ = false;
  // Stored as an interval and not just a length, because an entry registered in mid-pause must
  // move only by the part after its registration.
  endedPauses_.push_back({m_pauseStartTime, now});
  m_pauseTime += now - m_pauseStartTime;
}

void Delayer::Start() {
  if (App::instance)
    pauseSubscription_ = App::instance->onPauseOrResumeEvent.Add([this](bool p) { OnPauseOrResume(p); });
}

void Delayer::OnDestroy() {
  // The root may already be gone at shutdown, and its event with it; an id of 0 means Start never
  // subscribed.
  if (App::instance && pauseSubscription_) App::instance->onPauseOrResumeEvent.Remove(pauseSubscription_);
  pauseSubscription_ = 0;
}

void Delayer::Update() {
  if (App::instance && App::instance->isPause()) return;
  float now = engine::Time::time();
  if (!endedPauses_.empty()) {
    // Time spent pending during a pause never counts toward the delay: an entry moves later by
    // the part of every ended pause that lies after its registration.
    for (auto& d : m_delayObjects) {
      // Example with a pause from 12 to 20 and a delay of 5: registered at 10, an entry gains 8,
      // counts from 18 and is due at 23. Registered at 15, during the pause, it gains 5 and is due
      // at 25. Registered at 21, it gains 0.
      float pending = 0;
      for (const Pause& p : endedPauses_) pending += std::max(0.0f, p.end - std::max(p.start, d.timeOnInit));
      d.timeOnInit += pending;
    }
    endedPauses_.clear();
  }
  // Newest first; calls registered from a callback land behind the walk (examined next frame).
  size_t count = m_delayObjects.size();
  // Walking backwards keeps the lower indices valid across an erase. Entries due in the same pass
  // run in reverse order of registration, even if the older one was due earlier. The pause flag is
  // not read again, so a callback that pauses does not hold back the rest of this pass.
  for (size_t k = count; k-- > 0;) {
    DelayObject& d = m_delayObjects[k];
    if (!d.owner) {
      m_delayObjects.erase(m_delayObjects.begin() + k);
      continue;
    }
    if (now - d.timeOnInit >= d.time) {
      // The callback is moved out and its entry erased before the call, because the callback may
      // register more delays and reallocate the vector, which would leave d dangling.
      auto fn = std::move(d.onComplete);
      m_delayObjects.erase(m_delayObjects.begin() + k);
      // An entry registered with an empty callback is dropped once due, without a call.
      if (fn) fn();
    }
  }
  m_pauseTime = 0;
}

}  // namespace framework
