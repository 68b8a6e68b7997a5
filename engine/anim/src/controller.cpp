// Controller files and keyframe clips (format: include/engine/anim/controller_format.md).
#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/json.h"

namespace engine {

// Turns a parsed JSON document into an AnimatorController and holds the lookups and curve sampling
// that go with it. FromJson reads parameters, then clips, then layers, because a layer refers to
// the first two by name and stores their list indices. Inside a layer the states are read before
// the default state and the transitions for the same reason. Parameters are resolved through
// StringToHash, while clips, and states during loading, are compared by name. The first error ends
// the load: Reader puts the message in the caller's string and FromJson returns null, dropping the
// half-built controller.
int Animator::StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a
  // The bytes are read as unsigned char because a signed char above 127 would be sign-extended and
  // flip the upper bits of h, giving non-ASCII names different hashes on different platforms.
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  // About half of all hashes come out negative, so a negative value is a valid hash and not a "not
  // found" mark. The empty name gives -2128831035.
  return static_cast<int>(h);
}

// Outside the key range the nearest end value is held, so a curve with one key is constant. It
// needs times in increasing order and values of the same length, which is how ReadCurve builds
// them.
Vector3 AnimationCurve::Evaluate(float t) const {
  if (times.empty()) return Vector3(0);
  if (t <= times.front()) return values.front();
  if (t >= times.back()) return values.back();
  // The early returns leave front < t < back, so i lies between 1 and size - 1 and both neighbours
  // exist. With times 0, 1, 3 and t = 1, i is 2: a key hit exactly opens its segment.
  size_t i = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());  // times[i-1] <= t < times[i]
  float t0 = times[i - 1], t1 = times[i];
  // The fraction of the segment already passed: t = 2 between keys at 1 and 3 gives 0.5.
  float u = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0f;
  switch (interpolation) {
    case Interpolation::Step: return values[i - 1];
    // The cubic keeps 0 and 1 in place and has zero slope at both, so motion eases in and out of
    // each key. A u of 0.25 becomes 0.0625 * 2.5 = 0.15625.
    case Interpolation::Smooth: u = u * u * (3 - 2 * u); break;
    case Interpolation::Linear: break;
  }
  return values[i - 1] + (values[i] - values[i - 1]) * u;
}

// Keeps events_ sorted by time on each insert, so no separate sort is needed.
void AnimationClip::AddEvent(const AnimationEvent& e) {
  // upper_bound finds the place after events of equal time, so events that share a time stay in
  // the order they were added. lower_bound would reverse them.
  auto it = std::upper_bound(events_.begin(), events_.end(), e.time,
                             [](float t, const AnimationEvent& x) { return t < x.time; });
  events_.insert(it, e);
  // The counter moves with each change of the list, so code that remembers the last value can tell
  // that its view of the events is out of date.
  ++eventsVersion_;
}

// Removes each event that matches both the function name and the object, and returns how many
// went. A null objectReference matches the events whose reference resolves to null; it is not a
// wildcard.
int AnimationClip::RemoveEvent(std::string_view functionName, const Component* objectReference) {
  auto n = std::erase_if(events_, [&](const AnimationEvent& e) {
    return e.functionName == functionName && e.objectReferenceParameter.get() == objectReference;
  });
  if (n) ++eventsVersion_;
  return static_cast<int>(n);
}

std::shared_ptr<AnimationClip> AnimationClip::Create(std::string name, float length, bool loop,
                                                     std::vector<AnimationCurve> curves) {
  auto c = std::make_shared<AnimationClip>();
  c->name_ = std::move(name);
  // A zero, negative or NaN length becomes one second. FromJson refuses such lengths beforehand,
  // so this matters for clips built directly in code.
  c->length_ = length > 0 ? length : 1.0f;
  c->loop_ = loop;
  c->curves_ = std::move(curves);
  return c;
}

// The result is a position in parameters_, which conditions and layer weights store in place of
// the name. Reordering or removing parameters after loading would make those indices point
// elsewhere.
int AnimatorController::FindParameter(int hash) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].hash == hash) return static_cast<int>(i);
  return -1;
}

// Takes either the hash of the bare state name or that of "layer.state", and returns the first
// match. An out-of-range layer gives -1, the same as an unknown state.
int AnimatorController::FindState(int layer, int hash) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
  const auto& states = layers_[layer].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].nameHash == hash || states[i].fullPathHash == hash) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<AnimationClip> AnimatorController::FindClip(std::string_view name) const {
  for (auto& c : clips_)
    if (c->name() == name) return c;
  return nullptr;
}

namespace {

// Applies to each list separately, not to the document as a whole. The error text in List spells
// the number out, so the two change together.
constexpr size_t kMaxItems = 1024;

// The check methods return false on failure, so callers chain them with || and stop at the first
// error. That keeps the first message from being overwritten by a later one. The error string
// belongs to the caller and must outlive the Reader.
struct Reader {
  std::string& error;
  bool Fail(const std::string& where, const std::string& why) {
    error = where + ": " + why;
    return false;
  }
  // Refuses unknown keys so that a misspelt optional key is reported instead of silently leaving
  // its default. It also proves that j is an object, which the lookups by key in the other methods
  // depend on, so it is called first.
  bool Keys(const Json& j, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!j.is_object()) return Fail(where, "expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool ok = false;
      for (auto* k : allowed) ok = ok || it.key() == k;
      if (!ok) return Fail(where, "unknown key \"" + it.key() + "\"");
    }
    return true;
  }
  // A missing optional key leaves out untouched, so whatever the caller put there is the default,
  // such as "linear" in ReadCurve. "Required" only means present: an empty string passes.
  bool String(const Json& j, const char* key, std::string& out, const std::string& where, bool required) {
    auto it = j.find(key);
    if (it == j.end()) return required ? Fail(where, std::string("\"") + key + "\" is required") : true;
    if (!it->is_string()) return Fail(where, std::string("\"") + key + "\" must be a string");
    out = it->get<std::string>();
    return true;
  }
  bool Number(const Json& j, const char* key, float& out, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number()) return Fail(where, std::string("\"") + key + "\" must be a number");
    out = it->get<float>();
    return true;
  }
  bool Bool(const Json& j, const char* key, bool& out, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) return Fail(where, std::string("\"") + key + "\" must be true or false");
    out = it->get<bool>();
    return true;
  }
  // After the call out points to a list even when the key is missing or wrong, so callers can loop
  // without a null test. Otherwise it points into j and is valid only while the document lives.
  bool List(const Json& j, const char* key, const Json*& out, const std::string& where) {
    // Static because out keeps pointing at it after the call returns.
    static const Json empty = Json::array();
    auto it = j.find(key);
    out = &empty;
    if (it == j.end()) return true;
    if (!it->is_array()) return Fail(where, std::string("\"") + key + "\" must be a list");
    if (it->size() > kMaxItems) return Fail(where, std::string("\"") + key + "\" has more than 1024 entries");
    out = &*it;
    return true;
  }
};

// Expects an empty c and appends times and values in pairs, strictly increasing in time, as
// Evaluate needs. On failure c may be partly filled and the caller discards it.
bool ReadCurve(Reader& r, const Json& j, const std::string& where, float length, AnimationCurve& c) {
  if (!r.Keys(j, where, {"path", "property", "interpolation", "keys"})) return false;
  if (!r.String(j, "path", c.path, where, false)) return false;
  std::string prop, interp = "linear";
  if (!r.String(j, "property", prop, where, true) || !r.String(j, "interpolation", interp, where, false)) return false;
  if (prop == "position") c.property = AnimationCurve::Property::Position;
  else if (prop == "rotation") c.property = AnimationCurve::Property::Rotation;
  else if (prop == "scale") c.property = AnimationCurve::Property::Scale;
  else return r.Fail(where, "unknown property \"" + prop + "\" (position, rotation, scale)");
  if (interp == "linear") c.interpolation = AnimationCurve::Interpolation::Linear;
  else if (interp == "smooth") c.interpolation = AnimationCurve::Interpolation::Smooth;
  else if (interp == "step") c.interpolation = AnimationCurve::Interpolation::Step;
  else return r.Fail(where, "unknown interpolation \"" + interp + "\" (linear, smooth, step)");
  const Json* keys = nullptr;
  if (!r.List(j, "keys", keys, where)) return false;
  // List reports a missing "keys" as an empty list, so this also catches a curve without the key.
  if (keys->empty()) return r.Fail(where, "\"keys\" must not be empty");
  for (size_t i = 0; i < keys->size(); ++i) {
    const Json& k = (*keys)[i];
    std::string kw = where + ".keys[" + std::to_string(i) + "]";
    // The order of the tests matters: k is known to be an array of two before k[0] and k[1] are
    // read.
    if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_array() || k[1].size() != 3)
      return r.Fail(kw, "a key is [time, [x, y, z]]");
    for (auto& v : k[1])
      if (!v.is_number()) return r.Fail(kw, "values must be numbers");
    float t = k[0].get<float>();
    // The small tolerance absorbs rounding of a key placed at the very end: with length 1, a key
    // at 1.00005 passes and one at 1.001 does not.
    if (t < 0 || t > length + 1e-4f) return r.Fail(kw, "time outside the clip's length");
    // Equal times are refused too, so each segment has a width above zero: times 0, 0.5, 0.5 fail
    // at the third key.
    if (!c.times.empty() && t <= c.times.back()) return r.Fail(kw, "key times must increase");
    c.times.push_back(t);
    c.values.emplace_back(k[1][0].get<float>(), k[1][1].get<float>(), k[1][2].get<float>());
  }
  return true;
}

}  // namespace

std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string name, const Json& doc, std::string& error) {
  Reader r{error};
  auto ctrl = std::make_shared<AnimatorController>();
  ctrl->name_ = name;
  if (!r.Keys(doc, "controller", {"description", "parameters", "clips", "layers"})) return nullptr;
  const Json *params = nullptr, *clips = nullptr, *layers = nullptr;
  if (!r.List(doc, "parameters", params, "controller") || !r.List(doc, "clips", clips, "controller") ||
      !r.List(doc, "layers", layers, "controller"))
    return nullptr;

  for (size_t i = 0; i < params->size(); ++i) {
    const Json& p = (*params)[i];
    std::string where = "parameters[" + std::to_string(i) + "]";
    Parameter par;
    std::string type;
    if (!r.Keys(p, where, {"name", "type", "default"}) || !r.String(p, "name", par.name, where, true) ||
        !r.String(p, "type", type, where, true))
      return nullptr;
    par.hash = Animator::StringToHash(par.name);
    // The comparison is by hash, so two different names with the same hash are also refused, which
    // keeps later lookups by hash unambiguous. The comma drops the false from Fail and returns
    // null.
    if (ctrl->FindParameter(par.hash) >= 0) return r.Fail(where, "duplicate parameter \"" + par.name + "\""), nullptr;
    auto def = p.find("default");
    if (type == "float") {
      par.type = AnimatorParameterType::Float;
      if (def != p.end() && !def->is_number()) return r.Fail(where, "default must be a number"), nullptr;
      if (def != p.end()) par.defaultFloat = def->get<float>();
    } else if (type == "int") {
      par.type = AnimatorParameterType::Int;
      // The int check is stricter than the float one: a default written as 2.5 is refused, not
      // truncated.
      if (def != p.end() && !def->is_number_integer()) return r.Fail(where, "default must be an integer"), nullptr;
      if (def != p.end()) par.defaultInt = def->get<int>();
    } else if (type == "bool" || type == "trigger") {
      // Triggers share defaultBool with bools; only the type tells them apart.
      par.type = type == "bool" ? AnimatorParameterType::Bool : AnimatorParameterType::Trigger;
      if (def != p.end() && !def->is_boolean()) return r.Fail(where, "default must be true or false"), nullptr;
      if (def != p.end()) par.defaultBool = def->get<bool>();
    } else {
      return r.Fail(where, "unknown type \"" + type + "\" (float, int, bool, trigger)"), nullptr;
    }
    ctrl->parameters_.push_back(par);
  }

  for (size_t i = 0; i < clips->size(); ++i) {
    const Json& c = (*clips)[i];
    std::string where = "clips[" + std::to_string(i) + "]";
    std::string cname;
    float length = 1;
    bool loop = true;
    const Json* curves = nullptr;
    if (!r.Keys(c, where, {"name", "length", "loop", "curves"}) || !r.String(c, "name", cname, where, true) ||
        !r.Number(c, "length", length, where) || !r.Bool(c, "loop", loop, where) || !r.List(c, "curves", curves, where))
      return nullptr;
    // Written as a negated range so that NaN, which fails each comparison, is refused as well. It
    // must come before the curves, whose key times are checked against length.
    if (!(length > 0 && length <= 3600)) return r.Fail(where, "length must be in (0, 3600] seconds"), nullptr;
    // States look clips up by name, so a second clip of the same name would make that lookup
    // ambiguous.
    if (ctrl->FindClip(cname)) return r.Fail(where, "duplicate clip \"" + cname + "\""), nullptr;
    std::vector<AnimationCurve> list;
    for (size_t k = 0; k < curves->size(); ++k) {
      AnimationCurve curve;
      if (!ReadCurve(r, (*curves)[k], where + ".curves[" + std::to_string(k) + "]", length, curve)) return nullptr;
      list.push_back(std::move(curve));
    }
    ctrl->clips_.push_back(AnimationClip::Create(cname, length, loop, std::move(list)));
  }

  if (layers->empty()) return r.Fail("controller", "at least one layer is required"), nullptr;
  for (size_t li = 0; li < layers->size(); ++li) {
    const Json& l = (*layers)[li];
    std::string where = "layers[" + std::to_string(li) + "]";
    Layer layer;
    std::string def;
    const Json *states = nullptr, *transitions = nullptr;
    std::string weightParam;
    if (!r.Keys(l, where, {"name", "default", "states", "transitions", "weight", "weightParameter"}) ||
        !r.String(l, "name", layer.name, where, true) || !r.Number(l, "weight", layer.weight, where) ||
        !r.String(l, "weightParameter", weightParam, where, false) ||
        !r.String(l, "default", def, where, false) || !r.List(l, "states", states, where) ||
        !r.List(l, "transitions", transitions, where))
      return nullptr;
    if (states->empty()) return r.Fail(where, "a layer needs at least one state"), nullptr;
    if (!(layer.weight >= 0 && layer.weight <= 1)) return r.Fail(where, "weight must be in 0..1"), nullptr;
    if (!weightParam.empty()) {
      // The index is tested before it is used on parameters_, so an unknown name never reaches the
      // type check.
      layer.weightParameter = ctrl->FindParameter(Animator::StringToHash(weightParam));
      if (layer.weightParameter < 0 || ctrl->parameters_[layer.weightParameter].type != AnimatorParameterType::Float)
        return r.Fail(where, "weightParameter \"" + weightParam + "\" is not a float parameter"), nullptr;
    }
    // Searches only the states added so far. During the state loop that makes it a duplicate
    // check, and afterwards it resolves the default state and both ends of each transition.
    auto findState = [&](const std::string& n) {
      for (size_t s = 0; s < layer.states.size(); ++s)
        if (layer.states[s].name == n) return static_cast<int>(s);
      return -1;
    };
    for (size_t si = 0; si < states->size(); ++si) {
      const Json& s = (*states)[si];
      std::string sw = where + ".states[" + std::to_string(si) + "]";
      State st;
      std::string clip;
      if (!r.Keys(s, sw, {"name", "clip", "speed", "tag"}) || !r.String(s, "name", st.name, sw, true) ||
          !r.String(s, "clip", clip, sw, false) || !r.Number(s, "speed", st.speed, sw) || !r.String(s, "tag", st.tag, sw, false))
        return nullptr;
      if (findState(st.name) >= 0) return r.Fail(sw, "duplicate state \"" + st.name + "\""), nullptr;
      if (!clip.empty()) {
        for (size_t c = 0; c < ctrl->clips_.size(); ++c)
          if (ctrl->clips_[c]->name() == clip) st.clip = static_cast<int>(c);
        // A state without a clip is allowed and skips this block; a name that is given must exist.
        if (st.clip < 0) return r.Fail(sw, "unknown clip \"" + clip + "\""), nullptr;
      }
      st.nameHash = Animator::StringToHash(st.name);
      // For layer "Base" and state "Run" this hashes "Base.Run", which tells apart states of the
      // same name in different layers.
      st.fullPathHash = Animator::StringToHash(layer.name + "." + st.name);
      layer.states.push_back(st);
    }
    if (!def.empty()) {
      layer.defaultState = findState(def);
      if (layer.defaultState < 0) return r.Fail(where, "unknown default state \"" + def + "\""), nullptr;
    }
    for (size_t ti = 0; ti < transitions->size(); ++ti) {
      const Json& t = (*transitions)[ti];
      std::string tw = where + ".transitions[" + std::to_string(ti) + "]";
      Transition tr;
      std::string from, to;
      const Json* conds = nullptr;
      if (!r.Keys(t, tw, {"from", "to", "conditions", "duration", "offset", "exitTime", "canTransitionToSelf"}) ||
          !r.String(t, "from", from, tw, true) || !r.String(t, "to", to, tw, true) || !r.List(t, "conditions", conds, tw) ||
          !r.Number(t, "duration", tr.duration, tw) || !r.Number(t, "offset", tr.offset, tw) ||
          !r.Bool(t, "canTransitionToSelf", tr.canTransitionToSelf, tw))
        return nullptr;
      if (t.contains("exitTime")) {
        // The presence of the key decides, not its value, so an exitTime of 0 still counts as an
        // exit time.
        tr.hasExitTime = true;
        if (!r.Number(t, "exitTime", tr.exitTime, tw)) return nullptr;
        if (tr.exitTime < 0) return r.Fail(tw, "exitTime must be >= 0"), nullptr;
      }
      if (tr.duration < 0) return r.Fail(tw, "duration must be >= 0"), nullptr;
      // "Any" is stored as -1, the value findState also returns for an unknown name, so the next
      // check compares the text again. The word is special only here: "to" must name a real state.
      tr.from = from == "Any" ? -1 : findState(from);
      if (from != "Any" && tr.from < 0) return r.Fail(tw, "unknown state \"" + from + "\""), nullptr;
      tr.to = findState(to);
      if (tr.to < 0) return r.Fail(tw, "unknown state \"" + to + "\""), nullptr;
      for (size_t ci = 0; ci < conds->size(); ++ci) {
        const Json& c = (*conds)[ci];
        std::string cw = tw + ".conditions[" + std::to_string(ci) + "]";
        std::string param, mode;
        Condition cond;
        if (!r.Keys(c, cw, {"param", "mode", "value"}) || !r.String(c, "param", param, cw, true) ||
            !r.String(c, "mode", mode, cw, true) || !r.Number(c, "value", cond.threshold, cw))
          return nullptr;
        cond.parameter = ctrl->FindParameter(Animator::StringToHash(param));
        if (cond.parameter < 0) return r.Fail(cw, "unknown parameter \"" + param + "\""), nullptr;
        auto type = ctrl->parameters_[cond.parameter].type;
        bool boolish = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
        using M = Condition::Mode;
        if (mode == "If") cond.mode = M::If;
        else if (mode == "IfNot") cond.mode = M::IfNot;
        else if (mode == "Greater") cond.mode = M::Greater;
        else if (mode == "Less") cond.mode = M::Less;
        else if (mode == "Equals") cond.mode = M::Equals;
        else if (mode == "NotEqual") cond.mode = M::NotEqual;
        else return r.Fail(cw, "unknown mode \"" + mode + "\" (If, IfNot, Greater, Less, Equals, NotEqual)"), nullptr;
        bool needsBool = cond.mode == M::If || cond.mode == M::IfNot;
        // If and IfNot go with bool and trigger parameters, the four comparing modes with float
        // and int. "Greater" on a bool and "If" on a float are both refused.
        if (needsBool != boolish) return r.Fail(cw, "mode " + mode + " does not fit parameter \"" + param + "\""), nullptr;
        // Floats are left with Greater and Less, since an exact match on a computed float is
        // rarely met.
        if ((cond.mode == M::Equals || cond.mode == M::NotEqual) && type != AnimatorParameterType::Int)
          return r.Fail(cw, "Equals and NotEqual need an int parameter"), nullptr;
        tr.conditions.push_back(cond);
      }
      // With neither a condition nor an exit time, nothing would say when the transition is due.
      if (tr.conditions.empty() && !tr.hasExitTime) return r.Fail(tw, "a transition needs conditions or an exit time"), nullptr;
      layer.transitions.push_back(std::move(tr));
    }
    // Runs before the push, as the layer would otherwise find itself. Unique layer names also keep
    // full state paths distinct between layers.
    for (auto& other : ctrl->layers_)
      if (other.name == layer.name) return r.Fail(where, "duplicate layer \"" + layer.name + "\""), nullptr;
    ctrl->layers_.push_back(std::move(layer));
  }
  return ctrl;
}

}  // namespace engine
