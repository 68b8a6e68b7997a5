// AdsBridge: the static entry through which game code asks for ads and marks events.
// AnalyticsManager: the static facade of the analytics SDK (starts it; its event hooks record
// nothing). AdMovieIconVisibleCtrl: a scene component holding two references, no behaviour.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"

class AdsBridge {
 public:
  using Action = std::function<void()>;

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
  // Note the order: the reward comes first here and last at the manager.
  static void ShowRewardAd(Action onUserEarnedReward, Action OnAdClosed = nullptr, Action OnAdOpening = nullptr);
  static void ShowInterstitialAd(const std::string& msg);
  static void LinkToOtherGame(int id);

  // The member name of a mark ("LevelStart"), or the number for a value outside the enumeration.
  static std::string PointInfoName(int info);
  // The analytics event name of a mark ("lose_7"); none for the button marks (7..12).
  static std::optional<std::string> EventName(int info, int id);
  // The log line MarkPoint writes.
  static std::string MarkPointLine(int info, int id);
};

class AnalyticsManager {
 public:
  static void init();
  static void LevelStart(int level);
  static void LevelEnd();
  static void LinkGame();
  static void GetRole();
  static void GetEndRole();
  static void GetCoinBag();
  static void OpenBox();
  static void SkipLevel();
  static void ClickItem(int type, int num);
  static void MiniGame(int lv);
  static void LogEvent(const std::string& eventName);
};

class AdMovieIconVisibleCtrl : public engine::Component {
  ENGINE_COMPONENT(AdMovieIconVisibleCtrl)
 public:
  engine::Ref<engine::Object> ad;
  engine::Ref<engine::Object> movie;
  void Start() override {}
  static void Reflect(engine::TypeBuilder<AdMovieIconVisibleCtrl>& t) {
    t.Field("ad", &AdMovieIconVisibleCtrl::ad).Field("movie", &AdMovieIconVisibleCtrl::movie);
  }
};
