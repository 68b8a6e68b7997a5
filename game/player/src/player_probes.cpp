// Player: the downward probes (box sweeps into the shared 24-hit buffer) and the path queries.
#include <algorithm>

#include "engine/camrig/path.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/generation/end_area.h"
#include "game/generation/land.h"
#include "game/player/player.h"
#include "player_internal.h"

namespace game {

using engine::Vector3;
using namespace player_detail;

// The fallback box stands on the transform's position, so the probes below still work when there
// is no capsule.
engine::Bounds Player::BodyBounds() const {
  if (engine::CapsuleCollider* c = m_capsuleCollider.get()) return c->bounds();
  return engine::Bounds(transform()->position() + Vector3(0, 0.63f, 0), Vector3(0.5f, 1.22f, 0.5f));
}

float Player::ClampedClosestPoint(const engine::SmoothPath* path, const Vector3& worldPos) {
  float u = path->FindClosestPoint(worldPos, 0, -1, 4);
  float lo = path->MinPos() + 0.01f, hi = path->MaxPos() - 0.01f;
  // Needed before the clamp, because std::clamp is undefined when the lower bound exceeds the
  // upper. It covers paths shorter than 0.02.
  if (hi < lo) return (path->MinPos() + path->MaxPos()) * 0.5f;  // a path of one point
  return std::clamp(u, lo, hi);
}

engine::Quaternion Player::GetTrackPathRotationWithWorldPos(engine::SmoothPath* path, const Vector3& worldPos) const {
  if (!path) return transform()->rotation();
  return path->EvaluateOrientation(ClampedClosestPoint(path, worldPos));
}

// Every sweep overwrites m_tempRaycastHits, and GetOrientationCliff writes there too. Callers must
// finish with their hits before starting another query, and only the first returned count of
// entries belongs to the current one.
int Player::SweepDown(const Vector3& center, const Vector3& halfExtents, const engine::Quaternion& rotation,
                      float distance) {
  return engine::Physics::BoxCastNonAlloc(center, halfExtents, engine::Vec3::down, m_tempRaycastHits, rotation,
                                          distance);
}

// The box starts with its underside 0.05 above the feet and sweeps 0.15, so it finds ground down
// to 0.1 below them. Using 80 percent of the footprint keeps walls at the player's sides from
// counting.
bool Player::HasGroundBelow() {
  engine::Bounds b = BodyBounds();
  Vector3 c(b.center.x, b.min().y + 0.1f, b.center.z);
  int n = SweepDown(c, {b.extents.x * 0.8f, 0.05f, b.extents.z * 0.8f}, engine::Quat::identity(), 0.15f);
  for (int i = 0; i < n; ++i) {
    engine::Collider* col = m_tempRaycastHits[i].collider;
    // Triggers carry no weight, and colliders on the player's own body would otherwise be reported
    // as ground.
    if (col && !col->isTrigger() && col->attachedRigidbody() != m_rigidbody.get()) return true;
  }
  return false;
}

namespace {
// Drops the tilt so that the swept box stays upright. A forward vector pointing straight up or
// down has no heading left, and LookRotation could not use it, hence the identity.
engine::Quaternion FacingForward(const engine::Transform* t) {
  Vector3 f = t->forward();
  f.y = 0;
  return glm::length(f) > 1e-5f ? engine::Quat::LookRotation(f) : engine::Quat::identity();
}
}  // namespace

// Sweeps the full body box down by half its height. The first hit that leads to a path wins, first
// through its own parents and then through the land above it; null tells SlideScreenTranslate to
// probe for the edge instead.
engine::SmoothPath* Player::GetFootTrackPath() {
  engine::Bounds b = BodyBounds();
  int n = SweepDown(b.center, b.extents, FacingForward(transform()), b.extents.y);
  for (int i = 0; i < n; ++i) {
    engine::Collider* c = m_tempRaycastHits[i].collider;
    if (!c) continue;
    if (auto* path = InParents<engine::SmoothPath>(c->gameObject())) return path;
    // The path usually sits on a child of the land that owns the collider.
    if (Land* land = InParents<Land>(c->gameObject()))
      if (engine::SmoothPath* path = land->trackPath()) return path;
  }
  return nullptr;
}

Land* Player::GetFootLand(bool isInfinityCastRay, float multipleX) {
  engine::Bounds b = BodyBounds();
  // Half the body height, so the box starts clear of the feet. With a vertical extent of 0.61 the
  // short sweep ends 0.305 below them. multipleX widens or narrows only the sideways reach.
  Vector3 half(b.extents.x * multipleX, b.extents.y * 0.5f, b.extents.z);
  float dist = isInfinityCastRay ? engine::Physics::MaxQueryDistance : b.extents.y;
  int n = SweepDown(b.center, half, FacingForward(transform()), dist);
  for (int i = 0; i < n; ++i) {
    engine::Collider* c = m_tempRaycastHits[i].collider;
    if (!c) continue;
    Land* land = InParents<Land>(c->gameObject());
    // Returns the first suitable land in buffer order, without comparing distances, which matters
    // for the long sweep when several lands lie below.
    if (land && land->landType() != LandType::Ice) return land;  // ice lands are looked through
  }
  return nullptr;
}

// Same box and reach as GetFootLand, but a single hit under an EndArea is enough, whatever else
// lies below.
bool Player::GetFootOnEndArea(bool isInfinityCastRay, float multipleX) {
  engine::Bounds b = BodyBounds();
  Vector3 half(b.extents.x * multipleX, b.extents.y * 0.5f, b.extents.z);
  float dist = isInfinityCastRay ? engine::Physics::MaxQueryDistance : b.extents.y;
  int n = SweepDown(b.center, half, FacingForward(transform()), dist);
  for (int i = 0; i < n; ++i)
    if (engine::Collider* c = m_tempRaycastHits[i].collider; c && InParents<EndArea>(c->gameObject())) return true;
  return false;
}

bool Player::GetFootHasSlideWay() {
  engine::Bounds b = BodyBounds();
  int n = SweepDown(b.center, b.extents, engine::Quat::identity(), b.extents.y);
  // The tag is read from the collider itself, not from its parents, so the sliding surface's own
  // object must carry it.
  for (int i = 0; i < n; ++i)
    if (engine::Collider* c = m_tempRaycastHits[i].collider; c && c->CompareTag("SlideWay")) return true;
  return false;
}

// Standing across several blocks gives the one with the highest multiplier: over 2 and 3 it
// returns 3. On equal values the first hit stays, and null means no block was touched.
EndAreaBlock* Player::GetFootMaxMultiplierBlock() {
  engine::Bounds b = BodyBounds();
  int n = SweepDown(b.center, b.extents, engine::Quat::identity(), b.extents.y);
  EndAreaBlock* best = nullptr;
  for (int i = 0; i < n; ++i) {
    engine::Collider* c = m_tempRaycastHits[i].collider;
    EndAreaBlock* block = c ? c->GetComponent<EndAreaBlock>() : nullptr;
    if (block && (!best || block->m_multiplier > best->m_multiplier)) best = block;
  }
  return best;
}

}  // namespace game
