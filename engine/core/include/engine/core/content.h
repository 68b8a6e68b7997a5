// Content files: scenes and templates as JSON under content/.
//
// A scene file: {"description": "...", "objects": [entry, ...]}
// A template file: {"description": "...", "root": entry}
// An entry: {"name", "tag", "layer" (name or index), "active", "position", "rotation" (Euler
//   degrees), "scale", "components": [{"type": "Spring", "enabled": true, <fields>...}],
//   "children": [entry, ...], "template": "Name" (start from that template's clone)}
// A variant template file: {"base": "template:Block", "overrides": {...}, "root": entry (optional:
//   a name, transform, added components or children)}: the base's tree with the overrides applied.
// Overrides (in a variant file or on an instance entry that names a "template") are keyed by
//   child path ("." is the root) and then by component type (the first component of that type or
//   of a type derived from it) or by one of "active", "tag", "layer", "position", "rotation",
//   "scale":
//     {"template": "template:Block", "overrides": {".": {"EndBlock": {"m_multiplier": 3}},
//                                                  "Model/Gem": {"active": false}}}
//   Fields are read like any field (a list replaces the whole list, a struct changes the keys it
//   names; references are paths from the overridden component's object); a child, component or
//   field the template lacks refuses the file. Components an override touches are validated again.
// One file builds at most ContentLoader::kMaxObjects objects, counting every object of the
// templates it instances: templates instanced inside one another multiply (ten instances of a
// template of ten instances of ...), and a file past the limit is refused with the entry that
// crossed it, before its objects are made.
// Field references are object paths relative to the component's object ("Model/LeftArm",
// "..", "/Root/Child" from the file's root). Loading refuses the whole file, with the file and
// object path, on an unknown type, an unknown field, a wrong value type or a dangling reference.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace engine {

class Scene;

// A loaded template: a prototype object tree that never becomes active, cloned by Instantiate.
class Template {
 public:
  ~Template();
  const std::string& name() const { return name_; }
  Object* root() const { return root_.get(); }
  // Objects in the prototype tree, the root included.
  size_t objectCount() const { return objectCount_; }

 private:
  friend class ContentLoader;
  std::string name_;
  std::unique_ptr<Object> root_;
  size_t objectCount_ = 0;
};

template <>
struct AssetTraits<Template> {
  static constexpr const char* kind = "template";
};

class ContentLoader {
 public:
  // The most objects one scene or template file may build (its own and its templates' together).
  static constexpr size_t kMaxObjects = 100000;
  // Reads and parses a file with size limits; false with a logged reason on failure.
  static bool ReadJsonFile(const std::string& path, Json& out, std::string& error, size_t maxBytes = 16 << 20);
  // Builds a template's prototype from a parsed file; null (errors logged) when refused.
  static std::shared_ptr<Template> BuildTemplate(const std::string& name, const Json& doc, const std::string& file,
                                                 std::vector<std::string>* errors = nullptr);
  // Builds a scene's objects (not yet active) from a parsed file into `scene`; false when refused
  // (nothing is left in the scene then).
  static bool BuildSceneObjects(Scene& scene, const Json& doc, const std::string& file,
                                std::vector<std::string>* errors = nullptr);
  // Loads every scene and template under the content folder; returns the errors found (the
  // content checker test).
  static std::vector<std::string> CheckAll(const std::string& contentDir);
};

}  // namespace engine
