/*
 * Checks loading and unloading of scenes, both at once and in the background. MakeContent writes a
 * small content folder with two scenes and a template, and a TestWorld is then started on it.
 * Tests load scenes through SceneManager and look objects up by name or path to see what exists at
 * that moment. The background tests step frames by hand, because an operation's progress and
 * completion are tied to the frame loop. The folder must be written before the world or the load
 * that reads it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/content.h"
#include "engine/core/scene.h"
#include "recorder.h"
#include "test_world.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;

namespace {

// A content folder with two scenes and a template, written per test.
std::string MakeContent(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/scenes");
  fs::create_directories(dir + "/templates");
  // The position in this list is the build index: One gets 0 and Two gets 1. The same scene can be
  // loaded as "Scenes/Two" or just "Two".
  std::ofstream(dir + "/settings.json") << R"({"scenes": ["Scenes/One", "Scenes/Two"]})";
  std::ofstream(dir + "/scenes/One.json")
      << R"({"objects": [{"name": "Keeper", "components": [{"type": "Recorder"}]}, {"name": "Thing"}]})";
  // Rose comes from the template, while its name and position are given by the scene.
  std::ofstream(dir + "/scenes/Two.json")
      << R"({"objects": [{"name": "Level", "children": [{"name": "Rose", "template": "Rose", "position": [0, 1, 0]}]}]})";
  // m_target is a path inside the template, so each instance has to resolve it to its own Petal.
  std::ofstream(dir + "/templates/Rose.json")
      << R"({"root": {"name": "Rose", "tag": "Rose", "components": [{"type": "Recorder", "m_target": "Petal"}],
             "children": [{"name": "Petal"}]}})";
  return dir;
}

// Loads One alone, adds Two beside it, then replaces both with a fresh Two.
TEST(Scenes, LoadAtOnceSingleAndAdditiveWithBuildIndices) {
  engine::test::ExpectLog("LoadScene: cannot load scene \"Scenes/Missing\": file not found: ");
  engine::test::ExpectLog("LoadScene: \"../../etc/passwd\" is not a valid scene name");
  RegisterTestTypes();
  std::string dir = (std::filesystem::temp_directory_path() / ("runner-scenes-" + std::to_string(getpid()))).string();
  // MakeContent runs while the argument is built, so the files exist before the world starts.
  TestWorld w({.contentDir = MakeContent(dir)});
  int loaded = 0;
  // Counts finished loads. Three succeed before the check: One, the additive Two and the single
  // Two.
  SceneManager::sceneLoaded().Add([&](Scene*, LoadSceneMode) { ++loaded; });
  Scene* one = SceneManager::LoadScene("Scenes/One", LoadSceneMode::Single);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->buildIndex(), 0);
  EXPECT_EQ(SceneManager::GetActiveScene(), one);
  // Marks Keeper to survive the single load below, which removes its neighbour Thing from the same
  // scene.
  Object::DontDestroyOnLoad(Object::Find("Keeper"));
  Scene* two = SceneManager::LoadScene("Two", LoadSceneMode::Additive);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->buildIndex(), 1);
  EXPECT_EQ(SceneManager::GetActiveScene(), one) << "additive loads keep the active scene";
  Object* rose = Object::Find("Level/Rose");
  ASSERT_NE(rose, nullptr);
  EXPECT_EQ(rose->tag(), "Rose");
  EXPECT_EQ(rose->GetComponent<Recorder>()->m_target.get(), Object::Find("Level/Rose/Petal"))
      << "template references remapped into the instance";
  SceneManager::LoadScene("Two", LoadSceneMode::Single);
  // Gives the replaced scenes' objects a frame to be flushed before Find is asked about them.
  w.Frames(1);
  EXPECT_EQ(Object::Find("Thing"), nullptr);
  EXPECT_NE(Object::Find("Keeper"), nullptr) << "kept alive across scene changes";
  EXPECT_EQ(loaded, 3);
  EXPECT_EQ(SceneManager::LoadScene("Scenes/Missing"), nullptr);
  // A name that climbs out of the content folder is refused as a name, with a different message
  // from the one for a missing file.
  EXPECT_EQ(SceneManager::LoadScene("../../etc/passwd"), nullptr);
  std::filesystem::remove_all(dir);
}

// With a fixed frame time the frame a background load finishes on must not depend on the
// machine's speed (replays and reports compare runs frame by frame): it is the next step.
TEST(Scenes, BackgroundLoadFinishesOnTheNextFrameWhenFramesAreTheClock) {
  RegisterTestTypes();
  std::string dir = (std::filesystem::temp_directory_path() / ("runner-scenes-big-" + std::to_string(getpid()))).string();
  MakeContent(dir);
  {
    // Replaces the small Two.json. The block closes the stream, so the whole text is written
    // before the load starts.
    std::ofstream big(dir + "/scenes/Two.json");  // large enough that parsing takes many frames' worth of time
    big << R"({"objects": [)";
    // Writes objects O0 to O19999, with a comma before each one but the first. Finding the last
    // one later shows that the whole file was loaded.
    for (int i = 0; i < 20000; ++i) big << (i ? "," : "") << R"({"name": "O)" << i << R"(", "position": [1, 2, 3]})";
    big << "]}";
  }
  TestWorld w({.contentDir = dir});
  auto op = SceneManager::LoadSceneAsync("Scenes/Two", LoadSceneMode::Additive);
  // A single frame has to be enough, however long the parsing takes in real time.
  w.Frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_NE(Object::Find("O19999"), nullptr);
  std::filesystem::remove_all(dir);
}

// Parsing may go on while activation is held back, but no object of the scene appears until it is
// allowed.
TEST(Scenes, BackgroundLoadStopsAtNinetyPercentUntilActivationIsAllowed) {
  RegisterTestTypes();
  std::string dir = (std::filesystem::temp_directory_path() / ("runner-scenes2-" + std::to_string(getpid()))).string();
  TestWorld w({.contentDir = MakeContent(dir)});
  auto op = SceneManager::LoadSceneAsync("Scenes/Two", LoadSceneMode::Additive);
  // Must be cleared before a frame runs, or the load could finish on that frame.
  op->allowSceneActivation = false;
  bool completed = false;
  op->completed.Add([&](AsyncOperation*) { completed = true; });
  // The worker may already have parsed the file: progress is somewhere in 0..0.9, never more.
  EXPECT_GE(op->progress(), 0.0f);
  EXPECT_LE(op->progress(), 0.9f);
  // Real time is needed for the worker to parse, hence the sleep. The 500-round cap turns a stuck
  // load into a failed check instead of a hang.
  for (int i = 0; i < 500 && op->progress() < 0.9f; ++i) {
    w.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  // Extra frames show that the operation really waits at 0.9 and was not just caught passing
  // through.
  w.Frames(5);
  EXPECT_FALSE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_EQ(Object::Find("Level"), nullptr);
  op->allowSceneActivation = true;
  // One frame after permission the scene is active, the callback has run and progress jumps from
  // 0.9 to 1.
  w.Frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(completed);
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  ASSERT_NE(Object::Find("Level/Rose"), nullptr);
  // Unload in the background: gone after the next scene step.
  auto un = SceneManager::UnloadSceneAsync(op->scene());
  ASSERT_NE(un, nullptr);
  // The request alone does not finish the unload; the frame below does.
  EXPECT_FALSE(un->isDone());
  w.Frames(1);
  EXPECT_TRUE(un->isDone());
  EXPECT_EQ(Object::Find("Level"), nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
