/*
 * Checks the math library's conventions against values worked out by hand: left-handed axes,
 * degrees, the order of Euler rotations, clamping, and which edges count as inside. Results are
 * mostly compared within a tolerance, because they pass through floating-point trigonometry or
 * division. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/math/math.h"

using namespace engine;

TEST(Math, EulerOrderAndReadBack) {
  struct Row {
    Vector3 euler;
    Vector3 forwardAfter;
    const char* why;
  };
  const Row rows[] = {
      {{0, 90, 0}, {1, 0, 0}, "yaw 90 turns +Z to +X (left-handed)"},
      {{90, 0, 0}, {0, -1, 0}, "pitch 90 turns +Z down"},
      {{0, 0, 90}, {0, 0, 1}, "roll leaves forward"},
      {{30, 90, 0}, {0.866f, -0.5f, 0}, "Z, then X, then Y: pitch happens before the yaw"},
  };
  // The last row tells the orders apart: pitch 30 gives (0, -0.5, 0.866), and yaw 90 then swings
  // that to (0.866, -0.5, 0). Yaw first would give +X, which a pitch about X leaves alone.
  for (const Row& r : rows) {
    Quaternion q = Quat::Euler(r.euler);
    EXPECT_TRUE(Vec3::Approximately(q * Vec3::forward, r.forwardAfter, 1e-3f)) << r.why;
  }
  struct Back {
    Vector3 in, out;
  };
  // Angles read back lie in [0, 360), so -10 returns as 350 and 370 as 10.
  const Back backs[] = {{{10, 20, 30}, {10, 20, 30}}, {{-10, -20, -30}, {350, 340, 330}}, {{0, 370, 0}, {0, 10, 0}},
                        {{90, 45, 0}, {90, 45, 0}}};
  for (const Back& b : backs) {
    Vector3 e = Quat::ToEuler(Quat::Euler(b.in));
    EXPECT_TRUE(Quat::Approximately(Quat::Euler(e), Quat::Euler(b.in), 0.05f));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
    // At pitch 90 yaw and roll turn about the same line, so many angle triples describe one
    // rotation. Only the rotation itself is compared there.
    if (b.in.x != 90) { EXPECT_TRUE(Vec3::Approximately(e, b.out, 0.01f)) << b.in.x << "," << b.in.y << "," << b.in.z; }
  }
  // Up vector of a roll: Z roll of +90 tilts up toward -X.
  EXPECT_TRUE(Vec3::Approximately(Quat::Euler(0, 0, 90) * Vec3::up, {-1, 0, 0}));
}

TEST(Math, LookRotationInterpolationsAndVectors) {
  EXPECT_TRUE(Quat::Approximately(Quat::LookRotation({0, 0, 0}), Quat::identity())) << "zero forward is identity";
  Quaternion look = Quat::LookRotation({1, 0, 1});
  EXPECT_TRUE(Vec3::Approximately(look * Vec3::forward, Vec3::Normalized({1, 0, 1})));
  EXPECT_TRUE(Vec3::Approximately(look * Vec3::up, Vec3::up));
  EXPECT_TRUE(Quat::Approximately(Quat::Slerp(Quat::identity(), Quat::Euler(0, 90, 0), 2.0f), Quat::Euler(0, 90, 0)))
      << "t clamps to 1";
  Vector3 mid = Vec3::Slerp({2, 0, 0}, {0, 0, 4}, 0.5f);
  EXPECT_NEAR(Vec3::Magnitude(mid), 3.0f, 1e-4f) << "length interpolates";
  EXPECT_NEAR(Vec3::Angle(mid, {1, 0, 0}), 45.0f, 1e-3f) << "direction interpolates";
  EXPECT_NEAR(Vec3::SignedAngle({0, 0, 1}, {1, 0, 0}, Vec3::up), 90.0f, 1e-3f);
  // The short way round: +20, not -340.
  EXPECT_NEAR(Mathf::DeltaAngle(350, 10), 20.0f, 1e-4f);
  // 3.5 is 1.5 past the turn at 2, so it has come back to 0.5.
  EXPECT_NEAR(Mathf::PingPong(3.5f, 2), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
  EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, -1), 0.0f);
}

TEST(Math, BoundsPlanesAndRects) {
  // The second argument is the full size, so the box runs from -1 to 1, and a point on its surface
  // counts as inside.
  Bounds b({0, 0, 0}, {2, 2, 2});
  EXPECT_TRUE(b.Contains({1, 1, 1}));
  EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
  b.Encapsulate(Vector3(3, 0, 0));
  EXPECT_TRUE(Vec3::Approximately(b.max(), {3, 1, 1}));
  // A normal and a point: the plane y = 2, which is 3 below the ray's start at y = 5.
  Plane p({0, 1, 0}, {0, 2, 0});
  float enter = 0;
  EXPECT_TRUE(p.Raycast(Ray({0, 5, 0}, {0, -1, 0}), enter));
  EXPECT_FLOAT_EQ(enter, 3.0f);
  EXPECT_FALSE(p.Raycast(Ray({0, 5, 0}, {0, 1, 0}), enter));
  Rect r(0, 0, 10, 5);
  EXPECT_TRUE(r.Contains({9.9f, 4.9f}));
  // Unlike Bounds, a Rect leaves out its right edge.
  EXPECT_FALSE(r.Contains({10, 1}));
  Color c;
  EXPECT_TRUE(Color::FromHex("#FF800080", c));
  // The digits run red, green, blue, alpha; green is hex 80, which is 128.
  EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6f);
  EXPECT_FALSE(Color::FromHex("FF8000", c));
}
