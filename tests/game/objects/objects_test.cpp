// The level objects through the real frame loop, with the real character on hand-placed lands:
// breaking and its pre-cut fragments, hopping over boxes, doors and their keys, men, gear
// formations, pendulums and the ice land; plus the cutter itself and templates that lack a part.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/meshes.h"
#include "framework/components/simple_pendulum.h"
#include "game/flow/level.h"
#include "game/objects/figures.h"
#include "game/objects/fracture.h"
#include "game/objects/fracture_mesh.h"
#include "game/objects/land_ice.h"
#include "game/objects/obstacles.h"
#include "game/objects/pickups.h"
#include "game/player/player.h"
#include "player_world.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using game::Player;
using Flag = game::Player::Flag;

namespace {

// Every warning and error logged while it lives; a test states the lines it expects.
struct LogLines {
  // The listener appends and Count reads under this lock, because a message may be logged from
  // another thread while the test is counting.
  std::mutex m;
  std::vector<std::string> lines;
  // The handle that AddListener returned. The destructor needs it to take the listener off again,
  // since the lambda holds this and must not be called once the object is gone.
  int id;
  LogLines() {
    id = Log::AddListener([this](const std::string& msg, const std::string&, LogType t) {
      if (t == LogType::Info) return;
      std::lock_guard<std::mutex> lock(m);
      lines.push_back(msg);
    });
  }
  ~LogLines() { Log::RemoveListener(id); }
  // Counts lines, not occurrences: each line that contains `part` adds 1, however often the text
  // appears in it. Info lines were dropped by the listener and never count.
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
};

std::string Straight(float length = 60) { return PlayerWorld::Land("LandA", "A", 0, length, 0); }

// An item from its template under "Level" (as the builder makes it), at a point of the track.
std::string Item(const std::string& name, const std::string& tmpl, Vector3 p, float yaw = 0) {
  // The JSON is put together as plain text, so `name` and `tmpl` go in unescaped: a quote or
  // backslash in either would break the object. std::to_string writes six decimals, so -0.267
  // becomes -0.267000. Only the turn about the vertical axis can be chosen; the other two angles
  // stay 0.
  return R"({"name": ")" + name + R"(", "template": ")" + tmpl + R"(", "position": [)" + std::to_string(p.x) + ", " +
         std::to_string(p.y) + ", " + std::to_string(p.z) + R"(], "rotation": [0, )" + std::to_string(yaw) + ", 0]}";
}

// A running character on a straight land with `items` placed under "Level".
struct Running {
  // Owns the world that `p` points into, so `p` must not be used after the Running object ends.
  PlayerWorld w;
  Player* p = nullptr;
  // The order matters: the character is built and settled first, then gets its arm scale and
  // flags, and only then starts to run. If building or settling fails, the constructor leaves
  // early and no run starts. It reports nothing itself, so each test asserts `p` before using the
  // run.
  explicit Running(const std::vector<std::string>& items, float armScale = 1, int flags = 0, Vector3 at = {0, 0.05f, 1}) {
    std::vector<std::string> lands = {Straight()};
    lands.insert(lands.end(), items.begin(), items.end());
    p = w.BuildLevel(lands, at);
    if (!p || !w.Settle(p)) return;
    p->SetArmScale(armScale);
    p->SetFlag(flags);
    p->StartRun();
  }
  // Looks only under "Level", where the builder puts the items, and gives null when either the
  // object or the component is absent.
  template <typename T>
  T* Get(const std::string& name) {
    Object* o = Object::Find("Level/" + name);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // Runs until the character passed z (at most `seconds`).
  void RunTo(float z, double seconds = 8) {
    // The limit is in game time, which moves on with the frames run here. Death also ends the
    // loop, so a character killed at a shut door does not use up the whole limit. The caller is
    // not told which condition ended it and has to check the state afterwards.
    double end = Time::time() + seconds;
    while (p->transform()->position().z < z && Time::time() < end && !p->isDead()) w.Frames(1);
  }
};

// Adds the signed volume of the tetrahedron between the origin and each triangle, a · ((b - a) ×
// (c - a)) / 6. For a = (1,0,0), b = (0,1,0), c = (0,0,1) that is 1/6. Triangles wound to face
// outward give a positive total, and inside-out ones a negative total. For a closed mesh the total
// does not depend on `offset`; with a hole in the surface it would.
float SignedVolume(const Mesh& m, const Matrix4& to = Matrix4(1.0f), Vector3 offset = Vector3(0)) {
  double v = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    Vector3 a = MultiplyPoint(to, m.positions[m.indices[i]]) + offset;
    Vector3 b = MultiplyPoint(to, m.positions[m.indices[i + 1]]) + offset;
    Vector3 c = MultiplyPoint(to, m.positions[m.indices[i + 2]]) + offset;
    v += glm::dot(a, glm::cross(b - a, c - a)) / 6.0;
  }
  return static_cast<float>(v);
}

}  // namespace

// -- the cutter ---------------------------------------------------------------------------------
TEST(FractureCut, PiecesAreClosedSolidsThatKeepTheVolume) {
  struct Row {
    // The row owns its mesh, which keeps the raw pointer handed to CutMeshes valid for the whole
    // pass.
    std::shared_ptr<Mesh> mesh;
    int pieces;
    const char* why;
  } rows[] = {
      {MeshRecipes::Box({0.7f, 0.49f, 0.5f}), 8, "the crate's box"},
      {MeshRecipes::Sphere(0.3f, 16, 10), 6, "a round part: many cut triangles"},
      {MeshRecipes::Cylinder(0.22f, 0.22f, 0.8f, 16), 5, "the roller's log"},
      {MeshRecipes::Box({3.4f, 0.3f, 10}), 14, "the ice sheet, long and flat"},
  };
  for (const Row& r : rows) {
    float whole = SignedVolume(*r.mesh);
    ASSERT_GT(whole, 0) << r.why << ": outward winding";
    std::vector<game::FragmentMesh> frags = game::CutMeshes({r.mesh.get()}, {Matrix4(1.0f)}, r.pieces, 3);
    // One cell may come out without a fragment, so 8 pieces may give 7 or 8 fragments but never
    // more than 8.
    EXPECT_GE(frags.size(), static_cast<size_t>(r.pieces) - 1) << r.why << ": about one fragment per cell";
    EXPECT_LE(frags.size(), static_cast<size_t>(r.pieces)) << r.why;
    float sum = 0;
    for (auto& f : frags) {
      // Each fragment is measured shifted by its centroid. The shift leaves the volume of a closed
      // solid unchanged, so it cannot upset the sum below.
      float v = SignedVolume(*f.mesh, Matrix4(1.0f), f.centroid);
      EXPECT_GT(v, 0) << r.why << ": every fragment is a closed solid facing out";
      sum += v;
    }
    // The tolerance grows with the solid: the crate's box holds 0.7 × 0.49 × 0.5 = 0.1715, so its
    // fragments may differ from it by about 0.0017 in total, while the ice sheet's 10.2 allows
    // about 0.1.
    EXPECT_NEAR(sum, whole, whole * 0.01f) << r.why << ": the cells neither lose nor double any of it";
  }
  EXPECT_TRUE(game::CutMeshes({}, {}, 8, 1).empty());
  auto box = MeshRecipes::Box();
  EXPECT_TRUE(game::CutMeshes({box.get()}, {Matrix4(1.0f)}, 0, 1).empty()) << "0 pieces: no cut";
}

TEST(FractureCut, EveryBreakableTemplateCarriesFragmentsCutOnceAtLoad) {
  PlayerWorld w;
  const char* breakables[] = {"Box", "HurdleShort", "HurdleLong", "Roller", "KnifeLeft", "BoxingGlove",
                              "Gear", "RotateStick", "PendulumHammer", "Door"};
  for (const char* name : breakables) {
    std::shared_ptr<Template> t = w.engine().assets().Load<Template>(name);
    ASSERT_TRUE(t) << name;
    std::vector<game::FracturePart*> parts;
    // The last argument has to take in inactive children, because the pre-cut copy waits inactive
    // in the template and its parts would otherwise not be found.
    t->root()->GetComponentsInChildren<game::FracturePart>(parts, true);
    EXPECT_GE(parts.size(), 4u) << name << ": pre-cut fragments in the template";
    game::FractureObject* f = t->root()->GetComponent<game::FractureObject>();
    ASSERT_NE(f, nullptr) << name;
    EXPECT_FALSE(f->m_fractureEffect->gameObject()->activeSelf()) << name << ": the copy waits inactive";

    Object* clone = Object::Instantiate(*t);
    std::vector<game::FracturePart*> cloneParts;
    clone->GetComponentsInChildren<game::FracturePart>(cloneParts, true);
    ASSERT_EQ(cloneParts.size(), parts.size()) << name << ": a clone is not cut again";
    // Compares addresses, not shapes: an equal mesh cut a second time for the clone would fail
    // here.
    EXPECT_EQ(cloneParts[0]->GetComponent<MeshRenderer>()->mesh().get(), parts[0]->GetComponent<MeshRenderer>()->mesh().get())
        << name << ": the clone shares the template's fragment meshes";
    Object::Destroy(clone);
  }
  w.Frames(1);
}

// -- breaking -------------------------------------------------------------------------------------
TEST(Fracture, AProtectedCharacterBreaksWhatItTouchesAndAnUnprotectedOneIsHurt) {
  struct Row {
    int flags;
    bool breaks;
    const char* why;
  } rows[] = {
      {Flag::HasShield, true, "the shield breaks the stick"},
      {Flag::HasItemCar, true, "the car breaks it too"},
      {0, false, "on foot the stick hurts: arms shrink from 1.5 to 1"},
  };
  for (const Row& r : rows) {
    Running run({Item("RotateStick", "RotateStick", {0, 0.35f, 5})}, 1.5f, r.flags);
    ASSERT_NE(run.p, nullptr);
    // The stick stands at 5, so 5.2 is just past it. The two extra frames let the outcome of the
    // touch take effect before it is looked up.
    run.RunTo(5.2f);
    run.w.Frames(2);
    Object* stick = Object::Find("Level/RotateStick");
    if (!r.breaks) {
      EXPECT_NE(stick, nullptr) << r.why;
      // One injury takes 0.5 from the arm scale, 1.5 - 0.5 = 1.0, and the stick stays in place
      // because nothing broke it.
      EXPECT_FLOAT_EQ(run.p->armScale(), 1.0f) << r.why;
      continue;
    }
    EXPECT_EQ(stick, nullptr) << r.why << ": the obstacle is gone at once";
    EXPECT_FLOAT_EQ(run.p->armScale(), 1.5f) << r.why << ": no injury";
    // The copy is looked up directly under Level, not under the stick: it has to be moved out of
    // the obstacle before the obstacle goes, or it would vanish with it.
    Object* effect = Object::Find("Level/Fracture");
    ASSERT_NE(effect, nullptr) << r.why << ": its pre-cut copy is left under Level";
    auto* fe = effect->GetComponent<game::FractureEffect>();
    EXPECT_TRUE(fe->isExplosioning());
    ASSERT_FALSE(fe->m_parts.empty());
    game::FracturePart* part = fe->m_parts[0].get();
    EXPECT_TRUE(part->isExplosioning());
    Vector3 start = part->transform()->position();
    run.w.Seconds(0.5);
    EXPECT_GT(Vec3::Distance(part->transform()->position(), start), 0.3f) << r.why << ": fragments fly apart";
    // Together with the 0.5 s above this makes 3.1 s since the copy was found, just past its 3 s
    // of life.
    run.w.Seconds(2.6);
    EXPECT_EQ(Object::Find("Level/Fracture"), nullptr) << r.why << ": the fragments vanish 3 s after the break";
  }
}

TEST(Fracture, ExplosionAndOpenIgnoreRepeatedCalls) {
  PlayerWorld w;
  ASSERT_NE(w.BuildLevel({Straight(), Item("Door", "Door", {0, 0.82f, 6}), Item("Box", "Box", {0, 0.245f, 12})}), nullptr);
  w.Frames(2);
  auto* box = Object::Find("Level/Box")->GetComponent<game::Box>();
  // Fetched before the break: afterwards the box is on its way out, while the effect lives on
  // under Level.
  game::FractureEffect* fe = box->m_fractureEffect.get();
  box->Fracture(nullptr);
  box->Fracture(nullptr);  // the same frame: the box is on its way out
  EXPECT_TRUE(fe->isExplosioning());
  fe->Explosion(nullptr, 0.1f, -1, 1);  // ignored: it keeps its 3 s
  // One second lies well inside the 3 s, so the effect is still there only if the second Explosion
  // did not shorten its life.
  w.Seconds(1.0);
  EXPECT_NE(Object::Find("Level/Fracture"), nullptr);
  auto* door = Object::Find("Level/Door")->GetComponent<game::Door>();
  door->Open();
  door->Open();
  EXPECT_TRUE(door->isOpend());
}

// -- hop-over obstacles --------------------------------------------------------------------------
TEST(Box, ABoxInThePathMakesTheCharacterHopAndOneBesideItDoesNot) {
  struct Row {
    float x;
    bool hops;
    const char* why;
  } rows[] = {
      {0.0f, true, "straight ahead"},
      {0.3f, true, "within the crate's half width (0.35)"},
      {0.9f, false, "beside the path"},
  };
  for (const Row& r : rows) {
    Running run({Item("Box", "Box", {r.x, 0.245f, 6})});
    ASSERT_NE(run.p, nullptr);
    bool crossed = false;
    float maxUp = 0;
    // At 0.02 s a frame, 150 frames are 3 s. The loop also ends once the character reaches the
    // box's z, which is how the row with the box beside the path finishes without a hop.
    for (int i = 0; i < 150 && run.p->transform()->position().z < 6; ++i) {
      run.w.Frames(1);
      crossed = crossed || run.p->isCrossingObstacle();
      // Updated before the check for a crossing, so the upward speed of the very frame in which
      // the hop begins is included.
      maxUp = std::max(maxUp, run.p->rigidbody()->velocity().y);
      if (crossed) {
        // The position is read after the frame has moved the character. The check is an upper
        // bound: a hop that starts more than 1.3 before the box fails, 0.2 being the allowance on
        // the 1.1.
        float dz = 6 - run.p->transform()->position().z;
        EXPECT_LT(dz, 1.1f + 0.2f) << r.why << ": the hop starts less than 1.1 before the box";
        break;
      }
    }
    EXPECT_EQ(crossed, r.hops) << r.why;
    if (r.hops) { EXPECT_NEAR(maxUp, 5.5f, 0.6f) << r.why << ": 5.5 upward"; }
  }
}

// -- doors and keys ------------------------------------------------------------------------------
TEST(Door, ADoorOpensOnlyForItsOwnKey) {
  struct Row {
    bool takeOwnKey;
    const char* why;
  } rows[] = {{true, "its key on the path: the door opens and the character passes"},
              {false, "only the other door's key: this door stays shut and kills"}};
  for (const Row& r : rows) {
    // Both keys lie at 5, one on the path and the other 3 to the side; the flag swaps them, so
    // exactly one is taken. Door A stands at 9 on the way, and door B at 40, far beyond the end of
    // this run.
    Running run({Item("DoorA", "Door", {0, 0.82f, 9}), Item("DoorB", "Door", {0, 0.82f, 40}),
             Item("KeyA", "Key", {r.takeOwnKey ? 0.0f : 3.0f, 0.82f, 5}), Item("KeyB", "Key", {r.takeOwnKey ? 3.0f : 0.0f, 0.82f, 5})});
    ASSERT_NE(run.p, nullptr);
    auto* a = run.Get<game::Door>("DoorA");
    auto* b = run.Get<game::Door>("DoorB");
    // The links are set after the run was started but before another frame passes, so they are in
    // place long before the character reaches the keys at 5.
    run.Get<game::Key>("KeyA")->SetTargetDoor(a);
    run.Get<game::Key>("KeyB")->SetTargetDoor(b);
    run.RunTo(11);
    EXPECT_EQ(a->isOpend(), r.takeOwnKey) << r.why;
    // Door B opens while the character is still far from it, so the link made above decides and
    // not the distance.
    EXPECT_EQ(b->isOpend(), !r.takeOwnKey) << r.why << ": a key opens exactly its linked door";
    EXPECT_EQ(run.p->isDead(), !r.takeOwnKey) << r.why;
  }
}

// -- men -----------------------------------------------------------------------------------------
TEST(Man, HurtsOnceOrIsKnockedBackByAProtectedCharacter) {
  struct Row {
    int flags;
    bool knockedBack;
    const char* why;
  } rows[] = {{0, false, "on foot: one injury, then the character passes through him"},
              {Flag::HasShield, true, "with the shield: he is flung away and removed"}};
  for (const Row& r : rows) {
    Running run({Item("Man", "Man", {0, 0, 6}, 180)}, 2.0f, r.flags);
    ASSERT_NE(run.p, nullptr);
    // A Ref and not a plain pointer, because the man is removed during the test in the shield row;
    // the Ref then tests false, where a plain pointer would dangle.
    Ref<game::Man> manRef = run.Get<game::Man>("Man");
    // -1 means not knocked yet. The loop stores the time of the first frame in which he is dead,
    // and the wait for his removal is measured from there.
    float deadAt = -1;
    double end = Time::time() + 6;
    while (run.p->transform()->position().z < 8 && Time::time() < end) {
      run.w.Frames(1);
      if (deadAt < 0 && manRef && manRef->isDead()) deadAt = Time::time();
    }
    ASSERT_TRUE(manRef) << r.why << ": still there right after";
    game::Man* man = manRef.get();
    EXPECT_EQ(man->isDead(), r.knockedBack) << r.why;
    EXPECT_FLOAT_EQ(run.p->armScale(), r.knockedBack ? 2.0f : 1.5f) << r.why << ": hurt once at most";
    if (r.knockedBack) {
      // He was placed at 6, so he must have been pushed more than 0.8 along the track.
      EXPECT_GT(man->transform()->position().z, 6.8f) << r.why << ": pushed away along the run";
      // Waits only for what is left of 3.05 s since the knock: if the run to 8 took 0.4 s of it,
      // 2.65 s remain. The extra 0.05 puts the check just after his removal at 3 s.
      run.w.Seconds(3.05 - (Time::time() - deadAt));
      EXPECT_FALSE(manRef) << r.why << ": gone 3 s after the knock";
    } else {
      // A trigger reports contacts but no longer blocks, which is what lets the character run on
      // through him after the one injury.
      EXPECT_TRUE(man->m_bodyCollider->isTrigger()) << r.why;
      EXPECT_GT(run.p->transform()->position().z, 7.5f) << r.why;
    }
  }
}

TEST(Man, AWalkingManShuttlesThreeUnitsAcross) {
  PlayerWorld w;
  ASSERT_NE(w.BuildLevel({Straight()}, {0, 0.05f, 1}), nullptr);
  Object* level = Object::Find("Level");
  std::shared_ptr<Template> t = w.engine().assets().Load<Template>("Man");
  Vector3 at{0, 0, 20};
  InstantiateParams ip;
  ip.parent = &level->transform();
  ip.position = &at;
  // Created inactive so that manType is already set when the object first becomes active; the
  // moving gear further down is set up in the same order.
  ip.active = false;
  Object* o = Object::Instantiate(*t, ip);
  auto* man = o->GetComponent<game::Man>();
  man->manType = game::Man::ManType::Move;
  o->SetActive(true);
  float mn = 1e9f, mx = -1e9f;
  // 400 frames are 8 s, within which he has to reach both ends of the 3 units, from -1.5 to 1.5.
  // The extremes start at impossible values, so the first position replaces both.
  for (int i = 0; i < 400; ++i) {
    w.Frames(1);
    float x = o->transform().position().x;
    mn = std::min(mn, x);
    mx = std::max(mx, x);
  }
  EXPECT_NEAR(mn, -1.5f, 0.03f);
  EXPECT_NEAR(mx, 1.5f, 0.03f);
  EXPECT_TRUE(man->isHindering());
}

// -- gears ---------------------------------------------------------------------------------------
TEST(Gear, OneFormationCostsOneInjuryAndTheNextAnother) {
  Running run({Item("G1", "Gear", {-0.267f, 0, 5}, 90), Item("G2", "Gear", {0, 0, 5.2f}, 90), Item("G3", "Gear", {0.267f, 0, 5.4f}, 90),
           Item("G4", "Gear", {0, 0, 10}, 90)},
          3.0f);
  ASSERT_NE(run.p, nullptr);
  // The shared group id is what makes these three one formation. It is set before the character
  // gets near them, since the first gear stands at 5.
  for (const char* g : {"G1", "G2", "G3"}) run.Get<game::Gear>(g)->SetGroupID(1);
  run.Get<game::Gear>("G4")->SetGroupID(2);
  // Stops between the formations, so the first reading includes only group 1: 3.0 - 0.5 = 2.5. The
  // second run passes the gear at 10 and leaves 2.0.
  run.RunTo(7);
  EXPECT_FLOAT_EQ(run.p->armScale(), 2.5f) << "three gears of one row: one injury";
  run.RunTo(12);
  EXPECT_FLOAT_EQ(run.p->armScale(), 2.0f) << "a gear of the next formation: another";
}

TEST(Gear, AMovingGearShuttlesTwoUnitsAtOneUnitPerSecond) {
  PlayerWorld w;
  ASSERT_NE(w.BuildLevel({Straight()}), nullptr);
  std::shared_ptr<Template> t = w.engine().assets().Load<Template>("Gear");
  InstantiateParams ip;
  ip.parent = &Object::Find("Level")->transform();
  Vector3 at{0, 0, 30};
  ip.position = &at;
  ip.active = false;
  Object* o = Object::Instantiate(*t, ip);
  auto* gear = o->GetComponent<game::Gear>();
  gear->SetGearType(game::Gear::GearType::Move);
  // The distance counts to each side of the placed point: from 30 the gear goes to 29 and 31, so
  // the two path points lie 2 apart.
  gear->moveDistanceLocal = 1;
  o->SetActive(true);
  // The path is read only after the active gear has had frames to set it up.
  w.Frames(2);
  ASSERT_EQ(gear->localPath().size(), 2u);
  EXPECT_NEAR(Vec3::Distance(gear->localPath()[0], gear->localPath()[1]), 2.0f, 1e-4f);
  float mn = 1e9f, mx = -1e9f, maxStep = 0;
  Vector3 last = o->transform().localPosition();
  // 300 frames are 6 s. A full round trip is 4 units, or 4 s at 1 unit per second, so both ends
  // are reached whichever way the gear sets off.
  for (int i = 0; i < 300; ++i) {
    w.Frames(1);
    Vector3 p = o->transform().localPosition();
    // The largest step is taken because a frame in which the gear turns round covers less net
    // distance. A full frame at 1 unit per second is 0.02.
    maxStep = std::max(maxStep, Vec3::Distance(p, last));
    last = p;
    mn = std::min(mn, p.z);
    mx = std::max(mx, p.z);
  }
  EXPECT_NEAR(mn, 29.0f, 0.02f);
  EXPECT_NEAR(mx, 31.0f, 0.02f);
  EXPECT_NEAR(maxStep, 0.02f, 1e-4f) << "1 unit per second";
}

// -- pendulums -----------------------------------------------------------------------------------
TEST(SimplePendulum, ABobLevelWithThePivotSwingsDownWithThePeriodOfItsLength) {
  PlayerWorld w;
  Object* pivot = w.Spawn(R"({"name": "Pivot", "position": [0, 5, 0], "components": [
      {"type": "SimplePendulum", "target": "Bob", "m_origin": "."}],
      "children": [{"name": "Bob", "position": [2, 0, 0]}]})");
  ASSERT_NE(pivot, nullptr);
  auto* sp = pivot->GetComponent<framework::SimplePendulum>();
  Transform* bob = pivot->transform().Find("Bob");
  w.Frames(1);
  EXPECT_NEAR(sp->length(), 2.0f, 1e-5f);
  // Period of a pendulum of length 2 at 90 degrees amplitude: 4 sqrt(L/g) K(sin 45°).
  const double quarter = std::sqrt(2.0 / 9.81) * 1.8540747;
  // Starts at 1 because the frame run before the length check has already moved the bob.
  int steps = 1;
  float lastX = bob->position().x;
  while (steps < 200) {
    w.Frames(1);
    ++steps;
    if (bob->position().x < 0 && lastX >= 0) break;
    lastX = bob->position().x;
  }
  EXPECT_NEAR(steps * 0.02, quarter, 0.025) << "crosses straight down after a quarter period";
  EXPECT_NEAR(bob->position().y, 3.0f, 0.05f) << "2 below the pivot at the bottom";
  // Half a period: level on the other side (no damping).
  float minX = 1e9f;
  // The far side comes another quarter period after the bottom, about 42 frames, so 60 frames
  // include the turning point and end with the bob on its way back.
  for (int i = 0; i < 60; ++i) {
    w.Frames(1);
    minX = std::min(minX, bob->position().x);
  }
  EXPECT_NEAR(minX, -2.0f, 0.01f);
  sp->Reverse(2.0f);  // clamped to 1: full speed back
  // Read after the first Reverse, so the next check compares with the speed as it stands now. The
  // bob is moving here, past its turning point; at rest the comparison would only be 0 with 0.
  float w0 = sp->w();
  sp->Reverse(0.5f);
  EXPECT_FLOAT_EQ(sp->w(), -0.5f * w0);
  ExpectLog("m_origin 非 null 时", LogType::Error);
  LogLines log;
  sp->SetOrigin(1, 1);
  EXPECT_EQ(log.Count("m_origin 非 null 时"), 1);
}

TEST(PendulumHammer, TwoHammersPlacedOneAfterTheOtherStartOnOppositeSides) {
  PlayerWorld w;
  ASSERT_NE(w.BuildLevel({Straight(), Item("H1", "PendulumHammer", {0, 3.52f, 10}), Item("H2", "PendulumHammer", {0, 3.52f, 14})}),
            nullptr);
  // One frame only: the heads must still be close to their starting points, 2.8 to either side,
  // for the distances below to hold.
  w.Frames(1);
  float x1 = Object::Find("Level/H1/Head")->transform().position().x;
  float x2 = Object::Find("Level/H2/Head")->transform().position().x;
  EXPECT_LT(x1 * x2, 0) << "one from its placed side, the next from the far side";
  EXPECT_NEAR(std::fabs(x1), 2.8f, 0.05f);
  EXPECT_NEAR(std::fabs(x2), 2.8f, 0.05f);
}

// -- the ice land --------------------------------------------------------------------------------
TEST(LandIce, TheCharacterCracksItAtTheEdgeAndItShattersOnTheThirdStep) {
  PlayerWorld w;
  std::string ice = Item("Ice", "LandIce", {0, 0, 15});
  std::string below = PlayerWorld::Land("Below", "A", 8, 20, -8);
  // The character starts 1 above the ice and close to its side edge. It is not settled first,
  // because the landing itself is what the test watches.
  Player* p = w.BuildLevel({ice, below, Item("Ice2", "LandIce", {10, 0, 15})}, {1.6f, 1.0f, 13});
  ASSERT_NE(p, nullptr);
  auto* land = Object::Find("Level/Ice")->GetComponent<game::LandIce>();
  auto* other = Object::Find("Level/Ice2")->GetComponent<game::LandIce>();
  // Something other than the character falls on the second sheet.
  Object* crate = w.Spawn(R"({"name": "Crate", "position": [10, 1, 15], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]})");
  ASSERT_NE(crate, nullptr);
  int steps = 0;
  while (!land->isFractured() && steps < 100) {
    w.Frames(1);
    ++steps;
  }
  ASSERT_TRUE(land->isFractured()) << "the character's landing cracks it";
  Object* mark = Object::Find("Level/Ice/CrackPoint");
  ASSERT_NE(mark, nullptr);
  Bounds mb = mark->GetComponent<MeshRenderer>()->bounds();
  // The sheet is 3.4 wide, so its edge lies at 1.7. With a half width of 0.5, a mark centred near
  // the landing point at 1.6 would stick out to about 2.1; moved in, its centre is at 1.7 - 0.5 =
  // 1.2.
  EXPECT_LE(mb.max().x, 1.7f + 1e-3f) << "the impact mark lies fully on the ice";
  EXPECT_NEAR(mark->transform().position().x, 1.2f, 0.01f) << "pushed in from the edge by its half width";
  land->StartFracture({-5, 0, 0});  // a second contact changes nothing
  EXPECT_NEAR(mark->transform().position().x, 1.2f, 0.01f);
  // From here the frames are run one at a time, because each is one step of the crack and the
  // shattering must come on exactly the third.
  w.Frames(1);
  EXPECT_FALSE(land->isExploded()) << "first step after: alpha 0.8";
  w.Frames(1);
  EXPECT_FALSE(land->isExploded()) << "second step: alpha 1";
  w.Frames(1);
  EXPECT_TRUE(land->isExploded()) << "third step: it shatters";
  EXPECT_FALSE(Object::Find("Level/Ice/Body")) << "the intact sheet is hidden";
  Object* frags = Object::Find("Level/Ice/Fragments");
  ASSERT_NE(frags, nullptr);
  EXPECT_GE(frags->transform().childCount(), 10);
  EXPECT_NE(frags->transform().GetChild(0)->gameObject()->GetComponent<Rigidbody>(), nullptr);
  w.Seconds(0.75);
  EXPECT_EQ(Object::Find("Level/Ice"), nullptr) << "the land goes 0.7 s after shattering";
  // The crate was dropped from 1, a fall of about 0.45 s, and more than 0.75 s have passed, so it
  // has reached the second sheet by now.
  EXPECT_FALSE(other->isFractured()) << "a crate landing on the ice never cracks it";
  w.Seconds(1.5);
  // The land below lies 8 down, a fall of roughly 1.3 s. More than 2 s have passed since the ice
  // broke, so anything above -6 means the character was held up.
  EXPECT_LT(p->transform()->position().y, -6.0f) << "the character broke through onto the land below";
}

// -- bad templates -------------------------------------------------------------------------------
TEST(Objects, AnObjectMissingAReferencedPartLogsOnceAndStaysInert) {
  PlayerWorld w;
  // The expected errors are declared, and the counter below is created, before the level is built,
  // so errors written while the objects start up are caught too.
  ExpectLog("Level/Knife: the animator is missing", LogType::Error);
  ExpectLog("Level/Roller: m_min / m_max is missing", LogType::Error);
  ExpectLog("Level/Man: Man needs", LogType::Error);
  LogLines log;
  ASSERT_NE(w.BuildLevel({Straight(), R"({"name": "Knife", "components": [{"type": "Knife"}]})",
                          R"({"name": "Roller", "components": [{"type": "Roller"}]})",
                          R"({"name": "Man", "components": [{"type": "Man"}]})"}),
            nullptr);
  // Thirty frames give an error that is repeated every frame the chance to show up as a count far
  // above 1.
  w.Frames(30);
  EXPECT_EQ(log.Count("Level/Knife: the animator is missing"), 1);
  EXPECT_EQ(log.Count("Level/Roller: m_min / m_max is missing"), 1);
  EXPECT_EQ(log.Count("Level/Man: Man needs"), 1);
  EXPECT_NEAR(Object::Find("Level/Roller")->transform().position().x, 0.0f, 1e-6f) << "inert: it never moves";
}

TEST(Pickups, AKeyWithoutADoorAndAPickupTakenTwiceChangeNothingTwice) {
  PlayerWorld w;
  ASSERT_NE(w.BuildLevel({Straight(), Item("Key", "Key", {0, 0.82f, 30}), Item("Rose", "Rose", {0, 0.7f, 34})}), nullptr);
  w.Frames(2);
  auto* key = Object::Find("Level/Key")->GetComponent<game::Key>();
  key->TweenDestroy(nullptr);  // no door: only the burst and the removal
  key->TweenDestroy(nullptr);
  auto* rose = Object::Find("Level/Rose")->GetComponent<game::Rose>();
  auto* level = Object::Find("Level")->GetComponent<game::Level>();
  // Taken right before the two calls, so the check measures only what they add and does not rely
  // on the count starting at 0.
  int before = level->roseCount();
  rose->TweenDestroy(nullptr);
  rose->TweenDestroy(nullptr);  // a second contact in the same frame
  EXPECT_EQ(level->roseCount(), before + 1) << "no HUD here: the rose counts at once, and once";
  w.Frames(1);
  EXPECT_EQ(Object::Find("Level/Key"), nullptr);
  EXPECT_EQ(Object::Find("Level/Rose"), nullptr);
}
