// The game's AdsBridge and the game root's service steps, served by the real ads and host
// services over the simulated ad network and host.
#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "engine/core/log.h"
#include "engine/platform/analytics_sdk.h"
#include "game/flow/game_services.h"
#include "services/ads/game_services.h"

using engine::Clock;
using engine::Engine;
using engine::platform::AdFormat;
using GameBridge = game::AdsBridge;

namespace {

// Drives the game-facing bridge and the service steps against simulated ads, analytics and a host,
// and compares what comes back with exact call and log lists. A fixture installs one service
// object, and the bridge calls made by the tests are served by it. Callbacks land in a call
// recorder, and log output is caught by a prefix listener. Tests first start ads, let a load
// finish, ask for an ad, move the clock past the viewing time, then press close and settle before
// they compare. The last test uses no fixture, so that it can check the bridge with nothing
// installed.
struct Calls {
  std::vector<std::string> log;
  game::GameServices::Action Note(std::string name) {
    return [this, name] {
      EXPECT_TRUE(Engine::IsMainThread()) << name << " ran off the main thread";
      log.push_back(name);
    };
  }
};

// Log lines that start with `prefix`, written while the object lives.
struct LinesStartingWith {
  // The listener captures `this`, so the object must stay at one address until the destructor
  // removes it. Lines written before construction are not seen, which is why tests create it ahead
  // of the first call they check.
  explicit LinesStartingWith(std::string prefix) : prefix_(std::move(prefix)) {
    id_ = engine::Log::AddListener([this](const std::string& m, const std::string&, engine::LogType) {
      // `rfind` with position 0 can only match at the start of the message, so a line that has the
      // prefix further in is ignored.
      if (m.rfind(prefix_, 0) == 0) lines.push_back(m);
    });
  }
  ~LinesStartingWith() { engine::Log::RemoveListener(id_); }
  std::vector<std::string> lines;

 private:
  std::string prefix_;
  int id_ = 0;
};

class GameServicesTest : public AdsFixture {
 protected:
  explicit GameServicesTest(std::vector<std::string> settings = {}) : AdsFixture(std::move(settings)) {}
  // Declared before `installed` so that it is destroyed after it: the installed pointer is
  // withdrawn while the services it points to still exist.
  AdsGameServices services;
  game::ScopedGameServices installed{&services};
};

}  // namespace

TEST_F(GameServicesTest, RewardedVideoRunsTheGamesThreeCallbacks) {
  services.StartAds();
  Advance(1.0);  // the rewarded video that Init started loading
  struct Row {
    double watched;
    std::vector<std::string> calls;
    const char* why;
  } rows[] = {
      {6.0, {"opening", "closed", "reward"}, "watched to the end: the reward comes after the close"},
      {2.0, {"opening", "closed"}, "closed early: no reward"},
  };
  // Both rows run on one service object. A row therefore depends on the previous one having closed
  // its ad and loaded the next.
  for (const Row& r : rows) {
    Calls calls;
    GameBridge::ShowRewardAd(calls.Note("reward"), calls.Note("closed"), calls.Note("opening"));
    Settle();
    ASSERT_TRUE(sdk().overlay().visible) << r.why;
    EXPECT_EQ(masterVolume(), 0.0f) << "game audio is muted while the video is up";
    // Only the clock moves here, with the ad still open. Six seconds earn the reward and two do
    // not, so the required watch time lies between them.
    Clock::Advance(r.watched);
    ASSERT_TRUE(p.PressAdClose());
    Settle();
    // The comparison covers order as well as content: a reward that arrived before "closed" would
    // fail the first row.
    EXPECT_EQ(calls.log, r.calls) << r.why;
    // Without this wait the next show would find no loaded video and the visibility check would
    // fail. After the last row it also supplies the video for the reward-only call below.
    Advance(1.0);  // the next video loads
  }
  // The reward alone (the usual offer): the other two may be left out.
  Calls calls;
  GameBridge::ShowRewardAd(calls.Note("reward"));
  Settle();
  ASSERT_TRUE(sdk().overlay().visible);
  Clock::Advance(6.0);
  ASSERT_TRUE(p.PressAdClose());
  Settle();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"reward"}));
}

class GameServicesNoFillTest : public GameServicesTest {
 protected:
  // The fill rate goes through the constructor because the fixture takes its settings there,
  // before the test body runs.
  GameServicesNoFillTest() : GameServicesTest({"ads.sim.fillRate=0"}) {}
};

TEST_F(GameServicesNoFillTest, NoVideoMeansNoCallbackAtAll) {
  services.StartAds();
  Advance(1.0);
  Calls calls;
  // Three requests with a second after each give any late load or queued request time to show up.
  // "closed" must stay silent too, so a caller can't rely on it to resume after a request that
  // showed nothing.
  for (int i = 0; i < 3; ++i) {
    GameBridge::ShowRewardAd(calls.Note("reward"), calls.Note("closed"), calls.Note("opening"));
    Advance(1.0);
  }
  EXPECT_TRUE(calls.log.empty());
  EXPECT_FALSE(sdk().overlay().visible);
}

TEST_F(GameServicesTest, InterstitialsCarryTheirTagAndKeepTheGap) {
  services.StartAds();
  LinesStartingWith lines("== 模拟展示插页式广告: ");
  GameBridge::ShowInterstitialAd("level 失败插屏");  // nothing loaded yet: starts the load
  Advance(1.0);
  // One second is enough for the load that the first request started, so this is the first request
  // that can show an ad.
  GameBridge::ShowInterstitialAd("Player 胜利插屏");
  Settle();
  ASSERT_TRUE(sdk().overlay().visible);
  EXPECT_EQ(sdk().shows(AdFormat::Interstitial), 1);
  Clock::Advance(3.0);
  ASSERT_TRUE(p.PressAdClose());
  Settle();
  Advance(1.0);  // reloaded
  // About one second after the close, with an ad loaded again, so the gap is the only thing that
  // can hold this request back.
  GameBridge::ShowInterstitialAd("level 失败插屏");
  Settle();
  EXPECT_EQ(sdk().shows(AdFormat::Interstitial), 1) << "within 20 s of the close";
  // Brings the time since the close to about 21 s, just past the gap.
  Clock::Advance(20.0);
  GameBridge::ShowInterstitialAd("level 失败插屏");
  Settle();
  EXPECT_EQ(sdk().shows(AdFormat::Interstitial), 2);
  // Four requests give four lines although only two ads were shown: the tag is logged on request,
  // whether or not an ad appears.
  EXPECT_EQ(lines.lines, (std::vector<std::string>{"== 模拟展示插页式广告: level 失败插屏",
                                                   "== 模拟展示插页式广告: Player 胜利插屏",
                                                   "== 模拟展示插页式广告: level 失败插屏",
                                                   "== 模拟展示插页式广告: level 失败插屏"}));
}

TEST_F(GameServicesTest, EveryMarkKindReachesTheLog) {
  const char* names[] = {"LevelStart",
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
  LinesStartingWith lines("== 标记打点: ");
  std::vector<std::string> expected;
  for (int info = 0; info <= 12; ++info) {
    // Kinds 0 to 6 get ids 10 to 16 and the rest get -1, so both forms of id are checked. Kind 0
    // expects "info:LevelStart, id:10 " and kind 7 expects id:-1; the trailing space is part of
    // the format.
    int id = info <= 6 ? 10 + info : -1;
    GameBridge::MarkPoint(static_cast<GameBridge::PointInfo>(info), id);
    expected.push_back(std::string("== 标记打点: info:") + names[info] + ", id:" + std::to_string(id) + " ");
  }
  // A value outside the named kinds is still logged, with its number in place of a name.
  GameBridge::MarkPoint(static_cast<GameBridge::PointInfo>(40), 5);
  expected.push_back("== 标记打点: info:40, id:5 ");
  EXPECT_EQ(lines.lines, expected);
}

TEST_F(GameServicesTest, GameRootStepsReachAnalyticsAdsAndTheHost) {
  services.StartAnalytics();
  services.StartAds();
  ASSERT_NE(ads().adNetwork(), nullptr);
  EXPECT_EQ(sdk().loadsStarted(AdFormat::Rewarded), 1) << "Init caches a rewarded video";
  // Analytics becomes available only after its dependency check has completed, so the clock has to
  // move before the next check.
  Advance(0.2);
  EXPECT_TRUE(p.analytics().available());

  services.OnAppActive();
  // Only the five latest lines are searched, so this has to follow the call closely.
  EXPECT_NE(engine::Log::Recent(5).find("======OnAppActive isAdShowing:False"), std::string::npos);

  Calls calls;
  services.ShowQuitDialog(calls.Note("confirm"), calls.Note("cancel"));
  EXPECT_EQ(p.host().openDialogCount(), 1u);
  EXPECT_TRUE(p.PressDialogCancel());
  Settle();
  services.ShowQuitDialog(calls.Note("confirm"), calls.Note("cancel"));
  EXPECT_TRUE(p.PressDialogOk());
  Settle();
  // One entry per dialog, in the order answered, shows that the first dialog's callbacks did not
  // run again with the second.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"cancel", "confirm"}));
}

TEST(GameServicesFacade, NothingInstalledDoesNothing) {
  // Guards the premise: a service object left installed by an earlier test in the same process
  // would make the checks below meaningless.
  ASSERT_EQ(game::GameServices::installed(), nullptr);
  Calls calls;
  GameBridge::ShowRewardAd(calls.Note("reward"), calls.Note("closed"), calls.Note("opening"));
  GameBridge::ShowInterstitialAd("level 失败插屏");
  GameBridge::MarkPoint(GameBridge::LevelStart, 1);
  GameBridge::LinkToOtherGame(3);
  EXPECT_TRUE(calls.log.empty());
}
