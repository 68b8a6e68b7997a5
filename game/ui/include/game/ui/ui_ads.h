// The level interface's way to the ads and event marks: rewarded videos (the luxury car, the
// multiplied victory reward, the skip, the rose top-up) and event marks. The app wires these to
// the ads services; unwired (tests, builds without ads) no ad is shown, so no callback runs and
// the offer grants nothing.
#pragma once

#include <functional>

namespace game {

struct UiAds {
  using Action = std::function<void()>;
  // Event-mark kinds used here (the numbering of the ads bridge).
  enum Point : int { OnPanelLevelClickButtonLuxuryCar = 9, OnPanelFailureClickButtonSkip = 10 };

  using MarkPointFn = std::function<void(int point, int id)>;
  using ShowRewardAdFn = std::function<void(Action onUserEarnedReward, Action onAdClosed, Action onAdOpening)>;
  static MarkPointFn& markPoint();
  static ShowRewardAdFn& showRewardAd();

  static void MarkPoint(int point, int id);
  static void ShowRewardAd(Action onUserEarnedReward, Action onAdClosed = nullptr, Action onAdOpening = nullptr);
};

}  // namespace game
