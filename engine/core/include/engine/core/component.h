// The component base class and its lifecycle.
//
// Calls, in the words of the engine's rules (see the README's engine section):
//   Awake        on creation: once, when the object is first active in the hierarchy; runs
//                whether or not the component is enabled.
//   OnEnable     right after Awake if enabled, and again on every re-enable.
//   Start        once, just before the first per-frame (or physics-step) call.
//   FixedUpdate  every physics step (0..16 per frame, 0.02 s of scaled time each).
//   Update       every frame, after the physics steps.
//   LateUpdate   every frame, after all Update calls.
//   OnDisable    on deactivation of the object (or a parent) or disabling of the component.
//   OnDestroy    when destroyed, for components whose object was ever active.
//   OnTrigger*/OnCollision*  after each physics step's simulation; disabled components get them too.
//   OnApplicationPause(paused) / OnApplicationQuit  when the application goes to the background
//                and back, and when it quits.
//
// Per-frame hooks that a class does not override cost nothing after their first call.
// Order of the per-frame calls: by the type's update order (TypeBuilder::Order in Reflect,
// default 0, lowest first), then by the order in which the components were enabled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

struct Call;
class Collider;
struct Collision;
struct TypeInfo;

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual const TypeInfo& type() const = 0;

  Object* gameObject() const { return object_; }
  Transform* transform() const { return &object_->transform(); }
  const std::string& name() const { return object_->name(); }
  const std::string& tag() const { return object_->tag(); }
  bool CompareTag(std::string_view t) const { return object_->CompareTag(t); }
  Handle handle() const { return handle_; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

  template <typename T>
  T* GetComponent() const { return object_->GetComponent<T>(); }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return object_->GetComponentInChildren<T>(includeInactive);
  }
  template <typename T>
  T* GetComponentInParent() const { return object_->GetComponentInParent<T>(); }

  // -- named delayed calls (scaled game time; t <= 0 runs at the next frame) -----------------
  // The method must be declared with Method() in the type's Reflect. It is bound when the call is
  // made: an unknown name logs an error then and nothing is scheduled.
  void Invoke(std::string_view method, float time);
  void InvokeRepeating(std::string_view method, float time, float repeatRate);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking(std::string_view method) const;
  bool IsInvoking() const;

  // -- routines: stop when the object is deactivated or destroyed -----------------------------
  RoutineId StartCoroutine(Routine routine);
  void StopCoroutine(RoutineId id);
  void StopAllCoroutines();

  // -- lifecycle hooks -------------------------------------------------------------------------
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() { hooks_ &= ~kHookFixedUpdate; }
  virtual void Update() { hooks_ &= ~kHookUpdate; }
  virtual void LateUpdate() { hooks_ &= ~kHookLateUpdate; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  virtual void OnTriggerEnter(Collider* other) {}
  virtual void OnTriggerStay(Collider* other) {}
  virtual void OnTriggerExit(Collider* other) {}
  virtual void OnCollisionEnter(const Collision& collision) {}
  virtual void OnCollisionStay(const Collision& collision) {}
  virtual void OnCollisionExit(const Collision& collision) {}

  virtual void OnApplicationPause(bool paused) {}
  virtual void OnApplicationQuit() {}

  // Called after the component was loaded from content or cloned, before Awake; a place to
  // check fields. Return false (after logging why) to refuse the file.
  virtual bool OnValidate() { return true; }

 private:
  friend class Object;
  friend class World;
  friend class Engine;
  friend class ObjectFactory;

  bool BindInvoke(const char* what, std::string_view method, Call& out);

  static constexpr uint8_t kHookFixedUpdate = 1, kHookUpdate = 2, kHookLateUpdate = 4;

  Object* object_ = nullptr;
  Handle handle_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;  // between OnEnable and OnDisable
  bool destroying_ = false;
  uint8_t hooks_ = kHookFixedUpdate | kHookUpdate | kHookLateUpdate;
  int32_t listIndex_[3] = {-1, -1, -1};  // position in the world's fixed/update/late lists
  int32_t startIndex_ = -1;
};

}  // namespace engine

// Declares a component type: its registered name and the type() override.
// Use inside the class body: ENGINE_COMPONENT(Spring)
#define ENGINE_COMPONENT(TypeName_)                                   \
 public:                                                              \
  static constexpr const char* kTypeName = #TypeName_;                \
  const ::engine::TypeInfo& type() const override {                   \
    return ::engine::TypeRegistry::Get<TypeName_>();                  \
  }                                                                   \
                                                                      \
 private:
