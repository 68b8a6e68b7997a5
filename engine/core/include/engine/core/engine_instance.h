// "The one T of this engine": a pointer slot kept in the current engine, for a game root that
// others reach by a static (App::instance). It reads like a pointer; two engines each have their
// own.
//   class App : public engine::Component {
//     static constexpr engine::EngineInstance<App> instance{};
//   };
//   void App::Awake() { instance.set(this); }
//   if (App::instance) App::instance->Delay(...);
#pragma once

#include "engine/core/module_state.h"

namespace engine {

template <typename T>
class EngineInstance {
 public:
  T* get() const { return ModuleState<Slot>().ptr; }
  void set(T* p) const { ModuleState<Slot>().ptr = p; }
  operator T*() const { return get(); }  // NOLINT: reads like the pointer it stands for
  T* operator->() const { return get(); }

 private:
  struct Slot {
    T* ptr = nullptr;
  };
};

}  // namespace engine
