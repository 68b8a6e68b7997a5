/*
 * Static ad and tracking calls are forwarded to the one services object currently installed, which
 * is held in module state; with none installed each call does nothing, so callers need no check.
 */
#include "game/flow/game_services.h"

#include <utility>

#include "engine/core/module_state.h"

namespace game {

namespace {
struct Installed {
  GameServices* services = nullptr;
};
}  // namespace

GameServices* GameServices::installed() { return engine::ModuleState<Installed>().services; }

// Returns the previously installed object so that a caller can restore it; null uninstalls. Only
// the pointer is stored.
GameServices* GameServices::Install(GameServices* services) {
  return std::exchange(engine::ModuleState<Installed>().services, services);
}

void AdsBridge::MarkPoint(PointInfo info, int id) {
  if (GameServices* s = GameServices::installed()) s->MarkPoint(info, id);
}

// With nothing installed, none of the callbacks runs.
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
