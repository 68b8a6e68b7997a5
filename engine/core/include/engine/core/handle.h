// Index + generation handles for objects and components, and the weak reference Ref<T> built on
// them. A Ref answers "does it still exist?" with one table look-up; it reads empty once the
// object or component has been destroyed (after the end-of-frame flush, or at once for
// DestroyImmediate). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class Object;
class Component;
class Transform;

struct Handle {
  uint32_t index = 0;       // 0 is never used: a default Handle is empty
  uint32_t generation = 0;
  bool empty() const { return index == 0; }
  bool operator==(const Handle&) const = default;
  uint64_t key() const { return (static_cast<uint64_t>(generation) << 32) | index; }
};

// The table of one engine (Engine::handles()); objects and components made with no engine use
// a table of their thread. A generation carries its table's tag in the top 8 bits, so a handle
// of another engine's table never resolves here. Slots are reused with a new generation.
class HandleTable {
 public:
  enum class Kind : uint8_t { Free, Object, Component };
  HandleTable();
  ~HandleTable();  // objects still alive (held past their engine) are told their table is gone
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // The current engine's table (or the calling thread's when there is none).
  static HandleTable& Current();

  Handle Allocate(void* ptr, Kind kind);
  void Release(Handle h);
  void* Resolve(Handle h, Kind kind) const;
  size_t LiveCount() const { return slots_.size() - 1 - free_.size(); }
  uint32_t tag() const { return tag_; }

 private:
  struct Slot {
    void* ptr = nullptr;
    uint32_t generation = 0;
    Kind kind = Kind::Free;
  };
  uint32_t tag_;
  std::vector<Slot> slots_;  // slot 0 is never handed out
  std::vector<uint32_t> free_;
};

namespace detail {
Object* ResolveObject(Handle h);
Component* ResolveComponent(Handle h);
Handle HandleOf(const Object* o);
Handle HandleOf(const Component* c);
Transform* TransformOf(Object* o);
Object* ObjectOfTransform(const Transform* t);
}  // namespace detail

// Weak reference to an Object, a Transform (through its object) or a component type T.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { reset(p); }  // NOLINT: implicit on purpose, like a pointer

  void reset(T* p = nullptr) {
    if (!p) {
      handle_ = {};
    } else if constexpr (std::is_same_v<T, Object>) {
      handle_ = detail::HandleOf(p);
    } else if constexpr (std::is_same_v<T, Transform>) {
      handle_ = detail::HandleOf(detail::ObjectOfTransform(p));
    } else {
      handle_ = detail::HandleOf(static_cast<const Component*>(p));
    }
  }

  T* get() const {
    if (handle_.empty()) return nullptr;
    if constexpr (std::is_same_v<T, Object>) {
      return detail::ResolveObject(handle_);
    } else if constexpr (std::is_same_v<T, Transform>) {
      Object* o = detail::ResolveObject(handle_);
      return o ? detail::TransformOf(o) : nullptr;
    } else {
      return static_cast<T*>(detail::ResolveComponent(handle_));
    }
  }

  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return handle_ == o.handle_; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  Ref& operator=(T* p) {
    reset(p);
    return *this;
  }

  Handle handle() const { return handle_; }
  void setHandle(Handle h) { handle_ = h; }

 private:
  Handle handle_;
};

}  // namespace engine
