// The simulated mobile ads SDK: app-open, interstitial, rewarded and banner formats.
//
// It behaves like a phone ads SDK seen from the game: a load completes after a delay with a
// fill rate (or fails: failure injection, an empty ad unit id); a shown full-screen ad is an
// overlay the engine draws (countdown, close button); a rewarded ad earns its reward only once
// it has been watched for the watch time; a banner sits at the bottom of the screen. Every
// event handler is called on the SDK's own thread (never the main thread), as a real SDK does:
// listeners must post to the main thread before touching game state.
//
// Knobs (engine settings, read when the platform starts):
//   ads.sim.loadDelay    seconds from a load request to its result            (1.0)
//   ads.sim.fillRate     chance 0..1 that a load is filled                   (1.0)
//   ads.sim.failNext     the next N loads fail                               (0)
//   ads.sim.failNextShow the next N shows fail to present                    (0)
//   ads.sim.watchTime    seconds a rewarded ad must be watched               (5.0)
//   ads.sim.skipDelay    seconds before an interstitial / app-open ad closes (3.0)
//   ads.sim.autoClose    seconds after which a shown ad closes itself; < 0 never (-1)
//   ads.sim.seed         seed of the fill draws                              (1)
// Times are engine-clock times (engine/core clock.h), so fixed-clock runs are reproducible.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "engine/platform/sdk_thread.h"

namespace engine {
class Settings;
}

namespace engine::platform {

enum class AdFormat : uint8_t { AppOpen, Interstitial, Rewarded, Banner };
const char* AdFormatName(AdFormat f);

enum class ScreenOrientation : uint8_t { Portrait, Landscape };
enum class AdPosition : uint8_t { Top, Bottom };

struct AdRequest {};  // the default request: no targeting

struct AdError {
  int code = 0;
  std::string message;
};

// The standard banner: 320 x 50 density-independent units, as wide as the screen allows.
struct AdSize {
  int width = 320;
  int height = 50;
  static AdSize Banner() { return {}; }
};

struct SimAdsConfig {
  double loadDelay = 1.0;
  float fillRate = 1.0f;
  int failNext = 0;
  int failNextShow = 0;
  double watchTime = 5.0;
  double skipDelay = 3.0;
  double autoClose = -1;
  uint32_t seed = 1;
  static SimAdsConfig FromSettings(const Settings& s);
};

namespace detail {
struct AdState;
}
class AdsSdk;

// Common part of every ad object: its shared state with the SDK. Dropping the object detaches
// its handlers: the SDK raises nothing for it afterwards.
class AdObject {
 public:
  AdObject(const AdObject&) = delete;
  AdObject& operator=(const AdObject&) = delete;
  virtual ~AdObject();
  const std::string& adUnitId() const;
  AdFormat format() const;

 protected:
  AdObject(AdFormat format, std::string unitId);
  // Shared by the formats: the load state, and a show handed to the running SDK (`what` names
  // the call in the log line when there is none).
  bool LoadedNow() const;
  void ShowThroughSdk(const char* what);
  std::shared_ptr<detail::AdState> state_;
};

class InterstitialAd : public AdObject {
 public:
  explicit InterstitialAd(std::string adUnitId);
  std::function<void()> OnAdLoaded;
  std::function<void(const AdError&)> OnAdFailedToLoad;
  std::function<void()> OnAdOpening;
  std::function<void()> OnAdClosed;
  void LoadAd(const AdRequest& request);
  bool IsLoaded() const;
  void Show();
};

class RewardedAd : public AdObject {
 public:
  explicit RewardedAd(std::string adUnitId);
  std::function<void()> OnAdLoaded;
  std::function<void(const AdError&)> OnAdFailedToLoad;
  std::function<void()> OnAdOpening;
  std::function<void(const AdError&)> OnAdFailedToShow;
  std::function<void()> OnUserEarnedReward;
  std::function<void()> OnAdClosed;
  void LoadAd(const AdRequest& request);
  bool IsLoaded() const;
  void Show();
};

class AppOpenAd : public AdObject {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd> ad, const AdError* error)>;
  // Loads an app-open ad; `done` is called on the SDK thread with the ad or an error.
  static void Load(const std::string& adUnitId, ScreenOrientation orientation, const AdRequest& request,
                   LoadCallback done);
  explicit AppOpenAd(std::string adUnitId);
  std::function<void()> OnAdDismissed;
  std::function<void(const AdError&)> OnAdFailedToPresent;
  std::function<void()> OnAdPresented;
  std::function<void()> OnAdImpressionRecorded;
  std::function<void(int64_t valueMicros)> OnAdPaid;
  void Show();
};

class BannerView : public AdObject {
 public:
  BannerView(std::string adUnitId, AdSize size, AdPosition position);
  std::function<void()> OnAdLoaded;
  std::function<void(const AdError&)> OnAdFailedToLoad;
  std::function<void()> OnAdOpening;
  std::function<void()> OnAdClosed;
  void LoadAd(const AdRequest& request);
  bool IsLoaded() const;
  float GetHeightInPixels() const;
  float GetWidthInPixels() const;
  void SetPosition(int x, int y);
  // Top-left corner in screen pixels (y down), where the engine draws the banner.
  int x() const;
  int y() const;
};

// What the engine draws for the full-screen ad on screen (a snapshot).
struct AdOverlayState {
  bool visible = false;
  AdFormat format = AdFormat::Interstitial;
  std::string adUnitId;
  double elapsed = 0;       // seconds on screen
  double watchTime = 0;     // rewarded: seconds until the reward
  double skipDelay = 0;     // interstitial / app-open: seconds until the close button works
  bool rewardEarned = false;
  bool canClose = false;
  // Seconds left on the countdown shown in the corner (0 once it has run out).
  double countdown() const;
};

struct BannerDrawState {
  int x = 0, y = 0, width = 0, height = 0;
  std::string adUnitId;
};

// The SDK service itself; one per platform (PlatformSystem owns it).
class AdsSdk {
 public:
  explicit AdsSdk(SimAdsConfig config);
  ~AdsSdk();

  static AdsSdk* Current();  // the SDK of the running platform, or null

  void Initialize(std::function<void()> onComplete);
  bool initialized() const;

  // The full-screen ad on screen, if any.
  AdOverlayState overlay() const;
  // The user pressed the overlay's close button (main thread). False when no ad is up or its
  // close button does not work yet.
  bool PressClose();
  // Banners that have loaded, for drawing.
  std::vector<BannerDrawState> banners() const;

  // Screen size in pixels, for banner sizes (the platform keeps it current).
  void setScreenSize(int width, int height);
  int screenWidth() const;
  int screenHeight() const;

  void FailNextLoads(int n);
  void FailNextShows(int n);
  int loadsStarted(AdFormat f) const;
  int shows(AdFormat f) const;
  const SimAdsConfig& config() const { return config_; }

  // Waits until every SDK event due by now has been raised.
  void Sync() { thread_.Sync(); }
  void Kick() { thread_.Kick(); }
  SdkThread& thread() { return thread_; }

 private:
  friend class InterstitialAd;
  friend class RewardedAd;
  friend class AppOpenAd;
  friend class BannerView;
  friend class AdObject;
  using HandlerGetter = std::function<std::function<void()>(detail::AdState&)>;
  // Called with the ad-state lock held.
  void StartLoadLocked(const std::shared_ptr<detail::AdState>& s, std::function<void(bool ok, const AdError&)> done);
  void StartShowLocked(const std::shared_ptr<detail::AdState>& s);
  void CloseLocked();
  // Schedules one handler call on the SDK thread; the handler is read when the task runs and
  // skipped if the ad was dropped by then.
  void Raise(const std::shared_ptr<detail::AdState>& s, HandlerGetter get, double delay = 0);

  SimAdsConfig config_;
  std::mt19937 rng_;
  bool initialized_ = false;
  int failNext_ = 0, failNextShow_ = 0;
  int loads_[4] = {0, 0, 0, 0};
  int shows_[4] = {0, 0, 0, 0};
  int screenW_ = 540, screenH_ = 960;
  std::shared_ptr<detail::AdState> showing_;  // the full-screen ad on screen
  int64_t showStartMs_ = 0;
  bool rewardRaised_ = false;
  std::vector<std::weak_ptr<detail::AdState>> banners_;
  SdkThread thread_;
};

}  // namespace engine::platform
