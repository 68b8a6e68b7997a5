// AdNetworkAdapter: IAdsAdapter over the mobile ads SDK (engine/platform ads_sdk.h). One ad
// object per format; answers show requests only with ads that are ready, reloads after every
// close or failure, and forwards the SDK's events to its AdsManager. The SDK raises events on its
// own thread; each handler posts its work to the engine's main thread, where the adapter's fields
// change and the manager's reports run.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/platform/ads_sdk.h"
#include "services/ads/ads_manager.h"

class AdNetworkAdapter : public IAdsAdapter {
 public:
  explicit AdNetworkAdapter(AdsManager& ads);
  ~AdNetworkAdapter() override;

  bool ShowSplashAd() override;
  bool ShowInterstitial() override;
  bool ShowRewardedVideo() override;
  void CacheInterstitial() override;
  void CacheRewardedVideo() override;
  void ShowBanner() override;

  // A splash is loaded and less than 4 hours old.
  bool IsSplashAvailable() const;

  // Where a loaded banner goes on a tall screen (long / short side >= 2): false when it stays
  // where the SDK put it. Sizes in pixels.
  static bool BannerPlacement(int screenWidth, int screenHeight, int bannerWidth, int bannerHeight, int& x, int& y);

  // State, for tools and tests.
  bool hasSplashAd() const { return static_cast<bool>(splashAd); }
  bool hasInterstitial() const { return static_cast<bool>(interstitial); }
  bool hasRewardedAd() const { return static_cast<bool>(rewardedAd); }
  bool hasBannerView() const { return static_cast<bool>(bannerView); }
  bool canRewardFlag() const { return canReward; }
  bool splashShowing() const { return isSplashShowing; }
  int64_t splashLoadTime() const { return loadSplashTime; }  // engine-clock milliseconds (UTC)
  // Tests age the loaded splash.
  void setSplashLoadTime(int64_t epochMs) { loadSplashTime = epochMs; }

 private:
  void CacheSplash();
  // Runs `fn` on the main thread if the adapter still exists then. SDK handlers hold only the
  // weak reference: they may run on the SDK thread while the adapter is being dropped.
  static void OnMain(std::weak_ptr<AdNetworkAdapter*> weak, std::function<void(AdNetworkAdapter&)> fn);
  std::weak_ptr<AdNetworkAdapter*> weak() const { return self_; }

  AdsManager& ads;
  std::shared_ptr<engine::platform::AppOpenAd> splashAd;
  std::unique_ptr<engine::platform::BannerView> bannerView;
  std::unique_ptr<engine::platform::InterstitialAd> interstitial;
  std::unique_ptr<engine::platform::RewardedAd> rewardedAd;
  bool canReward = false;
  bool isSplashShowing = false;
  int64_t loadSplashTime = 0;
  std::shared_ptr<AdNetworkAdapter*> self_;
};
