/*
 * Builds small scenes from JSON, runs a set number of frames and compares rects, sprites,
 * scrollbars and cameras with worked results. Objects are looked up by path and their components
 * by type, so the names in the JSON and in the lookups must agree. Each test or table row makes
 * its own ComponentsWorld, and where the screen size matters it is set before the spawn. One frame
 * lasts 0.02 s, so 50 frames make a second; the frame counts below are chosen to land before,
 * inside or after a delay, interval or duration.
 */
#include <gtest/gtest.h>

#include <memory>

#include "components_test_support.h"
#include "engine/render/camera.h"
#include "engine/ui/sprite.h"
#include "framework/components/ui_layout.h"

namespace framework {
namespace {

using engine::Object;
using engine::Vector2;
namespace ui = engine::ui;

TEST(UIPanelFitSafeArea, AnchorsFollowTheSafeAreaOnAPhoneScreen) {
  test::ComponentsWorld w;
  // The safe area runs from y = 100 to 100 + 2140 = 2240 on a screen 2340 high, so the anchors are
  // 100 / 2340 = 0.043 and 2240 / 2340 = 0.957. It spans the full width, which leaves the x
  // anchors at exactly 0 and 1.
  w.SetScreen(1080, 2340, engine::Rect(0, 100, 1080, 2140));
  w.Spawn(test::CanvasJson("Canvas", test::BoxJson("Panel", 0, 0, 0, 0, R"({"type": "UIPanelFitSafeArea"})")));
  auto* rect = Object::Find("Canvas/Panel")->GetComponent<ui::RectTransform>();
  EXPECT_NEAR(rect->anchorMin().y, 100.0f / 2340, 1e-5f);
  EXPECT_NEAR(rect->anchorMax().y, 2240.0f / 2340, 1e-5f);
  EXPECT_NEAR(rect->anchorMin().y, 0.043f, 5e-4f);
  EXPECT_NEAR(rect->anchorMax().y, 0.957f, 5e-4f);
  EXPECT_EQ(rect->anchorMin().x, 0.0f);
  EXPECT_EQ(rect->anchorMax().x, 1.0f);

  // Landscape: x by the long side. The fit is refreshed every 0.3 s.
  w.SetScreen(2340, 1080, engine::Rect(117, 0, 2106, 1080));
  // 20 frames are 0.4 s, just enough to pass one 0.3 s refresh. With fewer than 15 frames the old
  // portrait anchors could still be in place.
  w.Frames(20);
  // The left edge is 117 / 2340 = 0.05 and the right edge (117 + 2106) / 2340 = 0.95.
  EXPECT_NEAR(rect->anchorMin().x, 0.05f, 1e-5f);
  EXPECT_NEAR(rect->anchorMax().x, 0.95f, 1e-5f);
  EXPECT_EQ(rect->anchorMax().y, 1.0f);
}

// The choice depends on the screen's width / height against the reference 1080 / 1920 = 0.5625.
// For example 1080 / 2340 = 0.46 is narrower and gives 0, while 1536 / 2048 = 0.75 is wider and
// gives 1.
TEST(CanvasWidthOrHeightAdapter, MatchesHeightOnWideScreensWidthOnNarrow) {
  struct Case {
    int w, h;
    // The starting 0.3 is neither 0 nor 1, so the equal-aspect row can tell an untouched value
    // from one that was written.
    float before, expected;
    const char* why;
  } cases[] = {
      {1080, 1920, 0.3f, 0.3f, "same aspect as the reference: unchanged"},
      {1080, 2340, 0.3f, 0.0f, "narrower than the reference: match the width"},
      {1536, 2048, 0.3f, 1.0f, "wider than the reference: match the height"},
  };
  for (const auto& c : cases) {
    test::ComponentsWorld w;
    w.SetScreen(c.w, c.h);
    w.Spawn(test::CanvasJson("Canvas", "", R"(, {"type": "CanvasWidthOrHeightAdapter"})"));
    auto* scaler = Object::Find("Canvas")->GetComponent<ui::CanvasScaler>();
    // Set after the spawn and before the frame, so that the adapter's work in that frame decides
    // the value checked below.
    scaler->matchWidthOrHeight = c.before;
    w.Frames(1);
    EXPECT_EQ(scaler->matchWidthOrHeight, c.expected) << c.why;
  }
}

// The JSON names no fit mode, so these rows exercise the component's default. The screen aspect C
// is compared with the rectangle's aspect 2: a larger C fits the height, a smaller one the width.
// An orthographic size is half the visible height, hence B = 2 for a height fit and A / C = 4 / 1
// = 4 for a width fit on a square screen.
TEST(CameraMatchRect, AutoFitsHeightOnWideScreensAndWidthOnNarrow) {
  // Rectangle 8 x 4 (A = 4, B = 2, A / B = 2).
  struct Row {
    int w, h;
    bool ortho;
    // The mode reported after the fit. Auto here means that neither side won, and then the
    // camera's size stays as it was.
    CameraMatchRect::FitMode applied;
    float expected;
    const char* why;
  } rows[] = {
      {3000, 1000, true, CameraMatchRect::FitMode::Height, 2.0f, "screen aspect 3 > 2: fit the height, size = B"},
      {1000, 1000, true, CameraMatchRect::FitMode::Width, 4.0f, "screen aspect 1 < 2: fit the width, size = A / C"},
      {2000, 1000, true, CameraMatchRect::FitMode::Auto, 5.0f, "equal aspects: Auto leaves the size"},
      {3000, 1000, false, CameraMatchRect::FitMode::Height, 2 * std::atan(2.0f / 10) * engine::Mathf::Rad2Deg, "perspective height fit"},
      {1000, 1000, false, CameraMatchRect::FitMode::Width, 2 * std::atan(4.0f / 1 / 10) * engine::Mathf::Rad2Deg, "perspective width fit"},
  };
  for (const auto& r : rows) {
    test::ComponentsWorld w;
    w.SetScreen(r.w, r.h);
    std::string ortho = r.ortho ? "true" : "false";
    // Min (-3, -1) and Max (5, 3) give the 8 x 4 rectangle with its centre at (1, 1), away from
    // the camera's x and y, so a missing move would show.
    w.Spawn(R"({"name": "Rig", "children": [{"name": "Min", "position": [-3, -1, 0]}, {"name": "Max", "position": [5, 3, 0]},
        {"name": "Cam", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographic": )" + ortho +
            R"(}, {"type": "CameraMatchRect", "min": "../Min", "max": "../Max"}]}]})");
    Object* cam = Object::Find("Rig/Cam");
    ASSERT_NE(cam, nullptr) << r.why;
    w.Frames(1);
    auto* camera = cam->GetComponent<engine::Camera>();
    EXPECT_EQ(cam->GetComponent<CameraMatchRect>()->appliedMode(), r.applied) << r.why;
    // An orthographic camera is moved over the centre, while a perspective one stays at (0, 0,
    // -10) and turns toward it. That is why the second branch measures a slanted distance instead
    // of the plain depth of 10.
    if (r.ortho) {
      EXPECT_NEAR(camera->orthographicSize(), r.expected, 1e-4f) << r.why;
      EXPECT_EQ(cam->transform().position(), engine::Vector3(1, 1, -10)) << "moved over the centre, z kept";
    } else {
      // The camera looks at the centre (1, 1, 0) from distance d = |(1, 1, 10)|.
      float d = std::sqrt(102.0f);
      // Half the fitted height over the distance is the tangent of half the vertical angle. A
      // width fit first divides the half width by the aspect to get a half height. With d = 10.1
      // the height row gives 2 * atan(0.198) = 22.4 degrees and the square-screen row 2 *
      // atan(0.396) = 43.2 degrees.
      float t = r.applied == CameraMatchRect::FitMode::Height ? 2.0f / d : 4.0f / camera->aspect() / d;
      EXPECT_NEAR(camera->fieldOfView(), 2 * std::atan(t) * engine::Mathf::Rad2Deg, 1e-3f) << r.why;
    }
  }
}

TEST(NumberImageText, ShowsTheLastDigitsWithLeadingZeros) {
  // The index in this list is the digit it shows, so the order matters. Each sprite is named after
  // its digit, which lets the test read the displayed number back as text.
  std::vector<engine::AssetRef<ui::Sprite>> digits(10);
  for (int i = 0; i < 10; ++i) {
    digits[i].name = std::to_string(i);
    digits[i].asset = std::make_shared<ui::Sprite>();
    digits[i].asset->name = digits[i].name;
  }
  struct Case {
    // Unsigned 32-bit, so the last row uses the largest value the type can hold; a signed type
    // could not represent it.
    uint32_t number;
    std::string shown;
    const char* why;
  } cases[] = {
      {7, "007", "leading zeros fill the left"},
      {1234, "234", "digits beyond the images on the left are dropped"},
      {0, "000", "zero"},
      {4294967295u, "295", "the largest number"},
  };
  for (const auto& c : cases) {
    test::ComponentsWorld w;
    w.Spawn(test::CanvasJson("Canvas", test::BoxJson("D0", -100, 0, 90, 90, R"({"type": "Image"})") + "," +
                                           test::BoxJson("D1", 0, 0, 90, 90, R"({"type": "Image"})") + "," +
                                           test::BoxJson("D2", 100, 0, 90, 90, R"({"type": "Image"})") + "," +
                                           test::BoxJson("Number", 0, 0, 10, 10,
                                                         R"({"type": "NumberImageText", "images": ["../D0", "../D1", "../D2"]})")));
    auto* text = Object::Find("Canvas/Number")->GetComponent<NumberImageText>();
    text->numSprites = digits;
    text->number = c.number;
    w.Frames(1);
    std::string shown;
    // The images run from left to right, with the last one holding the units. For 1234 the three
    // images take 2, 3 and 4, and the thousands digit has no image to go to.
    for (auto& img : text->images) shown += img->sprite.name;
    EXPECT_EQ(shown, c.shown) << c.why;
  }
}

TEST(NumberImageText, RefreshesOncePerInterval) {
  test::ComponentsWorld w;
  w.Spawn(test::CanvasJson("Canvas", test::BoxJson("D0", 0, 0, 90, 90, R"({"type": "Image"})") + "," +
                                         test::BoxJson("Number", 0, 0, 10, 10,
                                                       R"({"type": "NumberImageText", "images": ["../D0"], "updateInterval": 1})")));
  auto* text = Object::Find("Canvas/Number")->GetComponent<NumberImageText>();
  for (int i = 0; i < 10; ++i) {
    engine::AssetRef<ui::Sprite> s;
    s.name = std::to_string(i);
    s.asset = std::make_shared<ui::Sprite>();
    text->numSprites.push_back(s);
  }
  auto* image = Object::Find("Canvas/D0")->GetComponent<ui::Image>();
  // The first frame already draws the initial number 0, so counting starts from a known sprite and
  // this first refresh is not counted as a change.
  w.Frames(1);
  EXPECT_EQ(image->sprite.name, "0");
  int changes = 0;
  std::string last = image->sprite.name;
  for (int i = 0; i < 160; ++i) {  // 3.2 seconds, a new number every frame
    // The value cycles through 1 to 9 and skips 0, so the first counted refresh must differ from
    // the "0" on show. Refreshes are 50 frames apart, which moves the cycle on by 50 % 9 = 5, so
    // neighbouring refreshes also show different digits and none goes uncounted.
    text->number = static_cast<uint32_t>(i % 9 + 1);
    w.Frames(1);
    if (image->sprite.name != last) ++changes;
    last = image->sprite.name;
  }
  // 3.2 s hold three whole one-second intervals. A component that refreshed every frame would give
  // about 160 changes.
  EXPECT_EQ(changes, 3) << "one refresh a second";
}

// Five pages of 800 in a view of 800 leave four steps of scrolling, so the pages rest at 0, 0.25,
// 0.5, 0.75 and 1 on the scrollbar.
TEST(PageScroll, ReleasedAtSixTenthsSettlesOnPageTwo) {
  test::ComponentsWorld w;
  std::string pages;
  // Page centres run from -1600 to 1600 in steps of 800 and exactly fill the 4000 wide content.
  for (int i = 0; i < 5; ++i) pages += (i ? "," : "") + test::BoxJson("Page" + std::to_string(i), -1600 + 800.0f * i, 0, 800, 600, R"({"type": "Image"})");
  w.Spawn(test::CanvasJson("Canvas",
      test::BoxJson("View", 0, 0, 800, 600,
                    R"({"type": "Image"}, {"type": "RectMask2D"}, {"type": "ScrollRect", "content": "Content", "vertical": false,
                        "horizontalScrollbar": "Bar"}, {"type": "PageScroll"})",
                    test::BoxJson("Content", 0, 0, 4000, 600, "", pages) + "," +
                        test::BoxJson("Bar", 0, -350, 800, 40, R"({"type": "Image"}, {"type": "Scrollbar", "direction": "LeftToRight"})"))));
  auto* page = Object::Find("Canvas/View")->GetComponent<PageScroll>();
  auto* bar = Object::Find("Canvas/View/Bar")->GetComponent<ui::Scrollbar>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->m_pageCount, 5);
  EXPECT_EQ(page->m_scrollbar.get(), bar);
  // 0.6 is 0.1 away from page 2 at 0.5 and 0.15 away from page 3 at 0.75. The tie below, 0.125,
  // lies halfway between pages 0 and 1.
  EXPECT_EQ(page->ClosestPage(0.6f), 2);
  EXPECT_EQ(page->ClosestPage(0.125f), 0) << "a tie goes to the first page";
  w.Frames(2);
  // A press on the view stops the snapping; the value is left at 0.6 and the finger lifts.
  Vector2 centre(540, 960);
  // Input is scheduled for the coming frame, so frames must run before the press has any effect.
  w.script().PressMouse(w.frame() + 1, 0, centre);
  w.Frames(2);
  EXPECT_TRUE(page->m_isPointerDowning);
  // -1 lies outside the scrollbar's 0 to 1 range and marks that there is no page to snap to while
  // the finger is down.
  EXPECT_EQ(page->m_scrollBarTargetValue, -1.0f);
  // This has to happen while the press is held; otherwise the snapping would pull the value away
  // before the release.
  bar->setValue(0.6f);
  w.script().ReleaseMouse(w.frame() + 1, 0);
  w.Frames(60);
  EXPECT_FALSE(page->m_isPointerDowning);
  EXPECT_NEAR(page->m_scrollBarTargetValue, 0.5f, 1e-6f);
  // The target is exact, but the bar eases toward it, so after 60 frames (1.2 s) it gets a wider
  // tolerance than the target.
  EXPECT_NEAR(bar->value(), 0.5f, 2e-3f);
}

TEST(ImageHitTestMinAlpha, SetsTheImageThreshold) {
  test::ComponentsWorld w;
  w.Spawn(test::CanvasJson("Canvas", test::BoxJson("Pic", 0, 0, 100, 100, R"({"type": "Image"}, {"type": "ImageHitTestMinAlpha", "alphaHitTestMinimumThreshold": 0.3})")));
  EXPECT_FLOAT_EQ(Object::Find("Canvas/Pic")->GetComponent<ui::Image>()->alphaHitTestMinimumThreshold, 0.3f);
}

TEST(RenderTextureUISetter, TakesAPooledTextureWhileEnabled) {
  test::ComponentsWorld w;
  // The camera and the canvas are loaded as one scene because the setter refers to the camera by
  // path, outside its own canvas.
  w.world.LoadScene(R"({"objects": [{"name": "Rig", "children": [{"name": "Cam", "components": [{"type": "Camera"}]}]},)" +
                    test::CanvasJson("Canvas", test::BoxJson("Preview", 0, 0, 300, 300,
                        R"({"type": "RawImage"}, {"type": "RenderTextureUISetter", "rawImage": ".", "cam": "/Rig/Cam",
                            "renderTextureSize": [256, 128]})")) + "]}");
  Object* preview = Object::Find("Canvas/Preview");
  ASSERT_NE(preview, nullptr);
  auto* setter = preview->GetComponent<RenderTextureUISetter>();
  auto* cam = Object::Find("Rig/Cam")->GetComponent<engine::Camera>();
  ASSERT_NE(setter->renderTexture(), nullptr);
  EXPECT_EQ(cam->targetTexture(), setter->renderTexture());
  EXPECT_EQ(setter->renderTexture()->width(), 256);
  EXPECT_EQ(preview->GetComponent<ui::RawImage>()->externalTexture(), setter->renderTexture()->id());
  // A clear colour with zero alpha leaves the undrawn parts of the texture transparent in the
  // preview.
  EXPECT_EQ(cam->backgroundColor().a, 0.0f);
  // Taken while the setter still holds its texture, so the check after disabling measures exactly
  // one texture returned, whatever else is in use.
  int inUse = engine::RenderTexture::temporaryInUse();
  preview->SetActive(false);
  EXPECT_EQ(engine::RenderTexture::temporaryInUse(), inUse - 1) << "released when disabled";
  EXPECT_EQ(cam->targetTexture(), nullptr);
}

}  // namespace
}  // namespace framework

namespace framework {
namespace {

// The rect's own place (100, 50) is the destination and "from" is the start. The place must be
// recorded before the jump to the start, or the slide would have nowhere to return to.
TEST(MoveFromOnCanvas, SlidesInFromItsPointOnEveryEnable) {
  test::ComponentsWorld w;
  w.Spawn(test::CanvasJson("Canvas", test::BoxJson("Slide", 100, 50, 200, 100, R"({"type": "MoveFromOnCanvas", "from": [0, 900], "duration": 1})")));
  Object* slide = Object::Find("Canvas/Slide");
  auto* rect = slide->GetComponent<ui::RectTransform>();
  auto* move = slide->GetComponent<MoveFromOnCanvas>();
  int completed = 0;
  // Adds 1 only when the event passes this very component, so a wrong argument would leave the
  // count at 0.
  move->onCompleteEvent.Add([&](MoveFromOnCanvas* m) { completed += m == move; });
  EXPECT_EQ(rect->anchoredPosition(), Vector2(0, 900)) << "jumps to the start when enabled";
  // 25 frames are 0.5 s, inside the one-second slide, so y must lie strictly between its two ends.
  w.Frames(25);
  Vector2 mid = rect->anchoredPosition();
  EXPECT_GT(mid.y, 50.0f);
  EXPECT_LT(mid.y, 900.0f);
  slide->SetActive(false);
  w.Frames(10);
  EXPECT_EQ(rect->anchoredPosition(), mid) << "disabling stops the slide";
  slide->SetActive(true);
  // Enabling again restarts from the start point and does not resume from mid. The destination is
  // still (100, 50), so the interrupted position was not recorded in its place.
  EXPECT_EQ(rect->anchoredPosition(), Vector2(0, 900));
  w.Frames(55);
  EXPECT_EQ(rect->anchoredPosition(), Vector2(100, 50)) << "back at the recorded place";
  // Two slides began but one finished, so stopping a slide by disabling must not raise the event.
  EXPECT_EQ(completed, 1);
}

TEST(MoveToOnCanvas, ScalesTheTargetToTheScreenThenMovesAndGoes) {
  test::ComponentsWorld w;
  w.SetScreen(1080, 2340);  // canvas scale 1 (match width): factor (1, 2340 / 1920)
  w.Spawn(test::CanvasJson("Canvas", test::BoxJson("Coin", 0, 0, 100, 100,
      R"({"type": "MoveToOnCanvas", "delayOnStart": 0.5, "duration": 1, "position": [100, 200], "scale": [2, 2, 2], "isDestroyOnComplete": true})")));
  Object* coin = Object::Find("Canvas/Coin");
  // Turns false once the object is destroyed, unlike the raw pointers here, which must not be used
  // after that.
  engine::Ref<Object> ref(coin);
  auto* rect = coin->GetComponent<ui::RectTransform>();
  // 20 frames are 0.4 s, still short of the 0.5 s delay.
  w.Frames(20);
  EXPECT_EQ(rect->anchoredPosition(), Vector2(0, 0)) << "waits for its delay";
  w.Frames(30);
  // The component writes the scaled target back into its position field: y becomes 200 * 2340 /
  // 1920 = 243.75, while x keeps a factor of 1.
  EXPECT_NEAR(coin->GetComponent<MoveToOnCanvas>()->position.y, 200 * 2340.0f / 1920, 1e-3f);
  EXPECT_NEAR(coin->GetComponent<MoveToOnCanvas>()->position.x, 100, 1e-3f);
  w.Frames(20);  // 1.4 s: 0.9 of the move
  ASSERT_TRUE(ref);
  EXPECT_GT(rect->anchoredPosition().y, 200.0f) << "heading past the unscaled point";
  // At 0.9 of the time a move at constant speed would be at 219.4, more than 5 away, so this also
  // requires a move that slows toward its end.
  EXPECT_NEAR(rect->anchoredPosition().y, 200 * 2340.0f / 1920, 5.0f);
  EXPECT_GT(coin->transform().localScale().x, 1.9f);
  // Brings the total to 80 frames or 1.6 s, past the 1.5 s at which delay and move are both over.
  w.Frames(10);
  EXPECT_FALSE(ref) << "destroyed when the move completes";
}

TEST(EffectAlignCamera, KeepsItsDistanceSizeAndTurnWithTheCamera) {
  test::ComponentsWorld w;
  w.world.LoadScene(R"({"objects": [{"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Fx", "position": [0, 0, 10], "rotation": [0, 0, 20], "components": [{"type": "EffectAlignCamera"}]}]})");
  Object* cam = Object::Find("Cam");
  Object* fx = Object::Find("Fx");
  ASSERT_TRUE(cam && fx);
  w.Frames(1);
  EXPECT_TRUE(engine::Vec3::Approximately(fx->transform().position(), {0, 0, 9}, 1e-4f)) << "z value -1: one unit nearer";
  // Moving from distance 10 to 9 shrinks the scale by 9 / 10, so the effect looks as large as it
  // was authored.
  EXPECT_NEAR(fx->transform().localScale().x, 0.9f, 1e-4f);
  // The camera steps back to 14 units from the effect. To return to distance 9 at the same
  // apparent size, the scale becomes 0.9 * 9 / 14 = 0.579.
  cam->transform().setPosition({0, 0, -5});
  cam->transform().setEulerAngles({0, 30, 0});
  w.Frames(1);
  EXPECT_NEAR(engine::Vec3::Distance(fx->transform().position(), cam->transform().position()), 9.0f, 1e-3f);
  EXPECT_NEAR(fx->transform().localScale().x, 0.9f * 9 / 14, 1e-4f) << "keeps its size on screen";
  EXPECT_NEAR(fx->transform().eulerAngles().y, 30.0f, 1e-3f);
  // The effect's own roll of 20 degrees survives while the camera's turn about y is added to it.
  EXPECT_NEAR(fx->transform().eulerAngles().z, 20.0f, 1e-3f);
}

}  // namespace
}  // namespace framework
