/*
 * Keeps each object's pose as local position, rotation and scale, and derives the world matrix and
 * rotation from them on demand. Setters write local values and call MarkDirty, which flags the
 * whole subtree; the next world read goes through UpdateWorld, which refreshes the parent chain
 * first. World-space setters convert into the parent's space before storing. The rest walks the
 * hierarchy or reorders siblings, using the child lists owned by the objects and the scene.
 */
#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace engine {

// Goes through the whole subtree even where it is already dirty, because the version and stamp
// must rise on each change. A move therefore costs time in proportion to the number of
// descendants.
void Transform::MarkDirty() {
  worldDirty_ = true;
  hasChanged_ = true;
  ++version_;
  // Relaxed order makes only the count atomic; it does not publish the new pose to other threads.
  changeStamp_.fetch_add(1, std::memory_order_relaxed);
  for (auto& ch : owner_->children_) ch->transform_.MarkDirty();
}

// Const, yet it writes the cached world values, so the first read after a change is also a write.
void Transform::UpdateWorld() const {
  if (!worldDirty_) return;
  Matrix4 local = TRS(localPosition_, localRotation_, localScale_);
  if (parent_) {
    // The local matrix applies first, then the parent's. With an unrotated parent at x = 10 and
    // scale 2, a local x of 1 lands at 12.
    world_ = parent_->localToWorldMatrix() * local;
    // Rotation is cached apart from the matrix, which also holds scale; normalizing keeps rounding
    // errors from building up down the chain.
    worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
  }
  worldDirty_ = false;
}

void Transform::setLocalPosition(const Vector3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::setLocalRotation(const Quaternion& q) {
  localRotation_ = glm::normalize(q);
  MarkDirty();
}
void Transform::setLocalScale(const Vector3& s) {
  localScale_ = s;
  MarkDirty();
}
void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
  localPosition_ = p;
  localRotation_ = glm::normalize(q);
  MarkDirty();
}

const Matrix4& Transform::localToWorldMatrix() const {
  UpdateWorld();
  return world_;
}
Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::position() const {
  UpdateWorld();
  return Vector3(world_[3]);
}
void Transform::setPosition(const Vector3& p) {
  // The reverse of UpdateWorld: under a parent at x = 10 with scale 2, a world x of 12 is stored
  // as 1.
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkDirty();
}
Quaternion Transform::rotation() const {
  UpdateWorld();
  return worldRotation_;
}
void Transform::setRotation(const Quaternion& q) {
  // Chosen so that parent rotation * local rotation gives q again.
  localRotation_ = glm::normalize(parent_ ? Quat::Inverse(parent_->rotation()) * q : q);
  MarkDirty();
}
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  localRotation_ = glm::normalize(parent_ ? Quat::Inverse(parent_->rotation()) * q : q);
  MarkDirty();
}
// Multiplies the scales per axis up the chain and ignores rotations between levels, so it is
// approximate where a rotated child sits under an uneven scale.
Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  for (Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return MultiplyPoint(localToWorldMatrix(), p); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  return MultiplyPoint(glm::inverse(localToWorldMatrix()), p);
}
Vector3 Transform::TransformVector(const Vector3& v) const { return MultiplyVector(localToWorldMatrix(), v); }
Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  return MultiplyVector(glm::inverse(localToWorldMatrix()), v);
}

void Transform::Translate(const Vector3& d, Space space) {
  if (space == Space::World)
    setPosition(position() + d);
  else
    setPosition(position() + TransformDirection(d));
}

// Multiplying on the right turns about the object's own axes, on the left about the world axes.
void Transform::Rotate(const Vector3& eulers, Space space) {
  Quaternion q = Quat::Euler(eulers);
  if (space == Space::Self)
    setLocalRotation(localRotation_ * q);
  else
    setRotation(q * rotation());
}

void Transform::Rotate(const Vector3& axis, float degrees, Space space) {
  if (space == Space::Self)
    setLocalRotation(localRotation_ * Quat::AngleAxis(degrees, axis));
  else
    setRotation(Quat::AngleAxis(degrees, axis) * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
  Quaternion q = Quat::AngleAxis(degrees, axis);
  Vector3 p = position();
  // Turns the offset from the pivot and the object's rotation by the same q. With the pivot at the
  // origin, (1,0,0) turned 180 degrees about y ends at (-1,0,0).
  SetPositionAndRotation(point + q * (p - point), q * rotation());
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
  Vector3 f = worldPosition - position();
  // The limit is on the squared length, so targets nearer than 1e-6 give no usable direction and
  // the rotation stays.
  if (Vec3::SqrMagnitude(f) < 1e-12f) return;
  setRotation(Quat::LookRotation(f, worldUp));
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

int Transform::childCount() const { return static_cast<int>(owner_->children_.size()); }

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Log::Error("Transform.GetChild: index {} out of range (childCount {}) on \"{}\"", index, childCount(),
               owner_->name());
    return nullptr;
  }
  return &owner_->children_[index]->transform_;
}

// Walks one path part at a time through direct children; the first child with a matching name
// wins. Empty parts are skipped, so "a//b" equals "a/b" and an empty path returns this transform.
// ".." at a root gives null.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    if (part == "..") {
      next = cur->parent_;
    } else {
      for (auto& ch : cur->owner_->children_)
        if (ch->name() == part) {
          next = &ch->transform_;
          break;
        }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

// A transform counts as a child of itself; a null parent gives false.
bool Transform::IsChildOf(const Transform* parent) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == parent) return true;
  return false;
}

namespace {
// Returns the list that owns o. Callers first check that o has a parent or a scene, since the
// scene pointer is used unchecked here.
std::vector<std::unique_ptr<Object>>& SiblingList(Object* o) {
  Transform* p = o->transform().parent();
  if (p) return const_cast<std::vector<std::unique_ptr<Object>>&>(p->gameObject()->children());
  return const_cast<std::vector<std::unique_ptr<Object>>&>(o->scene()->rootObjects());
}
}  // namespace

int Transform::GetSiblingIndex() const {
  if (!parent_ && !owner_->scene()) return 0;
  auto& list = SiblingList(owner_);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == owner_) return static_cast<int>(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_ && !owner_->scene()) return;
  auto& list = SiblingList(owner_);
  int cur = GetSiblingIndex();
  // The index is the final position, after removal. In [A,B,C,D], moving A to 2 gives [B,C,A,D].
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (cur == index) return;
  auto ptr = std::move(list[cur]);
  list.erase(list.begin() + cur);
  list.insert(list.begin() + index, std::move(ptr));
  // Sibling order does not affect the pose, so the version rises without MarkDirty.
  ++version_;
}

void Transform::SetAsLastSibling() {
  if (!parent_ && !owner_->scene()) return;
  SetSiblingIndex(static_cast<int>(SiblingList(owner_).size()) - 1);
}

// Takes child 0 each time, so the loop ends only because SetParent takes that child out of the
// list.
void Transform::DetachChildren() {
  while (childCount() > 0) GetChild(0)->SetParent(nullptr, true);
}

}  // namespace engine
