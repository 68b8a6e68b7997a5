#include <gtest/gtest.h>

#include <memory>

#include "engine/core/mesh.h"
#include "test_log.h"

namespace engine {
namespace {

// A quad of two triangles with every array filled.
Mesh Quad(float size = 1) {
  Mesh m;
  m.name = "quad";
  m.positions = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
  m.normals.assign(4, {0, 0, -1});
  m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.colors.assign(4, Color(1, 0, 0, 1));
  m.indices = {0, 2, 1, 0, 3, 2};
  m.MarkChanged();
  return m;
}

void ExpectSameArrays(const Mesh& a, const Mesh& b) {
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.normals, b.normals);
  EXPECT_EQ(a.uvs, b.uvs);
  EXPECT_EQ(a.colors, b.colors);
  EXPECT_EQ(a.indices, b.indices);
}

// Which meshes let their arrays go once uploaded, and what a later reader gets back.
TEST(MeshArrays, FreedAfterUploadOnlyWhenTheyCanComeBackOrOnlyDrawingReadsThem) {
  enum Setting { None, DrawnOnly, Remade, RemadeButReadFirst };
  struct Case {
    Setting setting;
    bool freed;      // after ArraysUploaded
    bool readable;   // EnsureArrays afterwards
    const char* why;
  } cases[] = {
      {None, false, true, "a mesh that says nothing keeps its arrays"},
      {DrawnOnly, true, false, "a drawn-only mesh frees them for good"},
      {Remade, true, true, "a mesh that can be made again frees them and makes them for a reader"},
      {RemadeButReadFirst, false, true, "a mesh a reader used before the upload keeps them"},
  };
  const Mesh original = Quad();
  for (const Case& c : cases) {
    auto m = std::make_shared<Mesh>(Quad());
    int remakes = 0;
    if (c.setting == DrawnOnly) m->setDrawnOnly(true);
    if (c.setting == Remade || c.setting == RemadeButReadFirst)
      m->setRemake([&remakes](Mesh& into) {
        ++remakes;
        into = Quad();
        return true;
      });
    if (c.setting == RemadeButReadFirst) {
      EXPECT_TRUE(m->EnsureArrays()) << c.why;
    }
    const uint32_t version = m->version();
    m->ArraysUploaded();
    EXPECT_EQ(m->arraysReleased(), c.freed) << c.why;
    EXPECT_EQ(m->positions.empty(), c.freed) << c.why;
    // What drawing and culling need stays either way.
    EXPECT_EQ(m->triangleCount(), 2u) << c.why;
    EXPECT_EQ(m->bounds().size(), Vector3(1, 1, 0)) << c.why;
    EXPECT_EQ(m->name, "quad") << c.why;

    if (!c.readable) test::ExpectLog("Mesh \"quad\": its vertex arrays were freed", LogType::Error);
    EXPECT_EQ(m->EnsureArrays(), c.readable) << c.why;
    if (c.readable) ExpectSameArrays(*m, original);
    EXPECT_EQ(m->version(), version) << c.why << ": the same mesh, the GPU copy stays valid";
    EXPECT_EQ(remakes, c.setting == Remade ? 1 : 0) << c.why;
    // Once read, the arrays stay through later uploads.
    if (c.readable) {
      m->ArraysUploaded();
      EXPECT_FALSE(m->arraysReleased()) << c.why;
    }
  }
}

// A remade mesh that is not the one uploaded (its source changed) counts as changed, so the
// renderer and physics take the new shape; appending a freed mesh brings its arrays back first.
TEST(MeshArrays, RemadeDifferentlyIsAChangeAndAppendReadsThroughTheRemake) {
  auto changed = std::make_shared<Mesh>(Quad());
  changed->setRemake([](Mesh& into) {
    into = Quad(2);
    into.indices.resize(3);
    return true;
  });
  const uint32_t version = changed->version();
  changed->ArraysUploaded();
  ASSERT_TRUE(changed->EnsureArrays());
  EXPECT_GT(changed->version(), version);
  EXPECT_EQ(changed->triangleCount(), 1u);
  EXPECT_EQ(changed->bounds().size(), Vector3(2, 2, 0));

  auto part = std::make_shared<Mesh>(Quad());
  part->setRemake([](Mesh& into) {
    into = Quad();
    return true;
  });
  part->ArraysUploaded();
  ASSERT_TRUE(part->arraysReleased());
  Mesh combined;
  combined.Append(*part, Matrix4(1));
  ExpectSameArrays(combined, Quad());
}

}  // namespace
}  // namespace engine
