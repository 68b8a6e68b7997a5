// AdsManager: the one place through which the game shows advertising (a process-wide object,
// not a component). Per format it tries its network adapters in order; it gates interstitials by
// the time since the last full-screen ad closed, keeps the callbacks of the current request and
// fires them when an adapter reports the ad on screen, closed or rewarded, and sets the master
// audio volume to 0 while a full-screen ad is up (1 after).
//
// Threads: the adapters receive SDK events on the SDK's thread and post them to the engine's
// main thread; every report below (and every callback it fires) runs on the main thread.
// Times: adTime comes from the engine clock (engine/core clock.h); the 2000 ms release of
// isAdShowing after a close is a platform realtime timer (wall clock, unaffected by pause or
// time scale).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AdNetworkAdapter;

// One ad network, as the manager sees it.
class IAdsAdapter {
 public:
  virtual ~IAdsAdapter() = default;
  virtual bool ShowSplashAd() = 0;
  virtual bool ShowInterstitial() = 0;
  virtual bool ShowRewardedVideo() = 0;
  virtual void CacheInterstitial() = 0;
  virtual void CacheRewardedVideo() = 0;
  virtual void ShowBanner() = 0;
};

class AdsManager {
 public:
  using Action = std::function<void()>;

  // The current engine's manager (made on first use, destroyed with the engine).
  static AdsManager& instance();
  // Drops the current engine's instance (its adapter and callbacks) so that the next access makes
  // a fresh one. Each engine has its own, so only a test that wants a fresh one in the same
  // engine needs this; the game never calls it.
  static void ResetInstance();

  void Init();
  void OnSceneLoaded();
  void OnAppActive();
  void ShowSplashAd();
  bool IsTimeToAd(double seconds) const;
  void ResetTime();
  void ShowInterstitial(double seconds);
  void ShowInterstitial(Action onShowAction, Action onCloseAction, double seconds);
  void ShowRewardAd(Action onRewardedAction);
  void ShowRewardAd(Action onShowAction, Action onCloseAction, Action onRewardedAction);
  void ShowBanner();

  // Reports from the adapters (main thread).
  void OnShow();
  void OnClose();
  void OnSplashClose();
  void OnRewarded();

  // A full-screen ad is on screen or closed less than 2000 ms ago.
  bool isAdShowing = false;

  // Read access for tools and tests.
  int64_t adTime() const { return adTime_; }  // engine-clock milliseconds
  int bannerNo() const { return bannerNo_; }
  bool isInit() const { return isInit_; }
  AdNetworkAdapter* adNetwork() const { return adNetwork_.get(); }
  bool hasShowAction() const { return static_cast<bool>(onShowAction); }
  bool hasCloseAction() const { return static_cast<bool>(onCloseAction); }
  bool hasRewardedAction() const { return static_cast<bool>(onRewardedAction); }
  // The master volume last set by an ad (-1 before any ad).
  float masterVolume() const { return masterVolume_; }
  // Where the master volume goes; by default the audio listener's volume when the audio module
  // is part of the build.
  static void SetMasterVolumeSink(std::function<void(float)> sink);

  // Tests replace the adapter lists (entries may be null; nothing is owned).
  void SetAdapters(std::vector<IAdsAdapter*> splash, std::vector<IAdsAdapter*> interstitial,
                   std::vector<IAdsAdapter*> rewarded, std::vector<IAdsAdapter*> banner);

  ~AdsManager();

 private:
  AdsManager();
  void initAds();
  void CacheInterstitial();
  void CacheRewardedVideo();
  void OnCloseAndDelay();
  void CloseSound();
  void OpenSound();
  void SetMasterVolume(float v);

  int64_t adTime_ = 0;
  Action onRewardedAction;
  Action onShowAction;
  Action onCloseAction;
  std::vector<IAdsAdapter*> sadArr, iadArr, radArr, badArr;
  std::unique_ptr<AdNetworkAdapter> adNetwork_;
  int bannerNo_ = 0;
  bool isInit_ = false;
  float masterVolume_ = -1;
  // Lets delayed work notice that this instance is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
