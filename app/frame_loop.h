// Drives the frames. On the desktop: a plain loop. In the browser a page must hand control back
// to the browser between frames, so each frame is one call of the page's animation timer
// (emscripten_set_main_loop) and RunFrameLoop never returns to its caller: whatever follows the
// loop goes into `finish`, which runs once after `frame` has returned false and gives the exit
// code (the page stays open; the code is returned on the desktop). Objects on the caller's stack
// stay alive (the browser's loop keeps main's frame). With `unpaced` (a fixed frame time: game
// time does not follow the wall clock) the browser runs the frames back to back instead of one per
// display refresh, as the desktop loop does.
#pragma once

#include <functional>
#include <utility>

#include "engine/core/engine.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace app {

// One frame. The desktop loop keeps to the target frame rate itself; the browser's animation
// timer already paces the page, so there the frame runs without waiting.
inline void RunOneFrame(engine::Engine& e) {
#ifdef __EMSCRIPTEN__
  e.RunFrame();
#else
  e.Run({1, -1});
#endif
}

inline int RunFrameLoop(std::function<bool()> frame, std::function<int()> finish, bool unpaced = false) {
#ifdef __EMSCRIPTEN__
  static std::function<bool()> s_frame;
  static std::function<int()> s_finish;
  static bool s_unpaced = false;
  s_frame = std::move(frame);
  s_finish = std::move(finish);
  s_unpaced = unpaced;
  emscripten_set_main_loop(
      [] {
        // The timing can only change once the loop exists, so the first frame sets it.
        if (s_unpaced) {
          s_unpaced = false;
          emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
        }
        if (s_frame()) return;
        emscripten_cancel_main_loop();
        s_finish();
      },
      0, 1);
  return 0;  // not reached: the browser's loop never returns here
#else
  (void)unpaced;
  while (frame()) {
  }
  return finish();
#endif
}

}  // namespace app
