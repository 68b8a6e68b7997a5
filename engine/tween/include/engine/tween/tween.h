// Tweens and sequences: values driven over time along an easing curve.
//
// Rules:
// - A tween starts on the first update after it was created (after its delay): it reads its
//   start value then (so a tween appended to a sequence starts from where the previous one left
//   the property), calls OnStart, and from then on writes its value every update, then OnUpdate.
//   At the end it writes the exact end value, calls OnUpdate, OnStepComplete, OnComplete and is
//   killed (unless SetAutoKill(false): it then stays, paused at its end, until killed).
// - Updates run once per frame on scaled game time after the components' Update calls
//   (TweenSystem, SubsystemSlot::Tween); SetUpdate(true) moves a tween to unscaled time. Time
//   left over when a delay or a loop ends carries into the next part, so the timing is exact
//   whatever the frame rate.
// - Single tweens default to Ease::OutQuad; sequences run linear (both can be changed).
// - Loops: SetLoops(n) plays n times (-1: forever); Restart jumps back to the start, Yoyo plays
//   every second loop backwards, Incremental adds the change again on every loop. A sequence
//   treats Incremental as Restart.
// - Relative: the end value is the start value plus `to` (for rotations: the start rotation
//   followed by the Euler angles `to`).
// - Rotation tweens in RotateMode::Fast take the shortest way (quaternion slerp); FastBeyond360
//   interpolates the Euler angles, so 0 -> 720 turns twice.
// - Targets: a tween on a Transform (or made with a TweenTarget) holds the target weakly (a
//   Ref). When the target object or component has been destroyed, the tween is killed quietly
//   (no value written, no OnComplete) on its next update. Tweens::Kill(target) kills by target;
//   an Object* target also matches tweens on its transform and on its components.
// - Handles are index + generation: a handle of a killed tween is stale and every call on it is
//   a harmless no-op (IsActive() is false).
// - A tween added to a sequence belongs to it: it is driven by the sequence only, its own delay
//   counts as part of its place in the sequence, and infinite loops there become one loop. Kill
//   it through the sequence.
// - Capacity: SetCapacity(500, 500) reserves room; going past it doubles the pool with a log
//   warning instead of failing.
// - Main thread only. Callbacks may create and kill tweens (new ones start on the next update).
//
// The interface toolkit adds anchored-position, fade and fill tweens on top of Tween::To with its
// component as the target, e.g.
//   Tween::To(rect, [rect] { return rect->anchoredPosition(); },
//             [rect](Vector2 v) { rect->setAnchoredPosition(v); }, to, duration);
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/math/math.h"

namespace engine {

class Object;
class Transform;
class Component;
class Sequence;

enum class Ease : uint8_t {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
  Count
};

// The curve at t (clamped to [0, 1]); 0 at t = 0 and 1 at t = 1 for every ease.
float EaseValue(Ease ease, float t);
const char* EaseName(Ease ease);
// By name ("OutQuad"); false (and `out` untouched) for an unknown name.
bool ParseEase(std::string_view name, Ease& out);

enum class LoopType : uint8_t { Restart, Yoyo, Incremental };
enum class RotateMode : uint8_t { Fast, FastBeyond360 };

using TweenCallback = std::function<void()>;

// What a tween belongs to: an object, a transform, a component (held weakly, checked every
// update) or any other pointer used only as an id for Tweens::Kill.
struct TweenTarget {
  enum class Kind : uint8_t { None, Object, Component, Id };
  TweenTarget() = default;
  TweenTarget(std::nullptr_t) {}
  TweenTarget(Object* o);
  TweenTarget(Transform* t);
  TweenTarget(Component* c);
  TweenTarget(const void* id) : id(id), kind(id ? Kind::Id : Kind::None) {}

  const void* id = nullptr;  // what Kill(target) compares
  Kind kind = Kind::None;
  Handle live;               // the object or component whose destruction kills the tween
  Handle object;             // the object it belongs to (for Kill(Object*))
  bool isObject = false;     // made from an Object*: matches everything on that object
};

// A handle to a tween or a sequence. Copyable; never owns.
class Tween {
 public:
  Tween() = default;

  // -- transforms (Ease::OutQuad unless changed) ------------------------------------------------
  static Tween Move(Transform* t, const Vector3& to, float duration);
  static Tween LocalMove(Transform* t, const Vector3& to, float duration);
  static Tween Scale(Transform* t, const Vector3& to, float duration);  // local scale
  static Tween Scale(Transform* t, float uniform, float duration);
  static Tween Rotate(Transform* t, const Vector3& euler, float duration, RotateMode mode = RotateMode::Fast);
  static Tween LocalRotate(Transform* t, const Vector3& euler, float duration, RotateMode mode = RotateMode::Fast);
  static Tween RotateQuaternion(Transform* t, const Quaternion& to, float duration);
  static Tween LocalRotateQuaternion(Transform* t, const Quaternion& to, float duration);

  // -- any value through a getter and a setter ----------------------------------------------------
  // With a target, the tween dies quietly with it and Tweens::Kill(target) reaches it.
  static Tween To(std::function<float()> get, std::function<void(float)> set, float to, float duration);
  static Tween To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 to, float duration);
  static Tween To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 to, float duration);
  static Tween To(std::function<Vector4()> get, std::function<void(Vector4)> set, Vector4 to, float duration);
  static Tween To(std::function<Color()> get, std::function<void(Color)> set, Color to, float duration);
  // Slerped (shortest way).
  static Tween To(std::function<Quaternion()> get, std::function<void(Quaternion)> set, Quaternion to,
                  float duration);
  template <typename T, typename Get, typename Set>
  static Tween To(const TweenTarget& target, Get&& get, Set&& set, const T& to, float duration) {
    Tween t = To(std::function<T()>(std::forward<Get>(get)), std::function<void(T)>(std::forward<Set>(set)), to,
                 duration);
    t.SetTarget(target);
    return t;
  }

  // An empty sequence (see Sequence below).
  static engine::Sequence Sequence();

  // -- settings (chainable; ignored on a stale handle) --------------------------------------------
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetRelative(bool relative = true);
  Tween& SetUpdate(bool unscaledTime);
  Tween& SetTarget(const TweenTarget& target);
  Tween& SetAutoKill(bool autoKill);
  Tween& OnStart(TweenCallback fn);
  Tween& OnUpdate(TweenCallback fn);
  Tween& OnStepComplete(TweenCallback fn);  // end of every loop
  Tween& OnComplete(TweenCallback fn);

  // -- control -------------------------------------------------------------------------------
  // complete = true first jumps to the end (end value written, OnComplete called).
  void Kill(bool complete = false);
  // Jumps to the end of all loops (infinite loops: the end of the current one) and completes.
  void Complete();
  void Pause();
  void Play();
  bool IsActive() const;   // not killed
  bool IsPlaying() const;  // active, not paused, not at its end
  bool IsComplete() const;
  // Seconds of one loop, or of all loops (-1 for infinite loops); delay excluded.
  float Duration(bool includeLoops = true) const;
  // Seconds played since the start (after the delay), over all loops.
  float Elapsed() const;
  int CompletedLoops() const;
  explicit operator bool() const { return IsActive(); }

  uint32_t index() const { return index_; }
  uint32_t generation() const { return generation_; }
  bool operator==(const Tween& o) const { return index_ == o.index_ && generation_ == o.generation_; }

 protected:
  friend class TweenPool;
  Tween(uint32_t index, uint32_t generation) : index_(index), generation_(generation) {}
  uint32_t index_ = 0;  // 0: empty
  uint32_t generation_ = 0;
};

// A timeline of tweens, intervals and callbacks, itself a tween (loops, delay, ease, callbacks).
// Positions: Append puts an item at the current end; Join at the start of the item added last
// (Append, Join or Insert); Insert at a given time. Items at the same time run in the order
// they were added. The duration is the end of the last item.
class Sequence : public Tween {
 public:
  Sequence() = default;
  Sequence& Append(Tween t);
  Sequence& Join(Tween t);
  Sequence& Insert(float at, Tween t);
  Sequence& AppendInterval(float seconds);
  // Shifts everything already in the sequence later by `seconds`.
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(TweenCallback fn);
  Sequence& InsertCallback(float at, TweenCallback fn);

 private:
  friend class TweenPool;
  friend class Tween;
  using Tween::Tween;
};

// The module-wide operations.
class Tweens {
 public:
  // Reserves room for this many single tweens and sequences (growing past it logs a warning).
  static void SetCapacity(int tweens, int sequences);
  static int tweenCapacity();
  static int sequenceCapacity();

  // By target; returns how many top-level tweens and sequences were killed / completed.
  static int Kill(const TweenTarget& target, bool complete = false);
  static int Complete(const TweenTarget& target);
  static bool IsTweening(const TweenTarget& target);
  // Every tween, quietly (complete = false) or after jumping to the end.
  static void KillAll(bool complete = false);

  // Live tweens and sequences (children of sequences included) and those that are playing.
  static int ActiveCount();
  static int PlayingCount();

  // Advances every top-level tween: `dt` scaled, `unscaledDt` for SetUpdate(true) tweens.
  // TweenSystem calls it once per frame; tests may call it directly without an engine.
  static void Update(float dt, float unscaledDt);
};

}  // namespace engine
