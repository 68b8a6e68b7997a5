// Assets: content loaded by typed name and cached for the engine's lifetime.
//
// A module registers a loader per asset type (meshes, materials, sprites, clips, ...); the core
// registers templates. Fields of type AssetRef<T> read "kind:name" (or just "name") strings and
// are resolved when the file loads, so a missing asset refuses the file with its path.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    kinds_.insert_or_assign(AssetTraits<T>::kind, std::type_index(typeid(T)));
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

  // What a worker made ahead of an asset's load: the asset itself (`complete`) or what its
  // loader starts from (a parsed file, see TakePrepared), and the "kind:name" references found in
  // its file, which will be loaded with it.
  struct Prepared {
    std::shared_ptr<void> value;
    bool complete = false;
    std::vector<std::string> refs;
  };
  using AnyPreparer = std::function<Prepared(const std::string& name)>;
  // The part of a type's loading that may run on a worker thread: reading and decoding, with no
  // engine state and no other asset. An empty `value` leaves the whole load to the loader, which
  // then reports what is wrong as it always does.
  template <typename T>
  void RegisterPreparer(AnyPreparer prepare) {
    preparers_.insert_or_assign(std::type_index(typeid(T)), std::move(prepare));
  }
  // The preparer of a type (copy it to run it on a worker), or null.
  const AnyPreparer* PreparerOf(std::type_index type) const;
  // The type registered for a kind ("sprite"), if any.
  std::optional<std::type_index> TypeOfKind(const std::string& kind) const;
  bool IsCached(std::type_index type, const std::string& name) const { return cache_.count({type, name}) > 0; }
  bool HasCompletePrepared(std::type_index type, const std::string& name) const {
    auto it = prepared_.find({type, name});
    return it != prepared_.end() && it->second.complete;
  }
  // Whether a name is one a load accepts (no path out of the content folder).
  static bool SafeName(const std::string& name);
  // Hands a worker's result to the next load of that asset (main thread). A complete one becomes
  // the asset then; any other is there for the loader's TakePrepared.
  void AddPrepared(std::type_index type, const std::string& name, Prepared prepared);
  // For a loader: the starting point a preparer made for this asset, or null (load from the file).
  template <typename T, typename P>
  std::shared_ptr<P> TakePrepared(const std::string& name) {
    auto it = prepared_.find({std::type_index(typeid(T)), name});
    if (it == prepared_.end()) return nullptr;
    auto p = std::static_pointer_cast<P>(it->second.value);
    prepared_.erase(it);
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
  std::map<std::string, std::type_index> kinds_;
  std::map<std::type_index, AnyPreparer> preparers_;
  std::map<std::pair<std::type_index, std::string>, Prepared> prepared_;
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
// Appends every string of `j` that reads "kind:name" (a lower-case kind) to `out`.
void CollectAssetRefs(const Json& j, std::vector<std::string>& out);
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
