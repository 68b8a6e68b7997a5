// Rigid bodies: forces, explosions, constraints, kinematic pushes, run-time collider changes,
// simulation switches, sleeping and content fields.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "physics_test_support.h"
#include "test_log.h"

namespace engine::test {
namespace {

// Adds nothing to PhysicsWorldTest; it only gives these tests a suite name of their own.
class BodiesTest : public PhysicsWorldTest {};

TEST_F(BodiesTest, ForceModesChangeVelocityByTheirRule) {
  struct Row {
    ForceMode mode;
    float expectedVx;  // mass 2, force 10 along x, one 0.02 s step
    const char* why;
  };
  // With the numbers filled in: 10 / 2 * 0.02 = 0.1, then 10 * 0.02 = 0.2, then 10 / 2 = 5, and 10
  // as given. The last two do not depend on the step length, and the second and fourth ignore the
  // mass.
  const Row rows[] = {
      {ForceMode::Force, 0.1f, "F / m * dt"},
      {ForceMode::Acceleration, 0.2f, "a * dt"},
      {ForceMode::Impulse, 5.0f, "J / m"},
      {ForceMode::VelocityChange, 10.0f, "dv"},
  };
  std::vector<Rigidbody*> bodies;
  float z = 0;
  for (const Row& r : rows) {
    // Centres 3 m apart along z keep the unit boxes from touching, so one world can serve all four
    // modes.
    Rigidbody* rb = Body(Box("B", {0, 0, z += 3}, {1, 1, 1}), false, false);
    rb->setMass(2);
    rb->AddForce({10, 0, 0}, r.mode);
    bodies.push_back(rb);
  }
  world.Frames(1);
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_NEAR(bodies[i]->velocity().x, rows[i].expectedVx, 1e-3f) << rows[i].why;
  // No force is added before this second step. If the first one were still applied, the speed
  // would be 0.2.
  world.Frames(1);
  EXPECT_NEAR(bodies[0]->velocity().x, 0.1f, 1e-3f) << "a force lasts one step";
}

TEST_F(BodiesTest, ExplosionThrowsFragmentsOutwardFallingOffWithDistance) {
  const Vector3 centre(0, 0, 0);
  std::vector<Rigidbody*> ring;
  for (int i = 0; i < 8; ++i) {
    // Eight fragments, 45 degrees apart on a circle of radius 1.2 m.
    float a = i * Mathf::PI / 4;
    ring.push_back(Body(Box("Fragment", {std::cos(a) * 1.2f, 0, std::sin(a) * 1.2f}, {0.4f, 0.4f, 0.4f}), false, false));
  }
  // Distance counts to the nearest face, half a box (0.2 m) before the centre: 3 m here, and 6 m
  // for the next body, which is beyond the radius of 5.
  Rigidbody* far = Body(Box("Far", {3.2f, 0, 0}, {0.4f, 0.4f, 0.4f}), false, false);
  Rigidbody* outside = Body(Box("Outside", {6.2f, 0, 0}, {0.4f, 0.4f, 0.4f}), false, false);
  for (Rigidbody* rb : ring) rb->AddExplosionForce(10, centre, 5, 0, ForceMode::Impulse);
  far->AddExplosionForce(10, centre, 5, 0, ForceMode::Impulse);
  outside->AddExplosionForce(10, centre, 5, 0, ForceMode::Impulse);
  // In these 0.2 s the fragment on the x axis travels about 1.6 m to x = 2.8 while Far moves on to
  // about 4.0. They do not meet, so the velocities come from the explosion alone.
  world.Frames(10);
  for (Rigidbody* rb : ring) {
    Vector3 out = Vec3::Normalized(rb->position() - centre);
    Vector3 v = rb->velocity();
    EXPECT_GT(Vec3::Dot(Vec3::Normalized(v), out), 0.95f) << "outward";
    // Closest point 1 m away of a 5 m radius: 0.8 of the 10 N s impulse on 1 kg.
    EXPECT_NEAR(Vec3::Magnitude(v), 8.0f, 0.3f);
  }
  // (1 - 3 / 5) * 10 = 4. The diagonal fragments above are nearer than 1 m, about 0.92 m at their
  // closest edge, which gives them about 8.2 and explains their wider tolerance.
  EXPECT_NEAR(far->velocity().x, 4.0f, 0.2f) << "3 m of 5: 0.4 of the impulse";
  EXPECT_EQ(outside->velocity(), Vector3(0)) << "beyond the radius";

  // Lowering the apparent centre lifts the fragments.
  Rigidbody* lifted = Body(Box("Lifted", {0, 10, 1.2f}, {0.4f, 0.4f, 0.4f}), false, false);
  // The body is level with the centre, so without the 1.0 the push would have no upward part.
  lifted->AddExplosionForce(10, {0, 10, 0}, 5, 1.0f, ForceMode::Impulse);
  world.Frames(1);
  EXPECT_GT(lifted->velocity().y, 3.0f);
  EXPECT_GT(lifted->velocity().z, 3.0f);
}

TEST_F(BodiesTest, FrozenAxesStayPut) {
  Rigidbody* rb = Body(Box("B", {0, 5, 0}, {1, 1, 1}));
  rb->setConstraints(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
  rb->setVelocity({1, 4, 0});
  rb->AddTorque({0, 0, 50}, ForceMode::Impulse);
  // Fifty steps of 0.02 s make one second, so the free x axis moves 1 m at its speed of 1.
  world.Frames(50);
  EXPECT_NEAR(rb->position().y, 5.0f, 1e-4f) << "gravity and the given velocity do not move a frozen axis";
  EXPECT_NEAR(rb->position().x, 1.0f, 0.02f);
  EXPECT_TRUE(Quat::Approximately(rb->rotation(), Quat::identity(), 0.01f));
}

TEST_F(BodiesTest, KinematicBodyPushesDynamicOnesAndIsNotPushedBack) {
  // The top face lies at y = 0, so unit boxes centred at 0.5 start in contact with it.
  Box("Ground", {0, -0.5f, 0}, {20, 1, 40});
  // Kinematic from the start, and a dynamic body turned kinematic once it is in the world.
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned kinematic" : "kinematic from the start");
    // Both rounds share one world, so each gets its own lane, 10 m apart.
    float z = turned ? 5.0f : -5.0f;
    Object* crate = Box("Crate", {0, 0.5f, z}, {1, 1, 1});
    Body(crate);
    Object* pusher = Box("Pusher", {-2, 0.5f, z}, {1, 1, 1});
    auto* rb = Body(pusher, !turned);
    world.Frames(10);
    // Ten frames have passed, so the switch happens to a body that is already being simulated.
    if (turned) rb->setIsKinematic(true);
    for (int i = 0; i < 100; ++i) {
      // A hundred moves of 0.03 m take the pusher from -2 to 1. Each covers one 0.02 s step, hence
      // the derived speed of 0.03 / 0.02 = 1.5.
      pusher->transform().setPosition(pusher->transform().position() + Vector3(0.03f, 0, 0));
      world.Frames(1);
    }
    EXPECT_NEAR(pusher->transform().position().x, 1.0f, 1e-3f);
    // Two unit boxes in contact have centres 1 m apart, which puts the crate near x = 2; the bound
    // allows for a little overlap.
    EXPECT_GT(crate->transform().position().x, 1.8f) << "pushed ahead of the pusher";
    EXPECT_NEAR(rb->velocity().x, 1.5f, 0.05f) << "derived from the move";
  }
}

TEST_F(BodiesTest, CapsuleResizedMidRunKeepsStanding) {
  Box("Ground", {0, -0.25f, 50}, {4, 0.5f, 120});
  Object* runner = Object::Create("Runner");
  // Half the height is 0.61, so the capsule starts 1 cm above the ground.
  runner->transform().setPosition({0, 0.62f, 0});
  auto* cap = runner->AddComponent<CapsuleCollider>();
  cap->setRadius(0.25f);
  cap->setHeight(1.22f);
  Rigidbody* rb = Body(runner);
  rb->setConstraints(RigidbodyConstraints::FreezeRotation);
  rb->setSleepingAllowed(false);
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Vector3 v = rb->velocity();
      // Only the forward speed is forced. Keeping v.y leaves falling and ground contact to the
      // simulation; overwriting it would hide a capsule that drops or is thrown up.
      rb->setVelocity({0, v.y, 3});
      world.Frames(1);
    }
  };
  struct Row {
    float height;
    Vector3 center;
    const char* why;
  };
  const Row rows[] = {
      {1.22f, {0, 0, 0}, "standing"},
      {0.6f, {0, -0.31f, 0}, "sliding: half height, centre lowered to keep the feet"},
      {1.22f, {0, 0, 0}, "standing again"},
  };
  for (const Row& r : rows) {
    // Height and centre both change before the next frame, so no step sees one without the other.
    // Half height around the old centre would leave the feet 0.31 m up; with the new centre they
    // stay at -0.31 - 0.3 = -0.61, as when standing.
    cap->setHeight(r.height);
    cap->setCenter(r.center);
    run(50);
    EXPECT_NEAR(cap->bounds().min().y, 0.0f, 0.05f) << r.why;
    EXPECT_NEAR(rb->velocity().y, 0.0f, 0.1f) << r.why;
  }
  // 150 frames at 3 m/s make 9 m; the bound leaves room for losses at the resizes.
  EXPECT_GT(runner->transform().position().z, 8.0f);
}

TEST_F(BodiesTest, ContinuousDetectionStopsAFastSphereAtAThinWall) {
  struct Row {
    CollisionDetectionMode mode;
    bool stopped;
  };
  const Row rows[] = {{CollisionDetectionMode::Discrete, false}, {CollisionDetectionMode::Continuous, true}};
  std::vector<Rigidbody*> balls;
  float z = 0;
  for (const Row& r : rows) {
    Box("Wall", {0, 0, z}, {0.1f, 4, 4});
    Object* ball = Object::Create("Ball");
    ball->transform().setPosition({-3, 0, z});
    ball->AddComponent<SphereCollider>()->setRadius(0.1f);
    Rigidbody* rb = Body(ball, false, false);
    rb->setCollisionDetectionMode(r.mode);
    // That is 6 m per step, from x = -3 to x = 3, so the ball is never inside the 0.1 m wall at
    // the end of a step. Only a test along the path can find the hit.
    rb->setVelocity({300, 0, 0});
    balls.push_back(rb);
    z += 10;
  }
  world.Frames(3);
  for (size_t i = 0; i < balls.size(); ++i) {
    float x = balls[i]->position().x;
    if (rows[i].stopped) EXPECT_LT(x, 0.0f) << "continuous";
    else EXPECT_GT(x, 1.0f) << "discrete tunnels through";
  }
}

TEST_F(BodiesTest, MeshColliderOnABodyCollidesAsItsConvexHull) {
  Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  auto cube = std::make_shared<Mesh>();
  // Each bit of i picks the sign of one axis: i = 5 sets bits 0 and 2 and gives (0.5, -0.5, 0.5).
  // The eight values yield the eight corners of a unit cube.
  for (int i = 0; i < 8; ++i) cube->positions.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  cube->MarkChanged();  // no triangles needed for a hull
  Object* o = Object::Create("Hull");
  o->transform().setPosition({0, 2, 0});
  o->AddComponent<MeshCollider>()->setMesh(cube);
  Body(o);
  world.Frames(100);
  // At rest the centre is half an edge above the ground; a missing hull would let the body fall
  // through.
  EXPECT_NEAR(o->transform().position().y, 0.5f, 0.05f);
}

TEST_F(BodiesTest, KinematicMovePositionArrivesAfterTheStep) {
  Object* o = Box("Lift", {0, 0, 0}, {1, 1, 1});
  Rigidbody* rb = Body(o, true);
  // The target is only stored here. The next step carries the body there and derives its velocity
  // from the distance.
  rb->MovePosition({0, 1, 0});
  rb->MoveRotation(Quat::Euler(0, 90, 0));
  EXPECT_EQ(o->transform().position(), Vector3(0)) << "not before the step";
  world.Frames(1);
  EXPECT_TRUE(Vec3::Approximately(o->transform().position(), {0, 1, 0}));
  EXPECT_TRUE(Quat::Approximately(o->transform().rotation(), Quat::Euler(0, 90, 0), 0.1f));
  EXPECT_NEAR(rb->velocity().y, 50.0f, 0.5f) << "1 m in one 0.02 s step";
}

TEST_F(BodiesTest, TeleportAndSimulationSwitches) {
  Rigidbody* rb = Body(Box("B", {0, 0, 0}, {1, 1, 1}));
  world.Frames(10);
  EXPECT_LT(rb->position().y, -0.1f);
  rb->transform()->setPosition({5, 10, 0});
  world.Frames(1);
  EXPECT_NEAR(rb->position().x, 5.0f, 1e-4f) << "setting the transform teleports";
  // A teleport that cleared the velocity would leave a single step of falling, far too little to
  // reach 3 m/s.
  EXPECT_LT(rb->velocity().y, -3.0f) << "velocity kept";

  Physics::setAutoSimulation(false);
  Vector3 held = rb->position();
  world.Frames(10);
  // Exact equality is right here: with no step, nothing writes the position.
  EXPECT_EQ(rb->position(), held) << "no simulation while off";
  Physics::Simulate(0.02f);
  EXPECT_LT(rb->position().y, held.y);
  // The switch is static rather than part of this world, so it is put back for whatever runs next.
  Physics::setAutoSimulation(true);
}

TEST_F(BodiesTest, RestingBodiesSleepUnlessSleepingIsOff) {
  Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  Rigidbody* sleeper = Body(Box("Sleeper", {0, 0.5f, 0}, {1, 1, 1}));
  Rigidbody* awake = Body(Box("Awake", {3, 0.5f, 0}, {1, 1, 1}));
  awake->setSleepingAllowed(false);
  // Five seconds of rest on the ground. Both boxes start in contact, so the sleeping setting is
  // the only difference that matters between them.
  world.Frames(250);
  EXPECT_TRUE(sleeper->IsSleeping());
  EXPECT_FALSE(awake->IsSleeping());
  sleeper->AddForce({0, 100, 0}, ForceMode::Impulse);
  EXPECT_FALSE(sleeper->IsSleeping()) << "a force wakes it";
}

TEST_F(BodiesTest, AStackOfCratesSettlesInPlaceAndSleeps) {
  // Dropped a little apart, the crates land on each other, settle where they belong and sleep.
  Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  std::vector<Rigidbody*> stack;
  // Neighbours start 5 cm apart, so the gaps add up: the top crate starts at 4.7 and has to settle
  // at 4.5.
  for (int i = 0; i < 5; ++i) stack.push_back(Body(Box("Crate", {0, 0.5f + i * 1.05f, 0}, {1, 1, 1})));
  world.Frames(100);
  for (int i = 0; i < 5; ++i) {
    Vector3 p = stack[i]->position();
    EXPECT_NEAR(p.y, 0.5f + i, 0.03f) << "crate " << i;
    // Sideways drift is checked on its own, because a leaning stack can still have the right
    // heights.
    EXPECT_LT(std::hypot(p.x, p.z), 0.01f) << "crate " << i;
    EXPECT_TRUE(stack[i]->IsSleeping()) << "crate " << i;
  }
}

TEST_F(BodiesTest, ContentFieldsReachTheComponents) {
  engine::test::ExpectLog("CapsuleCollider on Bad: direction 7 is not 0, 1 or 2; using 1 (Y)");
  engine::test::ExpectLog("Rigidbody on Bad: mass -1 must be positive; using 1");
  engine::test::ExpectLog("MeshCollider on NoMesh: no mesh (or no triangles); it collides with nothing");
  Object* o = world.Spawn(R"({"name": "Gate", "layer": 0, "position": [0, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 0.5]},
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.5, "direction": 2},
      {"type": "Rigidbody", "mass": 2.5, "isKinematic": true, "useGravity": false,
       "constraints": ["FreezeRotationX", "FreezeRotationZ"], "collisionDetectionMode": "Continuous"}]})");
  ASSERT_NE(o, nullptr);
  auto* box = o->GetComponent<BoxCollider>();
  auto* cap = o->GetComponent<CapsuleCollider>();
  auto* rb = o->GetComponent<Rigidbody>();
  ASSERT_TRUE(box && cap && rb);
  EXPECT_TRUE(box->isTrigger());
  EXPECT_EQ(box->center(), Vector3(0, 1, 0));
  EXPECT_EQ(box->size(), Vector3(2, 2, 0.5f));
  EXPECT_EQ(cap->direction(), 2);
  // Direction 2 lays the capsule along z, so its height of 1.5 appears there and twice the radius,
  // 0.6, appears across.
  EXPECT_NEAR(cap->bounds().size().z, 1.5f, 1e-5f);
  EXPECT_NEAR(cap->bounds().size().x, 0.6f, 1e-5f);
  EXPECT_EQ(rb->mass(), 2.5f);
  EXPECT_TRUE(rb->isKinematic());
  EXPECT_EQ(rb->constraints(), RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
  EXPECT_EQ(rb->collisionDetectionMode(), CollisionDetectionMode::Continuous);
  // The content lists the Rigidbody after the colliders, and the link must hold all the same.
  EXPECT_EQ(box->attachedRigidbody(), rb);

  // Bad values are logged and replaced by safe ones.
  Log::ResetCounts();
  Object* bad = world.Spawn(R"({"name": "Bad", "components": [
      {"type": "CapsuleCollider", "direction": 7}, {"type": "Rigidbody", "mass": -1}]})");
  Object* empty = world.Spawn(R"({"name": "NoMesh", "position": [5, 0, 0], "components": [{"type": "MeshCollider"}]})");
  ASSERT_NE(bad, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(bad->GetComponent<CapsuleCollider>()->direction(), 1);
  EXPECT_EQ(bad->GetComponent<Rigidbody>()->mass(), 1.0f);
  world.Frames(2);
  // The ray drops through NoMesh at x = 5, well clear of the Gate box, which ends at x = 1.
  EXPECT_FALSE(Physics::Raycast({5, 5, 0}, Vec3::down, 10.0f)) << "a mesh collider without a mesh is not in the world";
  // The counts were reset just before these two spawns, which add one warning each for the
  // direction, the mass and the missing mesh.
  EXPECT_GE(Log::Count(LogType::Warning), 3);
}

TEST_F(BodiesTest, ChildCollidersMoveWithTheirBody) {
  Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  Object* cart = Box("Cart", {0, 3, 0}, {1, 0.5f, 1});
  // The cart balances on a single sphere; free to rotate, it could tip over and spoil the height
  // check.
  Body(cart)->setConstraints(RigidbodyConstraints::FreezeRotation);
  Object* sensor = Object::Create("Sensor", &cart->transform());
  sensor->transform().setLocalPosition({0, 1, 0});
  auto* trig = sensor->AddComponent<SphereCollider>();
  trig->setRadius(0.3f);
  trig->setIsTrigger(true);
  Object* wheel = Object::Create("Wheel", &cart->transform());
  // The wheel's lowest point is 0.5 + 0.25 = 0.75 below the cart's centre, which sets the resting
  // height. The cart's own box would rest at 0.25.
  wheel->transform().setLocalPosition({0, -0.5f, 0});
  wheel->AddComponent<SphereCollider>()->setRadius(0.25f);
  EXPECT_EQ(trig->attachedRigidbody(), cart->GetComponent<Rigidbody>());
  world.Frames(100);
  // Resting on the wheel (solid, part of the body), not on the cart's box.
  EXPECT_NEAR(cart->transform().position().y, 0.75f, 0.05f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, hit));
  EXPECT_EQ(hit.collider, trig) << "the trigger followed the body";
  // From the cart's centre, the sensor adds 1 m of offset and 0.3 m of radius, so the ray meets
  // its top at about 2.05, before it reaches the cart.
  EXPECT_NEAR(hit.point.y, 0.75f + 1.3f, 0.05f);
}

}  // namespace
}  // namespace engine::test
