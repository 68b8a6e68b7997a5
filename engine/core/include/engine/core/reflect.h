// Serialized fields: declared once per type, and that declaration drives loading from content
// files, cloning (copy, then remapping references that point inside the clone) and validation.
//
//   class Spring : public Component {
//     ENGINE_COMPONENT(Spring)
//    public:
//     float m_velocityUp = 8;
//     Ref<Transform> m_topPoint;
//     static void Reflect(TypeBuilder<Spring>& t) {
//       t.Field("m_velocityUp", &Spring::m_velocityUp).Field("m_topPoint", &Spring::m_topPoint);
//       t.Method("Bounce", &Spring::Bounce);   // callable by name (Invoke, content calls)
//       t.Order(-100);                           // optional: per-frame call order (default 0)
//     }
//   };
//   TypeRegistry::Register<Spring>();          // once, in the module's registration function
//
// A plain struct field (RangeFloat, a table row) declares `static void Reflect(StructBuilder<T>&)`.
// Enums read integers, names or (for flags) lists of names when EnumNames<E> is specialised.
// Field types: bool, integers, float, double, std::string, Vector2/3/4, Vector2Int, Quaternion
// (Euler degrees [x,y,z] or [x,y,z,w]), Color ([r,g,b(,a)] or "#RRGGBB(AA)"), Rect, enums,
// std::vector<T>, Ref<Object|Transform|component> (a relative object path), AssetRef<T>
// ("kind:name"), and reflected structs.
//
// This header needs only the JSON library's forward declarations: every read of a JSON value
// goes through the functions of reflect.cpp. A file that works with JSON values itself includes
// "engine/core/json.h".
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/handle.h"
#include "engine/math/math.h"

namespace engine {

using Json = nlohmann::json;

class Component;
class Object;
class AssetDatabase;

// -- reading context ------------------------------------------------------------------------
struct ReadContext;
struct PendingRef {
  Object* from = nullptr;         // the object whose component holds the reference
  std::string path;               // relative object path; "/" starts at the file's root
  std::function<bool(Object* target, std::string& error)> assign;
  // Used instead of `assign` when set: binding that needs the file's context (calls).
  std::function<bool(Object* target, const ReadContext& ctx, std::string& error)> resolve;
  std::string where;              // "file: object path: field" for errors
};

struct ReadContext {
  std::string file;               // content file being read (for messages)
  std::string objectPath;         // object being read
  std::string field;              // field being read
  Object* owner = nullptr;        // object whose component is being read
  Object* fileRoot = nullptr;     // root object of a template file (null for scenes)
  std::vector<Object*> sceneRoots;  // root objects of a scene file
  AssetDatabase* assets = nullptr;
  std::vector<PendingRef> pending;
  std::vector<std::string> errors;

  // Records an error with the file, object path and field; always returns false.
  bool Error(std::string_view message);
  std::string Where() const;
};

// -- cloning context ------------------------------------------------------------------------
struct RemapContext {
  std::unordered_map<uint64_t, Handle> map;  // original handle key -> clone handle
  Handle Map(Handle h) const {
    auto it = map.find(h.key());
    return it == map.end() ? h : it->second;
  }
};

// -- enum names -----------------------------------------------------------------------------
template <typename E>
struct EnumNames {
  static constexpr bool defined = false;
};
// Specialise with: ENGINE_ENUM_NAMES(ItemType, true, {{"None", 0}, {"ItemWoman", 1}, ...})
#define ENGINE_ENUM_NAMES(Enum_, IsFlags_, ...)                                                   \
  template <>                                                                                     \
  struct engine::EnumNames<Enum_> {                                                               \
    static constexpr bool defined = true;                                                         \
    static constexpr bool flags = IsFlags_;                                                       \
    static const std::vector<std::pair<const char*, long long>>& list() {                         \
      static const std::vector<std::pair<const char*, long long>> l = __VA_ARGS__;                \
      return l;                                                                                   \
    }                                                                                             \
  };

// -- field traits ---------------------------------------------------------------------------
template <typename T, typename Enable = void>
struct FieldTraits;

template <typename T>
concept Reflected = requires { T::Reflect; };

struct FieldInfo;

// A reflected plain struct: its field list.
struct StructInfo {
  std::string name;
  std::vector<std::shared_ptr<FieldInfo>> fields;
};

struct FieldInfo {
  std::string name;
  std::string typeName;
  virtual ~FieldInfo() = default;
  virtual void* Ptr(void* owner) const = 0;
  virtual bool Read(void* owner, const Json& j, ReadContext& ctx) const = 0;
  virtual void Copy(void* dstOwner, const void* srcOwner) const = 0;
  virtual void Remap(void* owner, const RemapContext& ctx) const = 0;
};

template <typename Owner, typename Decl, typename F>
struct FieldImpl final : FieldInfo {
  F Decl::*member;
  explicit FieldImpl(F Decl::*m) : member(m) {}
  F& Get(void* o) const { return static_cast<Decl*>(static_cast<Owner*>(o))->*member; }
  void* Ptr(void* o) const override { return &Get(o); }
  bool Read(void* o, const Json& j, ReadContext& ctx) const override { return FieldTraits<F>::Read(j, Get(o), ctx); }
  void Copy(void* d, const void* s) const override { Get(d) = Get(const_cast<void*>(s)); }
  void Remap(void* o, const RemapContext& ctx) const override { FieldTraits<F>::Remap(Get(o), ctx); }
};

// A field inherited from a base type: adjusts the owner pointer.
struct BaseFieldInfo final : FieldInfo {
  std::shared_ptr<FieldInfo> inner;
  void* (*toBase)(void*);
  void* Ptr(void* o) const override { return inner->Ptr(toBase(o)); }
  bool Read(void* o, const Json& j, ReadContext& ctx) const override { return inner->Read(toBase(o), j, ctx); }
  void Copy(void* d, const void* s) const override { inner->Copy(toBase(d), toBase(const_cast<void*>(s))); }
  void Remap(void* o, const RemapContext& ctx) const override { inner->Remap(toBase(o), ctx); }
};

template <typename T>
class StructBuilder {
 public:
  explicit StructBuilder(StructInfo& info) : info_(info) {}
  template <typename Decl, typename F>
  StructBuilder& Field(const char* name, F Decl::*member) {
    auto f = std::make_shared<FieldImpl<T, Decl, F>>(member);
    f->name = name;
    f->typeName = FieldTraits<F>::Name();
    info_.fields.push_back(std::move(f));
    return *this;
  }

 private:
  StructInfo& info_;
};

template <typename T>
const StructInfo& StructInfoOf() {
  static const StructInfo info = [] {
    StructInfo i;
    StructBuilder<T> b(i);
    T::Reflect(b);
    return i;
  }();
  return info;
}

// Reads a JSON object into a reflected struct or component: every key must name a field.
bool ReadFields(const std::vector<std::shared_ptr<FieldInfo>>& fields, void* owner, const Json& j, ReadContext& ctx,
                std::initializer_list<std::string_view> ignoredKeys = {});

namespace detail {
bool ReadBool(const Json& j, bool& out, ReadContext& ctx);
// An integer within [min, max] (a number with a fraction is refused).
bool ReadInteger(const Json& j, long long& out, long long min, unsigned long long max, ReadContext& ctx);
bool ReadUnsigned(const Json& j, unsigned long long& out, ReadContext& ctx);
bool ReadDouble(const Json& j, double& out, ReadContext& ctx);
bool ReadString(const Json& j, std::string& out, ReadContext& ctx);
bool IsObject(const Json& j);
// The length of a list (false with an error when `j` is no list) and its elements.
bool ListLength(const Json& j, size_t& n, ReadContext& ctx);
const Json& ListItem(const Json& j, size_t i);
// An object path: 0 refused (error recorded), 1 null or empty, 2 a path in `out`.
int ReadPath(const Json& j, std::string& out, ReadContext& ctx);
// An asset name "kind:name" or "name": 0 refused, 1 null or empty, 2 a name in `out`.
int ReadAssetName(const Json& j, const char* kind, std::string& out, ReadContext& ctx);
bool ReadFloats(const Json& j, float* out, int minCount, int maxCount, ReadContext& ctx, int* count = nullptr);
bool ReadEnum(const Json& j, long long& out, const std::vector<std::pair<const char*, long long>>* names, bool flags,
              ReadContext& ctx);
}  // namespace detail

template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  static const char* Name() { return std::is_same_v<T, bool> ? "bool" : (std::is_integral_v<T> ? "int" : "float"); }
  static bool Read(const Json& j, T& out, ReadContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
      return detail::ReadBool(j, out, ctx);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) == 8) {
      unsigned long long v = 0;
      if (!detail::ReadUnsigned(j, v, ctx)) return false;
      out = static_cast<T>(v);
      return true;
    } else if constexpr (std::is_integral_v<T>) {
      long long v = 0;
      if (!detail::ReadInteger(j, v, static_cast<long long>(std::numeric_limits<T>::min()),
                               static_cast<unsigned long long>(std::numeric_limits<T>::max()), ctx))
        return false;
      out = static_cast<T>(v);
      return true;
    } else {
      double v = 0;
      if (!detail::ReadDouble(j, v, ctx)) return false;
      out = static_cast<T>(v);
      return true;
    }
  }
  static void Remap(T&, const RemapContext&) {}
};

template <typename E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const char* Name() { return "enum"; }
  static bool Read(const Json& j, E& out, ReadContext& ctx) {
    long long v = 0;
    const std::vector<std::pair<const char*, long long>>* names = nullptr;
    bool flags = false;
    if constexpr (EnumNames<E>::defined) {
      names = &EnumNames<E>::list();
      flags = EnumNames<E>::flags;
    }
    if (!detail::ReadEnum(j, v, names, flags, ctx)) return false;
    out = static_cast<E>(v);
    return true;
  }
  static void Remap(E&, const RemapContext&) {}
};

template <>
struct FieldTraits<std::string> {
  static const char* Name() { return "string"; }
  static bool Read(const Json& j, std::string& out, ReadContext& ctx) { return detail::ReadString(j, out, ctx); }
  static void Remap(std::string&, const RemapContext&) {}
};

#define ENGINE_FLOAT_VECTOR_TRAITS(T_, N_, Min_)                                    \
  template <>                                                                       \
  struct FieldTraits<T_> {                                                          \
    static const char* Name() { return #T_; }                                       \
    static bool Read(const Json& j, T_& out, ReadContext& ctx) {                    \
      float v[N_] = {};                                                             \
      if (!detail::ReadFloats(j, v, Min_, N_, ctx)) return false;                   \
      for (int i = 0; i < N_; ++i) out[i] = v[i];                                   \
      return true;                                                                  \
    }                                                                               \
    static void Remap(T_&, const RemapContext&) {}                                  \
  };
ENGINE_FLOAT_VECTOR_TRAITS(Vector2, 2, 2)
ENGINE_FLOAT_VECTOR_TRAITS(Vector3, 3, 3)
ENGINE_FLOAT_VECTOR_TRAITS(Vector4, 4, 4)
#undef ENGINE_FLOAT_VECTOR_TRAITS

template <>
struct FieldTraits<Vector2Int> {
  static const char* Name() { return "Vector2Int"; }
  static bool Read(const Json& j, Vector2Int& out, ReadContext& ctx);
  static void Remap(Vector2Int&, const RemapContext&) {}
};
template <>
struct FieldTraits<Quaternion> {
  static const char* Name() { return "Quaternion"; }
  static bool Read(const Json& j, Quaternion& out, ReadContext& ctx);
  static void Remap(Quaternion&, const RemapContext&) {}
};
template <>
struct FieldTraits<Color> {
  static const char* Name() { return "Color"; }
  static bool Read(const Json& j, Color& out, ReadContext& ctx);
  static void Remap(Color&, const RemapContext&) {}
};
template <>
struct FieldTraits<Rect> {
  static const char* Name() { return "Rect"; }
  static bool Read(const Json& j, Rect& out, ReadContext& ctx);
  static void Remap(Rect&, const RemapContext&) {}
};

template <typename T>
struct FieldTraits<std::vector<T>> {
  static const char* Name() { return "list"; }
  static bool Read(const Json& j, std::vector<T>& out, ReadContext& ctx) {
    size_t n = 0;
    if (!detail::ListLength(j, n, ctx)) return false;
    out.clear();
    out.resize(n);  // no growth after this: pending references point into the elements
    std::string base = ctx.field;
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
      ctx.field = base + "[" + std::to_string(i) + "]";
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        ok = FieldTraits<bool>::Read(detail::ListItem(j, i), b, ctx) && ok;
        out[i] = b;
      } else {
        ok = FieldTraits<T>::Read(detail::ListItem(j, i), out[i], ctx) && ok;
      }
    }
    ctx.field = base;
    return ok;
  }
  static void Remap(std::vector<T>& v, const RemapContext& ctx) {
    if constexpr (!std::is_same_v<T, bool>)
      for (auto& e : v) FieldTraits<T>::Remap(e, ctx);
  }
};

template <Reflected T>
  requires(!std::is_base_of_v<Component, T>)
struct FieldTraits<T> {
  static const char* Name() { return "struct"; }
  static bool Read(const Json& j, T& out, ReadContext& ctx) {
    if (!detail::IsObject(j)) return ctx.Error("expected an object");
    return ReadFields(StructInfoOf<T>().fields, &out, j, ctx);
  }
  static void Remap(T& v, const RemapContext& ctx) {
    for (auto& f : StructInfoOf<T>().fields) f->Remap(&v, ctx);
  }
};

// Defined after Object (reflect_typeof.h): the first component of type T on `o`.
template <typename T>
T* GetComponentFor(Object* o);

namespace detail {
// Finds the target of a relative object path from `from` ("Child/Grandchild", "..", "../Sibling",
// "." for the object itself, "/Root/Child" from the file's root).
Object* ResolveObjectPath(Object* from, std::string_view path, const ReadContext& ctx);
bool AssignComponentRef(Object* target, Handle& out, const std::type_info& type,
                        Component* (*cast)(Object*), std::string& error);
}  // namespace detail

template <typename T>
struct FieldTraits<Ref<T>> {
  static const char* Name() { return "reference"; }
  static bool Read(const Json& j, Ref<T>& out, ReadContext& ctx) {
    out = nullptr;
    std::string path;
    const int kind = detail::ReadPath(j, path, ctx);
    if (kind != 2) return kind == 1;
    PendingRef p;
    p.from = ctx.owner;
    p.path = path;
    p.where = ctx.Where();
    Ref<T>* target = &out;
    p.assign = [target](Object* o, std::string& error) -> bool {
      if constexpr (std::is_same_v<T, Object>) {
        target->reset(o);
        return true;
      } else if constexpr (std::is_same_v<T, Transform>) {
        target->reset(detail::TransformOf(o));
        return true;
      } else {
        T* c = GetComponentFor<T>(o);
        if (!c) {
          error = std::string("object has no component of the referenced type ") + T::kTypeName;
          return false;
        }
        target->reset(c);
        return true;
      }
    };
    ctx.pending.push_back(std::move(p));
    return true;
  }
  static void Remap(Ref<T>& r, const RemapContext& ctx) { r.setHandle(ctx.Map(r.handle())); }
};

// -- methods callable from content ---------------------------------------------------------
struct AnimationEvent;  // engine/anim
struct TypeInfo;

// What a method declared with Method() takes: nothing, one int, float, string, object (an
// Object* or a component pointer) or the animation event that fires it.
enum class CallArg : uint8_t { None, Int, Float, String, Object, AnimationEvent };
const char* CallArgName(CallArg a);

struct CallArgs {
  int i = 0;
  float f = 0;
  const std::string* s = nullptr;
  Object* object = nullptr;
  const AnimationEvent* event = nullptr;
};

struct MethodInfo {
  CallArg arg = CallArg::None;
  const TypeInfo* objectType = nullptr;  // Object arguments taking a component pointer: its type
  std::function<void(Component*, const CallArgs&)> fn;
  // Calls with default arguments (what a call by name without an argument does).
  void operator()(Component* c) const { fn(c, CallArgs{}); }
};

// -- component types ------------------------------------------------------------------------
struct TypeInfo {
  std::string name;
  std::type_index typeIndex = typeid(void);
  const TypeInfo* base = nullptr;
  std::unique_ptr<Component> (*create)() = nullptr;  // null for abstract types
  void* (*self)(Component*) = nullptr;                // the component as a pointer to its own type
  std::vector<std::shared_ptr<FieldInfo>> fields;
  std::unordered_map<std::string, MethodInfo> methods;
  int updateOrder = 0;  // per-frame call order (see TypeBuilder::Order)
  bool IsA(const TypeInfo& other) const;
  const FieldInfo* FindField(std::string_view name) const;
  // The method declared by this type or a base type, or null.
  const MethodInfo* FindMethod(std::string_view name) const;
};

template <typename T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <typename Decl, typename F>
  TypeBuilder& Field(const char* name, F Decl::*member) {
    static_assert(std::is_base_of_v<Decl, T>, "the field's class must be this type or a base of it");
    auto f = std::make_shared<FieldImpl<T, Decl, F>>(member);
    f->name = name;
    f->typeName = FieldTraits<F>::Name();
    info_.fields.push_back(std::move(f));
    return *this;
  }
  // Methods callable by name (delayed calls, content calls, animation events): no argument, or
  // one int, float, string, Object*, component pointer or const AnimationEvent&.
  template <typename Decl>
  TypeBuilder& Method(const char* name, void (Decl::*m)()) {
    static_assert(std::is_base_of_v<Decl, T>);
    return Add(name, CallArg::None, nullptr, [m](Component* c, const CallArgs&) { (static_cast<T*>(c)->*m)(); });
  }
  template <typename Decl>
  TypeBuilder& Method(const char* name, void (Decl::*m)(int)) {
    static_assert(std::is_base_of_v<Decl, T>);
    return Add(name, CallArg::Int, nullptr, [m](Component* c, const CallArgs& a) { (static_cast<T*>(c)->*m)(a.i); });
  }
  template <typename Decl>
  TypeBuilder& Method(const char* name, void (Decl::*m)(float)) {
    static_assert(std::is_base_of_v<Decl, T>);
    return Add(name, CallArg::Float, nullptr, [m](Component* c, const CallArgs& a) { (static_cast<T*>(c)->*m)(a.f); });
  }
  template <typename Decl>
  TypeBuilder& Method(const char* name, void (Decl::*m)(const std::string&)) {
    static_assert(std::is_base_of_v<Decl, T>);
    return Add(name, CallArg::String, nullptr, [m](Component* c, const CallArgs& a) {
      static const std::string kEmpty;
      (static_cast<T*>(c)->*m)(a.s ? *a.s : kEmpty);
    });
  }
  template <typename Decl>
  TypeBuilder& Method(const char* name, void (Decl::*m)(Object*)) {
    static_assert(std::is_base_of_v<Decl, T>);
    return Add(name, CallArg::Object, nullptr, [m](Component* c, const CallArgs& a) { (static_cast<T*>(c)->*m)(a.object); });
  }
  template <typename Decl, typename U>
    requires std::is_base_of_v<Component, U>
  TypeBuilder& Method(const char* name, void (Decl::*m)(U*));
  template <typename Decl>
  TypeBuilder& Method(const char* name, void (Decl::*m)(const AnimationEvent&)) {
    static_assert(std::is_base_of_v<Decl, T>);
    return Add(name, CallArg::AnimationEvent, nullptr, [m](Component* c, const CallArgs& a) {
      if (a.event) (static_cast<T*>(c)->*m)(*a.event);
    });
  }
  // The per-frame call order of this type: FixedUpdate, Update and LateUpdate (and Start) run
  // type order by type order, lowest first; inside one order, in the order components were
  // enabled. The default is 0; input readers use a negative order (e.g. -100) so that what they
  // read is ready for the components that use it, followers of the final poses a positive one.
  // A type inherits its base's order unless it declares its own (call Order after Base).
  TypeBuilder& Order(int order) {
    info_.updateOrder = order;
    return *this;
  }
  // Inherits the fields and methods that base type B declared (B must be registered).
  template <typename B>
  TypeBuilder& Base();

 private:
  TypeBuilder& Add(const char* name, CallArg arg, const TypeInfo* objectType,
                   std::function<void(Component*, const CallArgs&)> fn) {
    MethodInfo& mi = info_.methods[name];
    mi.arg = arg;
    mi.objectType = objectType;
    mi.fn = std::move(fn);
    return *this;
  }
  TypeInfo& info_;
};

class TypeRegistry {
 public:
  template <typename T>
  static const TypeInfo& Get() {
    static const TypeInfo& info = Build<T>();
    return info;
  }
  template <typename T>
  static void Register() {
    (void)Get<T>();
  }
  static const TypeInfo* Find(std::string_view name);
  static std::vector<const TypeInfo*> All();
  // Adds a method to a registered type outside its Reflect (receivers registered by a module
  // for a type it does not own). Main thread, at registration time.
  static void AddMethod(const TypeInfo& type, const char* name, MethodInfo method);

 private:
  static TypeInfo& Add(std::unique_ptr<TypeInfo> info);
  template <typename T>
  static const TypeInfo& Build() {
    auto info = std::make_unique<TypeInfo>();
    info->name = T::kTypeName;
    info->typeIndex = typeid(T);
    if constexpr (!std::is_abstract_v<T>) info->create = [] { return std::unique_ptr<Component>(new T()); };
    info->self = [](Component* c) -> void* { return static_cast<T*>(c); };
    if constexpr (requires(TypeBuilder<T>& b) { T::Reflect(b); }) {
      TypeBuilder<T> b(*info);
      T::Reflect(b);
    }
    return Add(std::move(info));
  }
};

template <typename T>
template <typename Decl, typename U>
  requires std::is_base_of_v<Component, U>
TypeBuilder<T>& TypeBuilder<T>::Method(const char* name, void (Decl::*m)(U*)) {
  static_assert(std::is_base_of_v<Decl, T>);
  return Add(name, CallArg::Object, &TypeRegistry::Get<U>(), [m](Component* c, const CallArgs& a) {
    (static_cast<T*>(c)->*m)(a.object ? GetComponentFor<U>(a.object) : nullptr);
  });
}

template <typename T>
template <typename B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  const TypeInfo& base = TypeRegistry::Get<B>();
  info_.base = &base;
  info_.updateOrder = base.updateOrder;
  for (auto& f : base.fields) {
    auto bf = std::make_shared<BaseFieldInfo>();
    bf->name = f->name;
    bf->typeName = f->typeName;
    bf->inner = f;
    bf->toBase = [](void* o) -> void* { return static_cast<B*>(static_cast<T*>(o)); };
    info_.fields.push_back(std::move(bf));
  }
  for (auto& [n, m] : base.methods) info_.methods[n] = m;
  return *this;
}

}  // namespace engine
