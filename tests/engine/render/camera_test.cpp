/*
 * Checks that a camera's conversions between world, screen and viewport points agree with each
 * other, with the rays it casts and with values worked out by hand. The parameterized tests build
 * a camera from a table row, place points in its local space and send them through one conversion
 * and back. The remaining tests cover the projection, the choice of the main camera and loading
 * from JSON. Screen size is global state that these tests change, so they set it back to 540 by
 * 960.
 */
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "render_test_util.h"
#include "test_log.h"

namespace engine {
namespace {

// One camera setup. ortho decides how fovOrSize is read: as half the view height in world units
// when true, as the vertical angle in degrees when false. rect is in fractions of the screen:
// {0.25, 0.1, 0.5, 0.7} on 800 by 600 is 400 by 420 pixels starting at (200, 60).
struct CameraCase {
  bool ortho;
  float fovOrSize;
  Vector3 position;
  Vector3 euler;
  Rect rect;
  int screenW, screenH;
  const char* why;
};

const CameraCase kCameras[] = {
    {false, 60, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}, 540, 960, "default perspective, portrait"},
    {false, 35, {0, 6, -7}, {30, 15, 0}, {0, 0, 1, 1}, 540, 960, "runner-style view, tilted and turned"},
    {false, 90, {3, -2, 1}, {-20, 200, 10}, {0.25f, 0.1f, 0.5f, 0.7f}, 800, 600, "rolled camera in a sub-viewport"},
    {true, 5, {0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1}, 540, 960, "orthographic, portrait"},
    {true, 2.5f, {1, 4, 2}, {45, -30, 5}, {0.5f, 0.5f, 0.5f, 0.5f}, 1024, 768, "orthographic, rotated, quarter viewport"},
};

class CameraTest : public ::testing::TestWithParam<CameraCase> {
 protected:
  // As a member the world lives until the test ends, so the raw pointer from MakeCamera stays
  // usable in the test body.
  test::RenderWorld rw;
  Camera* MakeCamera(const CameraCase& c) {
    Screen::SetSize(c.screenW, c.screenH);
    Object* o = rw.Spawn(R"({"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]})");
    auto* cam = o->GetComponent<Camera>();
    cam->setOrthographic(c.ortho);
    if (c.ortho) cam->setOrthographicSize(c.fovOrSize);
    else cam->setFieldOfView(c.fovOrSize);
    cam->setRect(c.rect);
    o->transform().setPosition(c.position);
    o->transform().setEulerAngles(c.euler);
    return cam;
  }
  void TearDown() override { Screen::SetSize(540, 960); }
};

TEST_P(CameraTest, WorldScreenViewportRoundTrips) {
  const CameraCase& c = GetParam();
  Camera* cam = MakeCamera(c);
  // These points are in camera space, where z is the depth along the view direction. That is why
  // the z of each screen point can be compared with l.z directly, however the camera is turned.
  const Vector3 local[] = {{0, 0, 5}, {1.5f, -2, 12}, {-3, 4, 30}, {0.2f, 0.1f, 0.5f}};
  for (const Vector3& l : local) {
    Vector3 world = cam->transform()->TransformPoint(l);
    Vector3 s = cam->WorldToScreenPoint(world);
    EXPECT_NEAR(s.z, l.z, 1e-3f) << c.why;
    Vector3 back = cam->ScreenToWorldPoint(s);
    // The allowed error grows with depth, as float error does: 0.03 at depth 30, but 0.001 for
    // points nearer than 1.
    EXPECT_LT(Vec3::Distance(back, world), 1e-3f * std::max(1.0f, l.z)) << c.why;
    Vector3 v = cam->WorldToViewportPoint(world);
    EXPECT_LT(Vec3::Distance(cam->ViewportToWorldPoint(v), world), 1e-3f * std::max(1.0f, l.z)) << c.why;
    // Screen and viewport agree through the pixel rect.
    Vector3 s2 = cam->ViewportToScreenPoint(v);
    EXPECT_NEAR(s2.x, s.x, 1e-2f) << c.why;
    EXPECT_NEAR(s2.y, s.y, 1e-2f) << c.why;
  }
  // And the other way round, from pixels.
  Rect pr = cam->pixelRect();
  // Two opposite corners and the centre of the pixel rect, each at another depth, so that an error
  // in the viewport's offset or size shows at its edges.
  const Vector3 screens[] = {{pr.x, pr.y, 3}, {pr.xMax(), pr.yMax(), 8}, {pr.center().x, pr.center().y, 20}};
  for (const Vector3& s : screens) {
    Vector3 again = cam->WorldToScreenPoint(cam->ScreenToWorldPoint(s));
    EXPECT_NEAR(again.x, s.x, 1e-2f) << c.why;
    EXPECT_NEAR(again.y, s.y, 1e-2f) << c.why;
    EXPECT_NEAR(again.z, s.z, 1e-3f) << c.why;
  }
}

TEST_P(CameraTest, RaysThroughScreenPointsHitTheWorldPoint) {
  const CameraCase& c = GetParam();
  Camera* cam = MakeCamera(c);
  const Vector3 local[] = {{0, 0, 5}, {1.5f, -2, 12}, {-3, 4, 30}};
  for (const Vector3& l : local) {
    Vector3 world = cam->transform()->TransformPoint(l);
    Ray r = cam->ScreenPointToRay(cam->WorldToScreenPoint(world));
    Vector3 toPoint = world - r.origin;
    // With a direction of unit length this is the distance along the ray to the point nearest to
    // world, so the check on GetPoint(along) measures how far the ray misses it.
    float along = Vec3::Dot(toPoint, r.direction);
    EXPECT_GT(along, 0) << c.why;
    EXPECT_LT(Vec3::Distance(r.GetPoint(along), world), 2e-3f * std::max(1.0f, l.z)) << c.why;
    // The ray starts on the near plane.
    EXPECT_NEAR(cam->WorldToViewportPoint(r.origin).z, cam->nearClipPlane(), 1e-3f) << c.why;
    // Orthographic rays are parallel, so each has the camera's forward direction wherever it
    // starts. In perspective only the ray through the centre does.
    if (c.ortho) {
      EXPECT_TRUE(Vec3::Approximately(r.direction, cam->transform()->forward(), 1e-4f)) << c.why;
    }
  }
  Ray centre = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  EXPECT_TRUE(Vec3::Approximately(centre.direction, cam->transform()->forward(), 1e-4f)) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraTest, ::testing::ValuesIn(kCameras));

TEST(CameraKnownValues, ProjectionMatchesFieldOfViewAndSize) {
  test::RenderWorld rw;
  Screen::SetSize(100, 100);
  auto* cam = rw.Spawn(R"({"name": "C", "components": [{"type": "Camera", "fieldOfView": 90}]})")->GetComponent<Camera>();
  // 90 degrees vertical at aspect 1: x = z reaches the right edge.
  Vector3 v = cam->WorldToViewportPoint({2, -2, 2});
  // Half of 90 degrees has a tangent of 1, so at depth 2 the view reaches 2 units each way: x = 2
  // is the right edge (1) and y = -2 the bottom (0).
  EXPECT_NEAR(v.x, 1.0f, 1e-5f);
  EXPECT_NEAR(v.y, 0.0f, 1e-5f);
  EXPECT_NEAR(v.z, 2.0f, 1e-5f);
  Vector3 s = cam->WorldToScreenPoint({0, 0, 7});
  EXPECT_NEAR(s.x, 50, 1e-3f);
  EXPECT_NEAR(s.y, 50, 1e-3f);
  // A point behind the camera has negative depth.
  EXPECT_LT(cam->WorldToScreenPoint({0, 0, -3}).z, 0);

  cam->setOrthographic(true);
  cam->setOrthographicSize(4);
  Screen::SetSize(200, 100);  // aspect 2: half width 8
  Vector3 o = cam->WorldToViewportPoint({8, 4, 50});
  EXPECT_NEAR(o.x, 1.0f, 1e-5f);
  EXPECT_NEAR(o.y, 1.0f, 1e-5f);
  // The projection matrix maps the same point to the clip-space corner.
  Vector4 clip = cam->projectionMatrix() * cam->worldToCameraMatrix() * Vector4(8, 4, 50, 1);
  // Clip space runs from -1 to 1 after the division by w, and viewport space from 0 to 1, so the
  // top right corner is 1 in both.
  EXPECT_NEAR(clip.x / clip.w, 1.0f, 1e-4f);
  EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-4f);
  Screen::SetSize(540, 960);
}

TEST(CameraMain, FirstEnabledTaggedCamera) {
  test::RenderWorld rw;
  EXPECT_EQ(Camera::main(), nullptr);
  Object* a = rw.Spawn(R"({"name": "A", "components": [{"type": "Camera"}]})");
  Object* b = rw.Spawn(R"({"name": "B", "tag": "MainCamera", "components": [{"type": "Camera", "depth": -1}]})");
  Object* c = rw.Spawn(R"({"name": "C", "tag": "MainCamera", "components": [{"type": "Camera"}]})");
  EXPECT_EQ(Camera::main(), b->GetComponent<Camera>()) << "untagged cameras never count";
  b->GetComponent<Camera>()->setEnabled(false);
  EXPECT_EQ(Camera::main(), c->GetComponent<Camera>());
  // B was ruled out by disabling its component and C is ruled out by deactivating its object;
  // either is enough to make a camera not count.
  c->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  b->GetComponent<Camera>()->setEnabled(true);
  EXPECT_EQ(Camera::main(), b->GetComponent<Camera>());
  // The two are A and B: the list takes untagged cameras but leaves out C, whose object is
  // inactive.
  EXPECT_EQ(Camera::allCameras().size(), 2u);
  (void)a;
}

TEST(CameraContent, FieldsLoadAndBadValuesRefuseTheObject) {
  // The snippet numbers follow the order of the Spawn calls below, where D is second and E third,
  // so a Spawn added before them would change the expected messages.
  engine::test::ExpectLog("<Snippet2>: D: Camera.clearFlags: unknown enum value \"Sometimes\"");
  engine::test::ExpectLog("Scene \"Scenes/Snippet2\" refused (1 error)");
  engine::test::ExpectLog("<Snippet3>: E: Camera.fieldOfVeiw: unknown field");
  engine::test::ExpectLog("Scene \"Scenes/Snippet3\" refused (1 error)");
  test::RenderWorld rw;
  Object* o = rw.Spawn(R"({"name": "C", "components": [{"type": "Camera", "orthographic": true,
      "orthographicSize": 3, "clearFlags": "SolidColor", "backgroundColor": "#336699", "rect": [0, 0, 0.5, 1],
      "nearClipPlane": 0.1, "farClipPlane": 50, "depth": 2}]})");
  ASSERT_NE(o, nullptr);
  auto* cam = o->GetComponent<Camera>();
  EXPECT_TRUE(cam->orthographic());
  EXPECT_EQ(cam->clearFlags(), CameraClearFlags::SolidColor);
  EXPECT_NEAR(cam->backgroundColor().b, 0x99 / 255.0f, 1e-3f);
  EXPECT_EQ(cam->pixelWidth(), Screen::width() / 2);
  EXPECT_EQ(rw.Spawn(R"({"name": "D", "components": [{"type": "Camera", "clearFlags": "Sometimes"}]})"), nullptr);
  EXPECT_EQ(rw.Spawn(R"({"name": "E", "components": [{"type": "Camera", "fieldOfVeiw": 60}]})"), nullptr);
}

}  // namespace
}  // namespace engine
