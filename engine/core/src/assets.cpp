/*
 * Loads assets through one loader per C++ type and caches the results by type and name. A request
 * tries the cache first, then checks the name, the loader and the failures remembered so far
 * before it runs the loader. Loaders may come back here for other assets, so the keys being loaded
 * are tracked.
 */
#include "engine/core/assets.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

void AssetDatabase::Clear() {
  cache_.clear();
  loading_.clear();
  failedInLoad_.clear();
}

std::string AssetDatabase::ContentPath(const std::string& relative) const { return contentDir_ + "/" + relative; }

namespace {
bool SafeAssetName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  if (name[0] == '/' || name.find("..") != std::string::npos || name.find('\\') != std::string::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}
}  // namespace

std::shared_ptr<void> AssetDatabase::LoadAny(std::type_index type, const char* kind, const std::string& name,
                                             std::string& error) {
  auto key = std::make_pair(type, name);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  if (!SafeAssetName(name)) {
    error = "\"" + name + "\" is not a valid asset name";
    return nullptr;
  }
  auto l = loaders_.find(type);
  if (l == loaders_.end()) {
    error = std::string("no loader for ") + kind + " assets";
    return nullptr;
  }
  if (auto f = failedInLoad_.find(key); f != failedInLoad_.end()) {
    error = f->second;
    return nullptr;
  }
  if (loading_.count(key)) {
    error = std::string(kind) + ":" + name + " refers to itself";
    return nullptr;
  }
  // Marked before the loader runs: if A loads B and B asks for A, that second request finds the
  // key and fails instead of recursing forever.
  loading_[key] = true;
  auto asset = l->second(name, error);
  loading_.erase(key);
  // A failure is remembered only while an outer load is running, so a broken asset used twice by
  // one parent is tried once. When the outermost load ends the list is emptied, and a later
  // request tries again.
  if (asset) cache_[key] = asset;
  else if (!loading_.empty()) failedInLoad_[key] = error;
  if (loading_.empty()) failedInLoad_.clear();
  return asset;
}

namespace detail {
AssetDatabase* CurrentAssets(ReadContext& ctx) {
  if (ctx.assets) return ctx.assets;
  Engine* e = Engine::TryGet();
  return e ? &e->assets() : nullptr;
}

bool SplitAssetName(const std::string& text, const char* kind, std::string& name, std::string& error) {
  // Only the first colon splits, so "kind:a:b" gives the name "a:b"; text without a colon is taken
  // whole as the name.
  size_t colon = text.find(':');
  if (colon == std::string::npos) {
    name = text;
    return true;
  }
  std::string k = text.substr(0, colon);
  if (k != kind) {
    error = "expected a " + std::string(kind) + " reference, got \"" + text + "\"";
    return false;
  }
  name = text.substr(colon + 1);
  return true;
}
}  // namespace detail

}  // namespace engine
