/*
 * Turns JSON files into object trees: templates, which are kept and cloned, and the objects of a
 * scene. ReadJsonFile parses the text, then a Builder walks the entries, making objects and
 * components and collecting errors as it goes instead of stopping at the first. References between
 * objects are settled once the tree stands, and components are validated after that, so the order
 * is Build, ResolveRefs, Validate. One error is enough to refuse the whole file. CheckAll runs the
 * same steps over a content folder to list what does not load.
 */
#include "engine/core/content.h"
#include "engine/core/json_limits.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "object_factory.h"
#include "engine/core/json.h"

namespace engine {

Template::~Template() = default;

// Returns false with the reason in `error`; `out` is assigned only when the parse succeeds. The
// size is checked before the text is read into memory, and a file of exactly maxBytes still
// passes.
bool ContentLoader::ReadJsonFile(const std::string& path, Json& out, std::string& error, size_t maxBytes) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = "file not found: " + path;
    return false;
  }
  // Opening a pipe could block and a folder has no text to read, so both are turned away before
  // the open.
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file: " + path;
    return false;
  }
  if (static_cast<size_t>(st.st_size) > maxBytes) {
    error = "file too large (" + std::to_string(st.st_size) + " bytes, limit " + std::to_string(maxBytes) + "): " + path;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::string why;
  // Checked on the raw text, before nested values exist: Build and CollectAssetRefs call
  // themselves once per level, so depth in the file becomes depth on the stack.
  if (!JsonDepthWithin(text, why)) {
    error = path + ": " + why;
    return false;
  }
  try {
    out = Json::parse(text);
  } catch (const std::exception& ex) {
    error = "malformed JSON in " + path + ": " + ex.what();
    return false;
  }
  return true;
}

namespace {

// The state of one file's build, shared by the recursive Build calls. ctx holds the place that
// error messages name (objectPath, field) and the owner of what is being read, so code that moves
// to another object has to set them before it reports. Use a new Builder for each file: the object
// count, the errors and the failed templates would otherwise carry over.
struct Builder {
  ReadContext ctx;
  Scene* scene = nullptr;
  bool prototype = false;
  // Components that Validate asks: those made from entries and those changed by overrides.
  // Untouched clones are left out, since the build of their template has validated them.
  std::vector<Component*> made;
  size_t objects = 0;       // made so far, clones of templates included
  bool overLimit = false;   // the file passed kMaxObjects: nothing more is built
  std::map<std::string, std::string> failedTemplates;  // name -> why it cannot load

  // Counts `n` more objects; past the limit the file is refused at this entry.
  bool Reserve(size_t n, const std::string& what) {
    // Counts multiply with nesting: a root whose ten children each instance a 10-object template
    // makes 1 + 10 * 10 = 101 objects, and a root with ten instances of that makes 1 + 10 * 101 =
    // 1011.
    if (objects + n <= ContentLoader::kMaxObjects) {
      objects += n;
      return true;
    }
    ctx.Error(what + " would bring the file past " + std::to_string(ContentLoader::kMaxObjects) +
              " objects (templates instanced inside one another multiply); nothing more is built");
    overLimit = true;
    return false;
  }

  // Takes an index from 0 to Layers::Count - 1 or a layer name. A number written 3.0 is not an
  // integer to the parser and is refused like other types; after an error the object keeps the
  // layer it had.
  bool ReadLayer(const Json& j, Object* o) {
    if (j.is_number_integer()) {
      int l = j.get<int>();
      if (l < 0 || l >= Layers::Count) return ctx.Error("layer index out of range");
      o->setLayer(l);
      return true;
    }
    if (j.is_string()) {
      int l = Layers::NameToLayer(j.get<std::string>());
      if (l < 0) return ctx.Error("unknown layer \"" + j.get<std::string>() + "\"");
      o->setLayer(l);
      return true;
    }
    return ctx.Error("layer must be a name or an index");
  }

  // Builds one entry (and its children); the object is returned not yet attached.
  std::unique_ptr<Object> Build(const Json& e, const std::string& parentPath) {
    // Entries after the limit was passed return at once, so the file gets one limit error and not
    // one per remaining entry.
    if (overLimit) return nullptr;
    if (!e.is_object()) {
      ctx.objectPath = parentPath;
      ctx.field.clear();
      ctx.Error("an object entry must be a JSON object");
      return nullptr;
    }
    // Read without a throwing accessor: a "name" of another type is an error of this entry.
    std::string name = "Object";
    const auto nameIt = e.find("name");
    const bool nameBad = nameIt != e.end() && !nameIt->is_string();
    if (nameIt != e.end() && nameIt->is_string()) name = nameIt->get<std::string>();
    std::unique_ptr<Object> o;
    ctx.objectPath = parentPath.empty() ? name : parentPath + "/" + name;
    ctx.field.clear();
    // The build goes on under the default name, so other errors of this entry are found in the
    // same run.
    if (nameBad) {
      ctx.field = "name";
      ctx.Error("name must be a string");
      ctx.field.clear();
    }
    if (e.contains("template")) {
      const Json& t = e["template"];
      std::string tname, error;
      if (!t.is_string() || !detail::SplitAssetName(t.get<std::string>(), "template", tname, error)) {
        ctx.field = "template";
        ctx.Error(error.empty() ? "template must be a template name" : error);
        return nullptr;
      }
      // A template that cannot load is tried once per file, however often the file names it.
      std::shared_ptr<Template> tmpl;
      if (auto f = failedTemplates.find(tname); f != failedTemplates.end()) error = f->second;
      else if (!(tmpl = ctx.assets->Load<Template>(tname, &error))) failedTemplates[tname] = error;
      if (!tmpl) {
        ctx.field = "template";
        ctx.Error("dangling template reference template:" + tname + ": " + error);
        return nullptr;
      }
      ctx.field = "template";
      // Reserved before cloning, so an instance that does not fit is refused before its objects
      // are made.
      if (!Reserve(tmpl->objectCount(), "template:" + tname + " (" + std::to_string(tmpl->objectCount()) + " objects)"))
        return nullptr;
      ctx.field.clear();
      RemapContext map;
      std::vector<Component*> cloned;
      // CloneTree fills `map` and `cloned`, and Remap works from both, so the two calls must stay
      // in this order.
      o = ObjectFactory::CloneTree(*tmpl->root(), scene, prototype, map, cloned);
      ObjectFactory::Remap(cloned, map);
      // Without a "name" the clone keeps its template's name, and the default "Object" must not
      // overwrite it. The path is then built again from the final name: an entry without a name
      // that instances a template whose root is "Door" is reported as "Object" up to here and as
      // "Door" from here on.
      if (e.contains("name") && e["name"].is_string()) o->setName(name);
      name = o->name();
      ctx.objectPath = parentPath.empty() ? name : parentPath + "/" + name;
      // Overrides come before the entry's own keys, so a "position" in the entry wins over one
      // given for "." in its overrides.
      if (e.contains("overrides")) ApplyOverrides(o.get(), e["overrides"], "template:" + tname);
    } else {
      if (!Reserve(1, "this object")) return nullptr;
      o = ObjectFactory::NewObject(name, scene, prototype);
    }
    Object* raw = o.get();
    ctx.owner = raw;
    // A key that the code below learns to read must be added here too, or the check refuses files
    // that use it.
    static const char* kKeys[] = {"name",     "tag",      "layer",     "active",      "position",
                                  "rotation", "scale",    "components", "children",   "template",
                                  "overrides", "description", "comment"};
    if (e.contains("overrides") && !e.contains("template")) {
      ctx.field = "overrides";
      ctx.Error("overrides need a \"template\" to change");
    }
    for (auto it = e.begin(); it != e.end(); ++it) {
      bool known = false;
      for (const char* k : kKeys) known = known || it.key() == k;
      if (!known) {
        ctx.field = it.key();
        ctx.Error("unknown key");
      }
    }
    ctx.field.clear();
    if (e.contains("tag")) {
      ctx.field = "tag";
      if (e["tag"].is_string()) raw->setTag(e["tag"].get<std::string>());
      else ctx.Error("tag must be a string");
    }
    if (e.contains("layer")) {
      ctx.field = "layer";
      ReadLayer(e["layer"], raw);
    }
    if (e.contains("active")) {
      ctx.field = "active";
      if (e["active"].is_boolean()) ObjectFactory::SetActiveSelf(raw, e["active"].get<bool>());
      else ctx.Error("active must be true or false");
    }
    Transform& tr = raw->transform();
    // A missing key leaves the transform alone, so an instance keeps the position, rotation or
    // scale of its template.
    if (e.contains("position")) {
      ctx.field = "position";
      Vector3 p;
      if (FieldTraits<Vector3>::Read(e["position"], p, ctx)) tr.setLocalPosition(p);
    }
    if (e.contains("rotation")) {
      ctx.field = "rotation";
      Quaternion q;
      if (FieldTraits<Quaternion>::Read(e["rotation"], q, ctx)) tr.setLocalRotation(q);
    }
    if (e.contains("scale")) {
      ctx.field = "scale";
      Vector3 s;
      if (FieldTraits<Vector3>::Read(e["scale"], s, ctx)) tr.setLocalScale(s);
    }
    // In an instance these are added to the components the clone already has; changing an existing
    // one is the work of "overrides".
    if (e.contains("components")) {
      const Json& comps = e["components"];
      if (!comps.is_array()) {
        ctx.field = "components";
        ctx.Error("components must be a list");
      } else {
        for (const Json& cj : comps) {
          // The component before left its type name in ctx.field, so the place is set anew for
          // each one. A bad entry is reported and skipped, and the rest of the list is still read.
          ctx.field.clear();
          ctx.owner = raw;
          ctx.objectPath = parentPath.empty() ? name : parentPath + "/" + name;
          if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
            ctx.Error("a component needs a \"type\" name");
            continue;
          }
          std::string type = cj["type"].get<std::string>();
          const TypeInfo* info = TypeRegistry::Find(type);
          if (!info) {
            ctx.field = "type";
            ctx.Error("unknown component type \"" + type + "\"");
            continue;
          }
          if (!info->create) {
            ctx.field = "type";
            ctx.Error("component type \"" + type + "\" is abstract");
            continue;
          }
          Component* c = ObjectFactory::NewComponent(raw, *info);
          if (cj.contains("enabled")) {
            if (cj["enabled"].is_boolean()) ObjectFactory::SetEnabledRaw(c, cj["enabled"].get<bool>());
            else {
              ctx.field = "enabled";
              ctx.Error("enabled must be true or false");
            }
          }
          ctx.field = type;
          // The keys in the list are handled above or are notes for the reader, and so are not
          // fields of the component.
          ReadFields(info->fields, info->self(c), cj, ctx, {"type", "enabled", "comment"});
          made.push_back(c);
        }
      }
    }
    if (e.contains("children")) {
      const Json& ch = e["children"];
      std::string myPath = parentPath.empty() ? name : parentPath + "/" + name;
      if (!ch.is_array()) {
        ctx.field = "children";
        ctx.Error("children must be a list");
      } else {
        // Each nested Build moves ctx.objectPath, ctx.owner and ctx.field to the child and does
        // not put them back. That is why children come last: a check added after this loop must
        // set the three again before it reports. A child that fails is left out and its siblings
        // are still built, though its error refuses the file in the end.
        for (const Json& cj : ch) {
          auto child = Build(cj, myPath);
          if (child) ObjectFactory::AttachChild(raw, std::move(child));
        }
      }
    }
    return o;
  }

  // Changes fields of a template's clone: {"Child/Path": {"ComponentType": {fields...}, "active": false}},
  // "." naming the clone's root. A path, component or field the clone lacks is an error.
  void ApplyOverrides(Object* root, const Json& ov, const std::string& what) {
    // Errors below add the override's path through ctx.field, while objectPath stays at the
    // instance entry, where the author of the file will look.
    const std::string entryPath = ctx.objectPath;
    ctx.field = "overrides";
    if (!ov.is_object()) {
      ctx.Error("overrides must be an object keyed by child path");
      return;
    }
    for (auto it = ov.begin(); it != ov.end(); ++it) {
      const std::string& path = it.key();
      ctx.objectPath = entryPath;
      ctx.field = "overrides[\"" + path + "\"]";
      Object* target = root;
      // Both "" and "." mean the clone's root; other keys are looked up from its transform.
      if (!path.empty() && path != ".") {
        Transform* t = root->transform().Find(path);
        target = t ? t->gameObject() : nullptr;
      }
      if (!target) {
        ctx.Error("no child \"" + path + "\" in " + what);
        continue;
      }
      if (!it.value().is_object()) {
        ctx.Error("expected an object keyed by component type");
        continue;
      }
      std::string base = ctx.field;
      for (auto ct = it.value().begin(); ct != it.value().end(); ++ct) {
        const std::string& key = ct.key();
        ctx.owner = target;
        ctx.field = base + "." + key;
        // These fixed keys are tested before the type registry, so a component type with such a
        // name could not be reached from overrides.
        if (key == "active") {
          if (ct.value().is_boolean()) ObjectFactory::SetActiveSelf(target, ct.value().get<bool>());
          else ctx.Error("active must be true or false");
          continue;
        }
        if (key == "tag") {
          if (ct.value().is_string()) target->setTag(ct.value().get<std::string>());
          else ctx.Error("tag must be a string");
          continue;
        }
        if (key == "layer") {
          ReadLayer(ct.value(), target);
          continue;
        }
        if (key == "position" || key == "scale") {
          Vector3 v;
          if (FieldTraits<Vector3>::Read(ct.value(), v, ctx)) {
            if (key == "position") target->transform().setLocalPosition(v);
            else target->transform().setLocalScale(v);
          }
          continue;
        }
        if (key == "rotation") {
          Quaternion q;
          if (FieldTraits<Quaternion>::Read(ct.value(), q, ctx)) target->transform().setLocalRotation(q);
          continue;
        }
        const TypeInfo* info = TypeRegistry::Find(key);
        if (!info) {
          ctx.Error("unknown component type \"" + key + "\"");
          continue;
        }
        Component* c = nullptr;
        // An exact type match goes first, and a component of a derived type is accepted only if
        // there is none. In both passes the first match wins, so of two components of one type
        // only the earlier can be changed.
        for (auto& comp : target->components())
          if (&comp->type() == info) {
            c = comp.get();
            break;
          }
        if (!c)
          for (auto& comp : target->components())
            if (comp->type().IsA(*info)) {
              c = comp.get();
              break;
            }
        if (!c) {
          ctx.Error("the object has no " + key + " component in " + what);
          continue;
        }
        if (!ct.value().is_object()) {
          ctx.Error("expected an object of fields");
          continue;
        }
        // Uses the fields of the component found, not of the type named by the key, so a key
        // naming a base type can still set fields of the derived one.
        ReadFields(c->type().fields, c->type().self(c), ct.value(), ctx);
        // Two keys can lead to the same component, one by its exact type and one by a base type;
        // the search keeps it from being validated twice.
        if (std::find(made.begin(), made.end(), c) == made.end()) made.push_back(c);
      }
    }
    // Build goes on to read the entry's own keys, so the place is put back to the entry.
    ctx.objectPath = entryPath;
    ctx.owner = root;
    ctx.field.clear();
  }

  // Runs after the tree is built, because a reference may name an object that comes later in the
  // file. The caller must first set ctx.fileRoot or ctx.sceneRoots. Messages use the place stored
  // with the reference, as ctx has long moved on by now.
  void ResolveRefs() {
    for (auto& p : ctx.pending) {
      Object* target = detail::ResolveObjectPath(p.from, p.path, ctx);
      if (!target) {
        ctx.errors.push_back(p.where + ": dangling reference \"" + p.path + "\"");
        continue;
      }
      std::string error;
      if (p.resolve) {
        if (!p.resolve(target, ctx, error)) ctx.errors.push_back(p.where + ": " + error);
      } else if (!p.assign(target, error)) {
        ctx.errors.push_back(p.where + ": reference \"" + p.path + "\": " + error);
      }
    }
    ctx.pending.clear();
  }

  // Comes after ResolveRefs so that OnValidate sees the references already assigned. A false
  // result counts as an error and refuses the file.
  void Validate() {
    for (Component* c : made) {
      if (!c->OnValidate()) ctx.errors.push_back(ctx.file + ": " + c->gameObject()->path() + ": " + c->type().name +
                                                 ": refused by its validation");
    }
  }
};

// The log gets the first 20 errors and a count of the rest, so 23 errors give 20 lines and "... 3
// more errors". `out`, which may be null, receives the full list.
void ReportErrors(const std::string& what, const std::vector<std::string>& errors, std::vector<std::string>* out) {
  size_t shown = 0;
  for (auto& e : errors) {
    if (shown++ < 20) Log::Error("{}", e);
    if (out) out->push_back(e);
  }
  if (errors.size() > 20) Log::Error("... {} more errors", errors.size() - 20);
  Log::Error("{} refused ({} error{})", what, errors.size(), errors.size() == 1 ? "" : "s");
}

}  // namespace

// Returns null when anything in the file is wrong, with the messages in `errors`. The tree is
// built with no scene and marked as a prototype; Build clones it for each instance.
std::shared_ptr<Template> ContentLoader::BuildTemplate(const std::string& name, const Json& doc,
                                                       const std::string& file, std::vector<std::string>* errors) {
  Builder b;
  b.ctx.file = file;
  b.ctx.assets = &Engine::Get().assets();
  b.prototype = true;
  const bool variant = doc.is_object() && doc.contains("base");
  if (!doc.is_object() || (!doc.contains("root") && !variant)) {
    b.ctx.Error("a template file needs a \"root\" object or a \"base\" template");
    ReportErrors("Template \"" + name + "\"", b.ctx.errors, errors);
    return nullptr;
  }
  // Unknown keys do not end the build here, so a plain template reports them together with the
  // errors of its root.
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "root" && it.key() != "description" && it.key() != "comment" &&
        !(variant && (it.key() == "base" || it.key() == "overrides"))) {
      b.ctx.field = it.key();
      b.ctx.Error(it.key() == "overrides" ? "overrides need a \"base\" template" : "unknown key");
    }
  // A variant is an instance of its base with the file's overrides; "root", when given, adds a
  // name, transform, components or children the way an instance entry does.
  // The root entry is read in place; a variant makes its own instance entry.
  const Json* entryIn = nullptr;
  Json entry = Json::object();
  if (!variant && doc.contains("root")) entryIn = &doc["root"];
  else if (doc.contains("root")) entry = doc["root"];
  if (variant) {
    if (!entry.is_object()) {
      b.ctx.field = "root";
      b.ctx.Error("root must be an object");
    } else if (entry.contains("template")) {
      b.ctx.field = "root.template";
      b.ctx.Error("a variant's root takes its template from \"base\"");
    } else if (entry.contains("overrides") && doc.contains("overrides")) {
      b.ctx.field = "overrides";
      b.ctx.Error("overrides given both in the file and in its root");
    } else {
      // From here a variant is an ordinary instance entry: {"base": "door", "overrides": {...}}
      // becomes {"template": "door", "overrides": {...}}, and Build needs no case of its own for
      // it.
      entry["template"] = doc["base"];
      if (doc.contains("overrides")) entry["overrides"] = doc["overrides"];
    }
    // A variant stops here on any error so far, unknown keys included, before its base is loaded.
    if (!b.ctx.errors.empty()) {
      ReportErrors("Template \"" + name + "\"", b.ctx.errors, errors);
      return nullptr;
    }
  }
  auto root = b.Build(entryIn ? *entryIn : entry, "");
  if (root) {
    b.ctx.fileRoot = root.get();
    b.ResolveRefs();
    b.Validate();
  }
  if (!root || !b.ctx.errors.empty()) {
    ReportErrors("Template \"" + name + "\"", b.ctx.errors, errors);
    return nullptr;
  }
  auto t = std::make_shared<Template>();
  t->name_ = name;
  t->root_ = std::move(root);
  // Includes the clones of nested templates, so an instance of this one is charged its full size
  // by Reserve.
  t->objectCount_ = b.objects;
  return t;
}

// Adds the file's objects to the scene, or none of them: on failure the roots attached so far are
// taken out again and false is returned. Objects that were in the scene before are not touched.
bool ContentLoader::BuildSceneObjects(Scene& scene, const Json& doc, const std::string& file,
                                      std::vector<std::string>* errors) {
  Builder b;
  b.ctx.file = file;
  b.ctx.assets = &Engine::Get().assets();
  b.scene = &scene;
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    b.ctx.Error("a scene file needs an \"objects\" list");
    ReportErrors("Scene \"" + scene.path() + "\"", b.ctx.errors, errors);
    return false;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "objects" && it.key() != "description" && it.key() != "comment") {
      b.ctx.field = it.key();
      b.ctx.Error("unknown key");
    }
  std::vector<Object*> roots;
  for (const Json& e : doc["objects"]) {
    auto o = b.Build(e, "");
    if (o) roots.push_back(ObjectFactory::AttachRoot(&scene, std::move(o)));
  }
  // Set once the loop is done, so a reference in the first object can reach the last root.
  b.ctx.sceneRoots = roots;
  b.ResolveRefs();
  b.Validate();
  if (!b.ctx.errors.empty()) {
    // Detach hands back ownership of the root, and reset frees it with its subtree.
    for (auto r = roots.rbegin(); r != roots.rend(); ++r) ObjectFactory::Detach(*r).reset();
    ReportErrors("Scene \"" + scene.path() + "\"", b.ctx.errors, errors);
    return false;
  }
  return true;
}

// Loads the templates, then the scenes, then the other checkable assets, and returns one list of
// messages; an empty list means nothing was refused. It needs a running Engine, and what it loads
// through the asset database stays cached there.
std::vector<std::string> ContentLoader::CheckAll(const std::string& contentDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> errors;
  auto& assets = Engine::Get().assets();
  auto each = [&](const std::string& folder, const std::string& ext, const std::function<void(const fs::path&)>& fn) {
    fs::path dir = fs::path(contentDir) / folder;
    std::error_code ec;
    // A content folder need not have every kind of asset, so a missing subfolder is not an error.
    if (!fs::is_directory(dir, ec)) return;
    std::vector<fs::path> files;
    for (auto& entry : fs::recursive_directory_iterator(dir, ec))
      if (entry.is_regular_file() && entry.path().extension() == ext) files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes two runs over the same files report in
    // the same order.
    std::sort(files.begin(), files.end());
    for (auto& f : files) fn(f);
  };
  each("templates", ".json", [&](const fs::path& f) {
    std::string name = fs::relative(f, fs::path(contentDir) / "templates").replace_extension().string();
    std::string error;
    if (!assets.Load<Template>(name, &error)) errors.push_back("template " + name + ": " + error);
  });
  each("scenes", ".json", [&](const fs::path& f) {
    Json doc;
    std::string error;
    if (!ReadJsonFile(f.string(), doc, error)) {
      errors.push_back(error);
      return;
    }
    // Each scene is built into a scene of its own, which is emptied again afterwards, so the
    // loaded scenes are not changed by the check.
    Scene scratch;
    std::vector<std::string> errs;
    if (!BuildSceneObjects(scratch, doc, f.string(), &errs)) {
      if (errs.empty()) errs.push_back(f.string() + ": refused");
      errors.insert(errors.end(), errs.begin(), errs.end());
    }
    while (scratch.rootCount() > 0) ObjectFactory::Detach(scratch.rootObjects().back().get()).reset();
  });
  // Asset types registered as checkable bring their own folder and extension, so a new type is
  // covered without a change here.
  for (auto& c : assets.checkable()) {
    each(c.folder, c.extension, [&](const fs::path& f) {
      std::string name = fs::relative(f, fs::path(contentDir) / c.folder).replace_extension().string();
      std::string error;
      if (!assets.LoadByType(c.type, c.kind, name, error))
        errors.push_back(std::string(c.kind) + " " + name + ": " + error);
    });
  }
  return errors;
}

}  // namespace engine
