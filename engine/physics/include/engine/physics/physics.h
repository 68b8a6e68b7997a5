// The Physics facade: world settings, queries and collision filtering over the current
// PhysicsSystem (module.h). Without a PhysicsSystem every query finds nothing (logged once).
//
// Queries:
//   - bring the world up to date first (colliders created or moved this frame are seen);
//   - write into caller-owned buffers and return the number of hits (at most the buffer size);
//     hit order is unspecified;
//   - take a layer mask (bit per layer) and hit triggers when queriesHitTriggers() is on, unless
//     the call says otherwise; ray queries never hit the "Ignore Raycast" layer;
//   - a box sweep that starts inside a collider reports it with distance 0, point zero and the
//     normal opposite to the sweep direction.
// Filtering: per collider pair (IgnoreCollision) and per layer pair (IgnoreLayerCollision); both
// stop contacts and contact calls, not queries.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/core/layers.h"
#include "engine/math/math.h"
#include "engine/physics/collision.h"

namespace engine {

class Collider;

class Physics {
 public:
  static constexpr uint32_t AllLayers = 0xFFFFFFFFu;
  static constexpr uint32_t DefaultRaycastLayers = ~(1u << Layers::IgnoreRaycast);
  // Rays and sweeps with an infinite length stop at this distance.
  static constexpr float MaxQueryDistance = 100000.0f;

  static Vector3 gravity();
  static void setGravity(const Vector3& g);
  // Off: physics steps still run the FixedUpdate calls but nothing is simulated (see Simulate).
  static bool autoSimulation();
  static void setAutoSimulation(bool on);
  static bool queriesHitTriggers();
  static void setQueriesHitTriggers(bool on);
  // One simulated step by hand (transforms pushed, simulated, bodies pulled, contact calls).
  static void Simulate(float step);

  // Closest hit along a ray.
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = INFINITY, uint32_t layerMask = DefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = INFINITY,
                      uint32_t layerMask = DefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = INFINITY,
                      uint32_t layerMask = DefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
  }
  // Every collider along a ray (one hit per collider).
  static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = INFINITY,
                             uint32_t layerMask = DefaultRaycastLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider touched by a box (half extents, orientation) swept along `direction`.
  static int BoxCastNonAlloc(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                             std::span<RaycastHit> results, const Quaternion& orientation = Quat::identity(),
                             float maxDistance = INFINITY, uint32_t layerMask = DefaultRaycastLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider overlapping a box.
  static int OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                                const Quaternion& orientation = Quat::identity(),
                                uint32_t layerMask = AllLayers,
                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Stops (or restores) contacts between two colliders; kept until one of them is destroyed.
  static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
  static bool GetIgnoreCollision(const Collider* a, const Collider* b);
  // The layer collision matrix (symmetric); everything collides by default.
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);

  // Debug drawing: calls `line` once per segment of every collider's outline in the world
  // (boxes, spheres and capsules as wireframes, meshes as triangle edges).
  using LineSink = std::function<void(const Vector3& from, const Vector3& to, const Color& color)>;
  static void EnumerateColliderOutlines(const LineSink& line);
};

}  // namespace engine
