// CPU-side triangle meshes, shared by the renderer (which uploads them) and physics (which
// collides with them). The procedural recipes that make meshes (box, cylinder, capsule, sphere,
// torus, extrusion, combination) and the "mesh:" asset loader live in engine/render.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/math/math.h"

namespace engine {

class Mesh {
 public:
  std::string name;
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;    // empty or one per position
  std::vector<Vector2> uvs;        // empty or one per position
  std::vector<Color> colors;       // empty or one per position
  std::vector<uint32_t> indices;   // triangles, clockwise seen from the front (left-handed)

  // Recomputes bounds and bumps version (the renderer re-uploads when version changes).
  void MarkChanged();
  const Bounds& bounds() const { return bounds_; }
  uint32_t version() const { return version_; }
  size_t triangleCount() const { return arraysReleased_ ? releasedTriangles_ : indices.size() / 3; }
  // Flat or smooth normals from the triangles.
  void RecalculateNormals();
  // Appends another mesh transformed by `m` (for combined meshes).
  void Append(const Mesh& other, const Matrix4& m, const Color* tint = nullptr);
  // Gives back the arrays' spare capacity (a finished mesh that is built by appending).
  void ShrinkToFit();

  // The arrays once a GPU holds the mesh. A GPU device calls ArraysUploaded after it has made its
  // copy; the mesh then frees its arrays (keeping name, bounds, version and triangle count) if it
  // can make them again (setRemake: a recipe file builds the same mesh again) or if nothing but
  // drawing reads it (setDrawnOnly). Code that reads the arrays of a mesh it did not make itself
  // calls EnsureArrays first; that brings them back if they went, and keeps them from then on.
  // Without either setting (the default) the arrays always stay.
  using Remake = std::function<bool(Mesh& into)>;  // fills the arrays of an empty mesh
  void setRemake(Remake f) { remake_ = std::move(f); }
  void setDrawnOnly(bool drawnOnly) { drawnOnly_ = drawnOnly; }
  void ArraysUploaded();
  // False (with an error logged) if the arrays went and cannot be made again. Logically const:
  // the mesh is the same before and after, only its CPU copy comes back.
  bool EnsureArrays() const;
  bool arraysReleased() const { return arraysReleased_; }

 private:
  Bounds bounds_;
  uint32_t version_ = 0;
  Remake remake_;
  bool drawnOnly_ = false;
  bool keepArrays_ = false;      // a reader needed them once: they stay
  bool arraysReleased_ = false;
  size_t releasedTriangles_ = 0;
};

template <>
struct AssetTraits<Mesh> {
  static constexpr const char* kind = "mesh";
};

}  // namespace engine
