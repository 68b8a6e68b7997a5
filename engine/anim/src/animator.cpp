// Animator runtime: parameters, per-layer state machines, pose blending and clip events.
#include <cmath>
#include <unordered_set>

#include "engine/anim/animator.h"
#include "engine/anim/module.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"

namespace engine {

namespace {
// Logs a warning the first time a given message is seen (per engine).
struct WarnedMessages {
  std::unordered_set<std::string> seen;
};
// The full text is the key: a message that contains an object path warns again for another path,
// while a repeat of the same text stays silent.
void WarnOnce(const std::string& message) {
  if (ModuleState<WarnedMessages>().seen.insert(message).second) Log::Warning("{}", message);
}
// The getters have only a hash and pass an empty name, so their warnings show the number, such as
// "#42".
std::string NameOr(std::string_view name, int hash) { return name.empty() ? "#" + std::to_string(hash) : std::string(name); }
}  // namespace


}  // namespace engine

ENGINE_ENUM_NAMES(engine::Animator::UpdateMode, false, {{"Normal", 0}, {"UnscaledTime", 1}})

namespace engine {

// -- component ----------------------------------------------------------------------------------

void Animator::Reflect(TypeBuilder<Animator>& t) {
  t.Field("controller", &Animator::controller).Field("speed", &Animator::speed).Field("updateMode", &Animator::updateMode);
}

// Takes the animator out of the update list so that the system cannot step a destroyed object.
// After OnDisable this does nothing, because Remove returns early once systemIndex_ is -1.
Animator::~Animator() { AnimationSystem::Remove(this); }

// Sets name and asset together and restarts at once, without waiting for the next EnsureReady. The
// name has to be read before the pointer is moved from; a null controller leaves it empty.
void Animator::setController(std::shared_ptr<AnimatorController> c) {
  controller.name = c ? c->name() : std::string();
  controller.asset = std::move(c);
  Reset();
}

// Enabling starts over: parameters return to their defaults and layers to their default states.
// Reset runs first so that the list receives an animator that is ready to step.
void Animator::OnEnable() {
  Reset();
  AnimationSystem::Add(this);
}

void Animator::OnDisable() { AnimationSystem::Remove(this); }

void Animator::OnDestroy() { OnDisable(); }

// Rebuilds the runtime state from controller.asset. Bindings survive when the controller is
// unchanged, so their rest values stay those captured at first use and not a pose that an earlier
// run left behind.
void Animator::Reset() {
  if (bound_ != controller.asset) {
    // Bindings are keyed by the old controller's curves: start them over.
    bindings_.clear();
    // Its keys are addresses of curves in the old controller's clips, and its values index
    // bindings_, so the two must be cleared together.
    bindingOf_.clear();
  }
  // Must follow the comparison above. From here on EnsureReady sees the controller as bound and
  // does not reset again.
  bound_ = controller.asset;
  eventCalls_.clear();
  floats_.clear();
  ints_.clear();
  layers_.clear();
  if (!bound_) return;
  // Both arrays get one entry for each parameter of whatever type, so a single parameter index
  // fits either. A Float parameter followed by a Bool that defaults to true puts the Bool at
  // ints_[1] as 1.
  for (auto& p : bound_->parameters()) {
    floats_.push_back(p.defaultFloat);
    ints_.push_back(p.type == AnimatorParameterType::Int ? p.defaultInt : (p.defaultBool ? 1 : 0));
  }
  for (auto& l : bound_->layers()) {
    LayerState ls;
    ls.current.state = l.defaultState;
    layers_.push_back(ls);
  }
  // Bind every clip's events now, so that a name nobody answers shows when the animator starts.
  if (gameObject())
    for (auto& clip : bound_->animationClips())
      if (clip && !clip->events().empty()) BindEvents(*clip);
}

// The controller field can be assigned without setController, so the public entry points and Step
// call this first to notice a changed asset. The const getters cast constness away for it, which
// means a query can reset the animator.
void Animator::EnsureReady() {
  if (controller.asset != bound_) Reset();
}

int Animator::layerCount() const { return static_cast<int>(layers_.size()); }

// -- parameters ---------------------------------------------------------------------------------
int Animator::ParamIndex(int hash, std::string_view name, AnimatorParameterType type, const char* op) const {
  const_cast<Animator*>(this)->EnsureReady();
  if (!bound_) {
    WarnOnce(fmt::format("Animator.{} on {}: no controller", op, gameObject() ? gameObject()->path() : "?"));
    return -1;
  }
  int i = bound_->FindParameter(hash);
  if (i < 0) {
    WarnOnce(fmt::format("Animator.{}: parameter '{}' does not exist in controller {}", op, NameOr(name, hash), bound_->name()));
    return -1;
  }
  auto actual = bound_->parameters()[i].type;
  // Bool calls also accept a Trigger, since both live in ints_ as 0 or 1. The reverse is refused:
  // SetTrigger on a Bool warns and changes nothing.
  bool ok = actual == type || (type == AnimatorParameterType::Bool && actual == AnimatorParameterType::Trigger);
  if (!ok) {
    WarnOnce(fmt::format("Animator.{}: parameter '{}' of controller {} has another type", op, NameOr(name, hash), bound_->name()));
    return -1;
  }
  return i;
}

void Animator::SetFloat(int hash, float v, std::string_view name) {
  if (int i = ParamIndex(hash, name, AnimatorParameterType::Float, "SetFloat"); i >= 0) floats_[i] = v;
}
void Animator::SetInteger(int hash, int v, std::string_view name) {
  if (int i = ParamIndex(hash, name, AnimatorParameterType::Int, "SetInteger"); i >= 0) ints_[i] = v;
}
void Animator::SetBool(int hash, bool v, std::string_view name) {
  if (int i = ParamIndex(hash, name, AnimatorParameterType::Bool, "SetBool"); i >= 0) ints_[i] = v ? 1 : 0;
}
void Animator::SetTrigger(int hash, std::string_view name) {
  // The trigger stays set until a transition that tests it is taken in Step, or until it is reset.
  if (int i = ParamIndex(hash, name, AnimatorParameterType::Trigger, "SetTrigger"); i >= 0) ints_[i] = 1;
}
void Animator::ResetTrigger(int hash, std::string_view name) {
  if (int i = ParamIndex(hash, name, AnimatorParameterType::Trigger, "ResetTrigger"); i >= 0) ints_[i] = 0;
}
float Animator::GetFloat(int hash) const {
  int i = ParamIndex(hash, {}, AnimatorParameterType::Float, "GetFloat");
  return i >= 0 ? floats_[i] : 0.0f;
}
int Animator::GetInteger(int hash) const {
  int i = ParamIndex(hash, {}, AnimatorParameterType::Int, "GetInteger");
  return i >= 0 ? ints_[i] : 0;
}
bool Animator::GetBool(int hash) const {
  int i = ParamIndex(hash, {}, AnimatorParameterType::Bool, "GetBool");
  return i >= 0 && ints_[i] != 0;
}

// -- states -------------------------------------------------------------------------------------
float Animator::StateLength(int layer, int state) const {
  const auto& st = bound_->layers()[layer].states[state];
  return st.clip >= 0 ? bound_->animationClips()[st.clip]->length() : 1.0f;
}

bool Animator::StateLoops(int layer, int state) const {
  const auto& st = bound_->layers()[layer].states[state];
  return st.clip >= 0 && bound_->animationClips()[st.clip]->isLooping();
}

// Describes either the current or the next state of a layer. With no controller or no state it
// returns a default-constructed info.
AnimatorStateInfo Animator::Info(int layer, const Playing& p) const {
  AnimatorStateInfo info;
  if (!bound_ || p.state < 0) return info;
  const auto& st = bound_->layers()[layer].states[p.state];
  info.nameHash = info.fullPathHash = st.fullPathHash;
  info.shortNameHash = st.nameHash;
  info.tagHash = StringToHash(st.tag);
  info.length = StateLength(layer, p.state);
  // Playing time is not wrapped, so the whole part counts finished loops: 3 seconds into a 2
  // second clip gives 1.5.
  info.normalizedTime = static_cast<float>(p.time / info.length);
  info.speed = st.speed;
  info.loop = StateLoops(layer, p.state);
  return info;
}

// Matches the short name as well as the full path, by hash.
bool AnimatorStateInfo::IsName(std::string_view name) const {
  int h = Animator::StringToHash(name);
  return h == shortNameHash || h == fullPathHash;
}
bool AnimatorStateInfo::IsTag(std::string_view tag) const { return Animator::StringToHash(tag) == tagHash; }

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  const_cast<Animator*>(this)->EnsureReady();
  if (layer < 0 || layer >= layerCount()) {
    Log::Error("Animator.GetCurrentAnimatorStateInfo: no layer {} (the controller has {})", layer, layerCount());
    return {};
  }
  return Info(layer, layers_[layer].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  const_cast<Animator*>(this)->EnsureReady();
  // An unknown layer quietly gives an empty info here, the same as a layer that is not fading; the
  // current-state query logs an error instead.
  if (layer < 0 || layer >= layerCount() || !layers_[layer].fading) return {};
  return Info(layer, layers_[layer].next);
}

bool Animator::IsInTransition(int layer) const {
  const_cast<Animator*>(this)->EnsureReady();
  return layer >= 0 && layer < layerCount() && layers_[layer].fading;
}

bool Animator::HasState(int layer, int hash) const {
  const_cast<Animator*>(this)->EnsureReady();
  return bound_ && bound_->FindState(layer, hash) >= 0;
}

// Looks for the name on the layers first, so that the warning can show it; the hash overload knows
// only a number. A state that exists, but not on the requested layer, is reported by that
// overload.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  EnsureReady();
  int hash = StringToHash(stateName);
  if (bound_) {
    bool found = false;
    for (int l = 0; l < layerCount() && !found; ++l) found = bound_->FindState(l, hash) >= 0;
    if (!found) {
      WarnOnce(fmt::format("Animator.Play: state '{}' does not exist in controller {}", stateName, bound_->name()));
      return;
    }
  }
  Play(hash, layer, normalizedTime);
}

void Animator::Play(int hash, int layer, float normalizedTime) {
  EnsureReady();
  if (!bound_) return;
  for (int l = 0; l < layerCount(); ++l) {
    // A negative layer means the first layer that has the state. The return below ends the search
    // there, so later layers with the same state are not touched.
    if (layer >= 0 && l != layer) continue;
    int s = bound_->FindState(l, hash);
    if (s < 0) continue;
    LayerState& ls = layers_[l];
    // Asking for the state that already plays, without giving a time, lets it run on. During a
    // fade this does not apply, and the state starts from 0.
    bool keep = normalizedTime == kKeepTime && ls.current.state == s && !ls.fading;
    if (!keep) {
      ls.current.state = s;
      // The argument is in lengths of the state and is stored as seconds: 0.5 on a 2 second clip
      // gives 1.0. Negative values become 0.
      ls.current.time = normalizedTime == kKeepTime ? 0.0 : std::max(0.0f, normalizedTime) * StateLength(l, s);
    }
    // Play is a hard cut, so a running fade is dropped along with its target.
    ls.fading = false;
    return;
  }
  WarnOnce(fmt::format("Animator.Play: state #{} not found on layer {} of controller {}", hash, layer, bound_->name()));
}

void Animator::CrossFade(std::string_view stateName, float duration, int layer, float normalizedTime) {
  EnsureReady();
  if (!bound_) return;
  int hash = StringToHash(stateName);
  // A fade without a duration is the same as Play, which also keeps fadeDuration above zero for
  // fades started here.
  if (duration <= 0) return Play(hash, layer, normalizedTime);
  for (int l = 0; l < layerCount(); ++l) {
    if (layer >= 0 && l != layer) continue;
    int s = bound_->FindState(l, hash);
    if (s < 0) continue;
    LayerState& ls = layers_[l];
    // Only two states can blend at once. When a fade is interrupted, its target becomes the new
    // source at full weight and the older source is dropped.
    if (ls.fading) ls.current = ls.next;
    ls.next = {s, std::max(0.0f, normalizedTime) * StateLength(l, s)};
    ls.fading = true;
    ls.fadeElapsed = 0;
    ls.fadeDuration = duration;
    return;
  }
  WarnOnce(fmt::format("Animator.CrossFade: state '{}' does not exist in controller {}", stateName, bound_->name()));
}

// The conditions must all hold; a transition without conditions passes. Nothing is changed here,
// and triggers are consumed by Step only after the transition is chosen.
bool Animator::ConditionsHold(const AnimatorController::Transition& t) const {
  using M = AnimatorController::Condition::Mode;
  for (auto& c : t.conditions) {
    const auto& p = bound_->parameters()[c.parameter];
    // Greater and Less work on Float and Int parameters alike, so an integer is compared as a
    // float. The other modes read ints_ directly.
    float v = p.type == AnimatorParameterType::Float ? floats_[c.parameter] : static_cast<float>(ints_[c.parameter]);
    bool ok = false;
    switch (c.mode) {
      case M::If: ok = ints_[c.parameter] != 0; break;
      case M::IfNot: ok = ints_[c.parameter] == 0; break;
      case M::Greater: ok = v > c.threshold; break;
      case M::Less: ok = v < c.threshold; break;
      // The threshold is a float, so it is rounded to the nearest integer before the comparison:
      // 2.9 tests for 3.
      case M::Equals: ok = ints_[c.parameter] == static_cast<int>(std::lround(c.threshold)); break;
      case M::NotEqual: ok = ints_[c.parameter] != static_cast<int>(std::lround(c.threshold)); break;
    }
    if (!ok) return false;
  }
  return true;
}

// Moves a state's time on by dt and collects the events its clip passes: once per loop, in
// [previous, current) of clip time, plus the very end of a clip that does not loop.
void Animator::Advance(int layer, Playing& p, double dt, std::vector<Fired>& fired) {
  const auto& st = bound_->layers()[layer].states[p.state];
  double prev = p.time;
  p.time += dt * st.speed;
  // A state with negative speed stops at its start.
  if (p.time < 0) p.time = 0;
  // Standing still or moving backwards fires no events, and a state without a clip has none.
  if (st.clip < 0 || p.time <= prev) return;
  const AnimationClip& clip = *bound_->animationClips()[st.clip];
  if (clip.events().empty()) return;
  double len = clip.length();
  const auto& events = clip.events();
  if (!clip.isLooping()) {
    for (size_t i = 0; i < events.size(); ++i) {
      const AnimationEvent& e = events[i];
      bool inside = e.time >= prev && e.time < p.time && e.time < len;
      // The half-open range would miss an event at the clip's end. With length 2, a step from 1.9
      // to 2.1 fires an event at 2.0 here; later steps have prev at or past the length, so it does
      // not repeat.
      bool atEnd = e.time >= len && prev < len && p.time >= len;
      if (inside || atEnd) fired.push_back({e, EventCalls(clip, i)});
    }
    return;
  }
  // Splits the step into loops. With length 2 and a step from 1.5 to 2.5, first is 0 and last is
  // 1: loop 0 covers 1.5 to 2 and loop 1 covers 0 to 0.5.
  auto first = static_cast<int64_t>(std::floor(prev / len));
  auto last = static_cast<int64_t>(std::floor(p.time / len));
  if (last - first > 64) first = last - 64;  // a huge step: only the last loops count
  for (int64_t k = first; k <= last; ++k) {
    // Shifts the step into the time of loop k and clips it to the loop. A loop that began before
    // this step starts at prev, a later one at 0.
    double lo = std::max(prev - k * len, 0.0), hi = std::min(p.time - k * len, len);
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].time >= lo && events[i].time < hi) fired.push_back({events[i], EventCalls(clip, i)});
  }
}

// One frame: advance the layers and pick transitions, write the pose, then call the event
// handlers. Handlers run last, so they see the new pose and can change states without disturbing
// the layer loop.
void Animator::Step(float dt) {
  EnsureReady();
  // The flag keeps a nested call from changing layers_ and fired_ while they are in use. It is
  // released before dispatch.
  if (!bound_ || stepping_) return;
  stepping_ = true;
  fired_.clear();
  double d = static_cast<double>(dt) * speed;
  // A negative animator speed pauses playback and does not reverse it.
  if (d < 0) d = 0;
  for (int l = 0; l < layerCount(); ++l) {
    LayerState& ls = layers_[l];
    const auto& layer = bound_->layers()[l];
    // Taken before Advance moves the time, because the exit-time test below needs to know whether
    // a loop boundary was crossed in this step.
    double prevNormalized = ls.current.time / StateLength(l, ls.current.state);
    Advance(l, ls.current, d, fired_);
    if (ls.fading) {
      Advance(l, ls.next, d, fired_);
      // The fade runs on the animator's scaled time; the speed of a single state does not alter
      // it.
      ls.fadeElapsed += static_cast<float>(d);
      if (ls.fadeElapsed >= ls.fadeDuration) {
        // The target carries on with the time it gathered during the fade, so it does not jump.
        ls.current = ls.next;
        ls.fading = false;
      }
      // A fading layer tests no transitions, even on the step that ends the fade. Triggers set
      // meanwhile stay set for a later step.
      continue;
    }
    double nt = ls.current.time / StateLength(l, ls.current.state);
    for (int pass = 0; pass < 2; ++pass) {  // any-state transitions first
      bool started = false;
      for (auto& t : layer.transitions) {
        // A from of -1 marks an any-state transition. Pass 0 takes only those and pass 1 only the
        // ones that leave the current state; within a pass the first match in controller order
        // wins.
        if (pass == 0 ? t.from != -1 : t.from != ls.current.state) continue;
        // Without this, an any-state transition whose condition stays true would restart its own
        // target again and again.
        if (t.from == -1 && t.to == ls.current.state && !t.canTransitionToSelf) continue;
        if (t.hasExitTime) {
          bool reached;
          // An exit time of 1 or more is compared with the total time, loops included.
          if (t.exitTime >= 1) reached = nt >= t.exitTime;
          else reached = nt >= t.exitTime && (nt - std::floor(nt) >= t.exitTime || std::floor(nt) > std::floor(prevNormalized));
          // Below 1 the exit point comes round in each loop, and a step that jumps over it still
          // counts. With exitTime 0.8, a step from 0.7 to 1.1 passes because a loop boundary was
          // crossed; the next step, to 1.3, does not.
          if (!reached) continue;
        }
        if (!ConditionsHold(t)) continue;
        // Triggers are cleared only once the transition is certain. Parameters are shared between
        // layers, so a trigger used by one layer is already unset for the layers after it in this
        // step.
        for (auto& c : t.conditions)
          if (bound_->parameters()[c.parameter].type == AnimatorParameterType::Trigger) ints_[c.parameter] = 0;
        // The offset is a fraction of the target's length: 0.25 on a 2 second clip starts at 0.5
        // seconds. The target first advances on the next step, so an event exactly at the offset
        // still fires.
        Playing target{t.to, t.offset * StateLength(l, t.to)};
        if (t.duration <= 0) {
          ls.current = target;
        } else {
          ls.next = target;
          ls.fading = true;
          ls.fadeElapsed = 0;
          ls.fadeDuration = t.duration;
        }
        started = true;
        // A layer starts at most one transition per step, so a chain of instant transitions takes
        // one step for each link.
        break;
      }
      if (started) break;
    }
  }
  ApplyPose();
  stepping_ = false;
  if (fired_.empty()) return;
  std::vector<Fired> events;
  // Moves the events to a local list, because a handler may call Step again, which clears fired_,
  // or may destroy this animator along with its members.
  events.swap(fired_);
  Ref<Animator> self(this);
  for (auto& f : events) {
    if (!self) break;  // a handler destroyed the animator at once
    Dispatch(f.event, f.calls);
  }
}

// -- pose ---------------------------------------------------------------------------------------
int Animator::BindingFor(const AnimationCurve& c) {
  auto it = bindingOf_.find(&c);
  if (it != bindingOf_.end()) return it->second;
  Transform* t = c.path.empty() ? transform() : transform()->Find(c.path);
  // A missing child still gets a binding, with a null target, so the lookup is not repeated;
  // ApplyPose skips it when writing.
  if (!t) WarnOnce(fmt::format("Animator on {}: no child \"{}\" for controller {}", gameObject()->path(), c.path, bound_->name()));
  // The rest value is the transform's value before this animator first writes it. It stands in
  // where a state or layer has no curve for the property. Rotation is kept as Euler angles, like
  // the curves.
  Binding b{Ref<Transform>(t), c.property, Vector3(0)};
  if (t) {
    switch (c.property) {
      case AnimationCurve::Property::Position: b.rest = t->localPosition(); break;
      case AnimationCurve::Property::Rotation: b.rest = t->localEulerAngles(); break;
      case AnimationCurve::Property::Scale: b.rest = t->localScale(); break;
    }
  }
  // Curves of different clips on the same transform and property share one binding.
  int index = -1;
  for (size_t i = 0; i < bindings_.size() && t; ++i)
    if (bindings_[i].target.get() == t && bindings_[i].property == c.property) index = static_cast<int>(i);
  if (index < 0) {
    bindings_.push_back(b);
    index = static_cast<int>(bindings_.size()) - 1;
  }
  bindingOf_[&c] = index;
  return index;
}

// Builds the pose in scratch arrays indexed like bindings_, layer over layer, and writes
// transforms only at the end. Intermediate blends therefore never reach the scene.
void Animator::ApplyPose() {
  poseSet_.assign(bindings_.size(), 0);
  for (int l = 0; l < layerCount(); ++l) {
    const LayerState& ls = layers_[l];
    const auto& layerDef = bound_->layers()[l];
    float layerWeight = layerDef.weightParameter >= 0 ? Mathf::Clamp01(floats_[layerDef.weightParameter]) : layerDef.weight;
    if (l == 0) layerWeight = 1;  // the base layer is the pose
    if (layerWeight <= 0) continue;
    // Samples one state into out and marks the bindings it touched: bit 1 for the current state,
    // bit 2 for the next. The vector itself is passed by reference, so it may grow during the
    // loop.
    auto sample = [&](const Playing& p, std::vector<Vector3>& out, uint8_t bit) {
      const auto& st = layerDef.states[p.state];
      if (st.clip < 0) return;
      const AnimationClip& clip = *bound_->animationClips()[st.clip];
      double len = clip.length();
      // A looping clip wraps and others hold their last value: at 5 seconds a 2 second clip is
      // sampled at 1 or at 2.
      double t = clip.isLooping() ? std::fmod(p.time, len) : std::min(p.time, len);
      for (auto& c : clip.curves()) {
        int b = BindingFor(c);
        if (scratchHas_.size() < bindings_.size()) {  // a new binding appeared
          scratchA_.resize(bindings_.size());
          scratchB_.resize(bindings_.size());
          scratchHas_.resize(bindings_.size(), 0);
        }
        out[b] = c.Evaluate(static_cast<float>(t));
        scratchHas_[b] |= bit;
      }
    };
    scratchA_.resize(bindings_.size());
    scratchB_.resize(bindings_.size());
    scratchHas_.assign(bindings_.size(), 0);
    sample(ls.current, scratchA_, 1);
    float w = 0;
    if (ls.fading) {
      sample(ls.next, scratchB_, 2);
      // A fade 0.1 seconds into a duration of 0.4 gives the next state a weight of 0.25.
      w = ls.fadeDuration > 0 ? Mathf::Clamp01(ls.fadeElapsed / ls.fadeDuration) : 1.0f;
    }
    // Sampling may have added bindings. Their new poseSet_ entries are 0, so the blend below
    // starts from their rest value.
    if (poseSet_.size() < bindings_.size()) {
      poseSet_.resize(bindings_.size(), 0);
      poseVec_.resize(bindings_.size());
      poseRot_.resize(bindings_.size());
    }
    poseVec_.resize(bindings_.size());
    poseRot_.resize(bindings_.size());
    for (size_t i = 0; i < bindings_.size(); ++i) {
      uint8_t has = scratchHas_[i];
      if (!has) continue;
      const Binding& b = bindings_[i];
      // When only one of the two fading states animates this property, the other side uses the
      // rest value, so the property eases to or from rest.
      Vector3 a = (has & 1) ? scratchA_[i] : b.rest;
      Vector3 c = (has & 2) ? scratchB_[i] : b.rest;
      if (b.property == AnimationCurve::Property::Rotation) {
        Quaternion q = ls.fading ? Quat::Slerp(Quat::Euler(a), Quat::Euler(c), w) : Quat::Euler(a);
        // A partial layer blends over what lower layers produced, or over rest if they left this
        // binding alone. For a position of 2 below, a layer value of 6 at weight 0.25 gives 3.
        // Rotations do the same with Slerp on quaternions.
        if (layerWeight < 1) q = Quat::Slerp(poseSet_[i] ? poseRot_[i] : Quat::Euler(b.rest), q, layerWeight);
        poseRot_[i] = q;
      } else {
        Vector3 v = ls.fading ? a + (c - a) * w : a;
        if (layerWeight < 1) v = Vec3::LerpUnclamped(poseSet_[i] ? poseVec_[i] : b.rest, v, layerWeight);
        poseVec_[i] = v;
      }
      poseSet_[i] = 1;
    }
  }
  for (size_t i = 0; i < bindings_.size(); ++i) {
    // A binding that no layer sampled is left as it is on the transform; it does not return to
    // rest.
    if (!poseSet_[i]) continue;
    Transform* t = bindings_[i].target.get();
    if (!t) continue;
    switch (bindings_[i].property) {
      case AnimationCurve::Property::Position:
        // The setter is skipped when the value is unchanged, so a held pose does not touch the
        // transform.
        if (poseVec_[i] != t->localPosition()) t->setLocalPosition(poseVec_[i]);
        break;
      case AnimationCurve::Property::Scale:
        if (poseVec_[i] != t->localScale()) t->setLocalScale(poseVec_[i]);
        break;
      case AnimationCurve::Property::Rotation:
        if (poseRot_[i] != t->localRotation()) t->setLocalRotation(poseRot_[i]);
        break;
    }
  }
}

// -- events -------------------------------------------------------------------------------------
void Animator::BindEvents(const AnimationClip& clip) {
  Object* o = gameObject();
  ClipCalls& cc = eventCalls_[&clip];
  cc.version = clip.eventsVersion();
  cc.components = o->components().size();
  cc.perEvent.assign(clip.events().size(), {});
  for (size_t i = 0; i < clip.events().size(); ++i) {
    const AnimationEvent& e = clip.events()[i];
    for (auto& c : o->components()) {
      Call call;
      // Each component that has the method becomes a receiver, so one event can call several, in
      // component order.
      if (c->type().FindMethod(e.functionName) && call.Bind(c.get(), e.functionName)) cc.perEvent[i].push_back(std::move(call));
    }
    if (cc.perEvent[i].empty())
      WarnOnce(fmt::format("AnimationEvent '{}' on {} has no receiver", e.functionName, o->path()));
  }
}

// Returns the cached receivers and binds again if the clip's events or the number of components
// changed. The reference points into eventCalls_, which BindEvents and Reset rewrite.
const std::vector<Call>& Animator::EventCalls(const AnimationClip& clip, size_t event) {
  auto it = eventCalls_.find(&clip);
  if (it == eventCalls_.end() || it->second.version != clip.eventsVersion() ||
      it->second.components != gameObject()->components().size()) {
    BindEvents(clip);
    it = eventCalls_.find(&clip);
  }
  return it->second.perEvent[event];
}

void Animator::Dispatch(const AnimationEvent& e, const std::vector<Call>& calls) {
  CallArgs a;
  a.i = e.intParameter;
  a.f = e.floatParameter;
  // The arguments point into the event, so the event must outlive the calls.
  a.s = &e.stringParameter;
  Component* param = e.objectReferenceParameter.get();
  // Handlers receive the game object of the referenced component, or null when the reference is
  // empty.
  a.object = param ? param->gameObject() : nullptr;
  a.event = &e;
  for (const Call& call : calls) {
    // A handler may destroy another receiver at once: skip the ones that are gone.
    if (Component* c = detail::ResolveComponent(call.receiver)) call.bound->fn(c, a);
  }
}

}  // namespace engine
