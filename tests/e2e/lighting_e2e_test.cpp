// Lit colours drawn for real: a saturated material stays recognisable in full sun. A ground plane
// of the level's meadow green (#6fbf5e) is drawn under several light budgets, from a dim one to
// twice the sun; the pixel at its centre must keep the material's hue, keep some saturation and
// never reach 255 in any channel (a clipped channel is what turns the green yellow-white).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/render/lighting.h"
#include "engine/render/screen.h"
#include "render_showroom_support.h"

namespace engine {
namespace {

struct Hsv {
  float h, s, v;  // h in degrees
};

Hsv ToHsv(const Color& c) {
  float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
  float h = 0;
  if (d > 0) {
    if (mx == c.r) h = 60.0f * std::fmod((c.g - c.b) / d, 6.0f);
    else if (mx == c.g) h = 60.0f * ((c.b - c.r) / d + 2.0f);
    else h = 60.0f * ((c.r - c.g) / d + 4.0f);
  }
  if (h < 0) h += 360.0f;
  return {h, mx > 0 ? d / mx : 0, mx};
}

class LitColourE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::PrepareGlEnvironment();
    test::TestWorldOptions o;
    o.frameDt = 1.0 / 60.0;
    world_ = std::make_unique<test::TestWorld>(o);
    RegisterRenderTypes(world_->engine());
    RenderOptions ro;
    ro.headless = false;
    ro.width = 160;
    ro.height = 160;
    ro.vsync = false;
    render_ = &world_->Add<RenderSystem>(SubsystemSlot::Render, ro);
    if (!render_->ok()) GTEST_SKIP() << "no OpenGL context can be made here";
    ASSERT_NE(world_->LoadScene(R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 6, -6], "rotation": [45, 0, 0],
       "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}]},
      {"name": "Sun", "rotation": [90, 0, 0], "components": [{"type": "Light", "color": [1, 1, 1, 1]}]},
      {"name": "Meadow", "scale": [40, 0.1, 40],
       "components": [{"type": "MeshRenderer", "mesh": "mesh:box", "material": "material:level_ground"}]}]})"),
              nullptr);
  }
  void TearDown() override { RenderSettings::Reset(); }

  std::unique_ptr<test::TestWorld> world_;
  RenderSystem* render_ = nullptr;
};

TEST_F(LitColourE2E, SaturatedGroundKeepsItsHueUnderEveryLightBudget) {
  const Color material(0x6f / 255.0f, 0xbf / 255.0f, 0x5e / 255.0f);
  const Hsv want = ToHsv(material);
  struct Row {
    float ambient, sun, rim;
    bool expectBrighter;
    const char* why;
  } rows[] = {
      {0.30f, 0.0f, 0.0f, false, "ambient only, dim: darker but the same green"},
      {0.50f, 0.80f, 0.0f, true, "the budget the scenes use: about the material colour, a little brighter"},
      {0.60f, 1.00f, 0.0f, true, "the old over-bright budget (ambient 0.6 + sun 1) that clipped green to 255"},
      {0.60f, 2.00f, 0.4f, true, "twice the sun and a rim: still compressed below white"},
  };
  Light* sun = Object::Find("Sun")->GetComponent<Light>();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RenderSettings::setAmbientLight(Color(r.ambient, r.ambient, r.ambient));
    RenderSettings::setRimLight(Color(r.rim, r.rim, r.rim));
    sun->setIntensity(r.sun);
    world_->Frames(3);
    e2e::Picture pic;
    ASSERT_TRUE(render_->ReadScreen(pic.rgba, pic.width, pic.height));
    Color c = pic.Mean(pic.width / 2, pic.height / 2, 4);
    Hsv got = ToHsv(c);
    EXPECT_NEAR(got.h, want.h, 4.0f) << "hue of (" << c.r * 255 << ", " << c.g * 255 << ", " << c.b * 255 << ")";
    EXPECT_GT(got.s, want.s - 0.06f) << "saturation kept, not washed towards white";
    EXPECT_LT(std::max({c.r, c.g, c.b}), 254.0f / 255.0f) << "no channel clipped";
    if (r.expectBrighter) EXPECT_GT(got.v, want.v) << "a sunlit face reads at least as bright as its material";
    else EXPECT_LT(got.v, want.v);
  }
}

}  // namespace
}  // namespace engine
