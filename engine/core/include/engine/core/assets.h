// Assets: content loaded by typed name and cached for the engine's lifetime.
//
// A module registers a loader per asset type (meshes, materials, sprites, clips, ...); the core
// registers templates. Fields of type AssetRef<T> read "kind:name" (or just "name") strings and
// are resolved when the file loads, so a missing asset refuses the file with its path.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/reflect.h"

namespace engine {

// Specialise for each asset type: static constexpr const char* kind = "mesh";
template <typename T>
struct AssetTraits;

class AssetDatabase {
 public:
  using AnyLoader = std::function<std::shared_ptr<void>(const std::string& name, std::string& error)>;

  // `folder` and `extension` (e.g. "meshes", ".json") let the content checker load every file of
  // that kind; leave them empty for assets that are not files.
  template <typename T>
  void RegisterLoader(std::function<std::shared_ptr<T>(const std::string& name, std::string& error)> loader,
                      std::string folder = {}, std::string extension = {}) {
    loaders_[typeid(T)] = [loader](const std::string& n, std::string& e) -> std::shared_ptr<void> {
      return loader(n, e);
    };
    // Registering again (a module's types are registered by its subsystem and by tools) replaces.
    std::erase_if(checkable_, [](const Checkable& c) { return c.type == typeid(T); });
    if (!folder.empty()) checkable_.push_back({typeid(T), AssetTraits<T>::kind, std::move(folder), std::move(extension)});
  }
  struct Checkable {
    std::type_index type;
    const char* kind;
    std::string folder, extension;
  };
  const std::vector<Checkable>& checkable() const { return checkable_; }
  // Loads an asset by type id (the content checker); null with `error` on failure.
  std::shared_ptr<void> LoadByType(std::type_index type, const char* kind, const std::string& name, std::string& error) {
    return LoadAny(type, kind, name, error);
  }
  template <typename T>
  bool HasLoader() const {
    return loaders_.count(typeid(T)) > 0;
  }
  // Loaded once and cached; null (with `error` set) when it cannot be loaded.
  template <typename T>
  std::shared_ptr<T> Load(const std::string& name, std::string* error = nullptr) {
    std::string err;
    auto p = std::static_pointer_cast<T>(LoadAny(typeid(T), AssetTraits<T>::kind, name, err));
    if (error) *error = err;
    return p;
  }
  // Adds an asset made in code (e.g. a generated mesh) under a name.
  template <typename T>
  void Add(const std::string& name, std::shared_ptr<T> asset) {
    cache_[{std::type_index(typeid(T)), name}] = std::move(asset);
  }
  void Clear();

  // Path of a content file: <contentDir>/<relative>.
  std::string ContentPath(const std::string& relative) const;
  void SetContentDir(std::string dir) { contentDir_ = std::move(dir); }
  const std::string& contentDir() const { return contentDir_; }

 private:
  std::shared_ptr<void> LoadAny(std::type_index type, const char* kind, const std::string& name, std::string& error);
  std::string contentDir_;
  std::map<std::type_index, AnyLoader> loaders_;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache_;
  std::map<std::pair<std::type_index, std::string>, bool> loading_;  // cycle guard
  // Failures of assets loaded while another one loads, kept until the outermost load ends: a
  // template referred to many times (or through many paths) that cannot load is tried once.
  std::map<std::pair<std::type_index, std::string>, std::string> failedInLoad_;
  std::vector<Checkable> checkable_;
};

// A typed asset name plus the loaded asset. Copying shares the asset.
template <typename T>
struct AssetRef {
  std::string name;
  std::shared_ptr<T> asset;
  T* get() const { return asset.get(); }
  T* operator->() const { return asset.get(); }
  explicit operator bool() const { return asset != nullptr; }
};

namespace detail {
AssetDatabase* CurrentAssets(ReadContext& ctx);
bool SplitAssetName(const std::string& text, const char* kind, std::string& name, std::string& error);
}  // namespace detail

template <typename T>
struct FieldTraits<AssetRef<T>> {
  static const char* Name() { return AssetTraits<T>::kind; }
  static bool Read(const Json& j, AssetRef<T>& out, ReadContext& ctx) {
    out = {};
    std::string name, error;
    const int kind = detail::ReadAssetName(j, AssetTraits<T>::kind, name, ctx);
    if (kind != 2) return kind == 1;
    AssetDatabase* db = detail::CurrentAssets(ctx);
    if (!db) return ctx.Error("no asset database");
    out.name = name;
    out.asset = db->template Load<T>(name, &error);
    if (!out.asset) return ctx.Error("dangling asset reference " + std::string(AssetTraits<T>::kind) + ":" + name + ": " + error);
    return true;
  }
  static void Remap(AssetRef<T>&, const RemapContext&) {}
};

}  // namespace engine
