// Contact and query results handed to game code. Plain data: no library types.
//
// A Collision is built for each receiver: `collider`, `rigidbody` and `gameObject` name the
// OTHER side, contact normals point from the other collider toward the receiver, and
// relativeVelocity is the receiver's velocity minus the other's, taken before the step that made
// the contact (so an impact reads its full speed even when the solver stopped the body).
#pragma once

#include <cstdint>

#include "engine/math/math.h"

namespace engine {

class Collider;
class Rigidbody;
class Object;
class Transform;

struct ContactPoint {
  Vector3 point{0};        // world position (midway between the two surfaces)
  Vector3 normal{0, 1, 0}; // unit, pointing from the other collider toward this one
  float separation = 0;    // negative when penetrating
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

struct Collision {
  static constexpr int kMaxContacts = 8;

  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other collider's attached body (null when static)
  Object* gameObject = nullptr;    // the other collider's object
  Transform* transform = nullptr;  // the other collider's transform
  Vector3 relativeVelocity{0};
  int contactCount = 0;
  ContactPoint contacts[kMaxContacts];

  const ContactPoint& GetContact(int i) const { return contacts[i]; }
};

struct RaycastHit {
  Vector3 point{0};
  Vector3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  Transform* transform = nullptr;  // the collider's transform
  Rigidbody* rigidbody() const;    // the collider's attached body, or null
};

enum class QueryTriggerInteraction : uint8_t {
  UseGlobal,  // Physics::queriesHitTriggers decides
  Ignore,
  Collide,
};

}  // namespace engine
