// Multicast events: handlers added and removed by id (or by owner), invoked in the order added.
// Adding or removing during an invoke is safe: additions run from the next invoke on, removals
// take effect at once. Main thread only unless the owner says otherwise.
//
// A component subscribes one of its methods with Subscribe; the subscription ends by itself
// when the component is destroyed (no Remove needed in OnDestroy):
//   void Hud::Awake() { game->onRoseCountChanged.Subscribe(this, &Hud::OnRoses); }
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/handle.h"

namespace engine {

using EventId = uint32_t;

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  EventId Add(Handler h, const void* owner = nullptr) {
    EventId id = ++nextId_;
    handlers_.push_back({id, owner, std::move(h), true, {}});
    return id;
  }
  // Calls `method` on `component` until the component is destroyed (or the id is removed).
  template <typename C, typename M>
    requires std::is_member_function_pointer_v<M>
  EventId Subscribe(C* component, M method) {
    return Subscribe(static_cast<const Component*>(component),
                     Handler([component, method](Args... args) { (component->*method)(args...); }));
  }
  // A handler that lives as long as `component` (its owner for RemoveOwner too).
  EventId Subscribe(const Component* component, Handler h) {
    EventId id = ++nextId_;
    handlers_.push_back({id, component, std::move(h), true, detail::HandleOf(component)});
    return id;
  }
  void Remove(EventId id) {
    for (auto& e : handlers_)
      if (e.id == id) e.alive = false;
    Compact();
  }
  // Removes every handler added with this owner.
  void RemoveOwner(const void* owner) {
    if (!owner) return;
    for (auto& e : handlers_)
      if (e.owner == owner) e.alive = false;
    Compact();
  }
  void Clear() {
    for (auto& e : handlers_) e.alive = false;
    Compact();
  }
  void Invoke(Args... args) {
    ++depth_;
    size_t n = handlers_.size();
    for (size_t i = 0; i < n; ++i) {
      if (!handlers_[i].alive) continue;
      if (!handlers_[i].watch.empty() && !detail::ResolveComponent(handlers_[i].watch)) {
        handlers_[i].alive = false;  // its component is gone
        continue;
      }
      Handler h = handlers_[i].fn;  // copy: a handler may remove itself
      h(args...);
    }
    --depth_;
    Compact();
  }
  void operator()(Args... args) { Invoke(args...); }
  size_t count() const {
    size_t c = 0;
    for (auto& e : handlers_) c += (e.alive && (e.watch.empty() || detail::ResolveComponent(e.watch))) ? 1 : 0;
    return c;
  }
  bool empty() const { return count() == 0; }

 private:
  struct Entry {
    EventId id;
    const void* owner;
    Handler fn;
    bool alive;
    Handle watch;  // a subscribed component: the entry ends when it no longer resolves
  };
  void Compact() {
    if (depth_ > 0) return;
    std::erase_if(handlers_, [](const Entry& e) { return !e.alive; });
  }
  std::vector<Entry> handlers_;
  EventId nextId_ = 0;
  int depth_ = 0;
};

}  // namespace engine
