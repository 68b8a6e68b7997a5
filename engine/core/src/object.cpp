/*
 * Builds, clones, finds, re-parents and destroys the trees of objects in scenes and templates. An
 * attached object is owned by one list, its parent's children_ or its scene's roots_, so moving it
 * means moving that unique_ptr, and raw pointers only borrow. Instantiate and SetParent link and
 * place a tree first and change its activation last. Cloning takes two passes: CloneTree copies
 * fields and records handle pairs, then Remap rewrites the references. Objects flagged prototype_
 * belong to templates and are kept out of activation.
 */
#include "engine/core/object.h"

#include <functional>

#include "engine/core/component.h"
#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager_impl.h"
#include "engine/core/world.h"
#include "object_factory.h"

namespace engine {

// The table is remembered, not looked up again, so the handle is released into the table that
// issued it even if another engine is current by then.
Object::Object(std::string name, Scene* scene)
    : name_(std::move(name)), scene_(scene), handles_(&HandleTable::Current()) {
  handle_ = handles_->Allocate(this, HandleTable::Kind::Object);
}

Object::~Object() {
  // Children and components are destroyed before the handle is released, so the object's own
  // handle still resolves while they are torn down.
  children_.clear();
  components_.clear();
  if (handles_) handles_->Release(handle_);
}

HandleTable& Object::table() {
  // An object kept past its engine takes the current table for components added later.
  if (!handles_) handles_ = &HandleTable::Current();
  return *handles_;
}

void Object::setLayer(int layer) {
  if (layer < 0 || layer >= 32) {
    Log::Error("Object \"{}\": layer {} is outside 0..31", name_, layer);
    return;
  }
  layer_ = layer;
}

Object* Object::parentObject() const {
  Transform* p = transform_.parent();
  return p ? p->gameObject() : nullptr;
}

std::string Object::path() const {
  std::string p = name_;
  for (const Object* o = parentObject(); o; o = o->parentObject()) p = o->name_ + "/" + p;
  return p;
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // Inside a template only the object's own flag changes; nothing is activated or deactivated.
  if (prototype_) return;
  Object* parent = parentObject();
  // A root has no parent to ask and counts as having an active one as long as it is in a scene.
  bool parentActive = parent ? parent->activeInHierarchy_ : (scene_ != nullptr);
  bool now = active && parentActive;
  // Switching on a child of an inactive parent ends here: active is true, but now stays false, as
  // before.
  if (now == activeInHierarchy_) return;
  if (now)
    Engine::Get().world().ActivateTree(this);
  else
    Engine::Get().world().DeactivateTree(this);
}

Component* Object::AddComponent(const TypeInfo& type) {
  if (!type.create) {
    Log::Error("AddComponent: type {} is abstract", type.name);
    return nullptr;
  }
  auto c = type.create();
  Component* raw = c.get();
  raw->object_ = this;
  raw->handle_ = table().Allocate(raw, HandleTable::Kind::Component);
  components_.push_back(std::move(c));
  // On an inactive object the component is only stored, and neither Awake nor OnEnable is called
  // here.
  if (activeInHierarchy_) {
    raw->awoken_ = true;
    raw->Awake();
    // Awake may have disabled the component, deactivated the object or asked for destruction, so
    // the state is read again. Setting onEnableCalled_ before the call keeps nested code that
    // checks it from enabling the component twice.
    if (raw->enabled_ && activeInHierarchy_ && !raw->onEnableCalled_ && !raw->destroying_) {
      raw->onEnableCalled_ = true;
      raw->OnEnable();
      Engine::Get().world().OnComponentEnabled(raw);
    }
  }
  return raw;
}

Component* Object::AddComponent(std::string_view typeName) {
  const TypeInfo* t = TypeRegistry::Find(typeName);
  if (!t) {
    Log::Error("AddComponent: unknown component type \"{}\"", typeName);
    return nullptr;
  }
  return AddComponent(*t);
}

Object* Object::Create(std::string name, Transform* parent) {
  if (parent) {
    Object* p = parent->gameObject();
    // A child takes its scene, its prototype flag and its active state from the parent, so one
    // created under a template stays inactive along with it.
    auto o = std::unique_ptr<Object>(new Object(std::move(name), p->scene_));
    Object* raw = o.get();
    raw->prototype_ = p->prototype_;
    raw->transform_.parent_ = parent;
    p->children_.push_back(std::move(o));
    raw->transform_.MarkDirty();
    if (p->activeInHierarchy_) {
      raw->activeInHierarchy_ = true;
      raw->everActive_ = true;
    }
    return raw;
  }
  Scene* scene = SceneManager::GetActiveScene();
  if (!scene) scene = SceneManager::CreateScene("Untitled");
  auto o = std::unique_ptr<Object>(new Object(std::move(name), scene));
  Object* raw = o.get();
  scene->roots_.push_back(std::move(o));
  raw->activeInHierarchy_ = true;
  raw->everActive_ = true;
  return raw;
}

// -- cloning ----------------------------------------------------------------------------------

std::unique_ptr<Object> ObjectFactory::NewObject(std::string name, Scene* scene, bool prototype) {
  auto o = std::unique_ptr<Object>(new Object(std::move(name), scene));
  o->prototype_ = prototype;
  return o;
}

Object* ObjectFactory::AttachChild(Object* parent, std::unique_ptr<Object> child) {
  Object* raw = child.get();
  raw->transform_.parent_ = &parent->transform_;
  parent->children_.push_back(std::move(child));
  raw->transform_.MarkDirty();
  return raw;
}

Object* ObjectFactory::AttachRoot(Scene* scene, std::unique_ptr<Object> root) {
  Object* raw = root.get();
  raw->transform_.parent_ = nullptr;
  scene->roots_.push_back(std::move(root));
  raw->transform_.MarkDirty();
  return raw;
}

Component* ObjectFactory::NewComponent(Object* o, const TypeInfo& type) {
  // Unlike AddComponent, this runs no Awake or OnEnable even on an active object, and it relies on
  // the caller to pass a type that has a create function.
  auto c = type.create();
  Component* raw = c.get();
  raw->object_ = o;
  raw->handle_ = o->table().Allocate(raw, HandleTable::Kind::Component);
  o->components_.push_back(std::move(c));
  return raw;
}

// Sets the flag alone, with no OnEnable or OnDisable call.
void ObjectFactory::SetEnabledRaw(Component* c, bool enabled) { c->enabled_ = enabled; }

std::unique_ptr<Object> ObjectFactory::Detach(Object* o) {
  // Stays null when the object is not in the list it should be in. The object's parent_ and scene_
  // are left as they were, so the caller has to update them.
  std::unique_ptr<Object> owned;
  // From the back: scenes and parents are emptied last first, so each removal costs nothing.
  auto take = [&](std::vector<std::unique_ptr<Object>>& list) {
    // The test compares before it decrements, so a list of 3 visits 2, 1, 0 and the unsigned index
    // ends the loop without wrapping into use.
    for (size_t i = list.size(); i-- > 0;)
      if (list[i].get() == o) {
        owned = std::move(list[i]);
        list.erase(list.begin() + i);
        return;
      }
  };
  if (Transform* p = o->transform_.parent())
    take(p->gameObject()->children_);
  else if (o->scene_)
    take(o->scene_->roots_);
  return owned;
}

// Deep copy of `src` (not attached anywhere yet, inactive in the hierarchy). Records every
// original→clone handle pair in `map`; references are remapped afterwards.
std::unique_ptr<Object> ObjectFactory::CloneTree(const Object& src, Scene* scene, bool prototype, RemapContext& map,
                                                 std::vector<Component*>& made) {
  auto o = std::unique_ptr<Object>(new Object(src.name_, scene));
  o->tag_ = src.tag_;
  o->layer_ = src.layer_;
  o->activeSelf_ = src.activeSelf_;
  o->prototype_ = prototype;
  o->transform_.localPosition_ = src.transform_.localPosition_;
  o->transform_.localRotation_ = src.transform_.localRotation_;
  o->transform_.localScale_ = src.transform_.localScale_;
  map.map[src.handle_.key()] = o->handle_;
  for (auto& sc : src.components_) {
    const TypeInfo& t = sc->type();
    // A component whose type cannot be created is left out of the clone and gets no entry in the
    // map.
    if (!t.create) continue;
    auto c = t.create();
    c->object_ = o.get();
    c->handle_ = o->table().Allocate(c.get(), HandleTable::Kind::Component);
    c->enabled_ = sc->enabled_;
    void* dst = t.self(c.get());
    const void* s = t.self(sc.get());
    // Copied references still point at the originals until Remap has run.
    for (auto& f : t.fields) f->Copy(dst, s);
    map.map[sc->handle_.key()] = c->handle_;
    made.push_back(c.get());
    o->components_.push_back(std::move(c));
  }
  for (auto& ch : src.children_) {
    auto cc = CloneTree(*ch, scene, prototype, map, made);
    cc->transform_.parent_ = &o->transform_;
    o->children_.push_back(std::move(cc));
  }
  return o;
}

void ObjectFactory::Remap(std::vector<Component*>& made, const RemapContext& map) {
  for (Component* c : made) {
    const TypeInfo& t = c->type();
    void* self = t.self(c);
    for (auto& f : t.fields) f->Remap(self, map);
  }
}

void ObjectFactory::SetSceneRecursive(Object* o, Scene* s) {
  o->scene_ = s;
  for (auto& ch : o->children_) SetSceneRecursive(ch.get(), s);
}

Object* Object::Instantiate(const Object& original, const InstantiateParams& params) {
  Scene* scene = nullptr;
  if (params.parent) {
    // The parent's scene wins; params.scene counts only when there is no parent.
    scene = params.parent->gameObject()->scene_;
  } else {
    scene = params.scene ? params.scene : SceneManager::GetActiveScene();
    if (!scene) scene = SceneManager::CreateScene("Untitled");
  }
  bool prototype = params.parent && params.parent->gameObject()->prototype_;
  RemapContext map;
  std::vector<Component*> made;
  auto clone = ObjectFactory::CloneTree(original, scene, prototype, map, made);
  // Has to wait for the whole tree, since a field may refer to an object or component that is
  // cloned after the one holding it.
  ObjectFactory::Remap(made, map);
  Object* raw = clone.get();
  // Cleared before the activation test below, so a clone requested as inactive is never activated
  // here.
  if (!params.active) raw->activeSelf_ = false;
  if (params.parent) {
    raw->transform_.parent_ = params.parent;
    params.parent->gameObject()->children_.push_back(std::move(clone));
  } else {
    scene->roots_.push_back(std::move(clone));
  }
  raw->transform_.MarkDirty();
  // Runs after attaching, because these are world values that depend on the parent, and before
  // ActivateTree, so that activation sees the final pose. If only one of the two is given, the
  // other keeps its current world value.
  if (params.position || params.rotation) {
    Vector3 p = params.position ? *params.position : raw->transform_.position();
    Quaternion q = params.rotation ? *params.rotation : raw->transform_.rotation();
    raw->transform_.SetPositionAndRotation(p, q);
  }
  Object* parent = raw->parentObject();
  bool parentActive = parent ? parent->activeInHierarchy_ : true;
  if (!prototype && raw->activeSelf_ && parentActive) Engine::Get().world().ActivateTree(raw);
  return raw;
}

Object* Object::Instantiate(const Template& tmpl, const InstantiateParams& params) {
  if (!tmpl.root()) {
    Log::Error("Instantiate: template \"{}\" has no root", tmpl.name());
    return nullptr;
  }
  Object* o = Instantiate(*tmpl.root(), params);
  return o;
}

// -- lookup -----------------------------------------------------------------------------------

namespace {
Object* FindByNameActive(Object* o, std::string_view name) {
  // An inactive object hides its whole subtree from the search, even children whose own flag is
  // on.
  if (!o->activeInHierarchy()) return nullptr;
  if (o->name() == name) return o;
  for (auto& ch : o->children())
    if (Object* f = FindByNameActive(ch.get(), name)) return f;
  return nullptr;
}
// The callback returns false to stop the walk and true to go on to the next loaded scene.
void ForEachLoadedScene(const std::function<bool(Scene*)>& fn) {
  auto& sm = Engine::Get().scenes();
  for (Scene* s : sm.AllScenes())
    if (s->isLoaded())
      if (!fn(s)) return;
}
}  // namespace

Object* Object::Find(std::string_view path) {
  Object* found = nullptr;
  bool absolute = !path.empty() && path[0] == '/';
  if (absolute) path.remove_prefix(1);
  size_t slash = path.find('/');
  // A bare name such as "Hand" is searched for at any depth, while "/Hand" matches roots only.
  if (slash == std::string_view::npos && !absolute) {
    ForEachLoadedScene([&](Scene* s) {
      for (auto& r : s->rootObjects())
        if ((found = FindByNameActive(r.get(), path))) return false;
      return true;
    });
    return found;
  }
  // For "/World/Player/Hand" the leading slash is already gone, so rootName is "World" and rest is
  // "Player/Hand".
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  ForEachLoadedScene([&](Scene* s) {
    for (auto& r : s->rootObjects()) {
      // Roots may share a name, so when the rest of the path is missing under one, the loop goes
      // on to the next.
      if (r->name() != rootName || !r->activeInHierarchy()) continue;
      Transform* t = rest.empty() ? &r->transform() : r->transform().Find(rest);
      if (t && t->gameObject()->activeInHierarchy()) {
        found = t->gameObject();
        return false;
      }
    }
    return true;
  });
  return found;
}

namespace {
void CollectTag(Object* o, std::string_view tag, std::vector<Object*>& out, bool firstOnly) {
  if (!o->activeInHierarchy()) return;
  if (o->CompareTag(tag)) {
    out.push_back(o);
    if (firstOnly) return;
  }
  for (auto& ch : o->children()) {
    CollectTag(ch.get(), tag, out, firstOnly);
    // Leaves the remaining siblings unvisited once a match is found deeper down. This relies on
    // out being empty when the search starts.
    if (firstOnly && !out.empty()) return;
  }
}
}  // namespace

Object* Object::FindWithTag(std::string_view tag) {
  std::vector<Object*> out;
  ForEachLoadedScene([&](Scene* s) {
    for (auto& r : s->rootObjects()) {
      CollectTag(r.get(), tag, out, true);
      if (!out.empty()) return false;
    }
    return true;
  });
  return out.empty() ? nullptr : out[0];
}

// Matches are appended, so whatever out already holds is kept.
void Object::FindObjectsWithTag(std::string_view tag, std::vector<Object*>& out) {
  ForEachLoadedScene([&](Scene* s) {
    for (auto& r : s->rootObjects()) CollectTag(r.get(), tag, out, false);
    return true;
  });
}

// -- destruction ------------------------------------------------------------------------------

void Object::Destroy(Object* o, float delay) {
  if (!o) return;
  if (o->prototype_) {
    Log::Error("Destroy: \"{}\" belongs to a template and cannot be destroyed", o->name_);
    return;
  }
  World& w = Engine::Get().world();
  // At time 10 a delay of 2 gives a due time of 12; a zero or negative delay passes -1, meaning no
  // set time.
  w.MarkDestroy(o, delay > 0 ? Engine::Get().time().time + delay : -1.0);
}

void Object::Destroy(Component* c, float delay) {
  if (!c) return;
  World& w = Engine::Get().world();
  w.MarkDestroy(c, delay > 0 ? Engine::Get().time().time + delay : -1.0);
}

void Object::DestroyImmediate(Object* o) {
  if (!o) return;
  if (!CheckPhaseAllows("DestroyImmediate")) return;
  Engine::Get().world().DestroyNow(o);
}

void Object::DontDestroyOnLoad(Object* o) {
  if (!o) return;
  // Scenes own only roots, so the whole tree around the object moves, not just the object and its
  // children.
  Object* root = o;
  while (root->parentObject()) root = root->parentObject();
  Scene* target = Engine::Get().scenes().dontDestroyScene();
  if (root->scene_ == target || !root->scene_) return;
  auto& roots = root->scene_->roots_;
  for (size_t i = 0; i < roots.size(); ++i) {
    if (roots[i].get() == root) {
      // The pointer is taken out before the erase, which would otherwise destroy the tree.
      auto ptr = std::move(roots[i]);
      roots.erase(roots.begin() + i);
      ObjectFactory::SetSceneRecursive(root, target);
      target->roots_.push_back(std::move(ptr));
      return;
    }
  }
}

// -- re-parenting -----------------------------------------------------------------------------

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  Object* self = owner_;
  if (newParent == parent_) return;
  // Without this test the subtree would end up owning itself, cut off from every scene.
  if (newParent && newParent->IsChildOf(this)) {
    Log::Error("SetParent: \"{}\" cannot become a child of its own descendant \"{}\"", self->name(),
               newParent->gameObject()->name());
    return;
  }
  if (self->prototype_ || (newParent && newParent->gameObject()->prototype_)) {
    if (self->prototype_ != (newParent && newParent->gameObject()->prototype_) && newParent) {
      Log::Error("SetParent: cannot move objects between a template and a scene");
      return;
    }
  }
  // The world pose is read while the old parent is still set, since it is derived from the parent
  // chain.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();

  // Take ownership out of the old list.
  std::unique_ptr<Object> owned = ObjectFactory::Detach(self);
  // Nothing has changed yet at this point, so returning leaves the tree as it was.
  if (!owned) {
    Log::Error("SetParent: \"{}\" is not owned by its parent or scene", self->name());
    return;
  }

  // With no new parent, the object becomes a root of the scene it is already in.
  Scene* newScene = newParent ? newParent->owner_->scene_ : self->scene_;
  parent_ = newParent;
  if (newParent)
    newParent->owner_->children_.push_back(std::move(owned));
  else if (newScene)
    newScene->roots_.push_back(std::move(owned));
  // Descendants carry their own scene pointer, so a move to another scene has to update the whole
  // subtree.
  if (newScene != self->scene_) ObjectFactory::SetSceneRecursive(self, newScene);

  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = parent_->InverseTransformPoint(wp);
      localRotation_ = glm::normalize(Quat::Inverse(parent_->rotation()) * wr);
      Vector3 ps = parent_->lossyScale();
      // A world scale of 6 under a parent scale of 2 gives a local scale of 3. A parent axis of 0
      // gives 0 instead of a division by zero.
      localScale_ = Vector3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  // Needed even when the local values are kept, because the same local pose under a new parent
  // gives a different world pose.
  MarkDirty();

  if (self->prototype_) return;
  bool parentActive = parent_ ? parent_->owner_->activeInHierarchy_ : true;
  bool now = self->activeSelf_ && parentActive;
  // Moving between two active parents calls neither function, so components see no disable and
  // enable pair from a plain move.
  if (now != self->activeInHierarchy_) {
    if (now)
      Engine::Get().world().ActivateTree(self);
    else
      Engine::Get().world().DeactivateTree(self);
  }
}

}  // namespace engine
