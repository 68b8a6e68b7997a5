// The game's services (game::GameServices) served by the ads and host services: the game-side
// AdsBridge reaches the ads bridge and manager here, the game root's steps reach analytics, the
// ads manager and the host's quit dialog. The app makes one and installs it at start:
//
//   AdsGameServices services;
//   game::ScopedGameServices installed(&services);
#pragma once

#include "game/flow/game_services.h"

class AdsGameServices final : public game::GameServices {
 public:
  void MarkPoint(int info, int id) override;
  void ShowRewardAd(Action onUserEarnedReward, Action OnAdClosed, Action OnAdOpening) override;
  void ShowInterstitialAd(const std::string& msg) override;
  void LinkToOtherGame(int id) override;

  void StartAnalytics() override;  // AnalyticsManager::init
  void StartAds() override;        // AdsManager::Init
  void ShowQuitDialog(Action confirm, Action cancel) override;  // EntryManager::OnQuit
  void OnAppActive() override;     // AdsManager::OnAppActive
};
