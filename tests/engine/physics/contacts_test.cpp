// Contact calls: landing, trigger enter/stay/exit, pair rules, ignore, safe destruction.
#include <gtest/gtest.h>

#include <set>

#include "physics_test_support.h"

namespace engine::test {
namespace {

Object* Character(const Vector3& pos) {
  Object* o = Object::Create("Character");
  o->transform().setPosition(pos);
  auto* cap = o->AddComponent<CapsuleCollider>();
  cap->setRadius(0.25f);
  cap->setHeight(1.22f);
  auto* rb = o->AddComponent<Rigidbody>();
  rb->setConstraints(RigidbodyConstraints::FreezeRotation);
  return o;
}

std::shared_ptr<Mesh> GroundQuad(float half) {
  auto m = std::make_shared<Mesh>();
  m->positions = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
  m->indices = {0, 1, 2, 0, 2, 3};
  m->MarkChanged();
  return m;
}

class LandingTest : public PhysicsWorldTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LandingTest, FallingCapsuleLandsWithAnUpwardNormalAndStays) {
  std::string ground = GetParam();
  Object* g = Object::Create("Ground");
  if (ground == "box") {
    g->transform().setPosition({0, -0.25f, 0});
    g->AddComponent<BoxCollider>()->setSize({10, 0.5f, 10});
  } else {
    g->AddComponent<MeshCollider>()->setMesh(GroundQuad(5));
  }
  Object* c = Character({0, 3, 0});
  auto* rec = Record(c);
  auto* groundRec = Record(g);

  world.Frames(100);  // 2 s: about 0.6 s of fall, then rest
  ASSERT_GE(rec->Count("CollisionEnter"), 1);
  const auto& enter = rec->log.front();
  EXPECT_EQ(enter.kind, "CollisionEnter");
  EXPECT_EQ(enter.other, "Ground");
  EXPECT_GE(enter.normal.y, 0.7f) << "normal points from the ground toward the capsule";
  EXPECT_GT(enter.contacts, 0);
  // The ground hears the same contact with the normal toward itself.
  ASSERT_GE(groundRec->Count("CollisionEnter"), 1);
  EXPECT_LE(groundRec->log.front().normal.y, -0.7f);
  EXPECT_EQ(groundRec->log.front().step, enter.step);
  // Resting: one enter, stays since, no exit; the capsule's bottom on the surface.
  EXPECT_EQ(rec->Count("CollisionEnter"), 1);
  EXPECT_EQ(rec->Count("CollisionExit"), 0);
  EXPECT_EQ(rec->log.back().kind, "CollisionStay");
  EXPECT_NEAR(c->transform().position().y, 0.61f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Grounds, LandingTest, ::testing::Values("box", "mesh"));

TEST_F(PhysicsWorldTest, LeavingTheGroundEndsTheCollisionOnBothSides) {
  Object* g = Box("Ground", {0, -0.25f, 0}, {10, 0.5f, 10});
  Object* c = Character({0, 0.62f, 0});
  auto* rec = Record(c);
  auto* groundRec = Record(g);
  world.Frames(10);
  c->GetComponent<Rigidbody>()->setVelocity({0, 9, 0});
  world.Frames(20);  // airborne: 9 m/s up under 15 m/s²
  EXPECT_EQ(rec->Sequence(), "CollisionEnter CollisionStay CollisionExit");
  EXPECT_EQ(groundRec->Sequence(), "CollisionEnter CollisionStay CollisionExit");
  EXPECT_EQ(rec->Count("CollisionExit"), 1);
  EXPECT_EQ(rec->log.back().contacts, 0) << "an exit carries no contact points";
}

TEST_F(PhysicsWorldTest, APairAtRestSendsNoStayUntilABodyWakes) {
  Object* g = Box("Ground", {0, -0.25f, 0}, {10, 0.5f, 10});
  Object* crate = Box("Crate", {0, 1.0f, 0}, {0.5f, 0.5f, 0.5f});
  auto* rb = Body(crate);
  auto* rec = Record(crate);
  auto* groundRec = Record(g);
  world.Frames(100);  // a short drop, then asleep
  ASSERT_TRUE(rb->IsSleeping());
  EXPECT_EQ(rec->Sequence(), "CollisionEnter CollisionStay");
  int stays = rec->Count("CollisionStay"), groundStays = groundRec->Count("CollisionStay");
  EXPECT_GT(stays, 0) << "stays while it settles";
  EXPECT_EQ(groundStays, stays);
  world.Frames(20);
  EXPECT_EQ(rec->Count("CollisionStay"), stays) << "asleep: no stays, no exit";
  EXPECT_EQ(groundRec->Count("CollisionStay"), groundStays);

  // Woken on the ground: the pair goes on (no new enter), stays come back on both sides.
  rb->WakeUp();
  world.Frames(3);
  EXPECT_EQ(rec->Sequence(), "CollisionEnter CollisionStay");
  EXPECT_EQ(rec->Count("CollisionEnter"), 1);
  EXPECT_GT(rec->Count("CollisionStay"), stays);
  EXPECT_GT(groundRec->Count("CollisionStay"), groundStays);
  // Lifted off while awake: the exit comes as before.
  rb->setVelocity({0, 8, 0});
  world.Frames(5);
  EXPECT_EQ(rec->Sequence(), "CollisionEnter CollisionStay CollisionExit");
}

// Reads the body the contact reports; the collider sits on a child of the body's object.
class BodySeen : public Component {
  ENGINE_COMPONENT(BodySeen)
 public:
  const Rigidbody* body = nullptr;
  int calls = 0;
  void OnCollisionEnter(const Collision& c) override { Seen(c); }
  void OnCollisionStay(const Collision& c) override { Seen(c); }

 private:
  void Seen(const Collision& c) {
    body = c.rigidbody;
    ++calls;
  }
};

TEST_F(PhysicsWorldTest, ACollisionNamesTheOtherSidesBodyOrNone) {
  // A static ground under a parent with no body; a crate whose collider is a child of its body.
  Object* hall = Object::Create("Hall");
  Object* g = Box("Ground", {0, -0.25f, 0}, {10, 0.5f, 10});
  g->transform().SetParent(&hall->transform());
  Object* crate = Object::Create("Crate");
  crate->transform().setPosition({0, 0.5f, 0});
  auto* rb = Body(crate);
  Object* shell = Box("Shell", {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
  shell->transform().SetParent(&crate->transform());
  auto* onGround = g->AddComponent<BodySeen>();
  auto* onCrate = crate->AddComponent<BodySeen>();
  world.Frames(10);
  ASSERT_GT(onGround->calls, 0);
  ASSERT_GT(onCrate->calls, 0) << "the body's object hears its child collider's contacts";
  EXPECT_EQ(onGround->body, rb);
  EXPECT_EQ(onCrate->body, nullptr) << "the ground is static";
}

TEST_F(PhysicsWorldTest, EveryPairOfManyOverlappingBodiesEntersOnceAndStays) {
  // Kinematic bodies with trigger boxes, all overlapping at the origin: n(n-1)/2 trigger pairs.
  const int n = 60;
  std::vector<ContactRecorder*> recs;
  for (int i = 0; i < n; ++i) {
    Object* o = Box("B" + std::to_string(i), {0.001f * i, 0, 0}, {1, 1, 1}, true);
    Body(o, true, false);
    recs.push_back(Record(o));
  }
  world.Frames(3);
  for (int i = 0; i < n; ++i) {
    std::set<std::string> others;
    for (const auto& e : recs[i]->log)
      if (e.kind == "TriggerEnter") others.insert(e.other);
    EXPECT_EQ(recs[i]->Count("TriggerEnter"), n - 1) << i;
    EXPECT_EQ(others.size(), static_cast<size_t>(n - 1)) << i << ": one enter from every other body";
    EXPECT_EQ(recs[i]->Count("TriggerStay"), 2 * (n - 1)) << i;
    EXPECT_EQ(recs[i]->Count("TriggerExit"), 0) << i;
  }
  // Half of them leave the world: the others hear no exit and keep the rest of their pairs.
  for (int i = 0; i < n; i += 2) recs[i]->gameObject()->SetActive(false);
  world.Frames(1);
  for (int i = 1; i < n; i += 2) {
    EXPECT_EQ(recs[i]->Count("TriggerExit"), 0) << i;
    EXPECT_EQ(recs[i]->Count("TriggerStay"), 2 * (n - 1) + n / 2 - 1) << i;
  }
}

TEST_F(PhysicsWorldTest, AKinematicBodyMovedFarMeetsWhatIsThereOnTheNextStep) {
  // The mover jumps 5 m by its transform onto a resting ball, with or without a query between
  // the move and the step (a query brings the world up to date before the step does).
  for (bool queryBetween : {false, true}) {
    SCOPED_TRACE(queryBetween ? "a query between" : "no query");
    float z = queryBetween ? 10.0f : 0.0f;
    Object* ball = Object::Create("Ball");
    ball->transform().setPosition({5, 0, z});
    ball->AddComponent<SphereCollider>()->setRadius(0.5f);
    Body(ball, false, false);
    auto* rec = Record(ball);
    Object* mover = Box("Mover", {0, 0, z}, {1, 1, 1});
    Body(mover, true);
    world.Frames(2);
    mover->transform().setPosition({5, 0.9f, z});
    if (queryBetween) { EXPECT_TRUE(Physics::Raycast({5, 5, z}, Vec3::down, 10.0f)); }
    world.Frames(1);
    EXPECT_EQ(rec->Count("CollisionEnter"), 1);
    EXPECT_LT(ball->transform().position().y, -0.01f) << "pushed down out of the mover";
  }
}

class Impact : public Component {
  ENGINE_COMPONENT(Impact)
 public:
  Vector3 v{0};
  void OnCollisionEnter(const Collision& col) override { v = col.relativeVelocity; }
};

TEST_F(PhysicsWorldTest, ImpactReportsRelativeVelocityBeforeTheStop) {
  Box("Ground", {0, -0.25f, 0}, {10, 0.5f, 10});
  Object* c = Character({0, 3, 0});
  auto* imp = c->AddComponent<Impact>();
  world.Frames(60);
  // Fallen about 2.4 m under gravity 15: about 8.5 m/s downward relative to the ground.
  EXPECT_LT(imp->v.y, -7.0f);
}

struct TriggerCase {
  const char* name;
  bool moverKinematic;   // else dynamic, driven by velocity
  bool triggerOnMover;   // the mover is the trigger, the crossed box is solid and static
};

class TriggerCrossingTest : public PhysicsWorldTest, public ::testing::WithParamInterface<TriggerCase> {};

// Drives an object along +x at 3 m/s, through its transform (kinematic) or its velocity (dynamic).
class Driver : public Component {
  ENGINE_COMPONENT(Driver)
 public:
  bool kinematic = false;
  void FixedUpdate() override {
    auto* rb = GetComponent<Rigidbody>();
    if (kinematic) transform()->setPosition(transform()->position() + Vector3(3 * 0.02f, 0, 0));
    else rb->setVelocity({3, 0, 0});
  }
};

TEST_P(TriggerCrossingTest, EnterStaysExitOnceOnBothSides) {
  const TriggerCase& tc = GetParam();
  Object* zone = Box("Zone", {0, 0, 0}, {1, 1, 1}, !tc.triggerOnMover);
  Object* mover = Box("Mover", {-2, 0, 0}, {0.5f, 0.5f, 0.5f}, tc.triggerOnMover);
  Body(mover, tc.moverKinematic, false);
  mover->AddComponent<Driver>()->kinematic = tc.moverKinematic;
  auto* zr = Record(zone);
  auto* mr = Record(mover);

  world.Frames(100);  // 6 m: well past the zone
  for (ContactRecorder* r : {zr, mr}) {
    EXPECT_EQ(r->Sequence(), "TriggerEnter TriggerStay TriggerExit") << tc.name;
    EXPECT_EQ(r->Count("TriggerEnter"), 1) << tc.name;
    EXPECT_EQ(r->Count("TriggerExit"), 1) << tc.name;
    // Overlap lasts (1 + 0.5) m at 3 m/s = 25 steps: stays on the steps between.
    EXPECT_NEAR(r->Count("TriggerStay"), 23, 3) << tc.name;
  }
  EXPECT_EQ(zr->log.front().other, "Mover");
  EXPECT_EQ(mr->log.front().other, "Zone");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TriggerCrossingTest,
    ::testing::Values(TriggerCase{"static trigger, dynamic body", false, false},
                      TriggerCase{"static trigger, kinematic body", true, false},
                      TriggerCase{"dynamic body's trigger vs static box", false, true},
                      TriggerCase{"kinematic body's trigger vs static box", true, true}),
    [](const auto& info) { return std::string(info.param.moverKinematic ? "Kinematic" : "Dynamic") +
                                  (info.param.triggerOnMover ? "MoverTrigger" : "StaticTrigger"); });

TEST_F(PhysicsWorldTest, PairsWithoutADynamicBodyReportNothing) {
  struct Row {
    const char* why;
    bool aKinematic, aTrigger;  // a is moved by its transform through b
    int bBody;                  // 0 none (static), 1 kinematic
    bool bTrigger;
  };
  const Row rows[] = {
      {"kinematic solid through a static solid", true, false, 0, false},
      {"kinematic solid through a kinematic solid", true, false, 1, false},
      {"static trigger moved through a static solid", false, true, 0, false},
  };
  float z = 0;
  std::vector<ContactRecorder*> recs;
  for (const Row& r : rows) {
    Object* b = Box(std::string("B ") + r.why, {0, 0, z}, {1, 1, 1}, r.bTrigger);
    if (r.bBody == 1) Body(b, true, false);
    Object* a = Box(std::string("A ") + r.why, {-2, 0, z}, {0.5f, 0.5f, 0.5f}, r.aTrigger);
    if (r.aKinematic) Body(a, true, false);
    a->AddComponent<Driver>()->kinematic = true;
    recs.push_back(Record(a));
    recs.push_back(Record(b));
    z += 5;
  }
  world.Frames(100);
  for (size_t i = 0; i < recs.size(); ++i)
    EXPECT_TRUE(recs[i]->log.empty()) << rows[i / 2].why << ": " << recs[i]->Sequence();
}

TEST_F(PhysicsWorldTest, IgnoredPairsPassASolidDoor) {
  struct Row {
    const char* why;
    bool ignorePair, ownLayers;
    bool passes;
  };
  const Row rows[] = {
      {"a solid door stops the body", false, false, false},
      {"an ignored collider pair passes", true, false, true},
      {"an ignored layer pair passes", false, true, true},
      {"an ignored pair restored stops it again", true, false, false},
  };
  Layers::SetName(8, "Door");
  Layers::SetName(9, "Runner");
  Physics::IgnoreLayerCollision(8, 9, true);
  float z = 0;
  std::vector<Object*> runners;
  for (const Row& r : rows) {
    Object* door = Box("Door", {0, 0.5f, z}, {0.2f, 1, 1});
    Object* runner = Object::Create("Runner");
    runner->transform().setPosition({-2, 0.5f, z});
    auto* sphere = runner->AddComponent<SphereCollider>();
    sphere->setRadius(0.3f);
    Body(runner, false, false)->setConstraints(RigidbodyConstraints::FreezeRotation);
    runner->AddComponent<Driver>();
    if (r.ownLayers) {
      door->setLayer(8);
      runner->setLayer(9);
    }
    if (r.ignorePair) Physics::IgnoreCollision(sphere, door->GetComponent<Collider>());
    EXPECT_EQ(Physics::GetIgnoreCollision(sphere, door->GetComponent<Collider>()), r.ignorePair);
    if (!r.passes && r.ignorePair) Physics::IgnoreCollision(sphere, door->GetComponent<Collider>(), false);
    runners.push_back(runner);
    z += 4;
  }
  world.Frames(100);
  for (size_t i = 0; i < runners.size(); ++i) {
    float x = runners[i]->transform().position().x;
    if (rows[i].passes) EXPECT_GT(x, 1.0f) << rows[i].why;
    else EXPECT_LT(x, -0.3f) << rows[i].why;
  }
}

// Reacts to its first trigger entry by taking its own object out of the world.
class Vanisher : public Component {
  ENGINE_COMPONENT(Vanisher)
 public:
  bool deactivate = false;
  void OnTriggerEnter(Collider*) override {
    if (deactivate) gameObject()->SetActive(false);
    else Object::Destroy(gameObject());
  }
};

TEST_F(PhysicsWorldTest, LeavingTheWorldInsideTriggerEnterSendsNoExit) {
  for (bool deactivate : {false, true}) {
    SCOPED_TRACE(deactivate ? "deactivated" : "destroyed");
    float z = deactivate ? 5.0f : 0.0f;
    Object* item = Box("Item", {0, 0, z}, {1, 1, 1}, true);
    auto* itemRec = Record(item);
    item->AddComponent<Vanisher>()->deactivate = deactivate;
    Ref<Object> itemRef(item);
    Object* runner = Box("Runner", {-2, 0, z}, {0.5f, 0.5f, 0.5f});
    Body(runner, false, false);
    runner->AddComponent<Driver>();
    auto* runRec = Record(runner);
    world.Frames(100);
    // The runner still hears this step's entry, then nothing: no stay, no exit.
    EXPECT_EQ(runRec->Sequence(), "TriggerEnter");
    EXPECT_EQ(runRec->Count("TriggerEnter"), 1);
    if (deactivate) EXPECT_EQ(itemRec->Sequence(), "TriggerEnter");
    else EXPECT_FALSE(itemRef) << "destroyed at the end of the frame";
    EXPECT_GT(runner->transform().position().x, 3.0f) << "the runner went on";
  }
}

TEST_F(PhysicsWorldTest, ReactivatedTriggerEntersAgain) {
  Object* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
  Object* body = Box("Body", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
  Body(body, true);
  auto* rec = Record(body);
  world.Frames(3);
  zone->SetActive(false);
  world.Frames(3);
  zone->SetActive(true);
  world.Frames(3);
  EXPECT_EQ(rec->Count("TriggerEnter"), 2);
  EXPECT_EQ(rec->Count("TriggerExit"), 0);
}

}  // namespace
}  // namespace engine::test
