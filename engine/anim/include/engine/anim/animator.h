// The animator: a state machine per layer, driven by parameters, playing keyframe clips on the
// transforms below the animator's object.
//
// Rules (a mature component engine's, written down here):
//   - Parameters are float, int, bool or trigger. A trigger stays set until a transition that
//     tests it fires (or ResetTrigger). Setting an unknown parameter, or one of another type,
//     logs a warning once per name and changes nothing.
//   - Each frame (after the components' Update calls) every enabled animator advances by
//     Time.deltaTime x speed x the state's speed (speed 0 freezes time and pose), then checks
//     transitions: first those from any state, then the current state's, in file order; the first
//     whose conditions all hold (and whose exit time, if it has one, is reached) starts a
//     cross-fade of `duration` seconds. No new transition starts during a cross-fade.
//   - Play(state, layer, normalizedTime) switches at once (no fade). Without normalizedTime a
//     state that is already current keeps its time; any other starts at 0.
//   - normalizedTime counts loops: 1.5 is halfway through the second loop. A state that does
//     not loop holds its last pose once normalizedTime reaches 1.
//   - During a cross-fade the pose is blended: position and scale linearly, rotation by slerp; a
//     property that only one clip animates blends with the value it had when first bound.
//     Later layers override earlier ones for the properties they animate, by the layer's weight
//     (fixed, or read from a float parameter every frame: "HasWoman" blends carrying arms in).
//   - Clip events fire once per loop when the clip's time passes their time (in seconds),
//     including time 0 at the start of each loop and the end of a clip that does not loop, for
//     the current state and, during a cross-fade, the next one. They call a method on every
//     component of the animator's object that has it: one registered with AnimationEventMethods
//     (it receives the event) or one declared with Method() in the type's Reflect. The names are
//     bound when the animator takes its controller (and again when a clip's events or the
//     object's components change), not when an event fires: a name nobody answers is logged
//     then, once.
//   - Disabling the animator (or deactivating its object) and enabling it again starts over
//     from the default states and parameter values.
//
// Controller files: content/anims/<name>.json, loaded as "anim:<name>" (format in
// controller_format.md next to this header).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"  // before assets.h, which needs Object complete
#include "engine/core/assets.h"
#include "engine/core/call.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"

namespace engine {

class Animator;

struct AnimationEvent {
  float time = 0;                 // seconds into the clip
  std::string functionName;
  Ref<Component> objectReferenceParameter;  // read empty once that component is destroyed
  float floatParameter = 0;
  int intParameter = 0;
  std::string stringParameter;
};

// One animated property of one transform.
struct AnimationCurve {
  enum class Property : uint8_t { Position, Rotation, Scale };  // local; rotation keys are Euler degrees
  enum class Interpolation : uint8_t { Linear, Smooth, Step };
  std::string path;  // relative to the animator's object; "" is the object itself
  Property property = Property::Position;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;      // increasing
  std::vector<Vector3> values;
  Vector3 Evaluate(float t) const;
};

class AnimationClip {
 public:
  const std::string& name() const { return name_; }
  float length() const { return length_; }
  bool isLooping() const { return loop_; }
  const std::vector<AnimationCurve>& curves() const { return curves_; }
  const std::vector<AnimationEvent>& events() const { return events_; }
  // Adds an event to this clip (shared by every animator that uses it), kept in time order.
  // Whoever adds an event at run time removes it again when done with it (RemoveEvent), so a
  // long session does not pile events up on a shared clip.
  void AddEvent(const AnimationEvent& e);
  // Removes the events that call `functionName` with `objectReference` as their object argument;
  // returns how many went.
  int RemoveEvent(std::string_view functionName, const Component* objectReference);
  void ClearEvents() {
    events_.clear();
    ++eventsVersion_;
  }
  // Changes with every change of the event list (animators bind the events again then).
  uint64_t eventsVersion() const { return eventsVersion_; }

  static std::shared_ptr<AnimationClip> Create(std::string name, float length, bool loop,
                                               std::vector<AnimationCurve> curves);

 private:
  friend class AnimatorController;
  std::string name_;
  float length_ = 1;
  bool loop_ = true;
  std::vector<AnimationCurve> curves_;
  std::vector<AnimationEvent> events_;
  uint64_t eventsVersion_ = 0;
};

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

// An immutable controller definition (clips excepted: their events can be added at run time).
class AnimatorController {
 public:
  struct Parameter {
    std::string name;
    int hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
  };
  struct Condition {
    enum class Mode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };
    int parameter = 0;  // index into parameters
    Mode mode = Mode::If;
    float threshold = 0;
  };
  struct Transition {
    int from = -1;  // state index; -1: from any state
    int to = 0;
    std::vector<Condition> conditions;
    float duration = 0.1f;  // seconds of cross-fade
    float offset = 0;       // normalized start time in the target state
    bool hasExitTime = false;
    float exitTime = 1;     // normalized
    bool canTransitionToSelf = false;
  };
  struct State {
    std::string name;
    int nameHash = 0, fullPathHash = 0;
    std::string tag;
    int clip = -1;          // index into clips; -1: an empty state (length 1 s)
    float speed = 1;
  };
  struct Layer {
    std::string name;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int defaultState = 0;
    float weight = 1;            // how much this layer overrides the layers below (0..1)
    int weightParameter = -1;    // a float parameter that sets the weight each frame (clamped 0..1)
  };

  // Parses a controller file; null (and `error` with the reason) when it is refused.
  static std::shared_ptr<AnimatorController> FromJson(std::string name, const Json& doc, std::string& error);

  const std::string& name() const { return name_; }
  const std::vector<std::shared_ptr<AnimationClip>>& animationClips() const { return clips_; }
  const std::vector<Parameter>& parameters() const { return parameters_; }
  const std::vector<Layer>& layers() const { return layers_; }
  int FindParameter(int hash) const;
  int FindState(int layer, int hash) const;  // by short or full-path hash; -1 when absent
  std::shared_ptr<AnimationClip> FindClip(std::string_view name) const;

 private:
  std::string name_;
  std::vector<std::shared_ptr<AnimationClip>> clips_;
  std::vector<Parameter> parameters_;
  std::vector<Layer> layers_;
};

template <>
struct AssetTraits<AnimatorController> {
  static constexpr const char* kind = "anim";
};

struct AnimatorStateInfo {
  int nameHash = 0;         // hash of "Layer.State"
  int fullPathHash = 0;
  int shortNameHash = 0;    // hash of "State"
  int tagHash = 0;
  float normalizedTime = 0;
  float length = 0;         // seconds of one loop at speed 1
  float speed = 1;
  bool loop = false;
  bool IsName(std::string_view name) const;  // "State" or "Layer.State"
  bool IsTag(std::string_view tag) const;
};

class Animator : public Component {
  ENGINE_COMPONENT(Animator)
 public:
  enum class UpdateMode : uint8_t { Normal, UnscaledTime };

  AssetRef<AnimatorController> controller;
  float speed = 1;
  UpdateMode updateMode = UpdateMode::Normal;

  ~Animator() override;
  static void Reflect(TypeBuilder<Animator>& t);
  // A stable 32-bit hash of a name (parameters and states are looked up by it).
  static int StringToHash(std::string_view name);

  AnimatorController* runtimeAnimatorController() const { return controller.get(); }
  void setController(std::shared_ptr<AnimatorController> c);
  float getSpeed() const { return speed; }
  void setSpeed(float s) { speed = s; }

  void SetFloat(std::string_view name, float v) { SetFloat(StringToHash(name), v, name); }
  void SetFloat(int hash, float v, std::string_view name = {});
  void SetInteger(std::string_view name, int v) { SetInteger(StringToHash(name), v, name); }
  void SetInteger(int hash, int v, std::string_view name = {});
  void SetBool(std::string_view name, bool v) { SetBool(StringToHash(name), v, name); }
  void SetBool(int hash, bool v, std::string_view name = {});
  void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name), name); }
  void SetTrigger(int hash, std::string_view name = {});
  void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name), name); }
  void ResetTrigger(int hash, std::string_view name = {});
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  float GetFloat(int hash) const;
  int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
  int GetInteger(int hash) const;
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
  bool GetBool(int hash) const;

  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
  void Play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
  void CrossFade(std::string_view stateName, float durationSeconds, int layer = -1, float normalizedTime = 0);
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;  // default info when not fading
  bool IsInTransition(int layer) const;
  bool HasState(int layer, int stateHash) const;
  int layerCount() const;

  // Advances by `dt` seconds of animator time (before speed) and applies the pose; the
  // AnimationSystem calls it once per frame. Exposed for tests and tools.
  void Step(float dt);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AnimationSystem;
  struct Playing {
    int state = -1;
    double time = 0;  // seconds into the state (speed applied), counting loops
  };
  struct LayerState {
    Playing current, next;
    bool fading = false;
    float fadeElapsed = 0, fadeDuration = 0;
  };
  struct Fired {
    AnimationEvent event;
    std::vector<Call> calls;
  };
  struct ClipCalls {
    uint64_t version = 0;
    size_t components = 0;
    std::vector<std::vector<Call>> perEvent;
  };
  struct Binding {
    Ref<Transform> target;
    AnimationCurve::Property property;
    Vector3 rest;   // value when first bound
  };
  void Reset();
  int ParamIndex(int hash, std::string_view name, AnimatorParameterType type, const char* op) const;
  float StateLength(int layer, int state) const;
  bool StateLoops(int layer, int state) const;
  AnimatorStateInfo Info(int layer, const Playing& p) const;
  bool ConditionsHold(const AnimatorController::Transition& t) const;
  void EnsureReady();
  void Advance(int layer, Playing& p, double dt, std::vector<Fired>& fired);
  void ApplyPose();
  int BindingFor(const AnimationCurve& c);
  // The receivers of each event of `clip`, bound to the methods of this object's components
  // when the controller is taken and again when the clip's events or the components change.
  const std::vector<Call>& EventCalls(const AnimationClip& clip, size_t event);
  void BindEvents(const AnimationClip& clip);
  void Dispatch(const AnimationEvent& e, const std::vector<Call>& calls);

  std::shared_ptr<AnimatorController> bound_;   // the controller the runtime state was built for
  std::vector<float> floats_;
  std::vector<int> ints_;                        // ints, bools and triggers
  std::vector<LayerState> layers_;
  std::vector<Binding> bindings_;
  std::unordered_map<const AnimationCurve*, int> bindingOf_;
  std::vector<Vector3> scratchA_, scratchB_;    // per binding: sampled values of the two states
  std::vector<uint8_t> scratchHas_;             // bit 1: A animates it, bit 2: B does
  std::vector<Vector3> poseVec_;                // per binding: this frame's position or scale
  std::vector<Quaternion> poseRot_;             // per binding: this frame's rotation
  std::vector<uint8_t> poseSet_;                // per binding: some layer wrote it this frame
  std::vector<Fired> fired_;
  std::unordered_map<const AnimationClip*, ClipCalls> eventCalls_;
  int systemIndex_ = -1;
  bool stepping_ = false;
};

// Animation events call a method of the components on the animator's object by name: any
// method declared with Method() in the type's Reflect. One that takes `const AnimationEvent&`
// receives the event; one that takes an int, float, string or object receives the event's
// parameter of that kind; one without an argument is just called. Receivers for a type whose
// Reflect a module does not own can be added here (the same registry):
//   AnimationEventMethods::Register<RotateAttackEffectAnimator>("OnComplete",
//       [](RotateAttackEffectAnimator& self, const AnimationEvent& e) { self.OnComplete(e.objectReferenceParameter.get()); });
class AnimationEventMethods {
 public:
  template <typename T>
  static void Register(const char* name, std::function<void(T&, const AnimationEvent&)> fn) {
    MethodInfo m;
    m.arg = CallArg::AnimationEvent;
    m.fn = [fn](Component* c, const CallArgs& a) {
      if (a.event) fn(static_cast<T&>(*c), *a.event);
    };
    TypeRegistry::AddMethod(TypeRegistry::Get<T>(), name, std::move(m));
  }
};

}  // namespace engine
