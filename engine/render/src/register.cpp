#include <algorithm>

#include "engine/core/object.h"  // first: assets.h and reflect.h need Object complete
#include "engine/core/assets.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/meshes.h"
#include "engine/render/module.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "engine/core/json.h"

namespace engine {

namespace {
// Asset names become file names: letters, digits, '_', '-', '.', and '/' between safe parts.
bool SafeName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name.front() == '/' || name.back() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    start = end + 1;
  }
  return true;
}

// Whether a recipe (already checked by building it) uses another mesh by name.
bool NamesAMesh(const Json& j) {
  if (!j.is_object()) return false;
  auto shape = j.find("shape");
  if (shape != j.end() && shape->is_string() && *shape == "mesh") return true;
  auto parts = j.find("parts");
  if (parts != j.end() && parts->is_array())
    for (const Json& p : *parts)
      if (NamesAMesh(p)) return true;
  return false;
}

// A mesh from its recipe file; null with `error` when it cannot be made. Without `assets` (on a
// worker) a recipe that names another mesh fails and is left to the loader.
std::shared_ptr<Mesh> MeshFromFile(const std::string& contentDir, const std::string& name, AssetDatabase* assets,
                                   std::string& error) {
  if (!SafeName(name)) {
    error = "not a valid mesh name";
    return nullptr;
  }
  std::string path = contentDir + "/meshes/" + name + ".json";
  Json j;
  if (!ContentLoader::ReadJsonFile(path, j, error, 4 << 20)) return nullptr;
  auto m = MeshRecipes::FromJsonWithCoarserVersions(j, assets, error);
  if (!m) {
    error = path + ": " + error;
    return nullptr;
  }
  m->name = name;
  // Its arrays may go once a GPU has it: the file makes them again for a later reader (a
  // collider, a fracture). Not for recipes that name other meshes: those need the database.
  if (!NamesAMesh(j))
    m->setRemake([path, name](Mesh& into) {
      std::string error;
      Json again;
      std::shared_ptr<Mesh> made;
      if (ContentLoader::ReadJsonFile(path, again, error, 4 << 20)) made = MeshRecipes::FromJson(again, nullptr, error);
      if (!made) {
        Log::Error("Mesh \"{}\" cannot be made again: {}", name, error);
        return false;
      }
      into = std::move(*made);
      return true;
    });
  return m;
}
}  // namespace

void RegisterRenderTypes(Engine& engine) {
  TypeRegistry::Register<Camera>();
  TypeRegistry::Register<MeshRenderer>();
  TypeRegistry::Register<Light>();
  TypeRegistry::Register<SceneRenderSettings>();
  TypeRegistry::Register<ParticleSystem>();

  AssetDatabase* db = &engine.assets();
  db->RegisterLoader<Mesh>(
      [db](const std::string& name, std::string& error) -> std::shared_ptr<Mesh> {
        if (auto m = MeshRecipes::BuiltIn(name)) return m;
        return MeshFromFile(db->contentDir(), name, db, error);
      },
      "meshes", ".json");
  // Recipes that name no other mesh are built on a worker by a warm-up; the rest, and any that
  // fail there, are left to the loader above.
  db->RegisterPreparer<Mesh>([dir = db->contentDir()](const std::string& name) {
    AssetDatabase::Prepared p;
    if (MeshRecipes::BuiltIn(name)) return p;
    std::string error;
    p.value = MeshFromFile(dir, name, nullptr, error);
    p.complete = true;
    return p;
  });
  db->RegisterLoader<Material>(
      [db](const std::string& name, std::string& error) -> std::shared_ptr<Material> {
        if (name == "default") {
          auto m = std::make_shared<Material>();
          m->setName(name);
          return m;
        }
        if (!SafeName(name)) {
          error = "not a valid material name";
          return nullptr;
        }
        std::string path = db->ContentPath("materials/" + name + ".json");
        Json j;
        if (!ContentLoader::ReadJsonFile(path, j, error, 1 << 20)) return nullptr;
        auto m = std::make_shared<Material>();
        if (!Material::FromJson(j, *m, db, error)) {
          error = path + ": " + error;
          return nullptr;
        }
        m->setName(name);
        return m;
      },
      "materials", ".json");
  db->RegisterLoader<Texture2D>([db](const std::string& name, std::string& error) -> std::shared_ptr<Texture2D> {
    if (!SafeName(name)) {
      error = "not a valid texture name";
      return nullptr;
    }
    std::string base = db->ContentPath("textures/" + name);
    bool hasExt = name.size() > 4 && (name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".jpeg"));
    return Texture2D::LoadFile(hasExt ? base : base + ".png", &error);
  });
}

}  // namespace engine
