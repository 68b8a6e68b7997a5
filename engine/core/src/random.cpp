/*
 * Draws numbers, vectors and rotations from the current engine's Mersenne Twister, or from a
 * per-thread one when no engine is current. Every draw ends in NextUInt, directly or through value
 * and Range, so seeding fixes the raw numbers that follow. The sphere and circle draws retry until
 * a point fits, so they consume a varying count of numbers.
 */
#include "engine/core/random.h"

#include <random>

#include "engine/core/engine.h"

namespace engine {

namespace {
// The current engine's generator (seeded from its config); the main thread's.
struct Generator {
  std::mt19937 g{5489u};
};
std::mt19937& Gen() {
  static thread_local std::mt19937 detached(5489u);  // no engine: a throwaway of this thread
  Generator* s = Engine::CurrentContext<Generator>();
  return s ? s->g : detached;
}
}  // namespace

void Random::InitState(uint32_t seed) { Gen().seed(seed); }
void Random::Randomize() {
  std::random_device rd;
  Gen().seed(rd());
}
uint32_t Random::NextUInt() { return Gen()(); }
// Both ends are reachable: a raw 0 gives 0 and a raw 4294967295 gives exactly 1.
float Random::value() { return static_cast<float>(static_cast<double>(NextUInt()) / 4294967295.0); }
// min is included and max is not, in either direction. For Range(0, 10), a raw 2147483648 times
// 10, shifted right by 32, gives 5; Range(10, 0) yields 10 down to 1.
int Random::Range(int min, int max) {
  if (min == max) return min;
  if (min < max) {
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>((static_cast<uint64_t>(NextUInt()) * span) >> 32));
  }
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(min) - max);
  return static_cast<int>(min - static_cast<int64_t>((static_cast<uint64_t>(NextUInt()) * span) >> 32));
}
float Random::Range(float min, float max) { return min + (max - min) * value(); }
Vector3 Random::insideUnitSphere() {
  for (;;) {
    Vector3 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}
Vector3 Random::onUnitSphere() {
  for (;;) {
    Vector3 v = insideUnitSphere();
    float l = glm::length(v);
    // Very short vectors are redrawn, because dividing by a length near zero would give a
    // meaningless direction.
    if (l > 1e-3f) return v / l;
  }
}
Vector2 Random::insideUnitCircle() {
  for (;;) {
    Vector2 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}
Quaternion Random::rotation() {
  float u1 = value(), u2 = value() * 2 * Mathf::PI, u3 = value() * 2 * Mathf::PI;
  float a = std::sqrt(1 - u1), b = std::sqrt(u1);
  return glm::normalize(Quaternion(a * std::cos(u2), a * std::sin(u2), b * std::sin(u3), b * std::cos(u3)));
}

}  // namespace engine
