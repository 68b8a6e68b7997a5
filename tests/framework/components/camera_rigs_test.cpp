/*
 * Checks the camera components against positions and angles worked out by hand: following a target
 * around obstacles, orbiting and zooming by touch, turning about the vertical, and casting a
 * screen point onto a plane. Each test builds a small rig from JSON, with the camera beside its
 * target or pivot so that "../" paths reach it. Gestures are scripted ahead by frame number and
 * take effect as the world steps through those frames. The follow and the manual turn share the
 * follow's offset direction, which the turn rotates so that both agree on where the camera
 * belongs.
 */
#include <gtest/gtest.h>

#include "components_test_support.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "framework/components/camera_rigs.h"
#include "test_log.h"

namespace framework {
namespace {

using engine::Object;
using engine::Vector2;
using engine::Vector3;

// When the wanted position cannot see the target, the camera tries points on the arc from there to
// straight above the target and takes the first with a free view.
TEST(CameraFollow, EscapesAWallByTheFirstFreeStepTowardTop) {
  test::ComponentsWorld w;
  // Target at the origin, goal 4 behind it; a wall 2 high halfway hides the target.
  w.Spawn(R"({"name": "Rig", "children": [{"name": "Target"},
      {"name": "Wall", "position": [0, 0, -2], "components": [{"type": "BoxCollider", "size": [10, 2, 0.2]}]},
      {"name": "Cam", "position": [0, 0, -4], "components": [{"type": "Camera"}, {"type": "CameraFollow", "targetTransform": "../Target",
          "originPositionNormalized": [0, 0, -1], "smoothing": 100}]}]})");
  Object* cam = Object::Find("Rig/Cam");
  ASSERT_NE(cam, nullptr);
  auto* follow = cam->GetComponent<CameraFollow>();
  // Both points lie 4 from the target, so the steps between them run along a quarter circle: 20 %
  // is 18 degrees up, 40 % is 36.
  Vector3 goal(0, 0, -4), top(0, 4, 0);
  EXPECT_TRUE(follow->IsBlocked(goal));
  // The wall reaches y = 1 at z = -2. At 18 degrees the line of sight passes there at 2 x tan 18 =
  // 0.65 and hits it; at 36 degrees it passes at 1.45 and clears it.
  EXPECT_TRUE(follow->IsBlocked(engine::Vec3::Slerp(goal, top, 0.2f))) << "20 % up still looks through the wall";
  EXPECT_FALSE(follow->IsBlocked(engine::Vec3::Slerp(goal, top, 0.4f)));
  // The high smoothing value lets the camera arrive within two frames, so the final position can
  // be compared directly.
  w.Frames(2);
  EXPECT_TRUE(engine::Vec3::Approximately(cam->transform().position(), engine::Vec3::Slerp(goal, top, 0.4f), 1e-3f))
      << "settles at the 40 % step toward Top";
  EXPECT_TRUE(engine::Vec3::Approximately(cam->transform().forward(),
                                          engine::Vec3::Normalized(-cam->transform().position()), 1e-3f))
      << "and looks at the target";

  // Without the wall the goal is used as it is.
  Object::DestroyImmediate(Object::Find("Rig/Wall"));
  w.Frames(2);
  EXPECT_TRUE(engine::Vec3::Approximately(cam->transform().position(), goal, 1e-3f));
}

// The range limits the position after the offset has been added, and a locked angle replaces the
// computed one.
TEST(CameraFollow, RangeClampsAndLocksReplaceAngles) {
  test::ComponentsWorld w;
  // The obstacle check is off, so only the range and the lock can move the result away from the
  // plain offset.
  w.Spawn(R"({"name": "Rig", "children": [{"name": "Target", "position": [0, 0, 5]},
      {"name": "Cam", "components": [{"type": "CameraFollow", "targetTransform": "../Target", "originPositionNormalized": [0, -1, -1],
          "smoothing": 100, "advancedOptions": {"positionRange": {"min": [-100, 2, -100], "max": [100, 10, 100]},
          "isLockEulerAngleZ": true, "lockEulerValueZ": 15, "isCheckCrossObs": false}}]}]})");
  Object* cam = Object::Find("Rig/Cam");
  ASSERT_NE(cam, nullptr);
  w.Frames(2);
  Vector3 p = cam->transform().position();
  // The offset direction (0, -1, -1) is used as given, times 4: from the target at z = 5 it leads
  // to y = -4 and z = 1. Only y lies outside the range, so z stays at 1.
  EXPECT_NEAR(p.y, 2.0f, 1e-4f) << "the offset asks for y = -4; the range keeps it at 2";
  EXPECT_NEAR(p.z, 1.0f, 1e-4f);
  EXPECT_NEAR(cam->transform().eulerAngles().z, 15.0f, 1e-3f);
}

// The limit decides whether a step may start, not where it ends, so a single step can pass it.
TEST(CameraHandle, PitchStopsAtItsLimits) {
  struct Case {
    float pitch, v, expected;
    const char* why;
  } cases[] = {
      {30.5f, 3, 27.5f, "dragging up lowers the pitch"},
      {30.5f, 8, 25.5f, "v is clamped to 5"},
      {10.5f, 3, 10.5f, "at 10 degrees it stops turning down"},
      {11.5f, 3, 8.5f, "above the limit it still turns"},
      {60.5f, -3, 60.5f, "at 60 degrees it stops turning up"},
      {59.5f, -3, 62.5f, "below the limit it still turns"},
  };
  // Each case makes one step of v, held to 5 and taken off the pitch: 30.5 with v = 8 gives 25.5.
  // From 11.5 the full 3 still goes through and ends at 8.5, below 10, while 10.5 already counts
  // as being at the limit.
  for (const auto& c : cases) {
    test::ComponentsWorld w;
    w.Spawn(R"({"name": "Rig", "children": [{"name": "Pivot"}, {"name": "Cam", "position": [0, 3, -6], "rotation": [)" +
            test::Num(c.pitch) + R"(, 0, 0], "components": [{"type": "Camera"}, {"type": "CameraHandle", "pivotTransform": "../Pivot"}]}]})");
    Object* cam = Object::Find("Rig/Cam");
    ASSERT_NE(cam, nullptr);
    // Called directly, without input or frames, so the result is exactly one step.
    cam->GetComponent<CameraHandle>()->Rotate(0, c.v);
    EXPECT_NEAR(cam->transform().eulerAngles().x, c.expected, 1e-3f) << c.why;
  }
}

// Two fingers change the field of view by the change in their distance; one finger turns the
// camera about the pivot.
TEST(CameraHandle, PinchZoomsAndMouseDragOrbits) {
  test::ComponentsWorld w;
  w.script().setTouchSupported(true);
  w.Frames(1);
  w.Spawn(R"({"name": "Rig", "children": [{"name": "Pivot"}, {"name": "Cam", "position": [0, 3, -6], "rotation": [30, 0, 0],
      "components": [{"type": "Camera", "fieldOfView": 60}, {"type": "CameraHandle", "pivotTransform": "../Pivot"}]}]})");
  Object* cam = Object::Find("Rig/Cam");
  auto* handle = cam->GetComponent<CameraHandle>();
  auto* camera = cam->GetComponent<engine::Camera>();
  std::vector<float> zooms;
  handle->onZoomEvent.Add([&](float v) { zooms.push_back(v); });
  // Events are placed from the next frame on; anything scripted for a frame that has already run
  // would come too late.
  int f = w.frame() + 1;
  w.script().PressFinger(f, 0, {440, 960});
  w.script().PressFinger(f, 1, {640, 960});
  w.script().MoveFinger(f + 1, 0, {340, 960});
  w.script().MoveFinger(f + 1, 1, {740, 960});
  w.Frames(2);
  // The distance grows from 640 - 440 = 200 to 740 - 340 = 400 px. At 0.1 degree per pixel that
  // takes 20 off the 60.
  EXPECT_NEAR(camera->fieldOfView(), 40.0f, 1e-3f) << "fingers 200 px further apart: 20 degrees narrower";
  EXPECT_EQ(zooms.size(), 1u) << "the first two-finger frame only records the distance";
  w.script().MoveFinger(f + 2, 0, {0, 960});
  w.script().MoveFinger(f + 2, 1, {1080, 960});
  w.Frames(1);
  // Now 1080 px apart, 680 more than before, which would take off 68 degrees; the field of view
  // stops at 10.
  EXPECT_EQ(camera->fieldOfView(), 10.0f) << "never below the minimum";

  // One finger orbits about the pivot's vertical and raises the pre-rotate event once per drag.
  w.script().ReleaseFinger(f + 3, 0);
  w.script().ReleaseFinger(f + 3, 1);
  // Lets both fingers lift and one empty frame pass, so the pinch cannot run over into the drags.
  w.Frames(2);
  int pre = 0;
  handle->onPreRotateEvent.Add([&](float, float) { ++pre; });
  float yaw0 = cam->transform().eulerAngles().y;
  // Each drag takes four frames from g, and the next starts at g + 6, so the finger is clearly up
  // in between. The last release falls on g + 9, within the 14 frames run below.
  int g = w.frame() + 1;
  for (int drag = 0; drag < 2; ++drag) {
    w.script().PressFinger(g, 0, {500, 900});
    w.script().MoveFinger(g + 1, 0, {540, 900});
    w.script().MoveFinger(g + 2, 0, {580, 900});
    w.script().ReleaseFinger(g + 3, 0);
    g += 6;
  }
  w.Frames(14);
  // Each drag moves twice but raises the event once, so the count follows drags and not moves.
  EXPECT_EQ(pre, 2);
  EXPECT_NEAR(engine::Mathf::DeltaAngle(yaw0, cam->transform().eulerAngles().y), 80.0f, 1e-2f) << "4 moves of 40 px x 0.5";
  // The pivot is at the origin and the camera starts at (0, 3, -6), so the distance is the root of
  // 9 + 36. A turn about the vertical must keep it.
  EXPECT_NEAR(engine::Vec3::Magnitude(cam->transform().position()), std::sqrt(45.0f), 1e-3f) << "orbits at its distance";
}

// Only drags that begin in the active area turn the camera. The same turn is passed to the figure
// and to the follow's offset.
TEST(ManualRotateCameraY, TurnsAboutTheTargetInItsAreaAndSteersTheFollow) {
  test::ComponentsWorld w;
  w.script().setTouchSupported(true);
  w.Frames(1);
  w.Spawn(R"({"name": "Rig", "children": [{"name": "Target", "position": [1, 0, 0]}, {"name": "Figure"},
      {"name": "Cam", "position": [1, 2, -5], "components": [{"type": "Camera"},
          {"type": "CameraFollow", "targetTransform": "../Target", "advancedOptions": {"updateCameraAfterFrame": false}},
          {"type": "ManualRotateCameraY", "targetTransform": "../Target",
           "advancedOptions": {"activeArea": "RightScreen", "targetTransformFollowRotation": "../Figure"}}]}]})");
  Object* cam = Object::Find("Rig/Cam");
  ASSERT_NE(cam, nullptr);
  auto* rotate = cam->GetComponent<ManualRotateCameraY>();
  auto* follow = cam->GetComponent<CameraFollow>();
  int pre = 0;
  rotate->onPreRotateEvent.Add([&](float) { ++pre; });
  // Kept from before the drags, because turning overwrites the offset in the follow component.
  Vector3 offset0 = follow->originPositionNormalized;
  int f = w.frame() + 1;
  // A drag on the left half does nothing; one on the right half turns by 0.5 degree per pixel.
  w.script().PressFinger(f, 0, {100, 900});
  w.script().MoveFinger(f + 1, 0, {160, 900});
  w.script().ReleaseFinger(f + 2, 0);
  w.script().PressFinger(f + 4, 0, {700, 900});
  w.script().MoveFinger(f + 5, 0, {760, 900});
  w.script().ReleaseFinger(f + 6, 0);
  w.script().PressFinger(f + 8, 0, {700, 900});
  w.script().MoveFinger(f + 9, 0, {720, 900});
  w.script().ReleaseFinger(f + 10, 0);
  w.Frames(12);
  // Three drags are scripted, but the first one is on the left half and raises no event.
  EXPECT_EQ(pre, 2) << "one pre-rotate event per new drag in the area";
  float turned = 40.0f;  // (60 + 20) x 0.5
  EXPECT_NEAR(engine::Mathf::DeltaAngle(0, Object::Find("Rig/Figure")->transform().eulerAngles().y), turned, 1e-2f);
  // The follow must be steered by the same 40 degrees; with its old offset it would pull the
  // camera back behind the target.
  Vector3 expectedOffset = engine::Quat::AngleAxis(turned, engine::Vec3::up) * offset0;
  EXPECT_TRUE(engine::Vec3::Approximately(follow->originPositionNormalized, expectedOffset, 1e-4f));
  // (1, 2, 0) is the point above the target at the height of the camera, which starts 5 away from
  // it. The distance stays the same while the camera circles.
  EXPECT_NEAR(engine::Vec3::Distance(cam->transform().position(), {1, 2, 0}), 5.0f, 1e-3f) << "turned about the target";
}

// A ray that meets the plane gives the point; one that does not gives an empty result and a log
// message.
TEST(CameraUtil, ScreenRayMeetsThePlaneOrReportsWhyNot) {
  engine::test::ExpectLog("射线没有穿过平面，即射线与平面平行或射线方向与平面相反。");
  test::ComponentsWorld w;
  // On a 1000 x 1000 screen the point (500, 500) is the centre, so the ray leaves along the view
  // direction, which is straight down here.
  w.SetScreen(1000, 1000);
  w.Spawn(R"({"name": "Cam", "position": [0, 10, 0], "rotation": [90, 0, 0], "components": [{"type": "Camera"}]})");
  auto* camera = Object::Find("Cam")->GetComponent<engine::Camera>();
  // From (0, 10, 0) straight down, the plane at height 0 is met at the origin.
  auto hit = CameraUtil::GetScreenRayCastToPlanePoint({500, 500, 0}, *camera, engine::Plane(engine::Vec3::up, {0, 0, 0}));
  ASSERT_TRUE(hit.has_value());
  EXPECT_TRUE(engine::Vec3::Approximately(*hit, {0, 0, 0}, 1e-3f));
  std::string logged;
  int id = engine::Log::AddListener([&](const std::string& m, const std::string&, engine::LogType) { logged = m; });
  // The plane at height 20 is above a camera that looks down, so the ray runs away from it.
  auto miss = CameraUtil::GetScreenRayCastToPlanePoint({500, 500, 0}, *camera, engine::Plane(engine::Vec3::up, {0, 20, 0}));
  // The listener writes into a local string, so it is removed before that string goes out of
  // scope.
  engine::Log::RemoveListener(id);
  EXPECT_FALSE(miss.has_value()) << "the plane lies behind the camera";
  EXPECT_EQ(logged, CameraUtil::NoHitMessage);
}

}  // namespace
}  // namespace framework
