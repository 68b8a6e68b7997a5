/*
 * Connects a component to the world that runs it: enable changes, delayed calls by name, and
 * routines. The component keeps its own enabled and hook flags, while the world holds the queued
 * calls and running routines. Methods that reach the world go through Engine::Get, and delayed
 * calls are bound to a method before they are queued.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"

namespace engine {

Component::~Component() {
  // Reads object_, so the object must still be alive here unless the pointer was cleared; a
  // component without an object has no handle to give back.
  if (object_ && object_->handles_) object_->handles_->Release(handle_);
}

void Component::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // The new value is already stored, but no hook runs on an object that is inactive, or on a
  // component that has not awoken or is being destroyed.
  if (!object_ || !object_->activeInHierarchy() || !awoken_ || destroying_) return;
  World& w = Engine::Get().world();
  // onEnableCalled_ keeps the hooks paired, so OnEnable does not run twice without an OnDisable
  // between. It changes before the hook, so a nested setEnabled sees the new state.
  if (e && !onEnableCalled_) {
    onEnableCalled_ = true;
    OnEnable();
    w.OnComponentEnabled(this);
  } else if (!e && onEnableCalled_) {
    onEnableCalled_ = false;
    OnDisable();
    w.OnComponentDisabled(this);
  }
}

// Binds a delayed call to this component's method now, so that a wrong name is an error where
// the call is made, not when it comes due.
bool Component::BindInvoke(const char* what, std::string_view method, Call& out) {
  std::string error;
  if (!out.Bind(this, method, &error)) {
    Log::Error("{}: {} has no method \"{}\" declared for calls by name", what, type().name, method);
    return false;
  }
  // A method with a parameter is refused because nothing would supply its value when the call
  // comes due.
  if (out.bound->arg != CallArg::None) {
    Log::Error("{}: {}'s method \"{}\" takes {}; delayed calls pass none", what, type().name, method, CallArgName(out.bound->arg));
    return false;
  }
  return true;
}

void Component::Invoke(std::string_view method, float time) {
  Call call;
  if (!BindInvoke("Invoke", method, call)) return;
  Engine& e = Engine::Get();
  // A negative delay counts as zero: at game time 10, a delay of -2 is due at 10. The repeat of -1
  // is a value InvokeRepeating refuses, which sets a single call apart.
  e.world().AddInvoke(std::move(call), e.time().time + std::max(0.0f, time), -1.0f);
}

void Component::InvokeRepeating(std::string_view method, float time, float repeatRate) {
  Call call;
  if (!BindInvoke("InvokeRepeating", method, call)) return;
  if (repeatRate <= 0.00001f) {
    Log::Error("InvokeRepeating: repeat rate {} must be positive", repeatRate);
    return;
  }
  Engine& e = Engine::Get();
  e.world().AddInvoke(std::move(call), e.time().time + std::max(0.0f, time), repeatRate);
}

void Component::CancelInvoke() { Engine::Get().world().CancelInvokes(this, {}); }
void Component::CancelInvoke(std::string_view method) { Engine::Get().world().CancelInvokes(this, method); }
bool Component::IsInvoking(std::string_view method) const { return Engine::Get().world().IsInvoking(this, method); }
bool Component::IsInvoking() const { return Engine::Get().world().IsInvoking(this, {}); }

RoutineId Component::StartCoroutine(Routine routine) {
  // Id 0 means nothing was started.
  if (!routine.valid()) return 0;
  // On this early return `routine` still owns the coroutine, and its destructor frees it without
  // running any of its body.
  if (!object_->activeInHierarchy()) {
    Log::Error("StartCoroutine: \"{}\" is inactive; a routine cannot start on an inactive object", object_->name());
    return 0;
  }
  // release() hands the coroutine to the world; without it the destructor of `routine` would
  // destroy a coroutine the world still holds.
  return Engine::Get().world().AddRoutine(this, routine.release());
}

void Component::StopCoroutine(RoutineId id) { Engine::Get().world().StopRoutine(id); }
void Component::StopAllCoroutines() { Engine::Get().world().StopRoutinesOf(this); }

}  // namespace engine
