// The runtime's wiring of the game to its services, run as the runner runs it (headless, scripted
// input, the simulated platform): the level-start mark, the start of analytics and ads, the back
// key's quit dialog, the resume check, the music held during a level load, and the first level's
// assets loaded ahead while the first scene holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "engine/platform/analytics_sdk.h"
#include "engine/platform/module.h"
#include "framework/app/app.h"
#include "engine/ui/graphics.h"
#include "framework/app/loading.h"
#include "game/flow/game.h"
#include "runtime.h"
#include "services/ads/ads_manager.h"
#include "test_log.h"

namespace {

using engine::SceneManager;

// Log lines that contain `part`, written while the object lives.
struct LinesWith {
  // The listener captures this, so the object must stay where it was made; a copy or a move would
  // leave the listener with the old address.
  explicit LinesWith(std::string part) : part_(std::move(part)) {
    id_ = engine::Log::AddListener([this](const std::string& m, const std::string&, engine::LogType) {
      if (m.find(part_) != std::string::npos) lines.push_back(m);
    });
  }
  // Must come before the members go, since the listener writes to lines and reads part_.
  ~LinesWith() { engine::Log::RemoveListener(id_); }
  std::vector<std::string> lines;

 private:
  std::string part_;
  int id_ = 0;
};

// Builds a whole runtime for each test, with a data folder of its own. A derived fixture can pass
// further settings through the constructor.
class RuntimeTest : public ::testing::Test {
 protected:
  explicit RuntimeTest(std::vector<std::string> settings = {}) {
    // The level scene's pieces that the content does not have yet.
    engine::test::ExpectLog("is missing; those pieces are left out");
    engine::test::ExpectLog("cannot be loaded, that piece is left out");
    // Done here and again after the runtime is gone, so no test starts with the ads manager of the
    // one before.
    AdsManager::ResetInstance();
    // Process id and counter keep folders apart between parallel processes and between tests in
    // one process. The folder is still cleared first, as an old run may have had the same id.
    static int counter = 0;
    dataDir_ = (std::filesystem::temp_directory_path() /
                ("runner-runtime-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                   .string();
    std::filesystem::remove_all(dataDir_);
    app::RuntimeOptions o;
    o.engine.headless = true;
    o.engine.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
    o.engine.dataDir = dataDir_;
    // Each frame counts as 0.02 s of game time, however long it really takes.
    o.engine.fixedFrameDt = 0.02;
    o.engine.seed = 7;
    o.engine.writeLogFile = false;
    o.engine.settingOverrides = {"ads.sim.loadDelay=1", "ads.sim.fillRate=1", "ads.ids.banner=\"\""};
    // Placed after the defaults, so a fixture's own settings come later in the list.
    o.engine.settingOverrides.insert(o.engine.settingOverrides.end(), settings.begin(), settings.end());
    o.scriptedInput = true;
    rt_.emplace(o);
  }
  ~RuntimeTest() override {
    // The runtime goes first, as it uses the data folder that is deleted below.
    rt_.reset();
    AdsManager::ResetInstance();
    // With an error code, a failed delete does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }

  engine::Engine& e() { return rt_->engine(); }
  engine::platform::PlatformSystem& platform() {
    return *static_cast<engine::platform::PlatformSystem*>(e().subsystem(engine::SubsystemSlot::Platform));
  }
  engine::ScriptedInput& input() {
    return *static_cast<engine::InputSystem*>(e().subsystem(engine::SubsystemSlot::Input))->scripted();
  }
  // Null until the first scene has created the App root, so tests call Start() before using it.
  game::Game* TheGame() { return framework::App::instance ? framework::App::instance->GetGame<game::Game>() : nullptr; }
  engine::AudioSource* Music() {
    game::Game* g = TheGame();
    return g ? g->m_bgAudioSource.get() : nullptr;
  }
  // False both when the scene is unknown and when it is still loading.
  static bool LevelLoaded() {
    engine::Scene* s = SceneManager::GetSceneByName("Scenes/Level_0");
    return s && s->isLoaded();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Lets the SDK threads catch up before each frame, so results do not hang on thread timing.
      platform().SyncSdks();
      e().RunFrame();
    }
  }
  // Runs frames until `done` holds (the level scene loads on a worker thread); false after 600.
  bool RunUntil(const std::function<bool()>& done) {
    // The condition is tested before each frame, so one that already holds runs none. The test
    // after the loop covers the 600th frame.
    for (int i = 0; i < 600; ++i) {
      if (done()) return true;
      Frames(1);
      // Frames can pass faster than the worker thread loads; the pause gives it real time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // False when the first scene does not load or brings no game root. Tests that listen for
  // start-up events must set up their listeners before this call.
  bool Start() {
    if (!rt_->LoadFirstScene("")) return false;
    Frames(1);  // the game root's start: music, the first level request, the services
    return TheGame() != nullptr;
  }

  std::string dataDir_;
  std::optional<app::Runtime> rt_;
};

// Names, active flags, component types and positions of an object tree, one line per object.
void DumpTree(engine::Object* o, const std::string& indent, std::string& out) {
  const engine::Transform& t = o->transform();
  out += indent + o->name() + (o->activeSelf() ? "" : " (off)");
  for (auto& c : o->components()) out += " " + c->type().name;
  char pos[64];
  std::snprintf(pos, sizeof pos, " @%.3f,%.3f,%.3f", t.localPosition().x, t.localPosition().y, t.localPosition().z);
  out += pos;
  out += "\n";
  for (int i = 0; i < t.childCount(); ++i) DumpTree(t.GetChild(i)->gameObject(), indent + " ", out);
}

// The first level as it is built on start, the loading frames before it and the bar's progress.
struct FirstLevel {
  std::string tree;
  int loadingFrames = 0;
  std::vector<float> bar;
  bool canvasCachedBefore = false;  // the level's interface template was built before the level
};

// One game started with its settings; two of them run one after the other in one test.
class FirstLevelTest : public RuntimeTest {
 public:
  explicit FirstLevelTest(std::vector<std::string> settings) : RuntimeTest(std::move(settings)) {}
  void TestBody() override {}
  FirstLevel Run() {
    FirstLevel r;
    EXPECT_TRUE(Start());
    framework::SceneLoader* loader = framework::App::instance->sceneLoader();
    engine::ui::Image* barFill = nullptr;
    if (auto* bar = loader ? loader->m_panelProgressbar.get() : nullptr) barFill = bar->m_imageMid.get();
    while (!LevelLoaded() && r.loadingFrames < 600) {
      r.canvasCachedBefore = e().assets().IsCached(typeid(engine::Template), "CanvasLevel");
      if (barFill) r.bar.push_back(barFill->fillAmount());
      Frames(1);
      ++r.loadingFrames;
    }
    engine::Scene* level = SceneManager::GetSceneByName("Scenes/Level_0");
    EXPECT_NE(level, nullptr);
    if (level)
      for (auto& root : level->rootObjects()) DumpTree(root.get(), "", r.tree);
    return r;
  }
};
struct WarmFirstLevel : FirstLevelTest {
  WarmFirstLevel() : FirstLevelTest({}) {}
};
struct ColdFirstLevel : FirstLevelTest {
  ColdFirstLevel() : FirstLevelTest({"game.warmFirstLevel=false"}) {}
};

// The level built from the warmed caches is the level built without them, object for object.
TEST(FirstLevel, LoadingAheadBuildsTheSameLevelWithTheBarShowingTheWork) {
  FirstLevel warm, cold;
  {
    WarmFirstLevel t;
    warm = t.Run();
  }
  {
    ColdFirstLevel t;
    cold = t.Run();
  }
  EXPECT_GT(std::count(cold.tree.begin(), cold.tree.end(), '\n'), 100) << "the level with its generated pieces";
  EXPECT_EQ(warm.tree, cold.tree);
  EXPECT_FALSE(cold.canvasCachedBefore);
  EXPECT_TRUE(warm.canvasCachedBefore) << "the level's templates are built before the frame that builds the level";
  EXPECT_GT(warm.loadingFrames, cold.loadingFrames + 10) << "the work is spread over frames";
  EXPECT_LT(warm.loadingFrames, 250) << "and done within the logo screen's 5 s";
  // The bar moves forward through the loading and never back.
  int rises = 0;
  for (size_t i = 1; i < warm.bar.size(); ++i) {
    EXPECT_GE(warm.bar[i], warm.bar[i - 1]) << "frame " << i;
    rises += warm.bar[i] > warm.bar[i - 1];
  }
  EXPECT_GE(rises, 10) << "the bar shows progress, not a jump";
}

TEST_F(RuntimeTest, StartMarksTheLevelAndStartsAnalyticsAndAds) {
  // Made before Start(), because the first mark is written during it.
  LinesWith marks("== 标记打点: info:LevelStart");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(RunUntil(LevelLoaded));
  // Compares the whole list, so a second mark for the same level would fail as well.
  EXPECT_EQ(marks.lines, (std::vector<std::string>{"== 标记打点: info:LevelStart, id:1 "}));
  ASSERT_NE(AdsManager::instance().adNetwork(), nullptr) << "the ads manager was started";
  EXPECT_EQ(platform().ads().loadsStarted(engine::platform::AdFormat::Rewarded), 1) << "and caches a rewarded video";
  EXPECT_EQ(platform().analytics().checks(), 1) << "the analytics SDK was started";
  EXPECT_TRUE(RunUntil([this] { return platform().analytics().available(); })) << "and came up";
  // Each change of level marks the new one.
  TheGame()->NextLevel(SceneManager::GetSceneByName("Scenes/Level_0"));
  // No frame runs in between: the mark is written within NextLevel itself.
  EXPECT_EQ(marks.lines.back(), "== 标记打点: info:LevelStart, id:2 ");
}

TEST_F(RuntimeTest, BackKeyAsksTheHostAndOnlyOkQuits) {
  ASSERT_TRUE(Start());
  // Press in the next frame, release in the one after, then one frame more. The dialog opens on
  // release.
  auto pressBack = [this] {
    input().PressKey(input().nextFrame(), engine::KeyCode::Escape);
    input().ReleaseKey(input().nextFrame() + 1, engine::KeyCode::Escape);
    Frames(3);
  };
  pressBack();
  ASSERT_EQ(platform().host().openDialogCount(), 1u) << "releasing back opens the quit dialog once";
  EXPECT_TRUE(platform().PressDialogCancel());
  Frames(3);
  EXPECT_FALSE(e().quitRequested()) << "Cancel leaves the game running";
  pressBack();
  // Counts open dialogs, so 1 also shows that the cancelled one is closed.
  ASSERT_EQ(platform().host().openDialogCount(), 1u) << "a new dialog for the second press";
  EXPECT_TRUE(platform().PressDialogOk());
  Frames(3);
  EXPECT_TRUE(e().quitRequested());
}

TEST_F(RuntimeTest, ComingBackToTheForegroundAsksTheAdsForTheResumeCheck) {
  ASSERT_TRUE(Start());
  // Made after Start(), so that only lines from the pause and the return are counted.
  LinesWith checks("======OnAppActive");
  e().SetApplicationPaused(true);
  Frames(2);
  EXPECT_TRUE(checks.lines.empty()) << "going to the background does nothing";
  e().SetApplicationPaused(false);
  Frames(2);
  EXPECT_EQ(checks.lines.size(), 1u);
}

// Round 0 watches the load that Start() requests, round 1 the one from NextLevel. In both, the
// music must be paused before every frame until the scene is in.
TEST_F(RuntimeTest, MusicIsHeldFromTheLevelRequestUntilItsSceneHasLoaded) {
  int levelLoads = 0;
  // Added before Start() so the first load is not missed. Other scenes raise the event too, hence
  // the path test.
  engine::EventId id = SceneManager::sceneLoaded().Add([&](engine::Scene* s, engine::LoadSceneMode) {
    if (s->path() == "Scenes/Level_0") ++levelLoads;
  });
  ASSERT_TRUE(Start());
  ASSERT_NE(Music(), nullptr) << "the first scene gives the game root its music";
  for (int round = 0; round < 2; ++round) {
    if (round == 1) TheGame()->NextLevel(SceneManager::GetSceneByName("Scenes/Level_0"));
    // From the request on, every frame before the scene is in has the music paused.
    int loadingFrames = 0;
    // levelLoads equals round until this round's load is in. The limit ends the loop if it never
    // comes, and the assertion below then fails.
    while (levelLoads == round && loadingFrames < 600) {
      EXPECT_TRUE(Music()->isPaused()) << "round " << round << ", frame " << loadingFrames << " of the load";
      Frames(1);
      ++loadingFrames;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(levelLoads, round + 1);
    EXPECT_FALSE(Music()->isPaused()) << "round " << round << ": the music plays on once the level is in";
    Frames(1);
    EXPECT_TRUE(Music()->isPlaying());
  }
  // The callback refers to the local levelLoads, so it is removed before that variable goes.
  SceneManager::sceneLoaded().Remove(id);
}

}  // namespace
