// The simulated ads SDK. One lock (AdLock) guards every ad's state and the SDK's bookkeeping;
// handlers are always called on the SDK thread with no lock held, so a handler may call back
// into the SDK.
#include "engine/platform/ads_sdk.h"

#include <algorithm>
#include <atomic>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/module.h"

namespace engine::platform {

namespace detail {
// Turns load and show requests into timed handler calls, standing in for a phone's ad service. An
// ad object copies its handlers into a shared state; the SDK settles a load's outcome at once,
// then schedules tasks that report it later. A show claims the single full-screen slot, which the
// overlay snapshot and the close button read until a close frees it. Pending tasks hold the state
// by shared pointer, so it can outlive the game's object. Functions ending in Locked expect the
// caller to hold the ad lock.
struct AdState {
  // A load goes Loading, then Loaded or FailedToLoad; a show needs Loaded and goes Showing, then
  // Closed. Showing again takes a new load. A banner stays Loaded while it is drawn.
  enum class Status : uint8_t { Idle, Loading, Loaded, FailedToLoad, Showing, Closed };
  AdFormat format = AdFormat::Interstitial;
  std::string unitId;
  Status status = Status::Idle;
  // Set when the game drops its ad object; tasks still queued check it before they pick a handler.
  bool detached = false;
  // Handlers, copied from the ad object when it loads or shows.
  std::function<void()> loaded, opening, closed, earned, impression;
  std::function<void(const AdError&)> failedToLoad, failedToShow;
  std::function<void(int64_t)> paid;
  // Banner placement in pixels.
  int x = 0, y = 0, width = 0, height = 0;
};
}  // namespace detail

namespace {
// Not recursive: calling a public method that locks while already holding this deadlocks.
std::mutex& AdLock() {
  static std::mutex m;
  return m;
}
using Status = detail::AdState::Status;
}  // namespace

const char* AdFormatName(AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen: return "app-open";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
    case AdFormat::Banner: return "banner";
  }
  return "?";
}

double AdOverlayState::countdown() const {
  // A rewarded ad with a watch time of 5 and 3.2 seconds elapsed shows 1.8; at 6 seconds the
  // difference is -1 and the result is clamped to 0.
  double limit = format == AdFormat::Rewarded ? watchTime : skipDelay;
  return std::max(0.0, limit - elapsed);
}

SimAdsConfig SimAdsConfig::FromSettings(const Settings& s) {
  SimAdsConfig c;
  auto num = [&](const char* key, double def, double lo, double hi) {
    double v = s.GetFloat(key, static_cast<float>(def));
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // A fill rate of 1.5 logs a warning and becomes the default 1.0.
    if (!(v >= lo && v <= hi)) {
      Log::Warning("{} = {} is out of range [{}, {}]; using {}", key, v, lo, hi, def);
      return def;
    }
    return v;
  };
  c.loadDelay = num("ads.sim.loadDelay", c.loadDelay, 0, 3600);
  c.fillRate = static_cast<float>(num("ads.sim.fillRate", c.fillRate, 0, 1));
  c.failNext = static_cast<int>(num("ads.sim.failNext", c.failNext, 0, 1e6));
  c.failNextShow = static_cast<int>(num("ads.sim.failNextShow", c.failNextShow, 0, 1e6));
  c.watchTime = num("ads.sim.watchTime", c.watchTime, 0, 3600);
  c.skipDelay = num("ads.sim.skipDelay", c.skipDelay, 0, 3600);
  // Any negative value within the range turns auto-close off, so -0.5 acts like -1; -2 is out of
  // range and falls back to -1.
  c.autoClose = num("ads.sim.autoClose", c.autoClose, -1, 3600);
  c.seed = static_cast<uint32_t>(s.GetInt("ads.sim.seed", 1));
  return c;
}

// -- ad objects ---------------------------------------------------------------------------------
AdObject::AdObject(AdFormat format, std::string unitId) : state_(std::make_shared<detail::AdState>()) {
  state_->format = format;
  state_->unitId = std::move(unitId);
}

// Only marks the state. If this ad is on screen, the SDK's own reference keeps the overlay up
// until it is closed, but the handler tasks that run from then on find the flag and stop.
AdObject::~AdObject() {
  std::lock_guard<std::mutex> lock(AdLock());
  state_->detached = true;
}

const std::string& AdObject::adUnitId() const { return state_->unitId; }
AdFormat AdObject::format() const { return state_->format; }

static AdsSdk* RequireSdk(const char* what) {
  AdsSdk* sdk = AdsSdk::Current();
  if (!sdk) Log::Error("ads: {} without a running ads SDK (no platform)", what);
  return sdk;
}

bool AdObject::LoadedNow() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return state_->status == Status::Loaded;
}

void AdObject::ShowThroughSdk(const char* what) {
  AdsSdk* sdk = RequireSdk(what);
  if (!sdk) return;
  std::lock_guard<std::mutex> lock(AdLock());
  sdk->StartShowLocked(state_);
}

InterstitialAd::InterstitialAd(std::string id) : AdObject(AdFormat::Interstitial, std::move(id)) {}

void InterstitialAd::LoadAd(const AdRequest&) {
  AdsSdk* sdk = RequireSdk("interstitial load");
  if (!sdk) return;
  std::lock_guard<std::mutex> lock(AdLock());
  // Handlers are copied here, and Show does not copy them again: one assigned after LoadAd has no
  // effect until the next load.
  state_->loaded = OnAdLoaded;
  state_->failedToLoad = OnAdFailedToLoad;
  state_->opening = OnAdOpening;
  state_->closed = OnAdClosed;
  sdk->StartLoadLocked(state_, nullptr);
}
bool InterstitialAd::IsLoaded() const { return LoadedNow(); }
void InterstitialAd::Show() { ShowThroughSdk("interstitial show"); }

RewardedAd::RewardedAd(std::string id) : AdObject(AdFormat::Rewarded, std::move(id)) {}

void RewardedAd::LoadAd(const AdRequest&) {
  AdsSdk* sdk = RequireSdk("rewarded load");
  if (!sdk) return;
  std::lock_guard<std::mutex> lock(AdLock());
  state_->loaded = OnAdLoaded;
  state_->failedToLoad = OnAdFailedToLoad;
  state_->opening = OnAdOpening;
  state_->failedToShow = OnAdFailedToShow;
  state_->earned = OnUserEarnedReward;
  state_->closed = OnAdClosed;
  sdk->StartLoadLocked(state_, nullptr);
}
bool RewardedAd::IsLoaded() const { return LoadedNow(); }
void RewardedAd::Show() { ShowThroughSdk("rewarded show"); }

AppOpenAd::AppOpenAd(std::string id) : AdObject(AdFormat::AppOpen, std::move(id)) {}

void AppOpenAd::Load(const std::string& adUnitId, ScreenOrientation, const AdRequest&, LoadCallback done) {
  AdsSdk* sdk = RequireSdk("app-open load");
  if (!sdk) return;
  // Declared before the lock guard so that it is destroyed after the lock is released: if this
  // were the last reference, the ad's destructor would take the same lock.
  auto ad = std::make_shared<AppOpenAd>(adUnitId);
  std::lock_guard<std::mutex> lock(AdLock());
  // The callback holds the ad, which keeps it alive and attached while the load is pending. On
  // failure the error pointer is valid only during the call, so a listener must copy what it wants
  // to keep.
  sdk->StartLoadLocked(ad->state_, [ad, done](bool ok, const AdError& error) {
    if (!done) return;
    if (ok)
      done(ad, nullptr);
    else
      done(nullptr, &error);
  });
}
void AppOpenAd::Show() {
  AdsSdk* sdk = RequireSdk("app-open show");
  if (!sdk) return;
  std::lock_guard<std::mutex> lock(AdLock());
  // Unlike the other formats, handlers are copied at show time, because the caller first receives
  // the ad when its load has finished and can set them only then.
  state_->closed = OnAdDismissed;
  state_->failedToShow = OnAdFailedToPresent;
  state_->opening = OnAdPresented;
  state_->impression = OnAdImpressionRecorded;
  state_->paid = OnAdPaid;
  sdk->StartShowLocked(state_);
}

// Size and place are worked out once, from the screen size at construction; a later screen change
// does not move the banner.
BannerView::BannerView(std::string id, AdSize size, AdPosition position) : AdObject(AdFormat::Banner, std::move(id)) {
  AdsSdk* sdk = AdsSdk::Current();
  int sw = sdk ? sdk->screenWidth() : 540, sh = sdk ? sdk->screenHeight() : 960;
  // Density from the smaller side: a 320-unit-wide banner spans a portrait screen.
  float density = static_cast<float>(std::min(sw, sh)) / 320.0f;
  // On a 540 x 960 screen the density is 1.6875, giving 540 x 84 pixels (84.375 truncated), at x 0
  // and bottom y 876. On 960 x 540 the size is the same, centred at x 210.
  state_->width = static_cast<int>(size.width * density);
  state_->height = static_cast<int>(size.height * density);
  state_->x = (sw - state_->width) / 2;
  state_->y = position == AdPosition::Bottom ? sh - state_->height : 0;
}
void BannerView::LoadAd(const AdRequest&) {
  AdsSdk* sdk = RequireSdk("banner load");
  if (!sdk) return;
  std::lock_guard<std::mutex> lock(AdLock());
  state_->loaded = OnAdLoaded;
  state_->failedToLoad = OnAdFailedToLoad;
  state_->opening = OnAdOpening;
  state_->closed = OnAdClosed;
  sdk->StartLoadLocked(state_, nullptr);
}
bool BannerView::IsLoaded() const { return LoadedNow(); }
float BannerView::GetHeightInPixels() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return static_cast<float>(state_->height);
}
float BannerView::GetWidthInPixels() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return static_cast<float>(state_->width);
}
void BannerView::SetPosition(int x, int y) {
  std::lock_guard<std::mutex> lock(AdLock());
  state_->x = x;
  state_->y = y;
}
int BannerView::x() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return state_->x;
}
int BannerView::y() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return state_->y;
}

// -- the SDK ------------------------------------------------------------------------------------
AdsSdk::AdsSdk(SimAdsConfig config)
    : config_(config), rng_(config.seed), failNext_(config.failNext), failNextShow_(config.failNextShow),
      thread_("ads-sdk") {}

// The thread is the last member, so it is destroyed first: it joins while the fields its tasks use
// through the captured pointer still exist.
AdsSdk::~AdsSdk() = default;

AdsSdk* AdsSdk::Current() {
  PlatformSystem* p = PlatformSystem::TryGet();
  return p ? &p->ads() : nullptr;
}

void AdsSdk::Initialize(std::function<void()> onComplete) {
  // Even with no delay the work is queued, so initialized() can still be false when Initialize
  // returns.
  thread_.Schedule(0, [this, onComplete] {
    {
      std::lock_guard<std::mutex> lock(AdLock());
      initialized_ = true;
    }
    if (onComplete) onComplete();
  });
}

bool AdsSdk::initialized() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return initialized_;
}

void AdsSdk::setScreenSize(int width, int height) {
  std::lock_guard<std::mutex> lock(AdLock());
  // A zero or negative size is ignored and the last good one kept, so a banner's density cannot
  // become zero.
  if (width > 0 && height > 0) {
    screenW_ = width;
    screenH_ = height;
  }
}
int AdsSdk::screenWidth() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return screenW_;
}
int AdsSdk::screenHeight() const {
  std::lock_guard<std::mutex> lock(AdLock());
  return screenH_;
}

void AdsSdk::FailNextLoads(int n) {
  std::lock_guard<std::mutex> lock(AdLock());
  // Replaces the remaining count instead of adding to it; a negative number cancels the pending
  // failures.
  failNext_ = std::max(0, n);
}
void AdsSdk::FailNextShows(int n) {
  std::lock_guard<std::mutex> lock(AdLock());
  failNextShow_ = std::max(0, n);
}
int AdsSdk::loadsStarted(AdFormat f) const {
  std::lock_guard<std::mutex> lock(AdLock());
  return loads_[static_cast<int>(f)];
}
int AdsSdk::shows(AdFormat f) const {
  std::lock_guard<std::mutex> lock(AdLock());
  return shows_[static_cast<int>(f)];
}

// The getter runs under the ad lock and must only pick or wrap a handler, never call it. Wrapping
// is how handlers that take arguments fit the plain call signature.
void AdsSdk::Raise(const std::shared_ptr<detail::AdState>& s, HandlerGetter get, double delay) {
  thread_.Schedule(delay, [s, get = std::move(get)] {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(AdLock());
      if (s->detached) return;
      call = get(*s);
    }
    // Called after the lock's scope ends: a handler that loads or shows an ad takes the same lock.
    if (call) call();
  });
}

void AdsSdk::StartLoadLocked(const std::shared_ptr<detail::AdState>& s, std::function<void(bool, const AdError&)> done) {
  // Counts requests, so loads that go on to fail are included.
  ++loads_[static_cast<int>(s->format)];
  s->status = Status::Loading;
  AdError error;
  // The outcome is fixed now and only reported later, so changing the failure count does not
  // affect loads in flight. An empty id is tested first and uses up neither an injected failure
  // nor a random draw.
  if (s->unitId.empty()) {
    error = {1, "Invalid request: empty ad unit id"};
  } else if (failNext_ > 0) {
    --failNext_;
    error = {0, "Internal error (injected failure)"};
  } else if (std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_) >= config_.fillRate && config_.fillRate < 1.0f) {
    // With a fill rate of 0.7 a draw of 0.82 ends here and 0.4 is filled. The draw is made even at
    // a rate of 1, where the second test guarantees a fill whatever the draw.
    error = {3, "No fill"};
  }
  // Success is judged by the message, not the code, since an injected failure has code 0. Every
  // failure above must therefore carry a message.
  const bool ok = error.message.empty();
  AdsSdk* self = this;
  thread_.Schedule(config_.loadDelay, [self, s, ok, error, done] {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(AdLock());
      // With loads of one ad at 0.0 and 0.4 seconds and a delay of 1.0, the result at 1.0 settles
      // the status and the task at 1.4 stops here, so listeners hear one result.
      if (s->status != Status::Loading) return;  // superseded
      s->status = ok ? Status::Loaded : Status::FailedToLoad;
      // The list holds weak pointers, so it does not keep a dropped banner's state alive.
      if (ok && s->format == AdFormat::Banner) self->banners_.push_back(s);
      if (s->detached && !done) return;
      // A completion callback takes the place of the state's load handlers; app-open loads use
      // this path.
      if (done) {
        call = [done, ok, error] { done(ok, error); };
      } else if (ok) {
        call = s->loaded;
      } else if (s->failedToLoad) {
        auto f = s->failedToLoad;
        call = [f, error] { f(error); };
      }
    }
    if (call) call();
  });
}

void AdsSdk::StartShowLocked(const std::shared_ptr<detail::AdState>& s) {
  // Safe to use under the lock because Raise only queues the call. A format with no show-failure
  // handler, such as interstitial, gets just the log line.
  auto failShow = [&](AdError error) {
    Log::Warning("ads: {} ad {} failed to show: {}", AdFormatName(s->format), s->unitId, error.message);
    Raise(s, [error](detail::AdState& st) -> std::function<void()> {
      if (!st.failedToShow) return {};
      auto f = st.failedToShow;
      return [f, error] { f(error); };
    });
  };
  // These first two refusals leave the status alone, so a loaded ad refused because another is on
  // screen can be shown later without a new load.
  if (s->status != Status::Loaded) return failShow({4, "The ad is not ready"});
  if (showing_) return failShow({5, "Another full-screen ad is on screen"});
  if (failNextShow_ > 0) {
    --failNextShow_;
    // An injected failure uses up the ad: it must be loaded again before another show.
    s->status = Status::Closed;
    return failShow({0, "Internal error (injected presentation failure)"});
  }
  s->status = Status::Showing;
  showing_ = s;
  showStartMs_ = Clock::NowMs();
  rewardRaised_ = false;
  ++shows_[static_cast<int>(s->format)];
  // Tasks due at the same time run in the order scheduled, so an app-open ad reports opening, then
  // impression, then payment.
  Raise(s, [](detail::AdState& st) { return st.opening; });
  if (s->format == AdFormat::AppOpen) {
    Raise(s, [](detail::AdState& st) { return st.impression; });
    Raise(s, [](detail::AdState& st) -> std::function<void()> {
      if (!st.paid) return {};
      auto f = st.paid;
      return [f] { f(1000); };
    });
  }
  if (s->format == AdFormat::Rewarded) {
    // The reward is earned once the ad has been watched for the watch time.
    thread_.Schedule(config_.watchTime, [this, s] {
      std::function<void()> call;
      {
        std::lock_guard<std::mutex> lock(AdLock());
        // An ad closed early no longer fills the slot, so its reward lapses here. The flag stops a
        // second reward.
        if (showing_ != s || rewardRaised_ || s->detached) return;
        rewardRaised_ = true;
        call = s->earned;
      }
      if (call) call();
    });
  }
  if (config_.autoClose >= 0) {
    // Never closes before the reward or skip time: a setting of 2 with a watch time of 5 closes at
    // 5, and 10 stays 10. The reward task was scheduled first, so on a tie it runs before the
    // close.
    double at = std::max(config_.autoClose, s->format == AdFormat::Rewarded ? config_.watchTime : config_.skipDelay);
    thread_.Schedule(at, [this, s] {
      std::lock_guard<std::mutex> lock(AdLock());
      if (showing_ == s) CloseLocked();
    });
  }
}

void AdsSdk::CloseLocked() {
  std::shared_ptr<detail::AdState> s = std::move(showing_);
  showing_.reset();
  if (!s) return;
  double elapsed = (Clock::NowMs() - showStartMs_) / 1000.0;
  // Covers a close that arrives when the watch time is over but the reward task has not run yet.
  // Queued before the closed handler, so the game hears of the reward first; closing at 3 of 5
  // seconds earns nothing.
  if (s->format == AdFormat::Rewarded && !rewardRaised_ && elapsed >= config_.watchTime) {
    rewardRaised_ = true;
    Raise(s, [](detail::AdState& st) { return st.earned; });
  }
  s->status = Status::Closed;
  Raise(s, [](detail::AdState& st) { return st.closed; });
}

bool AdsSdk::PressClose() {
  std::lock_guard<std::mutex> lock(AdLock());
  if (!showing_) return false;
  double elapsed = (Clock::NowMs() - showStartMs_) / 1000.0;
  // A rewarded ad may be closed at any moment, at the cost of an unearned reward. An interstitial
  // at 2 of 3 seconds refuses and stays up.
  if (showing_->format != AdFormat::Rewarded && elapsed < config_.skipDelay) return false;
  CloseLocked();
  return true;
}

AdOverlayState AdsSdk::overlay() const {
  std::lock_guard<std::mutex> lock(AdLock());
  AdOverlayState o;
  if (!showing_) return o;
  o.visible = true;
  o.format = showing_->format;
  o.adUnitId = showing_->unitId;
  o.elapsed = (Clock::NowMs() - showStartMs_) / 1000.0;
  o.watchTime = config_.watchTime;
  o.skipDelay = config_.skipDelay;
  o.rewardEarned = rewardRaised_;
  // Must stay in step with the test in PressClose, or the button would look usable when a press is
  // refused.
  o.canClose = o.format == AdFormat::Rewarded || o.elapsed >= config_.skipDelay;
  return o;
}

std::vector<BannerDrawState> AdsSdk::banners() const {
  std::lock_guard<std::mutex> lock(AdLock());
  std::vector<BannerDrawState> out;
  // Locking the weak pointer skips banners whose state is gone. The detached test is still needed,
  // as a queued task can keep a dropped banner's state alive for a while.
  for (auto& w : banners_)
    if (auto s = w.lock(); s && !s->detached) out.push_back({s->x, s->y, s->width, s->height, s->unitId});
  return out;
}

}  // namespace engine::platform
