// Calls bound at load: a target object, a method declared with Method() in a type's Reflect and
// an optional argument, resolved and type-checked when the content file loads.
//
//   {"target": "../Panel", "method": "Close"}
//   {"target": "/CanvasShop", "method": "OpenPage", "argument": 2}            // void OpenPage(int)
//   {"target": ".", "method": "SetSpeed", "argument": 1.5}                  // void SetSpeed(float)
//   {"target": ".", "method": "Say", "argument": "hello"}                   // void Say(const std::string&)
//   {"target": ".", "method": "Follow", "argument": "../Player"}             // void Follow(Object*) or (Player*)
//   {"target": "Model", "component": "PlayerAnimator", "method": "OnStep"}   // picks the component type
//
// The receiver is the first component of the target that declares the method (or, with
// "component", the first of that type). An unknown method, a missing or wrong argument, or a
// dangling target refuses the file naming the file, object path and field, like a dangling
// reference. A method that takes `const AnimationEvent&` receives the event that fires it (its
// content call has no "argument"). Calls are copied with their object (clones call the clone).
//
// In code, bind with Call::Bind(component, "Method", error) or just subscribe a lambda or a
// component method to an Event (see event.h, Event::Subscribe).
#pragma once

#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/reflect.h"

namespace engine {

struct Call {
  Ref<Object> target;
  std::string method;
  std::string component;  // optional component type name; empty: the first that declares it
  // The argument as read, by the method's parameter kind.
  int intArg = 0;
  float floatArg = 0;
  std::string stringArg;
  Ref<Object> objectArg;

  // Bound at load (or by Bind): the receiving component and its method.
  Handle receiver;
  const MethodInfo* bound = nullptr;

  // Runs the call; false (with a warning naming `who`) when the receiver is gone or unbound.
  // `event` is handed to methods that take an animation event.
  bool Invoke(std::string_view who = {}, const AnimationEvent* event = nullptr) const;
  // Binds to `c`'s method `name` (no argument, or the argument fields set before); false with a
  // reason when the type has no such method.
  bool Bind(Component* c, std::string_view name, std::string* error = nullptr);
  bool isBound() const { return bound != nullptr; }
  // The argument kind the bound method takes (None when unbound).
  CallArg argumentKind() const { return bound ? bound->arg : CallArg::None; }
};

template <>
struct FieldTraits<Call> {
  static const char* Name() { return "call"; }
  static bool Read(const Json& j, Call& out, ReadContext& ctx);
  static void Remap(Call& c, const RemapContext& ctx) {
    c.target.setHandle(ctx.Map(c.target.handle()));
    c.objectArg.setHandle(ctx.Map(c.objectArg.handle()));
    c.receiver = ctx.Map(c.receiver);
  }
};

}  // namespace engine
