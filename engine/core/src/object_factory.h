// Internal construction helpers shared by cloning and content loading.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace engine {

class ObjectFactory {
 public:
  // A new object that is not attached anywhere and not active in the hierarchy.
  static std::unique_ptr<Object> NewObject(std::string name, Scene* scene, bool prototype);
  static Object* AttachChild(Object* parent, std::unique_ptr<Object> child);
  static Object* AttachRoot(Scene* scene, std::unique_ptr<Object> root);
  // A new component on `o` without lifecycle calls (content loading and cloning).
  static Component* NewComponent(Object* o, const TypeInfo& type);
  static std::unique_ptr<Object> CloneTree(const Object& src, Scene* scene, bool prototype, RemapContext& map,
                                           std::vector<Component*>& made);
  static void Remap(std::vector<Component*>& made, const RemapContext& map);
  static void SetSceneRecursive(Object* o, Scene* s);
  static void SetActiveSelf(Object* o, bool active) { o->activeSelf_ = active; }
  static void SetEnabledRaw(Component* c, bool enabled);
  static std::unique_ptr<Object> Detach(Object* o);
};

}  // namespace engine
