// The level interface in a running level scene: the real first scene opens the level, taps go
// through the scripted input and the interface's pointer pass, and rewarded videos come from a
// stand-in ad service.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app_world.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/module.h"
#include "framework/app/app.h"
#include "framework/app/audio_manager.h"
#include "framework/app/switchers.h"
#include "framework/components/ui_layout.h"
#include "game/flow/game.h"
#include "game/flow/game_services.h"
#include "game/flow/level.h"
#include "game/player/player.h"
#include "game/ui/canvas_level.h"
#include "game/ui/effects.h"
#include "game/ui/panel_failure.h"
#include "game/ui/panel_level.h"
#include "game/ui/panel_settings.h"
#include "game/ui/panel_victory.h"
#include "stand_in_services.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using framework::App;
namespace ui = engine::ui;

namespace game {
namespace {

// Stands in for the treasure-chest panel: it keeps the close callback it is given, as the real
// panel does, until the test closes it.
class StandInChestPanel : public engine::Component, public IPanelOnClose {
  ENGINE_COMPONENT(StandInChestPanel)
 public:
  // Holds the callback from OnClose until Close runs it; it is empty before OnClose and again
  // after Close.
  std::function<void()> onClose;
  // Tells "opened with something waiting on it" (1) from "never asked" (0), which the hidden state
  // alone cannot show.
  int closeCallbacksGiven = 0;
  void OnClose(std::function<void()> callback) override {
    onClose = std::move(callback);
    ++closeCallbacksGiven;
  }
  // The panel is hidden first, and std::exchange empties onClose before the callback runs. A
  // callback that calls Close again therefore finds nothing to run, and a second Close only hides
  // the panel.
  void Close() {
    gameObject()->SetActive(false);
    if (auto cb = std::exchange(onClose, nullptr)) cb();
  }
  static void Reflect(engine::TypeBuilder<StandInChestPanel>&) {}
};

// Runs a fresh app world for each test and drives it frame by frame. Opening the level is left to
// the test body because some tests must first install an ad service or write Prefs values that the
// level reads. The helpers look objects up by path on every call, so they stay right after a level
// reload has replaced the canvas and the level.
class LevelUi : public ::testing::Test {
 protected:
  void SetUp() override {
    w_ = std::make_unique<AppWorld>();
    w_->scripted().setTouchSupported(true);
  }
  void TearDown() override { w_.reset(); }

  // Opens the first scene and waits until the level scene with its canvas is running.
  void OpenLevel() {
    // ASSERT macros need a void function and leave only that function. That is why the waits below
    // return bool and are asserted by their callers.
    ASSERT_NE(SceneManager::LoadScene("Scenes/Start", LoadSceneMode::Single), nullptr);
    ASSERT_TRUE(WaitForLevel());
  }
  // Steps the app one frame at a time until the level can be used, and returns false if that has
  // not happened after maxFrames. It accepts whichever level is loaded at the moment, so after a
  // reload use WaitForNextLevel instead.
  bool WaitForLevel(int maxFrames = 900) {
    for (int i = 0; i < maxFrames; ++i) {
      w_->Frames(1);
      Scene* s = SceneManager::GetSceneByName("Scenes/Level_0");
      // Loaded, started, and the logo screen of the first scene gone.
      if (s && s->isLoaded() && Object::Find("CanvasLevel") && game() && game()->currentLevel() &&
          !Object::Find("CanvasApp/PanelLogoScreen")) {
        w_->Frames(2);  // Start calls of the canvas and panels
        return true;
      }
      // Frames can pass faster than loading that runs on real time. The sleep makes the 900 tries
      // last at least 0.9 s of wall-clock time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Waits until the level scene running now has been replaced by a new one.
  bool WaitForNextLevel(int maxFrames = 900) {
    // The Ref turns false once the old Level is destroyed, which is how the swap is noticed. Call
    // this while the old level still exists: if the swap has already happened, it would wait for a
    // replacement of the new level and return false.
    Ref<Level> old(game()->currentLevel());
    for (int i = 0; i < maxFrames && old; ++i) {
      w_->Frames(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The old level must be gone before WaitForLevel is asked, or it would accept the old scene,
    // which is still loaded and running.
    return !old && WaitForLevel();
  }
  // Null until the App exists; WaitForLevel polls this during the first frames and depends on
  // that.
  Game* game() const { return App::instance ? App::instance->GetGame<Game>() : nullptr; }
  // Has no null check, so call it only once OpenLevel or one of the waits has succeeded.
  CanvasLevel* canvas() const { return Object::Find("CanvasLevel")->GetComponent<CanvasLevel>(); }
  Level* level() const { return game()->currentLevel(); }
  // Gives null both for a path that is not found and for an object without the component.
  // Object::Find passes over hidden objects, so null can also mean that the element is not shown
  // at present.
  template <typename T>
  T* Get(const char* path) const {
    Object* o = Object::Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }

  // A finger tap on the centre of an element, then a few frames.
  void TapAt(Vector2 p) {
    // The tap is scripted for the coming frame; the three frames then deliver it and let its
    // handlers run before the caller checks anything.
    w_->scripted().Tap(Time::frameCount() + 1, p);
    w_->Frames(3);
  }
  // Taps the centre of the element's rectangle. The hit test before it asks only that some graphic
  // lies at that point, so that a tap into empty space fails here with its position and not later
  // as a missing effect. The interface itself decides which element receives the tap.
  void TapOn(const char* path) {
    Object* o = Object::Find(path);
    ASSERT_NE(o, nullptr) << path;
    Vector2 c = o->GetComponent<ui::RectTransform>()->worldRect().center();
    ui::Graphic* hit = ui::UiSystem::current()->RaycastTop(c);
    ASSERT_NE(hit, nullptr) << path << " at " << c.x << "," << c.y << " screen " << ui::UiSystem::current()->screenSize().x;
    TapAt(c);
  }

  std::unique_ptr<AppWorld> w_;
};

// -- arithmetic -----------------------------------------------------------------------------

TEST(CoinShareRule, SharesSumToTheAmountWithTheRemainderOnTheLastCoin) {
  struct Row {
    int amount, coins;
    // Only the leading shares, not the full list, and it may be empty.
    std::vector<int> firstShares;
    int lastShare;
    const char* why;
  } rows[] = {
      {105, 20, {5, 5, 5}, 10, "105 in 20: 5 each, 5 + 5 more with the last"},
      {7, 20, {0, 0}, 7, "fewer roses than coins: only the last coin pays"},
      {0, 20, {0}, 0, "nothing to pay still lands every coin"},
      {37, 5, {7, 7}, 9, "37 in 5: 7 each, the last 7 + 2"},
      {36, 1, {}, 36, "one coin carries it all"},
  };
  for (const auto& r : rows) {
    int sum = 0;
    // Coins are numbered from 1. For 105 in 20, coins 1 to 19 bring 5 each, which makes 95, and
    // coin 20 brings the remaining 10.
    for (int k = 1; k <= r.coins; ++k) sum += CoinShare(r.amount, r.coins, k);
    EXPECT_EQ(sum, r.amount) << r.why;
    // The table counts from 0 and the coins from 1, hence the + 1.
    for (size_t k = 0; k < r.firstShares.size(); ++k) EXPECT_EQ(CoinShare(r.amount, r.coins, int(k) + 1), r.firstShares[k]) << r.why;
    // With a single coin the first is also the last, so the 36 row lists no first shares and is
    // checked only here.
    EXPECT_EQ(CoinShare(r.amount, r.coins, r.coins), r.lastShare) << r.why;
  }
}

// Five digits is a minimum width: 7 gains four zeros, while 123456 keeps all six digits and is not
// cut.
TEST(RoseCounter, PadsToFiveDigitsAndLeavesLongerNumbers) {
  struct Row {
    int value;
    const char* shown;
  } rows[] = {{123, "00123"}, {7, "00007"}, {0, "00000"}, {9999, "09999"}, {12345, "12345"}, {123456, "123456"}};
  for (const auto& r : rows) EXPECT_EQ(ImageRoseCountText::Format(r.value), r.shown) << r.value;
}

TEST(VictoryArithmetic, VideoMultiplierIsOneAndAHalfTimesTruncated) {
  // The index is the plain multiplier. 3 gives 4.5, cut to 4; 1 gives 1.5, cut to 1, so at x1 the
  // video pays no more than the plain button.
  const int expected[] = {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15};
  for (int m = 0; m <= 10; ++m) EXPECT_EQ(PanelVictory::DoubleMultiplier(m), expected[m]) << "x" << m;
}

// -- the running level ----------------------------------------------------------------------

TEST_F(LevelUi, CounterShowsTheBalanceAndABurstPaysCoinByCoinSavingOnce) {
  // Both messages come from loading the level, so they are declared before OpenLevel; the other
  // level tests do the same.
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  // The second argument also stores the count. That puts 123 in Prefs, the value the landing
  // callback below expects to find until the last coin.
  game()->SetRoseCount(123, true);
  w_->Frames(1);
  EXPECT_EQ(Get<ui::Text>("CanvasLevel/PanelLevel/SafeAreaGroup/ImageRoseCountText/Text")->text, "00123");

  // 37 roses in the template's coins: the balance rises as coins land, the store changes once.
  int done = 0;
  AddMoneysEffect* effect = canvas()->CreateAddMoneysEffect(Vector3(540, 400, 0), canvas()->roseCounterIcon(), true, 37,
                                                            [&] { ++done; });
  ASSERT_NE(effect, nullptr);
  // The number of coins belongs to the effect's template, so it is read and not assumed. With a
  // single coin there would be no earlier landing at which to check that nothing is saved yet.
  const int n = effect->coinImageCount;
  ASSERT_GT(n, 1);
  std::vector<int> balances;
  // Added before any frame has run, so no landing is missed. The balance read here already
  // includes the coin that has just landed, and progress reaches 1 with the last one.
  effect->onCompleteEvent.Add([&](AddMoneysEffect*, float progress, int) {
    balances.push_back(game()->roseCount());
    if (progress < 1) { EXPECT_EQ(Prefs::GetInt("Game_roseCount"), 123) << "saved only with the last coin"; }
  });
  // The burst destroys itself at the end, so its object is watched through a Ref; the raw effect
  // pointer must not be used once the coins have landed.
  Ref<Object> effectObject(effect->gameObject());
  // The coins start one interval apart, so n intervals cover all the starts and the extra 2 s
  // cover the flight of the last coin.
  w_->Seconds(n * effect->createIntervalTime + 2.0);
  ASSERT_EQ(int(balances.size()), n) << "every coin landed";
  // The first coin brings the truncated share: with 20 coins, 37 / 20 is 1 and the first landing
  // would show 124.
  EXPECT_EQ(balances.front(), 123 + 37 / n);
  EXPECT_EQ(game()->roseCount(), 160);
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), 160);
  EXPECT_FALSE(Prefs::store().dirty()) << "written to disk";
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(effectObject) << "the burst removes itself";
  EXPECT_EQ(Get<ui::Text>("CanvasLevel/PanelLevel/SafeAreaGroup/ImageRoseCountText/Text")->text, "00160");
}

// The digits of a counter drawn as pictures: the visible images, left to right, as a string.
std::string ShownDigits(const framework::NumberImageText* row) {
  // Images that are switched off are spare places for longer numbers and are skipped.
  std::string shown;
  for (const auto& image : row->images)
    if (image && image->gameObject()->activeSelf()) {
      const std::string& name = image->sprite.name;  // "digit_N"
      // Six characters of prefix and one digit make a length of 7. Any other sprite becomes '?',
      // so a wrong picture makes the comparison fail visibly and does not just shorten the string.
      shown += name.size() == 7 && name.rfind("digit_", 0) == 0 ? name[6] : '?';
    }
  return shown;
}

TEST_F(LevelUi, CountersDrawTheirDigitsAsPictures) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  auto* roses = Get<framework::NumberImageText>("CanvasLevel/PanelLevel/SafeAreaGroup/ImageRoseCountText/Digits");
  auto* level = Get<framework::NumberImageText>("CanvasLevel/PanelLevel/SafeAreaGroup/LevelLabel/LevelNumberDigits");
  ASSERT_NE(roses, nullptr);
  ASSERT_NE(level, nullptr);
  // The Text component is only disabled; its string is still kept up to date, and other tests read
  // the balance from it.
  EXPECT_FALSE(Get<ui::Text>("CanvasLevel/PanelLevel/SafeAreaGroup/ImageRoseCountText/Text")->enabled())
      << "the pictures stand in for the text";
  // The level number is drawn without leading zeros, unlike the rose counter.
  EXPECT_EQ(ShownDigits(level), std::to_string(game()->levelNumber()));
  struct Row {
    int balance;
    // The last row is the largest 32-bit int, so the counter has to show ten digits, twice its
    // usual five.
    const char* shown;
  } rows[] = {{123, "00123"}, {7, "00007"}, {0, "00000"}, {123456, "123456"}, {2147483647, "2147483647"}};
  for (const Row& r : rows) {
    // Only the display matters here, so the count is not stored; the frame after it lets the
    // counter redraw.
    game()->SetRoseCount(r.balance, false);
    w_->Frames(1);
    EXPECT_EQ(ShownDigits(roses), r.shown) << r.balance;
  }
}

TEST_F(LevelUi, BurstCutByALevelReloadStoresWhatWasPaidAndNothingTwice) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  game()->SetRoseCount(10, true);
  canvas()->CreateAddMoneysEffect(Vector3(540, 400, 0), canvas()->roseCounterIcon(), true, 200, nullptr);
  w_->Seconds(1.2);  // a few coins have landed
  // Both limits below are needed: with nothing paid or everything paid, the reload would not cut a
  // running burst and the test would show nothing.
  const int paid = game()->roseCount() - 10;
  ASSERT_GT(paid, 0);
  ASSERT_LT(paid, 200);
  game()->RestartCurrentLevel(SceneManager::GetSceneByName("Scenes/Level_0"));
  ASSERT_TRUE(WaitForNextLevel());
  // Read again after the reload and not taken from paid, because more coins may land while the old
  // scene is still running. The full burst would have given 10 + 200 = 210.
  const int shown = game()->roseCount();
  EXPECT_LT(shown, 210) << "the rest of the unloaded burst is not paid";
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), shown) << "what the counter showed is what is stored";
  // Leaves time for any coin still in the air to land, if one had outlived its scene.
  w_->Seconds(3);
  EXPECT_EQ(game()->roseCount(), shown) << "nothing lands later";
}

TEST_F(LevelUi, VictoryPaysTheMultipliedRosesOnceAndLoadsTheNextLevel) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  const int startLevel = game()->levelNumber();
  game()->SetRoseCount(100, true);
  level()->SetRoseCount(12);
  // 12 roses x 3 give the plain +36. The video multiplier is 1.5 x 3 cut to 4, which gives +48.
  level()->SetVictoryMultiplider(3);
  // Activating the object is what opens the screen; its texts are filled in within the next two
  // frames.
  canvas()->panelVictory->gameObject()->SetActive(true);
  w_->Frames(2);
  const char* win = "CanvasLevel/PanelVictory/SafeAreaGroup/Window/";
  EXPECT_EQ(Get<ui::Text>((std::string(win) + "ButtonGot/TextMultiplier").c_str())->text, "x3");
  EXPECT_EQ(Get<ui::Text>((std::string(win) + "ButtonGot/TextCount").c_str())->text, "+36");
  EXPECT_EQ(Get<ui::Text>((std::string(win) + "ButtonMultipleGet/TextDoubleMultiplier").c_str())->text, "x4");
  EXPECT_EQ(Get<ui::Text>((std::string(win) + "ButtonMultipleGet/TextDoubleCount").c_str())->text, "+48");
  // The victory is counted when the screen opens, before any reward has been taken.
  EXPECT_EQ(PanelVictory::GetLocalVictoryCount(), 1);

  // Before the bar has filled the buttons do nothing.
  TapOn("CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonGot");
  EXPECT_EQ(game()->roseCount(), 100);
  // 2.45 s in all: the bar needs 0.25 / 0.2 = 1.25 s to rise by 0.25, and the rest is a second of
  // delay and a small margin.
  w_->Seconds(1.0 + 0.25 / 0.2 + 0.2);
  EXPECT_NEAR(canvas()->panelVictory->progressValue(), 0.25f, 1e-4f) << "first victory: 0 % to 25 %";
  EXPECT_EQ(Get<ui::Text>((std::string(win) + "Progress/TextProgress").c_str())->text, "25%");
  ASSERT_TRUE(canvas()->panelVictory->AllowUserInteractive());

  // Two quick taps: one burst.
  TapOn("CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonGot");
  // A second burst would end at 100 + 36 + 36 = 172 and not at the 136 checked below.
  TapOn("CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonGot");
  ASSERT_TRUE(WaitForNextLevel());
  EXPECT_EQ(game()->levelNumber(), startLevel + 1);
  EXPECT_EQ(game()->roseCount(), 136);
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), 136);
}

TEST_F(LevelUi, VictoryVideoOptionPaysItsMultipleInsteadOfThePlainAmount) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  StandInServices ads;
  // Declared after ads, so it is destroyed first and the service is uninstalled while the object
  // still exists. It also comes before OpenLevel, so the level starts with the service in place.
  ScopedGameServices on(&ads);
  OpenLevel();
  game()->SetRoseCount(0, true);
  level()->SetRoseCount(12);
  level()->SetVictoryMultiplider(3);
  canvas()->panelVictory->gameObject()->SetActive(true);
  // Longer than the 2.45 s that the bar of a first victory takes, so the buttons are live.
  w_->Seconds(2.6);
  // With fill off, the service has no video to show.
  ads.fill = false;
  TapOn("CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonMultipleGet");
  // The wait rules out a reward that arrives late.
  w_->Seconds(3);
  EXPECT_EQ(game()->roseCount(), 0) << "no video, no reward, the panel stays";
  EXPECT_TRUE(canvas()->panelVictory->AllowUserInteractive());
  ads.fill = true;
  TapOn("CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonMultipleGet");
  // A second payment would give 96, and the plain reward on top would give 84; only 48 is right.
  TapOn("CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonMultipleGet");
  ASSERT_TRUE(WaitForNextLevel());
  EXPECT_EQ(game()->roseCount(), 48) << "12 roses x trunc(1.5 x 3)";
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), 48);
}

TEST_F(LevelUi, FailureRestartsTheLevelOrSkipsItForAVideo) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  StandInServices ads;
  ScopedGameServices on(&ads);
  OpenLevel();
  const int n = game()->levelNumber();
  // The panel is opened directly, so no run has to be lost first.
  canvas()->panelFailure->gameObject()->SetActive(true);
  w_->Frames(2);
  TapOn("CanvasLevel/PanelFailure/SafeAreaGroup/Window/ButtonRestart");
  ASSERT_TRUE(WaitForNextLevel());
  EXPECT_EQ(game()->levelNumber(), n) << "restart keeps the level";
  EXPECT_EQ(Game::GetLocalVictoryLevelNumber(), 0);

  // The restart has replaced the canvas, so the panel is fetched again through canvas(); a pointer
  // kept from before would belong to the old scene.
  canvas()->panelFailure->gameObject()->SetActive(true);
  w_->Frames(2);
  // The service's fill flag is untouched in this test, and in its default state the skip is
  // granted.
  TapOn("CanvasLevel/PanelFailure/SafeAreaGroup/Window/ButtonSkip");
  ASSERT_TRUE(WaitForNextLevel());
  EXPECT_EQ(Game::GetLocalVictoryLevelNumber(), n) << "the skipped level counts as passed";
  EXPECT_EQ(game()->levelNumber(), n + 1);
  EXPECT_TRUE(ads.Marked(AdsBridge::OnPanelFailureClickButtonSkip, -1)) << "the skip is marked";
}

// The rose top-up offer: without a video nothing changes; a watched video pays exactly its 600
// roses coin by coin, saves once, and the offer hides itself with the last coin; "No thanks" hides it.
TEST_F(LevelUi, TopUpOfferPaysSixHundredForAVideoAndHidesWithTheLastCoin) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  StandInServices ads;
  ScopedGameServices on(&ads);
  OpenLevel();
  game()->SetRoseCount(50, true);
  // The group starts hidden, so Object::Find would not see it; searching from the canvas's
  // transform does.
  Transform* groupT = Object::Find("CanvasLevel")->transform().Find("NoMoreMoniesGroup");
  ASSERT_NE(groupT, nullptr);
  Object* group = groupT->gameObject();
  EXPECT_FALSE(group->activeSelf()) << "hidden until the shop shows it";
  // Hidden directly, so that it cannot take the taps meant for the offer.
  Object::Find("CanvasLevel/PanelStart")->SetActive(false);
  group->SetActive(true);
  w_->Frames(2);
  EXPECT_EQ(Get<ui::Text>("CanvasLevel/NoMoreMoniesGroup/SafeAreaGroup/Window/TextMonies")->text, "+600");

  ads.fill = false;
  TapOn("CanvasLevel/NoMoreMoniesGroup/SafeAreaGroup/Window/ButtonGetMonies");
  w_->Seconds(3);
  EXPECT_EQ(game()->roseCount(), 50) << "no video, no roses";
  EXPECT_TRUE(group->activeSelf());

  ads.fill = true;
  TapOn("CanvasLevel/NoMoreMoniesGroup/SafeAreaGroup/Window/ButtonGetMonies");
  TapOn("CanvasLevel/NoMoreMoniesGroup/SafeAreaGroup/Window/ButtonGetMonies");  // a second tap pays nothing more
  ASSERT_NE(canvas(), nullptr);
  // Runs one frame at a time so that the stored value can be compared across each frame. It stops
  // at 50 + 600 = 650, or after 400 frames if the burst stalls.
  for (int i = 0; i < 400 && game()->roseCount() < 650; ++i) {
    const int before = Prefs::GetInt("Game_roseCount");
    w_->Frames(1);
    // The frame that reaches 650 is left out, because that is the frame in which the last coin
    // saves.
    if (game()->roseCount() < 650) {
      EXPECT_EQ(Prefs::GetInt("Game_roseCount"), before) << "saved with the last coin only";
    }
  }
  w_->Frames(2);
  EXPECT_EQ(game()->roseCount(), 650);
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), 650);
  EXPECT_FALSE(group->activeSelf()) << "the offer hides when the burst ends";
  // If the second tap had counted, the balance would go on rising towards 1250 during this wait.
  w_->Seconds(3);
  EXPECT_EQ(game()->roseCount(), 650) << "paid once";

  // Shown again after it has been used once, to try the other way out, which must pay nothing.
  group->SetActive(true);
  w_->Frames(2);
  TapOn("CanvasLevel/NoMoreMoniesGroup/SafeAreaGroup/Window/ButtonNoThanks");
  EXPECT_FALSE(group->activeSelf());
  EXPECT_EQ(game()->roseCount(), 650);
}

// The end of a won run with three or more chest keys opens the treasure-chest screen first and the
// victory screen only when that one closes; with fewer keys the victory screen opens at once.
TEST_F(LevelUi, WithThreeChestKeysTheChestScreenOpensFirstAndTheVictoryWhenItCloses) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  // The engine has to know the type before AddComponent can create it by that type below.
  TypeRegistry::Register<StandInChestPanel>();
  // 3 is the smallest count that opens the chest screen and 2 the largest that does not.
  for (int keys : {3, 2}) {
    SCOPED_TRACE(keys);
    OpenLevel();
    game()->SetTreasureChestKeyCount(keys, false);
    // A child of this level's canvas, so it goes away with that canvas; each pass makes its own.
    Object* chest = Object::Create("StandInChest", &Object::Find("CanvasLevel")->transform());
    // Must start hidden, because the wait below takes an active chest as the sign that the game
    // has opened it.
    chest->SetActive(false);
    auto* panel = chest->AddComponent<StandInChestPanel>();
    // Set before Victory is called, so the game finds this panel when it chooses which screen to
    // open.
    canvas()->panelTreasureChest = chest;
    Object* victory = canvas()->panelVictory->gameObject();
    ASSERT_FALSE(victory->activeSelf());
    Player* player = Object::Find("Level/Player")->GetComponent<Player>();
    ASSERT_NE(player, nullptr);
    player->Victory();  // the last step of the end-area sequence: a 2-s wall-clock wait, then the screens
    // 2000 tries of at least 2 ms each allow 4 s or more of real time for the 2-s wait, and the
    // loop ends as soon as either screen opens.
    for (int i = 0; i < 2000 && !chest->activeSelf() && !victory->activeSelf(); ++i) {
      w_->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (keys >= 3) {
      ASSERT_TRUE(chest->activeSelf()) << "the chest screen opens";
      EXPECT_FALSE(victory->activeSelf()) << "the victory waits for it";
      EXPECT_EQ(panel->closeCallbacksGiven, 1);
      // Extra frames show that the victory screen does not follow by itself while the chest screen
      // is open.
      w_->Frames(5);
      EXPECT_FALSE(victory->activeSelf());
      panel->Close();
      w_->Frames(2);
      EXPECT_TRUE(victory->activeSelf()) << "closing the chest screen opens the victory screen";
    } else {
      EXPECT_TRUE(victory->activeSelf()) << "fewer than three keys: straight to the victory screen";
      EXPECT_FALSE(chest->activeSelf());
      EXPECT_EQ(panel->closeCallbacksGiven, 0);
    }
    // Both screens are dropped with this level, so the next pass begins with neither of them open.
    game()->RestartCurrentLevel(SceneManager::GetSceneByName("Scenes/Level_0"));
    ASSERT_TRUE(WaitForNextLevel());
    w_->Frames(1);
  }
}

TEST_F(LevelUi, SettingsSwitchesToggleSaveAtOnceAndShowTheirState) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  framework::AudioManager* audio = App::instance->audioManager();
  ASSERT_NE(audio, nullptr);
  // Gives a known start with music off and effects on, so the taps below exercise a switch in each
  // direction.
  audio->SetMusicMute(true);
  TapAt({270, 600});  // the start panel covers the HUD until the run starts
  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/ButtonSettings");
  auto* panel = Get<PanelSettings>("CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings");
  ASSERT_NE(panel, nullptr) << "the settings button opens the panel";
  const char* rows = "CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings/Window/";
  // The line is shown when the row is off. Object::Find passes over hidden objects, so finding it
  // means that it is visible.
  auto redLine = [&](const char* row) {
    return Object::Find((std::string(rows) + row).c_str()) != nullptr;
  };
  EXPECT_EQ(panel->m_buttonImageSwitcherB->image->sprite.name, "ui_switch_off") << "music muted at start";
  EXPECT_TRUE(redLine("RowB/IconBack/RedLineB"));
  EXPECT_FALSE(redLine("RowA/IconBack/RedLineA"));

  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings/Window/RowA/SwitchA");
  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings/Window/RowB/SwitchB");
  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings/Window/RowC/SwitchC");
  // One tap each: effects go from on to muted, music from muted to on, and vibration from on to
  // muted.
  EXPECT_TRUE(audio->effectsMute());
  EXPECT_FALSE(audio->musicMute());
  EXPECT_TRUE(App::GetLocalVibrationMute());
  EXPECT_TRUE(redLine("RowA/IconBack/RedLineA"));
  EXPECT_FALSE(redLine("RowB/IconBack/RedLineB"));
  EXPECT_TRUE(redLine("RowC/IconBack/RedLineC"));
  // What a restart reads: the file on disk (once the background writer has written it).
  ASSERT_TRUE(Prefs::store().Flush());
  // A second store on the same path reads the file and not the values in memory, so the checks
  // below prove that the taps alone were enough to save. It must load after the flush, or the file
  // could still lack the last change.
  PrefsStore onDisk(Prefs::store().path());
  ASSERT_EQ(onDisk.Load(), PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(onDisk.GetInt("AudioManager_EffectsMute"), 1);
  EXPECT_EQ(onDisk.GetInt("AudioManager_musicMute"), 0);
  EXPECT_EQ(onDisk.GetInt("App_vibrationMute"), 1);

  // Two presses leave a switch as it was.
  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings/Window/RowA/SwitchA");
  // Row A has now been tapped twice: on, muted, on again.
  EXPECT_FALSE(audio->effectsMute());
  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings/Window/ButtonClose");
  EXPECT_FALSE(panel->gameObject()->activeSelf());
}

TEST_F(LevelUi, KeyBarSlidesInForAKeyAndOutASecondAfterItArrives) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  auto* bar = Get<KeysBar>("CanvasLevel/PanelLevel/SafeAreaGroup/KeysBar");
  ASSERT_NE(bar, nullptr);
  auto* rt = bar->GetComponent<ui::RectTransform>();
  EXPECT_FALSE(bar->isComeIn());
  EXPECT_EQ(rt->anchoredPosition(), bar->m_outAnchorPos);
  // The next slot follows from the number of keys held: none gives Key0 and one gives Key1, as
  // checked again after the pickup.
  ui::RectTransform* slot = bar->GetNextKeyRectTransform();
  ASSERT_EQ(slot, Get<ui::RectTransform>("CanvasLevel/PanelLevel/SafeAreaGroup/KeysBar/Key0")) << "0 keys: first slot";

  // The pickup's order: cancel the pending slide-out, slide in, fly the key.
  bar->CancelDelayFadeOut();
  bar->FadeIn();
  // The slide counts as running as soon as FadeIn returns, before any frame has passed.
  EXPECT_TRUE(bar->isFadeing());
  w_->Seconds(0.5);
  const Vector2 halfway = rt->anchoredPosition();
  bar->FadeIn();  // a second key during the slide neither restarts nor doubles it
  w_->Frames(1);
  // Sliding in moves the bar towards larger x, so a restart from the outer position would show up
  // here as a smaller x.
  EXPECT_GE(rt->anchoredPosition().x, halfway.x);
  // With the 0.5 s before, this passes the slide's length of about one second.
  w_->Seconds(0.6);
  EXPECT_TRUE(bar->isComeIn());
  EXPECT_EQ(rt->anchoredPosition(), bar->m_inAnchorPos);

  // Arrival: the key is counted, the slot lights, and the bar leaves one second later.
  game()->SetTreasureChestKeyCount(game()->treasureChestKeyCount() + 1, true);
  bar->SetPositionTo(true);
  bar->DelayFadeOut(1);
  w_->Frames(1);
  EXPECT_EQ(Get<ui::Image>("CanvasLevel/PanelLevel/SafeAreaGroup/KeysBar/Key0")->sprite.name, "key");
  EXPECT_EQ(Get<ui::Image>("CanvasLevel/PanelLevel/SafeAreaGroup/KeysBar/Key1")->sprite.name, "ui_key_empty");
  EXPECT_EQ(bar->GetNextKeyRectTransform(), Get<ui::RectTransform>("CanvasLevel/PanelLevel/SafeAreaGroup/KeysBar/Key1"));
  // Still just inside the one-second delay. The 0.2 s that follow go past it, so the bar is then
  // caught at the start of its slide out.
  w_->Seconds(0.9);
  EXPECT_TRUE(bar->isComeIn());
  EXPECT_FALSE(bar->isFadeing());
  w_->Seconds(0.2);
  EXPECT_TRUE(bar->isFadeing()) << "sliding out";
  // Covers what is left of the slide out.
  w_->Seconds(1.0);
  EXPECT_FALSE(bar->isComeIn());
  EXPECT_EQ(rt->anchoredPosition(), bar->m_outAnchorPos);
  EXPECT_EQ(Prefs::GetInt("Game_treasureChestKeyCount"), 1);
}

TEST_F(LevelUi, RoseIconFliesToTheCounterAndRunsItsCallbackOnce) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  int arrived = 0;
  FadeToTarget* fade = canvas()->CreateFadeDiamondsToTargetEffect(Vector3(0, 0, 5), canvas()->roseCounterIcon(), [&] { ++arrived; });
  ASSERT_NE(fade, nullptr);
  // The icon removes itself on arrival, so it is followed through a Ref and not through fade.
  Ref<Object> icon(fade->gameObject());
  // Checks on both sides of the arrival: nothing at 0.5 s, one call by 1.2 s, and still one at 1.7
  // s.
  w_->Seconds(0.5);
  EXPECT_EQ(arrived, 0);
  w_->Seconds(0.7);
  EXPECT_EQ(arrived, 1) << "about one second";
  EXPECT_FALSE(icon);
  w_->Seconds(0.5);
  EXPECT_EQ(arrived, 1);
}

TEST_F(LevelUi, StartPanelIgnoresATapOnTheShopButtonAndStartsOnAnyOtherTap) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  // A stand-in shop panel for the skins button to open.
  Object* shop = Object::Create("StandInShop");
  shop->SetActive(false);
  auto* shopButton = Get<ButtonShop>("CanvasLevel/PanelStart/SafeAreaGroup/ButtonShop");
  ASSERT_NE(shopButton, nullptr);
  // Replaces the button's target before the tap, so that the tap opens this object.
  shopButton->m_panelShop = shop;
  Object* start = Object::Find("CanvasLevel/PanelStart");
  ASSERT_NE(start, nullptr);
  TapOn("CanvasLevel/PanelStart/SafeAreaGroup/ButtonShop");
  EXPECT_TRUE(shop->activeSelf()) << "the shop opens";
  EXPECT_TRUE(start->activeSelf()) << "and the run does not start";
  // This test installs no ad service, which is what makes it the offline case.
  EXPECT_FALSE(Get<ui::Image>("CanvasLevel/PanelStart/SafeAreaGroup/MoreGamesStrip")->enabled())
      << "offline the more-games frame stays hidden";
  TapAt({270, 600});
  EXPECT_FALSE(start->activeSelf()) << "a tap elsewhere starts the run";
}

TEST_F(LevelUi, LosingFocusPausesAndTheReturnResumesOnlyThatPause) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  OpenLevel();
  App* app = App::instance;
  Engine& e = Engine::Get();
  // The focus event is raised directly and handled during the call, so no frame is needed before
  // the check.
  e.onFocusChanged().Invoke(false);
  EXPECT_TRUE(app->isPause());
  e.onFocusChanged().Invoke(true);
  EXPECT_FALSE(app->isPause());
  // A pause held by someone else (an ad) is left alone.
  app->SetPause(true, true, false);
  // The game is already paused when the focus goes, so this loss adds no pause of its own and the
  // return has none to end.
  e.onFocusChanged().Invoke(false);
  e.onFocusChanged().Invoke(true);
  EXPECT_TRUE(app->isPause());
  // Releases the pause taken above, so the world is not torn down while paused.
  app->SetPause(false, true, false);
}

TEST_F(LevelUi, LuxuryCarShowsOnceTheRunStartsAndIsTakenOnceForAVideo) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  StandInServices ads;
  ScopedGameServices on(&ads);
  OpenLevel();
  Object* car = Object::Find("CanvasLevel/PanelLevel/SafeAreaGroup/ButtonLuxuryCar");
  EXPECT_EQ(car, nullptr) << "hidden before the run";
  auto* player = Get<Player>("Level/Player");
  ASSERT_NE(player, nullptr);
  // Any tap outside the shop button starts the run, and the car offer appears only with it.
  TapAt({270, 600});
  w_->Frames(2);
  ASSERT_TRUE(player->isStarting());
  ASSERT_NE(Object::Find("CanvasLevel/PanelLevel/SafeAreaGroup/ButtonLuxuryCar"), nullptr) << "shown once running";

  ads.fill = false;
  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/ButtonLuxuryCar");
  EXPECT_NE(Object::Find("CanvasLevel/PanelLevel/SafeAreaGroup/ButtonLuxuryCar"), nullptr) << "no video: still offered";
  EXPECT_FALSE(App::instance->isPause()) << "and the game runs on";
  EXPECT_FALSE(player->hasCar());

  ads.fill = true;
  TapOn("CanvasLevel/PanelLevel/SafeAreaGroup/ButtonLuxuryCar");
  // The character keeps running during the frames of the tap and may die in them, so either
  // outcome is accepted.
  EXPECT_TRUE(player->hasCar() || player->isDead()) << "the car is given";
  EXPECT_FALSE(App::instance->isPause()) << "the video's pause ends with it";
  EXPECT_TRUE(Get<PanelLevel>("CanvasLevel/PanelLevel")->isUsedLuxuryCar());
  // Time for the button to leave the screen after its use.
  w_->Seconds(1);
  EXPECT_EQ(Object::Find("CanvasLevel/PanelLevel/SafeAreaGroup/ButtonLuxuryCar"), nullptr) << "never again this level";
  EXPECT_TRUE(ads.Marked(AdsBridge::OnPanelLevelClickButtonLuxuryCar, -1));
}

TEST_F(LevelUi, ProgressBarFollowsTheCharacterWithinThisVictoryStep) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  // Written before OpenLevel because the bar takes its start value from this count when the level
  // starts.
  Prefs::SetInt("PanelVictory_VictoryCount", 2);  // the third level of a four-victory cycle
  OpenLevel();
  auto* bar = Get<ui::Image>("CanvasLevel/PanelLevel/SafeAreaGroup/LevelProgressGroup/Track/Fill");
  ASSERT_NE(bar, nullptr);
  const int level = game()->levelNumber();
  // Two victories already lie in this cycle, so the first node is two levels back: on level 7,
  // Node0 shows 5 and Node2 shows 7.
  EXPECT_EQ(Get<ui::Text>("CanvasLevel/PanelLevel/SafeAreaGroup/LevelProgressGroup/Node0/Text")->text,
            std::to_string(level - 2));
  EXPECT_EQ(Get<ui::Text>("CanvasLevel/PanelLevel/SafeAreaGroup/LevelProgressGroup/Node2/Text")->text,
            std::to_string(level));
  EXPECT_NEAR(bar->fillAmount(), 0.56f, 1e-4f) << "starts at this step's value";
  auto* player = Get<Player>("Level/Player");
  ASSERT_NE(player, nullptr);
  TapAt({270, 600});
  float last = bar->fillAmount();
  // At most 10 x 0.3 = 3 s of running. It stops early if the character dies, since the bar follows
  // the character.
  for (int i = 0; i < 10 && !player->isDead(); ++i) {
    w_->Seconds(0.3);
    // The small tolerance allows for float rounding while the bar stands still.
    EXPECT_GE(bar->fillAmount(), last - 1e-5f) << "never goes back";
    last = bar->fillAmount();
  }
  EXPECT_GT(last, 0.56f) << "the character ran forward";
  // The third step ends at 3 x 25 % = 75 %; running alone must not carry the bar into the next
  // step.
  EXPECT_LE(last, 0.75f);
}

}  // namespace
}  // namespace game
