// ParticleSystem: CPU-simulated billboard particles.
//
// Rules:
//  - Emission: `rateOverTime` particles per second while playing (fractions carry over), plus
//    bursts ({time, count}) at their time within each cycle of `duration` seconds; `loop`
//    repeats the cycle, otherwise emission stops after one cycle and the system stops playing
//    once its last particle has died. `maxParticles` caps the live count (extra births dropped).
//  - A particle starts at the object's position (plus a random offset inside `shapeRadius`),
//    moves at `startSpeed` along a random direction within `shapeAngle` degrees of the object's
//    up axis (180: any direction), accelerates by gravity (0, -9.81, 0) x `gravityModifier`,
//    lives `startLifetime` seconds; its size goes from startSize to startSize x `endSizeFactor`
//    and its colour from startColor to endColor over its life.
//  - Simulation uses the scaled frame time in Update; Simulate(t) advances by t seconds at once
//    (in steps of at most 0.02 s so that bursts and gravity behave the same as when playing).
//  - Play/Stop/Restart/Clear act on child particle systems too (withChildren, default true); a
//    child system plays with its parent. Stop() stops emitting and lets live particles finish;
//    Stop(true, /*clear=*/true) also removes them.
//  - playOnAwake starts the system when its object first becomes active.
//  - Randomness comes from a per-system generator seeded from `seed` (0: the engine's random).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/object.h"  // first: assets.h and reflect.h need Object complete
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "engine/render/material.h"

namespace engine {

struct ParticleBurst {
  float time = 0;
  int count = 10;
  static void Reflect(StructBuilder<ParticleBurst>& t) { t.Field("time", &ParticleBurst::time).Field("count", &ParticleBurst::count); }
};

struct Particle {
  Vector3 position{0};
  Vector3 velocity{0};
  float age = 0;
  float lifetime = 1;
  float size = 0.1f;
  Color color;
};

class ParticleSystem final : public Component {
  ENGINE_COMPONENT(ParticleSystem)

 public:
  static void Reflect(TypeBuilder<ParticleSystem>& t);
  static const std::vector<ParticleSystem*>& all();  // enabled systems

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, bool clear = false);
  void Restart(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Advances by t seconds (see the rules). restart: start from time 0 with no particles.
  void Simulate(float t, bool withChildren = true, bool restart = false);
  // Emits n particles now (ignores the emission settings, respects maxParticles).
  void Emit(int n);

  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emitting_; }
  bool isAlive() const { return isPlaying() || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Seconds into the current cycle.
  float time() const { return cycleTime_; }

  // Named-call targets (Invoke("Play", t)): Play() and Stop() with their defaults.
  void PlayDefault() { Play(); }
  void StopDefault() { Stop(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  float m_duration = 1;
  bool m_loop = false;
  bool m_playOnAwake = true;
  float m_startLifetime = 1;
  float m_startSpeed = 3;
  float m_startSize = 0.2f;
  Color m_startColor{1, 1, 1, 1};
  Color m_endColor{1, 1, 1, 0};
  float m_endSizeFactor = 1;
  float m_gravityModifier = 0;
  float m_rateOverTime = 0;
  std::vector<ParticleBurst> m_bursts;
  int m_maxParticles = 500;
  float m_shapeRadius = 0;
  float m_shapeAngle = 25;
  uint32_t m_seed = 0;
  AssetRef<Material> m_material;  // null: soft round white dots tinted by the particle colour

 private:
  void Step(float dt);
  void EmitOne();
  void Children(std::vector<ParticleSystem*>& out);
  float Random01();

  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float cycleTime_ = 0;
  float emitCarry_ = 0;
  size_t nextBurst_ = 0;
  std::mt19937 rng_;
  bool seeded_ = false;
};

}  // namespace engine
