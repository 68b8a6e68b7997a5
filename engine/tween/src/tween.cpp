// The tween pool and the timeline logic.
//
// Sections: nodes and the pool · start values and applying values · moving along a timeline
// (single tweens, sequences) · the per-frame update · the public handle and facade functions.
//
// Positions are seconds from a node's start (after its delay), over all its loops; -1 means
// "not reached yet", so that items at time 0 fire/start on the first move. Sequences place each
// child at `at + child delay` and move every child whose window the sequence crossed, in time
// order going forward and in reverse order going backward (yoyo), so a child that starts later
// reads its start value after the earlier ones have written theirs.
#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/component.h"
#include "engine/tween/tween.h"
#include "engine/core/module_state.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Targets
TweenTarget::TweenTarget(Object* o) {
  // A null pointer leaves the target at its defaults, and the later assignments never run, so no
  // handle is asked for a null object.
  if (!o) return;
  id = o;
  kind = Kind::Object;
  live = object = detail::HandleOf(o);
  isObject = true;
}

// The id is the transform itself, but both handles are those of its game object, so the tween
// counts as alive as long as that object resolves. isObject is not set here, so a query built from
// a transform matches by id alone, while one built from the object also finds the tweens on its
// transform and components.
TweenTarget::TweenTarget(Transform* t) {
  if (!t) return;
  id = t;
  kind = Kind::Object;
  live = object = detail::HandleOf(t->gameObject());
}

// The live handle follows the component, so removing just the component is enough to end the
// tween. The object handle is kept beside it so that a query by game object still finds this
// tween; it stays empty when the component has no game object.
TweenTarget::TweenTarget(Component* c) {
  if (!c) return;
  id = c;
  kind = Kind::Component;
  live = detail::HandleOf(c);
  object = c->gameObject() ? detail::HandleOf(c->gameObject()) : Handle{};
}

// ---------------------------------------------------------------------------------------------
// Nodes and the pool
namespace {

enum class NodeKind : uint8_t { Free, Tweener, Sequence };

// What a single tween drives. Transform properties are written directly (no std::function).
enum class Prop : uint8_t {
  Position, LocalPosition, LocalScale,
  Rotation, LocalRotation,            // quaternion slerp
  RotationEuler, LocalRotationEuler,  // Euler angles interpolated (beyond 360)
  Custom,                             // up to 4 floats through get4/set4
  CustomQuat                          // slerp through getQ/setQ
};

// One entry on a sequence's timeline, in seconds of a single loop and before the child's own
// delay. The generation is stored with the index so that a slot freed and used again is not
// mistaken for the child that was added.
struct Item {
  double at = 0;
  uint32_t node = 0;       // 0: a callback
  uint32_t generation = 0;
  TweenCallback callback;
};

// One pool slot, used for either kind of node. The settings are filled in by the handle functions
// before the start, the state is written by the timeline code, and the generation outlives each
// reuse so that old handles stop resolving.
struct Node {
  NodeKind kind = NodeKind::Free;
  uint32_t generation = 1;

  // settings
  double duration = 0;
  // Kept out of duration and total(). A top-level node waits it out in Update; for a child it
  // shifts the start of its window inside the sequence.
  double delay = 0;
  int loops = 1;  // -1: forever
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::OutQuad;
  bool relative = false, unscaled = false, autoKill = true;
  TweenTarget target;
  TweenCallback onStart, onUpdate, onStep, onComplete;

  // state
  bool paused = false, started = false, completed = false, killed = false, delayDone = false;
  // Time waited so far, counted by Update for top-level nodes. Children do not use it, since their
  // delay is part of the sequence's timeline.
  double delayElapsed = 0;
  double position = 0;
  uint32_t parent = 0;  // the sequence that owns it, 0 for top-level

  // single tween
  Prop prop = Prop::Custom;
  RotateMode rotateMode = RotateMode::Fast;
  // Held apart from target because SetTarget may replace that, while the tween must still find the
  // transform it writes to.
  Handle transformObject;  // for transform properties
  // toInput is the value as the caller gave it. Capture fills from and change at the first move,
  // because the start value and the meaning of relative are not settled before then.
  Vector4 toInput{0}, from{0}, change{0};
  Quaternion qToInput{1, 0, 0, 0}, qFrom{1, 0, 0, 0}, qTo{1, 0, 0, 0};
  std::function<Vector4()> get4;
  std::function<void(const Vector4&)> set4;
  std::function<Quaternion()> getQ;
  std::function<void(const Quaternion&)> setQ;

  // sequence
  std::vector<Item> items;
  double lastAt = 0;  // where Join puts the next item

  bool infinite() const { return loops < 0; }
  // Infinity for endless loops, so code that needs a finite length has to test infinite() first,
  // as Span does.
  double total() const { return infinite() ? INFINITY : duration * loops; }
};

}  // namespace

// Owns every node and hands out index and generation pairs. Update and CompleteNode both go
// through Move, which applies values, runs callbacks and recurses into the children of sequences;
// Kill marks nodes and Free recycles them once no timeline code is running.
class TweenPool {
 public:
  static TweenPool& Get() { return ModuleState<TweenPool>(); }  // the current engine's tweens

  TweenPool() {
    nodes_.emplace_back();  // index 0 is never used: a default handle is empty
    nodes_[0].generation = 0;
  }

  // Also returns nodes that are killed but not yet freed. Use Live where a killed node has to
  // count as gone.
  Node* Resolve(uint32_t index, uint32_t generation) {
    if (index == 0 || index >= nodes_.size()) return nullptr;
    Node& n = nodes_[index];
    return (n.kind != NodeKind::Free && n.generation == generation) ? &n : nullptr;
  }
  Node* Live(uint32_t index, uint32_t generation) {
    Node* n = Resolve(index, generation);
    return n && !n->killed ? n : nullptr;
  }
  Node& at(uint32_t index) { return nodes_[index]; }

  // Takes a free slot or grows the pool. The capacities are soft: going over one logs a warning
  // and doubles it, so with the default of 200 the 201st live tween raises it to 400 and is still
  // created.
  uint32_t Allocate(NodeKind kind) {
    int& live = kind == NodeKind::Sequence ? liveSequences_ : liveTweeners_;
    int& cap = kind == NodeKind::Sequence ? sequenceCap_ : tweenCap_;
    if (live + 1 > cap) {
      int grown = std::max(cap * 2, 1);
      Log::Warning("Tweens: more than {} {} alive; capacity raised to {}", cap,
                   kind == NodeKind::Sequence ? "sequences" : "tweens", grown);
      cap = grown;
    }
    ++live;
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<uint32_t>(nodes_.size());
      nodes_.emplace_back();
    }
    Node& n = nodes_[index];
    uint32_t gen = n.generation;
    // Clears whatever the previous user of the slot left behind, callbacks included. The
    // generation is carried over, since resetting it would let old handles match the new node.
    n = Node{};
    n.generation = gen;
    n.kind = kind;
    // The node default is OutQuad, which on a sequence would warp the time of all its children, so
    // sequences begin with a linear ease.
    if (kind == NodeKind::Sequence) n.ease = Ease::Linear;
    // A new node is top-level until AddToSequence gives it a parent. After that Update skips this
    // entry and Compact drops it.
    active_.push_back({index, gen});
    return index;
  }

  void SetCapacity(int tweens, int sequences) {
    constexpr int kMaxReserve = 100000;  // a bad number must not reserve gigabytes up front
    if (tweens > kMaxReserve || sequences > kMaxReserve) {
      Log::Warning("Tweens: SetCapacity({}, {}) reserves at most {} of each", tweens, sequences, kMaxReserve);
      tweens = std::min(tweens, kMaxReserve);
      sequences = std::min(sequences, kMaxReserve);
    }
    // At least 1 of each. Lowering a capacity frees nothing: slots and live nodes stay, and just
    // the point at which Allocate warns moves.
    tweenCap_ = std::max(tweens, 1);
    sequenceCap_ = std::max(sequences, 1);
    // One more than the sum because index 0 is reserved: 200 tweens and 50 sequences need 251
    // slots, of which 1 to 250 can be handed out.
    size_t want = static_cast<size_t>(tweenCap_ + sequenceCap_) + 1;
    while (nodes_.size() < want) {
      free_.push_back(static_cast<uint32_t>(nodes_.size()));
      nodes_.emplace_back();
    }
    // Hand out low indices first.
    std::sort(free_.begin(), free_.end(), std::greater<>());
    active_.reserve(want);
  }

  // Marks a node dead; its slot is reused only after the current update (never under iteration).
  void Kill(uint32_t index) {
    Node& n = nodes_[index];
    if (n.kind == NodeKind::Free || n.killed) return;
    n.killed = true;
    // The child keeps its slot and its item entry, and MoveSequenceLocal passes over it from now
    // on because killed is set.
    if (n.parent != 0) return;  // freed with its sequence
    // While timeline code runs, the slot goes on a list that the outermost Busy empties. Freeing
    // it at once would clear a node whose callback may be the one now running.
    if (busy_ > 0) pendingFree_.push_back(index);
    else Free(index);
  }

  // Releases a slot and, for a sequence, its children recursively, as they are not freed on their
  // own. Freeing a slot that is already free does nothing, so an index may safely turn up twice.
  void Free(uint32_t index) {
    Node& n = nodes_[index];
    if (n.kind == NodeKind::Free) return;
    if (n.kind == NodeKind::Sequence)
      for (const Item& it : n.items)
        if (it.node && nodes_[it.node].generation == it.generation) Free(it.node);
    (n.kind == NodeKind::Sequence ? liveSequences_ : liveTweeners_)--;
    // Raising the generation is what invalidates every handle to the old node. On wrap-around it
    // skips 0, the generation kept for the empty slot 0.
    uint32_t gen = n.generation + 1;
    n = Node{};
    n.generation = gen == 0 ? 1 : gen;
    n.kind = NodeKind::Free;
    // Much of the code tests killed without looking at kind, so a free slot has to read as dead as
    // well.
    n.killed = true;
    free_.push_back(index);
  }

  Tween Handle(uint32_t index) { return Tween(index, nodes_[index].generation); }
  engine::Sequence SequenceHandle(uint32_t index) { return engine::Sequence(index, nodes_[index].generation); }
  Tween NewTransformTween(Transform* t, Prop prop, const Vector4& to, const Quaternion& qto, float duration);
  Tween NewCustom(std::function<Vector4()> get, std::function<void(const Vector4&)> set, const Vector4& to,
                  float duration);
  Tween NewCustomQuat(std::function<Quaternion()> get, std::function<void(const Quaternion&)> set,
                      const Quaternion& to, float duration);
  // Adds `child` to sequence `seq` at `at`; false (logged) when it cannot be added.
  bool AddToSequence(uint32_t seq, double at, Tween child, bool isJoin);

  void Update(float dt, float unscaledDt);
  void KillAll(bool complete);
  int KillByTarget(const TweenTarget& target, bool complete, bool killAfter);
  bool IsTweening(const TweenTarget& target);
  int PlayingCount();

  // Timeline (section below).
  bool Alive(const Node& n);
  void Capture(Node& n);
  void ApplyAt(Node& n, double position);
  void Move(uint32_t index, double prev, double now);
  void MoveSequenceLocal(uint32_t index, double a, double b);
  void Rewind(uint32_t index);
  void CompleteNode(uint32_t index);
  void RecomputeDuration(Node& seq);
  // The window a child occupies in its sequence: its delay plus all its loops, with endless loops
  // counted once. A delay of 0.5 and two loops of 1 second give 2.5.
  double Span(const Node& n) const { return n.delay + (n.infinite() ? n.duration : n.total()); }

  int liveTweeners_ = 0, liveSequences_ = 0;
  int tweenCap_ = 200, sequenceCap_ = 50;

 private:
  struct Entry {
    uint32_t index, generation;
  };
  std::deque<Node> nodes_;  // stable addresses: callbacks may allocate while a node is being moved
  std::vector<uint32_t> free_;
  std::vector<Entry> active_;  // top-level nodes in creation order (stale entries skipped, compacted)
  std::vector<uint32_t> pendingFree_;
  // > 0 while timeline code runs (an update, or a Complete/Kill(true) from outside): a node
  // killed by a callback then keeps its slot until the outermost call returns, so the code
  // still moving it never sees the slot reused.
  int busy_ = 0;
  // Scope guard for timeline code. Guards nest, because a callback may complete another tween
  // during an update, and just the last one to close frees the pending nodes and compacts the
  // active list.
  struct Busy {
    TweenPool& p;
    explicit Busy(TweenPool& pool) : p(pool) { ++p.busy_; }
    ~Busy() {
      if (--p.busy_ > 0) return;
      std::vector<uint32_t> pending;
      pending.swap(p.pendingFree_);
      for (uint32_t idx : pending) p.Free(idx);
      p.Compact();
    }
  };

  // Removing entries shifts the rest, so this must not run while a loop walks active_ by index and
  // calls out; it is reached when busy_ has dropped to 0. The remaining entries keep their
  // creation order, which is the order Update moves them in.
  void Compact() {
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [&](const Entry& e) {
                                   const Node& n = nodes_[e.index];
                                   return n.kind == NodeKind::Free || n.generation != e.generation || n.killed ||
                                          n.parent != 0;
                                 }),
                  active_.end());
  }
  static bool Matches(const Node& n, const TweenTarget& q) {
    // Without this test, two targets that were never set could match each other through equal ids.
    if (q.kind == TweenTarget::Kind::None || n.target.kind == TweenTarget::Kind::None) return false;
    if (n.target.id == q.id) return true;
    // A query by game object also takes in tweens whose target is a transform or component of that
    // object, through the object handle stored with them.
    return q.isObject && !q.live.empty() && n.target.object == q.live;
  }
};

// ---------------------------------------------------------------------------------------------
// Start values and applying values
bool TweenPool::Alive(const Node& n) {
  // A node without an object or component target passes this switch, so a custom tween with no
  // target set is never stopped by an object going away.
  switch (n.target.kind) {
    case TweenTarget::Kind::Object:
      if (!detail::ResolveObject(n.target.live)) return false;
      break;
    case TweenTarget::Kind::Component:
      if (!detail::ResolveComponent(n.target.live)) return false;
      break;
    default: break;
  }
  // A transform tween needs its own object too, even when SetTarget has pointed the target at
  // something else, because ApplyAt writes through that object's transform.
  return n.transformObject.empty() || detail::ResolveObject(n.transformObject) != nullptr;
}

namespace {
// Resolved anew from the handle on each use, as the object may be destroyed between two moves. The
// result is null then, so callers rely on Alive having been checked first.
Transform* TransformOfNode(const Node& n) {
  Object* o = detail::ResolveObject(n.transformObject);
  return o ? &o->transform() : nullptr;
}
Vector4 V4(const Vector3& v) { return {v.x, v.y, v.z, 0}; }
Vector3 V3(const Vector4& v) { return {v.x, v.y, v.z}; }
}  // namespace

// Reads the start value at the first move and not at creation, so a tween picks up what earlier
// ones have written by then. Move has checked Alive just before, so the transform cases have a
// valid tr; it stays null for custom tweens, which do not use it.
void TweenPool::Capture(Node& n) {
  Transform* tr = n.transformObject.empty() ? nullptr : TransformOfNode(n);
  switch (n.prop) {
    case Prop::Position: n.from = V4(tr->position()); break;
    case Prop::LocalPosition: n.from = V4(tr->localPosition()); break;
    case Prop::LocalScale: n.from = V4(tr->localScale()); break;
    case Prop::RotationEuler: n.from = V4(tr->eulerAngles()); break;
    case Prop::LocalRotationEuler: n.from = V4(tr->localEulerAngles()); break;
    case Prop::Rotation: n.qFrom = tr->rotation(); break;
    case Prop::LocalRotation: n.qFrom = tr->localRotation(); break;
    case Prop::Custom: n.from = n.get4(); break;
    case Prop::CustomQuat: n.qFrom = n.getQ(); break;
  }
  // Rotations driven by slerp store an absolute end, the others an offset from the start. Going
  // from 2 to 5 gives a change of 3, while relative takes the 5 itself as the change and ends at
  // 7. A relative rotation is multiplied on the right, so it turns about the axes of the start
  // rotation.
  if (n.prop == Prop::Rotation || n.prop == Prop::LocalRotation || n.prop == Prop::CustomQuat) {
    n.qTo = n.relative ? n.qFrom * n.qToInput : n.qToInput;
  } else {
    n.change = n.relative ? n.toInput : n.toInput - n.from;
  }
}

// Writes the value for a position counted over all loops. With a duration of 2 and 3 loops,
// position 5 is loop 2 at fraction 0.5. Position 6 is the end and is held at loop 2, fraction 1; a
// plain division would give fraction 0 of a fourth loop and snap back to the start value.
void TweenPool::ApplyAt(Node& n, double position) {
  // Which loop, and how far into it (the exact end shows the end of the last loop).
  int loop = 0;
  // This default serves zero-length tweens, which skip the division below and go to the end of
  // their last loop.
  double frac = 1;
  if (n.duration > 0) {
    if (!n.infinite() && position >= n.total()) {
      loop = n.loops - 1;
      frac = 1;
    } else {
      double k = std::floor(position / n.duration);
      loop = static_cast<int>(k);
      frac = (position - k * n.duration) / n.duration;
    }
  } else if (!n.infinite()) {
    loop = n.loops - 1;
  }
  // The fraction is turned round before the ease is applied, so the way back retraces the same
  // curve. After two yoyo loops the end is loop 1 with fraction 1, which becomes 0: the tween
  // finishes on its start value.
  if (n.loopType == LoopType::Yoyo && (loop & 1)) frac = 1 - frac;
  float e = EaseValue(n.ease, static_cast<float>(frac));
  float inc = n.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;

  if (n.prop == Prop::Rotation || n.prop == Prop::LocalRotation || n.prop == Prop::CustomQuat) {
    Quaternion q = glm::normalize(glm::slerp(n.qFrom, n.qTo, e));  // shortest way; unclamped for overshoot
    if (n.prop == Prop::CustomQuat) {
      n.setQ(q);
      return;
    }
    Transform* tr = TransformOfNode(n);
    if (n.prop == Prop::Rotation) tr->setRotation(q);
    else tr->setLocalRotation(q);
    return;
  }
  // Incremental loops add one whole change for each loop done: with from 10, change 4, loop 2 and
  // an eased fraction of 0.5, the value is 10 + 4 * 2.5 = 20.
  Vector4 v = n.from + n.change * (e + inc);
  if (n.prop == Prop::Custom) {
    n.set4(v);
    return;
  }
  Transform* tr = TransformOfNode(n);
  switch (n.prop) {
    case Prop::Position: tr->setPosition(V3(v)); break;
    case Prop::LocalPosition: tr->setLocalPosition(V3(v)); break;
    case Prop::LocalScale: tr->setLocalScale(V3(v)); break;
    case Prop::RotationEuler: tr->setRotation(Quat::Euler(V3(v))); break;
    case Prop::LocalRotationEuler: tr->setLocalRotation(Quat::Euler(V3(v))); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Moving along a timeline. `prev` < 0: not reached before. Positions are clamped by the caller.
void TweenPool::Move(uint32_t index, double prev, double now) {
  // This pointer survives callbacks that create tweens because nodes_ is a deque, and survives
  // kills because the callers hold a Busy. What a callback can change is the node's state, hence
  // the test of killed after each one.
  Node* n = &nodes_[index];
  if (n->killed) return;
  if (!Alive(*n)) {  // target destroyed: die quietly, write nothing
    Kill(index);
    return;
  }
  if (!n->started) {
    // Set before the callback runs, so that code inside it already sees the node as started, and
    // adding items or changing loops is refused from here on.
    n->started = true;
    // The start value is read before onStart runs. A sequence instead measures its length again,
    // since children may have been given other delays or loops after they were added.
    if (n->kind == NodeKind::Tweener) Capture(*n);
    else RecomputeDuration(*n);
    if (n->onStart) {
      // The callback is copied before the call, here and below, because it may set a new handler
      // on its own tween and so replace the stored function while it is still running.
      TweenCallback cb = n->onStart;
      cb();
      if (n->killed) return;
    }
  }
  n->position = now;
  // Read after the start step, which may have lengthened a sequence.
  const double total = n->total();
  const double dur = n->duration;

  if (n->kind == NodeKind::Tweener) {
    ApplyAt(*n, now);
    if (n->onUpdate) {
      TweenCallback cb = n->onUpdate;
      cb();
      if (n->killed) return;
    }
  } else {
    // Split the move at loop ends: restart loops rewind the children between two loops.
    auto loopOf = [&](double p, int& k, double& local) {
      // Splits a position into a loop number and the seconds inside that loop. With a duration of
      // 2 and 3 loops, 3.5 gives loop 1 at 1.5, and 2 gives loop 1 at 0. The full end, 6, gives
      // loop 2 at 2, so the last loop is played to its end and no fourth one begins.
      if (p < 0) {
        k = 0;
        local = -1;
      } else if (dur <= 0 || (!n->infinite() && p >= total)) {
        k = dur <= 0 ? 0 : n->loops - 1;
        local = dur;
      } else {
        double kk = std::floor(p / dur);
        k = static_cast<int>(kk);
        local = p - kk * dur;
      }
    };
    auto dirLocal = [&](int k, double local) {
      // Odd yoyo loops run backward, so their local time is mirrored: 0.5 seconds into a 2 second
      // loop is 1.5. The -1 mark is left as it is, since mirroring it would give a time past the
      // end.
      return (n->loopType == LoopType::Yoyo && (k & 1) && local >= 0) ? dur - local : local;
    };
    int k0, k1;
    double l0, l1;
    loopOf(prev, k0, l0);
    loopOf(now, k1, l1);
    if (k1 <= k0) {
      MoveSequenceLocal(index, dirLocal(k0, l0), dirLocal(k1, l1));
    } else {
      // Finishes the loop the sequence was in, then plays each later loop from its start. With a
      // duration of 2 and restart loops, going from 1.5 to 4.5 moves 1.5 to 2, then -1 to 2, then
      // -1 to 0.5, with onStep and a rewind before the second and the third move. A long frame
      // therefore skips no child or callback.
      MoveSequenceLocal(index, dirLocal(k0, l0), dirLocal(k0, dur));
      for (int k = k0 + 1; k <= k1; ++k) {
        n = &nodes_[index];
        if (n->killed) return;
        if (n->onStep) {
          TweenCallback cb = n->onStep;
          cb();
          if (nodes_[index].killed) return;
        }
        double start = -1;
        // A yoyo loop goes on from where the last one turned, so nothing is rewound and items at
        // the turning point do not fire twice. Other loops start from -1, so that items at time 0
        // fire again.
        if (n->loopType == LoopType::Yoyo) start = dirLocal(k, 0);
        else Rewind(index);
        MoveSequenceLocal(index, start, dirLocal(k, k == k1 ? l1 : dur));
      }
    }
    n = &nodes_[index];
    if (n->killed) return;
    if (n->onUpdate) {
      TweenCallback cb = n->onUpdate;
      cb();
      if (nodes_[index].killed) return;
    }
  }

  n = &nodes_[index];
  // Loop ends crossed (single tweens; a sequence reported its inner ones above).
  if (n->kind == NodeKind::Tweener && dur > 0 && n->onStep && now > prev) {
    // Counts the loop ends inside this move except the final one, which the completion step below
    // reports. With a duration of 1 and 3 loops, a move from 0.5 to 3 gives c0 = 0 and c1 = min(3,
    // 2) = 2, so two calls here and a third below.
    double p0 = std::max(prev, 0.0);
    int c0 = static_cast<int>(std::floor(p0 / dur)), c1 = static_cast<int>(std::floor(now / dur));
    if (!n->infinite()) c1 = std::min(c1, n->loops - 1);
    for (int c = c0; c < c1; ++c) {
      TweenCallback cb = n->onStep;
      cb();
      if (nodes_[index].killed) return;
    }
  }
  n = &nodes_[index];
  // Comparing prev with total makes completion fire on arrival and not on later moves that stay at
  // the end. A zero-length node completes on its first move too, since prev is then -1 and total
  // is 0.
  if (!n->infinite() && now >= total && prev < total) {
    n->completed = true;
    if (n->onStep) {
      TweenCallback cb = n->onStep;
      cb();
      if (nodes_[index].killed) return;
    }
    // Looked up again because the onStep callback may have set or replaced this handler.
    if (nodes_[index].onComplete) {
      TweenCallback cb = nodes_[index].onComplete;
      cb();
    }
  }
}

// Moves a sequence's children and callbacks from local time `a` to `b` (one loop, -1 = before
// the start). The sequence's own ease warps its local time.
void TweenPool::MoveSequenceLocal(uint32_t index, double a, double b) {
  // Moves every child whose window overlaps the span between the two times. The direction is
  // decided after warping: should an ease dip, b can fall below a while the sequence itself goes
  // forward, and the children are then moved back.
  const double dur = nodes_[index].duration;
  const Ease ease = nodes_[index].ease;
  auto warp = [&](double x) {
    // The mark for "before the start" must pass through unwarped, or items at time 0 would not
    // fire on the first move.
    if (x < 0) return -1.0;
    if (ease == Ease::Linear || dur <= 0) return x;
    return dur * EaseValue(ease, static_cast<float>(x / dur));
  };
  a = warp(a);
  b = warp(b);
  const size_t count = nodes_[index].items.size();  // nothing is added to a started sequence
  if (b >= a) {
    for (size_t i = 0; i < count; ++i) {
      Item& it = nodes_[index].items[i];
      if (!it.node) {
        // Forward takes the end of the span but not its beginning, and the backward pass does the
        // opposite. A callback at 2 thus fires once when one move ends at 2 and the next starts
        // there, and once at a yoyo turn.
        if (it.at > a && it.at <= b) {
          TweenCallback cb = it.callback;
          cb();
          if (nodes_[index].killed) return;
        }
        continue;
      }
      Node& c = nodes_[it.node];
      // A killed child keeps its entry in the list but is no longer moved; the rest of the
      // sequence goes on without it.
      if (c.kind == NodeKind::Free || c.generation != it.generation || c.killed) continue;
      double start = it.at + c.delay, span = c.infinite() ? c.duration : c.total();
      if (b < start) continue;
      // Translates the sequence's time into the child's own. A child at 1 with a delay of 0.5
      // starts at 1.5, so a move from 1 to 2 becomes -1 to 0.5 for it. The -1 tells Move that the
      // child was not reached before.
      double cp = a < start ? -1 : std::min(a - start, span);
      // Held at the child's length, so a step that runs past its window lands exactly on its end
      // and completes it.
      double cn = std::min(b - start, span);
      // A finished child is left alone. Writing its end value again on each frame would disturb
      // whatever else has since taken over the same property. A child that has not started is
      // moved in any case, so that it still gets its start.
      if (cp == cn && c.started) continue;
      Move(it.node, cp, cn);
      // A child's callback may kill the sequence that is moving it, and then the remaining items
      // must not run.
      if (nodes_[index].killed) return;
    }
  } else {
    // Going back, the later children are undone first, so that where several drive one property
    // the earliest has the last word.
    for (size_t i = count; i-- > 0;) {
      Item& it = nodes_[index].items[i];
      if (!it.node) {
        if (it.at >= b && it.at < a) {
          TweenCallback cb = it.callback;
          cb();
          if (nodes_[index].killed) return;
        }
        continue;
      }
      Node& c = nodes_[it.node];
      // A child that never started has no captured start value to return to, so it is skipped
      // here.
      if (c.kind == NodeKind::Free || c.generation != it.generation || c.killed || !c.started) continue;
      double start = it.at + c.delay, span = c.infinite() ? c.duration : c.total();
      // The child was already at or before its start, so there is nothing to undo.
      if (a <= start) continue;
      // The lower bound of 0 lets the child come to rest on its start value. With a window from
      // 1.5 to 3.5, going back from 3 to 1 moves it from 1.5 to 0.
      double cp = std::min(a - start, span), cn = std::clamp(b - start, 0.0, span);
      if (cp == cn) continue;
      Move(it.node, cp, cn);
      if (nodes_[index].killed) return;
    }
  }
}

// Puts the children of a sequence back at their start (restart loops), latest first.
void TweenPool::Rewind(uint32_t index) {
  // Writes start values without running any callback. The started flag stays set, so the next loop
  // uses the values captured in the first one and does not read new ones or call onStart again.
  Node& n = nodes_[index];
  if (n.kind == NodeKind::Tweener) {
    if (n.started && !n.killed && Alive(n)) {
      ApplyAt(n, 0);
      n.position = 0;
    }
    n.completed = false;
    return;
  }
  // Where several children drive the same property, the earliest is applied last and its start
  // value is the one that remains. Children that were not reached are left out, as they have
  // changed nothing.
  for (size_t i = n.items.size(); i-- > 0;) {
    const Item& it = nodes_[index].items[i];
    if (it.node && nodes_[it.node].generation == it.generation && nodes_[it.node].started) Rewind(it.node);
  }
  nodes_[index].completed = false;  // its own position is its parent's business
}

void TweenPool::RecomputeDuration(Node& seq) {
  // The latest end among the items: a child at 0 lasting 2 and one at 2 with a delay of 0.5 and a
  // duration of 1 give 3.5.
  double end = 0;
  for (const Item& it : seq.items) {
    double e = it.at;
    if (it.node) e += Span(nodes_[it.node]);
    end = std::max(end, e);
  }
  // The length never shrinks here. An interval added at the end exists nowhere but in duration,
  // and taking the item ends alone would lose it.
  seq.duration = std::max(seq.duration, end);
}

// Jumps to the end (of all loops; of the current loop when they are infinite) with callbacks.
void TweenPool::CompleteNode(uint32_t index) {
  Busy busy(*this);
  Node& n = nodes_[index];
  // A node that has already completed is left as it is, so its callbacks do not run a second time.
  if (n.killed || n.completed) return;
  n.delayDone = true;
  double prev = n.started ? n.position : -1;
  // Needed before the call, because Move would measure the sequence only after total() had been
  // passed in as the place to go.
  if (n.kind == NodeKind::Sequence && !n.started) RecomputeDuration(n);
  // Infinite loops end with the current one: make the count finite so the end is a real end.
  if (n.infinite()) n.loops = n.duration > 0 ? static_cast<int>(std::floor(std::max(prev, 0.0) / n.duration)) + 1 : 1;
  Move(index, prev, n.total());
}

// ---------------------------------------------------------------------------------------------
// The per-frame update
void TweenPool::Update(float dt, float unscaledDt) {
  // Holding this for the whole loop keeps killed slots from being reused and active_ from being
  // compacted, so the indices below stay right.
  Busy busy(*this);
  const size_t count = active_.size();  // tweens created by callbacks start next update
  for (size_t i = 0; i < count; ++i) {
    // Copied and not referenced, because a callback that creates a tween appends to active_, which
    // may move the vector's storage.
    Entry e = active_[i];
    Node& n = nodes_[e.index];
    if (n.kind == NodeKind::Free || n.generation != e.generation || n.killed || n.parent != 0) continue;
    if (n.paused || n.completed) continue;
    double d = n.unscaled ? unscaledDt : dt;
    // Written this way round so that a NaN step, which fails every comparison, also becomes 0,
    // like a negative one.
    if (!(d >= 0)) d = 0;
    if (!n.delayDone) {
      n.delayElapsed += d;
      if (n.delayElapsed < n.delay) continue;
      // The part of the frame beyond the delay is not lost: with a delay of 0.5, 0.4 already
      // waited and a step of 0.2, the tween starts 0.1 seconds in.
      d = n.delayElapsed - n.delay;
      n.delayDone = true;
    }
    // A node on its first move gets -1 and not 0, which is what makes items at time 0 fire and
    // zero-length nodes complete.
    double prev = n.started ? n.position : -1;
    double now = (n.started ? n.position : 0) + d;
    if (!n.infinite()) now = std::min(now, n.total());
    // A sequence's length is known only once it starts (its children may have changed).
    if (!n.started && n.kind == NodeKind::Sequence) {
      RecomputeDuration(n);
      if (!n.infinite()) now = std::min(now, n.total());
    }
    Move(e.index, prev, now);
    Node& m = nodes_[e.index];
    // Without autoKill a completed node keeps its slot and its handle stays active until something
    // kills it; Update passes over it from then on.
    if (!m.killed && m.completed && m.autoKill) Kill(e.index);
  }
}

void TweenPool::KillAll(bool complete) {
  Busy busy(*this);
  if (complete) {
    // The size is read again on each pass, so tweens that completion callbacks create are
    // completed and killed as well. Children are not handled here, because completing or killing
    // their sequence covers them.
    for (size_t i = 0; i < active_.size(); ++i) {
      Entry e = active_[i];
      if (Live(e.index, e.generation) && nodes_[e.index].parent == 0) {
        CompleteNode(e.index);
      }
    }
  }
  for (size_t i = 0; i < active_.size(); ++i) {
    Entry e = active_[i];
    if (Resolve(e.index, e.generation) && nodes_[e.index].parent == 0) Kill(e.index);
  }
}

int TweenPool::KillByTarget(const TweenTarget& target, bool complete, bool killAfter) {
  Busy busy(*this);
  int n = 0;
  for (size_t i = 0; i < active_.size(); ++i) {
    Entry e = active_[i];
    Node* node = Live(e.index, e.generation);
    // A child of a sequence is not matched on its own; a sequence is found through the target set
    // on the sequence itself.
    if (!node || node->parent != 0 || !Matches(*node, target)) continue;
    ++n;
    if (complete) CompleteNode(e.index);
    // Looked up again because the callbacks run by CompleteNode may have killed the tween.
    Node* after = Live(e.index, e.generation);
    // With killAfter false, used for completing, a tween that has autoKill turned off is kept at
    // its end.
    if (after && (killAfter || (after->completed && after->autoKill))) Kill(e.index);
  }
  return n;
}

bool TweenPool::IsTweening(const TweenTarget& target) {
  // Paused and completed tweens do not count, but one still waiting out its delay does.
  for (const Entry& e : active_) {
    Node* n = Live(e.index, e.generation);
    if (n && n->parent == 0 && !n->paused && !n->completed && Matches(*n, target)) return true;
  }
  return false;
}

int TweenPool::PlayingCount() {
  int count = 0;
  for (const Entry& e : active_) {
    Node* n = Live(e.index, e.generation);
    // A sequence counts as one, however many children it has.
    if (n && n->parent == 0 && !n->paused && !n->completed) ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Factories and sequence building
namespace {

TweenPool& P() { return TweenPool::Get(); }

float CheckDuration(float d) {
  // Negating the comparison catches NaN together with negative numbers, and the second test
  // catches infinity. The tween is still created, with length 0, and jumps to its end on its first
  // move.
  if (!(d >= 0) || !std::isfinite(d)) {
    Log::Warning("Tweens: duration {} is not a finite number >= 0; using 0", d);
    return 0;
  }
  return d;
}

}  // namespace

Tween TweenPool::NewTransformTween(Transform* t, Prop prop, const Vector4& to, const Quaternion& qto, float duration) {
  if (!t) {
    Log::Warning("Tweens: a transform tween was asked for a null transform; nothing tweened");
    // The empty handle resolves to no node, so settings chained onto it do nothing and the caller
    // needs no check.
    return Tween();
  }
  uint32_t i = Allocate(NodeKind::Tweener);
  Node& n = nodes_[i];
  n.prop = prop;
  n.duration = CheckDuration(duration);
  n.toInput = to;
  n.qToInput = qto;
  n.target = TweenTarget(t);
  // The live handle of a transform target is that of its game object, which is what
  // TransformOfNode resolves.
  n.transformObject = n.target.live;
  return Handle(i);
}

Tween TweenPool::NewCustom(std::function<Vector4()> get, std::function<void(const Vector4&)> set, const Vector4& to,
                           float duration) {
  // No target is set for tweens with a getter and a setter. Until SetTarget gives one, queries by
  // target do not find them, and an object's destruction does not stop them while the functions
  // may still use that object.
  uint32_t i = Allocate(NodeKind::Tweener);
  Node& n = nodes_[i];
  n.prop = Prop::Custom;
  n.duration = CheckDuration(duration);
  n.toInput = to;
  n.get4 = std::move(get);
  n.set4 = std::move(set);
  return Handle(i);
}

Tween TweenPool::NewCustomQuat(std::function<Quaternion()> get, std::function<void(const Quaternion&)> set,
                               const Quaternion& to, float duration) {
  uint32_t i = Allocate(NodeKind::Tweener);
  Node& n = nodes_[i];
  n.prop = Prop::CustomQuat;
  n.duration = CheckDuration(duration);
  n.qToInput = to;
  n.getQ = std::move(get);
  n.setQ = std::move(set);
  return Handle(i);
}

bool TweenPool::AddToSequence(uint32_t seq, double at, Tween child, bool isJoin) {
  // All the checks come before the first change to the sequence, so a refused tween leaves it
  // untouched and goes on as a top-level one.
  Node& s = nodes_[seq];
  if (s.started) {
    Log::Warning("Tweens: a sequence that has started cannot take more items; ignored");
    return false;
  }
  Node* c = Live(child.index(), child.generation());
  if (!c) {
    Log::Warning("Tweens: a killed or empty tween cannot be added to a sequence; ignored");
    return false;
  }
  // A tween that has started has its start value and position already, and one with a parent would
  // be moved by two sequences.
  if (child.index() == seq || c->parent != 0 || c->started) {
    Log::Warning("Tweens: only a tween that has not started and belongs to no sequence can be added; ignored");
    return false;
  }
  // Walks up through the parents. If A holds B and A is then added to B, the walk from B reaches
  // A, and the call is refused; accepting it would make the moves and Free recurse without end.
  for (uint32_t p = nodes_[seq].parent; p; p = nodes_[p].parent)
    if (p == child.index()) {
      Log::Warning("Tweens: a sequence cannot contain itself; ignored");
      return false;
    }
  if (c->infinite()) {
    Log::Warning("Tweens: infinite loops inside a sequence play once");
    c->loops = 1;
  }
  // From here on the sequence drives the tween: Update no longer moves it, and its slot is freed
  // together with the sequence.
  c->parent = seq;
  at = std::max(at, 0.0);
  Item it;
  it.at = at;
  it.node = child.index();
  it.generation = child.generation();
  // Keep items in time order; equal times stay in the order they were added.
  auto pos = std::upper_bound(s.items.begin(), s.items.end(), at, [](double t, const Item& x) { return t < x.at; });
  s.items.insert(pos, std::move(it));
  s.lastAt = at;
  // Uses the child's settings as they are now. Delays and loops set later are picked up by
  // RecomputeDuration.
  s.duration = std::max(s.duration, at + Span(*c));
  (void)isJoin;
  return true;
}

Tween Tween::Move(Transform* t, const Vector3& to, float duration) {
  return P().NewTransformTween(t, Prop::Position, V4(to), {}, duration);
}
Tween Tween::LocalMove(Transform* t, const Vector3& to, float duration) {
  return P().NewTransformTween(t, Prop::LocalPosition, V4(to), {}, duration);
}
Tween Tween::Scale(Transform* t, const Vector3& to, float duration) {
  return P().NewTransformTween(t, Prop::LocalScale, V4(to), {}, duration);
}
Tween Tween::Scale(Transform* t, float uniform, float duration) { return Scale(t, Vector3(uniform), duration); }
Tween Tween::Rotate(Transform* t, const Vector3& euler, float duration, RotateMode mode) {
  // Fast goes the shortest way between two rotations, so a turn of 720 degrees ends where it began
  // and shows no motion. The other mode interpolates the angles themselves: from 0, a linear ease
  // is at 360 halfway, and two full turns are seen.
  return mode == RotateMode::Fast ? P().NewTransformTween(t, Prop::Rotation, V4(euler), Quat::Euler(euler), duration)
                                  : P().NewTransformTween(t, Prop::RotationEuler, V4(euler), {}, duration);
}
Tween Tween::LocalRotate(Transform* t, const Vector3& euler, float duration, RotateMode mode) {
  return mode == RotateMode::Fast
             ? P().NewTransformTween(t, Prop::LocalRotation, V4(euler), Quat::Euler(euler), duration)
             : P().NewTransformTween(t, Prop::LocalRotationEuler, V4(euler), {}, duration);
}
Tween Tween::RotateQuaternion(Transform* t, const Quaternion& to, float duration) {
  // The vector is left empty because slerp tweens read their end from the quaternion alone.
  return P().NewTransformTween(t, Prop::Rotation, {}, to, duration);
}
Tween Tween::LocalRotateQuaternion(Transform* t, const Quaternion& to, float duration) {
  return P().NewTransformTween(t, Prop::LocalRotation, {}, to, duration);
}

Tween Tween::To(std::function<float()> get, std::function<void(float)> set, float to, float duration) {
  // All value types run through the same four-float path. The unused components are 0 at both
  // ends, so they stay 0 and the setter ignores them.
  return P().NewCustom([g = std::move(get)] { return Vector4(g(), 0, 0, 0); },
                       [s = std::move(set)](const Vector4& v) { s(v.x); }, Vector4(to, 0, 0, 0), duration);
}
Tween Tween::To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 to, float duration) {
  return P().NewCustom([g = std::move(get)] { Vector2 v = g(); return Vector4(v.x, v.y, 0, 0); },
                       [s = std::move(set)](const Vector4& v) { s(Vector2(v.x, v.y)); }, Vector4(to.x, to.y, 0, 0),
                       duration);
}
Tween Tween::To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 to, float duration) {
  return P().NewCustom([g = std::move(get)] { return V4(g()); }, [s = std::move(set)](const Vector4& v) { s(V3(v)); },
                       V4(to), duration);
}
Tween Tween::To(std::function<Vector4()> get, std::function<void(Vector4)> set, Vector4 to, float duration) {
  return P().NewCustom(std::move(get), [s = std::move(set)](const Vector4& v) { s(v); }, to, duration);
}
Tween Tween::To(std::function<Color()> get, std::function<void(Color)> set, Color to, float duration) {
  return P().NewCustom([g = std::move(get)] { return g().vec(); },
                       [s = std::move(set)](const Vector4& v) { s(Color(v.x, v.y, v.z, v.w)); }, to.vec(), duration);
}
Tween Tween::To(std::function<Quaternion()> get, std::function<void(Quaternion)> set, Quaternion to, float duration) {
  // Quaternions have their own path, because interpolating the four components one by one would
  // not give an even rotation.
  return P().NewCustomQuat(std::move(get), [s = std::move(set)](const Quaternion& q) { s(q); }, to, duration);
}

engine::Sequence Tween::Sequence() { return P().SequenceHandle(P().Allocate(NodeKind::Sequence)); }

// ---------------------------------------------------------------------------------------------
// Settings and control
#define TWEEN_LIVE_OR_RETURN(ret)                       \
  Node* n = P().Live(index_, generation_);              \
  if (!n) return ret

// Like the other settings, this does nothing on a killed or empty handle and returns the handle
// itself, so a chain of calls goes on without checks. On a sequence the ease warps the time its
// children see.
Tween& Tween::SetEase(Ease ease) {
  TWEEN_LIVE_OR_RETURN(*this);
  if (static_cast<size_t>(ease) >= static_cast<size_t>(Ease::Count)) ease = Ease::Linear;
  n->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  TWEEN_LIVE_OR_RETURN(*this);
  // Negative and non-finite delays become 0. For a top-level tween whose delay is over, a new
  // value has no effect, since Update no longer looks at it.
  n->delay = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  TWEEN_LIVE_OR_RETURN(*this);
  if (n->started) {
    Log::Warning("Tweens: SetLoops on a tween that has started is ignored");
    return *this;
  }
  // Any negative count means forever and 0 becomes 1, so loops is either -1 or at least 1, as
  // infinite() and total() expect.
  n->loops = loops < 0 ? -1 : std::max(loops, 1);
  // An endless child would leave its sequence without an end, so it plays once, as in
  // AddToSequence.
  if (n->loops < 0 && n->parent != 0) n->loops = 1;
  n->loopType = type;
  return *this;
}
Tween& Tween::SetRelative(bool relative) {
  TWEEN_LIVE_OR_RETURN(*this);
  // Read when the start value is captured, so it has no effect on a tween that is already moving.
  n->relative = relative;
  return *this;
}
Tween& Tween::SetUpdate(bool unscaledTime) {
  TWEEN_LIVE_OR_RETURN(*this);
  n->unscaled = unscaledTime;
  return *this;
}
Tween& Tween::SetTarget(const TweenTarget& target) {
  TWEEN_LIVE_OR_RETURN(*this);
  n->target = target;
  return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
  TWEEN_LIVE_OR_RETURN(*this);
  n->autoKill = autoKill;
  return *this;
}
Tween& Tween::OnStart(TweenCallback fn) {
  TWEEN_LIVE_OR_RETURN(*this);
  n->onStart = std::move(fn);
  return *this;
}
Tween& Tween::OnUpdate(TweenCallback fn) {
  TWEEN_LIVE_OR_RETURN(*this);
  n->onUpdate = std::move(fn);
  return *this;
}
Tween& Tween::OnStepComplete(TweenCallback fn) {
  TWEEN_LIVE_OR_RETURN(*this);
  n->onStep = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(TweenCallback fn) {
  TWEEN_LIVE_OR_RETURN(*this);
  n->onComplete = std::move(fn);
  return *this;
}

void Tween::Kill(bool complete) {
  TWEEN_LIVE_OR_RETURN();
  // A child is not completed by itself, because its sequence decides its position; it is simply
  // marked killed and skipped from then on.
  if (complete && n->parent == 0) P().CompleteNode(index_);
  // Checked again since the completion callbacks may have killed this tween, in which case its
  // slot may already be free.
  if (P().Live(index_, generation_)) P().Kill(index_);
}
void Tween::Complete() {
  TWEEN_LIVE_OR_RETURN();
  if (n->parent != 0) return;  // driven by its sequence
  P().CompleteNode(index_);
  Node* m = P().Live(index_, generation_);
  if (m && m->completed && m->autoKill) P().Kill(index_);
}
void Tween::Pause() {
  TWEEN_LIVE_OR_RETURN();
  // Update reads this flag for top-level nodes. A child follows its sequence, so pausing works on
  // the sequence as a whole.
  n->paused = true;
}
void Tween::Play() {
  TWEEN_LIVE_OR_RETURN();
  // This does not restart a completed tween, because Update passes over completed nodes whether
  // paused or not.
  n->paused = false;
}
bool Tween::IsActive() const { return P().Live(index_, generation_) != nullptr; }
bool Tween::IsPlaying() const {
  TWEEN_LIVE_OR_RETURN(false);
  return !n->paused && !n->completed;
}
bool Tween::IsComplete() const {
  TWEEN_LIVE_OR_RETURN(false);
  return n->completed;
}
float Tween::Duration(bool includeLoops) const {
  TWEEN_LIVE_OR_RETURN(0.0f);
  // Before the start, the stored length may be out of date if children were changed after being
  // added.
  if (n->kind == NodeKind::Sequence && !n->started) P().RecomputeDuration(*n);
  if (!includeLoops) return static_cast<float>(n->duration);
  // Endless loops are reported as -1. The delay is not included in either case.
  return n->infinite() ? -1.0f : static_cast<float>(n->total());
}
float Tween::Elapsed() const {
  TWEEN_LIVE_OR_RETURN(0.0f);
  return n->started ? static_cast<float>(n->position) : 0.0f;
}
int Tween::CompletedLoops() const {
  TWEEN_LIVE_OR_RETURN(0);
  if (!n->started) return 0;
  // A zero-length tween has no position to divide, so it has done either none of its loops or all
  // of them.
  if (n->duration <= 0) return n->completed ? std::max(n->loops, 1) : 0;
  // With a duration of 2 and 3 loops, position 5 gives 2, and the end at 6 gives 3.
  int c = static_cast<int>(std::floor(n->position / n->duration));
  return n->infinite() ? c : std::min(c, n->loops);
}

// ---------------------------------------------------------------------------------------------
// Sequence building
Sequence& Sequence::Append(Tween t) {
  Node* n = P().Live(index_, generation_);
  if (!n) return *this;
  // Brings the end up to date first: if a child of 2 seconds was given two loops after it was
  // appended, the next one has to start at 4 and not at 2.
  P().RecomputeDuration(*n);
  P().AddToSequence(index_, n->duration, t, false);
  return *this;
}
Sequence& Sequence::Join(Tween t) {
  Node* n = P().Live(index_, generation_);
  if (!n) return *this;
  // Places the tween beside the one added last, whether that came through Append, Join or Insert.
  // Callbacks do not move this point.
  P().AddToSequence(index_, n->lastAt, t, true);
  return *this;
}
Sequence& Sequence::Insert(float at, Tween t) {
  Node* n = P().Live(index_, generation_);
  if (!n) return *this;
  // A non-finite time becomes 0 here, and AddToSequence raises a negative one to 0.
  P().AddToSequence(index_, std::isfinite(at) ? at : 0.0f, t, false);
  return *this;
}
Sequence& Sequence::AppendInterval(float seconds) {
  Node* n = P().Live(index_, generation_);
  if (!n || !std::isfinite(seconds) || seconds <= 0) return *this;
  if (n->started) {
    Log::Warning("Tweens: a sequence that has started cannot take more items; ignored");
    return *this;
  }
  P().RecomputeDuration(*n);
  // The interval is not an item, just extra length at the end, which RecomputeDuration preserves.
  // A following Append starts after it, while Join still goes beside the last tween.
  n->duration += seconds;
  return *this;
}
Sequence& Sequence::PrependInterval(float seconds) {
  Node* n = P().Live(index_, generation_);
  if (!n || !std::isfinite(seconds) || seconds <= 0) return *this;
  if (n->started) {
    Log::Warning("Tweens: a sequence that has started cannot take more items; ignored");
    return *this;
  }
  P().RecomputeDuration(*n);
  // All times shift by the same amount, so the items stay sorted. With items at 0 and 2 and a
  // length of 3, adding 1 gives 1 and 3 and a length of 4. lastAt has to move too, or a later Join
  // would land too early.
  for (Item& it : n->items) it.at += seconds;
  n->lastAt += seconds;
  n->duration += seconds;
  return *this;
}
Sequence& Sequence::AppendCallback(TweenCallback fn) {
  Node* n = P().Live(index_, generation_);
  if (!n) return *this;
  P().RecomputeDuration(*n);
  // A callback at the very end still fires, because forward moves include the end of their span.
  return InsertCallback(static_cast<float>(n->duration), std::move(fn));
}
Sequence& Sequence::InsertCallback(float at, TweenCallback fn) {
  Node* n = P().Live(index_, generation_);
  // An empty callback is dropped here, so every stored callback item can be called without a test.
  if (!n || !fn) return *this;
  if (n->started) {
    Log::Warning("Tweens: a sequence that has started cannot take more items; ignored");
    return *this;
  }
  double t = std::isfinite(at) ? std::max(at, 0.0f) : 0.0;
  Item it;
  it.at = t;
  it.callback = std::move(fn);
  // The item goes after others at the same time, so callbacks placed at one time fire in the order
  // they were added.
  auto pos = std::upper_bound(n->items.begin(), n->items.end(), t, [](double x, const Item& y) { return x < y.at; });
  n->items.insert(pos, std::move(it));
  // A callback placed past the end lengthens the sequence; otherwise its time would never be
  // reached.
  n->duration = std::max(n->duration, t);
  return *this;
}

// ---------------------------------------------------------------------------------------------
// The facade
void Tweens::SetCapacity(int tweens, int sequences) { P().SetCapacity(tweens, sequences); }
int Tweens::tweenCapacity() { return P().tweenCap_; }
int Tweens::sequenceCapacity() { return P().sequenceCap_; }
int Tweens::Kill(const TweenTarget& target, bool complete) { return P().KillByTarget(target, complete, true); }
// Tweens with autoKill turned off stay in the pool at their end, and the result counts matching
// tweens that had completed before as well.
int Tweens::Complete(const TweenTarget& target) { return P().KillByTarget(target, true, false); }
bool Tweens::IsTweening(const TweenTarget& target) { return P().IsTweening(target); }
void Tweens::KillAll(bool complete) { P().KillAll(complete); }
// Counts each allocated node, children of sequences and paused or completed tweens included,
// unlike PlayingCount.
int Tweens::ActiveCount() { return P().liveTweeners_ + P().liveSequences_; }
int Tweens::PlayingCount() { return P().PlayingCount(); }
void Tweens::Update(float dt, float unscaledDt) { P().Update(dt, unscaledDt); }

}  // namespace engine
