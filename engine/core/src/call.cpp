/*
 * Turns a method name on an object into a call that can be made later. Reading JSON checks the
 * shape of the call and queues a PendingRef instead of looking the path up at once. When its
 * resolve function runs with the target, it picks the receiving component, converts the argument
 * to the type the method declares, and stores the receiver's handle and the method. Bind reaches
 * the same bound state directly from a component. Invoke needs that state and looks the receiver
 * up through its handle each time.
 */
#include "engine/core/call.h"

#include <cmath>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/json.h"

namespace engine {

namespace {

// The first component of `target` (of type `only` when given) whose type declares `method`.
Component* FindReceiver(Object* target, const std::string& method, const TypeInfo* only, const MethodInfo** out) {
  // Components are tried in list order and the first match wins. If two of them declare the
  // method, `only` can pick the later one when its type differs.
  for (auto& c : target->components()) {
    if (only && !c->type().IsA(*only)) continue;
    if (const MethodInfo* m = c->type().FindMethod(method)) {
      *out = m;
      return c.get();
    }
  }
  return nullptr;
}

bool HasComponentOf(Object* o, const TypeInfo& type) {
  for (auto& c : o->components())
    if (c->type().IsA(type)) return true;
  return false;
}

}  // namespace

bool FieldTraits<Call>::Read(const Json& j, Call& out, ReadContext& ctx) {
  out = Call{};
  if (!j.is_object()) return ctx.Error("expected a call {\"target\": path, \"method\": name}");
  bool ok = true;
  // An unknown key does not end the read at once: the checks below still run, so one pass can
  // report a misspelled key and a missing "method" together. The call is then refused before
  // anything is queued.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k != "target" && k != "method" && k != "component" && k != "argument" && k != "comment")
      ok = ctx.Error("unknown call key \"" + k + "\"");
  }
  if (!j.contains("method") || !j["method"].is_string() || j["method"].get<std::string>().empty())
    return ctx.Error("a call needs a \"method\" name");
  if (!j.contains("target") || !j["target"].is_string() || j["target"].get<std::string>().empty())
    return ctx.Error("a call needs a \"target\" object path (\".\" for this object)");
  out.method = j["method"].get<std::string>();
  const TypeInfo* only = nullptr;
  if (j.contains("component")) {
    if (!j["component"].is_string()) return ctx.Error("component must be a component type name");
    out.component = j["component"].get<std::string>();
    only = TypeRegistry::Find(out.component);
    if (!only) return ctx.Error("unknown component type \"" + out.component + "\"");
  }
  if (!ok) return false;
  const bool hasArg = j.contains("argument");
  Json arg = hasArg ? j["argument"] : Json();
  PendingRef p;
  p.from = ctx.owner;
  p.path = j["target"].get<std::string>();
  p.where = ctx.Where();
  // The resolve function writes through this pointer after Read has returned, so `out` must stay
  // alive at the same address until the pending references are resolved. A Call inside a vector
  // that grows in between would leave the pointer dangling. The argument is captured by value
  // because `j` may be gone by then.
  Call* call = &out;
  Object* from = ctx.owner;
  p.resolve = [call, arg, hasArg, only, from](Object* target, const ReadContext& rc, std::string& error) -> bool {
    call->target.reset(target);
    const MethodInfo* m = nullptr;
    Component* receiver = FindReceiver(target, call->method, only, &m);
    if (!receiver) {
      // Two causes end here: the requested component is absent, or nothing eligible declares the
      // method. The message tells them apart.
      error = only && !HasComponentOf(target, *only)
                  ? "no " + call->component + " component on \"" + target->name() + "\""
                  : "no component on \"" + target->name() + "\" has a method \"" + call->method + "\"";
      return false;
    }
    const std::string what = "method \"" + call->method + "\" of " + receiver->type().name;
    switch (m->arg) {
      case CallArg::None:
      case CallArg::AnimationEvent:
        if (hasArg) {
          error = what + (m->arg == CallArg::None ? " takes no argument" : " receives the animation event; give no argument");
          return false;
        }
        break;
      case CallArg::Int:
        // A whole number written as a float is accepted: 3.0 passes and becomes 3, while 3.5 is
        // refused. A missing argument is a null Json, not a number, so it is refused too.
        if (!arg.is_number() || (!arg.is_number_integer() && std::floor(arg.get<double>()) != arg.get<double>())) {
          error = what + " takes an int \"argument\"";
          return false;
        }
        call->intArg = arg.is_number_integer() ? arg.get<int>() : static_cast<int>(arg.get<double>());
        break;
      case CallArg::Float:
        if (!arg.is_number()) {
          error = what + " takes a float \"argument\"";
          return false;
        }
        call->floatArg = arg.get<float>();
        break;
      case CallArg::String:
        if (!arg.is_string()) {
          error = what + " takes a string \"argument\"";
          return false;
        }
        call->stringArg = arg.get<std::string>();
        break;
      case CallArg::Object: {
        // A missing argument is also null here, so leaving it out passes no object as well.
        if (arg.is_null()) break;  // an explicit null passes no object
        if (!arg.is_string()) {
          error = what + " takes an object path \"argument\"";
          return false;
        }
        const std::string path = arg.get<std::string>();
        // The argument path is resolved from the object that owns the call, not from the target.
        Object* o = detail::ResolveObjectPath(from, path, rc);
        if (!o) {
          error = "dangling argument reference \"" + path + "\"";
          return false;
        }
        // Without an objectType the method takes any object; with one, the object must carry a
        // component of that type or of a type derived from it.
        if (m->objectType && !HasComponentOf(o, *m->objectType)) {
          error = "argument \"" + path + "\" has no " + m->objectType->name + " component";
          return false;
        }
        call->objectArg.reset(o);
        break;
      }
    }
    // Set last, after the argument has passed its checks: a failure above leaves `bound` unset,
    // and Invoke then warns and returns false.
    call->receiver = receiver->handle();
    call->bound = m;
    return true;
  };
  ctx.pending.push_back(std::move(p));
  return true;
}

bool Call::Invoke(std::string_view who, const AnimationEvent* event) const {
  if (!bound) {
    Log::Warning("{}: the call to \"{}\" is not bound", who.empty() ? std::string_view("Call") : who, method);
    return false;
  }
  // The handle is resolved on each call, so a component destroyed since binding gives a warning
  // instead of a use of freed memory.
  Component* c = detail::ResolveComponent(receiver);
  if (!c) {
    Log::Warning("{}: the receiver of \"{}\" no longer exists", who.empty() ? std::string_view("Call") : who, method);
    return false;
  }
  CallArgs a;
  a.i = intArg;
  a.f = floatArg;
  // Points into this Call rather than at a copy, so the string lasts only as long as the Call and
  // its stringArg stay unchanged.
  a.s = &stringArg;
  a.object = objectArg.get();
  a.event = event;
  bound->fn(c, a);
  return true;
}

bool Call::Bind(Component* c, std::string_view name, std::string* error) {
  // A null component or an unknown name returns before any member is written, so a failed Bind
  // leaves an earlier binding intact. Success replaces target, method and receiver but keeps the
  // argument values already stored.
  const MethodInfo* m = c ? c->type().FindMethod(name) : nullptr;
  if (!m) {
    if (error) *error = c ? c->type().name + " has no method \"" + std::string(name) + "\"" : "no component";
    return false;
  }
  target.reset(c->gameObject());
  method = std::string(name);
  receiver = c->handle();
  bound = m;
  return true;
}

}  // namespace engine
