/*
 * Decides when an ad may be shown, asks a list of adapters to show it, and handles what follows.
 * Interstitial and rewarded requests store their callbacks and try the adapters in order until one
 * returns true. The adapter later reports through OnShow, OnClose, OnSplashClose or OnRewarded,
 * which run stored callbacks, mute or restore the sound and keep isAdShowing and the ad timer up
 * to date. Init or SetAdapters must fill the lists before a request can reach an adapter.
 */
#include "services/ads/ads_manager.h"

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/platform/module.h"
#include "services/ads/ad_network_adapter.h"

#include "engine/audio/audio.h"

namespace {
// The ads manager of the current engine and where its volume changes go.
struct AdsState {
  std::unique_ptr<AdsManager> instance;
  std::function<void(float)> sink;
};
std::unique_ptr<AdsManager>& Slot() { return engine::ModuleState<AdsState>().instance; }
std::function<void(float)>& Sink() { return engine::ModuleState<AdsState>().sink; }
constexpr int64_t kHourMs = 3600 * 1000;
}  // namespace

AdsManager::AdsManager() = default;
AdsManager::~AdsManager() { *alive_ = false; }

AdsManager& AdsManager::instance() {
  auto& s = Slot();
  if (!s) s.reset(new AdsManager());
  return *s;
}

void AdsManager::ResetInstance() { Slot().reset(); }

void AdsManager::SetMasterVolumeSink(std::function<void(float)> sink) { Sink() = std::move(sink); }

void AdsManager::SetAdapters(std::vector<IAdsAdapter*> splash, std::vector<IAdsAdapter*> inter,
                             std::vector<IAdsAdapter*> rewarded, std::vector<IAdsAdapter*> banner) {
  sadArr = std::move(splash);
  iadArr = std::move(inter);
  radArr = std::move(rewarded);
  badArr = std::move(banner);
}

void AdsManager::Init() { initAds(); }

void AdsManager::initAds() {
  // Backdated by an hour so that the first interstitial passes the time check: 3600 s elapsed is
  // more than the 20 s asked for.
  adTime_ = engine::Clock::NowMs() - kHourMs;
  adNetwork_ = std::make_unique<AdNetworkAdapter>(*this);
  sadArr = {adNetwork_.get()};
  iadArr = {adNetwork_.get()};
  radArr = {adNetwork_.get()};
  badArr = {};
  CacheRewardedVideo();
}

void AdsManager::OnSceneLoaded() {
  isInit_ = true;
  for (IAdsAdapter* a : iadArr)
    if (a) a->CacheInterstitial();
}

void AdsManager::OnAppActive() {
  engine::Log::Info(std::string("======OnAppActive isAdShowing:") + (isAdShowing ? "True" : "False"));
  if (!isAdShowing && isInit_) ShowSplashAd();
}

void AdsManager::ShowSplashAd() {
  for (IAdsAdapter* a : sadArr)
    if (a && a->ShowSplashAd()) return;
}

bool AdsManager::IsTimeToAd(double seconds) const {
  double elapsed = static_cast<double>(engine::Clock::NowMs() - adTime_) / 1000.0;
  return elapsed > seconds;
}

void AdsManager::ResetTime() { adTime_ = engine::Clock::NowMs(); }

void AdsManager::ShowInterstitial(double seconds) { ShowInterstitial(nullptr, nullptr, seconds); }

void AdsManager::ShowInterstitial(Action show, Action close, double seconds) {
  // A request that comes too early leaves before storing anything, so its callbacks never run and
  // the stored ones stay. The comparison is strict: exactly 20.0 s is still too early for 20.
  if (!IsTimeToAd(seconds)) return;
  onShowAction = std::move(show);
  onCloseAction = std::move(close);
  for (IAdsAdapter* a : iadArr)
    if (a && a->ShowInterstitial()) return;
}

void AdsManager::ShowRewardAd(Action rewarded) { ShowRewardAd(nullptr, nullptr, std::move(rewarded)); }

void AdsManager::ShowRewardAd(Action show, Action close, Action rewarded) {
  onShowAction = std::move(show);
  onCloseAction = std::move(close);
  onRewardedAction = std::move(rewarded);
  for (IAdsAdapter* a : radArr)
    if (a && a->ShowRewardedVideo()) return;
}

void AdsManager::ShowBanner() {
  if (bannerNo_ >= 0 && bannerNo_ < static_cast<int>(badArr.size())) {
    IAdsAdapter* a = badArr[bannerNo_];
    if (a) a->ShowBanner();
    // Advances on every try, so the failure or close of one banner leads to the next entry; past
    // the end, ShowBanner does nothing.
    ++bannerNo_;
  }
}

void AdsManager::CacheInterstitial() {
  for (IAdsAdapter* a : iadArr)
    if (a) a->CacheInterstitial();
}

void AdsManager::CacheRewardedVideo() {
  for (IAdsAdapter* a : radArr)
    if (a) a->CacheRewardedVideo();
}

// Each callback is moved out before it runs: a callback may start the next request, which
// stores new callbacks that must survive.
static void FireOnce(AdsManager::Action& slot) {
  if (!slot) return;
  AdsManager::Action fn = std::move(slot);
  // A moved-from callable need not be empty; clearing the slot makes sure the callback cannot fire
  // twice.
  slot = nullptr;
  fn();
}

void AdsManager::OnShow() {
  isAdShowing = true;
  FireOnce(onShowAction);
  CloseSound();
}

void AdsManager::OnClose() {
  FireOnce(onCloseAction);
  OpenSound();
  ResetTime();
  OnCloseAndDelay();
}

// Holds isAdShowing for 2 more seconds of real time, so that the app becoming active as the ad
// closes does not bring up a splash; alive_ lets the timer outlast the manager.
void AdsManager::OnCloseAndDelay() {
  std::weak_ptr<bool> alive = alive_;
  AdsManager* self = this;
  auto release = [alive, self] {
    if (auto a = alive.lock(); a && *a) self->isAdShowing = false;
  };
  if (auto* p = engine::platform::PlatformSystem::TryGet()) {
    p->AfterRealtime(2.0, release);
  } else {
    engine::Log::Warning("AdsManager: no platform timer; releasing isAdShowing at once");
    release();
  }
}

void AdsManager::OnSplashClose() {
  // Unlike OnClose, this frees the flag at once and leaves the ad timer alone, so a splash does
  // not delay the next interstitial.
  isAdShowing = false;
  FireOnce(onCloseAction);
  OpenSound();
}

void AdsManager::OnRewarded() {
  if (onRewardedAction) {
    // Run from a copy, since the callback may store a new onRewardedAction and would otherwise
    // destroy itself while running.
    Action fn = onRewardedAction;  // kept: only the next rewarded request replaces it
    fn();
  }
}

void AdsManager::CloseSound() { SetMasterVolume(0); }
void AdsManager::OpenSound() { SetMasterVolume(1); }

void AdsManager::SetMasterVolume(float v) {
  masterVolume_ = v;
  if (Sink()) {
    Sink()(v);
    return;
  }
  engine::AudioListener::setVolume(v);
}
