/*
 * Checks how materials are shared between renderers, parsed from JSON and loaded by name.
 * Renderers that name the same asset draw one shared material until material() is called or a
 * colour is given in content, after which that renderer draws its own instance. The parsing test
 * calls Material::FromJson directly, while the loader test goes through the asset store and then
 * through a scene spawn.
 */
#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "render_test_util.h"
#include "test_log.h"
#include "engine/core/json.h"

namespace engine {
namespace {

TEST(Material, RendererInstanceIsMadeOnFirstUseAndIsolated) {
  test::RenderWorld rw;
  Object* a = rw.Spawn(R"({"name": "A", "components": [{"type": "MeshRenderer", "mesh": "mesh:box", "material": "material:showroom_red"}]})");
  Object* b = rw.Spawn(R"({"name": "B", "components": [{"type": "MeshRenderer", "mesh": "mesh:box", "material": "material:showroom_red"}]})");
  ASSERT_TRUE(a && b);
  auto* ra = a->GetComponent<MeshRenderer>();
  auto* rb = b->GetComponent<MeshRenderer>();
  ASSERT_EQ(ra->sharedMaterial(), rb->sharedMaterial()) << "the asset is shared";
  Color original = ra->sharedMaterial()->color();
  // This has to be checked before material() is called, because that call is what creates the
  // instance. Reading sharedMaterial() or drawnMaterial() creates none.
  EXPECT_FALSE(ra->hasMaterialInstance());
  EXPECT_EQ(ra->drawnMaterial(), ra->sharedMaterial().get());

  // From here A draws its own green copy, while B still draws the shared asset. The checks below
  // cover both sides of that split.
  ra->material()->setColor(Color(0, 1, 0, 1));
  EXPECT_TRUE(ra->hasMaterialInstance());
  EXPECT_EQ(ra->material(), ra->material()) << "one instance per renderer";
  EXPECT_EQ(ra->drawnMaterial()->color(), Color(0, 1, 0, 1));
  EXPECT_EQ(ra->sharedMaterial()->color(), original) << "the shared asset is untouched";
  EXPECT_EQ(rb->drawnMaterial()->color(), original) << "other renderers are untouched";
  EXPECT_FALSE(rb->hasMaterialInstance());

  // Writing to the shared asset shows on renderers without an instance only.
  rb->sharedMaterial()->SetColor("_Color", Color(0, 0, 1, 1));
  // B has no instance, so it picks up the blue written to the asset. A's instance was made earlier
  // and does not follow later changes to the asset.
  EXPECT_EQ(rb->drawnMaterial()->color(), Color(0, 0, 1, 1));
  EXPECT_EQ(ra->drawnMaterial()->color(), Color(0, 1, 0, 1));

  // A per-renderer tint in content is an instance from the start.
  Object* c = rw.Spawn(R"({"name": "C", "components": [{"type": "MeshRenderer", "mesh": "mesh:box", "material": "material:showroom_red", "color": [1, 1, 0]}]})");
  // The three-number list [1, 1, 0] sets no alpha, so alpha comes out as 1.
  EXPECT_EQ(c->GetComponent<MeshRenderer>()->drawnMaterial()->color(), Color(1, 1, 0, 1));
}

TEST(Material, Files) {
  struct Case {
    const char* json;
    bool ok;
    const char* why;
  } cases[] = {
      {R"({"shader": "unlit", "color": "#ff000080", "transparent": true, "colors": {"_EmissionColor": [0, 1, 0]}, "floats": {"_Glossiness": 0.5}})", true, "everything"},
      {R"({"shader": "sky", "colors": {"_SkyTop": "#3366ff", "_SkyHorizon": "#ffffff"}})", true, "a sky"},
      {R"({"shader": "toon"})", false, "unknown shader"},
      {R"({"color": "red"})", false, "colour is not hex or a list"},
      {R"({"colour": "#ff0000"})", false, "misspelt key"},
      {R"({"floats": {"_X": "1"}})", false, "float given as a string"},
      {R"({"transparent": 1})", false, "flag is not a boolean"},
      {R"("lit")", false, "not an object"},
  };
  // Each case gets a fresh Material, so no value carries over from the one before. Every text is
  // well-formed JSON, so a refusal comes from FromJson and not from the parser.
  for (auto& c : cases) {
    Material m;
    std::string error;
    EXPECT_EQ(Material::FromJson(nlohmann::json::parse(c.json), m, nullptr, error), c.ok) << c.why << ": " << error;
  }
  Material m;
  std::string error;
  // The first case is picked by index to check its parsed values, so it must stay first in the
  // table.
  ASSERT_TRUE(Material::FromJson(nlohmann::json::parse(cases[0].json), m, nullptr, error));
  EXPECT_EQ(m.shader(), ShaderKind::Unlit);
  EXPECT_TRUE(m.transparent());
  // In "#ff000080" the fourth byte pair is alpha: 0x80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(m.color().a, 128 / 255.0f, 1e-3f);
  EXPECT_EQ(m.GetColor("_EmissionColor"), Color(0, 1, 0, 1));
  // A colour name the material never set reads as white instead of failing.
  EXPECT_EQ(m.GetColor("_Unknown"), Color::White());
  EXPECT_FLOAT_EQ(m.GetFloat("_Glossiness"), 0.5f);
}

TEST(Material, LoaderRefusesMissingMaterialsAndTheirUsers) {
  engine::test::ExpectLog("<Snippet1>: X: MeshRenderer.material: dangling asset reference material:no_such_material: file not found: ");
  engine::test::ExpectLog("Scene \"Scenes/Snippet1\" refused (1 error)");
  test::RenderWorld rw;
  std::string error;
  // A direct load reports a missing material by an empty result and an error text. The spawn below
  // shows the stricter scene rule, where one dangling reference refuses the scene and Spawn
  // returns null.
  EXPECT_FALSE(rw.world.engine().assets().Load<Material>("no_such_material", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(rw.world.engine().assets().Load<Material>("default"));
  EXPECT_EQ(rw.Spawn(R"({"name": "X", "components": [{"type": "MeshRenderer", "mesh": "mesh:box", "material": "material:no_such_material"}]})"),
            nullptr);
}

}  // namespace
}  // namespace engine
