// TemplateRef: a template named in a scene ("template:Rose") that the scene does not depend on.
// Unlike AssetRef<Template>, a template that cannot be loaded does not refuse the file: the
// field stays empty, the load failure is logged once with the field, and the code that clones it
// logs and skips that piece. The level scene names templates that other work provides, and a
// level with a piece missing must still load.
#pragma once

#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/content.h"
#include "engine/core/reflect.h"

namespace game {

struct TemplateRef {
  std::string name;
  std::shared_ptr<engine::Template> asset;
  engine::Template* get() const { return asset.get(); }
  explicit operator bool() const { return asset != nullptr; }
};

}  // namespace game

template <>
struct engine::FieldTraits<game::TemplateRef> {
  static const char* Name() { return "template"; }
  static bool Read(const Json& j, game::TemplateRef& out, ReadContext& ctx);
  static void Remap(game::TemplateRef&, const RemapContext&) {}
};
