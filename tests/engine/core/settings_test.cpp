/*
 * Checks how settings from several sources are layered and how unusable values fall back. The test
 * writes a content file and a user file, sets an environment variable and passes flags to Load,
 * then reads the merged result with the typed getters. A getter returns the caller's default when
 * the key is missing or its value does not fit the type.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/settings.h"
#include "test_log.h"

using namespace engine;

TEST(Settings, PrecedenceFileUserEnvironmentFlags) {
  engine::test::ExpectLog("Settings: --set \"broken\" is not KEY=VALUE (skipped)");
  engine::test::ExpectLog("Settings: \"a.c\" is not an integer; using 3");
  engine::test::ExpectLog("Settings: malformed JSON in ");
  engine::test::ExpectLog("Settings: \"range.v\" is not an integer; using -1");
  engine::test::ExpectLog("Settings: \"range.v\" is not a number; using -1");
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / ("runner-settings-" + std::to_string(getpid()))).string();
  fs::create_directories(dir + "/content");
  fs::create_directories(dir + "/data");
  std::ofstream(dir + "/content/settings.json") << R"({"a": {"b": 1, "c": "x", "d": 5}, "list": ["p", "q"]})";
  std::ofstream(dir + "/data/settings.json") << R"({"a": {"c": "user"}})";
  // The double underscore in the variable's name stands for the dot, so this sets a.d.
  setenv("RUNNER_SET_a__d", "7", 1);
  Settings s;
  // Later sources win: a.c goes from "x" to the user's "user", a.d from 5 to 7 through the
  // environment, and a.b from 1 to 2 through a flag.
  s.Load(dir + "/content", dir + "/data", {"a.b=2", "new.key=http://127.0.0.1:8/app/", "broken"});
  // Removed once Load has read it, so that it does not reach the second Load below or other tests.
  unsetenv("RUNNER_SET_a__d");
  EXPECT_EQ(s.GetInt("a.b"), 2);
  EXPECT_EQ(s.GetString("a.c"), "user");
  EXPECT_EQ(s.GetInt("a.d"), 7);
  EXPECT_EQ(s.GetString("new.key"), "http://127.0.0.1:8/app/");
  EXPECT_EQ(s.GetStringList("list"), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(s.GetInt("missing", 42), 42);
  EXPECT_EQ(s.GetInt("a.c", 3), 3) << "a string that is not a number falls back to the default";
  // Numbers outside the type's range fall back too (they were undefined conversions before).
  struct Row {
    const char* value;
    int asInt;
    float asFloat;
  } rows[] = {
      {"7e99", -1, -1.0f},
      {"-7e99", -1, -1.0f},
      {"\"99999999999\"", -1, 99999999999.0f},
      {"2147483647", 2147483647, 2147483647.0f},
      {"1e300", -1, -1.0f},
  };
  // The fallback is -1 in both getters. The quoted 99999999999 is read as a number but is too
  // large for an int, so just the float getter returns it.
  for (const Row& r : rows) {
    s.Set("range.v", r.value);
    EXPECT_EQ(s.GetInt("range.v", -1), r.asInt) << r.value;
    EXPECT_EQ(s.GetFloat("range.v", -1.0f), r.asFloat) << r.value;
  }
  // A malformed user file is skipped, the content defaults stay.
  std::ofstream(dir + "/data/settings.json") << "{not json";
  // A fresh object, so "x" can come from the content file alone and not from what s had merged.
  Settings t;
  t.Load(dir + "/content", dir + "/data", {});
  EXPECT_EQ(t.GetString("a.c"), "x");
  fs::remove_all(dir);
}
