/*
 * Spawns JSON objects into a headless world and reads back scene-wide render settings, the main
 * light and mesh renderer bounds. RenderSettings, Light::main() and MeshRenderer::all() are
 * reached statically, so each check depends on what has been spawned, deactivated or reset before
 * it. The first test therefore goes from defaults, through two settings components, to a manual
 * reset before it turns to lights.
 */
#include <gtest/gtest.h>

#include "engine/render/lighting.h"
#include "engine/render/mesh_renderer.h"
#include "render_test_util.h"
#include "test_log.h"

namespace engine {
namespace {

TEST(Lighting, SceneSettingsApplyWhenEnabledAndLightFollowsItsObject) {
  test::RenderWorld rw;
  EXPECT_FALSE(RenderSettings::fog());
  EXPECT_EQ(RenderSettings::skybox(), nullptr);
  Object* s = rw.Spawn(R"({"name": "Settings", "components": [{"type": "SceneRenderSettings", "fog": true,
      "fogColor": "#102030", "fogDensity": 0.05, "ambientLight": [0.2, 0.3, 0.4], "skybox": "material:showroom_sky"}]})");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(RenderSettings::fog());
  // Blue is the last byte pair of "#102030": 0x30 is 48, and 48 / 255 is about 0.188.
  EXPECT_NEAR(RenderSettings::fogColor().b, 0x30 / 255.0f, 1e-4f);
  EXPECT_FLOAT_EQ(RenderSettings::fogDensity(), 0.05f);
  EXPECT_EQ(RenderSettings::ambientLight(), Color(0.2f, 0.3f, 0.4f, 1));
  ASSERT_NE(RenderSettings::skybox(), nullptr);
  EXPECT_EQ(RenderSettings::skybox()->shader(), ShaderKind::Sky);
  // With sky ambient (0.2, 0.3, 0.4), red gives 0.2 x 0.6 = 0.12 and blue 0.4 x 0.6 = 0.24. Alpha
  // is not scaled and stays 1.
  Color ground = RenderSettings::ambientGroundColor();
  EXPECT_NEAR(ground.r, 0.12f, 1e-5f) << "no ground colour: 0.6 x the sky's";
  EXPECT_NEAR(ground.b, 0.24f, 1e-5f);
  EXPECT_EQ(ground.a, 1.0f);
  EXPECT_EQ(RenderSettings::rimLight(), Color(0, 0, 0, 1)) << "no rim unless asked";
  ASSERT_NE(rw.Spawn(R"({"name": "Settings 2", "components": [{"type": "SceneRenderSettings",
      "ambientLight": [0.5, 0.5, 0.5], "ambientGroundColor": [0.3, 0.2, 0.1], "rimLight": [0.2, 0.2, 0.25]}]})"), nullptr);
  EXPECT_EQ(RenderSettings::ambientGroundColor(), Color(0.3f, 0.2f, 0.1f, 1));
  EXPECT_EQ(RenderSettings::rimLight(), Color(0.2f, 0.2f, 0.25f, 1));
  RenderSettings::setFogDensity(-1);
  EXPECT_EQ(RenderSettings::fogDensity(), 0.0f) << "no negative density";
  RenderSettings::Reset();
  EXPECT_FALSE(RenderSettings::fog());

  EXPECT_EQ(Light::main(), nullptr);
  Object* a = rw.Spawn(R"({"name": "Sun", "rotation": [90, 0, 0], "components": [{"type": "Light", "intensity": 0.5}]})");
  Object* b = rw.Spawn(R"({"name": "Moon", "components": [{"type": "Light"}]})");
  // Sun was spawned first and keeps the role when Moon appears. Deactivating its object below
  // hands the role to Moon without destroying anything.
  ASSERT_EQ(Light::main(), a->GetComponent<Light>());
  EXPECT_TRUE(Vec3::Approximately(Light::main()->direction(), Vec3::down, 1e-5f)) << "pitched 90 degrees: shining down";
  a->SetActive(false);
  EXPECT_EQ(Light::main(), b->GetComponent<Light>());
}

TEST(MeshRenderer, WorldBoundsFollowTheTransform) {
  // Both messages belong to the refused spawn at the end of the test. The 2 in Snippet2 matches
  // that object's place among the spawns here.
  engine::test::ExpectLog("<Snippet2>: Bad: MeshRenderer.mesh: dangling asset reference mesh:nothing: file not found: ");
  engine::test::ExpectLog("Scene \"Scenes/Snippet2\" refused (1 error)");
  test::RenderWorld rw;
  Object* o = rw.Spawn(R"({"name": "Box", "position": [1, 2, 3], "rotation": [0, 45, 0], "scale": [2, 1, 1],
      "components": [{"type": "MeshRenderer", "mesh": "mesh:box"}]})");
  ASSERT_NE(o, nullptr);
  Bounds b = o->GetComponent<MeshRenderer>()->bounds();
  EXPECT_TRUE(Vec3::Approximately(b.center, {1, 2, 3}, 1e-4f));
  // A 2 x 1 box turned 45 degrees spans (2 + 1) / sqrt(2) on x and z.
  float span = 3.0f / std::sqrt(2.0f);
  // The span is 3 / 1.414, about 2.121. Height stays 1 because the turn is about the y axis.
  EXPECT_TRUE(Vec3::Approximately(b.size(), {span, 1, span}, 1e-3f));
  EXPECT_EQ(MeshRenderer::all().size(), 1u);
  o->SetActive(false);
  EXPECT_TRUE(MeshRenderer::all().empty()) << "inactive renderers leave the draw list";
  EXPECT_EQ(rw.Spawn(R"({"name": "Bad", "components": [{"type": "MeshRenderer", "mesh": "mesh:nothing"}]})"), nullptr);
}

}  // namespace
}  // namespace engine
