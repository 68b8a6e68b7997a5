/*
 * Drives the application object, its delayed calls, the debug formatter and the on-screen debug
 * helper through simulated frames, then checks events, timing, text and layout. The pause and
 * delay tests share a fixture that spawns both components on one object and advances a clock in
 * 0.1 s steps, so elapsed time is exact to about a frame. Delays are registered through the
 * application object, and pausing it shifts when they fire. The debug helper tests instead read
 * the items recorded for the last overlay frame or the helper's own output text, so they run
 * frames after each change before looking.
 */
#include <gtest/gtest.h>

#include "app_world.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "framework/app/app.h"
#include "framework/app/debug_helper.h"
#include "engine/ui/overlay.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using framework::App;
using framework::Delayer;

namespace {

// An App with a Delayer, as the first scene has them.
struct AppFixture {
  AppWorld w{{.frameDt = 0.1}};
  App* app = nullptr;
  Delayer* delayer = nullptr;
  AppFixture() {
    Object* o = w.Spawn(R"({"name": "App", "components": [{"type": "App", "m_language": "EN", "m_delayer": "."},
                           {"type": "Delayer"}]})");
    app = o->GetComponent<App>();
    delayer = o->GetComponent<Delayer>();
    // One frame runs before any test body, so delays registered by the tests start at t = 0.1 and
    // not at zero.
    w.Frames(1);
  }
};

TEST(App, SetPauseRaisesOnceAndSwitchesPhysics) {
  AppFixture f;
  int events = 0;
  f.app->onPauseOrResumeEvent.Add([&](bool) { ++events; });
  f.app->SetPause(true, true, false);
  // Repeating the current state raises nothing, which is why the count stays at 1 after two calls.
  f.app->SetPause(true, true, false);
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(Physics::autoSimulation());
  f.app->SetPause(false, true, false);
  EXPECT_EQ(events, 2);
  EXPECT_TRUE(Physics::autoSimulation());
  f.app->setIsPause(true);  // the property sets the flag without the event
  EXPECT_EQ(events, 2);
}

TEST(App, CountsOpeningsAndKeepsASceneLanguage) {
  AppFixture f;
  // Holds only when the preferences carry no earlier count; the same number must also have been
  // written to them by now.
  EXPECT_EQ(f.app->openCount(), 1) << "first launch";
  EXPECT_EQ(Prefs::GetInt("ApplicationOpenCount"), 1);
  EXPECT_EQ(f.app->language(), App::Language::EN) << "a language set in the scene stays";
  int events = 0;
  f.app->onChangeLanguageEvent.Add([&](App::Language) { ++events; });
  f.app->setLanguage(App::Language::EN);
  EXPECT_EQ(events, 1) << "raised even when the value does not change";
}

TEST(Delayer, PauseNeverCountsTowardADelayAndDueCallsRunNewestFirst) {
  AppFixture f;
  std::vector<std::string> order;
  Component* owner = f.delayer;
  // Registered at t = 0.1; 1 s later a 10 s pause starts.
  f.app->Delay(2.0f, owner, [&] { order.push_back("two-seconds"); });
  f.w.Seconds(1.0);
  f.app->SetPause(true, false, false);
  f.app->Delay(0.5f, owner, [&] { order.push_back("during-pause"); });
  f.w.Seconds(10.0);
  EXPECT_TRUE(order.empty()) << "nothing fires while paused, even overdue";
  f.app->SetPause(false, false, false);
  // Both delays are now running: 0.35 s is short of the 0.5 s one, and the two-second one used 1 s
  // before the pause, so it still has 0.65 s left. The next 0.2 s reaches 0.55 s and releases only
  // the first; a further 0.5 s reaches 1.05 s and releases the other.
  f.w.Seconds(0.35);
  EXPECT_TRUE(order.empty()) << "the half-second delay registered during the pause starts at the resume";
  f.w.Seconds(0.2);
  EXPECT_EQ(order, (std::vector<std::string>{"during-pause"}));
  f.w.Seconds(0.5);
  EXPECT_EQ(order.back(), "two-seconds") << "about 1 s after the resume, not at once";
  // Two calls due in the same frame run newest first.
  order.clear();
  // A zero delay does not run inside the call; both wait for the next frame, which makes their
  // relative order observable.
  f.app->Delay(0.0f, owner, [&] { order.push_back("first"); });
  f.app->Delay(0.0f, owner, [&] { order.push_back("second"); });
  f.w.Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
}

// A resume and a new pause between two of the Delayer's frames: both pauses stay out of the delay.
TEST(Delayer, EveryPauseCountsWhenOneEndsAndTheNextStartsInOneFrame) {
  AppFixture f;  // frames of 0.1 s
  struct Row {
    int pausesInOneFrame;  // pause/resume pairs before the Delayer's next frame
    double firesAfter;     // seconds from registration
    const char* why;
  } rows[] = {
      {1, 3.0 + 4.0 + 3.0, "4 s paused, resumed and paused again at once for 3 s more"},
      {2, 3.0 + 4.0 + 0.0 + 3.0, "a zero-length pause in between changes nothing"},
  };
  for (const Row& r : rows) {
    bool fired = false;
    double registered = Time::timeAsDouble();
    f.app->Delay(3.0f, f.delayer, [&] { fired = true; });
    f.w.Seconds(1.0);
    f.app->SetPause(true, false, false);
    f.w.Seconds(4.0);
    // No frame runs inside this loop, so the Delayer cannot notice the separate pauses by polling
    // the flag once per frame.
    for (int i = 0; i < r.pausesInOneFrame; ++i) {
      f.app->SetPause(false, false, false);
      f.app->SetPause(true, false, false);
    }
    // With 1 s used before the pauses and 4 + 3 s spent in them, 2 s of the delay remain after the
    // last resume: 1 + 4 + 3 + 2 = 10 s from registration.
    f.w.Seconds(3.0);
    f.app->SetPause(false, false, false);
    double firedAt = -1;
    // Single frames pin down the moment of firing. The cap of 100 frames ends the wait after 10 s,
    // and a call that never fires leaves -1, which fails the comparison.
    for (int i = 0; i < 100 && !fired; ++i) {
      f.w.Frames(1);
      if (fired) firedAt = Time::timeAsDouble();
    }
    // The tolerance is one and a half frames, enough for a call that is noticed one 0.1 s frame
    // late.
    EXPECT_NEAR(firedAt - registered, r.firesAfter, 0.15) << r.why;
  }
  // A resume with no pause before it (the flag was set through the property) moves nothing.
  bool fired = false;
  f.app->Delay(1.0f, f.delayer, [&] { fired = true; });
  f.w.Seconds(0.5);
  f.app->setIsPause(true);
  f.app->SetPause(false, false, false);
  // 0.5 + 0.6 s just exceeds the 1 s delay, so the call would still be waiting if the unmatched
  // resume had pushed its start forward.
  f.w.Seconds(0.6);
  EXPECT_TRUE(fired);
}

TEST(Delayer, DropsCallsOfDestroyedOwnersAndReportsEmptyCallbacks) {
  engine::test::ExpectLog("参数 onComplete 不能为 null");
  AppFixture f;
  Object* owner = Object::Create("Owner");
  auto* ownerComp = owner->AddComponent<framework::BaseGame>();
  bool fired = false;
  f.app->Delay(0.3f, ownerComp, [&] { fired = true; });
  Object::Destroy(owner);
  // Cleared right before the empty callback is passed, so the single error counted below comes
  // from that call.
  Log::ResetCounts();
  f.app->Delay(0.0f, f.delayer, nullptr);
  EXPECT_EQ(Log::Count(LogType::Error), 1);
  // Five frames are 0.5 s, past the 0.3 s delay, so the destroyed owner is what keeps the callback
  // from running.
  f.w.Frames(5);
  EXPECT_FALSE(fired);
  EXPECT_TRUE(f.delayer->m_delayObjects.empty()) << "an empty callback neither runs nor lingers";
}

TEST(Debug2, FormatsValuesListsAndVectors) {
  using framework::Debug2;
  using L = framework::Debug2Value::List;
  EXPECT_EQ(Debug2::Format({1, Vector2(1.5f, 2), L{3, 4}}), "1 (1.5,2) 3, 4");
  // Values are joined by a space and list elements by a comma and a space. The empty list yields
  // no text but keeps its separators, hence the two spaces, and the nested list is flattened into
  // its parent.
  EXPECT_EQ(Debug2::Format({nullptr, Vector3(0.1f, -2, 3), L{}, L{L{1, 2}, "x"}}), "Null (0.1,-2,3)  1, 2, x");
  EXPECT_EQ(Debug2::Format({Vector4(1, 2, 3, 4.25f)}), "(1,2,3,4.25)");
}

// The overlay's sizes follow the screen: U = (width + height) / 2 / 10 pixels.
TEST(DebugHelper, SizesFollowTheScreen) {
  using engine::ui::ImmediateOverlay;
  AppWorld w;
  Object* o = w.Spawn(R"({"name": "Debug", "components": [{"type": "DebugHelper", "m_isMinimized": true}]})");
  auto* d = o->GetComponent<framework::DebugHelper>();
  w.Frames(3);
  const Vector2 screen = engine::ui::Overlay::ScreenSize();
  ASSERT_GT(screen.x, 0);
  const float u = (screen.x + screen.y) * 0.05f;
  // Matches part of a label and returns the first hit, so "Clear" would also accept
  // "ClearLocalData". The pointer refers to the last frame's items, so look items up again after
  // running frames.
  auto item = [](const std::string& label) -> const ImmediateOverlay::Item* {
    for (const auto& i : ImmediateOverlay::lastFrameItems())
      if (i.label.find(label) != std::string::npos) return &i;
    return nullptr;
  };
  auto height = [](const ImmediateOverlay::Item* i) { return i->max.y - i->min.y; };
  auto width = [](const ImmediateOverlay::Item* i) { return i->max.x - i->min.x; };

  // Minimized: the expand button of at least U x U and the readout beside it.
  const auto* expand = item(" > ");
  ASSERT_TRUE(expand);
  EXPECT_GE(width(expand), u - 0.5f);
  EXPECT_GE(height(expand), u - 0.5f);
  const auto* readout = item("FPS");
  ASSERT_TRUE(readout);
  // The font is 3 % of the mean of width and height, rounded up: a 540 x 960 screen gives 22.5, so
  // 23.
  EXPECT_EQ(readout->fontSize, std::ceil((screen.x + screen.y) * 0.5f * 0.03f));
  EXPECT_GE(height(readout), u - 0.5f);
  EXPECT_EQ(item("Pause"), nullptr) << "nothing else while minimized";

  // Expanded: the log view (at most half the width, down to the rows of buttons), then the rows.
  d->m_isMinimized = false;
  w.Frames(3);
  const auto* view = item("scroll view");
  ASSERT_TRUE(view);
  EXPECT_LE(width(view), screen.x * 0.5f + 0.5f);
  for (const char* label : {" < ", "Pause", "Clear", "ClearLocalData", "AddMoneys", "UnlockLevel", "StackTrace", "SingleLine"}) {
    const auto* i = item(label);
    ASSERT_TRUE(i) << label;
    EXPECT_GE(height(i), u - 0.5f) << label;
    EXPECT_GT(i->min.y, view->max.y) << label << " sits below the log view";
    EXPECT_LE(i->max.y, screen.y) << label << " stays on the screen";
  }
  EXPECT_GE(width(item(" < ")), u - 0.5f);
  // At most 3 U plus 100 pixels may remain under the log view; with U = 75 that is 325 pixels.
  EXPECT_GT(view->max.y, screen.y - 3 * u - 100) << "the log view stretches down to the buttons";
}

TEST(DebugHelper, ReadoutSmoothingAndLogCopy) {
  EXPECT_EQ(framework::DebugHelper::FormatFps(1.0f / 60.0f), "60 FPS (16.7ms)");
  AppWorld w({.frameDt = 1.0 / 60.0});
  Object* o = w.Spawn(R"({"name": "Debug", "components": [{"type": "DebugHelper"}]})");
  auto* d = o->GetComponent<framework::DebugHelper>();
  w.Frames(100);
  EXPECT_EQ(d->m_fpsString, "60 FPS (16.7ms)") << "settles within about a hundred frames";
  Log::Info("first line");
  // Joining first guarantees the message has been logged before the next frame, after which the
  // output is checked.
  std::thread([] { Log::Info("from another thread"); }).join();
  w.Frames(1);
  EXPECT_NE(d->m_output.find("] first line\n"), std::string::npos);
  EXPECT_NE(d->m_output.find("] from another thread\n"), std::string::npos);
  d->m_isSingleLine = true;
  w.Frames(1);
  Log::Info("only this");
  w.Frames(1);
  // Comparing everything from the first bracket onward skips the varying prefix and also proves
  // that the earlier lines are gone.
  EXPECT_EQ(d->m_output.substr(d->m_output.find(']')), "] only this\n");
  d->m_isPause = true;
  w.Frames(1);
  Log::Info("dropped");
  // The flag is cleared before another frame runs, so a message merely held back during the pause
  // would show up in the next frame.
  d->m_isPause = false;
  w.Frames(1);
  EXPECT_EQ(d->m_output.find("dropped"), std::string::npos) << "paused messages are dropped, not queued";
  int adds = 0;
  d->onAddMoneysEvent.Add([&] { ++adds; });
  d->AddMoneys();
  EXPECT_EQ(adds, 1);
  Prefs::SetInt("x", 1);
  d->ClearLocalData();
  EXPECT_FALSE(Prefs::HasKey("x"));
}

}  // namespace
