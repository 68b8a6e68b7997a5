/*
 * Covers the screen's safe area, overlay drawing order and the render system's behaviour with the
 * null renderer. Screen, Renderer and Draw2D are used through static calls whose state is not tied
 * to one test world, so the tests undo what they change. With nothing really drawn, the checks
 * rely on recorded calls, frame statistics and log counts.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/draw2d.h"
#include "render_test_util.h"
#include "test_log.h"

namespace engine {
namespace {

TEST(Screen, SafeAreaFromSettingExplicitAndClipped) {
  engine::test::ExpectLog("Screen: setting screen.safeArea must be [x, y, width, height] in pixels with a positive size; ignored");
  engine::test::ExpectLog("Screen: refused size 0x100 (both must be at least 1 pixel)");
  struct Case {
    const char* setting;
    Rect expected;
    const char* why;
  } cases[] = {
      {nullptr, Rect(0, 0, 540, 960), "no setting: the whole screen"},
      {"[0, 0, 540, 900]", Rect(0, 0, 540, 900), "a notch at the top"},
      {"[20, 30, 2000, 2000]", Rect(20, 30, 520, 930), "clipped to the screen"},
      {"[0, 0, 540]", Rect(0, 0, 540, 960), "malformed: ignored"},
      {"[0, 0, -5, 100]", Rect(0, 0, 540, 960), "negative size: ignored"},
      {"\"full\"", Rect(0, 0, 540, 960), "not a list: ignored"},
  };
  // Each case starts a new world, whose constructor resets the safe area before the setting is
  // judged. For [20, 30, 2000, 2000] the clip leaves 540 - 20 = 520 by 960 - 30 = 930.
  for (auto& c : cases) {
    test::TestWorldOptions o;
    if (c.setting) o.settings.push_back(std::string("screen.safeArea=") + c.setting);
    test::RenderWorld rw(o);
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::safeArea(), c.expected) << c.why;
  }
  test::RenderWorld rw;
  Screen::setSafeArea(Rect(10, 10, 100, 100));
  EXPECT_EQ(Screen::safeArea(), Rect(10, 10, 100, 100));
  Screen::SetSize(50, 60);
  // On a 50 x 60 screen, an area starting at (10, 10) has 50 - 10 = 40 by 60 - 10 = 50 left.
  EXPECT_EQ(Screen::safeArea(), Rect(10, 10, 40, 50)) << "an explicit area is clipped after a resize";
  uint32_t v = Screen::version();
  Screen::SetSize(0, 100);
  EXPECT_EQ(Screen::width(), 50) << "an empty size is refused";
  // An unchanged version shows that the refused call left no trace, so code watching the version
  // sees no resize.
  EXPECT_EQ(Screen::version(), v);
  Screen::ResetSafeArea();
  // Puts back the 540 x 960 size that the cases above expect.
  Screen::SetSize(540, 960);
}

TEST(Renderer, OverlayPassesRunInOrderHeadlessToo) {
  engine::test::ExpectLog("Draw2D: drawing outside Begin/End is ignored");
  test::RenderWorld rw;
  std::vector<int> calls;
  // The callbacks hold a reference to the local calls vector, so all three passes must be removed
  // before this test returns. A later frame would otherwise write to a destroyed vector.
  auto a = Renderer::AddOverlayPass(10, [&] { calls.push_back(10); });
  auto b = Renderer::AddOverlayPass(-5, [&] {
    calls.push_back(-5);
    EXPECT_TRUE(Draw2D::inPass());
    EXPECT_EQ(Draw2D::width(), Screen::width());
    Draw2D::DrawQuad(Rect(0, 0, 10, 10), Color::White());
    Rect clip(0, 0, 5, 5);
    const Vertex2D v[3] = {{0, 0, 0, 0, 0xffffffffu}, {0, 4, 0, 1, 0xffffffffu}, {4, 0, 1, 0, 0xff0000ffu}};
    const uint32_t idx[3] = {0, 1, 2};
    Draw2D::DrawTriangles(v, 3, idx, 3, 0, &clip);
  });
  auto c = Renderer::AddOverlayPass(10, [&] { calls.push_back(11); });
  rw.world.Frames(1);
  EXPECT_EQ(calls, (std::vector<int>{-5, 10, 11})) << "by order, ties in registration order";
  // Passes that draw nothing still count, which makes 3.
  EXPECT_EQ(Draw2D::stats().passes, 3);
  // The quad is two triangles and DrawTriangles adds one. They are counted even though no draw
  // call is issued.
  EXPECT_EQ(Draw2D::stats().triangles, 3);
  EXPECT_EQ(Draw2D::stats().drawCalls, 0) << "the null renderer draws nothing";
  EXPECT_FALSE(Renderer::isDrawing());
  EXPECT_FALSE(Draw2D::inPass());
  Renderer::RemoveOverlayPass(b);
  calls.clear();
  rw.world.Frames(1);
  EXPECT_EQ(calls, (std::vector<int>{10, 11}));
  Renderer::RemoveOverlayPass(a);
  Renderer::RemoveOverlayPass(c);
  Log::ResetCounts();
  Draw2D::DrawQuad(Rect(0, 0, 1, 1), Color::White());  // outside a pass: ignored with a warning
  EXPECT_LE(Log::Count(LogType::Error), 0);
}

TEST(RenderSystem, NullRendererKeepsTheApi) {
  engine::test::ExpectLog("Render: a screenshot needs a window and OpenGL; none written for ");
  test::RenderWorld rw;
  EXPECT_TRUE(rw.render->ok());
  EXPECT_FALSE(rw.render->drawing());
  rw.Spawn(R"({"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]})");
  rw.Spawn(R"({"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "mesh:box"}]})");
  rw.Spawn(R"({"name": "Fx", "components": [{"type": "ParticleSystem", "bursts": [{"time": 0, "count": 9}]}]})");
  // Clears whatever the spawns logged, so the single warning expected below can only come from
  // what follows.
  Log::ResetCounts();
  rw.render->RequestScreenshot("/tmp/never-written.png", 0);
  // Two frames are run so that a refusal repeated on each frame would raise the warning count
  // above 1.
  rw.world.Frames(2);
  EXPECT_EQ(rw.render->lastFrame().cameras, 1);
  // Cameras and live particles are still counted without a window, and only the draw calls stay at
  // zero.
  EXPECT_EQ(rw.render->lastFrame().particles, 9);
  EXPECT_EQ(rw.render->lastFrame().drawCalls, 0);
  EXPECT_EQ(Log::Count(LogType::Warning), 1) << "a headless screenshot is refused once, with a log line";
  std::vector<uint8_t> px;
  int w, h;
  EXPECT_FALSE(rw.render->ReadScreen(px, w, h));
}

}  // namespace
}  // namespace engine
