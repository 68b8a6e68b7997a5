// The ads manager, its network adapter over the simulated SDK, and the bridge's event marks.
// Every callback checks that it runs on the main thread.
#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "engine/core/log.h"
#include "services/ads/ads_bridge.h"
#include "services/ads/ads_id.h"

using engine::Clock;
using engine::Engine;
using engine::platform::AdFormat;

namespace {
// Appends a name to a log of callbacks; fails the test when it runs off the main thread.
struct Calls {
  std::vector<std::string> log;
  // The returned callback keeps a pointer to this Calls and its own copy of the name, so the Calls
  // must still exist whenever the manager fires it. The log keeps the order of firing, which the
  // tests compare as a whole.
  AdsManager::Action Note(std::string name) {
    return [this, name] {
      EXPECT_TRUE(Engine::IsMainThread()) << name << " ran off the main thread";
      log.push_back(name);
    };
  }
};
}  // namespace

// Starts each test with Init already done. Tests that must arrange something before Init, such as
// a failing first load, use AdsFixture directly.
class AdsManagerTest : public AdsFixture {
 protected:
  // Settle moves no time, so the loads that Init starts are still pending when a test begins. With
  // the fixture's load delay of 1 s, a test calls Advance(1.0) before it relies on a loaded ad.
  void SetUp() override {
    ads().Init();
    Settle();
  }
};

TEST_F(AdsManagerTest, TimeGateAfterInitAndAfterAClose) {
  EXPECT_TRUE(ads().IsTimeToAd(20)) << "Init sets adTime an hour back";
  EXPECT_FALSE(ads().IsTimeToAd(3600)) << "exactly one hour is not more than an hour";
  ShowAndCloseInterstitial();
  const int64_t closedAt = ads().adTime();
  // Holds because the helper does not move the clock after the close button is pressed.
  EXPECT_EQ(closedAt, Clock::NowMs());
  struct Row {
    int64_t afterMs;
    bool open;
  } rows[] = {{0, false}, {19999, false}, {20000, false}, {20001, true}};
  for (const Row& r : rows) {
    // Sets the time counted from the close, not from the row before, so the rows do not add up. A
    // gap of 20 s needs more than 20000 ms: 20000 is still shut, 20001 is open.
    Clock::SetNowMs(closedAt + r.afterMs);
    EXPECT_EQ(ads().IsTimeToAd(20), r.open) << r.afterMs << " ms after the close";
  }
}

TEST_F(AdsManagerTest, GatedInterstitialStoresNoCallbacks) {
  Calls calls;
  // Gate open, nothing loaded: the callbacks are stored, nothing fires.
  ads().ShowInterstitial(calls.Note("show A"), calls.Note("close A"), 20);
  Settle();
  EXPECT_TRUE(ads().hasShowAction());
  EXPECT_TRUE(ads().hasCloseAction());
  EXPECT_TRUE(calls.log.empty());
  // Gate closed: B is neither stored nor called; A stays.
  ads().ResetTime();
  // ResetTime has just restarted the gap, so this request is refused before its callbacks can
  // replace those of A.
  ads().ShowInterstitial(calls.Note("show B"), calls.Note("close B"), 20);
  // The next ad that comes without callbacks of its own (a splash report) fires A.
  ads().OnShow();
  ads().OnSplashClose();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"show A", "close A"}));
  // Both callbacks are dropped once fired, so a later ad cannot fire them a second time. The
  // reward callback behaves differently, see BridgeForwardsInTheManagersOrder.
  EXPECT_FALSE(ads().hasShowAction());
  EXPECT_FALSE(ads().hasCloseAction());
}

// Calls the adapter directly, so the manager's time gate plays no part. A request with nothing
// loaded returns false and starts a load; the ad is shown only by a request made after that load
// has landed.
TEST_F(AdsManagerTest, FirstInterstitialRequestStartsTheLoadOnly) {
  EXPECT_FALSE(adapter().hasInterstitial()) << "Init loads no interstitial";
  EXPECT_FALSE(adapter().ShowInterstitial());
  EXPECT_EQ(sdk().loadsStarted(AdFormat::Interstitial), 1);
  EXPECT_FALSE(adapter().ShowInterstitial()) << "still loading";
  EXPECT_FALSE(adapter().ShowInterstitial());
  EXPECT_EQ(sdk().loadsStarted(AdFormat::Interstitial), 1) << "no second load while loading";
  Advance(1.0);
  EXPECT_TRUE(adapter().ShowInterstitial());
  Settle();
  EXPECT_TRUE(sdk().overlay().visible);
  EXPECT_EQ(sdk().overlay().format, AdFormat::Interstitial);
}

TEST_F(AdsManagerTest, FailedLoadIsRetriedByTheNextRequestOnly) {
  sdk().FailNextLoads(1);
  ads().ShowInterstitial(20);
  Advance(1.0);
  EXPECT_FALSE(adapter().hasInterstitial()) << "a failed load leaves the format empty";
  // Still 1 after the failure was delivered: the failure itself starts no new load. The second
  // request can start one because a failed load leaves the time gate open.
  EXPECT_EQ(sdk().loadsStarted(AdFormat::Interstitial), 1);
  ads().ShowInterstitial(20);
  EXPECT_EQ(sdk().loadsStarted(AdFormat::Interstitial), 2);
}

TEST_F(AdsManagerTest, RewardedCloseThenRewardOrCloseOnly) {
  struct Row {
    double watched;
    std::vector<std::string> calls;
    const char* why;
  } rows[] = {
      {6.0, {"show", "close", "reward"}, "earned: the close callback runs before the reward"},
      {2.0, {"show", "close"}, "closed early: close only, and the earlier reward does not carry over"},
  };
  // The order of the rows matters: the early close comes second, so a reward flag left over from
  // the first row would show up as an extra "reward" call.
  for (const Row& r : rows) {
    Advance(1.0);  // the rewarded video that Init (or the last close) started loading
    Calls calls;
    ads().ShowRewardAd(calls.Note("show"), calls.Note("close"), calls.Note("reward"));
    Settle();
    ASSERT_TRUE(sdk().overlay().visible) << r.why;
    // The fixture's watch time is 5 s, so 6 s earns the reward and 2 s does not.
    Clock::Advance(r.watched);
    ASSERT_TRUE(p.PressAdClose());
    Settle();
    EXPECT_EQ(calls.log, r.calls) << r.why;
    EXPECT_FALSE(adapter().canRewardFlag());
  }
}

TEST_F(AdsFixture, RewardedRequestWithNothingLoadedFiresNothing) {
  // Must come before Init, because Init itself starts the rewarded load that has to fail.
  sdk().FailNextLoads(2);
  ads().Init();
  Advance(1.0);  // Init's load fails
  Calls calls;
  ads().ShowRewardAd(calls.Note("show"), calls.Note("close"), calls.Note("reward"));
  Advance(1.0);  // that request restarted the load, which fails too
  EXPECT_TRUE(calls.log.empty());
  EXPECT_FALSE(sdk().overlay().visible);
  ads().ShowRewardAd(calls.Note("show"), calls.Note("close"), calls.Note("reward"));  // starts a good load
  Advance(1.0);
  ads().ShowRewardAd(calls.Note("show"), calls.Note("close"), calls.Note("reward"));
  Settle();
  // Three requests were made with the same log, yet there is one "show": callbacks of the requests
  // that found no ad are replaced by the next request's, not queued up.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"show"})) << "the request after the load shows the ad";
}

TEST_F(AdsManagerTest, MasterVolumeIsZeroDuringAFullScreenAd) {
  EXPECT_FALSE(ads().isAdShowing);
  ads().ShowInterstitial(20);
  Advance(1.0);
  ads().ShowInterstitial(20);
  Settle();
  EXPECT_TRUE(ads().isAdShowing);
  EXPECT_EQ(masterVolume(), 0.0f);
  Clock::Advance(3.0);
  ASSERT_TRUE(p.PressAdClose());
  Settle();
  EXPECT_EQ(masterVolume(), 1.0f);
  EXPECT_TRUE(ads().isAdShowing) << "held for 2000 ms after a close";
  // OnAppActive inside those 2000 ms shows no splash even with isInit set.
  ads().OnSceneLoaded();
  // The baseline for both OnAppActive calls below: the first must leave the count as it is, the
  // second must raise it by one.
  int splashShows = sdk().shows(AdFormat::AppOpen);
  ads().OnAppActive();
  Settle();
  EXPECT_EQ(sdk().shows(AdFormat::AppOpen), splashShows);
  EXPECT_NE(engine::Log::Recent(20).find("======OnAppActive isAdShowing:True"), std::string::npos);
  // The two steps meet the end of the hold exactly: at 1999 ms the flag is still set, at 2000 ms
  // it is released.
  Advance(1.999);
  EXPECT_TRUE(ads().isAdShowing);
  Advance(0.001);
  EXPECT_FALSE(ads().isAdShowing) << "released by the wall-clock wait";
  ads().OnAppActive();
  Settle();
  EXPECT_EQ(sdk().shows(AdFormat::AppOpen), splashShows + 1) << "now the loaded splash shows";
  EXPECT_EQ(masterVolume(), 0.0f);
  engine::Clock::Advance(3.0);
  ASSERT_TRUE(p.PressAdClose());
  Settle();
  EXPECT_FALSE(ads().isAdShowing) << "a splash close releases at once";
  EXPECT_EQ(masterVolume(), 1.0f);
}

// A splash is usable while it is less than four hours old; at exactly four hours it counts as
// stale.
TEST_F(AdsManagerTest, SplashAge) {
  struct Row {
    double hours;
    bool shown;
  } rows[] = {{3.9, true}, {4.0, false}};
  for (const Row& r : rows) {
    Advance(1.0);  // a splash is loaded (construction, or the reload after the last row)
    ASSERT_TRUE(adapter().hasSplashAd());
    // Dates the load back instead of moving the clock on by hours, so nothing else that depends on
    // time changes.
    adapter().setSplashLoadTime(Clock::NowMs() - static_cast<int64_t>(r.hours * 3600 * 1000));
    int loads = sdk().loadsStarted(AdFormat::AppOpen);
    EXPECT_EQ(adapter().IsSplashAvailable(), r.shown) << r.hours;
    EXPECT_EQ(adapter().ShowSplashAd(), r.shown) << r.hours;
    // Compared before Settle and before the close, so the reload that follows a shown splash is
    // not counted here. A row that shows expects no new load, a stale one expects exactly one.
    EXPECT_EQ(sdk().loadsStarted(AdFormat::AppOpen), loads + (r.shown ? 0 : 1)) << "a stale splash is reloaded";
    Settle();
    if (r.shown) {
      Clock::Advance(3.0);
      ASSERT_TRUE(p.PressAdClose());
      Settle();
    }
  }
}

// With no banner network in the list, repeated requests neither move the index on nor reach the
// SDK.
TEST_F(AdsManagerTest, BannerListIsEmpty) {
  ads().ShowBanner();
  ads().ShowBanner();
  EXPECT_EQ(ads().bannerNo(), 0);
  EXPECT_EQ(sdk().loadsStarted(AdFormat::Banner), 0);
}

TEST(AdNetworkAdapterBanner, PlacementOnTallScreens) {
  struct Row {
    int sw, sh, bw, bh;
    bool moved;
    int x, y;
  } rows[] = {
      {1080, 2340, 1080, 168, true, 0, 1051},  // ratio 2.17
      {2340, 1080, 1080, 168, true, 0, 1051},  // landscape: short and long sides
      {1080, 2160, 720, 100, true, 90, 998},   // ratio exactly 2
      {1080, 1920, 1080, 168, false, 0, 0},  // ratio 1.78: left where the SDK put it
  };
  // The long side divided by the short side decides, and a ratio of exactly 2 already moves the
  // banner. The first two rows swap the sides and must give the same place.
  for (const Row& r : rows) {
    int x = 0, y = 0;
    EXPECT_EQ(AdNetworkAdapter::BannerPlacement(r.sw, r.sh, r.bw, r.bh, x, y), r.moved) << r.sw << "x" << r.sh;
    // For a row that is not moved, x and y in the table are only fill and are not compared.
    if (r.moved) { EXPECT_EQ(std::make_pair(x, y), std::make_pair(r.x, r.y)) << r.sw << "x" << r.sh; }
  }
}

class AdsBannerTest : public AdsFixture {
 protected:
  // The extra setting is appended after the fixture's defaults and takes the place of the banner
  // id given there. Init is left to the test, which sets the screen size first.
  AdsBannerTest() : AdsFixture({"ads.ids.banner=sim-unit/banner"}) {}
};

TEST_F(AdsBannerTest, LoadedBannerIsPlacedThroughTheRealPath) {
  struct Row {
    int w, h, x, y;
  } rows[] = {{1080, 2340, 0, 1051}, {1080, 1920, 0, 1920 - 168}};
  for (const Row& r : rows) {
    // Each row needs a new manager, so that Init and the banner request run again for the new
    // screen size.
    AdsManager::ResetInstance();
    p.setScreenSize(r.w, r.h);
    ads().Init();
    adapter().ShowBanner();
    Advance(1.0);
    auto banners = sdk().banners();
    ASSERT_FALSE(banners.empty());
    EXPECT_EQ(banners.back().width, 1080);
    EXPECT_EQ(banners.back().height, 168);
    // The tall screen gets the place from the placement table above. The 1920 one stays at the
    // bottom edge, where the SDK put it: 1920 - 168 = 1752.
    EXPECT_EQ(std::make_pair(banners.back().x, banners.back().y), std::make_pair(r.x, r.y)) << r.w << "x" << r.h;
  }
}

TEST_F(AdsFixture, EmptyBannerUnitMovesOnToTheNextNetwork) {
  ads().Init();
  AdNetworkAdapter* a = ads().adNetwork();
  // The last list is the banner one, with two entries. The first request uses entry 0 and leaves
  // the index at 1; the failed load moves on to the null entry, which is passed over, and the
  // index ends at 2.
  ads().SetAdapters({a}, {a}, {a}, {a, nullptr});
  ads().ShowBanner();
  EXPECT_EQ(ads().bannerNo(), 1);
  Advance(1.0);  // the empty unit id fails: the adapter asks for the next banner network
  EXPECT_EQ(ads().bannerNo(), 2);
  ads().ShowBanner();
  EXPECT_EQ(ads().bannerNo(), 2) << "the list is used up";
  EXPECT_EQ(AdsId::AND_ADS_BANNER(), "");
}

TEST(AdsBridgeMarks, LogLinesAndEventNames) {
  struct Row {
    int info, id;
    const char* line;
    const char* event;  // null: none
  } rows[] = {
      {AdsBridge::LevelFailure, 7, "== 标记打点: info:LevelFailure, id:7 ", "lose_7"},
      {AdsBridge::OnPanelFailureClickButtonSkip, -1, "== 标记打点: info:OnPanelFailureClickButtonSkip, id:-1 ", nullptr},
      {AdsBridge::LevelStart, 12, "== 标记打点: info:LevelStart, id:12 ", "level_12"},
      {AdsBridge::LevelVictory, 3, "== 标记打点: info:LevelVictory, id:3 ", "win_3"},
      {AdsBridge::PurchasedGood, 14, "== 标记打点: info:PurchasedGood, id:14 ", "click_item_14"},
      {AdsBridge::PreviewLockedGood, 21, "== 标记打点: info:PreviewLockedGood, id:21 ", "click_lock_item_21"},
      {AdsBridge::PreviewOrUseUnlockedGood, 22, "== 标记打点: info:PreviewOrUseUnlockedGood, id:22 ",
       "click_reward_unlock_item_22"},
      {AdsBridge::OnClickAdGood, 33, "== 标记打点: info:OnClickAdGood, id:33 ", "click_reward_item_33"},
      {AdsBridge::OnClickButtonEnterMiniGame, -1, "== 标记打点: info:OnClickButtonEnterMiniGame, id:-1 ", nullptr},
      {99, 1, "== 标记打点: info:99, id:1 ", nullptr},
  };
  for (const Row& r : rows) {
    std::vector<std::string> lines;
    // The listener holds a reference to this row's lines, so it must be removed before the row
    // ends. It hears every log message, so the comparison below also proves that a mark logs
    // exactly one line.
    int id = engine::Log::AddListener(
        [&](const std::string& m, const std::string&, engine::LogType) { lines.push_back(m); });
    // The cast lets the table pass 99, which has no name: it is logged as a number and gives no
    // event.
    AdsBridge::MarkPoint(static_cast<AdsBridge::PointInfo>(r.info), r.id);
    engine::Log::RemoveListener(id);
    EXPECT_EQ(lines, (std::vector<std::string>{r.line}));
    auto name = AdsBridge::EventName(r.info, r.id);
    EXPECT_EQ(name.has_value(), r.event != nullptr) << r.line;
    if (name && r.event) { EXPECT_EQ(*name, r.event); }
  }
}

TEST_F(AdsManagerTest, BridgeForwardsInTheManagersOrder) {
  Calls calls;
  // The bridge's single callback must land in the manager's reward slot, which is its third
  // argument, and leave the show and close slots empty.
  AdsBridge::ShowRewardAd(calls.Note("reward"));
  EXPECT_TRUE(ads().hasRewardedAction());
  EXPECT_FALSE(ads().hasShowAction());
  EXPECT_FALSE(ads().hasCloseAction());
  ads().OnRewarded();
  ads().OnRewarded();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"reward", "reward"})) << "the reward callback is never cleared";
}

TEST_F(AdsManagerTest, BridgeInterstitialsKeepTheTwentySecondGap) {
  ShowAndCloseInterstitial();
  int shows = sdk().shows(AdFormat::Interstitial);
  Advance(1.0);  // the reload after the close has finished
  // Makes sure an ad is ready, so that the two refusals below can only come from the time gate.
  ASSERT_TRUE(adapter().hasInterstitial());
  std::vector<std::string> lines;
  int id = engine::Log::AddListener([&](const std::string& m, const std::string&, engine::LogType) {
    // A prefix test: other log messages are left out.
    if (m.rfind("== 模拟展示插页式广告: ", 0) == 0) lines.push_back(m);
  });
  AdsBridge::ShowInterstitialAd("level 失败插屏");
  AdsBridge::ShowInterstitialAd("Player 胜利插屏");
  Settle();
  EXPECT_EQ(sdk().shows(AdFormat::Interstitial), shows) << "within 20 s of the last close";
  Clock::Advance(19.5);  // 20.5 s after the close
  AdsBridge::ShowInterstitialAd("level 失败插屏");
  Settle();
  engine::Log::RemoveListener(id);
  EXPECT_EQ(sdk().shows(AdFormat::Interstitial), shows + 1);
  // Three lines for one ad shown: the bridge logs each request, including those the gate refuses.
  EXPECT_EQ(lines, (std::vector<std::string>{"== 模拟展示插页式广告: level 失败插屏", "== 模拟展示插页式广告: Player 胜利插屏",
                                             "== 模拟展示插页式广告: level 失败插屏"}));
}
