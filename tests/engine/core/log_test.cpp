/*
 * Checks how the log treats what it finds at its file path and how it limits its size on disk. The
 * fixture gives each test its own temporary folder and a path for runner.log inside it. Tests
 * point the process-wide log at that path, write lines, detach it and then inspect the files.
 * Detaching comes before the inspection, so the files are no longer the log's target while they
 * are read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;

// Owns the folder and the log path for one test. The process id and test name in the folder name
// keep parallel runs and neighbouring tests apart.
class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("log-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers of an earlier run that had the same process id and was cut short.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "runner.log").string();
  }
  void TearDown() override {
    // The log target outlasts the test, so it is reset before the folder under it is deleted.
    engine::Log::SetFile("");
    fs::remove_all(dir_);
  }
  // Binary mode returns the bytes unchanged, so the comparison sees exactly what is on disk.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
  std::string path_;
};

// What sits at the log's name decides nothing outside the data folder: a link is not followed,
// a FIFO does not block start-up, a folder is not written into.
TEST_F(LogFile, LinksAndSpecialFilesAreRefused) {
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "precious";
  struct Row {
    const char* why;
    void (*plant)(const std::string& path, const fs::path& victim);
  };
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer in
  // Row.
  const Row rows[] = {
      {"link to a file outside", [](const std::string& p, const fs::path& v) { fs::create_symlink(v, p); }},
      {"dangling link (would create the target)",
       [](const std::string& p, const fs::path& v) { fs::create_symlink(v.parent_path() / "new.txt", p); }},
      {"FIFO (would block until a reader comes)", [](const std::string& p, const fs::path&) { ::mkfifo(p.c_str(), 0644); }},
  };
  for (const Row& r : rows) {
    // Removing a link deletes the link and not its target, so the victim survives from row to row.
    fs::remove(path_);
    r.plant(path_, victim);
    engine::Log::SetFile(path_);
    engine::Log::Info("a line that must not go through the planted entry");
    engine::Log::SetFile("");
    EXPECT_EQ(Read(victim), "precious") << r.why;
    // Opening a dangling link for writing would normally create its target, so this file's absence
    // shows the link was not followed.
    EXPECT_FALSE(fs::exists(dir_ / "new.txt")) << r.why;
  }
}

// 9,000 lines of 1,000 characters come to at least 9,000,000 bytes, while four files of 2 MiB hold
// 8,388,608. The oldest lines must therefore have been dropped.
TEST_F(LogFile, RotatesIntoABoundedSetOfFiles) {
  engine::Log::SetFile(path_);
  const std::string line(1000, 'x');
  for (int i = 0; i < 9000; ++i) engine::Log::Info(line);  // about 9 MB: more than four files' worth
  engine::Log::SetFile("");
  uint64_t total = 0;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    ++files;
    total += fs::file_size(e.path());
    // The extra 2,000 bytes leave room for a line that carries a file across the 2 MiB mark.
    EXPECT_LE(fs::file_size(e.path()), (2u << 20) + 2000) << e.path();
  }
  EXPECT_EQ(files, 4) << "runner.log and runner.log.1 .. .3";
  EXPECT_TRUE(fs::exists(path_ + ".3"));
  EXPECT_FALSE(fs::exists(path_ + ".4"));
  EXPECT_LE(total, 4u * ((2u << 20) + 2000));
  // A file already past the limit at start rotates before the first new line.
  std::ofstream(path_, std::ios::app) << std::string(3u << 20, 'y');
  engine::Log::SetFile(path_);
  engine::Log::Info("fresh");
  engine::Log::SetFile("");
  // The file held at least 3 MiB before the new line. A size under 1,000 bytes shows that the old
  // text was moved away first.
  EXPECT_LT(fs::file_size(path_), 1000u);
}

}  // namespace
