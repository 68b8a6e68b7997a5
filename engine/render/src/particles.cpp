/*
 * Simulates particle systems on the CPU: it emits particles over a cycle of rate and bursts, then
 * ages, moves, fades and resizes them until they expire. Update and Simulate both cut their time
 * into short slices for Step, which first advances living particles and then emits new ones
 * through Emit and EmitOne. Play and Stop only switch flags that Step reads, so particles already
 * born live on after a stop unless cleared. Enabled systems are also kept in one shared list,
 * filled by OnEnable and emptied by OnDisable, which all() exposes.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/module_state.h"

namespace engine {

namespace {
struct SystemsState {
  std::vector<ParticleSystem*> value;
};
// The list holds plain pointers and owns nothing, so a system has to leave it before it is
// destroyed.
std::vector<ParticleSystem*>& Systems() { return ModuleState<SystemsState>().value; }
// Longest slice, in seconds, that Step is given; long frames become several slices, so motion and
// emission depend less on the frame rate.
constexpr float kMaxStep = 0.02f;
// Content values beyond these can only be mistakes; they are clamped (and logged) so a bad
// number never turns into seconds of emission work or gigabytes of particles.
constexpr int kParticleLimit = 10000;
constexpr float kRateLimit = 10000.0f;
constexpr Vector3 kGravity{0, -9.81f, 0};
}  // namespace

void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
  t.Field("duration", &ParticleSystem::m_duration)
      .Field("loop", &ParticleSystem::m_loop)
      .Field("playOnAwake", &ParticleSystem::m_playOnAwake)
      .Field("startLifetime", &ParticleSystem::m_startLifetime)
      .Field("startSpeed", &ParticleSystem::m_startSpeed)
      .Field("startSize", &ParticleSystem::m_startSize)
      .Field("startColor", &ParticleSystem::m_startColor)
      .Field("endColor", &ParticleSystem::m_endColor)
      .Field("endSizeFactor", &ParticleSystem::m_endSizeFactor)
      .Field("gravityModifier", &ParticleSystem::m_gravityModifier)
      .Field("rateOverTime", &ParticleSystem::m_rateOverTime)
      .Field("bursts", &ParticleSystem::m_bursts)
      .Field("maxParticles", &ParticleSystem::m_maxParticles)
      .Field("shapeRadius", &ParticleSystem::m_shapeRadius)
      .Field("shapeAngle", &ParticleSystem::m_shapeAngle)
      .Field("seed", &ParticleSystem::m_seed)
      .Field("material", &ParticleSystem::m_material);
  t.Method("Play", &ParticleSystem::PlayDefault).Method("Stop", &ParticleSystem::StopDefault);
}

const std::vector<ParticleSystem*>& ParticleSystem::all() { return Systems(); }

// Appends to out without clearing it, and leaves this system out so that a caller which has
// handled itself does not do so twice.
void ParticleSystem::Children(std::vector<ParticleSystem*>& out) {
  std::vector<ParticleSystem*> found;
  gameObject()->GetComponentsInChildren<ParticleSystem>(found, true);
  for (ParticleSystem* p : found)
    if (p != this) out.push_back(p);
}

float ParticleSystem::Random01() {
  if (!seeded_) {
    // Seeding waits for the first draw. A nonzero m_seed gives a repeatable sequence; zero takes a
    // fresh seed from Random.
    rng_.seed(m_seed ? m_seed : Random::NextUInt());
    seeded_ = true;
  }
  return static_cast<float>(rng_() >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Play(bool withChildren) {
  // A system that is already emitting is left alone. One that finished its cycle but still has
  // live particles starts a new cycle and keeps them.
  if (!playing_ || !emitting_) {
    if (!emitting_) {
      cycleTime_ = 0;
      nextBurst_ = 0;
      emitCarry_ = 0;
    }
    playing_ = true;
    emitting_ = true;
  }
  if (withChildren) {
    std::vector<ParticleSystem*> kids;
    Children(kids);
    for (auto* k : kids) k->Play(false);
  }
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
  playing_ = false;
  emitting_ = false;
  if (clear) particles_.clear();
  if (withChildren) {
    std::vector<ParticleSystem*> kids;
    Children(kids);
    for (auto* k : kids) k->Stop(false, clear);
  }
}

void ParticleSystem::Clear(bool withChildren) {
  particles_.clear();
  if (withChildren) {
    std::vector<ParticleSystem*> kids;
    Children(kids);
    for (auto* k : kids) k->particles_.clear();
  }
}

void ParticleSystem::Restart(bool withChildren) {
  // The stop has to come first: it drops emitting_, and only then does Play rewind the cycle, the
  // bursts and the carry.
  Stop(withChildren, true);
  Play(withChildren);
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
  if (restart) {
    Stop(false, true);
    Play(false);
  }
  // A negative t counts as zero, so no step is taken, though a requested restart has still
  // happened.
  for (float left = std::max(t, 0.0f); left > 0;) {
    float dt = std::min(left, kMaxStep);
    Step(dt);
    left -= dt;
  }
  if (withChildren) {
    std::vector<ParticleSystem*> kids;
    Children(kids);
    for (auto* k : kids) k->Simulate(t, false, restart);
  }
}

void ParticleSystem::Emit(int n) {
  // Never loop past the free room: a huge request costs no more than filling the system.
  const int room = std::max(std::min(m_maxParticles, kParticleLimit), 0) - static_cast<int>(particles_.size());
  // Room is negative when the limit was lowered below the current count; the loop then adds
  // nothing, as with a negative n.
  n = std::min(n, room);
  for (int i = 0; i < n; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  if (static_cast<int>(particles_.size()) >= std::max(m_maxParticles, 0)) return;
  Particle p;
  Vector3 origin = transform()->position();
  if (m_shapeRadius > 0) {
    // Uniform in a sphere by rejection.
    Vector3 o;
    do {
      o = Vector3(Random01() * 2 - 1, Random01() * 2 - 1, Random01() * 2 - 1);
    } while (glm::dot(o, o) > 1);
    origin += o * m_shapeRadius;
  }
  // A direction within shapeAngle of the local up axis.
  float angle = glm::radians(std::clamp(m_shapeAngle, 0.0f, 180.0f));
  // Picking the cosine evenly, not the angle, spreads directions evenly over the cap instead of
  // crowding them at the axis. At 0 degrees cosA stays 1, straight up; at 180 it runs from 1 to
  // -1, a full sphere.
  float cosA = 1 - Random01() * (1 - std::cos(angle));
  float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
  float phi = Random01() * 2 * Mathf::PI;
  Vector3 local(sinA * std::cos(phi), cosA, sinA * std::sin(phi));
  // Position and velocity are in world space, so a particle does not follow the emitter after
  // birth.
  p.position = origin;
  p.velocity = transform()->rotation() * local * m_startSpeed;
  // The floor keeps the age / lifetime division in Step away from zero.
  p.lifetime = std::max(m_startLifetime, 0.001f);
  p.size = m_startSize;
  p.color = m_startColor;
  particles_.push_back(p);
}

void ParticleSystem::Step(float dt) {
  // Existing particles first, so that particles born this step start at age 0.
  Vector3 g = kGravity * m_gravityModifier * dt;
  // Survivors are packed towards the front in their old order; w never passes i, so no unread
  // particle is overwritten.
  size_t w = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.velocity += g;
    p.position += p.velocity * dt;
    float t = p.age / p.lifetime;
    // Worked out from the start size each time, not from the last size, so errors do not build up.
    // Start 2 with factor 0.5 gives 1.5 at half life.
    p.size = m_startSize * (1 + (m_endSizeFactor - 1) * t);
    p.color = Color::Lerp(m_startColor, m_endColor, t);
    particles_[w++] = p;
  }
  particles_.resize(w);

  if (playing_ && emitting_) {
    // The floor also ends the loop below: with a duration of zero, to would never shrink.
    float duration = std::max(m_duration, 0.01f);
    float from = cycleTime_, to = cycleTime_ + dt;
    // nextBurst_ indexes the list in time order, so a sorted copy is used and the bursts may be
    // authored in any order.
    std::vector<ParticleBurst> bursts = m_bursts;
    std::stable_sort(bursts.begin(), bursts.end(), [](auto& a, auto& b) { return a.time < b.time; });
    while (true) {
      float end = std::min(to, duration);
      // The end is exclusive: a burst exactly at the end of a slice waits for the next one and
      // does not fire twice.
      while (nextBurst_ < bursts.size() && bursts[nextBurst_].time < end) {
        Emit(std::max(bursts[nextBurst_].count, 0));
        ++nextBurst_;
      }
      // The fraction is carried between steps. At rate 30 and 0.02 s slices, the first adds 0.6
      // and emits none; the second reaches 1.2, emits one and keeps 0.2.
      emitCarry_ = std::min(emitCarry_ + std::clamp(m_rateOverTime, 0.0f, kRateLimit) * (end - from),
                            static_cast<float>(kParticleLimit));
      int n = static_cast<int>(emitCarry_);
      emitCarry_ -= static_cast<float>(n);
      Emit(n);
      if (to < duration) {
        cycleTime_ = to;
        break;
      }
      if (!m_loop) {
        cycleTime_ = duration;
        emitting_ = false;
        break;
      }
      // Next cycle.
      to -= duration;
      from = 0;
      nextBurst_ = 0;
      cycleTime_ = 0;
      if (to <= 0) break;
    }
  }
  // A system that does not loop counts as playing until its last particle is gone.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Awake() {
  auto clampLogged = [this](auto& value, auto lo, auto hi, const char* field) {
    using T = std::decay_t<decltype(value)>;
    if (!(value >= T(lo) && value <= T(hi))) {  // also catches NaN
      T was = value;
      value = std::isnan(static_cast<double>(was)) ? T(lo) : std::clamp(value, T(lo), T(hi));
      Log::Warning("ParticleSystem {}: {} {} clamped to {}", gameObject()->path(), field, was, value);
    }
  };
  clampLogged(m_maxParticles, 0, kParticleLimit, "maxParticles");
  clampLogged(m_rateOverTime, 0.0f, kRateLimit, "rateOverTime");
  for (ParticleBurst& b : m_bursts) clampLogged(b.count, 0, kParticleLimit, "burst count");
  if (m_playOnAwake) Play(false);
}

void ParticleSystem::OnEnable() {
  // The search keeps a system from being listed, and so drawn, twice.
  if (std::find(Systems().begin(), Systems().end(), this) == Systems().end()) Systems().push_back(this);
}

void ParticleSystem::OnDisable() {
  auto& s = Systems();
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
}

void ParticleSystem::Update() {
  // A stopped system still steps while it has particles, so they can finish their lives.
  if (!playing_ && particles_.empty()) return;
  float dt = Time::deltaTime();
  for (float left = dt; left > 0;) {
    float step = std::min(left, kMaxStep);
    Step(step);
    left -= step;
  }
}

}  // namespace engine
