// Objects and their transforms.
//
// An Object has a name, a tag, a layer, an own active flag, a Transform (always present, not in
// the component list) and components. It is active in the hierarchy when it and all its parents
// are active. Objects are owned by their parent, root objects by their scene; a template's
// prototype objects belong to no scene and never become active.
//
// Sections: Transform · Object · creation, lookup and destruction (static functions).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/handle.h"
#include "engine/math/math.h"

namespace engine {

class Component;
class Scene;
class Template;
struct TypeInfo;

enum class Space { Self, World };

// ---------------------------------------------------------------------------------------------
// Transform: local position/rotation/scale relative to the parent; world values derived and
// cached. Any change bumps version() of this transform and all its descendants, which systems
// (physics, rendering) compare to notice moves.
class Transform {
 public:
  explicit Transform(Object* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Object* gameObject() const { return owner_; }

  // Local pose.
  const Vector3& localPosition() const { return localPosition_; }
  void setLocalPosition(const Vector3& p);
  const Quaternion& localRotation() const { return localRotation_; }
  void setLocalRotation(const Quaternion& q);
  const Vector3& localScale() const { return localScale_; }
  void setLocalScale(const Vector3& s);
  Vector3 localEulerAngles() const { return Quat::ToEuler(localRotation_); }
  void setLocalEulerAngles(const Vector3& e) { setLocalRotation(Quat::Euler(e)); }
  void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);

  // World pose.
  Vector3 position() const;
  void setPosition(const Vector3& p);
  Quaternion rotation() const;
  void setRotation(const Quaternion& q);
  Vector3 eulerAngles() const { return Quat::ToEuler(rotation()); }
  void setEulerAngles(const Vector3& e) { setRotation(Quat::Euler(e)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
  // World scale as the product of the local scales (exact without skew).
  Vector3 lossyScale() const;

  Vector3 forward() const { return rotation() * Vec3::forward; }
  Vector3 right() const { return rotation() * Vec3::right; }
  Vector3 up() const { return rotation() * Vec3::up; }
  void setForward(const Vector3& f) { setRotation(Quat::LookRotation(f)); }
  void setUp(const Vector3& u) { setRotation(Quat::FromToRotation(Vec3::up, u)); }

  const Matrix4& localToWorldMatrix() const;
  Matrix4 worldToLocalMatrix() const;

  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  // Directions: rotation only (no scale).
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const { return Quat::Inverse(rotation()) * d; }
  // Vectors: rotation and scale, no translation.
  Vector3 TransformVector(const Vector3& v) const;
  Vector3 InverseTransformVector(const Vector3& v) const;

  void Translate(const Vector3& d, Space space = Space::Self);
  // Rotates by Euler angles (degrees) about the own axes (Self) or the world axes.
  void Rotate(const Vector3& eulers, Space space = Space::Self);
  void Rotate(const Vector3& axis, float degrees, Space space = Space::Self);
  void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
  void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vec3::up);
  void LookAt(const Transform& target, const Vector3& worldUp = Vec3::up) { LookAt(target.position(), worldUp); }

  // Hierarchy.
  Transform* parent() const { return parent_; }
  // worldPositionStays keeps the world pose (local values recomputed); false keeps the local values.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root();
  int childCount() const;
  Transform* GetChild(int index) const;
  // Path of child names separated by '/', searched among children (inactive ones included).
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* parent) const;  // true for itself too
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  void DetachChildren();

  uint32_t version() const { return version_; }
  // Moves whenever any transform changes: a system that mirrors transforms (the physics world)
  // skips its walk over them while the stamp equals the one it saw after its last walk.
  static uint64_t changeStamp() { return changeStamp_.load(std::memory_order_relaxed); }
  bool hasChanged() const { return hasChanged_; }
  void setHasChanged(bool v) { hasChanged_ = v; }

 private:
  friend class Object;
  friend class ObjectFactory;
  friend class World;
  void MarkDirty();
  void UpdateWorld() const;

  Object* owner_;
  Transform* parent_ = nullptr;
  Vector3 localPosition_{0};
  Quaternion localRotation_{1, 0, 0, 0};
  Vector3 localScale_{1};
  mutable Matrix4 world_{1};
  mutable Quaternion worldRotation_{1, 0, 0, 0};
  mutable bool worldDirty_ = true;
  uint32_t version_ = 1;
  bool hasChanged_ = true;
  // Atomic: objects are also built on a loading thread.
  inline static std::atomic<uint64_t> changeStamp_{0};
};

struct InstantiateParams {
  Transform* parent = nullptr;
  // When set, the clone's world pose; otherwise the original's local pose under the new parent.
  const Vector3* position = nullptr;
  const Quaternion* rotation = nullptr;
  // false: the clone's root is created inactive (no creation calls until activated).
  bool active = true;
  // When parent is null: the scene to put the clone in (the active scene by default).
  Scene* scene = nullptr;
};

// ---------------------------------------------------------------------------------------------
class Object {
 public:
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const { return scene_; }
  Handle handle() const { return handle_; }
  // Marked for destruction (it still exists until the end-of-frame flush).
  bool isDestroying() const { return destroying_; }
  // Part of a template's prototype (never active, not in any scene).
  bool isPrototype() const { return prototype_; }
  // "Level/Player/Model": names from the root.
  std::string path() const;

  // Components.
  template <typename T>
  T* AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(AddComponent(TypeOf<T>()));
  }
  Component* AddComponent(const TypeInfo& type);
  Component* AddComponent(std::string_view typeName);  // null (and a log line) for an unknown type

  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  // Depth first, this object first. Inactive objects are skipped unless includeInactive.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && !prototype_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && !prototype_) return;
    GetComponents<T>(out);
    for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
  }
  // This object first, then its parents.
  template <typename T>
  T* GetComponentInParent() const {
    for (const Object* o = this; o; o = o->parentObject())
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  Object* parentObject() const;
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }

  // -- creation, lookup, destruction ---------------------------------------------------------
  // A new empty object under `parent`, or a root object of the active scene.
  static Object* Create(std::string name, Transform* parent = nullptr);
  static Object* Instantiate(const Object& original, const InstantiateParams& params = {});
  static Object* Instantiate(const Template& tmpl, const InstantiateParams& params = {});
  // By path from a root ("Level/Player") or, without '/', by name anywhere; active objects only.
  static Object* Find(std::string_view pathOrName);
  static Object* FindWithTag(std::string_view tag);
  static void FindObjectsWithTag(std::string_view tag, std::vector<Object*>& out);
  // Deferred to the end of the frame's update phase, or after `delay` seconds of game time.
  static void Destroy(Object* o, float delay = 0.0f);
  static void Destroy(Component* c, float delay = 0.0f);
  // At once, with disable and destroy calls. Refused (with an error) while physics is stepping.
  static void DestroyImmediate(Object* o);
  // Moves a root object (or the root of `o`) to the scene that survives scene changes.
  static void DontDestroyOnLoad(Object* o);

  template <typename T>
  static const TypeInfo& TypeOf();

 private:
  friend class Transform;
  friend class Scene;
  friend class World;
  friend class Engine;
  friend class ObjectFactory;
  friend class Component;
  friend class HandleTable;
  Object(std::string name, Scene* scene);
  HandleTable& table();

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroying_ = false;
  bool prototype_ = false;
  bool everActive_ = false;
  Scene* scene_ = nullptr;
  HandleTable* handles_;  // the table of the engine that made it; null once that table is gone
  Handle handle_;
  Transform transform_{this};
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::unique_ptr<Object>> children_;
};

}  // namespace engine

#include "engine/core/reflect_typeof.h"
