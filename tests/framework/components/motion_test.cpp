/*
 * Checks the moving, scaling and rotating components against positions worked out by hand. Each
 * case spawns its objects from JSON, steps a known number of frames and compares the transform or
 * the current target. One frame is one physics step of 0.02 s, so a speed in units per second
 * becomes a fiftieth of that per step, and step counts stand in for time. Where the exact step
 * matters less than the order, a bounded loop watches for the change instead, so a component that
 * never turns fails the test rather than hanging it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "components_test_support.h"
#include "engine/core/time.h"
#include "framework/components/motion.h"

namespace framework {
namespace {

using engine::Object;
using engine::Vector3;

// 50 frames a second with one physics step each (TestWorld's default).

TEST(TwoPointsMotion, TurnsTheStepAfterArrivingAndRestsForWaitTime) {
  // At speed 5 the mover covers 0.1 a step and reaches x = 1 after 10 steps, with no wait and with
  // a one-second wait at the end.
  for (float wait : {0.0f, 1.0f}) {
    test::ComponentsWorld w;
    Object* o = w.Spawn(R"({"name": "Mover", "children": [{"name": "Target", "position": [1, 0, 0]}],
        "components": [{"type": "TwoPointsMotion", "targetTransform": "Target", "speed": 5, "waitTime": )" +
                        std::to_string(wait) + "}]}");
    ASSERT_NE(o, nullptr);
    auto* m = o->GetComponent<TwoPointsMotion>();
    // The target is a child: it moves along, so pin it at the recorded world point.
    o->transform().Find("Target")->SetParent(nullptr);
    int arrived = -1, left = -1;
    // 200 frames are four seconds, ample for 0.2 s of travel plus the wait. The loop ends on the
    // first frame that finds the mover back below x = 1.
    for (int i = 0; i < 200 && left < 0; ++i) {
      w.Frames(1);
      float x = o->transform().position().x;
      if (arrived < 0 && std::abs(x - 1) < 1e-4f) arrived = i;
      if (arrived >= 0 && x < 1 - 1e-4f) left = i;
    }
    ASSERT_GE(arrived, 0);
    ASSERT_GE(left, 0);
    if (wait == 0) {
      EXPECT_EQ(left - arrived, 2) << "one step at the end to notice the arrival, then it moves back";
    } else {
      // One second is 50 frames; the tolerance of 0.05 s allows about two frames for noticing the
      // arrival and setting off.
      EXPECT_NEAR((left - arrived) * 0.02, 1.0, 0.05) << "rests one second at the end";
    }
    // The reported velocity lags by one step, so one more frame is run to have a step of the way
    // back behind it. It is a distance per step, not per second: 5 x 0.02 = 0.1.
    w.Frames(1);
    EXPECT_NEAR(m->velocity().x, -0.1f, 1e-4f) << "velocity is the displacement of the previous step";
  }
}

TEST(TwoPointsMotion, PartnersTurnTogetherMidWay) {
  test::ComponentsWorld w;
  // Slow covers 0.02 a step towards an end 10 away and would need 500 steps to get there. A turn
  // within the 30 frames watched below can therefore come only from its partner.
  w.Spawn(R"({"name": "Rig", "children": [
      {"name": "EndA", "position": [1, 0, 0]}, {"name": "EndB", "position": [0, 0, 10]},
      {"name": "Fast", "components": [{"type": "TwoPointsMotion", "targetTransform": "../EndA", "speed": 5,
                                       "syncReversesObjects": ["../Slow"]}]},
      {"name": "Slow", "components": [{"type": "TwoPointsMotion", "targetTransform": "../EndB", "speed": 1}]}]})");
  auto* fast = Object::Find("Rig/Fast")->GetComponent<TwoPointsMotion>();
  auto* slow = Object::Find("Rig/Slow")->GetComponent<TwoPointsMotion>();
  std::vector<Vector3> moves;
  slow->onMoveingEvent.Add([&](Vector3 v) { moves.push_back(v); });
  // The relation is listed on Fast alone; the first frame runs the start code that adds Fast to
  // Slow's list.
  w.Frames(1);
  ASSERT_EQ(slow->syncReversesObjects.size(), 1u) << "the relation was made mutual at start";
  EXPECT_EQ(slow->syncReversesObjects[0].get(), fast);

  // Fast reaches x = 1 after 10 steps and turns on the 11th; Slow turns with it, 0.22 along.
  int turnFrame = -1;
  // The current target switching to the starting point (0, 0, 0) is the sign of the turn, and it
  // is read from Slow, the one that did not arrive.
  for (int i = 0; i < 30 && turnFrame < 0; ++i) {
    w.Frames(1);
    if (slow->currentGotoTarget() == Vector3(0, 0, 0)) turnFrame = i;
  }
  ASSERT_GE(turnFrame, 0);
  EXPECT_EQ(fast->currentGotoTarget(), Vector3(0, 0, 0));
  float zAtTurn = Object::Find("Rig/Slow")->transform().position().z;
  EXPECT_GT(zAtTurn, 0.1f);
  EXPECT_LT(zAtTurn, 0.5f) << "the slow one turns far from its end";
  w.Frames(5);
  EXPECT_LT(Object::Find("Rig/Slow")->transform().position().z, zAtTurn) << "and heads back";
  EXPECT_FALSE(moves.empty());
}

TEST(PointsMotion, VisitsPointsInChainOrder) {
  // Expected values are indices into m_points, in the order they become the target. The start
  // position matters: (2.1, 1, 0) is 0.1 from the segment between points 1 and 2, so that segment
  // is entered first and the direction decides which of its ends comes next.
  struct Case {
    bool closed, reversed;
    Vector3 start;
    std::vector<int> expected;
    const char* why;
  } cases[] = {
      {false, false, {0, 0, 0}, {1, 2, 1, 0, 1, 2}, "open chain runs back and forth"},
      {true, false, {0, 0, 0}, {1, 2, 0, 1, 2, 0}, "closed chain runs round"},
      {true, true, {0.5f, 0, 0}, {0, 2, 1, 0, 2, 1}, "reversed closed chain settles on 0, then runs backwards"},
      {false, false, {2.1f, 1, 0}, {2, 1, 0, 1, 2, 1}, "nearest segment 1-2: heads for its second point"},
      {false, true, {2.1f, 1, 0}, {1, 0, 1, 2, 1, 0}, "reversed: heads for the segment's first point"},
  };
  for (const auto& c : cases) {
    test::ComponentsWorld w;
    char json[1024];
    // Speed 200 gives 4 units a step, more than the longest leg, the 2.83 from P2 back to P0. Each
    // leg is thus covered in one step and the 40 frames below are plenty for six targets.
    std::snprintf(json, sizeof json, R"({"name": "Rig", "children": [
        {"name": "P0", "position": [0, 0, 0]}, {"name": "P1", "position": [2, 0, 0]}, {"name": "P2", "position": [2, 2, 0]},
        {"name": "Mover", "position": [%g, %g, %g], "components": [{"type": "PointsMotion", "speed": 200,
          "m_points": ["../P0", "../P1", "../P2"], "m_isClosed": %s, "m_isReverseOnStart": %s}]}]})",
                  c.start.x, c.start.y, c.start.z, c.closed ? "true" : "false", c.reversed ? "true" : "false");
    ASSERT_NE(w.Spawn(json), nullptr);
    auto* m = Object::Find("Rig/Mover")->GetComponent<PointsMotion>();
    std::vector<int> seen;
    for (int i = 0; i < 40 && seen.size() < c.expected.size(); ++i) {
      w.Frames(1);
      // Only changes are recorded, so extra frames spent on one target do not alter the sequence.
      if (seen.empty() || seen.back() != m->m_targetPointIndex) seen.push_back(m->m_targetPointIndex);
    }
    EXPECT_EQ(seen, c.expected) << c.why;
  }
}

TEST(PointsMotion, PausedOrWithoutChainStaysPut) {
  test::ComponentsWorld w;
  w.Spawn(R"({"name": "Rig", "children": [{"name": "P0", "position": [5, 0, 0]}, {"name": "P1", "position": [6, 0, 0]},
      {"name": "Paused", "components": [{"type": "PointsMotion", "m_points": ["../P0", "../P1"], "m_pauseOnAwake": true}]},
      {"name": "Single", "components": [{"type": "PointsMotion", "m_points": ["../P0"]}]}]})");
  w.Frames(10);
  EXPECT_EQ(Object::Find("Rig/Paused")->transform().position(), Vector3(0, 0, 0));
  EXPECT_EQ(Object::Find("Rig/Single")->transform().position(), Vector3(0, 0, 0));
  // One point makes no segment, so no target is ever chosen and the index stays at -1.
  EXPECT_EQ(Object::Find("Rig/Single")->GetComponent<PointsMotion>()->m_targetPointIndex, -1);
  // Lifting the pause sets Paused off from the origin towards P0 at x = 5, so a single frame
  // already shows movement.
  Object::Find("Rig/Paused")->GetComponent<PointsMotion>()->setIsPause(false);
  w.Frames(1);
  EXPECT_GT(Object::Find("Rig/Paused")->transform().position().x, 0.0f);
}

TEST(YoyoScale, DefaultsPulseOncePer36Steps) {
  test::ComponentsWorld w;
  Object* o = w.Spawn(R"({"name": "Pulse", "components": [{"type": "YoyoScale"}]})");
  // Step counts are totals since the spawn, and the loop runs only the difference. The angle grows
  // by 5 degrees a step: 9 steps give 45 degrees and a scale of 1 + 0.5 x 0.707 = 1.354. At 54
  // steps the angle is 270 degrees, where the sine is -1, yet the scale is 1.5: the object swells
  // in both halves and never shrinks below 1.
  struct Step {
    int steps;
    float scale;
  } table[] = {{9, 1 + 0.5f * std::sin(45 * engine::Mathf::Deg2Rad)}, {18, 1.5f}, {27, 1 + 0.5f * std::sin(135 * engine::Mathf::Deg2Rad)}, {36, 1.0f}, {54, 1.5f}};
  int done = 0;
  for (auto& s : table) {
    w.Frames(s.steps - done);
    done = s.steps;
    EXPECT_NEAR(o->transform().localScale().x, s.scale, 1e-4f) << "after " << s.steps << " steps";
    EXPECT_NEAR(o->transform().localScale().z, s.scale, 1e-4f);
  }
}

TEST(EllipseAndYoyoMove, FollowTheirCurves) {
  test::ComponentsWorld w;
  // The starting position gives the angle but not the size of the ellipse. Cw starts at 0 degrees
  // and Ccw at 90, only 2 above the centre, yet both follow the default radii of 3 across and 4
  // up. Their z of 7 differs from the centre's and has to survive.
  w.Spawn(R"({"name": "Rig", "children": [{"name": "C", "position": [1, 1, 0]},
      {"name": "Cw", "position": [4, 1, 7], "components": [{"type": "EllipseMotion", "center": "../C"}]},
      {"name": "Ccw", "position": [1, 3, 7], "components": [{"type": "EllipseMotion", "center": "../C", "isCCW": true, "speed": 90}]},
      {"name": "Bob", "position": [0, 2, 0], "components": [{"type": "YoyoMove", "radius": 0.5}]}]})");
  w.Frames(1);
  const float d = engine::Mathf::Deg2Rad;
  Vector3 cw = Object::Find("Rig/Cw")->transform().position();
  EXPECT_NEAR(cw.x, 1 + 3 * std::cos(-1 * d), 1e-4f) << "clockwise: one degree down from 0";
  EXPECT_NEAR(cw.y, 1 + 4 * std::sin(-1 * d), 1e-4f);
  EXPECT_EQ(cw.z, 7.0f);
  Vector3 ccw = Object::Find("Rig/Ccw")->transform().position();
  EXPECT_NEAR(ccw.x, 1 - 3, 1e-4f) << "from 90 degrees on to 180";
  EXPECT_NEAR(ccw.y, 1, 1e-4f);
  // With the frame already run this makes 18. Unlike the scale pulse, this curve keeps the sine's
  // sign: 90 degrees gives 2 + 0.5, and 36 steps later 270 degrees gives 2 - 0.5.
  w.Frames(17);  // 18 steps of 5 degrees: a quarter swing along y
  Vector3 bob = Object::Find("Rig/Bob")->transform().position();
  EXPECT_NEAR(bob.x, 0, 1e-4f);
  EXPECT_NEAR(bob.y, 2.5f, 1e-4f);
  w.Frames(36);
  EXPECT_NEAR(Object::Find("Rig/Bob")->transform().position().y, 1.5f, 1e-4f);
}

TEST(AnimRotateAndBind, SpinAtADrawnRateAndFollowTheTarget) {
  test::ComponentsWorld w;
  w.Spawn(R"({"name": "Rig", "children": [{"name": "Anchor", "position": [3, 0, 0]},
      {"name": "Spin", "components": [{"type": "AnimRotate"}]},
      {"name": "Follower", "components": [{"type": "BindPositionMotion", "target": "../Anchor", "offset": [0, 1, 0]}]}]})");
  auto* spin = Object::Find("Rig/Spin")->GetComponent<AnimRotate>();
  // The rate is drawn by the time the spawn returns, so it can be read before any frame has run.
  EXPECT_EQ(spin->m_eulers.x, 0.0f);
  EXPECT_GE(spin->m_eulers.y, 5.0f);
  EXPECT_LE(spin->m_eulers.y, 10.0f);
  w.Frames(2);
  // Two steps turn at most 20 degrees, so the angle cannot wrap and compares directly.
  EXPECT_NEAR(Object::Find("Rig/Spin")->transform().eulerAngles().y, 2 * spin->m_eulers.y, 1e-3f);
  EXPECT_EQ(Object::Find("Rig/Follower")->transform().position(), Vector3(3, 1, 0));
  Object::Find("Rig/Anchor")->transform().setPosition({-2, 0, 5});
  // One frame is enough: the follower takes the anchor's new place plus its offset without easing.
  w.Frames(1);
  EXPECT_EQ(Object::Find("Rig/Follower")->transform().position(), Vector3(-2, 1, 5));
}

}  // namespace
}  // namespace framework
