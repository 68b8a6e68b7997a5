// Collider components: fields, bounds, registration with the physics world.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/module.h"
#include "engine/physics/rigidbody.h"
#include "world_impl.h"

namespace engine {

namespace {
// Null when no physics system is current. Each caller tests for that, so colliders can be edited
// or destroyed without a world.
physics_detail::WorldImpl* CurrentWorld() {
  PhysicsSystem* s = PhysicsSystem::Current();
  return s ? &s->impl() : nullptr;
}

Vector3 AbsScale(const Transform& t) { return glm::abs(t.lossyScale()); }

// World bounds of a local box (centre, half extents) under a transform.
Bounds LocalBoxToWorld(const Transform& t, const Vector3& center, const Vector3& half) {
  const Matrix4& m = t.localToWorldMatrix();
  Vector3 c = MultiplyPoint(m, center);
  glm::mat3 a(m);
  Vector3 e(0);
  // GLM matrices are column-major, so a[j][i] is the world i part of local axis j. Summing
  // absolute values gives the tightest axis-aligned box around the turned one: half extents (1, 1,
  // 1) turned 45 degrees about Y give x = 0.707 + 0.707 = 1.414.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e[i] += std::fabs(a[j][i]) * half[j];
  return Bounds(c, e * 2.0f);
}
}  // namespace

Collider::~Collider() {
  // A slot still set means the world holds a raw pointer to this collider. RemoveCollider clears
  // slot_, so after OnDisable or OnDestroy nothing is left to do here.
  if (slot_)
    if (auto* w = CurrentWorld()) w->ColliderDestroyed(this);
}

void Collider::Reflect(TypeBuilder<Collider>& t) {
  t.Field("isTrigger", &Collider::isTrigger_)
      .Field("friction", &Collider::friction_)
      .Field("bounciness", &Collider::bounciness_);
}

void Collider::OnEnable() {
  if (auto* w = CurrentWorld()) w->AddCollider(this);
}
void Collider::OnDisable() {
  if (auto* w = CurrentWorld()) w->RemoveCollider(this);
}
// Unlike the destructor, this does not test slot_: a disabled collider has no slot, but its ignore
// pairs must still be dropped.
void Collider::OnDestroy() {
  if (auto* w = CurrentWorld()) w->ColliderDestroyed(this);
}

// Only flags the slot. The rebuild waits for the world's next sync, so several setters in a row
// cost one rebuild.
void Collider::MarkShapeChanged() {
  if (slot_)
    if (auto* w = CurrentWorld()) w->ShapeChanged(this);
}

void Collider::setIsTrigger(bool t) {
  if (t == isTrigger_) return;
  isTrigger_ = t;
  MarkShapeChanged();
}
void Collider::setFriction(float f) {
  friction_ = std::max(0.0f, f);
  // Friction and bounciness reach Bullet only during a rebuild, so they take the same path as a
  // change of shape.
  MarkShapeChanged();
}
void Collider::setBounciness(float b) {
  bounciness_ = Mathf::Clamp01(b);
  MarkShapeChanged();
}

// Null means no body on this object or above it; RebuildCollider then makes the collider static.
Rigidbody* Collider::attachedRigidbody() const { return gameObject()->GetComponentInParent<Rigidbody>(); }

// -- box ------------------------------------------------------------------------------------
void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
  t.Base<Collider>().Field("center", &BoxCollider::center_).Field("size", &BoxCollider::size_);
}
void BoxCollider::setCenter(const Vector3& c) {
  center_ = c;
  MarkShapeChanged();
}
void BoxCollider::setSize(const Vector3& s) {
  size_ = glm::abs(s);
  MarkShapeChanged();
}
bool BoxCollider::OnValidate() {
  if (size_.x < 0 || size_.y < 0 || size_.z < 0) {
    Log::Warning("BoxCollider on {}: negative size ({}, {}, {}) taken as its absolute value", gameObject()->path(),
                 size_.x, size_.y, size_.z);
    // Corrected after the warning, so that the log shows the values as they were given.
    size_ = glm::abs(size_);
  }
  return true;
}
Bounds BoxCollider::bounds() const { return LocalBoxToWorld(*transform(), center_, size_ * 0.5f); }

// -- sphere ---------------------------------------------------------------------------------
void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
  t.Base<Collider>().Field("center", &SphereCollider::center_).Field("radius", &SphereCollider::radius_);
}
void SphereCollider::setCenter(const Vector3& c) {
  center_ = c;
  MarkShapeChanged();
}
void SphereCollider::setRadius(float r) {
  radius_ = std::fabs(r);
  MarkShapeChanged();
}
bool SphereCollider::OnValidate() {
  if (radius_ < 0) {
    Log::Warning("SphereCollider on {}: negative radius {} taken as its absolute value", gameObject()->path(), radius_);
    radius_ = -radius_;
  }
  return true;
}
Bounds SphereCollider::bounds() const {
  Vector3 s = AbsScale(*transform());
  // The largest axis scale keeps the sphere round, as MakeShape does: radius 0.5 under scale (1,
  // 3, 2) gives 1.5.
  float r = radius_ * std::max({s.x, s.y, s.z});
  return Bounds(transform()->TransformPoint(center_), Vector3(2 * r));
}

// -- capsule --------------------------------------------------------------------------------
void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
  t.Base<Collider>()
      .Field("center", &CapsuleCollider::center_)
      .Field("radius", &CapsuleCollider::radius_)
      .Field("height", &CapsuleCollider::height_)
      .Field("direction", &CapsuleCollider::direction_);
}
void CapsuleCollider::setCenter(const Vector3& c) {
  center_ = c;
  MarkShapeChanged();
}
void CapsuleCollider::setRadius(float r) {
  radius_ = std::fabs(r);
  MarkShapeChanged();
}
void CapsuleCollider::setHeight(float h) {
  height_ = std::fabs(h);
  MarkShapeChanged();
}
void CapsuleCollider::setDirection(int d) {
  // direction_ indexes the scale vector in bounds() and MakeShape, so it must stay within 0..2.
  if (d < 0 || d > 2) {
    Log::Warning("CapsuleCollider on {}: direction {} is not 0, 1 or 2; using 1 (Y)", gameObject()->path(), d);
    d = 1;
  }
  direction_ = d;
  MarkShapeChanged();
}
bool CapsuleCollider::OnValidate() {
  if (direction_ < 0 || direction_ > 2) {
    Log::Warning("CapsuleCollider on {}: direction {} is not 0, 1 or 2; using 1 (Y)", gameObject()->path(),
                 direction_);
    direction_ = 1;
  }
  radius_ = std::fabs(radius_);
  height_ = std::fabs(height_);
  return true;
}
Bounds CapsuleCollider::bounds() const {
  Vector3 s = AbsScale(*transform());
  int a = direction_, b = (direction_ + 1) % 3, c = (direction_ + 2) % 3;
  float r = radius_ * std::max(s[b], s[c]);
  // The height includes both caps, so it cannot fall below the diameter. With direction 1, height
  // 1, radius 0.5 and scale (2, 1, 2), r is 1 and h becomes 2: a sphere, matching the zero-length
  // cylinder in MakeShape.
  float h = std::max(height_ * s[a], 2 * r);
  // In local units (the box transform applies the scale again).
  Vector3 half;
  // A zero scale would divide by zero; the extent along that axis is zero anyway.
  half[a] = s[a] > 0 ? h * 0.5f / s[a] : 0;
  half[b] = s[b] > 0 ? r / s[b] : 0;
  half[c] = s[c] > 0 ? r / s[c] : 0;
  return LocalBoxToWorld(*transform(), center_, half);
}

// -- mesh -----------------------------------------------------------------------------------
void MeshCollider::Reflect(TypeBuilder<MeshCollider>& t) { t.Base<Collider>().Field("m_mesh", &MeshCollider::m_mesh); }
void MeshCollider::setMesh(std::shared_ptr<Mesh> mesh) {
  m_mesh.asset = std::move(mesh);
  // Read from m_mesh.asset because the parameter has been moved from. A null mesh clears the name
  // too.
  m_mesh.name = m_mesh.asset ? m_mesh.asset->name : std::string();
  MarkShapeChanged();
}
Bounds MeshCollider::bounds() const {
  const Mesh* m = mesh();
  if (!m) return Bounds(transform()->position(), Vector3(0));
  Bounds local = m->bounds();
  // A single vertex really has zero extents, so only larger meshes are measured. The result stays
  // in the local copy, so each call scans the vertices again until the mesh has bounds of its own.
  if (local.extents == Vector3(0) && m->positions.size() > 1) {  // bounds never computed
    Vector3 mn = m->positions[0], mx = m->positions[0];
    for (auto& p : m->positions) {
      mn = glm::min(mn, p);
      mx = glm::max(mx, p);
    }
    local = Bounds::MinMax(mn, mx);
  }
  return LocalBoxToWorld(*transform(), local.center, local.extents);
}

}  // namespace engine
