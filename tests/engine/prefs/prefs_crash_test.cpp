// A writer process saving in a loop is killed with SIGKILL at random moments, many times; after
// each kill the file must load as one whole save, the old one or a newer one, never a mix, a
// corrupt file or the temporary file.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/prefs/prefs.h"
#include "prefs_crash_content.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts the writer and waits (at most 10 s) for its first save; returns its pid or -1.
pid_t StartWriter(const std::string& file) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string exe = PREFS_CRASH_WRITER;
  char* argv[] = {exe.data(), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  pollfd p{fds[0], POLLIN, 0};
  char byte = 0;
  bool ready = ::poll(&p, 1, 10000) == 1 && ::read(fds[0], &byte, 1) == 1;
  ::close(fds[0]);
  if (!ready) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

TEST(PrefsCrash, KilledWriterAlwaysLeavesAWholeSave) {
  fs::path dir = fs::temp_directory_path() / ("prefs-crash-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "prefs.json").string();

  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> delayUs(0, 4000);
  constexpr int kKills = 200;
  int last = 0, tmpLeft = 0;
  for (int k = 0; k < kKills; ++k) {
    pid_t pid = StartWriter(file);
    ASSERT_GT(pid, 0) << "writer did not start (kill " << k << ")";
    ::usleep(static_cast<useconds_t>(delayUs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited on its own with " << WEXITSTATUS(status);

    if (fs::exists(file + ".tmp")) ++tmpLeft;
    engine::PrefsStore store(file);
    ASSERT_EQ(store.Load(), engine::PrefsStore::LoadResult::Loaded) << "kill " << k;
    EXPECT_FALSE(fs::exists(file + ".tmp")) << "the stray temporary file is removed at load";
    int c = store.GetInt("counter", -1);
    ASSERT_GE(c, last) << "kill " << k << ": the file went back to an older save";
    ASSERT_GT(c, 0);
    EXPECT_EQ(store.GetFloat("half", -1), prefs_crash::Half(c)) << "kill " << k;
    for (int i = 0; i < prefs_crash::kBlobs; ++i)
      ASSERT_EQ(store.GetString(prefs_crash::BlobKey(i)), prefs_crash::Blob(c, i))
          << "kill " << k << ": blob " << i << " belongs to another save";
    last = c;
  }
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  // How often a kill landed inside a save (informative; depends on the machine).
  RecordProperty("KillsDuringSave", tmpLeft);
  std::printf("%d saves survived %d kills; %d kills left a temporary file\n", last, kKills, tmpLeft);
  fs::remove_all(dir);
}

}  // namespace
