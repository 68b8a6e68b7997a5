// Game services for tests: they record what the game asks of them, and rewarded videos are watched
// to the end at once (or never shown while `fill` is false).
//
//   engine::test::StandInServices ads;
//   game::ScopedGameServices on(&ads);   // in the current engine
//   ...
//   EXPECT_TRUE(ads.Marked(game::AdsBridge::PurchasedGood, 12));
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/time.h"
#include "game/flow/game_services.h"

namespace engine::test {

class StandInServices : public game::GameServices {
 public:
  bool fill = true;
  int rewardAsks = 0;
  std::vector<std::pair<int, int>> marks;  // info, id
  std::vector<float> markTimes;            // the game time of each mark
  std::vector<std::string> interstitials;

  void MarkPoint(int info, int id) override {
    marks.emplace_back(info, id);
    markTimes.push_back(Time::time());
  }
  void ShowRewardAd(Action earned, Action closed, Action opening) override {
    ++rewardAsks;
    if (!fill) return;
    if (opening) opening();
    if (earned) earned();
    if (closed) closed();
  }
  void ShowInterstitialAd(const std::string& msg) override { interstitials.push_back(msg); }
  void LinkToOtherGame(int) override {}
  void StartAnalytics() override {}
  void StartAds() override {}
  void ShowQuitDialog(Action, Action) override {}
  void OnAppActive() override {}

  bool Marked(int info, int id) const {
    return std::find(marks.begin(), marks.end(), std::make_pair(info, id)) != marks.end();
  }
};

}  // namespace engine::test
