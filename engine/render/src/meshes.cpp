// Procedural mesh recipes. Each builder emits positions, outward normals and UVs; the winding is
// then made clockwise-from-outside by FixWinding, which flips any triangle whose geometric normal
// disagrees with its vertex normals — so the builders only have to get the normals right.
#include "engine/render/meshes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/json.h"

namespace engine::MeshRecipes {

namespace {
constexpr float kPi = Mathf::PI;

// Needs a normal for every vertex that a triangle uses. For points (0,0,0), (1,0,0), (0,0,1) with
// normals up, the cross product is (0,-1,0), which opposes them, so the last two indices are
// swapped. A dot product of zero leaves the triangle alone.
void FixWinding(Mesh& m) {
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
    Vector3 g = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    Vector3 n = m.normals[a] + m.normals[b] + m.normals[c];
    if (glm::dot(g, n) < 0) std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}

// Last step of the builders: it takes over the mesh, so vertices, normals and indices must be
// complete before the call.
std::shared_ptr<Mesh> Finish(Mesh&& m, const char* name) {
  FixWinding(m);
  m.name = name;
  m.MarkChanged();
  return std::make_shared<Mesh>(std::move(m));
}

// The three arrays grow together, so one index is valid in all of them. The returned index is that
// of the new vertex.
uint32_t AddVertex(Mesh& m, const Vector3& p, const Vector3& n, const Vector2& uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  return static_cast<uint32_t>(m.positions.size() - 1);
}

// Splits the quad along its a-c diagonal. The corners must follow the outline in order; either
// direction will do, because FixWinding settles the winding later.
void AddQuad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// A grid of (cols + 1) x (rows + 1) vertices made by `f(u, v, pos, normal)`, quads between them.
template <typename F>
void Grid(Mesh& m, int cols, int rows, F f) {
  // Indices are offset by the vertices already present, so a grid can be added to a mesh that is
  // not empty.
  uint32_t base = static_cast<uint32_t>(m.positions.size());
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) {
      // Both loops include their end value, so u and v reach exactly 1. On round shapes the last
      // column repeats the positions of the first, which lets the texture run from 0 to 1 without
      // jumping back at the seam.
      float u = static_cast<float>(c) / cols, v = static_cast<float>(r) / rows;
      Vector3 p, n;
      f(u, v, p, n);
      AddVertex(m, p, n, {u, v});
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // A row holds cols + 1 vertices. With cols = 4 the first quad uses 0, 1, 6 and 5.
      uint32_t i0 = base + r * (cols + 1) + c;
      AddQuad(m, i0, i0 + 1, i0 + cols + 2, i0 + cols + 1);
    }
}

// Removes degenerate triangles (the poles of spheres and capsules).
void DropDegenerate(Mesh& m) {
  // Only indices are filtered; vertices that lose their triangles stay in the mesh, so other
  // indices remain valid.
  std::vector<uint32_t> out;
  out.reserve(m.indices.size());
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vector3 &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]], &c = m.positions[m.indices[i + 2]];
    // The cross product's length is twice the area and grows with the square of the size.
    // Comparing it with the longest edge squared makes the test independent of scale, and the
    // strict comparison also drops triangles whose three points coincide.
    float longest = std::max({glm::length(b - a), glm::length(c - a), glm::length(c - b)});
    if (glm::length(glm::cross(b - a, c - a)) > 1e-6f * longest * longest) out.insert(out.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
  }
  m.indices.swap(out);
}

// Builds a flat fan facing up or down according to ny, with vertices of its own so that the edge
// to a neighbouring wall stays sharp.
void Disc(Mesh& m, float radius, float y, float ny, int segments) {
  uint32_t center = AddVertex(m, {0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
  // The rim has segments + 1 vertices, the last repeating the first, so first + i + 1 needs no
  // wrap-around.
  uint32_t first = static_cast<uint32_t>(m.positions.size());
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * kPi * i / segments;
    Vector3 p(std::cos(a) * radius, y, std::sin(a) * radius);
    AddVertex(m, p, {0, ny, 0}, {0.5f + std::cos(a) * 0.5f, 0.5f + std::sin(a) * 0.5f});
  }
  for (int i = 0; i < segments; ++i) m.indices.insert(m.indices.end(), {center, first + i, first + i + 1});
}
}  // namespace

std::shared_ptr<Mesh> Box(const Vector3& size) {
  Mesh m;
  // The absolute value makes a negative size give the same box as a positive one.
  Vector3 h = glm::abs(size) * 0.5f;
  const Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vector3& n : axes) {
    // Picks an axis that is not parallel to n, so the cross product below is a unit vector and s
    // and t span the face.
    Vector3 t = std::abs(n.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    Vector3 s = glm::cross(n, t);
    uint32_t i[4];
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      // The bracket is a corner of a cube from -1 to 1, which h then scales. For size (2, 4, 6),
      // the first corner of the +x face is (1, -1, -1) * (1, 2, 3) = (1, -2, -3). Faces do not
      // share vertices, which keeps their normals flat.
      Vector3 p = (n + s * su[k] + t * sv[k]) * h;
      i[k] = AddVertex(m, p, n, {(su[k] + 1) * 0.5f, (sv[k] + 1) * 0.5f});
    }
    AddQuad(m, i[0], i[1], i[2], i[3]);
  }
  return Finish(std::move(m), "box");
}

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
  // Fewer than 3 segments or 2 rings would enclose no volume.
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  Mesh m;
  Grid(m, segments, rings, [&](float u, float v, Vector3& p, Vector3& n) {
    float phi = v * kPi, theta = u * 2 * kPi;
    // v runs from the bottom pole to the top: v = 0 gives (0, -1, 0) and v = 0.5 lies on the
    // equator. The vector has unit length, so it serves as the normal and, times the radius, as
    // the position.
    n = Vector3(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
    p = n * radius;
  });
  // The first and last rows collapse to a point, so one triangle of each quad touching a pole has
  // no area.
  DropDegenerate(m);
  return Finish(std::move(m), "sphere");
}

std::shared_ptr<Mesh> Cylinder(float radiusBottom, float radiusTop, float height, int segments) {
  segments = std::max(segments, 3);
  Mesh m;
  float h = height * 0.5f;
  // Tilts the side normals to suit the taper: radii 1 and 0 over height 1 give slope 1, so the
  // normals point 45 degrees upward, while equal radii give 0. The lower limit avoids dividing by
  // zero for a flat shape.
  float slope = (radiusBottom - radiusTop) / std::max(height, 1e-6f);
  Grid(m, segments, 1, [&](float u, float v, Vector3& p, Vector3& n) {
    float a = u * 2 * kPi;
    float r = radiusBottom + (radiusTop - radiusBottom) * v;
    p = Vector3(std::cos(a) * r, -h + v * height, std::sin(a) * r);
    n = Vec3::Normalized(Vector3(std::cos(a), slope, std::sin(a)));
  });
  // An end with radius 0 gets no disc, which makes a cone; its side quads then shrink to triangles
  // and DropDegenerate removes the empty halves.
  if (radiusTop > 0) Disc(m, radiusTop, h, 1, segments);
  if (radiusBottom > 0) Disc(m, radiusBottom, -h, -1, segments);
  DropDegenerate(m);
  return Finish(std::move(m), "cylinder");
}

std::shared_ptr<Mesh> Capsule(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  int half = std::max(segments / 4, 2);  // rings per hemisphere
  // Half the length of the straight wall: height 2 and radius 0.5 give 0.5. If the height is less
  // than the diameter this is 0 and the result is a sphere of the given radius, taller than asked.
  float straight = std::max(height * 0.5f - radius, 0.0f);
  Mesh m;
  uint32_t base = 0;
  // Rings from the bottom pole up; the two equator rings are duplicated to make the straight part.
  std::vector<std::pair<float, float>> rings;  // (phi, y offset)
  // The lower half covers phi from 0 to 90 degrees, shifted down, and the upper half 90 to 180,
  // shifted up. With 16 segments half is 4, giving 10 rings; the quads between rings 4 and 5 form
  // the wall.
  for (int i = 0; i <= half; ++i) rings.push_back({0.5f * kPi * i / half, -straight});
  for (int i = 0; i <= half; ++i) rings.push_back({0.5f * kPi + 0.5f * kPi * i / half, straight});
  int cols = segments;
  for (size_t r = 0; r < rings.size(); ++r)
    for (int c = 0; c <= cols; ++c) {
      float theta = 2 * kPi * c / cols, phi = rings[r].first;
      Vector3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
      Vector3 p = n * radius + Vector3(0, rings[r].second, 0);
      // The vertical texture coordinate follows actual height rather than ring number, so the
      // texture is not squeezed into the closely spaced rings of the caps.
      AddVertex(m, p, n, {static_cast<float>(c) / cols, (p.y + height * 0.5f) / std::max(height, 1e-6f)});
    }
  for (size_t r = 0; r + 1 < rings.size(); ++r)
    for (int c = 0; c < cols; ++c) {
      uint32_t i0 = base + static_cast<uint32_t>(r) * (cols + 1) + c;
      AddQuad(m, i0, i0 + 1, i0 + cols + 2, i0 + cols + 1);
    }
  DropDegenerate(m);
  return Finish(std::move(m), "capsule");
}

std::shared_ptr<Mesh> Torus(float radius, float tube, int segments, int sides) {
  segments = std::max(segments, 3);
  sides = std::max(sides, 3);
  Mesh m;
  Grid(m, segments, sides, [&](float u, float v, Vector3& p, Vector3& n) {
    float a = u * 2 * kPi, b = v * 2 * kPi;
    // ring points away from the central axis and b turns around the tube: at b = 0 the normal
    // points outward, at 180 degrees towards the axis. The position is the tube's centre line plus
    // the normal times the tube radius.
    Vector3 ring(std::cos(a), 0, std::sin(a));
    n = ring * std::cos(b) + Vector3(0, std::sin(b), 0);
    p = ring * radius + n * tube;
  });
  return Finish(std::move(m), "torus");
}

std::shared_ptr<Mesh> Plane(float width, float depth) {
  Mesh m;
  Grid(m, 1, 1, [&](float u, float v, Vector3& p, Vector3& n) {
    p = Vector3((u - 0.5f) * width, 0, (v - 0.5f) * depth);
    n = Vec3::up;
  });
  return Finish(std::move(m), "plane");
}

std::shared_ptr<Mesh> Quad(float width, float height) {
  Mesh m;
  Grid(m, 1, 1, [&](float u, float v, Vector3& p, Vector3& n) {
    p = Vector3((u - 0.5f) * width, (v - 0.5f) * height, 0);
    // The quad faces negative z, and FixWinding orders its triangles to match.
    n = Vec3::back;
  });
  return Finish(std::move(m), "quad");
}

// Sweeps the profile along the path, making one quad per profile edge and path segment. Quads have
// their own vertices, so profile edges stay sharp, while the normals at both ends follow the local
// frames and shading bends smoothly along the path. Too few points give an empty mesh, not null.
std::shared_ptr<Mesh> Extrude(const std::vector<Vector2>& profile, const std::vector<Vector3>& path, bool closedPath,
                              bool caps) {
  Mesh m;
  if (profile.size() < 2 || path.size() < 2) return Finish(std::move(m), "extrude");
  Vector2 centroid(0);
  // The average of the profile points decides which side of an edge is outside and serves as the
  // centre of the caps.
  for (auto& p : profile) centroid += p;
  centroid /= static_cast<float>(profile.size());
  size_t np = path.size();
  // A frame (right, up) per path point from the averaged tangent.
  std::vector<Vector3> rights(np), ups(np), tangents(np);
  for (size_t i = 0; i < np; ++i) {
    // An inner point takes its direction from both neighbours. The ends of an open path use
    // themselves in place of the missing one, while a closed path wraps around.
    Vector3 prev = i > 0 ? path[i - 1] : (closedPath ? path[np - 1] : path[i]);
    Vector3 next = i + 1 < np ? path[i + 1] : (closedPath ? path[0] : path[i]);
    Vector3 t = Vec3::Normalized(next - prev);
    // Neighbours at the same position give no direction, so a fixed one keeps the frame usable.
    if (t == Vec3::zero) t = Vec3::forward;
    // An up vector nearly parallel to the tangent would make the cross product vanish, so steep
    // parts of the path use forward as the reference.
    Vector3 upRef = std::abs(t.y) > 0.99f ? Vec3::forward : Vec3::up;
    // For a tangent along +z this gives right = +x and up = +y, so profile x and y map straight to
    // those axes.
    rights[i] = Vec3::Normalized(glm::cross(upRef, t));
    ups[i] = glm::cross(t, rights[i]);
    tangents[i] = t;
  }
  auto at = [&](size_t i, const Vector2& q) { return path[i] + rights[i] * q.x + ups[i] * q.y; };
  // A closed path has one more segment, joining the last point to the first: with 4 points,
  // segment 3 runs from point 3 to point 0.
  size_t segs = closedPath ? np : np - 1;
  size_t nprof = profile.size();
  for (size_t s = 0; s < segs; ++s) {
    size_t i0 = s, i1 = (s + 1) % np;
    for (size_t k = 0; k < nprof; ++k) {
      const Vector2& a = profile[k];
      // The profile is treated as a closed outline, whatever closedPath says. A two-point profile
      // thus gives two edges with opposite normals, a ribbon visible from both sides.
      const Vector2& b = profile[(k + 1) % nprof];
      Vector2 e = b - a;
      Vector2 n2(e.y, -e.x);
      // Turns the edge normal away from the centroid, so the outline may be listed in either
      // direction. For the bottom edge of a unit square, (0,0) to (1,0), n2 is (0,-1) and the
      // offset (0,-0.5): the product is positive and the normal stays.
      if (glm::dot(n2, (a + b) * 0.5f - centroid) < 0) n2 = -n2;
      // A repeated profile point gives an edge of zero length; the fallback avoids normalizing it,
      // and its empty triangles are dropped at the end.
      n2 = glm::length(n2) > 0 ? glm::normalize(n2) : Vector2(0, 1);
      Vector3 n0 = Vec3::Normalized(rights[i0] * n2.x + ups[i0] * n2.y);
      Vector3 n1 = Vec3::Normalized(rights[i1] * n2.x + ups[i1] * n2.y);
      float v0 = static_cast<float>(s) / segs, v1 = static_cast<float>(s + 1) / segs;
      float u0 = static_cast<float>(k) / nprof, u1 = static_cast<float>(k + 1) / nprof;
      uint32_t q0 = AddVertex(m, at(i0, a), n0, {u0, v0});
      uint32_t q1 = AddVertex(m, at(i0, b), n0, {u1, v0});
      uint32_t q2 = AddVertex(m, at(i1, b), n1, {u1, v1});
      uint32_t q3 = AddVertex(m, at(i1, a), n1, {u0, v1});
      AddQuad(m, q0, q1, q2, q3);
    }
  }
  // Only an open path has ends to close. Each cap is a fan around the centroid, facing against the
  // path at the start and along it at the end.
  if (caps && !closedPath) {
    for (int end = 0; end < 2; ++end) {
      size_t i = end == 0 ? 0 : np - 1;
      Vector3 n = end == 0 ? -tangents[i] : tangents[i];
      uint32_t c = AddVertex(m, at(i, centroid), n, {0.5f, 0.5f});
      uint32_t first = static_cast<uint32_t>(m.positions.size());
      for (auto& q : profile) AddVertex(m, at(i, q), n, {q.x, q.y});
      for (size_t k = 0; k < nprof; ++k)
        m.indices.insert(m.indices.end(), {c, first + static_cast<uint32_t>(k), first + static_cast<uint32_t>((k + 1) % nprof)});
    }
  }
  DropDegenerate(m);
  return Finish(std::move(m), "extrude");
}

// Returns null for other names, which lets Part go on to the asset database.
std::shared_ptr<Mesh> BuiltIn(const std::string& name) {
  if (name == "box" || name == "cube") return Box();
  if (name == "sphere") return Sphere();
  if (name == "cylinder") return Cylinder();
  if (name == "capsule") return Capsule();
  if (name == "torus") return Torus();
  if (name == "plane") return Plane();
  if (name == "quad") return Quad();
  return nullptr;
}

// -- recipe files -------------------------------------------------------------------------------
namespace {
// Radius (and tube radius) from which a round shape keeps its default segment count.
constexpr float kRoundFullSize = 0.25f;
constexpr float kTubeFullSize = 0.06f;
// A missing key succeeds and leaves out alone, so callers put the default there first. The limit
// is inclusive: with min 0, a radius of 0 passes.
bool Num(const nlohmann::json& j, const char* key, float& out, std::string& error, float min = -1e9f) {
  if (!j.contains(key)) return true;
  if (!j[key].is_number()) {
    error = std::string("\"") + key + "\" must be a number";
    return false;
  }
  out = j[key].get<float>();
  if (out < min) {
    error = std::string("\"") + key + "\" is out of range";
    return false;
  }
  return true;
}
// Both limits are inclusive, and a number written with a fraction, such as 8.0, is refused.
bool Int(const nlohmann::json& j, const char* key, int& out, int min, int max, std::string& error) {
  if (!j.contains(key)) return true;
  if (!j[key].is_number_integer() || j[key].get<int>() < min || j[key].get<int>() > max) {
    error = std::string("\"") + key + "\" must be an integer in " + std::to_string(min) + ".." + std::to_string(max);
    return false;
  }
  out = j[key].get<int>();
  return true;
}
// The length must match exactly. On failure the first entries of out may already be overwritten,
// so its contents count only after true.
bool Vec(const nlohmann::json& j, int n, float* out, std::string& error, const char* what) {
  if (!j.is_array() || static_cast<int>(j.size()) != n) {
    error = std::string(what) + " must be a list of " + std::to_string(n) + " numbers";
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!j[i].is_number()) {
      error = std::string(what) + " must be a list of " + std::to_string(n) + " numbers";
      return false;
    }
    out[i] = j[i].get<float>();
  }
  return true;
}
bool ColorOf(const nlohmann::json& j, Color& c, std::string& error) {
  if (j.is_string()) {
    if (Color::FromHex(j.get<std::string>(), c)) return true;
    error = "\"color\" must be \"#RRGGBB(AA)\" or [r, g, b(, a)]";
    return false;
  }
  float v[4] = {1, 1, 1, 1};
  if (j.is_array() && (j.size() == 3 || j.size() == 4) && Vec(j, static_cast<int>(j.size()), v, error, "\"color\"")) {
    c = Color(v[0], v[1], v[2], v[3]);
    return true;
  }
  // Replaces the message Vec may have set, so bad lists and bad types report the same text.
  error = "\"color\" must be \"#RRGGBB(AA)\" or [r, g, b(, a)]";
  return false;
}

// The largest factor of a part's "scale" (a number or [x, y, z]); 1 when it has none or it is
// malformed (the part's own parsing reports that).
float LargestScale(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("scale")) return 1;
  const nlohmann::json& s = j["scale"];
  if (s.is_number()) return std::abs(s.get<float>());
  float m = 0;
  if (s.is_array())
    for (const auto& v : s)
      if (v.is_number()) m = std::max(m, std::abs(v.get<float>()));
  return m > 0 ? m : 1;
}

// Segments for a round shape whose recipe gives none: the full count at `full` (its radius after
// the recipe's scales) and above, fewer for smaller ones (a pupil or a nose needs no 768
// triangles), by the square root of the size so small parts still look round.
int SegmentsFor(int count, float radius, float full, int least) {
  if (radius >= full) return count;
  return std::clamp(static_cast<int>(std::lround(count * std::sqrt(std::max(radius, 0.0f) / full))), least, count);
}

// A count scaled by `detail` (below 1 for a coarser version), never under `least` nor above `count`.
int Coarser(int count, float detail, int least) {
  if (detail >= 1) return count;
  return std::min(count, std::max(least, static_cast<int>(std::lround(count * detail))));
}

// How far the facets of a round outline of `radius` cut into it when each spans `angle` radians.
float Sagitta(float radius, float angle) { return radius * (1 - std::cos(angle * 0.5f)); }

// What one recipe build is asked for and what it reports back.
struct Build {
  AssetDatabase* assets;
  std::string& error;
  float detail;      // 1 as written; below 1 scales the round parts' counts down
  float facetError;  // out: the largest Sagitta of any round part, in the model's units
};

// `scaleAbove`: the largest scale factor of the parts this one sits in.
std::shared_ptr<Mesh> Part(const nlohmann::json& j, Build& b, int depth, float scaleAbove) {
  AssetDatabase* assets = b.assets;
  std::string& error = b.error;
  // Never destroyed: recipes are also built on worker threads, which may still run at exit.
  static const std::set<std::string>& kKeys = *new std::set<std::string>{"shape", "size", "radius", "radiusTop", "radiusBottom", "height",
                                              "segments", "rings", "tube", "sides", "profile", "path", "closed",
                                              "caps", "mesh", "position", "rotation", "scale", "color", "parts",
                                              "width", "depth", "description"};
  if (!j.is_object()) {
    error = "a mesh part must be an object";
    return nullptr;
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!kKeys.count(it.key())) {
      error = "unknown key \"" + it.key() + "\"";
      return nullptr;
    }
  std::shared_ptr<Mesh> shape;
  if (j.contains("parts")) {
    if (depth > 8) {
      error = "parts nested too deeply";
      return nullptr;
    }
    if (!j["parts"].is_array() || j["parts"].empty()) {
      error = "\"parts\" must be a non-empty list";
      return nullptr;
    }
    auto combined = std::make_shared<Mesh>();
    for (size_t i = 0; i < j["parts"].size(); ++i) {
      auto p = Part(j["parts"][i], b, depth + 1, scaleAbove * LargestScale(j));
      if (!p) {
        error = "parts[" + std::to_string(i) + "]: " + error;
        return nullptr;
      }
      combined->Append(*p, Matrix4(1));
    }
    combined->name = "combined";
    shape = combined;
  } else {
    if (!j.contains("shape") || !j["shape"].is_string()) {
      error = "missing \"shape\" (box, sphere, cylinder, capsule, torus, plane, quad, extrude, mesh) or \"parts\"";
      return nullptr;
    }
    std::string s = j["shape"].get<std::string>();
    float radius = 0.5f, height = 2, tube = 0.15f, width = 1, depthV = 1;
    int segments = s == "torus" ? 32 : (s == "capsule" ? 16 : 24), rings = 16, sides = 12;
    if (!Num(j, "radius", radius, error, 0) || !Num(j, "height", height, error, 0) || !Num(j, "tube", tube, error, 0) ||
        !Num(j, "width", width, error, 0) || !Num(j, "depth", depthV, error, 0) ||
        !Int(j, "segments", segments, 3, 256, error) || !Int(j, "rings", rings, 2, 256, error) ||
        !Int(j, "sides", sides, 3, 256, error))
      return nullptr;
    // Spheres and rings left at the default count get fewer segments when they are small within
    // their model (sizes in metres; the largest parts of the characters and pickups keep them all).
    const float size = scaleAbove * LargestScale(j);
    if (s == "sphere") {
      if (!j.contains("segments")) segments = SegmentsFor(segments, radius * size, kRoundFullSize, 8);
      if (!j.contains("rings")) rings = SegmentsFor(rings, radius * size, kRoundFullSize, 6);
    } else if (s == "torus") {
      if (!j.contains("segments")) segments = SegmentsFor(segments, radius * size, kRoundFullSize, 12);
      if (!j.contains("sides")) sides = SegmentsFor(sides, tube * size, kTubeFullSize, 6);
    }
    // A coarser version (detail below 1) scales every round count, given or not, and tells how
    // far its facets stray from the round surfaces.
    float rt = radius, rb = radius;
    if (s == "cylinder" && (!Num(j, "radiusTop", rt, error, 0) || !Num(j, "radiusBottom", rb, error, 0))) return nullptr;
    float sag = 0;
    if (s == "sphere") {
      segments = Coarser(segments, b.detail, 6);
      rings = Coarser(rings, b.detail, 4);
      sag = Sagitta(radius, std::max(2 * kPi / segments, kPi / rings));
    } else if (s == "cylinder") {
      segments = Coarser(segments, b.detail, 6);
      sag = Sagitta(std::max(rt, rb), 2 * kPi / segments);
    } else if (s == "capsule") {
      segments = Coarser(segments, b.detail, 8);
      sag = Sagitta(radius, std::max(2 * kPi / segments, 0.5f * kPi / std::max(segments / 4, 2)));
    } else if (s == "torus") {
      segments = Coarser(segments, b.detail, 8);
      sides = Coarser(sides, b.detail, 4);
      sag = std::max(Sagitta(radius + tube, 2 * kPi / segments), Sagitta(tube, 2 * kPi / sides));
    }
    b.facetError = std::max(b.facetError, sag * size);
    if (s == "box") {
      float v[3] = {1, 1, 1};
      if (j.contains("size") && !Vec(j["size"], 3, v, error, "\"size\"")) return nullptr;
      shape = Box({v[0], v[1], v[2]});
    } else if (s == "sphere") {
      shape = Sphere(radius, segments, rings);
    } else if (s == "cylinder") {
      shape = Cylinder(rb, rt, height, segments);
    } else if (s == "capsule") {
      shape = Capsule(radius, height, segments);
    } else if (s == "torus") {
      shape = Torus(radius, tube, segments, sides);
    } else if (s == "plane") {
      shape = Plane(width, depthV);
    } else if (s == "quad") {
      shape = Quad(width, j.contains("height") ? height : 1.0f);
    } else if (s == "extrude") {
      if (!j.contains("profile") || !j["profile"].is_array() || j["profile"].size() < 2 || j["profile"].size() > 256 ||
          !j.contains("path") || !j["path"].is_array() || j["path"].size() < 2 || j["path"].size() > 4096) {
        error = "extrude needs \"profile\" (2..256 [x, y] points) and \"path\" (2..4096 [x, y, z] points)";
        return nullptr;
      }
      std::vector<Vector2> profile;
      std::vector<Vector3> path;
      for (auto& q : j["profile"]) {
        float v[2];
        if (!Vec(q, 2, v, error, "a profile point")) return nullptr;
        profile.push_back({v[0], v[1]});
      }
      for (auto& q : j["path"]) {
        float v[3];
        if (!Vec(q, 3, v, error, "a path point")) return nullptr;
        path.push_back({v[0], v[1], v[2]});
      }
      bool closed = j.value("closed", false), caps = j.value("caps", true);
      shape = Extrude(profile, path, closed, caps);
    } else if (s == "mesh") {
      if (!j.contains("mesh") || !j["mesh"].is_string()) {
        error = "shape \"mesh\" needs \"mesh\": a mesh name";
        return nullptr;
      }
      std::string name = j["mesh"].get<std::string>();
      if (name.rfind("mesh:", 0) == 0) name = name.substr(5);
      shape = BuiltIn(name);
      if (!shape && assets) shape = assets->Load<Mesh>(name, &error);
      if (!shape) {
        error = "unknown mesh \"" + name + "\"" + (error.empty() ? "" : ": " + error);
        return nullptr;
      }
    } else {
      error = "unknown shape \"" + s + "\"";
      return nullptr;
    }
  }
  float pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0}, scl[3] = {1, 1, 1};
  if (j.contains("position") && !Vec(j["position"], 3, pos, error, "\"position\"")) return nullptr;
  if (j.contains("rotation") && !Vec(j["rotation"], 3, rot, error, "\"rotation\"")) return nullptr;
  if (j.contains("scale")) {
    if (j["scale"].is_number()) {
      scl[0] = scl[1] = scl[2] = j["scale"].get<float>();
    } else if (!Vec(j["scale"], 3, scl, error, "\"scale\"")) {
      return nullptr;
    }
  }
  Color tint = Color::White();
  bool hasTint = j.contains("color");
  if (hasTint && !ColorOf(j["color"], tint, error)) return nullptr;
  bool identity = pos[0] == 0 && pos[1] == 0 && pos[2] == 0 && rot[0] == 0 && rot[1] == 0 && rot[2] == 0 &&
                  scl[0] == 1 && scl[1] == 1 && scl[2] == 1;
  if (identity && !hasTint) return shape;
  auto out = std::make_shared<Mesh>();
  out->Append(*shape, TRS({pos[0], pos[1], pos[2]}, Quat::Euler(rot[0], rot[1], rot[2]), {scl[0], scl[1], scl[2]}),
              hasTint ? &tint : nullptr);
  // A mirroring scale flips the triangles: restore clockwise-from-outside.
  if (scl[0] * scl[1] * scl[2] < 0) FixWinding(*out);
  out->name = shape->name;
  return out;
}
}  // namespace

std::shared_ptr<Mesh> FromJson(const nlohmann::json& j, AssetDatabase* assets, std::string& error, float detail,
                               float* facetError) {
  Build b{assets, error, std::clamp(detail, 0.0f, 1.0f), 0};
  auto m = Part(j, b, 0, 1.0f);
  if (m) {
    m->ShrinkToFit();  // the appends of combined parts leave up to half the arrays spare
    m->MarkChanged();
  }
  if (facetError) *facetError = b.facetError;
  return m;
}

namespace {
// Deletes a recipe mesh and keeps its coarser versions as long as it lives (found again with
// std::get_deleter, so a mesh needs no field for them).
struct WithCoarserVersions {
  const Mesh* mesh = nullptr;
  uint32_t version = 0;
  std::vector<DetailLevel> levels;
  void operator()(Mesh* m) const { delete m; }
};
// A version is drawn while its facets stray less than a pixel from the true outline (with 4x
// multisampling that is a shade of an edge pixel); a coarser one is taken from 0.8 pixels.
constexpr float kDetailPixels = 1.0f, kCoarserPixels = 0.8f;
}  // namespace

std::shared_ptr<Mesh> FromJsonWithCoarserVersions(const nlohmann::json& j, AssetDatabase* assets, std::string& error) {
  auto full = FromJson(j, assets, error);
  if (!full) return nullptr;
  WithCoarserVersions keep;
  size_t finer = full->triangleCount();
  for (float detail : {0.5f, 0.25f}) {
    DetailLevel level;
    std::string ignored;  // the recipe built as written, so it builds coarser too
    level.mesh = FromJson(j, assets, ignored, detail, &level.facetError);
    if (!level.mesh || level.mesh->triangleCount() * 10 > finer * 7) continue;
    finer = level.mesh->triangleCount();
    level.mesh->setDrawnOnly(true);  // nothing else reads a coarser version: its arrays go once uploaded
    keep.levels.push_back(std::move(level));
  }
  auto* m = new Mesh(std::move(*full));
  keep.mesh = m;
  keep.version = m->version();
  return std::shared_ptr<Mesh>(m, std::move(keep));
}

const std::vector<DetailLevel>* CoarserVersionsOf(const std::shared_ptr<Mesh>& m) {
  auto* keep = std::get_deleter<WithCoarserVersions>(m);
  if (!keep || keep->mesh != m.get() || keep->version != m->version() || keep->levels.empty()) return nullptr;
  return &keep->levels;
}

int ChooseDetail(const std::vector<DetailLevel>& coarser, float pixelsPerUnit, int current) {
  if (!(pixelsPerUnit >= 0)) return 0;
  int chosen = 0;
  for (int i = 1; i <= static_cast<int>(coarser.size()); ++i)
    if (coarser[i - 1].facetError * pixelsPerUnit < (i <= current ? kDetailPixels : kCoarserPixels)) chosen = i;
  return chosen;
}

}  // namespace engine::MeshRecipes
