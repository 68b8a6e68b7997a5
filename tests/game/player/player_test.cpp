// The character through the real frame loop on hand-placed lands: running, steering by finger,
// keys and while an ad covers the screen, injuries and death, vehicles, shield and rotate attack,
// springs, spring beds, parallel bars, slide ways, ice, and the end of the run on the end area.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/flow/game_services.h"
#include "game/flow/level.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "game/player/player_arm.h"
#include "player_world.h"
#include "stand_in_services.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using game::Player;
using game::PlayerStateFlag;
using Flag = game::Player::Flag;

namespace {

// A long straight land A under the start.
std::string Straight(float length = 60) { return PlayerWorld::Land("LandA", "A", 0, length, 0); }

// Shared starting point for most tests here: a level with the character settled on the ground, the
// run started and two frames played. A test must check p for null before using it or pos(). If
// Settle fails, p is still set but the run has not started.
struct Running {
  PlayerWorld w;
  Player* p = nullptr;
  explicit Running(const std::vector<std::string>& lands = {Straight()}, Vector3 at = {0, 0.05f, 1},
                   const std::string& extra = "") {
    p = w.BuildLevel(lands, at, extra);
    if (p && w.Settle(p)) {
      p->StartRun();
      w.Frames(2);
    }
  }
  Vector3 pos() const { return p->transform()->position(); }
};

TEST(Player, BeforeTheTapItDancesInPlaceAndTheTapStartsTheRun) {
  PlayerWorld w;
  Player* p = w.BuildLevel({Straight()});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  // At the 0.02 s a frame that the steering tests reckon with, this is 0.4 s, long enough for any
  // unwanted forward motion to show against the 0.01 allowance below.
  w.Frames(20);
  EXPECT_TRUE(p->isIdleing());
  EXPECT_EQ(p->animationState(), PlayerStateFlag::Dance);
  EXPECT_FLOAT_EQ(p->armScale(), 1.0f);
  float z0 = p->transform()->position().z;
  EXPECT_NEAR(z0, 1, 0.01) << "no forward motion before the run starts";

  p->StartRun();
  EXPECT_TRUE(p->isStarting());
  EXPECT_TRUE(p->isRuning()) << "standing on the ground, the run starts at once";
  EXPECT_FALSE(p->isIdleing());
  w.Seconds(1.0);
  // The allowance of 0.15 equals 0.05 s of running at 3 units a second, so a delayed start of more
  // than two or three frames would fail here.
  EXPECT_NEAR(p->transform()->position().z - z0, 3.0, 0.15) << "3 units a second on foot";
  EXPECT_EQ(p->animationState(), PlayerStateFlag::Run);
}

// The finger moves the character by its own sideways motion at the character's depth, one to one,
// held back 1.6 (0.3 on the narrow lands) from the path's centre line.
TEST(Player, DragMovesSidewaysOneToOneAndStopsAtTheLandsEdge) {
  // expectLimit is read only when limited is true. The two short drags are compared with a
  // distance worked out from the camera instead, since their result depends on the view and not on
  // a fixed number.
  struct Row {
    const char* kind;
    float dxPixels;  // finger motion
    bool limited;
    float expectLimit;
    const char* why;
  } rows[] = {
      {"A", 40, false, 0, "a short drag on a standard land follows the finger"},
      {"A", -40, false, 0, "to the left as well"},
      {"A", 600, true, 1.6f, "a long drag to the right stops 1.6 from the centre line"},
      {"A", -600, true, -1.6f, "and to the left"},
      {"C_1", 300, true, 0.3f, "a narrow land holds the character within 0.3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Running run({PlayerWorld::Land("Land", r.kind, 0, 60, 0, std::string(r.kind) == "C_1" ? 0.4f : 1.7f)});
    ASSERT_NE(run.p, nullptr);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    ScriptedInput& in = run.w.scripted();
    Vector2 start(270, 300);
    int64_t f = run.w.frame();
    in.PressMouse(f, 0, start);
    // Lets the press be taken in as the start of the drag before the finger moves; otherwise the
    // press and the motion could fall together and there would be no earlier finger position to
    // measure from.
    run.w.Frames(3);
    // Where the finger's motion lands at the character's depth, just before the drag.
    Vector3 me = run.pos();
    // The plane goes through the character and faces the camera, so d is the depth along the view
    // direction, not the straight-line distance to the character. ScreenToWorldPoint needs that
    // depth; fabs drops the sign that comes from the camera lying on the plane's back side.
    Plane plane(-cam->transform()->forward(), me);
    float d = std::fabs(plane.GetDistanceToPoint(cam->transform()->position()));
    // Both points share the same depth and screen height, so their difference in x is purely what
    // the finger's pixels are worth in world units at the character.
    float expected = (cam->ScreenToWorldPoint({start.x + r.dxPixels, start.y, d}) -
                      cam->ScreenToWorldPoint({start.x, start.y, d})).x;
    float x0 = me.x;
    // The whole drag happens in one scripted move, and the four frames after it give the character
    // time to follow.
    in.MoveMouse(run.w.frame(), {start.x + r.dxPixels, start.y});
    run.w.Frames(4);
    float moved = run.pos().x - x0;
    if (!r.limited) {
      // The allowance is 6 percent of the distance plus 0.01: an expected 0.5 units may be off by
      // 0.04. The fixed part keeps very small drags from demanding near-exact equality.
      EXPECT_NEAR(moved, expected, std::fabs(expected) * 0.06f + 0.01f);
    } else {
      // Compares the position itself and not the distance moved, because the limit is measured
      // from the path's centre line, which lies at x 0 here.
      EXPECT_NEAR(run.pos().x, r.expectLimit, 0.02f);
    }
    in.ReleaseMouse(run.w.frame(), 0);
    run.w.Frames(2);
  }
}

TEST(Player, AFingerThatRestsOrSitsOnTheInterfaceOrUnderAnAdNeverSteers) {
  // Each row has one reason not to steer: the first finger is free to steer but does not move, the
  // second moves but the screen is covered.
  struct Row {
    bool captured;
    bool still;
    const char* why;
  } rows[] = {
      {false, true, "a finger that goes down and stays still never moves the character"},
      {true, false, "a drag while an ad or the host dialog covers the screen does not steer"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Running run;
    ASSERT_NE(run.p, nullptr);
    ScriptedInput& in = run.w.scripted();
    // Pressing far to the side matters: steering that pulled the character towards the finger's
    // place, rather than following its motion, would already move it in the resting row.
    in.PressMouse(run.w.frame(), 0, {60, 200});  // far from the character
    run.w.Frames(5);
    Input::SetPointerCaptured(r.captured);
    float x0 = run.pos().x;
    // Queues moves for the next five frames in advance, 30 pixels each, taking the finger from x
    // 60 to 210. The loop below then plays them and five more frames with the finger at rest.
    if (!r.still)
      for (int i = 1; i <= 5; ++i) in.MoveMouse(run.w.frame() + i, {60.0f + 30 * i, 200});
    for (int i = 0; i < 10; ++i) {
      Input::SetPointerCaptured(r.captured);  // the covering layer sets it every frame
      run.w.Frames(1);
    }
    EXPECT_NEAR(run.pos().x, x0, 1e-4);
    // Clears the capture so that it does not reach beyond this row.
    Input::SetPointerCaptured(false);
  }
}

TEST(Player, KeysSteerAtTheSameSidewaysLimitAndNotUnderAnAd) {
  // The expected x follows from 4 units a second: 0.25 s gives 1.0, while 2 s would give 8 and so
  // must end at the limit of 1.6.
  struct Row {
    KeyCode key;
    float seconds;
    bool captured;
    float expectX;
    const char* why;
  } rows[] = {
      {KeyCode::D, 0.25f, false, 1.0f, "D steers right at 4 units a second"},
      {KeyCode::LeftArrow, 0.25f, false, -1.0f, "the left arrow steers left"},
      {KeyCode::RightArrow, 2.0f, false, 1.6f, "held long, the land's edge holds it"},
      {KeyCode::A, 2.0f, false, -1.6f, "A to the other edge"},
      {KeyCode::D, 0.5f, true, 0.0f, "not while an ad covers the screen"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Running run;
    ASSERT_NE(run.p, nullptr);
    run.w.scripted().PressKey(run.w.frame(), r.key);
    // Turns seconds into whole frames of 0.02 s. 0.25 s is 12.5 frames, which lround takes up to
    // 13, so the key is held for 0.26 s and the character moves about 1.04.
    int frames = static_cast<int>(std::lround(r.seconds / 0.02f));
    for (int i = 0; i < frames; ++i) {
      // Set again before each frame, as a covering layer would do; setting it once before the loop
      // would not imitate that.
      Input::SetPointerCaptured(r.captured);
      run.w.Frames(1);
    }
    run.w.scripted().ReleaseKey(run.w.frame(), r.key);
    Input::SetPointerCaptured(false);
    // Gives the release time to be read, so the position measured next is final.
    run.w.Frames(2);
    // 0.1 leaves room for the rounding to whole frames, since a single frame of steering is worth
    // 0.08 units.
    EXPECT_NEAR(run.pos().x, r.expectX, 0.1f);
  }
}

// A controller's left stick steers like the keys, at their sideways speed at full tilt and in
// proportion below it, held back at the land's edge, never under an ad.
TEST(Player, ControllerStickSteersUpToTheKeysSpeedAndNotUnderAnAd) {
  // The 0.6 row fits a dead zone of 0.2 with the rest of the travel stretched to full range: (0.6
  // - 0.2) / (1 - 0.2) = 0.5, so 2 units a second for 0.5 s gives 1.0. Without the stretching it
  // would come out higher.
  struct Row {
    float stickX;
    float seconds;
    bool captured;
    float expectX;
    const char* why;
  } rows[] = {
      {1.0f, 0.25f, false, 1.0f, "full tilt: 4 units a second, as the keys"},
      {0.6f, 0.5f, false, 1.0f, "half way past the dead zone: half the speed"},
      {-0.1f, 0.5f, false, 0.0f, "drift inside the dead zone does not steer"},
      {-1.0f, 2.0f, false, -1.6f, "held long, the land's edge holds it"},
      {1.0f, 0.5f, true, 0.0f, "not while an ad covers the screen"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Running run;
    ASSERT_NE(run.p, nullptr);
    run.w.scripted().MoveStick(run.w.frame(), {r.stickX, 0});
    int frames = static_cast<int>(std::lround(r.seconds / 0.02f));
    for (int i = 0; i < frames; ++i) {
      Input::SetPointerCaptured(r.captured);
      run.w.Frames(1);
    }
    // A stick has no release event, so returning it to the centre is what ends the steering.
    run.w.scripted().MoveStick(run.w.frame(), {0, 0});
    Input::SetPointerCaptured(false);
    run.w.Frames(2);
    EXPECT_NEAR(run.pos().x, r.expectX, 0.1f);
  }
}

// "player.armScale" starts the arms at another scale (to look at the character on the bars or
// with long arms); a value outside the arm range is refused with a log line and the arms start at 1.
TEST(Player, TheArmScaleSettingStartsTheArmsWithinTheirRange) {
  // Two different refusals are expected, and both are announced before the loop that causes them:
  // "9" is a number but out of range, while "long" cannot be read as a number at all. The value 3
  // shows that the upper end belongs to the range.
  test::ExpectLog("player.armScale = \"9\" is not a number from 1 to 3", LogType::Warning);
  test::ExpectLog("Settings: \"player.armScale\" is not a number", LogType::Warning);
  struct Row {
    const char* value;
    float expect;
  } rows[] = {{"1.6", 1.6f}, {"3", 3.0f}, {"9", 1.0f}, {"long", 1.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    PlayerWorld w;
    // Must come before BuildLevel, because the setting only decides the scale the arms start with.
    w.engine().settings().Set("player.armScale", r.value);
    Player* p = w.BuildLevel({Straight()});
    ASSERT_NE(p, nullptr);
    w.Frames(2);
    EXPECT_FLOAT_EQ(p->armScale(), r.expect);
  }
}

TEST(Player, AWallEdgeOrAClosedDoorKillsAndOpensTheFailurePath) {
  // Both obstacles are 3.2 wide, the full steering range of 1.6 to each side, so the character
  // cannot pass beside them. They stand at z 4, about a second's run from the start at z 1, well
  // within the 2 s played below. The wall is a trigger and the door a solid box, so both kinds of
  // contact are covered.
  struct Row {
    const char* obstacle;
    const char* why;
  } rows[] = {
      {R"({"name": "Wall", "tag": "WallEdge", "position": [0, 0.6, 4], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3.2, 1.2, 0.4]}]})",
       "running into an edge wall"},
      {R"({"name": "Door", "tag": "Door", "position": [0, 0.8, 4], "components": [{"type": "Door"}, {"type": "BoxCollider", "size": [3.2, 1.6, 0.2]}]})",
       "running into a closed door without shield or car"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Running run({Straight(), r.obstacle});
    ASSERT_NE(run.p, nullptr);
    test::StandInServices services;
    // Declared after run and services, so it is destroyed first, while the engine and the services
    // object it refers to still exist.
    game::ScopedGameServices on(&services);  // in the running level's engine
    run.w.Seconds(2.0);
    EXPECT_TRUE(run.p->isDead());
    EXPECT_FALSE(run.p->isRuning());
    EXPECT_EQ(run.p->animationState(), PlayerStateFlag::Dead);
    EXPECT_TRUE(run.p->rigidbody()->isKinematic()) << "the body stops where it is";
    // Exactly one mark and one interstitial, although frames go on after the death: the failure is
    // reported once and not in every frame. The assertions on size also guard the index 0 that
    // follows them.
    ASSERT_EQ(services.marks.size(), 1u);
    EXPECT_EQ(services.marks[0].first, game::AdsBridge::LevelFailure);
    ASSERT_EQ(services.interstitials.size(), 1u);
    EXPECT_EQ(services.interstitials[0], "level 失败插屏");
    float z = run.pos().z;
    run.w.Seconds(1.0);
    EXPECT_NEAR(run.pos().z, z, 1e-4) << "dead, it stays";
  }
}

TEST(Player, WalkingOffTheTrackKillsOnceSunkBelowTheLastLand) {
  // The land is 6 long. From z 1 at 3 units a second the character is near z 4 after the first
  // second, still on it, and runs off the end after about 1.7 s.
  Running run({PlayerWorld::Land("LandA", "A", 0, 6, 0)});
  ASSERT_NE(run.p, nullptr);
  test::StandInServices services;
  game::ScopedGameServices on(&services);  // in the running level's engine
  run.w.Seconds(1.0);
  EXPECT_FALSE(run.p->isDead());
  run.w.Seconds(2.5);
  EXPECT_TRUE(run.p->isDead());
  EXPECT_LE(run.pos().y, -0.55f) << "0.6 below the land's origin, within a step";
  // The lower bound shows that death also stops the fall: a body still falling for the rest of the
  // 2.5 s would be far below -1.
  EXPECT_GE(run.pos().y, -1.0f);
}

// Injuries: one woman per hit, else smaller arms; a short stop with no steering; one collider
// never twice in a row; one injury per frame.
TEST(Player, InjuriesShrinkTheArmsWithinTheirRangeAndStopTheCharacterBriefly) {
  // The knives stand at x 3, outside the 1.6 that the character can reach, so running never
  // touches them. Each hit comes from a direct call to Injure, which keeps the order and the frame
  // of the hits under the test's control.
  Running run({Straight(), R"({"name": "KnifeA", "tag": "Knife", "position": [3, 0.6, 2], "components": [{"type": "BoxCollider", "isTrigger": true}]})",
               R"({"name": "KnifeB", "tag": "Knife", "position": [3, 0.6, 2.5], "components": [{"type": "BoxCollider", "isTrigger": true}]})"});
  ASSERT_NE(run.p, nullptr);
  Player* p = run.p;
  Collider* a = Object::Find("Level/KnifeA")->GetComponent<Collider>();
  Collider* b = Object::Find("Level/KnifeB")->GetComponent<Collider>();
  p->SetArmScale(2.0f);
  // The rows build on each other and must keep their order: the scale goes 2, 1.5, 1.5, 1, 1.
  // Knife a counts again in the last row only because b came in between.
  struct Row {
    Collider* hit;
    float waitSeconds;
    float expectScale;
    const char* why;
  } rows[] = {
      {a, 0.6f, 1.5f, "a hit with empty arms takes 0.5 off the arm scale"},
      {a, 0.6f, 1.5f, "the same knife again does nothing"},
      {b, 0.6f, 1.0f, "another knife does"},
      {a, 0.6f, 1.0f, "at scale 1 a hit only stops the character"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    p->Injure(r.hit);
    // True only for the last row, the one whose hit leaves the scale unchanged, so the stop has to
    // be checked through the flag and the lack of forward motion.
    if (r.hit == a && r.expectScale == 1.0f && p->armScale() == 1.0f) {
      EXPECT_TRUE(p->HasFlag(Flag::StopMoving));
      float z = run.pos().z;
      run.w.Seconds(0.3);
      EXPECT_NEAR(run.pos().z, z, 0.02) << "no forward motion during the stop";
    }
    // 0.6 s outlasts the 0.5 s stop, so each row begins with the character moving again and in a
    // later frame than the previous hit.
    run.w.Seconds(r.waitSeconds);
    EXPECT_FLOAT_EQ(p->armScale(), r.expectScale);
    EXPECT_FALSE(p->HasFlag(Flag::StopMoving)) << "the stop ends after 0.5 s";
  }
  // Two blades in one frame cost one step.
  p->SetArmScale(3.0f);
  run.w.Seconds(0.6);
  // c is the same collider as a, the last one to hit. Striking with b first means neither call
  // repeats the collider before it, so only the limit of one injury per frame can refuse the
  // second: 3 becomes 2.5 and not 2.
  Collider* c = Object::Find("Level/KnifeA")->GetComponent<Collider>();
  p->Injure(b);
  p->Injure(c);
  EXPECT_FLOAT_EQ(p->armScale(), 2.5f);
  // Food grows the arms up to 3.
  p->SetArmScale(p->armScale() + Player::ArmScaleDelta);
  // If a growth step is the same 0.5 that a hit takes off, the first call reaches 3 and this one
  // asks for 3.5, which SetArmScale has to hold at 3.
  p->SetArmScale(p->armScale() + Player::ArmScaleDelta);
  EXPECT_FLOAT_EQ(p->armScale(), 3.0f);
}

TEST(Player, VehiclesLastFifteenSecondsAndRunFaster) {
  // Ball and Car share the DriveCar animation, so the flag and the child object are what tell them
  // apart.
  struct Row {
    Player::VehicleType type;
    int flag;
    PlayerStateFlag state;
    const char* child;
  } rows[] = {
      {Player::VehicleType::Ball, Flag::HasItemBall, PlayerStateFlag::DriveCar, "Ball"},
      {Player::VehicleType::Skate, Flag::HasItemSkate, PlayerStateFlag::Skate, "Skate"},
      {Player::VehicleType::Car, Flag::HasItemCar, PlayerStateFlag::DriveCar, "Car"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.child);
    // 15 s at 5.3 units a second covers about 80 units, more than the default land of 60, so the
    // character would run off the end before the vehicle expired.
    Running run({PlayerWorld::Land("LandA", "A", 0, 200, 0)});
    ASSERT_NE(run.p, nullptr);
    Player* p = run.p;
    p->OnGotVehicle(r.type);
    EXPECT_TRUE(p->HasFlag(r.flag));
    EXPECT_EQ(p->animationState(), r.state);
    // Find is used as a visibility check: it is expected to return the child while the vehicle is
    // in use and null once it is hidden. The lookup is therefore repeated at the end instead of
    // using this pointer.
    Object* child = Object::Find((std::string("Level/Player/Vehicles/") + r.child).c_str());
    ASSERT_NE(child, nullptr) << "shown while in use";
    float z0 = run.pos().z;
    run.w.Seconds(1.0);
    EXPECT_NEAR(run.pos().z - z0, 5.3, 0.2) << "5.3 units a second";
    // Together with the second above this makes 14.9 s, and the next 0.2 s crosses the 15 s mark,
    // so the end is pinned down to within 0.2 s.
    run.w.Seconds(13.9);
    EXPECT_TRUE(p->HasFlag(r.flag)) << "still on at 14.9 s";
    run.w.Seconds(0.2);
    EXPECT_FALSE(p->hasAnyVehicle()) << "gone at 15 s";
    EXPECT_EQ(Object::Find((std::string("Level/Player/Vehicles/") + r.child).c_str()), nullptr) << "hidden";
    EXPECT_EQ(p->animationState(), PlayerStateFlag::Run);
  }
}

TEST(Player, ShieldLastsFiveSecondsAndAMetManStartsAOneSecondRotateAttack) {
  Running run({PlayerWorld::Land("LandA", "A", 0, 200, 0)});
  ASSERT_NE(run.p, nullptr);
  Player* p = run.p;
  // Tried before the shield is given, so the refusal can only come from the missing shield.
  p->StartRotateAttack();
  EXPECT_FALSE(p->isRotateAttacking()) << "no rotate attack without the shield";
  p->OnGotItemShield(nullptr);
  run.w.Frames(1);
  EXPECT_TRUE(p->hasShield());
  EXPECT_NE(Object::Find("Level/Player/ShieldEffect"), nullptr) << "the bubble shows";
  p->StartRotateAttack();
  EXPECT_TRUE(p->isRotateAttacking());
  EXPECT_EQ(p->animationState(), PlayerStateFlag::Rotate);
  EXPECT_NE(Object::Find("Level/Player/RotateAttackEffect"), nullptr);
  run.w.Seconds(0.9);
  EXPECT_TRUE(p->isRotateAttacking());
  run.w.Seconds(0.2);
  EXPECT_FALSE(p->isRotateAttacking()) << "over after 1 s";
  EXPECT_EQ(p->animationState(), PlayerStateFlag::Run);
  // Counted from the shield's start this is about 4.82 s (0.02 + 0.9 + 0.2 + 3.7), and the next
  // 0.3 s leads to 5.12. The rotate attack in between neither lengthens nor shortens the shield.
  run.w.Seconds(3.7);
  EXPECT_TRUE(p->hasShield());
  run.w.Seconds(0.3);
  EXPECT_FALSE(p->hasShield()) << "gone after 5 s";
  EXPECT_EQ(Object::Find("Level/Player/ShieldEffect"), nullptr) << "the bubble hides";
}

// Springs, spring beds: straight up with the launcher's speed; the apex follows v^2 / 2g.
TEST(Player, SpringsAndSpringBedsThrowTheCharacterUp) {
  struct Row {
    const char* launcher;
    float velocityUp;
    const char* why;
  } rows[] = {
      {R"({"name": "Spring", "tag": "Spring", "position": [0, 0, 4], "components": [{"type": "Spring", "m_topPoint": "Top"}, {"type": "BoxCollider", "isTrigger": true, "center": [0, 0.3, 0], "size": [1, 0.6, 0.6]}], "children": [{"name": "Top", "position": [0, 0.3, 0]}]})",
       8, "a spring lifts the character to its top and launches it with 8 up"},
      {R"({"name": "Bed", "tag": "SpringBed", "position": [0, 0.05, 4], "components": [{"type": "SpringBed", "m_landType": "SpringBed", "m_regenerateCount": 0}, {"type": "BoxCollider", "size": [1.5, 0.1, 1.2]}]})",
       10.5f, "a spring bed throws it with 10.5 up"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Running run({Straight(), r.launcher});
    ASSERT_NE(run.p, nullptr);
    // apex starts far below any height in the level, so the first height seen after the launch
    // replaces it.
    float apex = -100, launchY = 0;
    bool jumped = false;
    // 200 frames are 4 s: about one to reach the launcher at z 4, then a flight of 2v/g, 1.07 s
    // for the spring and 1.4 s for the bed, which leaves time to land and run again.
    for (int i = 0; i < 200; ++i) {
      run.w.Frames(1);
      if (!jumped && run.p->HasFlag(Flag::Jumping)) {
        jumped = true;
        // Taken in the first frame that shows the jump and not from the ground, because the spring
        // first lifts the character to its top point.
        launchY = run.pos().y;
        EXPECT_EQ(run.p->animationState(), PlayerStateFlag::JumpUp);
      }
      if (jumped) apex = std::max(apex, run.pos().y);
    }
    ASSERT_TRUE(jumped);
    // 15 is the gravity, so the spring's 8 gives 64 / 30 = 2.13 and the bed's 10.5 gives 110.25 /
    // 30 = 3.68.
    float expected = r.velocityUp * r.velocityUp / (2 * 15);
    EXPECT_NEAR(apex - launchY, expected, 0.2f);
    EXPECT_FALSE(run.p->HasFlag(Flag::Jumping)) << "landed again";
    EXPECT_EQ(run.p->animationState(), PlayerStateFlag::Run);
  }
}

TEST(Player, TwoSpringTriggersInOneStepGiveOneJump) {
  Running run;
  ASSERT_NE(run.p, nullptr);
  run.p->Jump(8, true, true, true, true);
  // Read with no frame in between, so Jump has to set the body's velocity at once. A second call
  // that added to it would show 16 instead of 8.
  Vector3 v1 = run.p->rigidbody()->velocity();
  run.p->Jump(8, true, true, true, true);
  EXPECT_NEAR(run.p->rigidbody()->velocity().y, v1.y, 1e-4);
  EXPECT_NEAR(v1.y, 8, 1e-4);
}

}  // namespace
