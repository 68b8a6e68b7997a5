// What the last frame spent its time on: the wall time of each loop phase and the named events
// that happened in it ("scene load", "level build", "fracture", ...). Benchmarks read it to say
// which phase and which event made a slow frame. Off until turned on (one clock read per phase
// when on); marks made between frames go to the next frame.
//   engine::FrameProfiling(true);
//   e.RunFrame();
//   const engine::FrameProfile& p = engine::LastFrameProfile();
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

inline constexpr int kFramePhaseCount = static_cast<int>(FramePhase::Render) + 1;

struct FrameProfile {
  int64_t frame = 0;                                // the frame count it describes
  double totalMs = 0;                               // the whole RunFrame
  std::array<double, kFramePhaseCount> phaseMs{};   // by FramePhase
  std::vector<const char*> marks;                   // in the order made (string literals)
  // The phase that took longest.
  FramePhase slowestPhase() const;
};

// Turns the current engine's profiling on or off.
void FrameProfiling(bool on);
bool FrameProfilingOn();
// The current engine's last finished frame (empty when profiling is off).
const FrameProfile& LastFrameProfile();
// Notes that `what` (a string literal that outlives the engine) happened in this frame.
// Costs one check when profiling is off.
void FrameMark(const char* what);

namespace detail {
// The engine's loop state behind the functions above.
struct FrameProfileState {
  bool on = false;
  FrameProfile last;
  FrameProfile building;
  FramePhase current = FramePhase::Idle;
  double lapStart = 0;
};
}  // namespace detail

}  // namespace engine
