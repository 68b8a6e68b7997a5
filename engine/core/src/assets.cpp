/*
 * Hands out content assets by type and name as shared pointers, so a second request for the same
 * pair gets the cached one. A loader may ask for further assets while it runs, and loading_, the
 * keys being loaded at the moment, tells such nested requests from the outermost. Results prepared
 * beforehand wait in prepared_ until a load takes them. The detail functions read the "kind:name"
 * text by which content files refer to assets.
 */
#include "engine/core/assets.h"

#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"

namespace engine {

void AssetDatabase::Clear() {
  cache_.clear();
  prepared_.clear();
  loading_.clear();
  failedInLoad_.clear();
}

const AssetDatabase::AnyPreparer* AssetDatabase::PreparerOf(std::type_index type) const {
  auto it = preparers_.find(type);
  return it == preparers_.end() ? nullptr : &it->second;
}

std::optional<std::type_index> AssetDatabase::TypeOfKind(const std::string& kind) const {
  auto it = kinds_.find(kind);
  if (it == kinds_.end()) return std::nullopt;
  return it->second;
}

void AssetDatabase::AddPrepared(std::type_index type, const std::string& name, Prepared prepared) {
  if (!prepared.value || cache_.count({type, name})) return;
  prepared_.insert_or_assign({type, name}, std::move(prepared));
}

std::string AssetDatabase::ContentPath(const std::string& relative) const { return contentDir_ + "/" + relative; }

// Rules for a name that becomes part of a path below the content folder. The ".." test is a plain
// text search, so "a..b" is refused as well.
bool AssetDatabase::SafeName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  if (name[0] == '/' || name.find("..") != std::string::npos || name.find('\\') != std::string::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::shared_ptr<void> AssetDatabase::LoadAny(std::type_index type, const char* kind, const std::string& name,
                                             std::string& error) {
  auto key = std::make_pair(type, name);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  if (!SafeName(name)) {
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
  // A request for a key that is still loading means a cycle, as when a loads b and b asks for a;
  // without this test the loaders would call one another without end.
  if (loading_.count(key)) {
    error = std::string(kind) + ":" + name + " refers to itself";
    return nullptr;
  }
  // A complete result goes straight to the cache; an incomplete one stays for the loader to take.
  if (auto p = prepared_.find(key); p != prepared_.end() && p->second.complete) {
    auto asset = std::move(p->second.value);
    prepared_.erase(p);
    cache_[key] = asset;
    return asset;
  }
  loading_[key] = true;
  auto asset = l->second(name, error);
  loading_.erase(key);
  prepared_.erase(key);  // a loader that did not take its prepared start
  // A failure is kept only while an outer load runs, so an asset named many times in it is tried
  // once. When the outermost load ends the list is cleared, and a later request tries again.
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

// With kind "template", "template:door" gives "door"; text without a colon is taken as the name
// itself.
bool SplitAssetName(const std::string& text, const char* kind, std::string& name, std::string& error) {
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
void CollectAssetRefs(const Json& j, std::vector<std::string>& out) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= s.size() || colon > 16) return;
    for (size_t i = 0; i < colon; ++i)
      if (s[i] < 'a' || s[i] > 'z') return;
    out.push_back(s);
  } else if (j.is_array() || j.is_object()) {
    for (const auto& v : j) CollectAssetRefs(v, out);
  }
}
}  // namespace detail

}  // namespace engine
