// The fallback for opening an address when SDL cannot: the desktop's opener (xdg-open), run
// without a shell so the address is one argument. In the browser SDL opens the address in a new
// tab and there is no program to fall back on.
#pragma once

#include <string>

#include "engine/core/log.h"

#ifndef __EMSCRIPTEN__
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace engine::platform::detail {

#ifdef __EMSCRIPTEN__
inline constexpr const char* kDesktopOpenerNote = "";
#else
inline constexpr const char* kDesktopOpenerNote = "; trying xdg-open";
#endif

inline bool OpenWithDesktopOpener(const std::string& url) {
#ifdef __EMSCRIPTEN__
  return false;
#else
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    Log::Warning("store page: xdg-open is not available");
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace engine::platform::detail
