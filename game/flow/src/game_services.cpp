#include "game/flow/game_services.h"

namespace game {

namespace {
GameServices* g_installed = nullptr;
}  // namespace

GameServices* GameServices::installed() { return g_installed; }

GameServices* GameServices::Install(GameServices* services) {
  GameServices* previous = g_installed;
  g_installed = services;
  return previous;
}

void AdsBridge::MarkPoint(PointInfo info, int id) {
  if (GameServices* s = GameServices::installed()) s->MarkPoint(info, id);
}

void AdsBridge::ShowRewardAd(Action onUserEarnedReward, Action OnAdClosed, Action OnAdOpening) {
  if (GameServices* s = GameServices::installed())
    s->ShowRewardAd(std::move(onUserEarnedReward), std::move(OnAdClosed), std::move(OnAdOpening));
}

void AdsBridge::ShowInterstitialAd(const std::string& msg) {
  if (GameServices* s = GameServices::installed()) s->ShowInterstitialAd(msg);
}

void AdsBridge::LinkToOtherGame(int id) {
  if (GameServices* s = GameServices::installed()) s->LinkToOtherGame(id);
}

}  // namespace game
