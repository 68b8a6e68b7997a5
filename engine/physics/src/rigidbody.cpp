// The Rigidbody component: settings, velocities, forces, moves.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/module.h"
#include "engine/physics/rigidbody.h"
#include "world_impl.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {
// Looked up afresh on each call, since there may be no current physics system. Callers treat null
// as "no Bullet side" and fall back to the component's own fields or do nothing.
physics_detail::WorldImpl* CurrentWorld() {
  PhysicsSystem* s = PhysicsSystem::Current();
  return s ? &s->impl() : nullptr;
}
}  // namespace

Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

Rigidbody::~Rigidbody() {
  // A set slot_ means the world still holds this body. RemoveBody clears it, and so does the
  // world's destructor, so a body that was disabled earlier or outlives the world has nothing left
  // to undo.
  if (slot_)
    if (auto* w = CurrentWorld()) w->RemoveBody(this);
}

// The fields bind straight to the members, so values arriving this way bypass the setters and
// their checks; OnValidate applies the same limits.
void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
  t.Field("mass", &Rigidbody::mass_)
      .Field("drag", &Rigidbody::drag_)
      .Field("angularDrag", &Rigidbody::angularDrag_)
      .Field("useGravity", &Rigidbody::useGravity_)
      .Field("isKinematic", &Rigidbody::isKinematic_)
      .Field("sleepingAllowed", &Rigidbody::sleepingAllowed_)
      .Field("constraints", &Rigidbody::constraints_)
      .Field("collisionDetectionMode", &Rigidbody::detection_);
}

bool Rigidbody::OnValidate() {
  // Written as !(mass_ > 0) rather than mass_ <= 0 so that NaN is rejected too; infinity needs the
  // separate test.
  if (!(mass_ > 0) || !std::isfinite(mass_)) {
    Log::Warning("Rigidbody on {}: mass {} must be positive; using 1", gameObject()->path(), mass_);
    mass_ = 1;
  }
  // The argument order matters: std::max returns its first argument when the comparison fails, so
  // a NaN drag becomes 0 as well as a negative one.
  drag_ = std::max(0.0f, drag_);
  angularDrag_ = std::max(0.0f, angularDrag_);
  return true;
}

void Rigidbody::OnEnable() {
  // This only registers a slot and marks the colliders below for rebuilding; the Bullet body is
  // made at the next sync.
  if (auto* w = CurrentWorld()) w->AddBody(this);
}
void Rigidbody::OnDisable() {
  if (auto* w = CurrentWorld()) w->RemoveBody(this);
}
void Rigidbody::OnDestroy() {
  if (auto* w = CurrentWorld()) w->RemoveBody(this);
}

// Only flags the settings as dirty. ApplyBodySettings reads all fields at the next sync, so
// several setters in a row cost one update. Without a slot there is nothing to flag, because a new
// body reads the fields when it is built.
void Rigidbody::Changed() {
  if (slot_)
    if (auto* w = CurrentWorld()) w->BodyChanged(this);
}

void Rigidbody::setMass(float m) {
  // Unlike OnValidate, which falls back to 1, a bad value here leaves the previous mass in force.
  if (!(m > 0) || !std::isfinite(m)) {
    Log::Warning("Rigidbody on {}: mass {} must be positive; kept {}", gameObject()->path(), m, mass_);
    return;
  }
  mass_ = m;
  Changed();
}
void Rigidbody::setUseGravity(bool g) {
  useGravity_ = g;
  Changed();
}
void Rigidbody::setIsKinematic(bool k) {
  if (k == isKinematic_) return;
  isKinematic_ = k;
  Changed();
}
void Rigidbody::setDrag(float d) {
  drag_ = std::max(0.0f, d);
  Changed();
}
void Rigidbody::setAngularDrag(float d) {
  angularDrag_ = std::max(0.0f, d);
  Changed();
}
void Rigidbody::setConstraints(RigidbodyConstraints c) {
  constraints_ = c;
  Changed();
}
void Rigidbody::setCollisionDetectionMode(CollisionDetectionMode m) {
  detection_ = m;
  Changed();
}
void Rigidbody::setSleepingAllowed(bool allowed) {
  sleepingAllowed_ = allowed;
  Changed();
}

namespace {
// The Bullet body, creating it (by bringing the world up to date) when the component is
// registered but not yet built.
btRigidBody* BodyOf(const Rigidbody* rb, bool create) {
  auto* w = CurrentWorld();
  if (!w) return nullptr;
  btRigidBody* b = w->BulletBody(rb);
  if (!b && create) {
    // Still null after this when the component has no slot, for example while it is disabled, so
    // callers must check.
    w->Sync();
    b = w->BulletBody(rb);
  }
  return b;
}
}  // namespace

Vector3 Rigidbody::velocity() const {
  if (btRigidBody* b = BodyOf(this, false)) return FromBt(b->getLinearVelocity());
  return pendingVelocity_;
}
void Rigidbody::setVelocity(const Vector3& v) {
  // Kept even when no body exists: ApplyBodySettings hands it to a newly created dynamic body, and
  // the getter returns it until then.
  pendingVelocity_ = v;
  if (isKinematic_) return;
  if (btRigidBody* b = BodyOf(this, false)) {
    b->setLinearVelocity(ToBt(v) * b->getLinearFactor());  // frozen axes stay still
    // A zero velocity does not wake a sleeping body.
    if (glm::dot(v, v) > 0) b->activate(true);
  }
}
Vector3 Rigidbody::angularVelocity() const {
  if (btRigidBody* b = BodyOf(this, false)) return FromBt(b->getAngularVelocity());
  return pendingAngularVelocity_;
}
void Rigidbody::setAngularVelocity(const Vector3& w) {
  pendingAngularVelocity_ = w;
  if (isKinematic_) return;
  if (btRigidBody* b = BodyOf(this, false)) {
    b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
    if (glm::dot(w, w) > 0) b->activate(true);
  }
}

Vector3 Rigidbody::position() const {
  // Bullet's pose, not the transform's: a transform moved since the last push shows up here only
  // after the next one.
  if (btRigidBody* b = BodyOf(this, false)) return FromBt(b->getWorldTransform().getOrigin());
  return transform()->position();
}
Quaternion Rigidbody::rotation() const {
  if (btRigidBody* b = BodyOf(this, false)) return FromBt(b->getWorldTransform().getRotation());
  return transform()->rotation();
}

void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
  if (isKinematic_) return;
  btRigidBody* b = BodyOf(this, true);
  if (!b) return;
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(ToBt(f)); break;
    // Bullet divides by mass, so multiplying first cancels it: with mass 4 and acceleration 2 the
    // force is 8, and 8 / 4 gives 2 again.
    case ForceMode::Acceleration: b->applyCentralForce(ToBt(f * mass_)); break;
    case ForceMode::Impulse: b->applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: b->applyCentralImpulse(ToBt(f * mass_)); break;
  }
  b->activate(true);
}

void Rigidbody::AddRelativeForce(const Vector3& f, ForceMode mode) { AddForce(rotation() * f, mode); }

void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& at, ForceMode mode) {
  if (isKinematic_) return;
  btRigidBody* b = BodyOf(this, true);
  if (!b) return;
  // Bullet wants the offset from the centre of mass in world axes; it turns that lever arm into
  // spin.
  btVector3 rel = ToBt(at) - b->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: b->applyForce(ToBt(f), rel); break;
    case ForceMode::Acceleration: b->applyForce(ToBt(f * mass_), rel); break;
    case ForceMode::Impulse: b->applyImpulse(ToBt(f), rel); break;
    case ForceMode::VelocityChange: b->applyImpulse(ToBt(f * mass_), rel); break;
  }
  b->activate(true);
}

void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
  if (isKinematic_) return;
  btRigidBody* b = BodyOf(this, true);
  if (!b) return;
  // Inertia-free modes scale by the local inertia diagonal (exact for axis-aligned principal axes).
  btVector3 inv = b->getInvInertiaDiagLocal();
  // An inverse of 0.5 gives inertia 2. A zero inverse stands for an axis that cannot be turned and
  // maps to 0, which avoids dividing by zero.
  btVector3 inertia(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0);
  switch (mode) {
    case ForceMode::Force: b->applyTorque(ToBt(t)); break;
    case ForceMode::Acceleration: b->applyTorque(ToBt(t) * inertia); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(ToBt(t)); break;
    // Added straight to the velocity, so no inertia is involved; the angular factor keeps frozen
    // axes still.
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + ToBt(t) * b->getAngularFactor()); break;
  }
  b->activate(true);
}

void Rigidbody::AddExplosionForce(float force, const Vector3& centre, float radius, float upwardsModifier,
                                  ForceMode mode) {
  if (isKinematic_) return;
  // The body's closest point: on the bounds of its colliders (its position when it has none).
  std::vector<Collider*> colliders;
  gameObject()->GetComponentsInChildren<Collider>(colliders);
  bool any = false;
  Bounds all;
  for (Collider* c : colliders) {
    // Colliders under a nested Rigidbody belong to that body and must not widen these bounds.
    if (!c->enabled() || c->attachedRigidbody() != this) continue;
    Bounds b = c->bounds();
    if (!any) all = b; else all.Encapsulate(b);
    any = true;
  }
  Vector3 closest = any ? all.ClosestPoint(centre) : position();
  float dist = Vec3::Distance(closest, centre);
  if (radius > 0 && dist >= radius) return;
  // Linear falloff: radius 10 and distance 4 give 0.6 of the force. A radius of zero or less means
  // no limit and full force.
  float falloff = radius > 0 ? 1.0f - dist / radius : 1.0f;
  // Lowering the origin tilts the push upwards, while the falloff above still uses the real
  // centre.
  Vector3 from = centre - Vec3::up * upwardsModifier;
  Vector3 dir = closest - from;
  // Two nearly coincident points give no usable direction to normalize, so try the body's
  // position, then straight up.
  if (Vec3::SqrMagnitude(dir) < 1e-10f) dir = position() - from;
  if (Vec3::SqrMagnitude(dir) < 1e-10f) dir = Vec3::up;
  AddForceAtPosition(Vec3::Normalized(dir) * (force * falloff), closest, mode);
}

void Rigidbody::MovePosition(const Vector3& p) {
  if (slot_) {
    // The target waits in the slot until PushTransforms. A dynamic body is placed there at once; a
    // kinematic one keeps the flag until PullBodies has written the pose to the transform after
    // the step.
    slot_->hasMove = true;
    if (auto* w = CurrentWorld()) w->MovePending();
    slot_->movePosition = p;
  } else {
    transform()->setPosition(p);
  }
}
void Rigidbody::MoveRotation(const Quaternion& q) {
  if (slot_) {
    // Flagged apart from the position, so either can be moved alone; a second call before the push
    // replaces the first target.
    slot_->hasRotate = true;
    if (auto* w = CurrentWorld()) w->MovePending();
    slot_->moveRotation = glm::normalize(q);
  } else {
    transform()->setRotation(q);
  }
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = BodyOf(this, false);
  return b && !isKinematic_ && b->getActivationState() == ISLAND_SLEEPING;
}
void Rigidbody::Sleep() {
  if (btRigidBody* b = BodyOf(this, false); b && !isKinematic_ && sleepingAllowed_) {
    // Velocities must be zero before sleeping, because DynamicsWorld skips motion prediction for
    // sleeping bodies on that assumption.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
  }
}
void Rigidbody::WakeUp() {
  if (btRigidBody* b = BodyOf(this, false)) b->activate(true);
}

}  // namespace engine
