/*
 * Reads a template reference from JSON by splitting the asset name and loading it from the current
 * asset database. Null or an empty name gives an empty reference.
 */
#include "game/generation/template_ref.h"

#include "engine/core/log.h"
#include "engine/core/json.h"

bool engine::FieldTraits<game::TemplateRef>::Read(const Json& j, game::TemplateRef& out, ReadContext& ctx) {
  out = {};
  if (j.is_null()) return true;
  if (!j.is_string()) return ctx.Error("expected a template name");
  std::string name, error;
  if (!detail::SplitAssetName(j.get<std::string>(), AssetTraits<Template>::kind, name, error)) return ctx.Error(error);
  if (name.empty()) return true;
  AssetDatabase* db = detail::CurrentAssets(ctx);
  if (!db) return ctx.Error("no asset database");
  out.name = name;
  out.asset = db->Load<Template>(name, &error);
  // Logged, not reported through ctx: the read still succeeds, with the name set and the asset
  // null.
  if (!out.asset) Log::Error("{}: template \"{}\" cannot be loaded, that piece is left out: {}", ctx.Where(), name, error);
  return true;
}
