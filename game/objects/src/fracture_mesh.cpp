/*
 * Breaks meshes into shards along the cells around random seed points and makes each shard a child
 * object. CutIntoFragments brings the sources into the parent's space and passes them to
 * CutMeshes, which splits them into connected parts, scatters seeds over their common bounds and
 * clips the parts by the planes around each seed. Clip caps a cut before the next plane is
 * applied, so later planes meet a closed solid again. A fragment comes from one source, and its
 * source index leads back to the renderer whose look it takes.
 */
#include "game/objects/fracture_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <tuple>

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "game/objects/fracture.h"

namespace game {

namespace {

using engine::Color;
using engine::Vector3;

struct Tri {
  Vector3 p[3];
  Color c;
};

struct Plane {
  Vector3 n;  // keep the side where dot(n, x) <= d
  float d;
};

// A small deterministic generator, so that a template always cuts the same way.
struct Lcg {
  uint32_t s;
  float Next() {
    s = s * 1664525u + 1013904223u;
    // The 24 bits left after the shift fit a float exactly, so the result stays in [0, 1) and
    // cannot round up to 1.
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
  }
};

Color Average(const engine::Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
  if (m.colors.size() != m.positions.size()) return Color::White();
  Color r;
  r.r = (m.colors[a].r + m.colors[b].r + m.colors[c].r) / 3.0f;
  r.g = (m.colors[a].g + m.colors[b].g + m.colors[c].g) / 3.0f;
  r.b = (m.colors[a].b + m.colors[b].b + m.colors[c].b) / 3.0f;
  r.a = 1.0f;
  return r;
}

// Connected parts of a triangle soup, by welded positions.
std::vector<std::vector<Tri>> Components(const engine::Mesh& m, const engine::Matrix4& toSpace) {
  const size_t nt = m.indices.size() / 3;
  std::vector<int> parent(m.positions.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  std::map<std::tuple<int64_t, int64_t, int64_t>, int> weld;
  for (size_t i = 0; i < m.positions.size(); ++i) {
    const Vector3& p = m.positions[i];
    // Vertices split for normals or colours still share a position, so they are joined on a grid
    // of 0.0001 mesh units: 0.12341 and 0.12344 both give 1234. Otherwise a hard-edged box would
    // fall into six separate faces.
    auto key = std::make_tuple(std::llround(p.x * 1e4), std::llround(p.y * 1e4), std::llround(p.z * 1e4));
    auto [it, fresh] = weld.emplace(key, static_cast<int>(i));
    if (!fresh) parent[find(static_cast<int>(i))] = find(it->second);
  }
  for (size_t t = 0; t < nt; ++t) {
    int a = find(m.indices[t * 3]), b = find(m.indices[t * 3 + 1]), c = find(m.indices[t * 3 + 2]);
    parent[b] = a;
    parent[find(c)] = find(a);
  }
  std::map<int, size_t> slot;
  std::vector<std::vector<Tri>> out;
  for (size_t t = 0; t < nt; ++t) {
    uint32_t ia = m.indices[t * 3], ib = m.indices[t * 3 + 1], ic = m.indices[t * 3 + 2];
    int root = find(static_cast<int>(ia));
    auto [it, fresh] = slot.emplace(root, out.size());
    if (fresh) out.emplace_back();
    Tri tri;
    tri.p[0] = engine::MultiplyPoint(toSpace, m.positions[ia]);
    tri.p[1] = engine::MultiplyPoint(toSpace, m.positions[ib]);
    tri.p[2] = engine::MultiplyPoint(toSpace, m.positions[ic]);
    tri.c = Average(m, ia, ib, ic);
    out[it->second].push_back(tri);
  }
  return out;
}

// Clips a closed solid by a plane and closes the cut with a cap facing +n.
std::vector<Tri> Clip(const std::vector<Tri>& in, const Plane& pl) {
  std::vector<Tri> out;
  std::vector<Vector3> cut;
  Color capColor{0, 0, 0, 1};
  int cutTris = 0;
  for (const Tri& t : in) {
    float dist[3];
    int inside = 0;
    for (int i = 0; i < 3; ++i) {
      dist[i] = engine::Vec3::Dot(pl.n, t.p[i]) - pl.d;
      if (dist[i] <= 0) ++inside;
    }
    if (inside == 3) {
      out.push_back(t);
      continue;
    }
    if (inside == 0) continue;
    // Sutherland-Hodgman on one triangle: at most 4 points.
    Vector3 poly[4];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
      int j = (i + 1) % 3;
      if (dist[i] <= 0) poly[n++] = t.p[i];
      if ((dist[i] <= 0) != (dist[j] <= 0)) {
        // The ends lie on different sides, so the divisor is not zero. Distances -1 and 3 give f =
        // -1 / -4 = 0.25, a quarter of the way to the outer point.
        float f = dist[i] / (dist[i] - dist[j]);
        Vector3 x = t.p[i] + (t.p[j] - t.p[i]) * f;
        poly[n++] = x;
        cut.push_back(x);
      }
    }
    for (int k = 1; k + 1 < n; ++k) out.push_back({{poly[0], poly[k], poly[k + 1]}, t.c});
    // The cap takes the mean colour of the cut triangles, darkened to 78%: reds 0.9 and 0.6 give
    // 0.75 * 0.78 = 0.585.
    capColor.r += t.c.r;
    capColor.g += t.c.g;
    capColor.b += t.c.b;
    ++cutTris;
  }
  if (cut.size() >= 3 && cutTris > 0) {
    capColor.r = capColor.r / cutTris * 0.78f;
    capColor.g = capColor.g / cutTris * 0.78f;
    capColor.b = capColor.b / cutTris * 0.78f;
    // 2D hull of the outline on the plane (monotone chain), then a fan.
    Vector3 u = std::fabs(pl.n.x) < 0.9f ? engine::Vec3::Cross(pl.n, {1, 0, 0}) : engine::Vec3::Cross(pl.n, {0, 1, 0});
    // The axis crossed with n changes to y when n runs nearly along x, where the product would
    // shrink toward zero and could not be normalized.
    u = engine::Vec3::Normalized(u);
    Vector3 v = engine::Vec3::Cross(pl.n, u);
    struct P2 {
      float x, y;
      Vector3 p;
    };
    std::vector<P2> pts;
    pts.reserve(cut.size());
    for (const Vector3& p : cut) pts.push_back({engine::Vec3::Dot(p, u), engine::Vec3::Dot(p, v), p});
    std::sort(pts.begin(), pts.end(), [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P2> hull(pts.size() * 2);
    size_t k = 0;
    // Lower chain. The <= also drops repeated points, which are common because two triangles
    // sharing a cut edge both record the crossing.
    for (size_t i = 0; i < pts.size(); ++i) {
      while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 1e-9f) --k;
      hull[k++] = pts[i];
    }
    // Upper chain, walked back; t keeps it from popping the finished lower chain. It ends on the
    // starting point again, hence k - 1 below. Points on one line leave two hull points and so no
    // cap.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
      while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 1e-9f) --k;
      hull[k++] = pts[i - 1];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    for (size_t i = 1; i + 1 < hull.size(); ++i) {
      Tri cap{{hull[0].p, hull[i].p, hull[i + 1].p}, capColor};
      // Outward (+n): (b - a) x (c - a) must point along n.
      if (engine::Vec3::Dot(engine::Vec3::Cross(cap.p[1] - cap.p[0], cap.p[2] - cap.p[0]), pl.n) < 0) std::swap(cap.p[1], cap.p[2]);
      out.push_back(cap);
    }
  }
  return out;
}

}  // namespace

// Needs one matrix in toSpace per mesh. Gives at most pieces times meshes fragments, fewer where a
// cell misses a source.
std::vector<FragmentMesh> CutMeshes(const std::vector<const engine::Mesh*>& meshes,
                                    const std::vector<engine::Matrix4>& toSpace, int pieces, int seed) {
  std::vector<FragmentMesh> result;
  if (pieces <= 0 || meshes.empty()) return result;
  std::vector<std::vector<std::vector<Tri>>> parts;  // per source, per connected part
  Vector3 mn{1e30f}, mx{-1e30f};
  for (size_t s = 0; s < meshes.size(); ++s) {
    parts.push_back(meshes[s] ? Components(*meshes[s], toSpace[s]) : std::vector<std::vector<Tri>>{});
    for (auto& part : parts.back())
      for (auto& t : part)
        for (auto& p : t.p) {
          mn = glm::min(mn, p);
          mx = glm::max(mx, p);
        }
  }
  if (mn.x > mx.x) return result;
  Lcg rng{static_cast<uint32_t>(seed) * 2654435761u + 12345u};
  std::vector<Vector3> seeds;
  Vector3 size = mx - mn;
  // Seeds keep 10% away from the bounds: a width of 2 puts them 0.2 to 1.8 from the minimum. The
  // braces fix the draw order x, y, z.
  for (int i = 0; i < pieces; ++i)
    seeds.push_back(mn + Vector3{size.x * (0.1f + 0.8f * rng.Next()), size.y * (0.1f + 0.8f * rng.Next()),
                                 size.z * (0.1f + 0.8f * rng.Next())});
  for (int i = 0; i < pieces; ++i) {
    std::vector<Plane> cell;
    for (int j = 0; j < pieces; ++j) {
      if (j == i) continue;
      Vector3 d = seeds[j] - seeds[i];
      float len = engine::Vec3::Magnitude(d);
      if (len < 1e-5f) continue;
      Vector3 n = d / len;
      // The plane halfway to the other seed, facing it. With seeds at x = 0 and x = 4, the first
      // cell gets n = (1, 0, 0), d = 2 and keeps x <= 2; the second gets the mirrored plane and
      // keeps x >= 2.
      cell.push_back({n, engine::Vec3::Dot(n, (seeds[i] + seeds[j]) * 0.5f)});
    }
    for (size_t s = 0; s < parts.size(); ++s) {
      std::vector<Tri> piece;
      // Parts are clipped one at a time because the cap is a convex hull: two separate legs
      // clipped together would get one cap spanning the gap.
      for (const auto& part : parts[s]) {
        std::vector<Tri> solid = part;
        for (const Plane& pl : cell) {
          solid = Clip(solid, pl);
          if (solid.empty()) break;
        }
        piece.insert(piece.end(), solid.begin(), solid.end());
      }
      // A closed solid has at least four triangles; anything less is dropped.
      if (piece.size() < 4) continue;
      Vector3 centroid{0.0f};
      for (auto& t : piece) centroid += (t.p[0] + t.p[1] + t.p[2]) / 3.0f;
      centroid /= static_cast<float>(piece.size());
      auto mesh = std::make_shared<engine::Mesh>();
      mesh->name = "fragment";
      mesh->setDrawnOnly(true);  // only its renderer reads it (the collider is a box)
      // Triangles share no vertices, so each keeps its own flat normal and colour.
      const size_t vertices = piece.size() * 3;
      mesh->indices.reserve(vertices);
      mesh->positions.reserve(vertices);
      mesh->normals.reserve(vertices);
      mesh->colors.reserve(vertices);
      for (auto& t : piece) {
        Vector3 nrm = engine::Vec3::Normalized(engine::Vec3::Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
        for (int k = 0; k < 3; ++k) {
          mesh->indices.push_back(static_cast<uint32_t>(mesh->positions.size()));
          mesh->positions.push_back(t.p[k] - centroid);
          mesh->normals.push_back(nrm);
          mesh->colors.push_back(t.c);
        }
      }
      mesh->MarkChanged();
      result.push_back({std::move(mesh), centroid, static_cast<int>(s)});
    }
  }
  return result;
}

int CutIntoFragments(engine::Object* parent, const std::vector<engine::MeshRenderer*>& sources, int pieces, int seed,
                     bool addFractureParts) {
  std::vector<const engine::Mesh*> meshes;
  std::vector<engine::Matrix4> toSpace;
  engine::Matrix4 toParent = parent->transform().worldToLocalMatrix();
  for (engine::MeshRenderer* r : sources) {
    // Unusable sources go in as null instead of being skipped, which keeps f.source valid as an
    // index into sources. They yield no fragments, so src below is not null.
    meshes.push_back(r && r->mesh() && r->mesh()->EnsureArrays() ? r->mesh().get() : nullptr);
    toSpace.push_back(r ? toParent * r->transform()->localToWorldMatrix() : engine::Matrix4(1.0f));
  }
  std::vector<FragmentMesh> frags = CutMeshes(meshes, toSpace, pieces, seed);
  int made = 0;
  for (FragmentMesh& f : frags) {
    engine::MeshRenderer* src = sources[f.source];
    engine::Object* o = engine::Object::Create("Fragment" + std::to_string(made), &parent->transform());
    o->setLayer(parent->layer());
    // The vertices are relative to the centroid and already carry the source's rotation and scale,
    // so a position alone puts the shard back in place.
    o->transform().setLocalPosition(f.centroid);
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->m_mesh.name = "fragment";
    r->m_mesh.asset = f.mesh;
    r->m_material = src->m_material;
    r->m_color = src->m_color;
    // A box around the fragment: a convex hull per fragment costs milliseconds when the bodies
    // are made at the break.
    auto* c = o->AddComponent<engine::BoxCollider>();
    c->setCenter(f.mesh->bounds().center);
    // Flat shards get at least 0.02 per axis: 0.5 x 0.3 x 0.001 becomes 0.5 x 0.3 x 0.02.
    c->setSize(glm::max(f.mesh->bounds().size(), engine::Vector3(0.02f)));
    if (addFractureParts) o->AddComponent<FracturePart>();
    ++made;
  }
  return made;
}

}  // namespace game
