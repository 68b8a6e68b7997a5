#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/meshes.h"
#include "engine/render/module.h"
#include "engine/render/texture.h"
#include "render_test_util.h"
#include "engine/core/json.h"

namespace engine {
namespace {

// Every triangle's geometric normal (clockwise from outside, left-handed) agrees with its vertex
// normals, and for convex shapes the normals point away from the centre.
void ExpectOutwardAndWound(const Mesh& m, bool convex, const char* why) {
  // The loops below index normals by position index and read indices in threes, so these sizes
  // must hold first. A failed ASSERT leaves only this helper, and the calling test carries on.
  ASSERT_EQ(m.normals.size(), m.positions.size()) << why;
  ASSERT_EQ(m.uvs.size(), m.positions.size()) << why;
  ASSERT_EQ(m.indices.size() % 3, 0u) << why;
  int wrongWinding = 0, inward = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
    ASSERT_LT(std::max({a, b, c}), m.positions.size()) << why;
    // For a = (0,0,0), b = (0,0,1), c = (1,0,0), clockwise seen from above, the cross product is
    // (0,1,0), which points up and out.
    Vector3 g = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    // Using <= also counts zero-area triangles, whose cross product is zero.
    if (glm::dot(g, m.normals[a] + m.normals[b] + m.normals[c]) <= 0) ++wrongWinding;
  }
  for (size_t i = 0; i < m.positions.size(); ++i) {
    EXPECT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-4f) << why;
    // Shapes such as a torus have correct normals that face the centre on the inner side, so this
    // test runs for convex shapes only. The small negative limit absorbs rounding.
    if (convex && glm::dot(m.normals[i], m.positions[i] - m.bounds().center) < -1e-4f) ++inward;
  }
  EXPECT_EQ(wrongWinding, 0) << why;
  EXPECT_EQ(inward, 0) << why;
}

// A triangles value of 0 means the exact count is not pinned, and the test then only asks for more
// than 100. The size field is the expected extent of the bounds, not the recipe's arguments.
struct RecipeCase {
  const char* name;
  std::shared_ptr<Mesh> (*make)();
  size_t triangles;
  Vector3 size;
  bool convex;
};

const RecipeCase kRecipes[] = {
    {"box", [] { return MeshRecipes::Box({2, 1, 0.5f}); }, 12, {2, 1, 0.5f}, true},
    {"sphere", [] { return MeshRecipes::Sphere(0.5f, 24, 16); }, 24 * 16 * 2 - 2 * 24, {1, 1, 1}, true},
    {"cylinder", [] { return MeshRecipes::Cylinder(0.5f, 0.5f, 2, 24); }, 24 * 2 + 24 * 2, {1, 2, 1}, true},
    {"cone", [] { return MeshRecipes::Cylinder(0.5f, 0.0f, 1, 16); }, 16 + 16, {1, 1, 1}, true},
    {"capsule", [] { return MeshRecipes::Capsule(0.25f, 1.2f, 16); }, 0, {0.5f, 1.2f, 0.5f}, true},
    {"torus", [] { return MeshRecipes::Torus(0.5f, 0.15f, 32, 12); }, 32 * 12 * 2, {1.3f, 0.3f, 1.3f}, false},
    {"plane", [] { return MeshRecipes::Plane(10, 4); }, 2, {10, 0, 4}, false},
    {"extrude", [] {
       return MeshRecipes::Extrude({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}, {{0, 0, 0}, {0, 0, 3}});
     }, 4 * 2 + 2 * 4, {1, 1, 3}, true},
};

TEST(MeshRecipes, CountsBoundsAndOutwardNormals) {
  for (const RecipeCase& c : kRecipes) {
    auto m = c.make();
    ASSERT_TRUE(m) << c.name;
    if (c.triangles) {
      EXPECT_EQ(m->triangleCount(), c.triangles) << c.name;
    } else {
      EXPECT_GT(m->triangleCount(), 100u) << c.name;
    }
    EXPECT_TRUE(Vec3::Approximately(m->bounds().size(), c.size, 2e-3f)) << c.name << " size " << m->bounds().size().x
                                                                        << "," << m->bounds().size().y << ","
                                                                        << m->bounds().size().z;
    ExpectOutwardAndWound(*m, c.convex, c.name);
  }
}

TEST(MeshRecipes, CurvedExtrusionFollowsThePath) {
  // A rail bending from +Z to +X: the profile stays perpendicular to the path.
  std::vector<Vector3> path;
  // The path is a quarter circle of radius 5 about (5, 0, 0). It starts at the origin heading
  // along +Z and ends at (5, 0, 5).
  for (int i = 0; i <= 8; ++i) {
    float a = Mathf::PI * 0.5f * i / 8;
    path.push_back({5 - 5 * std::cos(a), 0, 5 * std::sin(a)});
  }
  auto m = MeshRecipes::Extrude({{-0.2f, 0}, {0.2f, 0}, {0.2f, 0.3f}, {-0.2f, 0.3f}}, path, false, true);
  ExpectOutwardAndWound(*m, false, "curved rail");
  Bounds b = m->bounds();
  // It ends running along +X, so its 0.4 width lies across z there.
  EXPECT_NEAR(b.max().x, 5.0f, 0.05f);
  // The end centre lies at z = 5 and half the width is 0.2, giving 5.2. At the start the width
  // lies across x, so the minimum there is -0.2.
  EXPECT_NEAR(b.max().z, 5.2f, 0.05f);
  EXPECT_NEAR(b.min().x, -0.2f, 0.05f);
  EXPECT_NEAR(b.max().y, 0.3f, 1e-4f);
  EXPECT_NEAR(b.min().y, 0.0f, 1e-4f);
}

struct JsonCase {
  const char* json;
  bool ok;
  size_t triangles;
  const char* why;
};

TEST(MeshRecipes, RecipeFiles) {
  const JsonCase cases[] = {
      {R"({"shape": "box", "size": [1, 2, 3]})", true, 12, "one part"},
      {R"({"parts": [{"shape": "box"}, {"shape": "sphere", "position": [0, 1, 0], "color": "#ff0000"}]})", true,
       12 + 24 * 16 * 2 - 48, "combined parts"},
      {R"({"parts": [{"shape": "box", "scale": [-1, 1, 1]}]})", true, 12, "mirrored part"},
      {R"({"shape": "mesh", "mesh": "mesh:cylinder"})", true, 96, "built-in by name"},
      // Round parts without a segment count: the full 24 x 16 from a radius of 0.25 (after the
      // recipe's scales), fewer by the square root of the size below it, at least 8 x 6.
      {R"({"shape": "sphere", "radius": 0.25})", true, 24 * 16 * 2 - 48, "a full-size sphere"},
      {R"({"shape": "sphere", "radius": 0.0625})", true, 12 * 8 * 2 - 24, "a quarter-size sphere: 12 x 8"},
      {R"({"shape": "sphere", "radius": 0.01})", true, 8 * 6 * 2 - 16, "a tiny sphere: the least, 8 x 6"},
      {R"({"shape": "sphere", "radius": 0.0625, "segments": 24, "rings": 16})", true, 24 * 16 * 2 - 48,
       "counts given by the recipe are kept"},
      {R"({"parts": [{"shape": "sphere", "radius": 0.0625}], "scale": 4})", true, 24 * 16 * 2 - 48,
       "a small sphere in a part scaled up counts at its scaled size"},
      {R"({"shape": "pyramid"})", false, 0, "unknown shape"},
      {R"({"shape": "box", "sise": [1, 1, 1]})", false, 0, "misspelt key"},
      {R"({"shape": "sphere", "segments": 100000})", false, 0, "segments out of range"},
      {R"({"shape": "sphere", "radius": "big"})", false, 0, "radius not a number"},
      {R"({"parts": []})", false, 0, "empty parts"},
      {R"({"shape": "extrude", "profile": [[0, 0]], "path": [[0, 0, 0], [0, 0, 1]]})", false, 0, "profile too short"},
      {R"([1, 2])", false, 0, "not an object"},
  };
  for (const JsonCase& c : cases) {
    std::string error;
    auto m = MeshRecipes::FromJson(nlohmann::json::parse(c.json), nullptr, error);
    EXPECT_EQ(m != nullptr, c.ok) << c.why << ": " << error;
    if (m) {
      EXPECT_EQ(m->triangleCount(), c.triangles) << c.why;
    } else {
      EXPECT_FALSE(error.empty()) << c.why;
    }
  }
  // Part colours become vertex colours; mirrored parts keep clockwise-from-outside triangles.
  std::string error;
  auto m = MeshRecipes::FromJson(nlohmann::json::parse(cases[1].json), nullptr, error);
  ASSERT_EQ(m->colors.size(), m->positions.size());
  EXPECT_EQ(m->colors.front(), Color::White());
  EXPECT_EQ(m->colors.back(), Color(1, 0, 0, 1));
  auto mirrored = MeshRecipes::FromJson(nlohmann::json::parse(cases[2].json), nullptr, error);
  ExpectOutwardAndWound(*mirrored, true, "mirrored box");
}

// Coarser versions: each has fewer triangles and a larger facet error than the one before it, is
// wound like the recipe, and covers the same space; the mesh itself is the recipe as written.
TEST(MeshRecipes, CoarserVersionsOfARecipe) {
  // A sphere of radius 1 after its scale, 24 x 16 as written, on a box: half the detail is 12 x 8
  // (facets 30 degrees wide), a quarter 6 x 4 (60 degrees, the least rings).
  const auto recipe = nlohmann::json::parse(
      R"({"parts": [{"shape": "box"}, {"shape": "sphere", "radius": 0.5, "segments": 24, "rings": 16, "scale": 2}]})");
  std::string error;
  auto m = MeshRecipes::FromJsonWithCoarserVersions(recipe, nullptr, error);
  ASSERT_TRUE(m) << error;
  auto asWritten = MeshRecipes::FromJson(recipe, nullptr, error);
  EXPECT_EQ(m->triangleCount(), asWritten->triangleCount());
  const auto* coarser = MeshRecipes::CoarserVersionsOf(m);
  ASSERT_TRUE(coarser);
  ASSERT_EQ(coarser->size(), 2u);
  EXPECT_EQ((*coarser)[0].mesh->triangleCount(), 12u + 12 * 8 * 2 - 24);
  EXPECT_EQ((*coarser)[1].mesh->triangleCount(), 12u + 6 * 4 * 2 - 12);
  EXPECT_NEAR((*coarser)[0].facetError, 1 - std::cos(Mathf::PI / 12), 1e-5f);
  EXPECT_NEAR((*coarser)[1].facetError, 1 - std::cos(Mathf::PI / 6), 1e-5f);
  // Within the mesh's bounds, short of them by no more than the facets stray.
  for (const auto& level : *coarser) {
    ExpectOutwardAndWound(*level.mesh, false, "coarser version");
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LE(level.mesh->bounds().max()[axis], m->bounds().max()[axis] + 1e-5f) << axis;
      EXPECT_GE(level.mesh->bounds().min()[axis], m->bounds().min()[axis] - 1e-5f) << axis;
      EXPECT_GE(level.mesh->bounds().size()[axis], m->bounds().size()[axis] - 2 * level.facetError - 1e-5f) << axis;
    }
  }

  // Nothing round to coarsen, a mesh made without them, or one changed since: none.
  auto boxes = MeshRecipes::FromJsonWithCoarserVersions(nlohmann::json::parse(R"({"shape": "box"})"), nullptr, error);
  ASSERT_TRUE(boxes);
  EXPECT_FALSE(MeshRecipes::CoarserVersionsOf(boxes));
  EXPECT_FALSE(MeshRecipes::CoarserVersionsOf(asWritten));
  EXPECT_FALSE(MeshRecipes::CoarserVersionsOf(nullptr));
  m->positions[0] += Vector3(1);
  m->MarkChanged();
  EXPECT_FALSE(MeshRecipes::CoarserVersionsOf(m)) << "the versions no longer match the mesh";
  EXPECT_FALSE(MeshRecipes::FromJsonWithCoarserVersions(nlohmann::json::parse(R"({"shape": "cone"})"), nullptr, error));
}

TEST(MeshRecipes, ChooseDetailByFacetsOnTheScreen) {
  // Facet errors of the two coarser versions, in mesh units.
  std::vector<MeshRecipes::DetailLevel> coarser(2);
  coarser[0].facetError = 0.01f;
  coarser[1].facetError = 0.04f;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float pixelsPerUnit;
    int current, expected;
    const char* why;
  } cases[] = {
      {1000, 0, 0, "close: facets of 10 and 40 pixels"},
      {1000, 2, 0, "coming close from far goes straight to the mesh"},
      {90, 0, 0, "0.9 pixels: not yet taken"},
      {90, 1, 1, "0.9 pixels: kept once taken"},
      {110, 1, 0, "1.1 pixels: back to the mesh"},
      {70, 0, 1, "0.7 pixels: taken"},
      {19, 0, 2, "0.19 and 0.76 pixels: the coarsest"},
      {22, 0, 1, "0.88 pixels for the coarsest: not taken from finer"},
      {22, 2, 2, "nor left once taken"},
      {26, 2, 1, "1.04 pixels: one step finer"},
      {0, 0, 2, "an orthographic point or nothing on the screen"},
      {inf, 2, 0, "the eye inside its bounds"},
      {std::nanf(""), 2, 0, "no size"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MeshRecipes::ChooseDetail(coarser, c.pixelsPerUnit, c.current), c.expected) << c.why;
  EXPECT_EQ(MeshRecipes::ChooseDetail({}, 1, 0), 0) << "nothing coarser";
}

TEST(MeshLoader, BuiltInsFilesAndMissingNames) {
  test::RenderWorld rw;
  auto& assets = rw.world.engine().assets();
  auto box = assets.Load<Mesh>("box");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->triangleCount(), 12u);
  EXPECT_EQ(assets.Load<Mesh>("box"), box) << "loaded once and cached";
  std::string error;
  EXPECT_FALSE(assets.Load<Mesh>("no_such_mesh", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(assets.Load<Mesh>("../settings", &error)) << "names never leave the meshes folder";
  // The showroom's figure is a recipe file with parts.
  auto figure = assets.Load<Mesh>("showroom_figure_body", &error);
  ASSERT_TRUE(figure) << error;
  EXPECT_GT(figure->triangleCount(), 100u);
  EXPECT_TRUE(MeshRecipes::CoarserVersionsOf(figure)) << "recipe files carry coarser versions";
}

// A camera at z = -1 looking along +z at a black background.
constexpr const char* kCameraScene = R"({"objects": [
  {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -1], "components": [
    {"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}]}]})";

// Drawn on a GPU (GL in a window; without a display SDL's offscreen driver), a mesh made from a
// recipe file lets its CPU arrays go once uploaded and keeps drawing from the GPU's copy; a
// reader afterwards gets the very same arrays made again from the file. A built-in shape, which
// no file can make again, keeps its arrays.
TEST(MeshUploadE2E, DrawnRecipeMeshesFreeTheirArraysAndMakeThemAgainForAReader) {
  test::DrawnRender d;
  if (!d.drawing) GTEST_SKIP() << "no GL here";
  auto egg = d.engine.assets().Load<Mesh>("egg");
  ASSERT_TRUE(egg);
  const Mesh made = *egg;
  ASSERT_FALSE(made.positions.empty());
  ASSERT_NE(SceneManager::LoadSceneFromText("Eggs", kCameraScene), nullptr);
  ASSERT_NE(SceneManager::LoadSceneFromText("Egg", R"({"objects": [
    {"name": "Egg", "components": [{"type": "MeshRenderer", "mesh": "mesh:egg"}]},
    {"name": "Box", "position": [5, 0, 0], "components": [{"type": "MeshRenderer", "mesh": "mesh:box"}]}]})",
                                            LoadSceneMode::Additive),
            nullptr);
  auto box = d.engine.assets().Load<Mesh>("box");
  // The egg in the ambient light, not the black around it.
  auto eggInTheMiddle = [&] { return d.Pixel(270, 480).r > 0.15f; };
  for (int i = 0; i < 3; ++i) d.engine.RunFrame();
  EXPECT_TRUE(egg->arraysReleased());
  EXPECT_TRUE(egg->positions.empty());
  EXPECT_EQ(egg->triangleCount(), made.triangleCount());
  EXPECT_FALSE(box->arraysReleased()) << "a built-in shape keeps its arrays";
  for (int i = 0; i < 3; ++i) d.engine.RunFrame();
  EXPECT_TRUE(eggInTheMiddle()) << "the egg still draws from the GPU's copy";

  ASSERT_TRUE(egg->EnsureArrays());
  EXPECT_EQ(egg->positions, made.positions);
  EXPECT_EQ(egg->normals, made.normals);
  EXPECT_EQ(egg->colors, made.colors);
  EXPECT_EQ(egg->indices, made.indices);
  EXPECT_EQ(egg->version(), made.version()) << "the same mesh: not uploaded again";
  d.engine.RunFrame();
  EXPECT_FALSE(egg->arraysReleased()) << "a mesh that was read keeps its arrays";
  EXPECT_TRUE(eggInTheMiddle());
  d.engine.Shutdown();
}

// The GPU's copy leaves out what a draw does not need: texture coordinates until a textured
// material draws the mesh, and half of each index where two bytes reach every vertex. A mesh
// first drawn untextured then textured shows its texture across it (not the colour of one
// corner), and a mesh of more vertices than two-byte indices reach draws the triangle its last
// vertices make.
TEST(MeshUploadE2E, CoordinatesComeWithTheFirstTexturedDrawAndLongIndicesStayLong) {
  test::DrawnRender d;
  if (!d.drawing) GTEST_SKIP() << "no GL here";
  ASSERT_NE(SceneManager::LoadSceneFromText("Quads", kCameraScene), nullptr);
  Object* quad = Object::Create("Quad");
  auto* r = quad->AddComponent<MeshRenderer>();
  r->setMesh(MeshRecipes::Quad(1, 1));
  auto material = std::make_shared<Material>(ShaderKind::Unlit);
  r->setSharedMaterial(material);
  d.engine.RunFrame();
  EXPECT_GT(d.Pixel(200, 480).r, 0.9f) << "white without a texture";

  const uint8_t redGreen[] = {255, 0, 0, 255, 0, 255, 0, 255};
  auto tex = std::make_shared<Texture2D>(2, 1, redGreen);
  tex->setFilterMode(FilterMode::Point);
  material->setMainTexture(tex);
  d.engine.RunFrame();
  const Color left = d.Pixel(200, 480), right = d.Pixel(340, 480);
  EXPECT_GT(left.r, 0.9f);
  EXPECT_LT(left.g, 0.1f);
  EXPECT_GT(right.g, 0.9f) << "the right half takes the texture's right texel";
  EXPECT_LT(right.r, 0.1f);
  Object::Destroy(quad);

  // 70,000 vertices out of sight, then a triangle over the middle of the screen from the last three.
  auto big = std::make_shared<Mesh>();
  big->positions.assign(70000, Vector3(0, 0, -10));
  big->positions.insert(big->positions.end(), {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}});
  big->indices = {70000, 70001, 70002};
  big->MarkChanged();
  Object* far = Object::Create("Big");
  auto* br = far->AddComponent<MeshRenderer>();
  br->setMesh(big);
  br->setSharedMaterial(std::make_shared<Material>(ShaderKind::Unlit));
  d.engine.RunFrame();
  EXPECT_GT(d.Pixel(270, 500).r, 0.9f) << "the triangle of vertices 70,000 to 70,002";
  d.engine.Shutdown();
}

}  // namespace
}  // namespace engine
