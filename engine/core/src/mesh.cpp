/*
 * Keeps a mesh's vertex and index arrays together with the bounds and version derived from them.
 * Edits end in MarkChanged, which refreshes both. After an upload ArraysUploaded may free the
 * arrays, and EnsureArrays brings them back through remake_ before anyone reads them again.
 */
#include "engine/core/mesh.h"

#include "engine/core/log.h"

namespace engine {

void Mesh::MarkChanged() {
  // An empty mesh gets default bounds, since there is no positions[0] to start the minimum and
  // maximum from.
  if (positions.empty()) {
    bounds_ = Bounds();
  } else {
    Vector3 mn = positions[0], mx = positions[0];
    for (auto& p : positions) {
      mn = glm::min(mn, p);
      mx = glm::max(mx, p);
    }
    bounds_ = Bounds::MinMax(mn, mx);
  }
  ++version_;
  arraysReleased_ = false;  // whoever changed it filled the arrays again
}

void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), Vector3(0));
  // A trailing incomplete triple is skipped: with 7 indices the loop runs for i = 0 and 3, then
  // stops because 6 + 2 is not below 7.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const Vector3& a = positions[indices[i]];
    const Vector3& b = positions[indices[i + 1]];
    const Vector3& c = positions[indices[i + 2]];
    // Clockwise winding seen from the front in a left-handed system: (b - a) x (c - a) points out.
    Vector3 n = glm::cross(b - a, c - a);
    // The cross product is left unnormalized, so its length, twice the triangle's area, makes
    // large triangles weigh more in a shared vertex's normal.
    normals[indices[i]] += n;
    normals[indices[i + 1]] += n;
    normals[indices[i + 2]] += n;
  }
  for (auto& n : normals) n = Vec3::Normalized(n);
  MarkChanged();
}

void Mesh::Append(const Mesh& other, const Matrix4& m, const Color* tint) {
  other.EnsureArrays();
  uint32_t base = static_cast<uint32_t>(positions.size());
  // The inverse transpose keeps normals perpendicular to their surface under non-uniform scale.
  glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
  bool wantNormals = !normals.empty() || base == 0;
  bool wantUvs = !uvs.empty() || base == 0;
  bool wantColors = !colors.empty() || base == 0 || tint;
  // Vertices that had no colour become white, so colors[i] still belongs to positions[i].
  if (wantColors && colors.size() < base) colors.resize(base, Color::White());
  for (size_t i = 0; i < other.positions.size(); ++i) {
    positions.push_back(MultiplyPoint(m, other.positions[i]));
    if (wantNormals) normals.push_back(i < other.normals.size() ? Vec3::Normalized(nm * other.normals[i]) : Vec3::up);
    if (wantUvs) uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vector2(0));
    if (wantColors) {
      Color c = i < other.colors.size() ? other.colors[i] : Color::White();
      colors.push_back(tint ? c * *tint : c);
    }
  }
  // With 4 vertices already present, index 2 of the other mesh becomes 6.
  for (uint32_t idx : other.indices) indices.push_back(base + idx);
  MarkChanged();
}

void Mesh::ShrinkToFit() {
  positions.shrink_to_fit();
  normals.shrink_to_fit();
  uvs.shrink_to_fit();
  colors.shrink_to_fit();
  indices.shrink_to_fit();
}

void Mesh::ArraysUploaded() {
  if (arraysReleased_ || keepArrays_ || !(remake_ || drawnOnly_)) return;
  releasedTriangles_ = indices.size() / 3;
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<Vector3>().swap(positions);
  std::vector<Vector3>().swap(normals);
  std::vector<Vector2>().swap(uvs);
  std::vector<Color>().swap(colors);
  std::vector<uint32_t>().swap(indices);
  arraysReleased_ = true;
}

bool Mesh::EnsureArrays() const {
  Mesh& self = const_cast<Mesh&>(*this);
  // Once someone has asked for the arrays, ArraysUploaded no longer frees them.
  self.keepArrays_ = true;
  if (!arraysReleased_) return true;
  Mesh made;
  if (!remake_ || !remake_(made)) {
    Log::Error("Mesh \"{}\": its vertex arrays were freed once it was uploaded and cannot be made again", name);
    return false;
  }
  const bool same = made.indices.size() / 3 == releasedTriangles_;
  self.positions = std::move(made.positions);
  self.normals = std::move(made.normals);
  self.uvs = std::move(made.uvs);
  self.colors = std::move(made.colors);
  self.indices = std::move(made.indices);
  self.arraysReleased_ = false;
  // Made from a source that changed meanwhile: a new shape, uploaded and collided with anew.
  if (!same) self.MarkChanged();
  return true;
}

}  // namespace engine
