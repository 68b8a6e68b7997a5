// A module's state that lives in the current engine (Engine::Context<T>), for the module's static
// facades and lists:
//   struct CameraList { std::vector<Camera*> cameras; };
//   std::vector<Camera*>& Cameras() { return ModuleState<CameraList>().cameras; }
// With no engine (a facade used outside one) it is a T of the calling thread that no engine
// sees, so a read gives the defaults and nothing crashes.
#pragma once

#include "engine/core/engine.h"

namespace engine {

template <typename T>
T& ModuleState() {
  if (Engine* e = Engine::TryGet()) return e->Context<T>();
  static thread_local T detached{};
  return detached;
}

}  // namespace engine
