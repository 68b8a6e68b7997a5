/*
 * Turns the game's numbered marks into log lines and event names, passes its ad requests to
 * AdsManager, and starts the analytics SDK. MarkPoint logs each mark it gets, then hands an event
 * name to AnalyticsManager::LogEvent for the marks that have one. The functions keep no state
 * here; whether an ad request leads to an ad is decided by AdsManager.
 */
#include "services/ads/ads_bridge.h"

#include "engine/core/log.h"
#include "engine/platform/analytics_sdk.h"
#include "services/ads/ads_manager.h"

namespace {
// Indexed by mark number, so the order matters; the upper bound 12 in PointInfoName must follow
// the length of this table.
constexpr const char* kNames[] = {"LevelStart",
                                  "LevelVictory",
                                  "LevelFailure",
                                  "PurchasedGood",
                                  "PreviewLockedGood",
                                  "PreviewOrUseUnlockedGood",
                                  "OnClickAdGood",
                                  "OnPanelShopClickButtonAddMoneys",
                                  "OnPanelGotItemClickButtonGetItNow",
                                  "OnPanelLevelClickButtonLuxuryCar",
                                  "OnPanelFailureClickButtonSkip",
                                  "OnPanelTreasureChestClickButtonOpenAll",
                                  "OnClickButtonEnterMiniGame"};
// Event-name prefixes of the marks that reach analytics (0..6).
constexpr const char* kPrefixes[] = {"level_",      "win_",
                                     "lose_",       "click_item_",
                                     "click_lock_item_", "click_reward_unlock_item_",
                                     "click_reward_item_"};
}  // namespace

std::string AdsBridge::PointInfoName(int info) {
  if (info >= 0 && info <= 12) return kNames[info];
  return std::to_string(info);
}

// Marks 0 to 6 have events: info 1 with id 5 gives "win_5", while info 7 or a negative number
// gives no name and MarkPoint stops at the log line.
std::optional<std::string> AdsBridge::EventName(int info, int id) {
  if (info < 0 || info > 6) return std::nullopt;
  return std::string(kPrefixes[info]) + std::to_string(id);
}

std::string AdsBridge::MarkPointLine(int info, int id) {
  return "== 标记打点: info:" + PointInfoName(info) + ", id:" + std::to_string(id) + " ";
}

void AdsBridge::MarkPoint(PointInfo info, int id) {
  engine::Log::Info(MarkPointLine(info, id));
  if (auto name = EventName(info, id)) AnalyticsManager::LogEvent(*name);
}

void AdsBridge::ShowRewardAd(Action onUserEarnedReward, Action OnAdClosed, Action OnAdOpening) {
  // The order is turned round here: the manager takes show, close, reward. All three share one
  // type, so a swap would compile and run the wrong callback.
  AdsManager::instance().ShowRewardAd(std::move(OnAdOpening), std::move(OnAdClosed), std::move(onUserEarnedReward));
}

void AdsBridge::ShowInterstitialAd(const std::string& msg) {
  engine::Log::Info("== 模拟展示插页式广告: " + msg);
  // The message is only logged. The request is dropped unless more than 20 seconds have passed
  // since the manager last reset its ad timer.
  AdsManager::instance().ShowInterstitial(20);
}

void AdsBridge::LinkToOtherGame(int) {}

// -- analytics ------------------------------------------------------------------------------------
void AnalyticsManager::init() {
  using namespace engine::platform;
  AnalyticsSdk* sdk = AnalyticsSdk::Current();
  if (!sdk) {
    engine::Log::Error("AnalyticsManager.init: no analytics SDK (the platform is not running)");
    return;
  }
  // The check completes on the SDK's worker thread; it only talks to the SDK and the log.
  sdk->CheckAndFixDependenciesAsync([sdk](DependencyStatus status) {
    if (status == DependencyStatus::Available) {
      sdk->GetDefaultInstance();
    } else {
      engine::Log::Error("Could not resolve all analytics dependencies: {}", DependencyStatusName(status));
    }
  });
}

void AnalyticsManager::LevelStart(int) {}
void AnalyticsManager::LevelEnd() {}
void AnalyticsManager::LinkGame() {}
void AnalyticsManager::GetRole() {}
void AnalyticsManager::GetEndRole() {}
void AnalyticsManager::GetCoinBag() {}
void AnalyticsManager::OpenBox() {}
void AnalyticsManager::SkipLevel() {}
void AnalyticsManager::ClickItem(int, int) {}
void AnalyticsManager::MiniGame(int) {}
void AnalyticsManager::LogEvent(const std::string&) {}
