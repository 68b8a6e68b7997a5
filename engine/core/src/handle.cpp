/*
 * Hands out handles made of a slot index and a generation, so a stale one resolves to null instead
 * of a dangling pointer. Allocate fills a slot, Release empties it and changes its generation, and
 * Resolve compares generation and kind before giving the pointer back. Slot 0 is never handed out,
 * so index 0 means no handle. The table's tag fills the top 8 bits of the generation, which keeps
 * tables with different tags from accepting each other's handles.
 */
#include "engine/core/handle.h"

#include <atomic>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace engine {

namespace {
constexpr uint32_t kCountBits = 24, kCountMask = (1u << kCountBits) - 1;
uint32_t NextTag() {
  static std::atomic<uint32_t> next{0};  // table numbers, not state: 1..255, then round again
  // A previous value of 254 gives 255 and 255 gives 1, so the tag is never 0.
  return next++ % 255 + 1;
}
}  // namespace

HandleTable::HandleTable() : tag_(NextTag()), slots_(1) {}

HandleTable::~HandleTable() {
  // An object may outlive its table; with the pointer cleared, its destructor skips Release.
  for (Slot& s : slots_)
    if (s.kind == Kind::Object) static_cast<Object*>(s.ptr)->handles_ = nullptr;
}

HandleTable& HandleTable::Current() {
  if (Engine* e = Engine::TryGet()) return e->handles();
  static thread_local HandleTable detached;  // objects made with no engine
  return detached;
}

Handle HandleTable::Allocate(void* ptr, Kind kind) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
    slots_.back().generation = (tag_ << kCountBits) | 1;
  }
  Slot& s = slots_[index];
  s.ptr = ptr;
  s.kind = kind;
  return {index, s.generation};
}

void HandleTable::Release(Handle h) {
  if (h.index == 0 || h.index >= slots_.size()) return;
  Slot& s = slots_[h.index];
  // A second Release of the same handle stops here, because the first one changed the generation.
  if (s.generation != h.generation) return;
  s.ptr = nullptr;
  s.kind = Kind::Free;
  uint32_t count = (s.generation & kCountMask) + 1;
  if (count > kCountMask) count = 1;
  s.generation = (tag_ << kCountBits) | count;
  free_.push_back(h.index);
}

void* HandleTable::Resolve(Handle h, Kind kind) const {
  if (h.index == 0 || h.index >= slots_.size()) return nullptr;
  const Slot& s = slots_[h.index];
  if (s.generation != h.generation || s.kind != kind) return nullptr;
  return s.ptr;
}

namespace detail {
Object* ResolveObject(Handle h) { return static_cast<Object*>(HandleTable::Current().Resolve(h, HandleTable::Kind::Object)); }
Component* ResolveComponent(Handle h) {
  return static_cast<Component*>(HandleTable::Current().Resolve(h, HandleTable::Kind::Component));
}
Handle HandleOf(const Object* o) { return o ? o->handle() : Handle{}; }
Handle HandleOf(const Component* c) { return c ? c->handle() : Handle{}; }
Transform* TransformOf(Object* o) { return &o->transform(); }
Object* ObjectOfTransform(const Transform* t) { return t ? t->gameObject() : nullptr; }
}  // namespace detail

}  // namespace engine
