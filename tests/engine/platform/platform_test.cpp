// The simulated phone services: their own logic and that every event arrives on a thread of
// the service's own (never the caller's).
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/platform/module.h"
#include "engine/render/screen.h"
#include "test_world.h"
#include "test_log.h"

using namespace engine;
using namespace engine::platform;

namespace {

// The tests drive the simulated phone services through a world that holds a PlatformSystem, with
// settings chosen so that delays and failures are predictable. A typical test starts an operation,
// moves the engine clock, waits for the service threads with SyncSdks and only then reads what the
// callbacks recorded. That order matters: the clock makes events due, and the wait makes sure they
// have run. Other tests cover plain functions for package names, locales and settings and need no
// world. State that outlives a test, such as environment variables, screen size and time scale, is
// put back at the end.
struct Fixture {
  explicit Fixture(std::vector<std::string> settings = {})
      : w({0.02, 12345, "", Defaults(std::move(settings))}), p(w.Add<PlatformSystem>(SubsystemSlot::Platform)) {}
  static std::vector<std::string> Defaults(std::vector<std::string> s) {
    std::vector<std::string> d = {"ads.sim.loadDelay=1", "ads.sim.watchTime=5", "ads.sim.skipDelay=3",
                                  "ads.sim.fillRate=1", "ads.sim.failNext=0", "ads.sim.autoClose=-1"};
    // The test's own settings come after the defaults, so "ads.sim.fillRate=0" replaces the
    // default of 1 given earlier in the list.
    d.insert(d.end(), s.begin(), s.end());
    return d;
  }
  // Moves the engine clock on and waits for the SDK events that fell due.
  void Advance(double seconds) {
    // The clock has to move first; waiting before it would find nothing newly due.
    Clock::Advance(seconds);
    p.SyncSdks();
  }
  // The world is declared before the reference to its platform system, because members are
  // initialized in declaration order and the reference comes from adding the system to that world.
  test::TestWorld w;
  PlatformSystem& p;
};

// Records events and the thread each arrived on.
struct Recorder {
  // Events are added on service threads and taken on the test's thread, so both sides hold this
  // lock.
  std::mutex m;
  std::vector<std::string> events;
  // Starts true and can only turn false, so it means something only once at least one event has
  // been recorded.
  bool offMain = true;
  // The returned callback keeps a pointer to this recorder and its own copy of the name, so the
  // recorder must stay alive as long as the callback can run.
  std::function<void()> Note(std::string name) {
    return [this, name] {
      std::lock_guard<std::mutex> lock(m);
      events.push_back(name);
      offMain = offMain && !Engine::IsMainThread();
    };
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(m);
    // Leaves an empty list behind, so each call returns only the events since the previous one.
    return std::exchange(events, {});
  }
};

}  // namespace

TEST(PlatformPackageName, ValidatesLikeTheStore) {
  struct Row {
    const char* name;
    bool valid;
    const char* why;
  } rows[] = {
      {"com.example.game", true, "ordinary"},
      {"com.Example_2.g9", true, "capitals, digits and underscores after the first letter"},
      {"game", false, "one segment"},
      {"com..game", false, "empty segment"},
      {".com.game", false, "leading dot"},
      {"com.game.", false, "trailing dot"},
      {"com.9game", false, "segment starts with a digit"},
      {"com.ga me", false, "space"},
      {"com.game;rm -rf", false, "shell characters"},
      {"com.game/../x", false, "path characters"},
      {"", false, "empty"},
  };
  for (const Row& r : rows) EXPECT_EQ(IsValidPackageName(r.name), r.valid) << r.name << ": " << r.why;
  // Both segments are well formed and the whole is 257 characters long, so length is the only
  // ground for refusal.
  EXPECT_FALSE(IsValidPackageName("a." + std::string(255, 'b'))) << "longer than 255";
}

// The code and the language are separate answers: "de" is a valid code whose language is Other,
// while "C" has no code but still counts as English.
TEST(PlatformLanguage, ReadsLocaleNames) {
  struct Row {
    const char* locale;
    const char* code;
    SystemLanguage language;
  } rows[] = {
      {"zh_CN.UTF-8", "zh", SystemLanguage::ChineseSimplified},
      {"zh_TW.UTF-8", "zh", SystemLanguage::ChineseTraditional},
      {"en_US.UTF-8", "en", SystemLanguage::English},
      {"de_DE@euro", "de", SystemLanguage::Other},
      {"C", "", SystemLanguage::English},
      {"POSIX", "", SystemLanguage::English},
      {"", "", SystemLanguage::English},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(LanguageCodeFromLocale(r.locale), r.code) << r.locale;
    EXPECT_EQ(SystemLanguageFromLocale(r.locale), r.language) << r.locale;
  }
}

TEST(PlatformLanguage, EnvironmentPrecedence) {
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // The values are copied into strings, because a pointer from getenv may no longer be valid once
  // the environment changes.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* n : names)
    if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
  struct Row {
    const char *language, *lcAll, *lang, *expected;
  } rows[] = {
      {"fr:de", "zh_CN.UTF-8", "en_US", "fr"},  // LANGUAGE's first entry wins
      {"", "zh_CN.UTF-8", "en_US", "zh"},       // then LC_ALL
      {"", "", "ja_JP.UTF-8", "ja"},            // then LANG
      {"", "C", "C", "en"},                     // nothing names a language
  };
  for (const Row& r : rows) {
    // All four are cleared for each row, including LC_MESSAGES, which no row sets; otherwise a
    // value from the machine running the test could decide the answer.
    for (const char* n : names) unsetenv(n);
    // An empty string in a row means the variable stays unset, not that it is set to nothing.
    if (*r.language) setenv("LANGUAGE", r.language, 1);
    if (*r.lcAll) setenv("LC_ALL", r.lcAll, 1);
    if (*r.lang) setenv("LANG", r.lang, 1);
    // For the last row the fallback "en" comes from SystemLanguageCode itself, since the locale
    // "C" yields an empty code in the test above.
    EXPECT_EQ(SystemLanguageCode(), r.expected) << r.language << "|" << r.lcAll << "|" << r.lang;
  }
  // Cleared once more before restoring, so variables that were absent at the start are absent
  // again. The loop uses only EXPECT checks, which do not return early, so this cleanup is reached
  // after a failed row too.
  for (const char* n : names) unsetenv(n);
  for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
}

TEST(PlatformReachability, FromSettingWithSafeDefault) {
  // The last row causes this message; the bad value is replaced by wifi and does not stop the
  // test.
  engine::test::ExpectLog("platform.network = \"bogus\" is not one of none, carrier, wifi; using wifi");
  struct Row {
    const char* value;
    NetworkReachability expected;
  } rows[] = {{"none", NetworkReachability::NotReachable},
              {"carrier", NetworkReachability::ReachableViaCarrierDataNetwork},
              {"wifi", NetworkReachability::ReachableViaLocalAreaNetwork},
              {"bogus", NetworkReachability::ReachableViaLocalAreaNetwork}};
  for (const Row& r : rows) {
    Settings s;
    s.Set("platform.network", r.value);
    EXPECT_EQ(ReachabilityFromSettings(s), r.expected) << r.value;
  }
}

TEST(PlatformSdkThread, RunsDueTasksInOrderOnItsOwnThread) {
  Fixture f;
  SdkThread t("test");
  std::vector<int> order;  // written only by the task thread; read after Sync
  bool offMain = true;
  auto task = [&](int n) {
    // The number is captured by value, because the parameter is gone by the time the task runs;
    // the list and the flag are shared by reference and must outlive the tasks.
    return [&, n] {
      order.push_back(n);
      offMain = offMain && !Engine::IsMainThread();
    };
  };
  // Scheduled in reverse, so only ordering by due time can give 1, 2, 3.
  t.Schedule(2.0, task(3));
  t.Schedule(1.0, task(2));
  t.Schedule(0, task(1));
  t.Sync();
  EXPECT_EQ(order, (std::vector<int>{1})) << "only the task due now has run";
  Clock::Advance(1.5);
  t.Sync();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // Together with the 1.5 before, the clock has now moved exactly 2.0, so a task must run when its
  // time is reached, not only once it has passed.
  Clock::Advance(0.5);
  t.Sync();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "exactly at its due time";
  EXPECT_TRUE(offMain);
}

TEST(PlatformAds, LoadDelayFillAndFailureInjection) {
  Fixture f({"ads.sim.failNext=1", "ads.ids.x=1"});
  Recorder rec;
  auto load = [&](const std::string& unit) {
    // The caller has to keep the returned ad until its events have arrived, since a dropped ad
    // raises none.
    auto ad = std::make_unique<InterstitialAd>(unit);
    ad->OnAdLoaded = rec.Note("loaded");
    // The error code becomes part of the event's name, which tells the causes apart: 0 for the
    // injected failure, 1 for an empty unit id, and 3 for no fill in the next test.
    ad->OnAdFailedToLoad = [&rec](const AdError& e) { rec.Note("failed:" + std::to_string(e.code))(); };
    ad->LoadAd({});
    return ad;
  };
  auto first = load("unit/a");  // eaten by failNext
  f.Advance(1.0);
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"failed:0"}));
  EXPECT_FALSE(first->IsLoaded());

  // The single injected failure was used up by the first load, so the same unit succeeds now.
  auto second = load("unit/a");
  f.Advance(0.999);
  EXPECT_TRUE(rec.Take().empty()) << "not before the load delay";
  EXPECT_FALSE(second->IsLoaded());
  // Brings the total to the full 1.0 of the load delay.
  f.Advance(0.001);
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"loaded"}));
  EXPECT_TRUE(second->IsLoaded());

  auto noUnit = load("");
  f.Advance(1.0);
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"failed:1"})) << "an empty ad unit id never fills";
  EXPECT_TRUE(rec.offMain);
  // The count covers loads started, so the two that failed are included.
  EXPECT_EQ(f.p.ads().loadsStarted(AdFormat::Interstitial), 3);
}

TEST(PlatformAds, ZeroFillRateNeverFills) {
  Fixture f({"ads.sim.fillRate=0"});
  Recorder rec;
  RewardedAd ad("unit/r");
  ad.OnAdFailedToLoad = [&rec](const AdError& e) { rec.Note("failed:" + std::to_string(e.code))(); };
  ad.OnAdLoaded = rec.Note("loaded");
  ad.LoadAd({});
  f.Advance(1.0);
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"failed:3"}));
}

TEST(PlatformAds, RewardOnlyAfterTheWatchTime) {
  struct Row {
    double watched;
    std::vector<std::string> events;
    const char* why;
  } rows[] = {
      {4.99, {"opening", "closed"}, "closed early: no reward"},
      {5.0, {"opening", "earned", "closed"}, "closed at the watch time: reward first"},
      {7.0, {"opening", "earned", "closed"}, "watched longer"},
  };
  for (const Row& r : rows) {
    // A new fixture for each row starts with no ad showing and its settings unspent.
    Fixture f;
    Recorder rec;
    RewardedAd ad("unit/r");
    ad.OnAdOpening = rec.Note("opening");
    ad.OnUserEarnedReward = rec.Note("earned");
    ad.OnAdClosed = rec.Note("closed");
    ad.LoadAd({});
    f.Advance(1.0);
    ad.Show();
    // Show takes effect on the service's thread, so the overlay is read only after waiting for it.
    f.p.SyncSdks();
    EXPECT_TRUE(f.p.ads().overlay().visible);
    EXPECT_EQ(f.p.ads().overlay().format, AdFormat::Rewarded);
    // The clock moves without a wait for the services, so the reward may still be pending when the
    // close is pressed. At exactly 5.0 it must still arrive before the closed event.
    Clock::Advance(r.watched);
    EXPECT_TRUE(f.p.PressAdClose()) << "a rewarded ad can always be closed";
    f.p.SyncSdks();
    EXPECT_EQ(rec.Take(), r.events) << r.why;
    EXPECT_FALSE(f.p.ads().overlay().visible);
    EXPECT_TRUE(rec.offMain);
  }
}

TEST(PlatformAds, InterstitialClosesOnlyAfterItsCountdown) {
  Fixture f;
  Recorder rec;
  InterstitialAd ad("unit/i");
  ad.OnAdOpening = rec.Note("opening");
  ad.OnAdClosed = rec.Note("closed");
  ad.LoadAd({});
  f.Advance(1.0);
  ASSERT_TRUE(ad.IsLoaded());
  ad.Show();
  // Two of the three seconds of ads.sim.skipDelay have passed, which leaves a countdown of 1.
  f.Advance(2.0);
  EXPECT_NEAR(f.p.ads().overlay().countdown(), 1.0, 1e-9);
  // A refused press must also raise no event; the list checked below holds a single "closed".
  EXPECT_FALSE(f.p.PressAdClose()) << "the close button is not live yet";
  f.Advance(1.0);
  EXPECT_TRUE(f.p.ads().overlay().canClose);
  EXPECT_TRUE(f.p.PressAdClose());
  f.p.SyncSdks();
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"opening", "closed"}));
  // A second show of the same ad fails: it was consumed.
  EXPECT_FALSE(ad.IsLoaded());
}

// The close button of a full-screen ad stays inside the safe area (a notch or a rounded corner
// never covers it), and a click where it is drawn still closes the ad.
TEST(PlatformAds, CloseButtonKeepsInsideTheSafeArea) {
  struct Row {
    const char* why;
    Rect safe;  // pixels, lower-left origin, on a 1080 x 2340 screen
  };
  const Row rows[] = {
      {"whole screen", {0, 0, 1080, 2340}},
      {"80 px notch at the top", {0, 0, 1080, 2260}},
      {"80 px strip at the bottom only", {0, 80, 1080, 2260}},
      {"rounded corner on the right", {0, 0, 1000, 2340}},
      {"notch at the top and a corner on the right", {40, 0, 960, 2200}},
  };
  // Comes to x 930 and y 90, with 30 left free at the right edge.
  const PixelRect plain{1080 - 120 - 30, 90, 120, 120};  // where it sits without insets
  for (const Row& r : rows) {
    Fixture f;
    Screen::SetSize(1080, 2340);
    Screen::setSafeArea(r.safe);
    // The platform system is told the size separately from Screen, and both must agree for the
    // clicks below to land on the button.
    f.p.setScreenSize(1080, 2340);
    PixelRect b = OverlayCloseButtonRect(1080, 2340);
    // The safe area in the button's top-left coordinates.
    const float top = 2340 - (r.safe.y + r.safe.height), right = r.safe.x + r.safe.width;
    // The safe area counts from the bottom and the button from the top. With the 80 px notch the
    // inset is 2340 - 2260 = 80, so the button may start no higher than 110.
    EXPECT_GE(b.y, top + 30) << r.why << ": keeps a margin below the top of the safe area";
    EXPECT_LE(b.x + b.w, right - 30) << r.why << ": keeps a margin from its right edge";
    EXPECT_FLOAT_EQ(b.w, plain.w) << r.why;
    // Holds for the whole screen and also for the bottom strip, where 80 + 2260 reaches the top
    // edge, so an inset at the bottom must not move the button.
    if (top == 0 && right == 1080) {
      EXPECT_FLOAT_EQ(b.x, plain.x) << r.why << ": no inset, no move";
      EXPECT_FLOAT_EQ(b.y, plain.y) << r.why;
    }
    // Click the drawn button: the interstitial closes once its countdown is over.
    InterstitialAd ad("unit/i");
    ad.LoadAd({});
    f.Advance(1.0);
    ASSERT_TRUE(ad.IsLoaded()) << r.why;
    ad.Show();
    // Matches the skip delay of 3, from which point the close button works.
    f.Advance(3.0);
    ASSERT_TRUE(f.p.ads().overlay().canClose) << r.why;
    // A click to the left of the button must be refused even though the ad could be closed by now;
    // otherwise the click below would prove nothing about the button's place.
    EXPECT_FALSE(f.p.Click(plain.x - 200, plain.y + plain.h * 0.5f)) << r.why << ": beside the button";
    EXPECT_TRUE(f.p.Click(b.x + b.w * 0.5f, b.y + b.h * 0.5f)) << r.why;
    f.p.SyncSdks();
    EXPECT_FALSE(f.p.ads().overlay().visible) << r.why;
  }
  // The screen is shared by the whole process, so the safe area and size are put back for later
  // tests.
  Screen::ResetSafeArea();
  Screen::SetSize(540, 960);
}

TEST(PlatformAds, AutoCloseAndPresentationFailure) {
  engine::test::ExpectLog("ads: rewarded ad unit/r failed to show: Internal error (injected presentation failure)");
  Fixture f({"ads.sim.autoClose=4", "ads.sim.failNextShow=1"});
  Recorder rec;
  auto ad = std::make_unique<RewardedAd>("unit/r");
  ad->OnAdFailedToShow = [&rec](const AdError&) { rec.Note("failedToShow")(); };
  ad->OnAdOpening = rec.Note("opening");
  ad->OnUserEarnedReward = rec.Note("earned");
  ad->OnAdClosed = rec.Note("closed");
  ad->LoadAd({});
  f.Advance(1.0);
  ad->Show();
  f.p.SyncSdks();
  // A failed presentation raises this event alone, with no opening, reward or closed event around
  // it.
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"failedToShow"}));
  // The injected failure is spent, so a second ad can go through the whole sequence.
  ad = std::make_unique<RewardedAd>("unit/r");
  ad->OnAdOpening = rec.Note("opening");
  ad->OnUserEarnedReward = rec.Note("earned");
  ad->OnAdClosed = rec.Note("closed");
  ad->LoadAd({});
  f.Advance(1.0);
  ad->Show();
  f.Advance(5.0);  // auto close waits for the watch time (5) past its own 4
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"opening", "earned", "closed"}));
}

TEST(PlatformAds, DroppedAdRaisesNothing) {
  Fixture f;
  Recorder rec;
  auto ad = std::make_unique<InterstitialAd>("unit/i");
  ad->OnAdLoaded = rec.Note("loaded");
  ad->LoadAd({});
  // The ad is destroyed while its load is still pending, so the event that falls due below no
  // longer has an ad to call.
  ad.reset();
  f.Advance(1.0);
  EXPECT_TRUE(rec.Take().empty());
}

TEST(PlatformHost, DialogAnswersOnTheHostThread) {
  // These four messages belong to the four refused calls at the end of the test: wrong interface,
  // missing arguments, unknown method and unknown class.
  engine::test::ExpectLog("host: showDialog needs a proxy of \"com.runner.host.DialogCallback\", got \"some.other.Interface\"");
  engine::test::ExpectLog("host: showDialog takes a callback proxy and four strings");
  engine::test::ExpectLog("host: the host activity has no method \"noSuchMethod\"");
  engine::test::ExpectLog("native bridge: no class named \"no.such.Class\"");
  struct Proxy : NativeProxy {
    explicit Proxy(std::string i, Recorder& r) : NativeProxy(std::move(i)), rec(r) {}
    void Invoke(const std::string& method) override { rec.Note(method)(); }
    Recorder& rec;
  };
  Fixture f;
  Recorder rec;
  auto cls = NativeBridge::FindClass(f.p.host().activityClass());
  ASSERT_TRUE(cls);
  auto activity = cls->GetStatic("currentActivity");
  ASSERT_TRUE(activity);
  // The interface name comes from the host itself, because showDialog refuses a proxy made for any
  // other.
  auto proxy = std::make_shared<Proxy>(f.p.host().callbackInterface(), rec);
  auto show = [&] {
    // The proxy is converted to a pointer to its base class before it is wrapped as an argument;
    // the four strings after it are title, message, confirm and cancel text.
    return activity->Call("showDialog", {NativeArg(std::shared_ptr<NativeProxy>(proxy)), NativeArg(std::string("T")),
                                         NativeArg(std::string("M")), NativeArg(std::string("Yes")),
                                         NativeArg(std::string("No"))});
  };
  ASSERT_TRUE(show());
  EXPECT_TRUE(f.p.blocksInput());
  EXPECT_EQ(f.p.host().topDialog().confirmText, "Yes");
  EXPECT_TRUE(f.p.PressDialogOk());
  f.p.SyncSdks();
  ASSERT_TRUE(show());
  // The pointer path: a click on the Cancel button's rectangle.
  PixelRect cancel = DialogButtonRect(f.p.screenWidth(), f.p.screenHeight(), false);
  // One pixel inside the corner is enough to hit the button, and shows that the drawn rectangle
  // and the clickable one agree.
  EXPECT_TRUE(f.p.Click(cancel.x + 1, cancel.y + 1));
  f.p.SyncSdks();
  ASSERT_TRUE(show());
  EXPECT_TRUE(f.p.host().DismissDialog());
  f.p.SyncSdks();
  // Three dialogs were shown but only two answers arrived, in the order the buttons were pressed.
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"onConfirm", "onCancel"})) << "dismissed: no answer";
  EXPECT_TRUE(rec.offMain);
  EXPECT_FALSE(f.p.PressDialogOk()) << "no dialog left";

  // Bad calls are refused with a log line, not a crash.
  auto wrong = std::make_shared<Proxy>("some.other.Interface", rec);
  EXPECT_FALSE(activity->Call("showDialog", {NativeArg(std::shared_ptr<NativeProxy>(wrong)), NativeArg(std::string("T")),
                                             NativeArg(std::string("M")), NativeArg(std::string("Y")),
                                             NativeArg(std::string("N"))}));
  EXPECT_FALSE(activity->Call("showDialog", {NativeArg(std::string("T"))}));
  EXPECT_FALSE(activity->Call("noSuchMethod", {}));
  EXPECT_FALSE(NativeBridge::FindClass("no.such.Class"));
}

TEST(PlatformHost, StorePageFromValidatedPackageOnly) {
  engine::test::ExpectLog("host: refusing to open the store page of an invalid package name \"x; xdg-open evil\"");
  Fixture f({"host.storeUrl=https://store.test/details?id="});
  auto activity = NativeBridge::FindClass(f.p.host().activityClass())->GetStatic("currentActivity");
  EXPECT_TRUE(activity->Call("showMarket", {NativeArg(std::string("com.example.other"))}));
  // The name is checked before a URL is built, so text with spaces or a semicolon opens nothing.
  EXPECT_FALSE(activity->Call("showMarket", {NativeArg(std::string("x; xdg-open evil"))}));
  // The address is the configured prefix followed by the package name, and the single entry shows
  // that the refused call left no trace.
  EXPECT_EQ(f.p.host().openedUrls(), (std::vector<std::string>{"https://store.test/details?id=com.example.other"}));
}

TEST(PlatformAnalytics, DependencyCheckOnAWorkerThread) {
  engine::test::ExpectLog("analytics.sim.dependencyStatus = \"nonsense\" is not a status name; using UnavailableOther");
  struct Row {
    const char* status;
    DependencyStatus expected;
  } rows[] = {{"Available", DependencyStatus::Available},
              {"UnavailableMissing", DependencyStatus::UnavailableMissing},
              {"nonsense", DependencyStatus::UnavailableOther}};
  for (const Row& r : rows) {
    Fixture f({std::string("analytics.sim.dependencyStatus=") + r.status});
    // Both values are written on the worker thread and read on the test's thread, so they are
    // atomic.
    std::atomic<bool> offMain{false};
    // Here -1 stands for "not called yet".
    std::atomic<int> got{-1};
    f.p.analytics().CheckAndFixDependenciesAsync([&](DependencyStatus s) {
      offMain = !Engine::IsMainThread();
      got = static_cast<int>(s);
    });
    f.Advance(0.1);
    EXPECT_EQ(got.load(), -1) << "the check takes its time";
    // The callback refers to this row's local variables, so it has to have run before the row
    // ends; the wait inside Advance sees to that.
    f.Advance(0.1);
    EXPECT_EQ(got.load(), static_cast<int>(r.expected)) << r.status;
    EXPECT_TRUE(offMain.load());
  }
}

TEST(PlatformUpdate, ReportsAvailabilityAndNeverDownloads) {
  struct Row {
    const char* available;
    const char* fail;
    bool succeeded;
    UpdateAvailability availability;
  } rows[] = {{"true", "false", true, UpdateAvailability::UpdateAvailable},
              {"false", "false", true, UpdateAvailability::UpdateNotAvailable},
              {"true", "true", false, UpdateAvailability::Unknown}};
  // In the last row an update is available but the request fails, so the availability must read
  // Unknown and not repeat the setting.
  for (const Row& r : rows) {
    Fixture f({std::string("update.sim.available=") + r.available, std::string("update.sim.fail=") + r.fail});
    AppUpdateManager m;
    auto op = m.GetAppUpdateInfo();
    EXPECT_FALSE(op->isDone());
    // Moving the clock is enough here: the operation is polled and raises no event to wait for.
    Clock::Advance(0.1);
    ASSERT_TRUE(op->isDone());
    EXPECT_EQ(op->succeeded(), r.succeeded);
    EXPECT_EQ(op->result().availability, r.availability);
  }
}

TEST(PlatformTimers, RealtimeTimersFollowTheEngineClock) {
  Fixture f;
  std::vector<int> fired;
  // The later timer is registered first, so the firing order has to come from the due times.
  f.p.AfterRealtime(0.5, [&] { fired.push_back(2); });
  f.p.AfterRealtime(0.1, [&] { fired.push_back(1); });
  Time::setTimeScale(0);  // game time stands still; the clock does not
  f.w.Frames(4);          // 0.08 s
  EXPECT_TRUE(fired.empty());
  f.w.Frames(1);  // 0.10 s
  EXPECT_EQ(fired, (std::vector<int>{1}));
  f.w.Frames(20);
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  // Each timer fires once and is then removed, so none is left after the remaining frames.
  EXPECT_EQ(f.p.pendingTimers(), 0u);
  // The time scale is global, and leaving it at 0 would freeze game time in later tests.
  Time::setTimeScale(1);
}

TEST(PlatformVibration, CountsRequests) {
  Fixture f;
  f.p.vibration().Init();
  for (int i = 0; i < 3; ++i) f.p.vibration().Vibrate();
  EXPECT_EQ(f.p.vibration().count(), 3);
}
