/*
 * Maps a compile-time type T to its registered TypeInfo or to an object's component.
 */
#pragma once
#include "engine/core/reflect.h"

namespace engine {
template <typename T>
const TypeInfo& Object::TypeOf() {
  return TypeRegistry::Get<T>();
}
template <typename T>
T* GetComponentFor(Object* o) {
  return o->GetComponent<T>();
}
}  // namespace engine
