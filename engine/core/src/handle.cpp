#include "engine/core/handle.h"

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

std::vector<HandleTable::Slot>& HandleTable::Slots() {
  static std::vector<Slot> slots(1);  // slot 0 is never handed out
  return slots;
}

std::vector<uint32_t>& HandleTable::FreeList() {
  static std::vector<uint32_t> free;
  return free;
}

Handle HandleTable::Allocate(void* ptr, Kind kind) {
  auto& slots = Slots();
  auto& free = FreeList();
  uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<uint32_t>(slots.size());
    slots.emplace_back();
  }
  Slot& s = slots[index];
  s.ptr = ptr;
  s.kind = kind;
  return {index, s.generation};
}

void HandleTable::Release(Handle h) {
  auto& slots = Slots();
  if (h.index == 0 || h.index >= slots.size()) return;
  Slot& s = slots[h.index];
  if (s.generation != h.generation) return;
  s.ptr = nullptr;
  s.kind = Kind::Free;
  ++s.generation;
  if (s.generation == 0) s.generation = 1;
  FreeList().push_back(h.index);
}

void* HandleTable::Resolve(Handle h, Kind kind) {
  auto& slots = Slots();
  if (h.index == 0 || h.index >= slots.size()) return nullptr;
  const Slot& s = slots[h.index];
  if (s.generation != h.generation || s.kind != kind) return nullptr;
  return s.ptr;
}

size_t HandleTable::LiveCount() { return Slots().size() - 1 - FreeList().size(); }

namespace detail {
Object* ResolveObject(Handle h) { return static_cast<Object*>(HandleTable::Resolve(h, HandleTable::Kind::Object)); }
Component* ResolveComponent(Handle h) {
  return static_cast<Component*>(HandleTable::Resolve(h, HandleTable::Kind::Component));
}
Handle HandleOf(const Object* o) { return o ? o->handle() : Handle{}; }
Handle HandleOf(const Component* c) { return c ? c->handle() : Handle{}; }
Transform* TransformOf(Object* o) { return &o->transform(); }
Object* ObjectOfTransform(const Transform* t) { return t ? t->gameObject() : nullptr; }
}  // namespace detail

}  // namespace engine
