// Runs the runner executable (RUNNER_EXE, set by the test target) with arguments, as a user would
// from a shell, and returns its exit code and everything it printed (stdout and stderr together).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace runner_test {

struct Result {
  int code;
  std::string out;
};

inline Result RunRunner(const std::string& args) {
  std::string cmd = std::string(RUNNER_EXE) + " " + args + " 2>&1";
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace runner_test
