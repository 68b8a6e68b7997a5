/*
 * Checks how a key-value store keeps its values in a JSON file, first on PrefsStore itself and
 * then through the subsystem and the static facade. The store tests work in a folder made by the
 * fixture: they save, damage or plant files there, load them and compare the load result, the
 * values and what is left on disk. The subsystem tests change values through engine::Prefs and
 * read the file back with a second store, so they see the disk and not the memory. Clock, log
 * counters and facade are shared by the whole process, so tests compare counts before and after
 * and undo lasting changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/prefs/module.h"
#include "engine/prefs/prefs.h"
#include "test_world.h"
#include "test_log.h"

namespace {

namespace fs = std::filesystem;
using engine::PrefsStore;

// Gives each store test a folder of its own and a path for the store in it. No file is created
// there, so a load before the first save reports Missing.
class PrefsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("prefs-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run can leave a folder behind, and its name comes back once the process id is
    // reused. A leftover prefs.json would then turn a Missing result into Loaded.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "prefs.json").string();
  }
  void TearDown() override {
    // The fixed clock is process-wide, so it is released even when the test did not set it;
    // otherwise later tests would run on frozen time.
    engine::Clock::UseFixed(false);
    fs::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the caller loads it. Binary mode and the string's own length also let NUL bytes through.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int CountCorrupt() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) ++n;
    return n;
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(PrefsFile, ValuesRoundTripThroughTheFile) {
  PrefsStore a(file_);
  EXPECT_EQ(a.Load(), PrefsStore::LoadResult::Missing);
  a.SetInt("Game_roseCount", 1234);
  a.SetInt("min", std::numeric_limits<int>::min());
  a.SetInt("PlayerSkinManager_headwearId", -1);
  a.SetFloat("volume", 0.1f);
  a.SetFloat("big", 3.0e38f);
  a.SetString("loadedImgTime", "20261222");
  // The explicit length makes the string include the NUL. Built from the literal alone it would
  // end before that byte, and nothing would show that a NUL survives the file.
  a.SetString("odd", std::string("quote\" back\\ newline\n tab\t nul\0 \xE4\xB8\xAD", 31));
  a.SetString("empty", "");
  a.SetInt("replaced", 5);
  a.SetString("replaced", "now a string");
  ASSERT_TRUE(a.Save());
  EXPECT_FALSE(a.dirty());
  EXPECT_FALSE(fs::exists(file_ + ".tmp"));

  PrefsStore b(file_);
  ASSERT_EQ(b.Load(), PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(b.size(), a.size());
  EXPECT_EQ(b.GetInt("Game_roseCount"), 1234);
  EXPECT_EQ(b.GetInt("min"), std::numeric_limits<int>::min());
  EXPECT_EQ(b.GetInt("PlayerSkinManager_headwearId", 7), -1);
  EXPECT_EQ(b.GetFloat("volume"), 0.1f);
  EXPECT_EQ(b.GetFloat("big"), 3.0e38f);
  EXPECT_EQ(b.GetString("loadedImgTime"), "20261222");
  EXPECT_EQ(b.GetString("odd"), a.GetString("odd"));
  EXPECT_TRUE(b.HasKey("empty"));
  // A stored empty string is a value, so the default must not take its place.
  EXPECT_EQ(b.GetString("empty", "def"), "");
  // One value per key; a getter for another type gives its default.
  EXPECT_EQ(b.GetString("replaced"), "now a string");
  EXPECT_EQ(b.GetInt("replaced", 9), 9);
  EXPECT_EQ(b.GetFloat("Game_roseCount", 2.5f), 2.5f);
  EXPECT_EQ(b.GetInt("missing", 42), 42);
  EXPECT_FALSE(b.HasKey("missing"));
}

TEST_F(PrefsFile, ChangesStayInMemoryUntilSaved) {
  PrefsStore a(file_);
  a.SetInt("kept", 1);
  a.SetInt("deleted", 2);
  ASSERT_TRUE(a.Save());
  const std::string saved = Read(file_);

  a.SetInt("kept", 10);
  a.DeleteKey("deleted");
  EXPECT_TRUE(a.dirty());
  EXPECT_EQ(Read(file_), saved) << "nothing reaches the disk before Save";
  ASSERT_TRUE(a.Save());
  PrefsStore b(file_);
  b.Load();
  EXPECT_EQ(b.GetInt("kept"), 10);
  EXPECT_FALSE(b.HasKey("deleted"));

  b.DeleteAll();
  ASSERT_TRUE(b.Save());
  PrefsStore c(file_);
  // Saving an empty store still writes a file, so the next load gives Loaded with no values and
  // not Missing.
  EXPECT_EQ(c.Load(), PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(c.size(), 0u);
}

TEST_F(PrefsFile, SetsThatBreakALimitAreRefused) {
  engine::test::ExpectLog("Prefs: SetInt ignored: key of 0 bytes (allowed 1..256)");
  engine::test::ExpectLog("Prefs: SetString ignored: key of 257 bytes (allowed 1..256)");
  engine::test::ExpectLog("Prefs: SetString(\"k\") ignored: 65537 bytes, more than the limit of 65536");
  engine::test::ExpectLog("Prefs: SetFloat(\"k\") ignored: the value is not finite");
  struct Row {
    const char* why;
    std::function<bool(PrefsStore&)> set;
  };
  const std::string longKey(PrefsStore::kMaxKeyBytes + 1, 'k');
  const std::string longValue(PrefsStore::kMaxStringBytes + 1, 'v');
  const Row rows[] = {
      {"empty key", [](PrefsStore& s) { return s.SetInt("", 1); }},
      {"key over the limit", [&](PrefsStore& s) { return s.SetString(longKey, "x"); }},
      {"string over the limit", [&](PrefsStore& s) { return s.SetString("k", longValue); }},
      {"NaN", [](PrefsStore& s) { return s.SetFloat("k", std::nanf("")); }},
      {"infinity", [](PrefsStore& s) { return s.SetFloat("k", INFINITY); }},
  };
  for (const Row& r : rows) {
    PrefsStore s(file_);
    // The saved entry leaves the store not dirty and with a size of 1, so a refused set that
    // overwrote it, added a key or marked the store dirty would show below.
    s.SetInt("k", 3);
    ASSERT_TRUE(s.Save());
    int warnings = engine::Log::Count(engine::LogType::Warning);
    EXPECT_FALSE(r.set(s)) << r.why;
    EXPECT_EQ(s.GetInt("k"), 3) << r.why << ": the old value stays";
    EXPECT_EQ(s.size(), 1u) << r.why;
    EXPECT_FALSE(s.dirty()) << r.why;
    EXPECT_GT(engine::Log::Count(engine::LogType::Warning), warnings) << r.why << ": logged";
  }
  // The limits themselves are allowed.
  PrefsStore s(file_);
  EXPECT_TRUE(s.SetString(std::string(PrefsStore::kMaxKeyBytes, 'k'), std::string(PrefsStore::kMaxStringBytes, 'v')));
}

TEST_F(PrefsFile, BadFilesAreKeptAsideAndTheStoreStartsEmpty) {
  engine::test::ExpectLog("is unusable (not valid JSON); kept aside as ");
  engine::test::ExpectLog("is unusable (nested more than 128 levels deep); kept aside as ");
  engine::test::ExpectLog("is unusable (empty file); kept aside as ");
  engine::test::ExpectLog("is unusable (not a JSON object); kept aside as ");
  engine::test::ExpectLog("is unusable (no integer \"version\"); kept aside as ");
  engine::test::ExpectLog("is unusable (version 2 (expected 1)); kept aside as ");
  engine::test::ExpectLog("is unusable (no \"values\" object); kept aside as ");
  engine::test::ExpectLog("is unusable (4194351 bytes, more than the limit of 4194304); kept aside as ");
  const std::string valid = R"({"version": 1, "values": {"a": {"int": 1}, "b": {"string": "x"}}})";
  // The string alone fills the limit of 4194304 bytes. The JSON around it adds 43 bytes before and
  // 4 after, which gives the 4194351 in the expected log line, so a change to this wrapper changes
  // that number.
  std::string huge = R"({"version": 1, "values": {"a": {"string": ")" + std::string(PrefsStore::kMaxFileBytes, 'z') +
                     R"("}}})";
  struct Row {
    const char* why;
    std::string text;
  };
  // The last row would take a parser that recurses once per level 200,000 calls deep and could
  // exhaust the stack, so the load has to give up past 128 levels and report it like the other
  // rows.
  const Row rows[] = {
      {"garbage bytes", std::string("\x7f\x45\x4c\x46\x01\x00garbage", 14)},
      {"truncated JSON", valid.substr(0, valid.size() / 2)},
      {"empty file", ""},
      {"not an object", "[1, 2, 3]"},
      {"no version", R"({"values": {}})"},
      {"unknown version", R"({"version": 2, "values": {}})"},
      {"values not an object", R"({"version": 1, "values": [1]})"},
      {"huge file (over the size limit)", huge},
      {"nested 200,000 deep", R"({"version": 1, "values": {"a": )" + std::string(200000, '[') + std::string(200000, ']') + "}}"},
  };
  engine::Clock::UseFixed(true);
  engine::Clock::SetNowMs(1766441700123);  // 2025-12-22 22:15:00.123 UTC
  for (const Row& r : rows) {
    // Emptied for each row: with the clock standing still, the file kept by the row before would
    // already hold the expected name, and CountCorrupt would find more than one.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    Write(r.text);
    int errors = engine::Log::Count(engine::LogType::Error);
    PrefsStore s(file_);
    ASSERT_EQ(s.Load(), PrefsStore::LoadResult::KeptAside) << r.why;
    EXPECT_EQ(s.size(), 0u) << r.why;
    EXPECT_EQ(s.GetInt("a", 77), 77) << r.why << ": defaults";
    EXPECT_GT(engine::Log::Count(engine::LogType::Error), errors) << r.why << ": logged";
    EXPECT_FALSE(fs::exists(file_)) << r.why;
    EXPECT_EQ(s.keptAsidePath(), file_ + ".corrupt-20251222-221500-123") << r.why << ": named by the engine clock";
    EXPECT_EQ(Read(s.keptAsidePath()), r.text) << r.why << ": kept byte for byte";
    // The next save writes a good file beside the kept one.
    s.SetInt("a", 2);
    ASSERT_TRUE(s.Save()) << r.why;
    PrefsStore again(file_);
    EXPECT_EQ(again.Load(), PrefsStore::LoadResult::Loaded) << r.why;
    EXPECT_EQ(again.GetInt("a"), 2) << r.why;
    EXPECT_EQ(CountCorrupt(), 1) << r.why;
  }
}

// One bad entry must not cost the player every other saved value: the good ones load, the bad
// ones are named in the log, and a copy of the whole file is kept for inspection.
TEST_F(PrefsFile, BadEntriesAreDroppedAndTheGoodOnesKept) {
  engine::test::ExpectLog("dropped 1 bad entry (key \"a\": \"int\" is not a 32-bit integer); kept the other 2 values; a copy of the file is kept as ");
  engine::test::ExpectLog("dropped 1 bad entry (key \"a\": \"float\" is not a number); kept the other 2 values; a copy of the file is kept as ");
  engine::test::ExpectLog("dropped 1 bad entry (key \"a\": \"float\" out of range); kept the other 2 values; a copy of the file is kept as ");
  engine::test::ExpectLog("dropped 1 bad entry (key \"a\": \"string\" is not a string of at most 65536 bytes); kept the other 2 values; a copy of the f");
  engine::test::ExpectLog("dropped 1 bad entry (key \"a\": unknown type \"bool\"); kept the other 2 values; a copy of the file is kept as ");
  engine::test::ExpectLog("dropped 1 bad entry (key \"a\": expected one of {\"int\": n}, {\"float\": x}, {\"string\": s}); kept the other 2 values; a copy ");
  engine::test::ExpectLog("dropped 1 bad entry (a key of 0 bytes (allowed 1..256)); kept the other 2 values; a copy of the file is kept as ");
  struct Row {
    const char* why;
    const char* entry;  // the bad entry, written beside two good ones
  };
  // 1099511627776 is 2^40: cut to its low 32 bits it would read as 0, so it must be refused and
  // not narrowed. 1e300 fits a double but is far past the largest float, about 3.4e38.
  const Row rows[] = {
      {"int holding a string", R"("a": {"int": "12"})"},
      {"int holding a fraction", R"("a": {"int": 1.5})"},
      {"int beyond 32 bits", R"("a": {"int": 1099511627776})"},
      {"float holding a string", R"("a": {"float": "x"})"},
      {"float beyond float range", R"("a": {"float": 1e300})"},
      {"string holding a number", R"("a": {"string": 5})"},
      {"unknown type", R"("a": {"bool": true})"},
      {"two types in one entry", R"("a": {"int": 1, "float": 2})"},
      {"bare value", R"("a": 1)"},
      {"empty key", R"("": {"int": 1})"},
  };
  engine::Clock::UseFixed(true);
  engine::Clock::SetNowMs(1766441700123);
  for (const Row& r : rows) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    const std::string text = std::string(R"({"version": 1, "values": {"Game_victoryLevelNumber": {"int": 5}, )") +
                             r.entry + R"(, "Game_roseCount": {"int": 777}}})";
    Write(text);
    int errors = engine::Log::Count(engine::LogType::Error);
    PrefsStore s(file_);
    ASSERT_EQ(s.Load(), PrefsStore::LoadResult::Partial) << r.why;
    EXPECT_EQ(s.size(), 2u) << r.why;
    EXPECT_EQ(s.GetInt("Game_victoryLevelNumber"), 5) << r.why;
    EXPECT_EQ(s.GetInt("Game_roseCount"), 777) << r.why;
    EXPECT_EQ(s.GetInt("a", 77), 77) << r.why << ": the bad entry reads its default";
    EXPECT_EQ(engine::Log::Count(engine::LogType::Error), errors + 1) << r.why << ": one line names the drops";
    EXPECT_EQ(Read(s.keptAsidePath()), text) << r.why << ": the whole file is kept aside";
    // A partial load keeps a copy aside and leaves the original, while a KeptAside load leaves
    // nothing at the store's path. The good values thus stay on disk even if the process dies
    // before the next save.
    EXPECT_EQ(Read(file_), text) << r.why << ": the file itself stays until the next save";
  }
}

// Links and special files planted in the data folder: nothing blocks, nothing is written outside.
TEST_F(PrefsFile, LinksAndSpecialFilesAreNeverFollowedOrWaitedFor) {
  engine::test::ExpectLog("is unusable (a symbolic link, not a regular file); kept aside as ");
  engine::test::ExpectLog("is unusable (not a regular file); kept aside as ");
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  const std::string victim = (outside / "victim.txt").string();
  std::ofstream(victim) << "precious";

  // A link at the temporary file's name: removed, never written through.
  fs::create_symlink(victim, file_ + ".tmp");
  // There is no Load before this save, because load clears the temporary name too, as the next
  // step shows; here the save itself has to deal with the planted link.
  PrefsStore a(file_);
  a.SetInt("v", 1);
  ASSERT_TRUE(a.Save());
  EXPECT_EQ(Read(victim), "precious");
  // symlink_status looks at the link itself, where fs::exists would follow it to its target.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file_ + ".tmp")));

  // A folder (with contents) at the temporary file's name: load clears it, saving works again.
  fs::create_directories(file_ + ".tmp/sub");
  // The folder is not empty, so a plain remove would fail on it and the name would stay blocked
  // for the saves that follow.
  PrefsStore b(file_);
  ASSERT_EQ(b.Load(), PrefsStore::LoadResult::Loaded);
  EXPECT_FALSE(fs::exists(file_ + ".tmp"));
  b.SetInt("v", 2);
  ASSERT_TRUE(b.Save());
  // ...and when it appears after load, the save still clears it.
  fs::create_directories(file_ + ".tmp/sub");
  b.SetInt("v", 3);
  ASSERT_TRUE(b.Save());
  PrefsStore c(file_);
  ASSERT_EQ(c.Load(), PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(c.GetInt("v"), 3);

  // The store itself a link to a file outside: refused (kept aside as a link), the target untouched.
  fs::remove(file_);
  fs::create_symlink(victim, file_);
  PrefsStore d(file_);
  EXPECT_EQ(d.Load(), PrefsStore::LoadResult::KeptAside);
  d.SetInt("v", 4);
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(Read(victim), "precious");

  // A FIFO in place of the store: load returns at once instead of waiting for a writer.
  fs::remove(file_);
  // Opening a FIFO for reading normally blocks until some process opens it for writing, and none
  // does here. A load that waited would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(file_.c_str(), 0644), 0);
  PrefsStore e(file_);
  EXPECT_EQ(e.Load(), PrefsStore::LoadResult::KeptAside);
  EXPECT_EQ(e.size(), 0u);
}

TEST_F(PrefsFile, UnreadableFileIsKeptAsideAndTwoBadLoadsKeepBoth) {
  engine::test::ExpectLog("is unusable (not a regular file); kept aside as ");
  engine::test::ExpectLog("is unusable (not valid JSON); kept aside as ");
  engine::test::ExpectLog("is unusable (nested more than 128 levels deep); kept aside as ");
  engine::Clock::UseFixed(true);
  engine::Clock::SetNowMs(1766441700123);
  fs::create_directories(file_);  // a folder where the file should be: cannot be read as one
  PrefsStore s(file_);
  EXPECT_EQ(s.Load(), PrefsStore::LoadResult::KeptAside);
  EXPECT_TRUE(fs::is_directory(s.keptAsidePath()));
  // Same clock time again: the second one gets a distinct name instead of replacing the first.
  Write("{");
  EXPECT_EQ(s.Load(), PrefsStore::LoadResult::KeptAside);
  EXPECT_EQ(CountCorrupt(), 2);
  EXPECT_TRUE(s.Save());
}

TEST_F(PrefsFile, StrayTemporaryFileIsNeverReadAsTheStore) {
  PrefsStore a(file_);
  a.SetInt("v", 1);
  ASSERT_TRUE(a.Save());
  Write(Read(file_));
  // The stray file is valid JSON with v = 2, so a load that preferred it, or fell back on it,
  // would give 2 and not 1.
  std::ofstream(file_ + ".tmp") << R"({"version": 1, "values": {"v": {"int": 2}}})";
  PrefsStore b(file_);
  ASSERT_EQ(b.Load(), PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(b.GetInt("v"), 1);
  EXPECT_FALSE(fs::exists(file_ + ".tmp"));

  // Only a temporary file (the crash hit the very first save): an empty store, nothing kept aside.
  fs::remove(file_);
  std::ofstream(file_ + ".tmp") << "{\"vers";
  // The cut-off text is not valid JSON, so KeptAside here would mean that the temporary file had
  // been taken for the store.
  EXPECT_EQ(b.Load(), PrefsStore::LoadResult::Missing);
  EXPECT_EQ(CountCorrupt(), 0);
}

TEST_F(PrefsFile, FailedSaveKeepsTheOldFile) {
  engine::test::ExpectLog("Prefs: not saved to ");
  PrefsStore s(file_);
  s.SetInt("v", 1);
  ASSERT_TRUE(s.Save());
  const std::string saved = Read(file_);
  // The disk refuses the write (a file size limit below the store's size, as on a full disk).
  s.SetString("v", std::string(1000, 'x'));
  s.SetInt("v", 2);
  // The padding puts the file's text well over the 100 bytes allowed below, so the write cannot
  // fit; v itself has just gone back to a short integer.
  s.SetString("pad", std::string(1000, 'p'));
  int errors = engine::Log::Count(engine::LogType::Error);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, and Save can report it.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit goes down. The hard limit stays as it was, so the process may raise the
  // soft one again without privileges.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is held and checked later, so that the limit is lifted before a failed check prints
  // anything; that output may go to a file and would hit the limit too.
  const bool saved2 = s.Save();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved2);
  EXPECT_GT(engine::Log::Count(engine::LogType::Error), errors);
  EXPECT_EQ(Read(file_), saved);
  EXPECT_FALSE(fs::exists(file_ + ".tmp")) << "the partial temporary file is removed";
  EXPECT_TRUE(s.dirty()) << "still to be saved";
  // No value is set again before this retry: the failed save left both the values and the dirty
  // mark in place.
  EXPECT_TRUE(s.Save());
  PrefsStore b(file_);
  b.Load();
  EXPECT_EQ(b.GetInt("v"), 2);
}

TEST_F(PrefsFile, SaveIntoAMissingFolderCreatesIt) {
  PrefsStore s((dir_ / "a" / "b" / "prefs.json").string());
  s.SetInt("x", 1);
  EXPECT_TRUE(s.Save());
  EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "prefs.json"));
}

// The subsystem: loads at construction, binds the facade, saves on pause and on quit.
TEST(PrefsSystem, LoadsAtStartAndSavesOnPauseAndQuit) {
  engine::test::TestWorld w;
  const std::string file = w.dataDir() + "/prefs.json";
  {
    // The file has to be complete before the system is added, because the system loads it at
    // construction.
    PrefsStore seed(file);
    seed.SetInt("ApplicationOpenCount", 4);
    ASSERT_TRUE(seed.Save());
  }
  auto& sys = w.Add<engine::PrefsSystem>(engine::SubsystemSlot::Prefs, w.dataDir());
  EXPECT_EQ(sys.loadResult(), PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(engine::Prefs::GetInt("ApplicationOpenCount"), 4);

  // Reads through a separate store, so the answer comes from the file and not from the system's
  // memory. The default of -1 marks a key that is not on disk.
  auto onDisk = [&](const char* key) {
    PrefsStore s(file);
    s.Load();
    return s.GetInt(key, -1);
  };
  engine::Prefs::SetInt("Game_roseCount", 30);
  w.Frames(2);
  EXPECT_EQ(onDisk("Game_roseCount"), -1) << "not saved by frames alone";
  w.engine().SetApplicationPaused(true);
  // There is no Flush before this read: the value must be on disk when SetApplicationPaused
  // returns, since an app in the background can be killed without notice. The read after
  // NotifyQuit relies on the same rule.
  EXPECT_EQ(onDisk("Game_roseCount"), 30) << "saved when going to the background";
  w.engine().SetApplicationPaused(false);

  engine::Prefs::SetInt("Game_roseCount", 31);
  w.engine().NotifyQuit();
  EXPECT_EQ(onDisk("Game_roseCount"), 31) << "saved at quit";

  engine::Prefs::DeleteAll();
  EXPECT_TRUE(engine::Prefs::Save());
  EXPECT_TRUE(sys.Flush());
  EXPECT_EQ(onDisk("ApplicationOpenCount"), -1);
}

// Saves asked for during play are written by the system's writer thread: the file ends with the
// last one, and a write that fails leaves the store dirty so that the save at quit writes it.
TEST(PrefsSystem, SavesDuringPlayEndWithTheLastAndAFailedWriteIsMadeAgain) {
  engine::test::TestWorld w;
  // A folder below dataDir, so that the test can replace it with a file and leave the world's own
  // folder alone.
  const std::string dir = w.dataDir() + "/data";
  const std::string file = dir + "/prefs.json";
  auto& sys = w.Add<engine::PrefsSystem>(engine::SubsystemSlot::Prefs, dir);
  auto onDisk = [&](const char* key) {
    PrefsStore s(file);
    s.Load();
    return s.GetInt(key, -1);
  };
  for (int i = 0; i < 50; ++i) {
    engine::Prefs::SetInt("Game_roseCount", i);
    EXPECT_TRUE(engine::Prefs::Save());
  }
  EXPECT_TRUE(sys.Flush());
  EXPECT_EQ(onDisk("Game_roseCount"), 49);
  EXPECT_FALSE(sys.store().dirty());

  // The data folder is replaced by a file: the write fails on the writer's thread.
  engine::test::ExpectLog("Prefs: not saved: cannot create", engine::LogType::Error);
  std::filesystem::remove_all(dir);
  std::ofstream(dir) << "in the way";
  engine::Prefs::SetInt("Game_roseCount", 100);
  // During play Save only hands the request over, so it returns true although the write is bound
  // to fail. The failure comes out once Flush has waited for the writer thread.
  EXPECT_TRUE(engine::Prefs::Save());
  EXPECT_FALSE(sys.Flush());
  EXPECT_TRUE(sys.store().dirty()) << "the value is not on disk";
  std::filesystem::remove(dir);
  std::filesystem::create_directories(dir);
  // Nothing is set after the failure, so the dirty mark alone has to make the quit write 100.
  w.engine().NotifyQuit();
  EXPECT_EQ(onDisk("Game_roseCount"), 100) << "written again at quit";
  EXPECT_FALSE(sys.store().dirty());
}

TEST(PrefsSystem, CorruptFileAtStartGivesDefaults) {
  engine::test::ExpectLog("is unusable (not valid JSON); kept aside as ");
  engine::test::ExpectLog("is unusable (nested more than 128 levels deep); kept aside as ");
  engine::test::TestWorld w;
  std::filesystem::create_directories(w.dataDir());
  std::ofstream(w.dataDir() + "/prefs.json") << "{\"version\": 1, \"values\": {\"Game_roseCount\": {\"int\": ";
  auto& sys = w.Add<engine::PrefsSystem>(engine::SubsystemSlot::Prefs, w.dataDir());
  EXPECT_EQ(sys.loadResult(), PrefsStore::LoadResult::KeptAside);
  EXPECT_EQ(engine::Prefs::GetInt("Game_roseCount", 0), 0);
  EXPECT_FALSE(sys.store().keptAsidePath().empty());
}

}  // namespace

namespace {

TEST(PrefsFacade, WithoutASystemValuesStayInMemory) {
  engine::test::ExpectLog("Prefs: no file bound (no PrefsSystem); the values stay in memory only");
  {
    // The inner scope destroys the world and its system while the test goes on. From then on a
    // store pointer left in the facade would dangle.
    engine::test::TestWorld w;
    w.Add<engine::PrefsSystem>(engine::SubsystemSlot::Prefs, w.dataDir());
    engine::Prefs::SetInt("bound", 1);
  }
  // The system is gone: the facade must not reach its store any more.
  EXPECT_FALSE(engine::Prefs::HasKey("bound"));
  engine::Prefs::SetInt("memory", 5);
  EXPECT_EQ(engine::Prefs::GetInt("memory"), 5);
  int warnings = engine::Log::Count(engine::LogType::Warning);
  EXPECT_FALSE(engine::Prefs::Save());
  EXPECT_GT(engine::Log::Count(engine::LogType::Warning), warnings);
  // The values held in memory belong to the process-wide facade and would outlive this test, so
  // they are cleared for the tests that follow.
  engine::Prefs::DeleteAll();
}

}  // namespace
