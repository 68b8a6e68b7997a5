// The services the game asks for, seen from the game side.
//
// Game code asks for ads and marks events only through the static `game::AdsBridge`:
//
//   AdsBridge::ShowRewardAd([this] { GrantReward(); });              // reward first; closed, opening optional
//   AdsBridge::ShowInterstitialAd("level 失败插屏");                   // the text only tags the log line
//   AdsBridge::MarkPoint(AdsBridge::LevelVictory, game->levelNumber());
//
// The bridge forwards to the installed `GameServices` (the ads and host services, installed by
// the app at start) of the current engine. With none installed every request does nothing and no
// callback fires, the same as when no ad can be shown. Main thread only; the callbacks run on the main thread.
#pragma once

#include <functional>
#include <string>

namespace game {

class GameServices {
 public:
  using Action = std::function<void()>;
  virtual ~GameServices() = default;

  // Ads and event marks (what AdsBridge forwards). `info` is an AdsBridge::PointInfo value.
  virtual void MarkPoint(int info, int id) = 0;
  virtual void ShowRewardAd(Action onUserEarnedReward, Action OnAdClosed, Action OnAdOpening) = 0;
  virtual void ShowInterstitialAd(const std::string& msg) = 0;
  virtual void LinkToOtherGame(int id) = 0;

  // The game root's service steps.
  virtual void StartAnalytics() = 0;
  virtual void StartAds() = 0;
  virtual void ShowQuitDialog(Action confirm, Action cancel) = 0;  // the host's quit dialog
  virtual void OnAppActive() = 0;                                  // back in the foreground

  // The services installed in the current engine, or null.
  static GameServices* installed();
  // Installs `services` in the current engine (not owned; null uninstalls) and returns the one
  // installed there before. Install them once the engine exists.
  static GameServices* Install(GameServices* services);
};

// Installs services for the lifetime of the scope, then puts back what was there.
class ScopedGameServices {
 public:
  explicit ScopedGameServices(GameServices* s) : previous_(GameServices::Install(s)) {}
  ~ScopedGameServices() { GameServices::Install(previous_); }
  ScopedGameServices(const ScopedGameServices&) = delete;
  ScopedGameServices& operator=(const ScopedGameServices&) = delete;

 private:
  GameServices* previous_;
};

// The static entry for ads and event marks.
class AdsBridge {
 public:
  using Action = GameServices::Action;

  enum PointInfo : int {
    LevelStart = 0,
    LevelVictory = 1,
    LevelFailure = 2,
    PurchasedGood = 3,
    PreviewLockedGood = 4,
    PreviewOrUseUnlockedGood = 5,
    OnClickAdGood = 6,
    OnPanelShopClickButtonAddMoneys = 7,
    OnPanelGotItemClickButtonGetItNow = 8,
    OnPanelLevelClickButtonLuxuryCar = 9,
    OnPanelFailureClickButtonSkip = 10,
    OnPanelTreasureChestClickButtonOpenAll = 11,
    OnClickButtonEnterMiniGame = 12,
  };

  static void MarkPoint(PointInfo info, int id);
  // A rewarded video: `onUserEarnedReward` runs when the user earned the reward, `OnAdClosed`
  // when the video closed, `OnAdOpening` when it came on screen. When no video can be shown none
  // of them runs.
  static void ShowRewardAd(Action onUserEarnedReward, Action OnAdClosed = nullptr, Action OnAdOpening = nullptr);
  // An interstitial, shown only when more than 20 s have passed since the last full-screen ad
  // closed; `msg` names the place that asks.
  static void ShowInterstitialAd(const std::string& msg);
  static void LinkToOtherGame(int id);
};

}  // namespace game
