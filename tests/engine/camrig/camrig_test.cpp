// Camera rig: smooth paths (through the waypoints, length, units, closest point, orientation with
// roll), the live virtual camera (priority, tie by recency), blends and follow damping.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "engine/camrig/camrig.h"
#include "engine/camrig/module.h"
#include "engine/camrig/path.h"
#include "test_world.h"

using namespace engine;

namespace {

// Stands in for the render module's Camera (not linked here): the brain finds the camera by type
// name and sets its "fieldOfView" field.
class Camera : public Component {
  ENGINE_COMPONENT(Camera)
 public:
  float m_fieldOfView = 60;
  static void Reflect(TypeBuilder<Camera>& t) { t.Field("fieldOfView", &Camera::m_fieldOfView); }
};

struct RigWorld {
  test::TestWorld w;  // 0.02 s frames
  CameraRigSystem& rig = w.Add<CameraRigSystem>(SubsystemSlot::CameraRig);
  RigWorld() {
    RegisterCameraRigTypes();
    TypeRegistry::Register<Camera>();
  }
};

// A quarter circle of radius 10 around the path object's origin, from +Z to +X, the object
// moved and turned so that local-to-world matters.
SmoothPath* QuarterCircle(RigWorld& r, bool looped = false) {
  std::string wps;
  for (int i = 0; i <= 4; ++i) {
    float a = Mathf::PI / 2 * i / 4;
    wps += (i ? "," : "") + fmt::format(R"({{"position": [{}, 0, {}], "roll": {}}})", 10 * std::sin(a), 10 * std::cos(a), i == 2 ? 90 : 0);
  }
  Object* o = r.w.Spawn(fmt::format(R"({{"name": "Land", "position": [5, 1, 0], "rotation": [0, 90, 0],
      "components": [{{"type": "SmoothPath", "looped": {}, "waypoints": [{}]}}]}})", looped ? "true" : "false", wps));
  return o ? o->GetComponent<SmoothPath>() : nullptr;
}

// Brute force: the path position of the closest of many samples.
float Closest(const SmoothPath& p, const Vector3& q) {
  float best = 0, bestD = INFINITY;
  for (int i = 0; i <= 40000; ++i) {
    float t = p.MaxPos() * i / 40000;
    float d = Vec3::Distance(p.EvaluatePosition(t), q);
    if (d < bestD) bestD = d, best = t;
  }
  return best;
}

TEST(SmoothPath, PassesThroughWaypointsAndMeasuresLength) {
  RigWorld r;
  SmoothPath* p = QuarterCircle(r);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->MinPos(), 0.0f);
  EXPECT_EQ(p->MaxPos(), 4.0f);
  for (int i = 0; i <= 4; ++i)
    EXPECT_TRUE(Vec3::Approximately(p->EvaluatePosition(static_cast<float>(i)),
                                    p->transform()->TransformPoint(p->waypoints[i].position), 1e-4f)) << i;
  // Between waypoints the curve stays close to the circle (world centre (5, 1, 0)); the end
  // segments, with no neighbour beyond them, bend a little less.
  for (float t = 0; t <= 4; t += 0.125f)
    EXPECT_NEAR(Vec3::Distance(p->EvaluatePosition(t), Vector3(5, 1, 0)), 10.0f, t > 1 && t < 3 ? 0.01f : 0.15f) << t;
  EXPECT_NEAR(p->PathLength(), 10 * Mathf::PI / 2, 0.1f);
  // Units convert both ways; positions clamp on an open path.
  for (float d : {0.0f, 3.0f, 7.5f, 15.0f}) {
    float native = p->ToNativePathUnits(d, PathPositionUnits::Distance);
    EXPECT_NEAR(p->FromPathNativeUnits(native, PathPositionUnits::Distance), d, 1e-3f);
  }
  EXPECT_NEAR(p->ToNativePathUnits(0.5f, PathPositionUnits::Normalized), 2.0f, 0.01f) << "symmetric arc: half way is the middle waypoint";
  EXPECT_EQ(p->StandardizePos(9), 4.0f);
  EXPECT_EQ(p->StandardizePos(-1), 0.0f);
  EXPECT_TRUE(Vec3::Approximately(p->EvaluatePositionAtUnit(p->PathLength(), PathPositionUnits::Distance),
                                  p->EvaluatePosition(4), 1e-3f));
}

TEST(SmoothPath, FindClosestPointOnACurvedPath) {
  RigWorld r;
  SmoothPath* p = QuarterCircle(r);
  ASSERT_NE(p, nullptr);
  Transform* t = p->transform();
  struct Row {
    Vector3 local;   // query point, in the path's local space
    int start, radius;
    const char* why;
  } rows[] = {
      {{0, 0, 12}, 0, -1, "just outside the first waypoint"},
      {{4, 2, 7}, 0, -1, "inside the arc, above it"},
      {{9, 0, 3}, 2, 1, "a window around segment 2 (segments 1..3) that holds the answer"},
      {{20, 0, -5}, 0, -1, "beyond the end: the end"},
      {{-3, 0, 30}, 2, -1, "behind the start: the start, whatever the start segment"},
  };
  for (const Row& row : rows) {
    Vector3 q = t->TransformPoint(row.local);
    float got = p->FindClosestPoint(q, row.start, row.radius, 10);
    EXPECT_NEAR(got, Closest(*p, q), 2e-3f) << row.why;
  }
  // A window that excludes the true answer returns the best point inside the window.
  Vector3 nearEnd = t->TransformPoint({10, 0, 0.5f});
  float windowed = p->FindClosestPoint(nearEnd, 0, 0, 10);
  EXPECT_LE(windowed, 1.0f + 1e-4f);
  EXPECT_GT(Vec3::Distance(p->EvaluatePosition(windowed), nearEnd), 5.0f);
}

TEST(SmoothPath, OrientationFollowsTheTangentWithRoll) {
  RigWorld r;
  SmoothPath* p = QuarterCircle(r);
  ASSERT_NE(p, nullptr);
  for (float pos : {0.0f, 0.5f, 1.0f, 2.5f, 3.0f, 4.0f}) {
    Quaternion q = p->EvaluateOrientation(pos);
    Vector3 tangent = Vec3::Normalized(p->EvaluateTangent(pos));
    EXPECT_TRUE(Vec3::Approximately(q * Vec3::forward, tangent, 1e-3f)) << pos;
    if (pos == 0 || pos == 1 || pos == 3 || pos == 4) {  // waypoints without roll
      EXPECT_NEAR(Vec3::Dot(q * Vec3::up, p->transform()->up()), 1.0f, 1e-3f) << "no roll at " << pos;
    }
  }
  // Roll eases in between waypoints 1 and 2.
  float half = std::acos(Mathf::Clamp(Vec3::Dot(p->EvaluateOrientation(1.5f) * Vec3::up, Vec3::up), -1.0f, 1.0f)) * Mathf::Rad2Deg;
  EXPECT_GT(half, 30.0f);
  EXPECT_LT(half, 60.0f);
  // The middle waypoint rolls 90 degrees about the tangent: up turns into the horizontal plane.
  Quaternion mid = p->EvaluateOrientation(2);
  EXPECT_NEAR(Vec3::Dot(mid * Vec3::up, Vec3::up), 0.0f, 1e-3f);
  EXPECT_NEAR(Vec3::Dot(mid * Vec3::forward, Vec3::Normalized(p->EvaluateTangent(2))), 1.0f, 1e-3f);
}

TEST(SmoothPath, LoopedPathWraps) {
  RigWorld r;
  SmoothPath* p = QuarterCircle(r, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->MaxPos(), 5.0f) << "a looped path has a segment back to the start";
  EXPECT_TRUE(Vec3::Approximately(p->EvaluatePosition(5.0f), p->EvaluatePosition(0.0f), 1e-4f));
  EXPECT_TRUE(Vec3::Approximately(p->EvaluatePosition(-0.5f), p->EvaluatePosition(4.5f), 1e-4f));
  float len = p->PathLength();
  EXPECT_NEAR(p->ToNativePathUnits(len + 1, PathPositionUnits::Distance), p->ToNativePathUnits(1, PathPositionUnits::Distance), 1e-3f);
}

Object* Cam(RigWorld& r, const char* name, int priority, Vector3 pos, float fov = 60) {
  return r.w.Spawn(fmt::format(R"({{"name": "{}", "position": [{}, {}, {}],
      "components": [{{"type": "VirtualCamera", "priority": {}, "fieldOfView": {}}}]}})", name, pos.x, pos.y, pos.z, priority, fov));
}

TEST(CameraRig, LiveCameraByPriorityThenRecency) {
  RigWorld r;
  Object* a = Cam(r, "A", 10, {0, 0, 0});
  Object* b = Cam(r, "B", 20, {1, 0, 0});
  Object* c = Cam(r, "C", 20, {2, 0, 0});
  auto live = [&] { return r.rig.LiveCamera() ? r.rig.LiveCamera()->name() : std::string("none"); };
  EXPECT_EQ(live(), "C") << "equal priority: the most recently enabled";
  b->SetActive(false);
  b->SetActive(true);
  EXPECT_EQ(live(), "B") << "re-enabling makes it the most recent";
  b->SetActive(false);
  EXPECT_EQ(live(), "C");
  c->GetComponent<VirtualCamera>()->setEnabled(false);
  EXPECT_EQ(live(), "A") << "a disabled component does not count";
  a->GetComponent<VirtualCamera>()->setPriority(5);
  c->GetComponent<VirtualCamera>()->setEnabled(true);
  EXPECT_EQ(live(), "C");
  c->SetActive(false);
  a->SetActive(false);
  EXPECT_EQ(live(), "none");
}

TEST(CameraRig, BrainBlendsEaseInOutOverTwoSeconds) {
  RigWorld r;
  Object* cam = r.w.Spawn(R"({"name": "Main Camera", "components": [{"type": "Camera"}, {"type": "CameraBrain"}]})");
  auto* brain = cam->GetComponent<CameraBrain>();
  auto* camera = cam->GetComponent<Camera>();
  Cam(r, "Run", 10, {0, 0, 0}, 40);
  r.w.Frames(1);
  EXPECT_EQ(brain->ActiveVirtualCamera()->name(), "Run");
  EXPECT_FALSE(brain->IsBlending()) << "the first live camera cuts in";
  EXPECT_EQ(cam->transform().position(), Vector3(0, 0, 0));

  Cam(r, "End", 20, {10, 0, 0}, 80);
  r.w.Frames(1);  // the blend starts
  EXPECT_TRUE(brain->IsBlending());
  struct Row {
    int frames;
    float progress, x;  // x = 10 * ease-in-out(progress)
  } rows[] = {{25, 0.25f, 1.5625f}, {25, 0.5f, 5.0f}, {50, 1.0f, 10.0f}};
  for (const Row& row : rows) {
    r.w.Frames(row.frames);
    EXPECT_NEAR(brain->blendProgress(), row.progress, 1e-3f);
    EXPECT_NEAR(cam->transform().position().x, row.x, 0.01f) << row.progress;
    EXPECT_NEAR(camera->m_fieldOfView, 40 + 40 * row.x / 10, 0.05f) << row.progress;
  }
  r.w.Frames(1);
  EXPECT_FALSE(brain->IsBlending());
  EXPECT_EQ(brain->ActiveVirtualCamera()->name(), "End");
}

TEST(CameraRig, FollowDampsAndSnapsOnRequest) {
  RigWorld r;
  Object* root = r.w.Spawn(R"({"name": "Rig", "children": [{"name": "Player"},
      {"name": "Follow", "components": [{"type": "VirtualCamera", "follow": "../Player", "lookAt": "../Player",
       "followOffset": [0, 6, -7], "damping": [1, 1, 1], "lookAtOffset": [0, 1, 0]}]}]})");
  ASSERT_NE(root, nullptr);
  Object* target = root->transform().Find("Player")->gameObject();
  Object* cam = root->transform().Find("Follow")->gameObject();
  auto* v = cam->GetComponent<VirtualCamera>();
  r.w.Frames(1);
  EXPECT_TRUE(Vec3::Approximately(cam->transform().position(), Vector3(0, 6, -7), 1e-4f)) << "the first update snaps";
  EXPECT_TRUE(Vec3::Approximately(cam->transform().forward(), Vec3::Normalized(Vector3(0, -5, 7)), 1e-3f));

  target->transform().setPosition({0, 0, 10});
  r.w.Frames(25);  // 0.5 s of a 1 s damping: 90% of the way
  EXPECT_NEAR(cam->transform().position().z, -7 + 10 * 0.9f, 0.05f);
  r.w.Frames(25);
  EXPECT_NEAR(cam->transform().position().z, -7 + 10 * 0.99f, 0.05f);

  // Turning the target turns the offset with it (heading only).
  target->transform().setRotation(Quat::Euler(0, 90, 0));
  v->UpdateCameraStateNow();
  EXPECT_TRUE(Vec3::Approximately(cam->transform().position(), Vector3(-7, 6, 10), 1e-3f));
}

}  // namespace
