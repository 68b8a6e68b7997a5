// Making a saved file last. On the desktop the file's folder is synced, so the rename that put
// the file in place survives a power cut. In the browser the data folder lives in memory, backed
// by IndexedDB (the page mounts it, see web/shell.js): the page is asked to copy the folder to
// IndexedDB, so progress survives a reload. The copy runs on the page's thread, after the save.
#pragma once

#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>
#include <emscripten/em_asm.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace engine::prefsdetail {

// Whether saves are written on a thread of their own. In the browser a worker's file calls are
// carried out by the page's thread, which the game's thread may be waiting on: there the game's
// thread writes them itself.
#ifdef __EMSCRIPTEN__
inline constexpr bool kWriteInBackground = false;
#else
inline constexpr bool kWriteInBackground = true;
#endif

inline void MakeFolderDurable(const std::string& file) {
#ifdef __EMSCRIPTEN__
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module.runnerPersist) Module.runnerPersist();
  });
#else
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#endif
}

}  // namespace engine::prefsdetail
