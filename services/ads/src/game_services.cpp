/*
 * Forwards each game-side call to the bridge or manager that does the work, and keeps no state of
 * its own.
 */
#include "services/ads/game_services.h"

#include "services/ads/ads_bridge.h"
#include "services/ads/ads_manager.h"
#include "services/ads/entry_manager.h"

// The game's mark numbers are the bridge's, member for member.
static_assert(static_cast<int>(game::AdsBridge::LevelStart) == ::AdsBridge::LevelStart);
// MarkPoint casts the game's number straight to the bridge's enum, so a shifted member would log
// and name the wrong mark; these checks stop the build when the numbering differs at one of the
// three compared members.
static_assert(static_cast<int>(game::AdsBridge::OnClickAdGood) == ::AdsBridge::OnClickAdGood);
static_assert(static_cast<int>(game::AdsBridge::OnClickButtonEnterMiniGame) == ::AdsBridge::OnClickButtonEnterMiniGame);

void AdsGameServices::MarkPoint(int info, int id) {
  ::AdsBridge::MarkPoint(static_cast<::AdsBridge::PointInfo>(info), id);
}

// Same argument order as the bridge, which does the reordering for AdsManager.
void AdsGameServices::ShowRewardAd(Action onUserEarnedReward, Action OnAdClosed, Action OnAdOpening) {
  ::AdsBridge::ShowRewardAd(std::move(onUserEarnedReward), std::move(OnAdClosed), std::move(OnAdOpening));
}

void AdsGameServices::ShowInterstitialAd(const std::string& msg) { ::AdsBridge::ShowInterstitialAd(msg); }

void AdsGameServices::LinkToOtherGame(int id) { ::AdsBridge::LinkToOtherGame(id); }

void AdsGameServices::StartAnalytics() { AnalyticsManager::init(); }

void AdsGameServices::StartAds() { AdsManager::instance().Init(); }

void AdsGameServices::ShowQuitDialog(Action confirm, Action cancel) {
  EntryManager::OnQuit(std::move(confirm), std::move(cancel));
}

void AdsGameServices::OnAppActive() { AdsManager::instance().OnAppActive(); }
