// The shared pseudo-random source: one generator for all game code, seedable (the --seed flag
// or the engine config) so that tests and replays are reproducible; unseeded it starts from the
// system's entropy. Main thread only.
#pragma once

#include <cstdint>

#include "engine/math/math.h"

namespace engine {

class Random {
 public:
  static void InitState(uint32_t seed);
  static void Randomize();  // seed from entropy
  // In [0, 1], both ends included.
  static float value();
  // In [min, max); min == max gives min; min > max gives a value in (max, min].
  static int Range(int min, int max);
  // In [min, max], both ends included.
  static float Range(float min, float max);
  static Vector3 insideUnitSphere();
  static Vector3 onUnitSphere();
  static Vector2 insideUnitCircle();
  static Quaternion rotation();
  // The raw 32-bit output (for hashing and tests).
  static uint32_t NextUInt();
};

}  // namespace engine
