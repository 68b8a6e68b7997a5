// The overlay's close button, the dialog's buttons and the showroom scene, driven through the
// real input path (scripted fingers and mouse, frame by frame).
#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/input/module.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/module.h"
#include "services/ads/entry_manager.h"
#include "services/ads/register.h"
#include "services/ads/showroom.h"

using engine::Vector2;
using engine::platform::DialogButtonRect;
using engine::platform::OverlayCloseButtonRect;
using engine::platform::PixelRect;

// Sends scripted taps and clicks at the places where the buttons are drawn, and checks that ads
// and dialogs react through the normal input path. A helper turns a button rectangle into an input
// position, and another schedules the press and runs the frames that deliver it. The showroom test
// presses its button component directly and then checks the lines the showroom writes. Ad time is
// moved by hand between presses, so the countdown runs out only where a test says so.
class AdsPointerTest : public AdsFixture {
 protected:
  AdsPointerTest() : input(w.Add<engine::InputSystem>(engine::SubsystemSlot::Input, engine::InputSystem::Backend::Scripted)) {
    // Input positions and button rectangles must use the same pixel size, or a tap at a computed
    // centre would miss.
    engine::Input::SetScreenSize(p.screenWidth(), p.screenHeight());
  }
  // The centre of a rectangle measured from the top, as an input position (origin lower-left).
  Vector2 Centre(const PixelRect& r) const { return Vector2(r.x + r.w / 2, p.screenHeight() - (r.y + r.h / 2)); }
  // A tap (finger) or a click (mouse) at `at`, landing in the next frames.
  void Press(Vector2 at, bool finger) {
    // Scheduled for the next frame, since the current one has already been counted. With
    // frameCount 10 the mouse goes down in frame 11 and up in frame 12, and the three frames run
    // below cover both.
    int64_t f = w.engine().time().frameCount + 1;
    if (finger) {
      input.scripted()->Tap(f, at);
    } else {
      input.scripted()->PressMouse(f, 0, at);
      input.scripted()->ReleaseMouse(f + 1, 0);
    }
    for (int i = 0; i < 3; ++i) w.engine().RunFrame(0);
    Settle();
  }
  engine::InputSystem& input;
};

TEST_F(AdsPointerTest, CloseButtonAndDialogButtonsTakeTapsAndClicks) {
  for (bool finger : {true, false}) {
    ads().Init();
    std::vector<std::string> calls;
    // Nothing is loaded yet, so this request only starts the load. Its callback never runs, which
    // is why a single "closed" is expected although two requests pass one.
    ads().ShowInterstitial(nullptr, [&] { calls.push_back("closed"); }, 20);
    Advance(1.0);
    ads().ShowInterstitial(nullptr, [&] { calls.push_back("closed"); }, 20);
    Settle();
    ASSERT_TRUE(sdk().overlay().visible);
    PixelRect close = OverlayCloseButtonRect(p.screenWidth(), p.screenHeight());
    Press(Centre(close), finger);
    EXPECT_TRUE(sdk().overlay().visible) << "the countdown has not run out";
    engine::Clock::Advance(3.0);
    Press(Vector2(5, 5), finger);
    EXPECT_TRUE(sdk().overlay().visible) << "a tap beside the button does nothing";
    // The same press as before the countdown ended, now accepted. Only time has changed in
    // between.
    Press(Centre(close), finger);
    EXPECT_FALSE(sdk().overlay().visible);
    EXPECT_EQ(calls, (std::vector<std::string>{"closed"}));

    EntryManager::OnQuit([&] { calls.push_back("ok"); }, [&] { calls.push_back("cancel"); });
    // The last argument picks the button: false gives Cancel and true gives OK.
    Press(Centre(DialogButtonRect(p.screenWidth(), p.screenHeight(), false)), finger);
    EntryManager::OnQuit([&] { calls.push_back("ok"); }, [&] { calls.push_back("cancel"); });
    Press(Centre(DialogButtonRect(p.screenWidth(), p.screenHeight(), true)), finger);
    EXPECT_EQ(calls, (std::vector<std::string>{"closed", "cancel", "ok"}));
    // An ad or dialog left open would still hold the input and swallow the presses of the next
    // round.
    EXPECT_FALSE(p.blocksInput());
    // The mouse round starts with a new manager and a new `Init`, so the close just recorded can't
    // hold back its interstitial through the 20 s gap.
    AdsManager::ResetInstance();
  }
}

TEST_F(AdsPointerTest, ShowroomButtonsShowTheCallbacksAsTheyArrive) {
  auto& ui = w.Add<engine::ui::UiSystem>(engine::SubsystemSlot::Interface);
  (void)ui;
  // UI and ads types must both be registered before the scene loads, because its objects are built
  // from them.
  engine::ui::RegisterUiTypes(w.engine());
  RegisterAdsTypes();
  engine::Scene* scene = engine::SceneManager::LoadScene("Scenes/ShowroomAds", engine::LoadSceneMode::Additive);
  ASSERT_NE(scene, nullptr);
  Settle();
  auto* showroom = scene->FindRoot("CanvasAds")->GetComponent<AdsShowroom>();
  ASSERT_NE(showroom, nullptr);
  Advance(1.0);  // the rewarded video that the showroom's start asked for has loaded
  // Press the rewarded button through its own click path.
  auto* button = scene->FindRoot("CanvasAds")->transform().Find("Safe/ButtonRewarded")->gameObject()->GetComponent<engine::ui::Button>();
  ASSERT_NE(button, nullptr);
  button->Press();
  Settle();
  engine::Clock::Advance(5.0);
  ASSERT_TRUE(p.PressAdClose());
  Settle();
  const auto& lines = showroom->lines();
  // Only the last four lines are compared, so what the showroom wrote at start doesn't matter.
  // There must be at least four, or the iterator would start before the beginning.
  std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"rewarded video requested", "rewarded: on show", "rewarded: on close",
                                            "rewarded: reward earned"}));
  auto* log = scene->FindRoot("CanvasAds")->transform().Find("Safe/Log")->gameObject()->GetComponent<engine::ui::Text>();
  // The on-screen text is checked as well as the stored lines, since the two could drift apart.
  EXPECT_NE(log->text.find("rewarded: reward earned"), std::string::npos);
}
