// World-space canvases: their geometry is projected through a camera into the interface's draw
// list (under the screen-space canvases), and taps reach them through the camera ray.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/module.h"
#include "engine/render/screen.h"
#include "ui_test_support.h"

namespace engine::ui {
namespace {

using test::BoxJson;
using test::CanvasJson;

const char* kButton = R"({"type": "Image"}, {"type": "Button", "colors": {"fadeDuration": 0}})";

std::string Vec(Vector3 v) {
  return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
}

// A world-space canvas of 400 x 300 units at `pos`, one hundredth of a world unit per unit
// (4 x 3 world units), turned by `euler` degrees.
std::string WorldCanvasJson(const std::string& name, Vector3 pos, const std::string& children,
                            Vector3 euler = {0, 0, 0}, const std::string& canvasExtra = "") {
  return R"({"name": ")" + name + R"(", "position": )" + Vec(pos) + R"(, "rotation": )" + Vec(euler) +
         R"(, "scale": [0.01, 0.01, 0.01], "components": [{"type": "RectTransform", "sizeDelta": [400, 300]},
         {"type": "Canvas", "renderMode": "WorldSpace")" + canvasExtra + R"(}], "children": [)" + children + "]}";
}

std::string CameraJson(const std::string& name, const std::string& tag, const std::string& fields = "",
                       Vector3 pos = {0, 0, 0}) {
  return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": )" + Vec(pos) +
         R"(, "components": [{"type": "Camera")" + fields + "}]}";
}

std::string NameOf(Graphic* g) { return g ? g->gameObject()->name() : "(none)"; }

// A 540 x 960 screen (the camera's screen too) with the main camera at the origin looking along +Z.
struct WorldUi : ::testing::Test {
  test::UiWorld w{Vector2{540, 960}};
  Camera* cam = nullptr;
  void SetUp() override {
    Screen::SetSize(540, 960);
    RegisterRenderTypes(w.world.engine());
    Object* c = w.world.Spawn(CameraJson("Main Camera", "MainCamera"));
    ASSERT_NE(c, nullptr);
    cam = c->GetComponent<Camera>();
  }
  Vector2 ScreenOf(const std::string& path) {
    const Vector3 s = cam->WorldToScreenPoint(w.Find(path)->transform().position());
    return {s.x, s.y};
  }
  void TapAt(Vector2 p) {
    w.script().Tap(w.script().nextFrame(), p);
    w.world.Frames(3);
  }
  const DrawList& Draw() {
    w.ui->Layout();
    w.ui->BuildDrawLists();
    return w.ui->canvasList();
  }
};

TEST_F(WorldUi, TapsReachAButtonThroughTheCamera) {
  ASSERT_TRUE(w.world.Spawn(WorldCanvasJson("Sign", {0, 0, 10}, BoxJson("Btn", 0, 50, 200, 100, kButton))));
  ASSERT_TRUE(w.world.Spawn(WorldCanvasJson("Back", {0, 0, -10}, BoxJson("BackBtn", 0, 0, 400, 300, kButton), {0, 180, 0})));
  int clicks = 0, backClicks = 0;
  w.Get<Button>("Sign/Btn")->onClick().Add([&] { ++clicks; });
  w.Get<Button>("Back/BackBtn")->onClick().Add([&] { ++backClicks; });
  w.world.Frames(1);
  const Vector2 at = ScreenOf("Sign/Btn");
  // 2 x 1 world units at 10 units: about 166 x 83 pixels around the projected centre.
  EXPECT_NEAR(at.x, 270, 0.01f);
  EXPECT_GT(at.y, 500) << "the button sits half a unit above the canvas centre";
  struct Row {
    Vector2 p;
    int clicks;
    const char* why;
  };
  const Row rows[] = {
      {at, 1, "a tap at the projected position clicks"},
      {at + Vector2(70, 30), 2, "inside the projected rect, near its corner"},
      {at + Vector2(100, 0), 2, "beside the button (still on the canvas plane)"},
      {at + Vector2(0, -50), 2, "below the button"},
      {{270, 470}, 2, "just under the button: the canvas itself has nothing to hit"},
  };
  for (const Row& r : rows) {
    TapAt(r.p);
    EXPECT_EQ(clicks, r.clicks) << r.why;
  }
  EXPECT_EQ(backClicks, 0) << "a canvas behind the camera takes no taps";
  EXPECT_TRUE(EventSystem::currentSelectedGameObject() == nullptr) << "the last tap hit nothing";
}

TEST_F(WorldUi, ScreenSpaceFirstThenNearerWorldCanvases) {
  ASSERT_TRUE(w.world.Spawn(WorldCanvasJson("Far", {0, 0, 10}, BoxJson("FarImg", 0, 0, 400, 300, R"({"type": "Image", "color": "#0000FF"})"))));
  ASSERT_TRUE(w.world.Spawn(WorldCanvasJson("Near", {0, 0, 5}, BoxJson("NearBtn", 0, 0, 100, 100, std::string(kButton)))));
  ASSERT_TRUE(w.world.Spawn(CanvasJson("Hud", 0, BoxJson("HudBtn", 0, 0, 200, 200, R"({"type": "Image", "color": "#FF0000"}, {"type": "Button"})"))));
  int hud = 0, near = 0;
  w.Get<Button>("Hud/HudBtn")->onClick().Add([&] { ++hud; });
  w.Get<Button>("Near/NearBtn")->onClick().Add([&] { ++near; });
  w.world.Frames(1);
  std::vector<Graphic*> all;
  w.ui->RaycastAll({270, 480}, all);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(NameOf(all[0]), "HudBtn");
  EXPECT_EQ(NameOf(all[1]), "NearBtn") << "nearer world canvas first";
  EXPECT_EQ(NameOf(all[2]), "FarImg");
  // The near button is 1 x 1 units at 5 units (about 166 pixels); the hud button 100 pixels.
  TapAt({270, 480});
  TapAt({270 + 70, 480});
  EXPECT_EQ(hud, 1) << "the screen-space button over the world one wins";
  EXPECT_EQ(near, 1) << "beside the hud button the world button takes the tap";
  EXPECT_EQ(NameOf(w.ui->RaycastTop({270 + 120, 480})), "FarImg");

  // Drawing order: far canvas, near canvas, then the screen-space one.
  const DrawList& list = Draw();
  std::vector<uint32_t> order;
  for (const Vertex& v : list.vertices())
    if (order.empty() || order.back() != v.rgba) order.push_back(v.rgba);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], PackColor(Color(0, 0, 1, 1)));
  EXPECT_EQ(order[1], PackColor(Color::White()));
  EXPECT_EQ(order[2], PackColor(Color(1, 0, 0, 1)));
}

// The drawn corners of an element are the camera's projection of its world corners, whichever
// way the canvas is turned; canvases behind the camera or crossing its near plane drop out.
TEST_F(WorldUi, VerticesAreTheCameraProjectionOfTheCorners) {
  struct Row {
    const char* camera;  // extra Camera fields
    Vector3 pos, euler;
    size_t quads;  // quads drawn
    bool tapCentre;  // expect nothing under the screen centre when nothing is drawn
    const char* why;
  };
  const Row rows[] = {
      {"", {0, 0, 10}, {0, 0, 0}, 1, true, "facing the camera"},
      {"", {1, -2, 8}, {20, 35, 10}, 1, true, "turned and off-centre"},
      {R"(, "orthographic": true, "orthographicSize": 4)", {1, 0.5f, 6}, {0, -40, 0}, 1, true, "orthographic camera"},
      {"", {0, 0, -10}, {0, 0, 0}, 0, true, "behind the camera"},
      {"", {0, 0, 0.1f}, {0, 0, 0}, 0, true, "in front of the eye but before the near plane"},
      // Its near part still takes taps (that point is in front of the camera).
      {"", {0, 0, 0.5f}, {0, 89, 0}, 0, false, "crossing the near plane: both triangles have a corner behind"},
  };
  for (const Row& r : rows) {
    // One root holds the canvas and, when the row has one, its own camera.
    const std::string canvas = WorldCanvasJson("C", r.pos, BoxJson("Img", 30, -20, 120, 80), r.euler,
                                               *r.camera ? R"(, "worldCamera": "../Own")" : "");
    Object* rig = w.world.Spawn(R"({"name": "Rig", "children": [)" +
                                (*r.camera ? CameraJson("Own", "Untagged", r.camera) + "," : std::string()) + canvas + "]}");
    ASSERT_NE(rig, nullptr) << r.why;
    Camera* c = *r.camera ? w.Get<Camera>("Rig/Own") : cam;
    ASSERT_NE(c, nullptr);
    const DrawList& list = Draw();
    ASSERT_EQ(list.vertices().size(), r.quads * 4) << r.why;
    ASSERT_EQ(list.indices().size(), r.quads * 6) << r.why;
    if (r.quads) {
      Vector3 corners[4];
      w.Get<RectTransform>("Rig/C/Img")->GetWorldCorners(corners);
      for (int i = 0; i < 4; ++i) {
        const Vector3 s = c->WorldToScreenPoint(corners[i]);
        EXPECT_NEAR(list.vertices()[i].x, s.x, 0.05f) << r.why << " corner " << i;
        EXPECT_NEAR(list.vertices()[i].y, s.y, 0.05f) << r.why << " corner " << i;
      }
      // The middle of the element takes taps through that camera.
      const Vector3 mid = c->WorldToScreenPoint(w.Find("Rig/C/Img")->transform().position());
      EXPECT_EQ(NameOf(w.ui->RaycastTop({mid.x, mid.y})), "Img") << r.why;
    } else if (r.tapCentre) {
      EXPECT_EQ(NameOf(w.ui->RaycastTop({270, 480})), "(none)") << r.why;
    }
    Object::Destroy(rig);
    w.world.Frames(1);
  }
}

TEST_F(WorldUi, MasksCutTheGeometryAndTheHits) {
  // A 200 x 100 mask at the canvas centre; its child is 300 x 60, sticking out 50 on each side.
  ASSERT_TRUE(w.world.Spawn(WorldCanvasJson("C", {0, 0, 10},
      BoxJson("Mask", 0, 0, 200, 100, R"({"type": "RectMask2D"})", BoxJson("Wide", 0, 0, 300, 60)), {0, 25, 0})));
  w.world.Frames(1);
  const DrawList& list = Draw();
  ASSERT_FALSE(list.vertices().empty());
  Vector3 m[4];
  w.Get<RectTransform>("C/Mask")->GetWorldCorners(m);
  const float left = cam->WorldToScreenPoint(m[0]).x, right = cam->WorldToScreenPoint(m[3]).x;
  float x0 = 1e9f, x1 = -1e9f;
  for (const Vertex& v : list.vertices()) x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
  EXPECT_NEAR(x0, left, 0.05f) << "cut at the mask's left edge";
  EXPECT_NEAR(x1, right, 0.05f) << "cut at the mask's right edge";
  EXPECT_FALSE(list.commands().front().clipped) << "the cut is in the geometry, not a scissor";
  Vector3 wide[4];
  w.Get<RectTransform>("C/Mask/Wide")->GetWorldCorners(wide);
  const Vector3 outside = cam->WorldToScreenPoint((wide[0] + wide[1]) * 0.5f + (m[0] - wide[0]) * 0.5f);
  const Vector3 inside = cam->WorldToScreenPoint(w.Find("C/Mask/Wide")->transform().position());
  EXPECT_EQ(NameOf(w.ui->RaycastTop({outside.x, outside.y})), "(none)") << "the part outside the mask takes no hits";
  EXPECT_EQ(NameOf(w.ui->RaycastTop({inside.x, inside.y})), "Wide");
}

#ifdef RUNNER_UI_TEST_RENDER
// Drawn for real: the red panel of a world-space canvas in front of the camera covers its
// projected rect; a green one behind the camera shows nowhere.
TEST(WorldCanvasDraw, DrawsThroughTheRenderer) {
  test::DrawnUi d;
  if (!d.drawing) GTEST_SKIP() << "no GL here";
  const std::string scene = "{\"objects\": [" +
      CameraJson("Main Camera", "MainCamera", R"(, "clearFlags": "SolidColor", "backgroundColor": "#000000")") + "," +
      WorldCanvasJson("Front", {0, 0, 10}, BoxJson("Red", 0, 0, 200, 100, R"({"type": "Image", "color": "#FF0000"})")) + "," +
      WorldCanvasJson("Back", {0, 0, -10}, BoxJson("Green", 0, 0, 400, 300, R"({"type": "Image", "color": "#00FF00"})"), {0, 180, 0}) +
      "]}";
  ASSERT_NE(SceneManager::LoadSceneFromText("WorldCanvas", scene), nullptr);
  for (int i = 0; i < 3; ++i) d.engine.RunFrame();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(d.render.ReadScreen(px, w, h));
  ASSERT_EQ(w, 540);
  ASSERT_EQ(h, 960);
  auto at = [&](int x, int yUp) {
    const size_t i = (static_cast<size_t>(h - 1 - yUp) * w + x) * 4;
    return Color(px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f);
  };
  // 2 x 1 world units at 10 units: 166 x 83 pixels around the centre (270, 480).
  struct Probe {
    int x, y;
    bool red;
  };
  for (const Probe& p : {Probe{270, 480, true}, Probe{270 - 75, 480 + 35, true}, Probe{270 + 75, 480 - 35, true},
                         Probe{270 + 95, 480, false}, Probe{270, 480 + 50, false}}) {
    const Color col = at(p.x, p.y);
    EXPECT_EQ(col.r > 0.8f && col.g < 0.2f, p.red) << p.x << "," << p.y;
  }
  int green = 0;
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) green += at(x, y).g > 0.5f ? 1 : 0;
  EXPECT_EQ(green, 0) << "the canvas behind the camera draws nothing";
  d.engine.Shutdown();
}
#endif

}  // namespace
}  // namespace engine::ui
