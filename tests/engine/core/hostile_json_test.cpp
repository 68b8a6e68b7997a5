// JSON nested far deeper than any content needs is refused with the file named, before any
// code recurses over it: no stack overflow, and a user's broken settings file never stops the
// game from starting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/content.h"
#include "engine/core/json_limits.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "test_log.h"
#include "test_world.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Builds depth copies of open, then inside, then depth copies of close, so Nested("[", "]", 2)
// gives "[[1]]". The reserve is exact for one-character brackets; longer openers make the string
// grow as needed.
std::string Nested(const char* open, const char* close, int depth, const std::string& inside = "1") {
  std::string s;
  s.reserve(depth * 2 + inside.size());
  for (int i = 0; i < depth; ++i) s += open;
  s += inside;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Depth is the largest number of brackets open at the same time. In the first row the outer
// object, the list, the inner object and the empty list make 4. The million-bracket row expects
// the limit plus one, which a scan that counted to the end of the text would not return.
TEST(HostileJson, NestingDepthIgnoresStringsAndStopsAtTheLimit) {
  struct Row {
    std::string text;
    int depth;
    const char* why;
  } rows[] = {
      {R"({"a": [1, {"b": []}]})", 4, "objects and lists both count"},
      {R"({"a": "[[[[[[{{{{"})", 1, "brackets inside strings do not count"},
      {R"({"a": "\"[[[[", "b": [[]]})", 3, "an escaped quote does not end the string"},
      {Nested("[", "]", 1000000), kMaxJsonDepth + 1, "the scan stops just past the limit"},
      {"", 0, "empty text"},
  };
  // The reason text is printed on failure, since the row itself carries no name.
  for (const Row& r : rows) EXPECT_EQ(JsonNestingDepth(r.text), r.depth) << r.why;
}

// Three readers get too-deep input in turn: the scene loader, the content file reader and the
// settings merge.
TEST(HostileJson, DeepFilesAreRefusedByEveryReader) {
  test::ExpectLog("LoadSceneFromText: \"Deep\" is nested more than 128 levels deep");
  test::ExpectLog("Settings: settings.json is nested more than 128 levels deep (skipped)");
  test::TestWorld w;
  // Each repeat opens an object and a list, so 20,000 repeats nest about 40,000 brackets deep.
  const std::string deepChildren =
      R"({"objects": [)" + Nested(R"({"name": "x", "children": [)", "]}", 20000, R"({"name": "leaf"})") + "]}";
  // Taken before the load, so the later comparison shows that the refusal itself was logged as an
  // error.
  int errors = Log::Count(LogType::Error);
  EXPECT_EQ(SceneManager::LoadSceneFromText("Deep", deepChildren), nullptr) << "scene children 20,000 deep";
  EXPECT_GT(Log::Count(LogType::Error), errors);

  // The process id keeps parallel test processes from sharing the file.
  const fs::path file = fs::temp_directory_path() / ("deep-" + std::to_string(::getpid()) + ".json");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // reader opens it.
  std::ofstream(file) << Nested("[", "]", 450000);  // about 900 KB
  Json doc;
  std::string error;
  EXPECT_FALSE(ContentLoader::ReadJsonFile(file.string(), doc, error));
  EXPECT_NE(error.find("nested more than"), std::string::npos) << error;
  EXPECT_NE(error.find(file.string()), std::string::npos) << "the file is named: " << error;
  fs::remove(file);

  // The same object takes the refused text and then the good one, which shows that a refusal
  // leaves it usable.
  Settings settings;
  EXPECT_FALSE(settings.MergeJson(R"({"a": )" + Nested("{\"b\": ", "}", 450000) + "}", "settings.json"));
  EXPECT_TRUE(settings.MergeJson(R"({"ok": {"fine": 1}})", "settings.json")) << "a later good file still merges";
  EXPECT_EQ(settings.GetInt("ok.fine"), 1);
}

// The user's own settings file nested ~900 KB deep: the engine starts with the defaults.
TEST(HostileJson, ADeepUserSettingsFileDoesNotStopTheStart) {
  // Stands in for the user's data folder; the engine finds settings.json there through dataDir.
  const fs::path data = fs::temp_directory_path() / ("deep-settings-" + std::to_string(::getpid()));
  fs::create_directories(data);
  std::ofstream(data / "settings.json") << Nested("{\"a\":", "}", 150000);  // about 750 KB, under the size limit
  test::ExpectLog("settings.json: nested more than 128 levels deep (skipped)");
  int warnings = Log::Count(LogType::Warning);
  EngineConfig c;
  c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  c.dataDir = data.string();
  c.headless = true;
  c.writeLogFile = false;
  {
    // The engine lives in an inner block, so it is shut down before its data folder is deleted
    // below.
    Engine e(c);
    EXPECT_TRUE(e.settings().Has("app.firstScene")) << "the content defaults are there";
  }
  EXPECT_GT(Log::Count(LogType::Warning), warnings);
  fs::remove_all(data);
}

}  // namespace
