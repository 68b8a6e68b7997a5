// The showroom scene laid out on two phone sizes: element rects follow the anchor rules with the
// canvas scale from the match rule; the fading group really fades; every element draws.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/scene.h"
#include "engine/ui/geometry.h"
#include "ui_test_support.h"

namespace engine::ui {
namespace {

TEST(Showroom, LayoutFollowsTheAnchorsOnBothScreens) {
  struct Screen {
    Vector2 size;
    Rect safe;
  };
  for (Screen sc : {Screen{{540, 960}, {0, 0, 540, 960}}, Screen{{1080, 2340}, {0, 60, 1080, 2220}}}) {
    test::UiWorld w(sc.size);
    w.ui->SetScreen(sc.size, sc.safe);
    ASSERT_NE(SceneManager::LoadScene("ShowroomUi", LoadSceneMode::Additive), nullptr);
    w.world.Frames(2);
    const float s = MatchWidthOrHeightScale(sc.size, {1080, 1920}, 0);
    const std::string at = " at " + std::to_string(int(sc.size.x)) + "x" + std::to_string(int(sc.size.y));
    auto R = [&](const char* p) {
      RectTransform* rt = w.Get<RectTransform>(std::string("CanvasShowroom/SafeAreaGroup/") + p);
      EXPECT_NE(rt, nullptr) << p;
      return rt ? rt->worldRect() : Rect();
    };
    const Rect safe = R("");
    EXPECT_NEAR(safe.y, sc.safe.y, 0.01f) << "safe area group" << at;
    EXPECT_NEAR(safe.height, sc.safe.height, 0.01f) << at;

    // Panel: centred in the safe area, 60 units up, 940 x 1400 units.
    const Rect panel = R("Panel");
    EXPECT_NEAR(panel.center().x, sc.size.x / 2, 0.01f) << at;
    EXPECT_NEAR(panel.center().y, safe.center().y + 60 * s, 0.01f) << at;
    EXPECT_NEAR(panel.width, 940 * s, 0.01f) << at;
    EXPECT_NEAR(panel.height, 1400 * s, 0.01f) << at;
    // Title: stretched across the top with 40-unit margins, 40 units down.
    const Rect title = R("Panel/Title");
    EXPECT_NEAR(title.yMax(), panel.yMax() - 40 * s, 0.01f) << at;
    EXPECT_NEAR(title.width, (940 - 80) * s, 0.01f) << at;
    // Progress bar and its fill share a rect; the fill draws 45 %.
    const Rect bar = R("Panel/Progress"), fill = R("Panel/Progress/Fill");
    EXPECT_NEAR(bar.yMax(), panel.yMax() - 240 * s, 0.01f) << at;
    EXPECT_EQ(bar, fill);
    EXPECT_FLOAT_EQ(w.Get<Image>("CanvasShowroom/SafeAreaGroup/Panel/Progress/Fill")->fillAmount(), 0.45f);
    // Scroll view at the panel's bottom; the grid's fifth item is row 2, column 2.
    const Rect scroll = R("Panel/Scroll");
    EXPECT_NEAR(scroll.yMin(), panel.yMin() + 50 * s, 0.01f) << at;
    const Rect item4 = R("Panel/Scroll/Content/Item4");
    EXPECT_NEAR(item4.xMin(), scroll.xMin() + (35 + 270) * s, 0.01f) << at;
    EXPECT_NEAR(item4.yMax(), scroll.yMax() - (30 + 270) * s, 0.01f) << at;
    EXPECT_NEAR(item4.width, 250 * s, 0.01f) << at;
    const Rect content = R("Panel/Scroll/Content");
    EXPECT_NEAR(content.height, (30 + 4 * 250 + 3 * 20 + 30) * s, 0.01f) << "fitted to 4 rows" << at;
    // Hint: 40 units above the safe area's bottom.
    EXPECT_NEAR(R("Hint").yMin(), safe.yMin() + 40 * s, 0.01f) << at;

    // The hint group fades over time.
    CanvasGroup* g = w.Get<CanvasGroup>("CanvasShowroom/SafeAreaGroup/Hint");
    const float a0 = g->alpha;
    w.world.Frames(25);
    EXPECT_LT(g->alpha, a0 - 0.2f) << at;

    // Everything draws: 12 sliced buttons (9 quads each) among the rest, within the screen.
    w.ui->BuildDrawLists();
    const auto& v = w.ui->canvasList().vertices();
    EXPECT_GT(v.size(), 12u * 9 * 4);
    for (const Vertex& p : v) {
      EXPECT_GE(p.x, -1) << at;
      EXPECT_LE(p.x, sc.size.x + 1) << at;
    }
  }
}

#ifdef RUNNER_UI_TEST_RENDER
// Drawn for real (GL in a window; without a display SDL's offscreen driver): the progress bar is
// green up to 45 % and grey after, the title's glyphs are dark on the light panel.
TEST(Showroom, DrawsThroughTheRenderer) {
  test::DrawnUi d;
  if (!d.drawing) GTEST_SKIP() << "no GL here";
  ASSERT_NE(SceneManager::LoadScene("ShowroomUi"), nullptr);
  for (int i = 0; i < 5; ++i) d.engine.RunFrame();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(d.render.ReadScreen(px, w, h));
  ASSERT_EQ(w, 540);
  ASSERT_EQ(h, 960);
  auto at = [&](int x, int yUp) {
    const size_t i = (static_cast<size_t>(h - 1 - yUp) * w + x) * 4;
    return Color(px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f);
  };
  // Bar: 400 x 32 pixels from x = 70, vertically centred at y = 724 (panel top 860 - 120 - 16).
  const Color filled = at(100, 724), track = at(440, 724);
  EXPECT_GT(filled.g, filled.r + 0.25f) << "green fill";
  EXPECT_GT(track.r, 0.75f) << "grey track";
  EXPECT_NEAR(track.r, track.b, 0.1f);
  int dark = 0;
  for (int y = 790; y < 840; ++y)
    for (int x = 100; x < 440; ++x) dark += at(x, y).r < 0.4f ? 1 : 0;
  EXPECT_GT(dark, 400) << "title glyphs";
  d.engine.Shutdown();
}
#endif

}  // namespace
}  // namespace engine::ui
