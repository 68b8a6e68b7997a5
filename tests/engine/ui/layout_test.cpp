// Rect arithmetic, the canvas scaler's match rule, fill clamping and the layout groups.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/geometry.h"
#include "engine/ui/layout.h"
#include "ui_test_support.h"
#include "test_log.h"

namespace engine::ui {
namespace {

using test::BoxJson;
using test::CanvasJson;
using test::UiWorld;

// Compares within 0.001, since the layout works in floats. x and y are the lower-left corner
// because y grows upwards. These are EXPECTs, so one failing side does not hide the others, and
// why names the case that failed.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const char* why) {
  EXPECT_NEAR(r.x, x, 1e-3f) << why;
  EXPECT_NEAR(r.y, y, 1e-3f) << why;
  EXPECT_NEAR(r.width, w, 1e-3f) << why;
  EXPECT_NEAR(r.height, h, 1e-3f) << why;
}

// A resolved rect has two parts: the pivot's position in the parent's coordinates, and the rect
// measured from the element's own pivot. In the top-left corner row the pivot lands at (-540 + 20,
// 960 - 30) = (-520, 930), and the rect hangs from it, from y -50 to 0.
TEST(RectLayout, AnchorsAndPivotsResolveAgainstTheParent) {
  struct Row {
    Rect parent;
    AnchorLayout l;
    Vector2 pivotPos;
    Rect rect;
    const char* why;
  };
  // The parent's origin is its centre, so an element with centred anchors and no offset resolves
  // to (0, 0).
  const Rect portrait(-540, -960, 1080, 1920);
  // Each layout lists lower anchor, upper anchor, pivot, offset and size delta. The size is the
  // anchors' span plus the delta: in the last row 0.5 * 400 + 10 = 210 wide and 0.5 * 200 + 0 =
  // 100 high.
  const Row rows[] = {
      {portrait, {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {200, 100}}, {0, 0}, {-100, -50, 200, 100}, "centred fixed size"},
      {portrait, {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}}, {0, 0}, {-540, -960, 1080, 1920}, "stretched fills the parent"},
      {portrait, {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -80}}, {0, 0}, {-520, -920, 1040, 1840}, "negative sizeDelta is a margin"},
      {portrait, {{0, 1}, {0, 1}, {0, 1}, {20, -30}, {100, 50}}, {-520, 930}, {0, -50, 100, 50}, "top-left corner, pivot top-left"},
      {portrait, {{1, 0}, {1, 0}, {1, 0}, {-10, 10}, {50, 50}}, {530, -950}, {-50, 0, 50, 50}, "bottom-right corner"},
      {portrait, {{0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 120}}, {0, 960}, {-540, -120, 1080, 120}, "top bar stretched across"},
      {{0, 0, 400, 300}, {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100}}, {200, 150}, {-50, -50, 100, 100},
       "parent pivoted at its lower-left"},
      {{-200, -100, 400, 200}, {{.25f, .25f}, {.75f, .75f}, {0, 0}, {0, 0}, {10, 0}}, {-100, -50}, {0, 0, 210, 100},
       "partial stretch plus a size delta"},
  };
  for (const Row& r : rows) {
    const ResolvedRect got = ResolveRect(r.parent, r.l);
    EXPECT_NEAR(got.pivotPosition.x, r.pivotPos.x, 1e-3f) << r.why;
    EXPECT_NEAR(got.pivotPosition.y, r.pivotPos.y, 1e-3f) << r.why;
    ExpectRect(got.rect, r.rect.x, r.rect.y, r.rect.width, r.rect.height, r.why);
  }
}

// The width and height ratios to the reference are blended by multiplying powers, not by adding.
// For 1080 x 2340 the ratios are 1 and 1.21875, so a match of 0.5 gives sqrt(1.21875), about
// 1.104. A 0 x 0 screen has no usable ratio and must yield 1.
TEST(RectLayout, ScalerMatchIsAGeometricBlend) {
  struct Row {
    Vector2 screen;
    float match, expected;
    const char* why;
  };
  const Row rows[] = {
      {{1080, 1920}, 0, 1, "reference size"},
      {{540, 960}, 0, 0.5f, "half size, width"},
      {{540, 960}, 1, 0.5f, "half size, height"},
      {{1080, 2340}, 0, 1, "tall phone matched on width"},
      {{1080, 2340}, 1, 2340.0f / 1920.0f, "tall phone matched on height"},
      {{1080, 2340}, 0.5f, std::sqrt(2340.0f / 1920.0f), "half way is the geometric mean"},
      {{2160, 1920}, 0.5f, std::sqrt(2.0f), "sqrt(2 x 1), not the arithmetic 1.5"},
      {{540, 960}, 7, 0.5f, "match clamped to 1"},
      {{0, 0}, 0, 1, "no screen: scale 1"},
  };
  for (const Row& r : rows) EXPECT_NEAR(MatchWidthOrHeightScale(r.screen, {1080, 1920}, r.match), r.expected, 1e-4f) << r.why;
}

TEST(RectLayout, CanvasPutsElementsInScreenPixels) {
  // 540 x 960 screen, reference 1080 x 1920: every canvas unit is half a pixel.
  UiWorld w({540, 960});
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      R"({"name": "TopLeft", "components": [)" +
          test::RectJson("[0, 1]", "[0, 1]", "[0, 1]", "[40, -60]", "[200, 100]") + R"(], "children": [)" +
          BoxJson("Inner", 0, 0, 50, 50) + "]}")));
  w.world.Frames(1);
  RectTransform* tl = w.Get<RectTransform>("C/TopLeft");
  ASSERT_NE(tl, nullptr);
  // Offsets and sizes are both halved: 40 units become 20 pixels, the top edge is 60 / 2 = 30
  // below 960, and the 100-unit height becomes 50, which puts the lower edge at 880.
  ExpectRect(tl->worldRect(), 20, 960 - 30 - 50, 100, 50, "top-left element");
  Vector3 c[4];
  // Corner 0 is the lower-left one and corner 2 the upper-right one, which is enough to fix both
  // centre and size.
  w.Get<RectTransform>("C/TopLeft/Inner")->GetWorldCorners(c);
  // Inner is centred in TopLeft: centre (20 + 50, 880 + 25), 25 x 25 pixels.
  EXPECT_NEAR(c[0].x, 70 - 12.5f, 1e-3f);
  EXPECT_NEAR(c[0].y, 905 - 12.5f, 1e-3f);
  EXPECT_NEAR(c[2].x, 70 + 12.5f, 1e-3f);
  EXPECT_NEAR(c[2].y, 905 + 12.5f, 1e-3f);
  // The object's Transform carries the layout too.
  EXPECT_NEAR(tl->transform()->position().x, 20, 1e-3f);
  // The position is that of the pivot, here the top-left corner, so y is 930 and not the 880 of
  // the rect's lower edge.
  EXPECT_NEAR(tl->transform()->position().y, 930, 1e-3f);
}

TEST(RectLayout, FillAmountIsClampedEverywhere) {
  engine::test::ExpectLog("Image on 'C/Bar': fillAmount 2.5 clamped to 0..1");
  struct Row {
    float in, out;
  };
  // NAN needs its own row because comparisons with it are false, so a plain min/max clamp can let
  // it through. The result must be a real 0, as EXPECT_FLOAT_EQ fails on NAN.
  for (Row r : {Row{-0.5f, 0}, Row{0, 0}, Row{0.3f, 0.3f}, Row{1, 1}, Row{1.7f, 1}, Row{NAN, 0}}) {
    EXPECT_FLOAT_EQ(ClampFill(r.in), r.out) << r.in;
  }
  UiWorld w({1080, 1920});
  // Reset after the world is built, so that the warning counted below comes from loading the bar
  // and not from the setup.
  Log::ResetCounts();
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      BoxJson("Bar", 0, 0, 400, 40, R"({"type": "Image", "imageType": "Filled", "fillAmount": 2.5})"))));
  Image* bar = w.Get<Image>("C/Bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f) << "content value clamped at load";
  EXPECT_GE(Log::Count(LogType::Warning), 1);
  bar->setFillAmount(0.25f);
  w.world.Frames(1);
  w.ui->BuildDrawLists();
  const auto& v = w.ui->canvasList().vertices();
  ASSERT_EQ(v.size(), 4u);
  // The extremes start far outside the screen, so the first vertex replaces both.
  float x0 = 1e9f, x1 = -1e9f;
  for (const Vertex& p : v) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
  EXPECT_NEAR(x1 - x0, 100, 1e-3f) << "a quarter of a 400-pixel bar, filled from the left";
  EXPECT_NEAR(x0, 540 - 200, 1e-3f);
  bar->setFillAmount(-3);
  // No frame is run from here on: the rect is unchanged, and the fill settings take effect when
  // the draw lists are rebuilt. -3 is clamped to 0, which must give no vertices at all, not a quad
  // of zero width.
  w.ui->BuildDrawLists();
  EXPECT_TRUE(w.ui->canvasList().vertices().empty()) << "empty fill draws nothing";

  // Radial, half full, clockwise from the top: only the right half of the rect is covered.
  bar->fillMethod = FillMethod::Radial360;
  bar->setFillAmount(0.5f);
  w.ui->BuildDrawLists();
  // The loop below would pass on an empty list, so this has to come first. The loop's tolerance
  // admits vertices lying on the centre line, x = 540.
  ASSERT_FALSE(w.ui->canvasList().vertices().empty());
  for (const Vertex& p : w.ui->canvasList().vertices()) EXPECT_GE(p.x, 540 - 1e-3f);
  bar->fillClockwise = false;
  w.ui->BuildDrawLists();
  for (const Vertex& p : w.ui->canvasList().vertices()) EXPECT_LE(p.x, 540 + 1e-3f) << "anticlockwise: the left half";
}

// A bad value must not refuse the object: it loads, logs one line and carries a usable value
// instead. The expected messages name 'X', so they depend on the object name used in the JSON
// below.
TEST(RectLayout, BadFieldValuesLoadWithALogLineAndASafeDefault) {
  engine::test::ExpectLog("Text on 'X': fontSize -5 out of 1..500; clamped");
  engine::test::ExpectLog("CanvasScaler on 'X': referenceResolution must be positive; using 1080 x 1920");
  engine::test::ExpectLog("CanvasScaler on 'X': scaleFactor must be positive; using 1");
  engine::test::ExpectLog("GridLayoutGroup on 'X': constraintCount 0 raised to 1");
  engine::test::ExpectLog("Image on 'X': fillAmount -1 clamped to 0..1");
  struct Row {
    const char* component;
    const char* why;
  };
  const Row rows[] = {
      {R"({"type": "Text", "fontSize": -5})", "font size below 1"},
      {R"({"type": "CanvasScaler", "referenceResolution": [0, 1920]})", "zero reference width"},
      {R"({"type": "CanvasScaler", "scaleFactor": -2})", "negative constant scale"},
      {R"({"type": "GridLayoutGroup", "constraintCount": 0})", "no columns"},
      {R"({"type": "Image", "fillAmount": -1})", "fill below 0"},
  };
  for (const Row& r : rows) {
    // A fresh world for each row keeps the objects, all called X, apart. Counting starts once it
    // is built, so the single line required below belongs to the row's component.
    UiWorld w;
    Log::ResetCounts();
    Object* o = w.world.Spawn(std::string(R"({"name": "X", "components": [{"type": "RectTransform"}, )") + r.component + "]}");
    ASSERT_NE(o, nullptr) << r.why;
    EXPECT_EQ(Log::Count(LogType::Warning) + Log::Count(LogType::Error), 1) << r.why;
    // Runs the component with its replaced value, which shows that the value can be used and not
    // just loaded.
    w.world.Frames(1);
  }
  // The rows check only the logging. This second object checks the stored values: both -5 and 0
  // end at 1, the lowest value allowed.
  UiWorld w;
  Object* o = w.world.Spawn(R"({"name": "X", "components": [{"type": "RectTransform"}, {"type": "Text", "fontSize": -5},
      {"type": "GridLayoutGroup", "constraintCount": 0}]})");
  EXPECT_EQ(o->GetComponent<Text>()->fontSize, 1);
  EXPECT_EQ(o->GetComponent<GridLayoutGroup>()->constraintCount, 1);
}

TEST(RectLayout, LayoutGroupsPlaceChildrenFromTheTopLeft) {
  UiWorld w({1080, 1920});
  // All the children ask for position (0, 0), so any spread in the results comes from the group.
  // The grid also overrides their size: they ask for 100 x 100 and get the 100 x 80 cell.
  const std::string kids = BoxJson("A", 0, 0, 100, 100) + "," + BoxJson("B", 0, 0, 100, 100) + "," +
                           BoxJson("C", 0, 0, 100, 100) + "," + BoxJson("D", 0, 0, 100, 100);
  ASSERT_TRUE(w.world.Spawn(CanvasJson("Root", 0,
      BoxJson("Grid", 0, 0, 400, 400,
              R"({"type": "GridLayoutGroup", "cellSize": [100, 80], "spacing": [10, 20], "constraint": "FixedColumnCount",
                  "constraintCount": 3, "padding": {"left": 5, "top": 7}})", kids) + "," +
      BoxJson("List", 0, 0, 300, 600,
              R"({"type": "VerticalLayoutGroup", "spacing": 10, "padding": {"top": 20}, "childAlignment": "UpperCenter"})",
              BoxJson("E", 0, 0, 100, 50) + "," + BoxJson("F", 0, 0, 200, 70)))));
  w.world.Frames(1);
  // Grid: 400 x 400 centred at (540, 960): its upper-left corner is (340, 1160).
  struct Row {
    const char* path;
    float x, yTop, w, h;
  };
  // Columns step by 100 + 10 = 110 and rows by 80 + 20 = 100, with padding added once at the edge.
  // In the list, children keep their own sizes, and F starts below E's height plus the spacing, 50
  // + 10 = 60.
  const Row rows[] = {
      {"Root/Grid/A", 340 + 5, 1160 - 7, 100, 80},
      {"Root/Grid/B", 340 + 5 + 110, 1160 - 7, 100, 80},
      {"Root/Grid/C", 340 + 5 + 220, 1160 - 7, 100, 80},
      {"Root/Grid/D", 340 + 5, 1160 - 7 - 100, 100, 80},      // second row
      {"Root/List/E", 540 - 50, 960 + 300 - 20, 100, 50},     // centred horizontally
      {"Root/List/F", 540 - 100, 960 + 300 - 20 - 60, 200, 70},
  };
  for (const Row& r : rows) {
    RectTransform* rt = w.Get<RectTransform>(r.path);
    ASSERT_NE(rt, nullptr) << r.path;
    // The table gives top edges, as the groups fill downwards; subtracting the height turns them
    // into the lower edge that ExpectRect compares.
    ExpectRect(rt->worldRect(), r.x, r.yTop - r.h, r.w, r.h, r.path);
  }
}

// A loading spinner turns about the screen's axis at its rate on unscaled time, so it keeps
// turning while the game is paused, and its angle stays within one turn however long it runs.
TEST(RectLayout, SpinTurnsOnUnscaledTimeAndStaysWithinATurn) {
  UiWorld w({1080, 1920});
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      BoxJson("Clockwise", 0, 0, 100, 100, R"({"type": "Image"}, {"type": "Spin", "degreesPerSecond": -360})") + ", " +
      BoxJson("Slow", 0, 300, 100, 100, R"({"type": "Image"}, {"type": "Spin", "degreesPerSecond": 45})"))));
  Transform* cw = &w.Find("C/Clockwise")->transform();
  Transform* slow = &w.Find("C/Slow")->transform();
  // The same angle modulo a turn.
  auto turnDistance = [](float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
  };
  // The time scale is global, so it is saved here and put back below. Keep the checks in between
  // as EXPECTs: a failing ASSERT would return early and leave later tests paused.
  const float before = Time::timeScale();
  Time::setTimeScale(0);  // paused game: scaled time stands still
  w.world.Frames(10);     // 0.2 s of unscaled time
  // 10 frames make 0.2 s, hence -360 * 0.2 = -72 here and 45 * 0.2 = 9 for the slow one.
  EXPECT_LT(turnDistance(cw->localEulerAngles().z, -72), 0.05f) << cw->localEulerAngles().z;
  EXPECT_LT(turnDistance(slow->localEulerAngles().z, 9), 0.05f) << slow->localEulerAngles().z;
  EXPECT_NEAR(cw->localEulerAngles().x, 0, 1e-3f) << "turns about the screen's axis only";
  EXPECT_NEAR(cw->localEulerAngles().y, 0, 1e-3f);
  Time::setTimeScale(before);
  w.world.Frames(490);  // 10 s in all: ten whole turns
  // The tolerance is ten times wider than before, leaving room for rounding that builds up over
  // 500 frames.
  EXPECT_LT(turnDistance(cw->localEulerAngles().z, 0), 0.5f) << cw->localEulerAngles().z;
  // turnDistance would accept -3600 as 0, so staying within one turn has to be checked on the raw
  // angle.
  EXPECT_LE(std::fabs(cw->localEulerAngles().z), 360.0f);
  // 45 * 10 = 450 degrees, one whole turn and 90 more.
  EXPECT_LT(turnDistance(slow->localEulerAngles().z, 90), 0.5f) << slow->localEulerAngles().z;
}

}  // namespace
}  // namespace engine::ui
