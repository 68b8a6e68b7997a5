/*
 * Turns JSON values into typed fields and keeps the table of registered component types.
 * ReadFields matches each key to a field by name and lets that field read the value; the readers
 * for rotations, colors and rects build on ReadFloats. A bad value is recorded through
 * ReadContext::Error, which prefixes the file, object path and field held in the context, so one
 * pass can gather several errors. Types are added and looked up by name under one mutex, and IsA
 * and FindMethod then follow the base pointers.
 */
#include "engine/core/reflect.h"

#include <cmath>

#include <map>
#include <mutex>

#include "engine/core/assets.h"
#include "engine/core/json.h"
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine {

std::string ReadContext::Where() const {
  std::string w = file.empty() ? std::string("<content>") : file;
  if (!objectPath.empty()) w += ": " + objectPath;
  if (!field.empty()) w += ": " + field;
  return w;
}

// The result is always false, so a reader can record the message and fail in one return statement.
bool ReadContext::Error(std::string_view message) {
  errors.push_back(Where() + ": " + std::string(message));
  return false;
}

// Reads every key of `j` even after a failure and returns false if any key failed. Fields that
// have no key in `j` are left as they were.
bool ReadFields(const std::vector<std::shared_ptr<FieldInfo>>& fields, void* owner, const Json& j, ReadContext& ctx,
                std::initializer_list<std::string_view> ignoredKeys) {
  bool ok = true;
  // Kept because ctx.field is overwritten for each key and restored at the end. With base "a" and
  // key "b", messages name "a.b", and nested reads extend that path further.
  std::string base = ctx.field;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    bool ignored = false;
    for (auto k : ignoredKeys) ignored = ignored || key == k;
    if (ignored) continue;
    const FieldInfo* f = nullptr;
    for (auto& fi : fields)
      if (fi->name == key) {
        f = fi.get();
        break;
      }
    ctx.field = base.empty() ? key : base + "." + key;
    if (!f) {
      ok = ctx.Error("unknown field");
      continue;
    }
    // Read stands before `&& ok` so that an earlier failure does not short-circuit the remaining
    // fields.
    ok = f->Read(owner, it.value(), ctx) && ok;
  }
  ctx.field = base;
  return ok;
}

namespace detail {

bool ReadBool(const Json& j, bool& out, ReadContext& ctx) {
  if (j.is_boolean()) {
    out = j.get<bool>();
    return true;
  }
  if (j.is_number_integer()) {
    out = j.get<long long>() != 0;
    return true;
  }
  return ctx.Error("expected true or false");
}

// Accepts any JSON number with a whole value inside min..max, so 3.0 reads as 3 while 3.5 is
// refused. `out` is written only on success.
bool ReadInteger(const Json& j, long long& out, long long min, unsigned long long max, ReadContext& ctx) {
  if (!j.is_number()) return ctx.Error("expected a number");
  long long v = 0;
  if (j.is_number_unsigned()) {
    const unsigned long long u = j.get<unsigned long long>();
    // The second test matters when max exceeds the signed range: without it the cast below could
    // turn a huge value negative.
    if (u > max || u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return ctx.Error("integer out of range");
    v = static_cast<long long>(u);
  } else if (j.is_number_integer()) {
    v = j.get<long long>();
  } else {
    const double d = j.get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) return ctx.Error("expected an integer");
    // The limits lie just inside the 64-bit signed range, about 9.22e18, because casting a double
    // beyond that range is undefined.
    if (d < -9.2e18 || d > 9.2e18) return ctx.Error("integer out of range");
    v = static_cast<long long>(d);
  }
  // max is compared as unsigned only for positive v; a negative v converted to unsigned would look
  // enormous and fail wrongly when min allows it.
  if (v < min || (v > 0 && static_cast<unsigned long long>(v) > max))
    return ctx.Error("integer out of range (" + std::to_string(min) + ".." + std::to_string(max) + ")");
  out = v;
  return true;
}

// Values above the signed maximum can only arrive through the unsigned branch. Everything else
// goes through ReadInteger with a minimum of 0, so -1 is refused and 3.0 becomes 3.
bool ReadUnsigned(const Json& j, unsigned long long& out, ReadContext& ctx) {
  if (!j.is_number()) return ctx.Error("expected a number");
  if (j.is_number_unsigned()) {
    out = j.get<unsigned long long>();
    return true;
  }
  long long v = 0;
  if (!ReadInteger(j, v, 0, std::numeric_limits<unsigned long long>::max(), ctx)) return false;
  out = static_cast<unsigned long long>(v);
  return true;
}

bool ReadDouble(const Json& j, double& out, ReadContext& ctx) {
  if (!j.is_number()) return ctx.Error("expected a number");
  out = j.get<double>();
  return true;
}

bool ReadString(const Json& j, std::string& out, ReadContext& ctx) {
  if (!j.is_string()) return ctx.Error("expected a string");
  out = j.get<std::string>();
  return true;
}

bool IsObject(const Json& j) { return j.is_object(); }

bool ListLength(const Json& j, size_t& n, ReadContext& ctx) {
  if (!j.is_array()) return ctx.Error("expected a list");
  n = j.size();
  return true;
}

const Json& ListItem(const Json& j, size_t i) { return j[i]; }

// Returns 0 for an error, 1 for no reference (null or an empty string) and 2 when `out` holds a
// path.
int ReadPath(const Json& j, std::string& out, ReadContext& ctx) {
  if (j.is_null()) return 1;
  if (!j.is_string()) {
    ctx.Error("expected an object path or null");
    return 0;
  }
  out = j.get<std::string>();
  return out.empty() ? 1 : 2;
}

// Uses the same codes as ReadPath: 0 error, 1 no asset, 2 name in `out`. SplitAssetName checks the
// text against `kind` and supplies the error message.
int ReadAssetName(const Json& j, const char* kind, std::string& out, ReadContext& ctx) {
  if (j.is_null()) return 1;
  if (!j.is_string()) {
    ctx.Error(std::string("expected a ") + kind + " name");
    return 0;
  }
  std::string error;
  if (!SplitAssetName(j.get<std::string>(), kind, out, error)) {
    ctx.Error(error);
    return 0;
  }
  return out.empty() ? 1 : 2;
}

// `out` must have room for maxCount floats. The length is checked before anything is written, but
// a non-number in the middle leaves the earlier elements already stored. `count`, if given, is set
// only on success.
bool ReadFloats(const Json& j, float* out, int minCount, int maxCount, ReadContext& ctx, int* count) {
  if (!j.is_array()) return ctx.Error("expected a list of " + std::to_string(minCount) + " numbers");
  int n = static_cast<int>(j.size());
  if (n < minCount || n > maxCount) {
    return ctx.Error("expected " + std::to_string(minCount) +
                     (maxCount != minCount ? ".." + std::to_string(maxCount) : std::string()) + " numbers, got " +
                     std::to_string(n));
  }
  for (int i = 0; i < n; ++i) {
    if (!j[i].is_number()) return ctx.Error("expected numbers");
    out[i] = j[i].get<float>();
  }
  if (count) *count = n;
  return true;
}

// An integer is taken as it is, without checking it against `names`. A list is accepted only for
// flags and its entries, names or integers, are ORed together: [1, 4] gives 5 and an empty list
// gives 0.
bool ReadEnum(const Json& j, long long& out, const std::vector<std::pair<const char*, long long>>* names, bool flags,
              ReadContext& ctx) {
  auto byName = [&](const std::string& s, long long& v) -> bool {
    if (!names) return false;
    for (auto& [n, val] : *names)
      if (s == n) {
        v = val;
        return true;
      }
    return false;
  };
  if (j.is_number_integer()) {
    out = j.get<long long>();
    return true;
  }
  if (j.is_string()) {
    if (!byName(j.get<std::string>(), out)) return ctx.Error("unknown enum value \"" + j.get<std::string>() + "\"");
    return true;
  }
  if (j.is_array() && flags) {
    long long v = 0;
    for (auto& e : j) {
      long long b = 0;
      if (e.is_number_integer()) b = e.get<long long>();
      else if (!e.is_string() || !byName(e.get<std::string>(), b))
        return ctx.Error("unknown flag value " + e.dump());
      v |= b;
    }
    out = v;
    return true;
  }
  return ctx.Error(flags ? "expected a flag name, a list of names or an integer" : "expected an enum name or integer");
}

// "." means `from` itself, a leading slash starts at a root, and anything else is searched below
// `from`. "/Root/a/b" splits into root "Root" and rest "a/b"; "/Root" alone returns the root. Null
// means that nothing matched.
Object* ResolveObjectPath(Object* from, std::string_view path, const ReadContext& ctx) {
  if (path == ".") return from;
  if (!path.empty() && path[0] == '/') {
    path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    Object* root = nullptr;
    // The root of the file being read wins over a scene root of the same name; among scene roots
    // the first match is kept.
    if (ctx.fileRoot && ctx.fileRoot->name() == rootName) root = ctx.fileRoot;
    for (Object* r : ctx.sceneRoots)
      if (!root && r->name() == rootName) root = r;
    if (!root) return nullptr;
    if (rest.empty()) return root;
    Transform* t = root->transform().Find(rest);
    return t ? t->gameObject() : nullptr;
  }
  if (!from) return nullptr;
  Transform* t = from->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}

}  // namespace detail

bool FieldTraits<Vector2Int>::Read(const Json& j, Vector2Int& out, ReadContext& ctx) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer() || !j[1].is_number_integer())
    return ctx.Error("expected two integers");
  out = {j[0].get<int>(), j[1].get<int>()};
  return true;
}

// Three numbers are Euler angles and four are a quaternion in x, y, z, w order.
bool FieldTraits<Quaternion>::Read(const Json& j, Quaternion& out, ReadContext& ctx) {
  float v[4] = {};
  int n = 0;
  if (!detail::ReadFloats(j, v, 3, 4, ctx, &n)) return false;
  if (n == 3) {
    out = Quat::Euler(v[0], v[1], v[2]);
  } else {
    // The constructor takes w first, so the fourth number of the list moves to the front.
    Quaternion q(v[3], v[0], v[1], v[2]);
    // Normalizing a quaternion of almost no length would divide by nearly zero.
    if (glm::length(q) < 1e-6f) return ctx.Error("a zero quaternion is not a rotation");
    out = glm::normalize(q);
  }
  return true;
}

bool FieldTraits<Color>::Read(const Json& j, Color& out, ReadContext& ctx) {
  if (j.is_string()) {
    if (!Color::FromHex(j.get<std::string>(), out)) return ctx.Error("expected \"#RRGGBB\" or \"#RRGGBBAA\"");
    return true;
  }
  // Alpha starts at 1, so a list of three numbers gives an opaque color.
  float v[4] = {0, 0, 0, 1};
  if (!detail::ReadFloats(j, v, 3, 4, ctx)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool FieldTraits<Rect>::Read(const Json& j, Rect& out, ReadContext& ctx) {
  float v[4] = {};
  if (!detail::ReadFloats(j, v, 4, 4, ctx)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

// -- registry ---------------------------------------------------------------------------------

namespace {
struct Registry {
  std::mutex mutex;
  // Holds plain pointers into `all`. Entries of `all` are not removed, so a pointer handed out by
  // Find stays valid even after its name is taken over by a later registration.
  std::map<std::string, TypeInfo*, std::less<>> byName;
  std::vector<std::unique_ptr<TypeInfo>> all;
};
Registry& Reg() {
  // Allocated once and not deleted, so the registry can still be used while other static objects
  // are being destroyed at exit.
  static Registry* r = new Registry();
  return *r;
}
}  // namespace

TypeInfo& TypeRegistry::Add(std::unique_ptr<TypeInfo> info) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(info->name);
  // Registering the same C++ type again under its name is silent. A different type with that name
  // is logged, and in both cases the newest entry takes the name.
  if (it != r.byName.end() && it->second->typeIndex != info->typeIndex) {
    Log::Error("TypeRegistry: two component types are named \"{}\"; rename one", info->name);
  }
  TypeInfo* raw = info.get();
  r.byName[raw->name] = raw;
  r.all.push_back(std::move(info));
  return *raw;
}

void TypeRegistry::AddMethod(const TypeInfo& type, const char* name, MethodInfo method) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Lookups hand out const pointers, but the registry owns the objects as non-const, so the cast
  // is valid. An existing method of the same name is replaced.
  const_cast<TypeInfo&>(type).methods[name] = std::move(method);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

// The list is in name order and has one entry per name, so replaced registrations do not appear.
std::vector<const TypeInfo*> TypeRegistry::All() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : r.byName) out.push_back(t);
  return out;
}

// Compares addresses, not names, and counts a type as being itself.
bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

// The search starts at the type itself, so a derived method hides a base method of the same name.
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    auto it = t->methods.find(std::string(n));
    if (it != t->methods.end()) return &it->second;
  }
  return nullptr;
}

const char* CallArgName(CallArg a) {
  switch (a) {
    case CallArg::None: return "no argument";
    case CallArg::Int: return "an int";
    case CallArg::Float: return "a float";
    case CallArg::String: return "a string";
    case CallArg::Object: return "an object";
    case CallArg::AnimationEvent: return "an animation event";
  }
  return "?";
}

// Unlike FindMethod, this looks only in the type's own list and does not follow `base`.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (auto& f : fields)
    if (f->name == n) return f.get();
  return nullptr;
}

}  // namespace engine
