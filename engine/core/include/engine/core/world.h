// The world: lifecycle bookkeeping behind objects and components (per-frame call lists, pending
// Start calls, named delayed calls, routines, the destruction queue). Owned by the Engine; game
// code does not use it directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/call.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/routine.h"

namespace engine {

class Scene;

class World {
 public:
  World();
  ~World();

  // Lists of components whose per-frame hooks run (active and enabled, started).
  enum ListKind { kFixed = 0, kUpdate = 1, kLate = 2 };

  void RunStarts();
  void RunFixedUpdates();
  void RunUpdates();
  void RunLateUpdates();
  void RunInvokes(double now);
  // Resumes routines whose wait is over. `fixedStep` resumes those waiting for a physics step.
  void RunRoutines(bool fixedStep);
  // Destroys what was marked; returns the number of objects destroyed.
  int FlushDestroyed(double now);

  // -- used by Object/Component ---------------------------------------------------------------
  void OnComponentEnabled(Component* c);    // OnEnable done: queue Start or join the lists
  void OnComponentDisabled(Component* c);   // leave the lists
  void MarkDestroy(Object* o, double at);
  void MarkDestroy(Component* c, double at);
  // `call` is bound to the component's method when the delayed call is made.
  void AddInvoke(Call call, double at, float repeat);
  void CancelInvokes(const Component* c, std::string_view method);  // empty: all
  bool IsInvoking(const Component* c, std::string_view method) const;
  RoutineId AddRoutine(Component* owner, Routine::Handle h);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(const Component* c);
  void StopRoutinesOfObject(const Object* o);
  size_t routineCount() const;
  size_t componentCount(ListKind k) const;

  // Activation: calls Awake/OnEnable (or OnDisable) through a subtree after an active change.
  void ActivateTree(Object* o);
  void DeactivateTree(Object* o);
  // Destroys a subtree at once (disable and destroy calls, handles released) and frees it.
  void DestroyNow(Object* o);
  // Destroys every object of a scene (used when unloading and at shutdown).
  void DestroySceneObjects(Scene& s);

 private:
  // The disable and destroy calls of a subtree (each component's OnDestroy once, however often
  // it is destroyed); false when a call destroyed the object itself.
  bool RunDestroyCalls(Object* o);
  // Frees the objects still there, each list they sit in swept once: destroying n roots of one
  // scene costs n, not n * n.
  void FreeObjects(const std::vector<Handle>& objects);
  struct ListEntry {
    Component* c;
  };
  struct InvokeEntry {
    Call call;  // call.receiver is the component
    double at;
    float repeat;
    bool alive;
  };
  struct RoutineEntry {
    RoutineId id;
    Handle owner;
    Routine::Handle handle;
    bool alive;
  };
  struct DelayedDestroy {
    Handle handle;
    bool isObject;
    double at;
  };

  void AddToLists(Component* c);
  void RemoveFromLists(Component* c);
  void Compact(ListKind k);
  bool StepRoutine(RoutineEntry& r, bool fixedStep);
  void DestroyComponentNow(Component* c);
  void CallDisable(Component* c);

  struct Bucket {
    int order = 0;
    std::vector<Component*> items;
    bool dirty = false;
  };
  Bucket& BucketFor(ListKind k, int order);
  Bucket* FindBucket(ListKind k, int order) const;
  template <typename F>
  void RunList(ListKind kind, F&& call);

  std::vector<std::unique_ptr<Bucket>> lists_[3];  // per kind, ascending update order
  bool listDirty_[3] = {false, false, false};
  int iterating_[3] = {0, 0, 0};
  std::vector<Handle> pendingStarts_;
  std::vector<InvokeEntry> invokes_;
  std::vector<InvokeEntry> newInvokes_;
  bool runningInvokes_ = false;
  std::vector<RoutineEntry> routines_;
  std::vector<RoutineEntry> newRoutines_;
  bool runningRoutines_ = false;
  RoutineId nextRoutineId_ = 1;
  std::vector<Handle> destroyObjects_;
  std::vector<Handle> destroyComponents_;
  std::vector<DelayedDestroy> delayed_;
};

}  // namespace engine
