/*
 * Keeps a profiling switch and two profiles, one being built and the last one, in shared module
 * state; marks are collected only while the switch is on.
 */
#include "engine/core/frame_profile.h"

#include "engine/core/module_state.h"

namespace engine {

// The strict comparison gives a tie to the earlier phase, and phase 0 when all times are zero.
FramePhase FrameProfile::slowestPhase() const {
  int best = 0;
  for (int i = 1; i < kFramePhaseCount; ++i)
    if (phaseMs[static_cast<size_t>(i)] > phaseMs[static_cast<size_t>(best)]) best = i;
  return static_cast<FramePhase>(best);
}

void FrameProfiling(bool on) {
  auto& s = ModuleState<detail::FrameProfileState>();
  s.on = on;
  if (!on) {
    s.last = {};
    s.building = {};
  }
}

bool FrameProfilingOn() { return ModuleState<detail::FrameProfileState>().on; }

const FrameProfile& LastFrameProfile() { return ModuleState<detail::FrameProfileState>().last; }

void FrameMark(const char* what) {
  auto& s = ModuleState<detail::FrameProfileState>();
  if (s.on) s.building.marks.push_back(what);
}

}  // namespace engine
