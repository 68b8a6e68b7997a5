/*
 * Forwards event marks and reward-ad requests to two replaceable functions; while one is unset,
 * its call does nothing and no ad callback runs.
 */
#include "game/ui/ui_ads.h"

namespace game {

UiAds::MarkPointFn& UiAds::markPoint() {
  static MarkPointFn f;
  return f;
}

UiAds::ShowRewardAdFn& UiAds::showRewardAd() {
  static ShowRewardAdFn f;
  return f;
}

void UiAds::MarkPoint(int point, int id) {
  if (markPoint()) markPoint()(point, id);
}

void UiAds::ShowRewardAd(Action onUserEarnedReward, Action onAdClosed, Action onAdOpening) {
  if (showRewardAd()) showRewardAd()(std::move(onUserEarnedReward), std::move(onAdClosed), std::move(onAdOpening));
}

}  // namespace game
