/*
 * Starts the whole game from its start scene and follows the level number, the saved counters and
 * the loaded scenes. Each test creates an AppWorld, puts any stored values into Prefs, and only
 * then loads Scenes/Start, because the game takes its state from the store while starting up.
 * Frames then run until the level is present, after which the Game object is driven through next,
 * skip and restart. Every level number uses the same scene, Scenes/Level_0, so progress shows in
 * the counters and not in the scene name.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "app_world.h"
#include "engine/core/scene.h"
#include "engine/prefs/prefs.h"
#include "framework/app/app.h"
#include "framework/app/debug_helper.h"
#include "game/flow/game.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using framework::App;
using game::Game;

namespace {

// Runs frames until the level scene is there (background loads finish on a worker thread).
bool WaitForLevel(TestWorld& w, int maxFrames = 600) {
  for (int i = 0; i < maxFrames; ++i) {
    w.Frames(1);
    Scene* s = SceneManager::GetSceneByName("Scenes/Level_0");
    // Both conditions are needed: a scene can be listed before its load has finished, and the
    // Level object is what the tests go on to use.
    if (s && s->isLoaded() && Object::Find("Level")) {
      w.Frames(1);  // the level's Start registers it with the game root
      return true;
    }
    // Frames here run faster than real time, so without this pause all of them could be used up
    // before the worker thread finishes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Gives null as long as no App exists, so a test can assert on the result.
Game* TheGame() { return App::instance ? App::instance->GetGame<Game>() : nullptr; }

TEST(Game, FreshStoreOpensLevelOneAndCreatesTheBalance) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  AppWorld w;
  ASSERT_NE(SceneManager::LoadScene("Scenes/Start", LoadSceneMode::Single), nullptr);
  ASSERT_TRUE(WaitForLevel(w));
  Game* g = TheGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->levelNumber(), 1);
  EXPECT_TRUE(Prefs::HasKey("Game_roseCount"));
  // The default of -1 differs from the expected 0, so this tells a stored zero from a missing key.
  EXPECT_EQ(Prefs::GetInt("Game_roseCount", -1), 0);
  EXPECT_EQ(Prefs::GetInt("ApplicationOpenCount"), 1);
  EXPECT_NE(g->currentLevel(), nullptr) << "the level controller registers itself";
  EXPECT_EQ(SceneManager::GetActiveScene()->path(), "Scenes/Level_0");
  EXPECT_FALSE(Object::Find("StartCamera")) << "the start camera is off while another scene is active";
  // The debug overlay's add-money button adds exactly 1000 to the saved balance.
  App::instance->debugHelper()->AddMoneys();
  EXPECT_EQ(g->roseCount(), 1000);
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), 1000);
}

// Stored counters at the top of the int range saturate instead of wrapping to negative values.
TEST(Game, CountersAtTheirMaximumSaturate) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  AppWorld w;
  // Written before the start scene loads, since the open count is raised and the level number
  // worked out during startup. Adding 1 to INT_MAX would overflow a signed int.
  Prefs::SetInt("ApplicationOpenCount", INT_MAX);
  Prefs::SetInt("Game_victoryLevelNumber", INT_MAX);
  ASSERT_NE(SceneManager::LoadScene("Scenes/Start", LoadSceneMode::Single), nullptr);
  ASSERT_TRUE(WaitForLevel(w));
  EXPECT_EQ(Prefs::GetInt("ApplicationOpenCount"), INT_MAX);
  EXPECT_EQ(TheGame()->levelNumber(), INT_MAX);
  // Moving on is a second place where the level number grows, so it has to stop at the maximum as
  // well.
  TheGame()->NextLevel(SceneManager::GetSceneByName("Scenes/Level_0"));
  ASSERT_TRUE(WaitForLevel(w));
  EXPECT_EQ(TheGame()->levelNumber(), INT_MAX);
}

TEST(Game, UsedStoreResumesAfterTheLastLevelPassedAndNavigates) {
  engine::test::ExpectLog("is missing; those pieces are left out");
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  AppWorld w;
  // The store holds the last level passed, and play resumes one further on: 7 gives level 8.
  Prefs::SetInt("Game_victoryLevelNumber", 7);
  Prefs::SetInt("Game_roseCount", 42);
  Prefs::SetInt("Game_treasureChestKeyCount", 2);
  ASSERT_NE(SceneManager::LoadScene("Scenes/Start", LoadSceneMode::Single), nullptr);
  ASSERT_TRUE(WaitForLevel(w));
  Game* g = TheGame();
  EXPECT_EQ(g->levelNumber(), 8);
  EXPECT_EQ(g->roseCount(), 42);
  EXPECT_EQ(g->treasureChestKeyCount(), 2);

  // Looks the scene up anew for each call, because every move to a level replaces the scene and an
  // earlier pointer would no longer be valid.
  auto levelScene = [] { return SceneManager::GetSceneByName("Scenes/Level_0"); };
  g->NextLevel(levelScene());
  ASSERT_TRUE(WaitForLevel(w));
  EXPECT_EQ(g->levelNumber(), 9);
  EXPECT_EQ(Prefs::GetInt("Game_victoryLevelNumber"), 7) << "next alone does not store a victory";
  int levelScenes = 0;
  // Counts by path, since a lookup by name would return one scene even if the old copy were still
  // loaded beside the new one.
  for (int i = 0; i < SceneManager::sceneCount(); ++i) levelScenes += SceneManager::GetSceneAt(i)->path() == "Scenes/Level_0";
  EXPECT_EQ(levelScenes, 1) << "the old level scene was unloaded";

  // The current level is 9, so skipping stores 9 as passed and opens 10, whereas the plain next
  // above left the stored 7 alone.
  g->SkipCurrentLevel(levelScene());
  ASSERT_TRUE(WaitForLevel(w));
  EXPECT_EQ(Prefs::GetInt("Game_victoryLevelNumber"), 9) << "skipping stores the level as passed";
  EXPECT_EQ(g->levelNumber(), 10);

  g->SetRoseCount(50, true);
  g->RestartCurrentLevel(levelScene());
  ASSERT_TRUE(WaitForLevel(w));
  // A restart reloads the scene but changes neither the level number nor the balance.
  EXPECT_EQ(g->levelNumber(), 10);
  EXPECT_EQ(g->roseCount(), 50);
}

TEST(Game, DebugStartLoadsNoLevel) {
  AppWorld w;
  // The load returns with the App object already created but its Start not yet run, which leaves
  // room to set the switch before the first frame.
  Scene* s = SceneManager::LoadScene("Scenes/Start", LoadSceneMode::Single);
  ASSERT_NE(s, nullptr);
  // Turning the debug switch on before Start runs (the scene file would set it).
  App::instance->m_isDebug = true;
  w.Frames(30);
  EXPECT_EQ(SceneManager::GetSceneByName("Scenes/Level_0"), nullptr);
  EXPECT_NE(TheGame()->m_bgAudioSource.get(), nullptr) << "the music still starts";
}

}  // namespace
