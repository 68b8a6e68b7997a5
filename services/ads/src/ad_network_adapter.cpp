/*
 * Loads and shows app-open, interstitial, rewarded and banner ads through the ads SDK and reports
 * their events to the AdsManager that owns it. Each full-screen format holds one ad object: a show
 * call returns true if it shows that ad, otherwise false, starting a load when none is usable.
 * When such an ad closes, its object is dropped and the next is loaded. SDK callbacks that touch
 * the adapter pass through OnMain, so their changes happen on the engine's main thread and do
 * nothing once the adapter is gone.
 */
#include "services/ads/ad_network_adapter.h"

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/module.h"
#include "services/ads/ads_id.h"

using namespace engine::platform;

namespace {
constexpr double kSplashMaxAgeHours = 4.0;
constexpr float kBannerTopShare = 0.029556651f;  // 60 / 2030
}  // namespace

AdNetworkAdapter::AdNetworkAdapter(AdsManager& owner) : ads(owner), self_(std::make_shared<AdNetworkAdapter*>(this)) {
  if (AdsSdk* sdk = AdsSdk::Current()) sdk->Initialize([] {});
  CacheSplash();
}

// Queued tasks hold only a weak reference to self_, so after this they find it expired or null and
// skip their work.
AdNetworkAdapter::~AdNetworkAdapter() { *self_ = nullptr; }

void AdNetworkAdapter::OnMain(std::weak_ptr<AdNetworkAdapter*> weak, std::function<void(AdNetworkAdapter&)> fn) {
  engine::Engine* e = engine::Engine::TryGet();
  if (!e) {
    engine::Log::Error("AdNetworkAdapter: an ads event arrived with no engine to run it on; dropped");
    return;
  }
  e->Post([weak, fn = std::move(fn)] {
    auto p = weak.lock();
    if (p && *p) fn(**p);
  });
}

bool AdNetworkAdapter::IsSplashAvailable() const {
  if (!splashAd) return false;
  // Age in hours: 3 h 59 min still counts as available, while 14,400,000 ms gives exactly 4.0 and
  // does not.
  double hours = static_cast<double>(engine::Clock::NowMs() - loadSplashTime) / (3600.0 * 1000.0);
  return hours < kSplashMaxAgeHours;
}

void AdNetworkAdapter::CacheSplash() {
  AppOpenAd::Load(AdsId::AND_ADS_SPLASH(), ScreenOrientation::Portrait, AdRequest{},
                  [w = weak()](std::shared_ptr<AppOpenAd> ad, const AdError* error) {
                    if (error) return;  // no retry here: the next ShowSplashAd loads again
                    OnMain(w, [ad](AdNetworkAdapter& a) {
                      a.splashAd = ad;
                      a.loadSplashTime = engine::Clock::NowMs();
                    });
                  });
}

bool AdNetworkAdapter::ShowSplashAd() {
  if (!IsSplashAvailable()) {
    CacheSplash();
    return false;
  }
  // The flag is set only once OnAdPresented has been handled on the main thread; it then blocks a
  // second Show of the same ad until it is dismissed.
  if (isSplashShowing) return false;
  AppOpenAd* ad = splashAd.get();
  ad->OnAdPresented = [w = weak()] {
    OnMain(w, [](AdNetworkAdapter& a) {
      a.isSplashShowing = true;
      a.ads.OnShow();
    });
  };
  ad->OnAdDismissed = [w = weak()] {
    OnMain(w, [](AdNetworkAdapter& a) {
      a.splashAd.reset();
      a.isSplashShowing = false;
      a.CacheSplash();
      a.ads.OnSplashClose();
    });
  };
  ad->OnAdFailedToPresent = [w = weak()](const AdError&) {
    OnMain(w, [](AdNetworkAdapter& a) {
      a.splashAd.reset();
      a.CacheSplash();
    });
  };
  ad->OnAdImpressionRecorded = [] {};
  ad->OnAdPaid = [](int64_t) {};
  ad->Show();
  return true;
}

bool AdNetworkAdapter::ShowInterstitial() {
  if (!interstitial) {
    CacheInterstitial();
    return false;
  }
  if (interstitial->IsLoaded()) {
    interstitial->Show();
    return true;
  }
  return false;  // still loading: no second load
}

void AdNetworkAdapter::CacheInterstitial() {
  interstitial = std::make_unique<InterstitialAd>(AdsId::AND_ADS_INTERSTITIAL());
  InterstitialAd* ad = interstitial.get();
  ad->OnAdLoaded = [] {};
  ad->OnAdFailedToLoad = [w = weak(), ad](const AdError&) {
    OnMain(w, [ad](AdNetworkAdapter& a) {
      // The pointer is compared, not dereferenced: a late failure must not drop a newer request
      // that has since replaced this one.
      if (a.interstitial.get() == ad) a.interstitial.reset();
    });
  };
  ad->OnAdOpening = [w = weak()] { OnMain(w, [](AdNetworkAdapter& a) { a.ads.OnShow(); }); };
  ad->OnAdClosed = [w = weak()] {
    OnMain(w, [](AdNetworkAdapter& a) {
      a.ads.OnClose();
      a.interstitial.reset();
      a.CacheInterstitial();
    });
  };
  ad->LoadAd(AdRequest{});
}

bool AdNetworkAdapter::ShowRewardedVideo() {
  if (!rewardedAd) {
    CacheRewardedVideo();
    return false;
  }
  if (rewardedAd->IsLoaded()) {
    rewardedAd->Show();
    return true;
  }
  return false;
}

void AdNetworkAdapter::CacheRewardedVideo() {
  rewardedAd = std::make_unique<RewardedAd>(AdsId::AND_ADS_REWARD());
  RewardedAd* ad = rewardedAd.get();
  ad->OnAdLoaded = [] {};
  ad->OnAdFailedToLoad = [w = weak(), ad](const AdError&) {
    OnMain(w, [ad](AdNetworkAdapter& a) {
      if (a.rewardedAd.get() == ad) a.rewardedAd.reset();
    });
  };
  ad->OnAdOpening = [w = weak()] { OnMain(w, [](AdNetworkAdapter& a) { a.ads.OnShow(); }); };
  ad->OnAdFailedToShow = [w = weak(), ad](const AdError&) {
    OnMain(w, [ad](AdNetworkAdapter& a) {
      if (a.rewardedAd.get() != ad) return;
      a.rewardedAd.reset();
      a.CacheRewardedVideo();
    });
  };
  ad->OnUserEarnedReward = [w = weak()] { OnMain(w, [](AdNetworkAdapter& a) { a.canReward = true; }); };
  ad->OnAdClosed = [w = weak()] {
    OnMain(w, [](AdNetworkAdapter& a) {
      a.ads.OnClose();
      // The reward waits for the close: OnUserEarnedReward only sets canReward, so the close
      // callback runs first and the reward callback second. Clearing the flag afterwards keeps it
      // from paying out again for the next ad.
      if (a.canReward) a.ads.OnRewarded();
      a.canReward = false;
      a.rewardedAd.reset();
      a.CacheRewardedVideo();
    });
  };
  ad->LoadAd(AdRequest{});
}

// Accepts only screens whose long side is at least twice the short one, whichever way round sw and
// sh come. With 1080x2400 and a 320x50 banner, x = 760 * 0.25 = 190 and y = (2400 - 50 - 70.9) *
// 0.5 = 1139. At 1080x1920 the ratio is 1.78, so it returns false and leaves x and y unchanged.
bool AdNetworkAdapter::BannerPlacement(int sw, int sh, int bw, int bh, int& x, int& y) {
  const float S = static_cast<float>(std::min(sw, sh)), L = static_cast<float>(std::max(sw, sh));
  if (S <= 0 || L / S < 2.0f) return false;
  x = static_cast<int>((S - static_cast<float>(bw)) * 0.25f);
  y = static_cast<int>((L - static_cast<float>(bh) - L * kBannerTopShare) * 0.5f);
  return true;
}

void AdNetworkAdapter::ShowBanner() {
  bannerView = std::make_unique<BannerView>(AdsId::AND_ADS_BANNER(), AdSize::Banner(), AdPosition::Bottom);
  BannerView* view = bannerView.get();
  view->OnAdLoaded = [w = weak(), view] {
    OnMain(w, [view](AdNetworkAdapter& a) {
      // Checked before view is used: another ShowBanner may have replaced and destroyed it by the
      // time this task runs.
      if (a.bannerView.get() != view) return;
      int sw = 0, sh = 0;
      if (auto* p = PlatformSystem::TryGet()) {
        sw = p->screenWidth();
        sh = p->screenHeight();
      }
      int x = 0, y = 0;
      if (BannerPlacement(sw, sh, static_cast<int>(view->GetWidthInPixels()), static_cast<int>(view->GetHeightInPixels()),
                          x, y))
        view->SetPosition(x, y);
    });
  };
  // Failure and closing both go back to the manager, whose ShowBanner moves on to the next network
  // in its list.
  view->OnAdFailedToLoad = [w = weak()](const AdError&) { OnMain(w, [](AdNetworkAdapter& a) { a.ads.ShowBanner(); }); };
  view->OnAdOpening = [] {};
  view->OnAdClosed = [w = weak()] { OnMain(w, [](AdNetworkAdapter& a) { a.ads.ShowBanner(); }); };
  view->LoadAd(AdRequest{});
}
