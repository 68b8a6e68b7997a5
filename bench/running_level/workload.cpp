/*
 * Builds a track of boxes and a capsule runner from engine objects, after which the components do
 * the work in FixedUpdate and OnTriggerEnter. The runner probes the ground, then works out its
 * velocity and writes it to its body. Entering a wall trigger only sets a flag, which a later
 * grounded step turns into a jump. The counts gather in the runner's component and are read
 * through RunningLevel. LandTop depends on the file-wide land count, so the constructor sets that
 * before it places anything.
 */
#include "workload.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace runner_bench {

using namespace engine;

namespace {

constexpr float kTrackStart = 100, kLandLength = 20, kLandWidth = 3.2f, kLandThickness = 0.5f;
constexpr float kRaisedTop = 2;
constexpr float kCapsuleRadius = 0.25f, kCapsuleHeight = 1.22f;
constexpr float kHalfHeight = kCapsuleHeight * 0.5f;
constexpr float kRunSpeed = 3, kJumpSpeed = 9, kGravity = 15;
constexpr float kGearStep = 0.02f, kGearLimit = 1.2f;

int LandCount = 40;

// Top of the land under a z (odd lands are raised), clamped to the track.
float LandTop(float z) {
  // z 125 gives 1.25, so land 1, which is raised. z 95 gives -1 and is clamped to land 0.
  int i = static_cast<int>(std::floor((z - kTrackStart) / kLandLength));
  i = std::clamp(i, 0, LandCount - 1);
  return (i % 2 == 1) ? kRaisedTop : 0.0f;
}

// Moves a kinematic gear sideways by setting its position, reversing at the track's edges.
class GearMover : public Component {
  ENGINE_COMPONENT(GearMover)
 public:
  float direction = 1;
  void FixedUpdate() override {
    Vector3 p = transform()->position();
    p.x += direction * kGearStep;
    // The clamp puts the gear exactly on the limit, so the reversed step takes it to 1.18 and it
    // does not turn round again at once.
    if (std::fabs(p.x) >= kGearLimit) {
      p.x = std::clamp(p.x, -kGearLimit, kGearLimit);
      direction = -direction;
    }
    transform()->setPosition(p);
  }
};

// The character: runs forward, steers to the middle, falls by its own gravity, jumps after a
// wall trigger once on the ground, respawns after falling; probes the ground every step.
class RunnerCharacter : public Component {
  ENGINE_COMPONENT(RunnerCharacter)
 public:
  RunningLevelCounts counts;
  bool jumpPending = false;

  void Awake() override { body_ = GetComponent<Rigidbody>(); }

  void FixedUpdate() override {
    ++counts.steps;
    // Ground probes on the pose the last step produced.
    Vector3 c = transform()->position();
    const uint32_t world = 1u << RunningLevel::WorldLayer;
    const Vector3 half(0.125f, 0.3f, 0.125f);
    bool sweepHit = false;
    // The four boxes are offset by 0.25 to each side in x and z. The |= does not short-circuit, so
    // all four casts run even after a hit and the query load stays the same on every step.
    for (float dx : {-0.25f, 0.25f})
      for (float dz : {-0.25f, 0.25f})
        sweepHit |= Physics::BoxCastNonAlloc(c + Vector3(dx, 0, dz), half, Vec3::down, hits_, Quat::identity(), 2.0f,
                                             world, QueryTriggerInteraction::Ignore) > 0;
    counts.sweepGroundSteps += sweepHit;
    RaycastHit hit;
    bool rayHit = Physics::Raycast(c, Vec3::down, hit, 2.0f, world, QueryTriggerInteraction::Ignore);
    counts.rayGroundSteps += rayHit;

    Vector3 v = body_->velocity();
    // The ray reaches 2 units, but the runner counts as grounded only within 0.69 of its centre
    // (half height 0.61 plus 0.08). The speed limit keeps a runner that has just jumped from
    // passing as grounded while the ground is still close.
    bool grounded = rayHit && hit.distance <= kHalfHeight + 0.08f && v.y <= 0.5f;
    float dt = Time::fixedDeltaTime();
    v.z = kRunSpeed;
    // Steers in proportion to the offset: at x 0.5 the sideways speed is -1, and it fades to 0 at
    // the middle.
    v.x = -2.0f * c.x;
    if (jumpPending && grounded) {
      // A speed of 9 against gravity 15 rises about 2.7 units (81 / 30), enough to clear the step
      // of 2 up to a raised land.
      v.y = kJumpSpeed;
      jumpPending = false;
      ++counts.jumps;
    } else {
      v.y -= kGravity * dt;
    }
    float top = LandTop(c.z);
    // Compares the bottom of the capsule with a level 4 units under the land's top: -4 on a low
    // land, -2 on a raised one. The respawn keeps x and z and only lifts the runner to just above
    // the top.
    if (c.y - kHalfHeight < top - 4.0f) {
      transform()->setPosition({c.x, top + kHalfHeight + 0.01f, c.z});
      v.y = 0;
      ++counts.respawns;
    }
    body_->setVelocity(v);
  }

  void OnTriggerEnter(Collider* other) override {
    if (other->CompareTag("Item")) {
      ++counts.itemEnters;
    } else if (other->CompareTag("Wall")) {
      ++counts.wallEnters;
      // A flag, not a counter: several walls entered before the next grounded step give one jump.
      jumpPending = true;
    }
  }

 private:
  Rigidbody* body_ = nullptr;
  std::array<RaycastHit, 8> hits_;
};

Object* StaticBox(const char* name, const char* tag, int layer, const Vector3& centre, const Vector3& size,
                  bool trigger) {
  Object* o = Object::Create(name);
  o->setTag(tag);
  o->setLayer(layer);
  o->transform().setPosition(centre);
  auto* box = o->AddComponent<BoxCollider>();
  box->setSize(size);
  box->setIsTrigger(trigger);
  return o;
}

}  // namespace

RunningLevel::RunningLevel(const RunningLevelConfig& config) {
  LandCount = config.lands;
  Random::InitState(config.seed);
  Physics::setGravity({0, -kGravity, 0});
  Layers::SetName(WorldLayer, "World");
  Layers::SetName(PlayerLayer, "Player");
  Layers::SetName(TriggerLayer, "Triggers");
  // Triggers report only against the player.
  for (int layer = 0; layer < Layers::Count; ++layer)
    if (layer != PlayerLayer) Physics::IgnoreLayerCollision(TriggerLayer, layer, true);

  for (int k = 0; k < config.lands; ++k) {
    float z0 = kTrackStart + k * kLandLength;
    float top = (k % 2 == 1) ? kRaisedTop : 0.0f;
    // The centre lies half a thickness under the top, so the upper face is exactly at top. Land 1
    // spans z 120 to 140 with its centre at y 1.75.
    StaticBox("Land", "Land", WorldLayer, {0, top - kLandThickness * 0.5f, z0 + kLandLength * 0.5f},
              {kLandWidth, kLandThickness, kLandLength}, false);
    if (k % 2 == 1)  // the wall in front of a raised land: y 0..2, its back flush with the face
      StaticBox("Wall", "Wall", TriggerLayer, {0, 1, z0 - 0.5f}, {kLandWidth, 2, 1}, true);
  }
  const float trackLength = config.lands * kLandLength;
  const float xs[3] = {-1, 0, 1};
  for (int k = 0; k < config.items; ++k) {
    // The half puts each item in the middle of its share of the track. With 150 items on 800 units
    // the first is at about 102.67 and the last at about 897.33.
    float z = kTrackStart + (k + 0.5f) * trackLength / config.items;
    StaticBox("Item", "Item", TriggerLayer, {xs[k % 3], LandTop(z) + 0.7f, z}, Vector3(0.4f), true);
  }
  for (int k = 0; k < config.crates; ++k) {
    // The order of the random draws is part of the level: adding, removing or swapping one moves
    // the crates and gears placed after it for the same seed.
    float z = Random::Range(kTrackStart, kTrackStart + trackLength);
    float x = Random::Range(-1.2f, 1.2f);
    float h = Random::Range(1.0f, 3.0f);
    Object* crate = StaticBox("Crate", "Crate", WorldLayer, {x, LandTop(z) + h, z}, Vector3(0.5f), false);
    crate->AddComponent<Rigidbody>()->setMass(1);
  }
  for (int k = 0; k < config.gears; ++k) {
    float z = Random::Range(kTrackStart, kTrackStart + trackLength);
    float x = Random::Range(-kGearLimit, kGearLimit);
    // 0.4 is half the gear's height, so its underside hangs 0.15 above the land.
    Object* gear = StaticBox("Gear", "Gear", WorldLayer, {x, LandTop(z) + 0.15f + 0.4f, z}, {0.8f, 0.8f, 0.3f}, false);
    gear->AddComponent<Rigidbody>()->setIsKinematic(true);
    gear->AddComponent<GearMover>()->direction = (k % 2 == 0) ? 1.0f : -1.0f;
  }

  character_ = Object::Create("Character");
  character_->setTag("Player");
  character_->setLayer(PlayerLayer);
  // The half height of 0.61 plus a gap of 0.01, on land 0 whose top is at 0.
  character_->transform().setPosition({0, 0.62f, 102});
  auto* cap = character_->AddComponent<CapsuleCollider>();
  cap->setRadius(kCapsuleRadius);
  cap->setHeight(kCapsuleHeight);
  auto* rb = character_->AddComponent<Rigidbody>();
  rb->setUseGravity(false);  // the character component applies its own
  rb->setConstraints(RigidbodyConstraints::FreezeRotation);
  rb->setSleepingAllowed(false);
  cap->setFriction(0);
  // Added after the Rigidbody, because Awake looks that up and FixedUpdate uses the pointer
  // without a check.
  character_->AddComponent<RunnerCharacter>();
}

const RunningLevelCounts& RunningLevel::counts() const { return character_->GetComponent<RunnerCharacter>()->counts; }

Vector3 RunningLevel::characterPosition() const { return character_->transform().position(); }

}  // namespace runner_bench
