// The showroom drawn for real (Xvfb or SDL's offscreen driver, Mesa llvmpipe) and checked by
// colour statistics at places the camera says objects are: a black frame, missing fog, a missing
// sky or a wrong camera all fail; exact pixels are not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/camera.h"
#include "engine/render/draw2d.h"
#include "engine/render/lighting.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/meshes.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "render_showroom_support.h"
#include "test_log.h"

namespace engine {
namespace {

float ColorDistance(const Color& a, const Color& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

class ShowroomE2E : public ::testing::Test {
 protected:
  void SetUp() override { Open({}); }
  void TearDown() override { RenderSettings::Reset(); }  // the scene's fog and light stay behind otherwise
  void Open(std::vector<std::string> settings) {
    s_ = e2e::OpenShowroom("ShowroomRender", 540, 960, 1.0 / 60.0, std::move(settings));
    if (!s_.render->ok()) GTEST_SKIP() << "no OpenGL context can be made here";
    ASSERT_TRUE(s_.loaded);
  }
  // Draws up to frame `n` and reads the screen back.
  e2e::Picture DrawTo(int64_t n) {
    while (s_.world->engine().time().frameCount < n) s_.world->engine().RunFrame();
    e2e::Picture p;
    EXPECT_TRUE(s_.render->ReadScreen(p.rgba, p.width, p.height));
    return p;
  }
  // Where an object's origin (plus an offset) lands on screen; it must be in view.
  Vector2 ScreenOf(const char* object, Vector3 offset = Vector3(0)) {
    Object* o = Object::Find(object);
    EXPECT_NE(o, nullptr) << object;
    if (!o) return {0, 0};
    Vector3 v = Camera::main()->WorldToViewportPoint(o->transform().position() + offset);
    EXPECT_TRUE(v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1 && v.z > 0) << object << " out of view";
    Vector3 sp = Camera::main()->WorldToScreenPoint(o->transform().position() + offset);
    return {sp.x, sp.y};
  }
  e2e::Showroom s_;
};

TEST_F(ShowroomE2E, PictureShowsLitObjectsFogAndSky) {
  e2e::Picture pic = DrawTo(120);
  ASSERT_EQ(pic.width, Screen::width());
  ASSERT_EQ(pic.height, Screen::height());
  EXPECT_EQ(pic.width, 540);
  EXPECT_GT(s_.render->lastFrame().drawCalls, 40);
  EXPECT_GT(s_.render->lastFrame().particles, 10);

  // Not a black or flat frame.
  EXPECT_GT(pic.MeanLuminance(), 0.35f);
  EXPECT_GT(pic.LuminanceStdDev(), 0.06f);

  // Sky: blue at the top, paler towards the horizon.
  Color top = pic.Mean(pic.width / 2, pic.height - 4, 3);
  EXPECT_GT(top.b, top.r + 0.15f) << "the top of the frame is blue sky";
  Color fog = RenderSettings::fogColor();

  // The camera: known objects are where it projects them, in their own colours.
  Vector2 near = ScreenOf("Pillar 0L", {0, 0.2f, 0});
  Color nearC = pic.Mean(static_cast<int>(near.x), static_cast<int>(near.y), 2);
  EXPECT_GT(nearC.r, nearC.b + 0.2f) << "a near red pillar reads red";
  Vector2 ring = ScreenOf("Rose Ring", {0, 0.72f, 0});
  Color ringC = pic.Mean(static_cast<int>(ring.x), static_cast<int>(ring.y), 1);
  EXPECT_GT(ringC.r, ringC.g + 0.15f) << "the pink ring's top";
  Vector2 track = ScreenOf("Track", {1.2f, 0.2f, -28.0f});
  Color trackC = pic.Mean(static_cast<int>(track.x), static_cast<int>(track.y), 2);
  EXPECT_GT(trackC.r, trackC.b + 0.1f) << "sand-coloured track beside the figure";

  // Fog: the farthest pillar has nearly the fog colour, the nearest is far from it.
  Vector2 far = ScreenOf("Pillar 9L", {0, 0.2f, 0});
  Color farC = pic.Mean(static_cast<int>(far.x), static_cast<int>(far.y), 1);
  EXPECT_LT(ColorDistance(farC, fog), 0.12f) << "distant objects fade into the fog";
  EXPECT_GT(ColorDistance(nearC, fog), 0.4f);
}

TEST_F(ShowroomE2E, CameraIntoRenderTextureAndBackOnScreen) {
  // A second camera, far above the showroom, sees a green quad filling the upper half of its
  // view against a magenta clear; it draws into a pooled render texture that an overlay shows.
  RenderTexture* rt = RenderTexture::GetTemporary(128, 128, 24);
  Object* o = Object::Create("Probe Camera");
  auto* cam = o->AddComponent<Camera>();
  cam->setClearFlags(CameraClearFlags::SolidColor);
  cam->setBackgroundColor(Color(1, 0, 1, 1));
  cam->setTargetTexture(rt);
  o->transform().setPosition({0, 500, 0});
  Object* marker = Object::Create("Probe Marker");
  auto* mr = marker->AddComponent<MeshRenderer>();
  mr->setMesh(MeshRecipes::Quad(8, 4));
  mr->material()->setShader(ShaderKind::Unlit);
  mr->material()->setColor(Color(0, 1, 0, 1));
  marker->transform().setPosition({0, 502, 3});
  int id = Renderer::AddOverlayPass(100, [rt] {
    Draw2D::DrawQuad(Rect(10, 10, 128, 128), Color::White(), rt->id());
    Draw2D::DrawQuad(Rect(400, 10, 40, 40), Color(0, 1, 0, 1));
  });
  e2e::Picture pic = DrawTo(10);
  Renderer::RemoveOverlayPass(id);

  e2e::Picture target;
  ASSERT_TRUE(rt->ReadPixels(target.rgba));
  target.width = target.height = 128;
  Color rtTop = target.Mean(64, 120, 2), rtBottom = target.Mean(64, 8, 2);
  EXPECT_GT(rtTop.g, 0.85f) << "upper half: the green quad";
  EXPECT_LT(rtTop.r, 0.15f);
  EXPECT_GT(rtBottom.r, 0.95f) << "lower half: the magenta clear";
  EXPECT_LT(rtBottom.g, 0.05f);

  // On screen, upright: green above, magenta below; a plain green square at the lower right.
  Color shownTop = pic.Mean(74, 130, 2), shownBottom = pic.Mean(74, 18, 2);
  EXPECT_LT(ColorDistance(shownTop, rtTop), 0.05f);
  EXPECT_LT(ColorDistance(shownBottom, rtBottom), 0.05f);
  Color green = pic.Mean(420, 30, 3);
  EXPECT_GT(green.g, 0.95f);
  EXPECT_LT(green.r, 0.05f);
  RenderTexture::ReleaseTemporary(rt);
}

// A recipe mesh draws as written near the camera and as a coarser version of itself far away;
// the renderer keeps the mesh as written.
TEST_F(ShowroomE2E, FarRecipeMeshDrawsACoarserVersion) {
  Camera::main()->setEnabled(false);
  Object* o = Object::Create("Probe Camera");
  auto* cam = o->AddComponent<Camera>();
  cam->setClearFlags(CameraClearFlags::SolidColor);
  o->transform().setPosition({0, 500, 0});
  auto rose = s_.world->engine().assets().Load<Mesh>("rose");
  ASSERT_TRUE(rose);
  const auto* coarser = MeshRecipes::CoarserVersionsOf(rose);
  ASSERT_TRUE(coarser);
  Object* marker = Object::Create("Probe Rose");
  auto* mr = marker->AddComponent<MeshRenderer>();
  mr->setMesh(rose);
  marker->setLayer(7);
  cam->setCullingMask(1u << 7);  // the rose alone: the showroom's particles come and go
  auto trianglesAt = [&](float z) {
    marker->transform().setPosition({0, 500, z});
    DrawTo(s_.world->engine().time().frameCount + 2);
    return s_.render->lastFrame().triangles;
  };
  // The rest of the frame (the picture's copy to the screen) is the same in both.
  const int near = trianglesAt(3), far = trianglesAt(80);
  EXPECT_EQ(near - far, static_cast<int>(rose->triangleCount()) - static_cast<int>(coarser->back().mesh->triangleCount()));
  EXPECT_EQ(trianglesAt(3), near) << "back to the mesh as written when near again";
  EXPECT_EQ(mr->mesh(), rose);
}

// A one-channel texture (font coverage) reads as the tint with that alpha, and rows written after
// the first upload (glyphs added later, only the changed rows sent) appear without disturbing the
// rows already there. An odd width: rows of one byte a pixel are not 4-byte aligned.
TEST_F(ShowroomE2E, CoverageTextureTintsAndTakesLaterRows) {
  constexpr int kW = 13, kH = 6, kTexel = 8;
  Texture2D atlas(kW, kH, TextureFormat::Alpha8);
  atlas.setKeepsPixels(false);  // as the interface's atlases: later writes go into a fresh copy
  std::vector<uint8_t> full(6 * 3, 255), half(6 * 3, 128);
  atlas.UpdateRegion(0, 0, 6, 3, full.data(), TextureFormat::Alpha8);
  const Color tint(0.2f, 1, 0.6f, 1);
  const Rect area(100, 100, kW * kTexel, kH * kTexel);
  int id = Renderer::AddOverlayPass(100, [&] {
    Draw2D::DrawQuad(Rect(90, 90, 130, 70), Color(0, 0, 0, 1));
    Draw2D::DrawQuad(area, tint, atlas.id());
  });
  const int64_t start = s_.world->engine().time().frameCount;
  DrawTo(start + 2);
  EXPECT_FALSE(atlas.hasPixels()) << "uploaded";
  atlas.UpdateRegion(7, 3, 6, 3, half.data(), TextureFormat::Alpha8);
  EXPECT_EQ(atlas.dirtyTop(), 3);
  e2e::Picture pic = DrawTo(start + 4);
  Renderer::RemoveOverlayPass(id);

  // Texel (x, y), y from the top row, in screen pixels with a lower-left origin.
  auto texel = [&](int x, int y) {
    return pic.Mean(static_cast<int>(area.x) + x * kTexel + kTexel / 2,
                    static_cast<int>(area.y + area.height) - y * kTexel - kTexel / 2, 0);
  };
  struct Case {
    int x, y;
    float coverage;
    const char* what;
  } cases[] = {{2, 1, 1, "the first rows, written before the first upload"},
               {10, 4, 128 / 255.0f, "the later rows"},
               {10, 1, 0, "beside the first block"},
               {2, 4, 0, "beside the later block"}};
  for (const Case& c : cases) {
    const Color got = texel(c.x, c.y);
    const Color want(tint.r * c.coverage, tint.g * c.coverage, tint.b * c.coverage, 1);
    EXPECT_LT(ColorDistance(got, want), 0.03f) << c.what << ": got " << got.r << " " << got.g << " " << got.b;
  }
}

// The fallback for slow devices: the 3D scene drawn at half the screen's resolution still fills
// the whole screen with everything where the camera puts it; the interface stays at full size.
class HalfSceneE2E : public ShowroomE2E {
 protected:
  void SetUp() override { Open({"render.sceneScale=0.5"}); }
};

TEST_F(HalfSceneE2E, SceneFillsTheScreenAndTheInterfaceStaysSharp) {
  int id = Renderer::AddOverlayPass(100, [] { Draw2D::DrawQuad(Rect(400, 11, 41, 41), Color(0, 1, 0, 1)); });
  e2e::Picture pic = DrawTo(120);
  Renderer::RemoveOverlayPass(id);
  ASSERT_EQ(pic.width, 540);
  ASSERT_EQ(pic.height, 960);
  EXPECT_GT(pic.LuminanceStdDev(), 0.06f) << "not a flat frame";
  Color top = pic.Mean(pic.width / 2, pic.height - 4, 3);
  EXPECT_GT(top.b, top.r + 0.15f) << "the top of the frame is blue sky";
  for (const char* object : {"Pillar 0L", "Pillar 0R"}) {
    Vector2 at = ScreenOf(object, {0, 0.2f, 0});
    Color c = pic.Mean(static_cast<int>(at.x), static_cast<int>(at.y), 2);
    EXPECT_TRUE(std::fabs(c.r - c.b) > 0.2f) << object << " reads in its own colour where the camera puts it";
  }
  // The interface square's edge is one pixel sharp: drawn at the screen's resolution.
  Color in = pic.Mean(401, 31, 0), out = pic.Mean(398, 31, 0);
  EXPECT_GT(in.g, 0.95f);
  EXPECT_LT(in.r, 0.05f);
  EXPECT_GT(ColorDistance(in, out), 0.3f);
}

// The edge filter changes the pixels on luma edges and leaves every other pixel exactly as the
// scene drew it (it runs in two passes where the screen has a depth buffer: a copy that marks the
// edges, then the filter where they are marked).
TEST(FxaaE2E, FiltersTheEdgesAndCopiesEveryOtherPixel) {
  auto draw = [](std::vector<std::string> settings, e2e::Picture& pic) {
    e2e::Showroom s = e2e::OpenShowroom("ShowroomRender", 540, 960, 1.0 / 60.0, std::move(settings));
    if (!s.render->ok()) return false;
    while (s.world->engine().time().frameCount < 60) s.world->engine().RunFrame();
    EXPECT_TRUE(s.render->ReadScreen(pic.rgba, pic.width, pic.height));
    RenderSettings::Reset();
    return true;
  };
  e2e::Picture plain, filtered;
  if (!draw({"render.msaa=0"}, plain)) GTEST_SKIP() << "no OpenGL context can be made here";
  ASSERT_TRUE(draw({"render.fxaa=true"}, filtered));
  ASSERT_EQ(plain.rgba.size(), filtered.rgba.size());
  const int w = plain.width, h = plain.height;
  auto luma = [&](int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    const uint8_t* p = &plain.rgba[(static_cast<size_t>(y) * w + x) * 4];
    return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
  };
  int edges = 0, changedEdges = 0, changedFlat = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float l[5] = {luma(x, y), luma(x - 1, y - 1), luma(x + 1, y - 1), luma(x - 1, y + 1), luma(x + 1, y + 1)};
      float lmin = *std::min_element(l, l + 5), lmax = *std::max_element(l, l + 5);
      // A margin of a few 8-bit steps either side of the filter's own test.
      const float range = lmax - lmin, threshold = std::max(0.0312f, lmax * 0.125f);
      const size_t i = (static_cast<size_t>(y) * w + x) * 4;
      // Blending into the offscreen picture rounds a step differently here and there (the faint
      // particles): a change is more than two steps in a channel.
      bool changed = false;
      for (int c = 0; c < 3; ++c) changed = changed || std::abs(plain.rgba[i + c] - filtered.rgba[i + c]) > 2;
      if (range >= threshold + 0.02f) {
        ++edges;
        changedEdges += changed;
      } else if (range < threshold - 0.02f) {
        changedFlat += changed;
      }
    }
  EXPECT_GT(edges, w * h / 200) << "the showroom has edges to smooth";
  EXPECT_GT(changedEdges, edges / 2) << "most edge pixels are filtered";
  EXPECT_EQ(changedFlat, 0) << "pixels away from edges are copied as drawn";
}

TEST(SceneScaleE2E, OutOfRangeIsLoggedAndClamped) {
  engine::test::ExpectLog("render.sceneScale 3 is outside 0.25..1; using 1");
  e2e::Showroom s = e2e::OpenShowroom("ShowroomRender", 540, 960, 1.0 / 60.0, {"render.sceneScale=3"});
  if (!s.render->ok()) GTEST_SKIP() << "no OpenGL context can be made here";
  EXPECT_TRUE(s.loaded);
  s.world->engine().RunFrame();
  RenderSettings::Reset();
}

}  // namespace
}  // namespace engine
