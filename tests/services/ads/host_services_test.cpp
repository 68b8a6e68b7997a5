// Host activity services (quit dialog, store page), the in-app update check, analytics start and
// the hooks the game root calls.
#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/analytics_sdk.h"
#include "engine/platform/module.h"
#include "services/ads/ads_bridge.h"
#include "services/ads/entry_manager.h"
#include "services/ads/game_services.h"
#include "services/ads/register.h"
#include "test_log.h"

using engine::Engine;
using engine::platform::NativeBridge;

// Drives the quit dialog, the store page, analytics, ad start-up and the update check against a
// simulated host, then reads what happened from the host's records, counters and the log. Calls
// that finish later are followed by Settle(), Advance() or a number of frames before the result is
// checked. Look-up, error and update counts are static and outlive one test, so they are compared
// with a value taken beforehand. The derived fixtures hand setting strings to AdsFixture to choose
// how the simulated services behave.
class HostServicesTest : public AdsFixture {};

// The three answers run in one world, one dialog after another. Dismissing is its own outcome: it
// must run neither callback, not even the cancel one.
TEST_F(HostServicesTest, QuitDialogTextsAndOneCallbackPerAnswer) {
  enum class Answer { Ok, Cancel, Dismiss };
  struct Row {
    Answer answer;
    std::vector<std::string> calls;
  } rows[] = {{Answer::Ok, {"confirm"}}, {Answer::Cancel, {"cancel"}}, {Answer::Dismiss, {}}};
  for (const Row& r : rows) {
    // Fresh for each row, so a callback that ran twice would give {"confirm", "confirm"} and fail
    // the comparison.
    std::vector<std::string> calls;
    auto note = [&calls](const char* n) {
      return [&calls, n] {
        EXPECT_TRUE(Engine::IsMainThread()) << n << " ran off the main thread";
        calls.push_back(n);
      };
    };
    // The history keeps the dialogs of earlier rows, so the check is for one more entry than
    // before, not for a total.
    size_t before = p.host().dialogHistory().size();
    EntryManager::OnQuit(note("confirm"), note("cancel"));
    auto history = p.host().dialogHistory();
    ASSERT_EQ(history.size(), before + 1);
    const auto& d = history.back();
    EXPECT_EQ((std::vector<std::string>{d.title, d.message, d.confirmText, d.cancelText}),
              (std::vector<std::string>{"Quit game", "Are you sure you want to quit the game?", "OK", "Cancel"}));
    if (r.answer == Answer::Ok) { EXPECT_TRUE(p.PressDialogOk()); }
    if (r.answer == Answer::Cancel) { EXPECT_TRUE(p.PressDialogCancel()); }
    if (r.answer == Answer::Dismiss) { EXPECT_TRUE(p.host().DismissDialog()); }
    // The answer's callback has to have run by the end of this call, because the list is compared
    // right after it.
    Settle();
    EXPECT_EQ(calls, r.calls);
  }
  // An empty callback is skipped.
  EntryManager::OnQuit(nullptr, nullptr);
  // True shows that a dialog did open without callbacks. Reaching the end of the test is the rest
  // of the check; the next test covers Cancel with an empty callback.
  EXPECT_TRUE(p.PressDialogOk());
  Settle();
}

// The quit dialog shows in Chinese under a Chinese system language: every text the game sends
// has its Chinese form (a changed English text would otherwise show untranslated), and other
// languages keep the texts as sent.
TEST_F(HostServicesTest, QuitDialogTextsShowInChineseUnderAChineseSystemLanguage) {
  using engine::platform::HostDialogText;
  using engine::platform::SystemLanguage;
  // The texts come from a dialog that was really opened instead of being typed again here, so the
  // check follows whatever the game sends.
  EntryManager::OnQuit(nullptr, nullptr);
  auto history = p.host().dialogHistory();
  ASSERT_FALSE(history.empty());
  const auto d = history.back();
  EXPECT_TRUE(p.PressDialogCancel());
  Settle();
  const std::vector<std::string> sent = {d.title, d.message, d.confirmText, d.cancelText};
  // Same order as `sent`: title, message, confirm, cancel. Both Chinese settings expect these same
  // strings.
  const std::vector<std::string> zh = {"退出游戏", "确定要退出游戏吗？", "确定", "取消"};
  for (SystemLanguage language : {SystemLanguage::ChineseSimplified, SystemLanguage::ChineseTraditional}) {
    std::vector<std::string> shown;
    for (const std::string& t : sent) shown.push_back(HostDialogText(t, language));
    EXPECT_EQ(shown, zh) << "language " << static_cast<int>(language);
  }
  for (SystemLanguage language : {SystemLanguage::English, SystemLanguage::Other})
    for (const std::string& t : sent) EXPECT_EQ(HostDialogText(t, language), t);
  EXPECT_EQ(HostDialogText("Some other question?", SystemLanguage::ChineseSimplified), "Some other question?")
      << "a text the host does not know shows as sent";
}

TEST_F(HostServicesTest, StorePageLooksTheHostUpOnce) {
  // Must come before the call that logs, since an undeclared warning or error fails the test. It
  // only permits the line; the URL count below is what proves the refusal.
  engine::test::ExpectLog("EntryManager.ShowMarket: \"not a package\" is not a valid package name; no store page opened");
  EntryManager::ShowMarket("com.example.first");  // may reuse a host object from an earlier test: no
  // Taken after the first call, so it makes no difference whether that call needed a look-up. The
  // two later calls must add none.
  int lookups = NativeBridge::lookupCount();
  EntryManager::ShowMarket("com.example.second");
  EntryManager::ShowMarket("not a package");
  EXPECT_EQ(NativeBridge::lookupCount(), lookups) << "the host activity is kept after the first look-up";
  auto urls = p.host().openedUrls();
  // Three calls, one refused, leaves two URLs in call order.
  ASSERT_EQ(urls.size(), 2u) << "the invalid name opened nothing";
  EXPECT_NE(urls[0].find("com.example.first"), std::string::npos);
  EXPECT_NE(urls[1].find("com.example.second"), std::string::npos);
}

// Both dialogs get the same callbacks, so the test holds whichever of the two a press answers:
// Cancel closes one and OK must still find the other.
TEST_F(HostServicesTest, BackKeyQuitDialogQuitsOnOk) {
  AdsGameServices services;
  const EntryManager::Action quit = [] { engine::Application::Quit(); };
  services.ShowQuitDialog(quit, [] {});
  services.ShowQuitDialog(quit, [] {});
  EXPECT_EQ(p.host().openDialogCount(), 2u) << "each release opens a new dialog";
  EXPECT_TRUE(p.PressDialogCancel());
  Settle();
  EXPECT_FALSE(w.engine().quitRequested()) << "Cancel leaves the game running";
  EXPECT_TRUE(p.PressDialogOk());
  Settle();
  EXPECT_TRUE(w.engine().quitRequested());
}

TEST_F(HostServicesTest, StartServicesBringsUpAnalyticsAndAds) {
  AdsGameServices services;
  services.StartAnalytics();
  services.StartAds();
  ASSERT_NE(ads().adNetwork(), nullptr);
  EXPECT_EQ(sdk().loadsStarted(engine::platform::AdFormat::Rewarded), 1) << "Init caches a rewarded video";
  EXPECT_EQ(sdk().loadsStarted(engine::platform::AdFormat::AppOpen), 1) << "the adapter loads a splash";
  EXPECT_EQ(sdk().loadsStarted(engine::platform::AdFormat::Interstitial), 0);
  // Game time has to pass before the analytics check reports its result; availability is read only
  // afterwards.
  Advance(0.2);
  EXPECT_TRUE(p.analytics().available());
  services.OnAppActive();
  // Looks at the last five log lines only, so it must directly follow the call. No ad was shown in
  // this test, hence "False".
  EXPECT_NE(engine::Log::Recent(5).find("======OnAppActive isAdShowing:False"), std::string::npos);
}

class AnalyticsFailureTest : public AdsFixture {
 protected:
  // The status goes in through the constructor so that it is already set when the test body calls
  // init().
  AnalyticsFailureTest() : AdsFixture({"analytics.sim.dependencyStatus=UnavailableMissing"}) {}
};

TEST_F(AnalyticsFailureTest, FailedCheckLogsTheStatusAndLeavesAnalyticsOff) {
  engine::test::ExpectLog("Could not resolve all analytics dependencies: UnavailableMissing");
  // ExpectLog accepts any number of matching lines; this count is what pins the failure to exactly
  // one error.
  int errors = engine::Log::Count(engine::LogType::Error);
  AnalyticsManager::init();
  Advance(0.2);
  EXPECT_FALSE(p.analytics().available());
  EXPECT_EQ(engine::Log::Count(engine::LogType::Error), errors + 1);
  EXPECT_NE(engine::Log::Recent(5).find("UnavailableMissing"), std::string::npos);
}

// The first two fields are text because they are appended to "update.sim." settings; `started` is
// how many updates the case must start.
struct UpdateCase {
  const char* available;
  const char* fail;
  int started;
};

class AppUpdateTest : public AdsFixture, public ::testing::WithParamInterface<UpdateCase> {
 protected:
  // GetParam() can be used this early because GoogleTest sets the parameter before it constructs
  // the fixture.
  AppUpdateTest()
      : AdsFixture({std::string("update.sim.available=") + GetParam().available,
                    std::string("update.sim.fail=") + GetParam().fail}) {}
};

TEST_P(AppUpdateTest, StartsAnImmediateUpdateOnlyWhenAvailable) {
  // Has to precede Spawn, which looks up the component by its type name "AppUpdateMan".
  RegisterAdsTypes();
  engine::Object* o = w.Spawn(R"({"name": "Updater", "components": [{"type": "AppUpdateMan"}]})");
  ASSERT_NE(o, nullptr);
  w.Frames(1);
  auto* man = o->GetComponent<AppUpdateMan>();
  ASSERT_TRUE(man && man->appUpdateManager) << "the client is made before the first frame";
  // The counter carries over between cases: if the first leaves it at 1, the second starts from 1
  // and expects a difference of 0.
  int before = engine::platform::AppUpdateManager::updatesStarted();
  man->UpdateApp();
  w.Frames(20);  // 0.4 s: both requests complete
  EXPECT_EQ(engine::platform::AppUpdateManager::updatesStarted() - before, GetParam().started);
}

// The last case has an update available but a failing request, and must start nothing.
INSTANTIATE_TEST_SUITE_P(Cases, AppUpdateTest,
                         ::testing::Values(UpdateCase{"true", "false", 1}, UpdateCase{"false", "false", 0},
                                           UpdateCase{"true", "true", 0}));
