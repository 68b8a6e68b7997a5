// CPU-side triangle meshes, shared by the renderer (which uploads them) and physics (which
// collides with them). The procedural recipes that make meshes (box, cylinder, capsule, sphere,
// torus, extrusion, combination) and the "mesh:" asset loader live in engine/render.
#pragma once

#include <cstdint>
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
  size_t triangleCount() const { return indices.size() / 3; }
  // Flat or smooth normals from the triangles.
  void RecalculateNormals();
  // Appends another mesh transformed by `m` (for combined meshes).
  void Append(const Mesh& other, const Matrix4& m, const Color* tint = nullptr);

 private:
  Bounds bounds_;
  uint32_t version_ = 0;
};

template <>
struct AssetTraits<Mesh> {
  static constexpr const char* kind = "mesh";
};

}  // namespace engine
