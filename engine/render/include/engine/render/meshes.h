// Procedural meshes: recipes that build engine::Mesh (CPU data shared with physics), and the
// "mesh:" asset loader.
//
// Every recipe makes outward normals, clockwise triangles seen from outside (left-handed), UVs
// and is centred on the origin unless it says otherwise. Built-in names for the loader:
//   "box"/"cube" 1 x 1 x 1 · "sphere" radius 0.5 · "cylinder" radius 0.5, height 2 ·
//   "capsule" radius 0.5, height 2 · "torus" radii 0.5 / 0.15 · "plane" 10 x 10 facing +Y ·
//   "quad" 1 x 1 facing -Z (towards a default camera).
// Recipe files content/meshes/<name>.json hold one part or {"parts": [...]} (a combined mesh):
//   {"shape": "box", "size": [x, y, z]}
//   {"shape": "sphere", "radius": r, "segments": 24, "rings": 16}
//   {"shape": "cylinder", "radius": r, "height": h, "segments": 24}  (or "radiusTop"/"radiusBottom")
//   {"shape": "capsule", "radius": r, "height": h, "segments": 16}
//   {"shape": "torus", "radius": R, "tube": r, "segments": 32, "sides": 12}
//   {"shape": "extrude", "profile": [[x, y], ...], "path": [[x, y, z], ...], "closed": false, "caps": true}
//   {"shape": "mesh", "mesh": "other recipe name"}
// and each part may carry "position", "rotation" (Euler degrees), "scale" and "color" (vertex
// colour, multiplied by the material colour). Bad recipes are logged and refused with the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"  // before assets.h, which needs Object complete
#include "engine/core/mesh.h"
#include "engine/math/math.h"

namespace engine {

class AssetDatabase;

namespace MeshRecipes {
std::shared_ptr<Mesh> Box(const Vector3& size = Vector3(1));
std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
std::shared_ptr<Mesh> Cylinder(float radiusBottom = 0.5f, float radiusTop = 0.5f, float height = 2, int segments = 24);
std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2, int segments = 16);
std::shared_ptr<Mesh> Torus(float radius = 0.5f, float tube = 0.15f, int segments = 32, int sides = 12);
std::shared_ptr<Mesh> Plane(float width = 10, float depth = 10);
std::shared_ptr<Mesh> Quad(float width = 1, float height = 1);
// Sweeps a closed 2D profile (x right, y up in the path's frame, counter-clockwise seen from the
// path's end looking back) along a 3D path. closedPath joins the path's end to its start;
// caps closes the two ends of an open path.
std::shared_ptr<Mesh> Extrude(const std::vector<Vector2>& profile, const std::vector<Vector3>& path,
                              bool closedPath = false, bool caps = true);
// A built-in name ("box", ...) or null.
std::shared_ptr<Mesh> BuiltIn(const std::string& name);
// Builds from a recipe (see above); null with `error` when malformed. `assets` resolves
// {"shape": "mesh"} parts (may be null). `detail` below 1 makes a coarser version: every round
// part's segments, rings and sides scaled by it (at least 6 x 4 for a sphere, 6 for a cylinder, 8
// for a capsule, 8 x 4 for a torus); `facetError` (may be null) receives how far the round parts'
// facets cut into their true surfaces at most, in the recipe's units after its scales.
std::shared_ptr<Mesh> FromJson(const nlohmann::json& j, AssetDatabase* assets, std::string& error, float detail = 1,
                               float* facetError = nullptr);

// A coarser version of a mesh, drawn in its place where it is small on the screen.
struct DetailLevel {
  std::shared_ptr<Mesh> mesh;
  float facetError = 0;  // in the mesh's units (see FromJson)
};
// FromJson as written, carrying its coarser versions (half and a quarter of the detail; one is
// kept only with at most 70% of the triangles of the finer one before it).
std::shared_ptr<Mesh> FromJsonWithCoarserVersions(const nlohmann::json& j, AssetDatabase* assets, std::string& error);
// The coarser versions `m` carries, finest first; null for a mesh made any other way or changed
// since it was built.
const std::vector<DetailLevel>* CoarserVersionsOf(const std::shared_ptr<Mesh>& m);
// Which version to draw, 0 for the mesh itself or 1 + an index into `coarser`: the coarsest whose
// facets stray less than a pixel at `pixelsPerUnit` (screen pixels per unit of the mesh at its
// nearest point). A version coarser than `current` must stray under 0.8 pixels before it is
// taken, so an object at the edge does not switch back and forth.
int ChooseDetail(const std::vector<DetailLevel>& coarser, float pixelsPerUnit, int current);
}  // namespace MeshRecipes

}  // namespace engine
