/*
 * Drives the life of components: activation, Start, the per-frame update lists, delayed calls,
 * routines and destruction. ActivateTree calls Awake and OnEnable and queues Start; RunStarts then
 * puts started components into the lists that RunList walks. User callbacks can change almost
 * anything midway, so lists are nulled and compacted later, new entries wait in side lists, and
 * objects are held as handles and resolved again after callbacks. MarkDestroy only queues, and
 * FlushDestroyed does the freeing.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "object_factory.h"

namespace engine {

namespace {
// Bit in Component::hooks_ for each list, indexed by ListKind, so the two must keep the same
// order.
constexpr uint8_t kListBits[3] = {1, 2, 4};
}

namespace {
// Frees a routine frame and the nested routine it is waiting for, if any.
void DestroyRoutineHandle(Routine::Handle h) {
  if (!h) return;
  // The child goes first, because h.destroy() also frees the promise that holds the child's
  // handle.
  if (h.promise().child) DestroyRoutineHandle(h.promise().child);
  h.destroy();
}
}  // namespace

World::World() = default;
// Coroutine frames are not freed by dropping their handles, so both lists are destroyed by hand.
World::~World() {
  for (auto& r : routines_) DestroyRoutineHandle(r.handle);
  for (auto& r : newRoutines_) DestroyRoutineHandle(r.handle);
}

// -- per-frame lists ---------------------------------------------------------------------------
// One bucket per update order (ascending); inside a bucket, components run in the order they
// joined (enable order). A component's bucket follows from its type's order.

World::Bucket& World::BucketFor(ListKind k, int order) {
  auto& buckets = lists_[k];
  // Buckets stay sorted by order: with -10, 0 and 50 present, asking for 20 inserts before 50.
  // They are held by unique_ptr, so an insertion moves the pointers but not the buckets that a
  // running RunList has noted.
  auto it = std::lower_bound(buckets.begin(), buckets.end(), order,
                             [](const std::unique_ptr<Bucket>& b, int o) { return b->order < o; });
  if (it != buckets.end() && (*it)->order == order) return **it;
  auto b = std::make_unique<Bucket>();
  b->order = order;
  return **buckets.insert(it, std::move(b));
}

// Does not create a bucket, so removing a component never adds one.
World::Bucket* World::FindBucket(ListKind k, int order) const {
  for (auto& b : lists_[k])
    if (b->order == order) return b.get();
  return nullptr;
}

void World::AddToLists(Component* c) {
  for (int k = 0; k < 3; ++k) {
    // A listIndex_ below 0 means the component is not in that list, which makes a repeated call
    // harmless.
    if ((c->hooks_ & kListBits[k]) && c->listIndex_[k] < 0) {
      Bucket& b = BucketFor(static_cast<ListKind>(k), c->type().updateOrder);
      c->listIndex_[k] = static_cast<int32_t>(b.items.size());
      b.items.push_back(c);
    }
  }
}

void World::RemoveFromLists(Component* c) {
  for (int k = 0; k < 3; ++k) {
    int32_t i = c->listIndex_[k];
    if (i >= 0) {
      Bucket* b = FindBucket(static_cast<ListKind>(k), c->type().updateOrder);
      // The slot is checked before it is cleared, so a stale index cannot knock out another
      // component.
      if (b && i < static_cast<int32_t>(b->items.size()) && b->items[i] == c) {
        // Nulled, not erased: erasing would shift the slots under a running RunList and spoil the
        // stored indexes of later components. Compact closes the gap.
        b->items[i] = nullptr;
        b->dirty = true;
      }
      c->listIndex_[k] = -1;
      listDirty_[k] = true;
    }
  }
}

void World::Compact(ListKind k) {
  // Waits until no run of this list is in progress, nested ones included. The outermost RunList
  // calls it again at its end.
  if (!listDirty_[k] || iterating_[k] > 0) return;
  for (auto& b : lists_[k]) {
    if (!b->dirty) continue;
    auto& l = b->items;
    size_t out = 0;
    for (size_t i = 0; i < l.size(); ++i) {
      if (!l[i]) continue;
      // Each survivor learns its new slot: [A,null,B] becomes [A,B], and B's index goes from 2 to
      // 1.
      l[i]->listIndex_[k] = static_cast<int32_t>(out);
      l[out++] = l[i];
    }
    l.resize(out);
    b->dirty = false;
  }
  listDirty_[k] = false;
}

void World::OnComponentEnabled(Component* c) {
  // A component that has not started does not join the update lists yet; RunStarts adds it after
  // Start. startIndex_ serves as a flag here: 1 means queued, so enabling twice queues one Start.
  if (!c->started_) {
    if (c->startIndex_ < 0) {
      c->startIndex_ = 1;
      pendingStarts_.push_back(c->handle_);
    }
    return;
  }
  AddToLists(c);
}

void World::OnComponentDisabled(Component* c) { RemoveFromLists(c); }

void World::RunStarts() {
  // Start calls may create objects whose Start is due too: run until none is left (bounded).
  for (int round = 0; round < 64 && !pendingStarts_.empty(); ++round) {
    std::vector<Handle> due;
    // Taken out by swap, so that a Start call can queue more without changing the list being
    // walked. What is still queued after 64 rounds stays for the next call.
    due.swap(pendingStarts_);
    // Start calls follow the update order too (enable order inside one order).
    std::vector<std::pair<int, Handle>> ordered;
    ordered.reserve(due.size());
    bool mixed = false;
    for (Handle h : due) {
      Component* c = detail::ResolveComponent(h);
      const int order = c ? c->type().updateOrder : 0;
      mixed = mixed || order != 0;
      ordered.emplace_back(order, h);
    }
    // With only order 0 present, the queue is already in the right order. The stable sort keeps
    // enable order among equals.
    if (mixed)
      std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, h] : ordered) {
      // Resolved a second time, because an earlier Start in this round may have destroyed it.
      Component* c = detail::ResolveComponent(h);
      if (!c) continue;
      // Cleared before the checks, so a component skipped because it is disabled can be queued
      // again when it is next enabled.
      c->startIndex_ = -1;
      if (c->started_ || c->destroying_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      c->Start();
      // Start may have disabled or destroyed its own component. If it was only disabled, started_
      // is set and the next enable adds it straight to the lists.
      if (c->isActiveAndEnabled() && c->onEnableCalled_ && !c->destroying_) AddToLists(c);
    }
  }
}

// Components that join while a list runs (in any bucket) get their first call next time: the
// buckets and their lengths are taken when the run starts.
template <typename F>
void World::RunList(ListKind kind, F&& call) {
  auto& buckets = lists_[kind];
  // Holds Compact back for the whole run, so slot i keeps its meaning even when callbacks remove
  // components.
  ++iterating_[kind];
  // Up to 16 buckets are noted on the stack, which spares a heap allocation per run in the usual
  // case.
  constexpr size_t kInline = 16;
  std::pair<Bucket*, size_t> inlineSnap[kInline];
  std::vector<std::pair<Bucket*, size_t>> heapSnap;
  std::pair<Bucket*, size_t>* snap = inlineSnap;
  const size_t nb = buckets.size();
  if (nb > kInline) {
    heapSnap.resize(nb);
    snap = heapSnap.data();
  }
  for (size_t b = 0; b < nb; ++b) snap[b] = {buckets[b].get(), buckets[b]->items.size()};
  for (size_t b = 0; b < nb; ++b) {
    Bucket* bucket = snap[b].first;
    const size_t n = snap[b].second;
    for (size_t i = 0; i < n; ++i) {
      // Read by index on each pass, because a component joining during a callback may reallocate
      // items. A null slot is one that was removed earlier.
      Component* c = bucket->items[i];
      if (!c) continue;
      call(c);
      // A component whose hook bit was cleared during its call leaves this list. c is read after
      // its callback here, so a callback must not free its own component at once; MarkDestroy puts
      // that off until FlushDestroyed.
      if (!(c->hooks_ & kListBits[kind]) && bucket->items[i] == c) {
        bucket->items[i] = nullptr;
        c->listIndex_[kind] = -1;
        bucket->dirty = true;
        listDirty_[kind] = true;
      }
    }
  }
  --iterating_[kind];
  Compact(kind);
}

void World::RunFixedUpdates() {
  RunList(kFixed, [](Component* c) { c->FixedUpdate(); });
}
void World::RunUpdates() {
  RunList(kUpdate, [](Component* c) { c->Update(); });
}
void World::RunLateUpdates() {
  RunList(kLate, [](Component* c) { c->LateUpdate(); });
}

// Nulled slots that still wait for Compact are not counted.
size_t World::componentCount(ListKind k) const {
  size_t n = 0;
  for (auto& b : lists_[k])
    for (auto* c : b->items) n += c ? 1 : 0;
  return n;
}

// -- activation -------------------------------------------------------------------------------

void World::ActivateTree(Object* root) {
  std::vector<Object*> order;
  // Pre-order list of the objects that become active in the hierarchy.
  std::vector<Object*> stack{root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    // An object that is off itself stops the walk, so its subtree stays inactive. One already
    // active is skipped with its subtree, which keeps a repeated call from doing anything twice.
    // The state of root's own parent is not checked here.
    if (!o->activeSelf_ || o->activeInHierarchy_) continue;
    o->activeInHierarchy_ = true;
    o->everActive_ = true;
    order.push_back(o);
    // Pushed in reverse, so the stack pops the children in their list order.
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  // Awake and OnEnable may destroy objects further down the list; handles let the loop notice
  // that, where raw pointers would dangle.
  std::vector<Handle> handles;
  handles.reserve(order.size());
  for (Object* o : order) handles.push_back(o->handle_);
  for (Handle h : handles) {
    Object* o = detail::ResolveObject(h);
    if (!o) continue;
    // Indexed with a fresh size each time, since a callback may add components, which are then
    // handled in this same loop.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      if (!o->activeInHierarchy_) break;  // a callback deactivated it
      Component* c = o->components_[i].get();
      if (c->destroying_) continue;
      // Awake runs once in a component's life and comes just before its own OnEnable, so the first
      // component is enabled before the second one wakes.
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
      }
      if (!o->activeInHierarchy_) break;
      if (c->enabled_ && !c->onEnableCalled_ && !c->destroying_) {
        // Set before the call, so OnEnable is not entered again from inside itself, and so
        // CallDisable knows that an OnDisable is owed.
        c->onEnableCalled_ = true;
        c->OnEnable();
        OnComponentEnabled(c);
      }
    }
  }
}

void World::DeactivateTree(Object* root) {
  std::vector<Object*> order;
  std::vector<Object*> stack{root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy_) continue;
    // Flags for the whole subtree are cleared before the first callback, so OnDisable already sees
    // it inactive. activeSelf_ is left alone, which lets a later ActivateTree restore the same
    // children.
    o->activeInHierarchy_ = false;
    order.push_back(o);
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  for (Object* o : order) {
    // Routines end on deactivation and do not resume when the object becomes active again.
    StopRoutinesOfObject(o);
    for (size_t i = 0; i < o->components_.size(); ++i) CallDisable(o->components_[i].get());
  }
}

void World::CallDisable(Component* c) {
  if (!c->onEnableCalled_) return;
  // Cleared before the call, so each OnEnable gets one OnDisable even if the callback leads back
  // here.
  c->onEnableCalled_ = false;
  c->OnDisable();
  RemoveFromLists(c);
}

// -- destruction ------------------------------------------------------------------------------

void World::MarkDestroy(Object* o, double at) {
  // A negative time means the next FlushDestroyed; zero or more is a time to be compared with its
  // now. Delayed requests leave the object unmarked until they are due.
  if (at >= 0) {
    delayed_.push_back({o->handle_, true, at});
    return;
  }
  if (o->destroying_) return;
  o->destroying_ = true;
  destroyObjects_.push_back(o->handle_);
}

void World::MarkDestroy(Component* c, double at) {
  if (at >= 0) {
    delayed_.push_back({c->handle_, false, at});
    return;
  }
  if (c->destroying_) return;
  // destroying_ stays false until DestroyComponentNow sets it, so the component's routines and
  // delayed calls go on until the flush.
  destroyComponents_.push_back(c->handle_);
}

int World::FlushDestroyed(double now) {
  if (!delayed_.empty()) {
    std::vector<DelayedDestroy> keep;
    std::vector<DelayedDestroy> due;
    // Due entries become ordinary marks and take the same path as the rest below: with at = 5.0, a
    // flush at 4.9 keeps the entry and one at 5.0 takes it.
    for (auto& d : delayed_) (d.at <= now ? due : keep).push_back(d);
    delayed_.swap(keep);
    for (auto& d : due) {
      if (d.isObject) {
        if (Object* o = detail::ResolveObject(d.handle)) MarkDestroy(o, -1);
      } else if (Component* c = detail::ResolveComponent(d.handle)) {
        MarkDestroy(c, -1);
      }
    }
  }
  int count = 0;
  for (int round = 0; round < 64 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
    std::vector<Handle> comps;
    // Components go before objects in each round. The swap lets OnDisable and OnDestroy mark more,
    // which the next round picks up; beyond 64 rounds they wait for the next flush.
    comps.swap(destroyComponents_);
    for (Handle h : comps)
      if (Component* c = detail::ResolveComponent(h)) DestroyComponentNow(c);
    std::vector<Handle> objs;
    objs.swap(destroyObjects_);
    // Every marked object gets its calls first; then they are freed together, each parent's
    // child list and each scene's root list swept once.
    std::vector<Handle> freed;
    freed.reserve(objs.size());
    for (Handle h : objs) {
      if (Object* o = detail::ResolveObject(h)) {
        if (RunDestroyCalls(o)) freed.push_back(h);
        // Counts the marked objects that were still alive, not their children and not single
        // components.
        ++count;
      }
    }
    FreeObjects(freed);
  }
  return count;
}

void World::DestroyComponentNow(Component* c) {
  c->destroying_ = true;
  // The order matters: OnDisable comes before OnDestroy, and both run while the component is still
  // attached to its object. OnDestroy is only for components that had Awake.
  CallDisable(c);
  StopRoutinesOf(c);
  if (c->awoken_) c->OnDestroy();
  // No list may still point to c once it is freed, whatever OnDestroy did.
  RemoveFromLists(c);
  Object* o = c->object_;
  auto& list = o->components_;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == c) {
      // Ownership moves out before the erase, so the destructor runs when the list no longer has
      // the component.
      auto owned = std::move(list[i]);
      list.erase(list.begin() + i);
      break;
    }
  }
}

// Frees the object within the call instead of queueing it. The handle is resolved again because
// the callbacks may already have destroyed it.
void World::DestroyNow(Object* o) {
  Handle h = o->handle_;
  if (!RunDestroyCalls(o)) return;
  if ((o = detail::ResolveObject(h))) ObjectFactory::Detach(o).reset();
}

// Runs the disable and destroy callbacks for the whole subtree but frees nothing. Returns false if
// a callback has already freed the object, so the caller knows whether there is still something to
// detach.
bool World::RunDestroyCalls(Object* o) {
  Handle h = o->handle_;
  o->destroying_ = true;
  if (o->activeInHierarchy_) DeactivateTree(o);
  o = detail::ResolveObject(h);
  if (!o) return false;
  // Destroy calls, pre-order, for components of objects that were ever active.
  std::vector<Object*> order;
  std::vector<Object*> stack{o};
  while (!stack.empty()) {
    Object* x = stack.back();
    stack.pop_back();
    order.push_back(x);
    // The whole subtree is marked before the first OnDestroy, so a callback that looks at a
    // relative sees that it is going too.
    x->destroying_ = true;
    for (auto it = x->children_.rbegin(); it != x->children_.rend(); ++it) stack.push_back(it->get());
  }
  for (Object* x : order) {
    for (auto& c : x->components_) {
      const bool called = c->destroying_;  // a second destroy of the same subtree calls nothing again
      c->destroying_ = true;
      RemoveFromLists(c.get());
      StopRoutinesOf(c.get());
      // Objects that were never active had no Awake, so they get no OnDestroy either.
      if (!called && c->awoken_ && x->everActive_) c->OnDestroy();
    }
  }
  return detail::ResolveObject(h) != nullptr;
}

void World::FreeObjects(const std::vector<Handle>& objects) {
  // A single object needs no sets and no sweep.
  if (objects.size() == 1) {
    if (Object* o = detail::ResolveObject(objects[0])) ObjectFactory::Detach(o).reset();
    return;
  }
  // Detaching the objects one by one would shift a shared list each time; here each list is swept
  // once. If a parent and its child are both doomed, only the parent is moved out, and the child
  // is freed with it.
  std::unordered_set<const Object*> doomed;
  for (Handle h : objects)
    if (Object* o = detail::ResolveObject(h)) doomed.insert(o);
  // Only the topmost doomed objects leave their lists; the others go with them.
  std::unordered_set<const Object*> tops;
  std::vector<std::vector<std::unique_ptr<Object>>*> lists;
  std::unordered_set<const void*> listed;
  for (Handle h : objects) {
    Object* o = detail::ResolveObject(h);
    if (!o) continue;
    bool inside = false;
    // Climbs the parents until one of them is doomed, so a doomed grandparent is found even when
    // the parent between them is not.
    for (Transform* p = o->transform_.parent(); p && !inside; p = p->parent()) inside = doomed.count(p->gameObject()) > 0;
    if (inside) continue;
    std::vector<std::unique_ptr<Object>>* list = nullptr;
    if (Transform* p = o->transform_.parent()) list = &p->gameObject()->children_;
    else if (o->scene_) list = &o->scene_->roots_;
    if (!list) continue;
    tops.insert(o);
    // Siblings share a list, which must be swept only once.
    if (listed.insert(list).second) lists.push_back(list);
  }
  std::vector<std::unique_ptr<Object>> freed;
  freed.reserve(tops.size());
  for (auto* list : lists) {
    size_t keep = 0;
    for (size_t i = 0; i < list->size(); ++i) {
      // Moves doomed entries out and closes the gaps in order: [A,B,C,D] with B and C doomed
      // becomes [A,D], and the resize drops the two empty tail slots.
      if (tops.count((*list)[i].get())) freed.push_back(std::move((*list)[i]));
      else if (keep++ != i) (*list)[keep - 1] = std::move((*list)[i]);
    }
    list->resize(keep);
  }
  freed.clear();  // in list order, after every list is consistent again
}

// Works from the back, so the roots that remain need not shift. The loop relies on each DestroyNow
// taking its object out of roots_.
void World::DestroySceneObjects(Scene& s) {
  while (!s.roots_.empty()) DestroyNow(s.roots_.back().get());
}

// -- named delayed calls ----------------------------------------------------------------------

void World::AddInvoke(Call call, double at, float repeat) {
  // During a run the entry goes to newInvokes_, since growing invokes_ would break the reference
  // RunInvokes holds to the current entry.
  InvokeEntry e{std::move(call), at, repeat, true};
  // An entry added while the list runs waits for the next frame, so t <= 0 means "next frame".
  (runningInvokes_ ? newInvokes_ : invokes_).push_back(std::move(e));
  if (!runningInvokes_) {
    // Added outside RunInvokes: it must still not run in a frame earlier than the next
    // RunInvokes call, which is fine since RunInvokes happens once per frame after Update.
  }
}

// An empty method name cancels each call on the component. Entries are only marked here, which
// makes it usable from inside a running call; RunInvokes erases them.
void World::CancelInvokes(const Component* c, std::string_view method) {
  auto cancel = [&](std::vector<InvokeEntry>& l) {
    for (auto& e : l)
      if (e.call.receiver == c->handle_ && (method.empty() || e.call.method == method)) e.alive = false;
  };
  cancel(invokes_);
  cancel(newInvokes_);
}

// A one-shot call is marked dead before it runs, so from inside its own method it no longer counts
// as pending.
bool World::IsInvoking(const Component* c, std::string_view method) const {
  auto has = [&](const std::vector<InvokeEntry>& l) {
    for (auto& e : l)
      if (e.alive && e.call.receiver == c->handle_ && (method.empty() || e.call.method == method)) return true;
    return false;
  };
  return has(invokes_) || has(newInvokes_);
}

void World::RunInvokes(double now) {
  runningInvokes_ = true;
  for (size_t i = 0; i < invokes_.size(); ++i) {
    InvokeEntry& e = invokes_[i];
    // Frame times are float sums: allow 10 us so a call due "now" is not pushed a frame late.
    if (!e.alive || e.at > now + 1e-5) continue;
    Component* c = detail::ResolveComponent(e.call.receiver);
    // A receiver that is gone or being destroyed drops its entry, repeating ones included.
    if (!c || c->destroying_) {
      e.alive = false;
      continue;
    }
    // Bound when the call was made; the entry is marked before the call, which may add or cancel calls.
    const MethodInfo* method = e.call.bound;
    if (e.repeat > 0) {
      // With at = 1.0, repeat = 0.5 and now = 1.2, the next call is at 1.5. With now = 3.2, 1.5 is
      // already past, so it moves to 3.7: missed calls are skipped, not caught up in a burst.
      e.at += e.repeat;
      if (e.at <= now) e.at = now + e.repeat;
    } else {
      e.alive = false;
    }
    (*method)(c);
  }
  runningInvokes_ = false;
  // Erased only after the loop, and the new entries are joined after that, so no index or
  // reference was disturbed while calls ran.
  std::erase_if(invokes_, [](const InvokeEntry& e) { return !e.alive; });
  for (auto& e : newInvokes_) invokes_.push_back(std::move(e));
  newInvokes_.clear();
}

// -- routines ---------------------------------------------------------------------------------

namespace detail {
double RoutineGameTime() {
  // Gives 0 when no engine exists, instead of requiring one.
  Engine* e = Engine::TryGet();
  return e ? e->time().time : 0.0;
}
double RoutineClockTime() { return Clock::SecondsSinceStart(); }
}  // namespace detail

// Returns 0 when the first stretch throws. A routine that finishes without waiting still returns
// its id although no entry is stored, so stopping it later does nothing.
RoutineId World::AddRoutine(Component* owner, Routine::Handle h) {
  RoutineEntry r{nextRoutineId_++, owner->handle_, h, true};
  // Runs at once up to its first wait.
  h.promise().wait = {};
  h.resume();
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& ex) {
      Log::Error("Routine on \"{}\" failed: {}", owner->name(), ex.what());
    } catch (...) {
      Log::Error("Routine on \"{}\" failed", owner->name());
    }
    h.destroy();
    return 0;
  }
  if (h.done()) {
    h.destroy();
    return r.id;
  }
  // Notes the current frame; WaitOver asks for a higher one, so a routine added early in a frame
  // is not resumed again in that same frame.
  if (h.promise().wait.kind == RoutineWait::Kind::NextFrame) h.promise().wait.until = Engine::Get().time().frameCount;
  (runningRoutines_ ? newRoutines_ : routines_).push_back(r);
  return r.id;
}

namespace {
// Only FixedStep waits end in a fixed pass; the other kinds wait for the per-frame pass.
bool WaitOver(RoutineWait& w, bool fixedStep) {
  Engine& e = Engine::Get();
  switch (w.kind) {
    case RoutineWait::Kind::None: return !fixedStep;
    // For this kind, until holds a frame number, not a time.
    case RoutineWait::Kind::NextFrame: return !fixedStep && e.time().frameCount > static_cast<int64_t>(w.until);
    // The small allowance stops rounding in summed frame times from delaying the routine by a
    // frame.
    case RoutineWait::Kind::Seconds: return !fixedStep && e.time().time >= w.until - 1e-5;
    case RoutineWait::Kind::Realtime: return !fixedStep && Clock::SecondsSinceStart() >= w.until - 1e-9;
    // Without a condition, Until never ends, while While ends at once.
    case RoutineWait::Kind::Until: return !fixedStep && w.condition && w.condition();
    case RoutineWait::Kind::While: return !fixedStep && !(w.condition && w.condition());
    case RoutineWait::Kind::FixedStep: return fixedStep;
    case RoutineWait::Kind::Job: return !fixedStep && (!w.job || w.job->done.load());
    // Step handles a present child before it asks here.
    case RoutineWait::Kind::Child: return false;
  }
  return false;
}

// Resumes `h` (or its innermost child) if its wait is over. Returns true when `h` has finished.
bool Step(Routine::Handle h, bool fixedStep, std::string& error) {
  auto& p = h.promise();
  if (p.wait.kind == RoutineWait::Kind::Child && p.child) {
    // Recursion reaches the innermost child, the only one that can resume; the parents stay put
    // until it has finished.
    if (!Step(p.child, fixedStep, error)) return false;
    p.child.destroy();
    p.child = {};
    p.wait = {};
    // The parent continues right after its child finished, in the same pass.
  } else if (!WaitOver(p.wait, fixedStep)) {
    return false;
  }
  // Cleared before the resume, because the routine writes its next wait into the same field.
  p.wait = {};
  h.resume();
  if (p.error) {
    try {
      std::rethrow_exception(p.error);
    } catch (const std::exception& ex) {
      error = ex.what();
    } catch (...) {
      error = "unknown exception";
    }
    // A routine that threw counts as finished, and the error text lets StepRoutine report it.
    return true;
  }
  if (!h.done() && p.wait.kind == RoutineWait::Kind::NextFrame) p.wait.until = Engine::Get().time().frameCount;
  if (!h.done() && p.wait.kind == RoutineWait::Kind::Child && p.child) {
    // A child starts at once up to its first wait.
    std::string childError;
    auto& cp = p.child.promise();
    cp.wait = {};
    p.child.resume();
    if (cp.error) error = "child routine failed";
    if (!cp.error && !p.child.done() && cp.wait.kind == RoutineWait::Kind::NextFrame)
      cp.wait.until = Engine::Get().time().frameCount;
    if (p.child.done()) {
      p.child.destroy();
      p.child = {};
      p.wait = {};
      // The child finished without waiting, so the parent is due again. Its wait is now None,
      // which ends at once in the per-frame pass but makes it wait for that pass if this is a
      // fixed step.
      return Step(h, fixedStep, error);
    }
  }
  return h.done();
}
}  // namespace

// Returns true when the entry should be dropped. An inactive object ends its routines, but a
// disabled component on an active object keeps them.
bool World::StepRoutine(RoutineEntry& r, bool fixedStep) {
  Component* owner = detail::ResolveComponent(r.owner);
  if (!owner || owner->destroying_ || !owner->gameObject()->activeInHierarchy()) return true;
  std::string error;
  bool done = Step(r.handle, fixedStep, error);
  if (!error.empty()) Log::Error("Routine on \"{}\" failed: {}", owner ? owner->name() : "?", error);
  return done || !error.empty();
}

void World::RunRoutines(bool fixedStep) {
  // While this is set, added routines go to newRoutines_ and stopped ones are only marked, so the
  // reference r below stays valid.
  runningRoutines_ = true;
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineEntry& r = routines_[i];
    if (!r.alive) continue;
    if (StepRoutine(r, fixedStep)) {
      r.alive = false;
    }
  }
  runningRoutines_ = false;
  // Frames are destroyed after the pass, because a routine can stop itself and its frame must not
  // go while it is still executing.
  for (auto& r : routines_)
    if (!r.alive && r.handle) {
      DestroyRoutineHandle(r.handle);
      r.handle = {};
    }
  std::erase_if(routines_, [](const RoutineEntry& r) { return !r.alive; });
  // Routines added during the pass have already run to their first wait; they are stepped from the
  // next pass on.
  for (auto& r : newRoutines_) routines_.push_back(r);
  newRoutines_.clear();
}

void World::StopRoutine(RoutineId id) {
  for (auto* l : {&routines_, &newRoutines_})
    for (auto& r : *l)
      if (r.id == id && r.alive) {
        r.alive = false;
        // Outside a pass the frame is freed at once. During one it may be the frame now running,
        // so RunRoutines frees it later. An unknown id matches nothing.
        if (!runningRoutines_ && r.handle) {
          DestroyRoutineHandle(r.handle);
          r.handle = {};
        }
      }
  if (!runningRoutines_) std::erase_if(routines_, [](const RoutineEntry& r) { return !r.alive; });
}

// Does the same as StopRoutine, but selects by owner, so one call can end several routines.
void World::StopRoutinesOf(const Component* c) {
  for (auto* l : {&routines_, &newRoutines_})
    for (auto& r : *l)
      if (r.owner == c->handle_ && r.alive) {
        r.alive = false;
        if (!runningRoutines_ && r.handle) {
          DestroyRoutineHandle(r.handle);
          r.handle = {};
        }
      }
  if (!runningRoutines_) {
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.alive; });
    std::erase_if(newRoutines_, [](const RoutineEntry& r) { return !r.alive; });
  }
}

void World::StopRoutinesOfObject(const Object* o) {
  for (auto& c : o->components_) StopRoutinesOf(c.get());
}

// Counts only live entries, since those stopped during a pass stay in the lists until it ends.
size_t World::routineCount() const {
  size_t n = 0;
  for (auto& r : routines_) n += r.alive ? 1 : 0;
  for (auto& r : newRoutines_) n += r.alive ? 1 : 0;
  return n;
}

}  // namespace engine
