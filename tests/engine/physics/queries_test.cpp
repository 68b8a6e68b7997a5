// Queries: rays, box sweeps, box overlaps, their filters, and debug outlines.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

#include "physics_test_support.h"
#include "world_impl.h"

namespace engine::test {
namespace {

// The tests build small scenes from colliders and check what the static Physics queries report
// about them: names, distances, points, normals and counts. Most run no frame, so a query has to
// bring the collision world up to date with transforms and collider settings by itself. Queries
// with a buffer fill it from the front and return a count, and only that many entries are read.
// Two tests reach into the system's implementation, one to compare the closed-form box sweep with
// Bullet's, another to check how deep the broadphase tree is.
class QueriesTest : public PhysicsWorldTest {};

TEST_F(QueriesTest, BoxSweepDownFromABodyFindsEveryLandBelowAndTheOneOverlappingItsStart) {
  Layers::SetName(9, "Player");
  // Three lands stacked below the character (tops at 0, -2, -4) and a box around its middle.
  for (int i = 0; i < 3; ++i) Box("Land" + std::to_string(i), {0, -0.25f - 2.0f * i, 0}, {4, 0.5f, 4});
  // This box spans x 0.1 to 0.5 and y 0.8 to 1.2, inside the capsule's bounds, which reach x 0.25
  // and y 0.39 to 1.61. The sweep therefore starts in overlap with it.
  Box("Overlapped", {0.3f, 1.0f, 0}, {0.4f, 0.4f, 0.4f});
  Object* player = Object::Create("Player");
  player->setLayer(9);
  player->transform().setPosition({0, 1.0f, 0});
  auto* cap = player->AddComponent<CapsuleCollider>();
  cap->setRadius(0.25f);
  cap->setHeight(1.22f);
  Body(player, false, false);

  // No frame has run: the world is brought up to date by the query itself.
  Bounds b = cap->bounds();
  // The capsule is 1.22 high and centred at y 1, so its lowest point is 1 - 0.61 = 0.39.
  EXPECT_NEAR(b.min().y, 0.39f, 1e-4f);
  std::array<RaycastHit, 8> hits;
  // Clearing bit 9 keeps the sweep from reporting the capsule whose bounds it starts from.
  uint32_t notPlayer = Physics::AllLayers & ~(1u << 9);
  int n = Physics::BoxCastNonAlloc(b.center, b.extents, Vec3::down, hits, Quat::identity(), 10.0f, notPlayer);
  ASSERT_EQ(n, 4);
  // Hits are looked up by name, so the test does not depend on the order in which the query
  // returns them.
  std::map<std::string, RaycastHit> byName;
  for (int i = 0; i < n; ++i) byName[hits[i].collider->gameObject()->name()] = hits[i];
  for (int i = 0; i < 3; ++i) {
    const RaycastHit& h = byName.at("Land" + std::to_string(i));
    // The gap is the bottom of the bounds minus the land's top: for land 2 it is 0.39 + 4 = 4.39.
    EXPECT_NEAR(h.distance, b.min().y + 2.0f * i, 0.02f) << "land " << i;
    EXPECT_GT(h.normal.y, 0.99f);
    EXPECT_NEAR(h.point.y, -2.0f * i, 0.02f);
    EXPECT_EQ(h.transform, &h.collider->gameObject()->transform());
  }
  const RaycastHit& o = byName.at("Overlapped");
  // A collider that overlaps the start has no point of first contact, so it is reported with
  // distance 0 and a zero point. Callers must not take that point for a position in the world.
  EXPECT_EQ(o.distance, 0.0f);
  EXPECT_EQ(o.point, Vector3(0));
  EXPECT_EQ(o.normal, Vec3::up) << "opposite to the sweep";

  // A short sweep stops before the deeper lands; a small buffer caps the count.
  EXPECT_EQ(Physics::BoxCastNonAlloc(b.center, b.extents, Vec3::down, hits, Quat::identity(), 1.0f, notPlayer), 2);
  // The same sweep found four colliders above; with a one-element span the return value is the
  // number stored, not the number in the path.
  EXPECT_EQ(Physics::BoxCastNonAlloc(b.center, b.extents, Vec3::down, std::span(hits).first(1), Quat::identity(),
                                     10.0f, notPlayer),
            1);
}

TEST_F(QueriesTest, BoxSweepsGiveBulletsAnswerThroughTheWorld) {
  // Static boxes, kinematic boxes, a turned box and a ball (these two go through Bullet's sweep
  // either way); axis-aligned sweeps in every direction, answered in closed form and by Bullet.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-4, 4), size(0.2f, 2.0f), unit(-1, 1);
  for (int i = 0; i < 40; ++i) {
    Object* o = Box("Box" + std::to_string(i), {pos(rng), pos(rng), pos(rng)}, {size(rng), size(rng), size(rng)},
                    i % 7 == 0);
    // Every third box is kinematic and every seventh a trigger, so boxes 0 and 21 are both and the
    // sweeps meet all the combinations.
    if (i % 3 == 0) Body(o, true);
  }
  Box("Turned", {1, 1, 1}, {1, 1, 1})->transform().setRotation(Quat::Euler(0, 30, 10));
  Object* ball = Object::Create("Ball");
  ball->transform().setPosition({-1, 0, 2});
  ball->AddComponent<SphereCollider>()->setRadius(0.7f);
  // Taken by reference, because the lambda below flips a switch in the live system.
  auto& impl = physics->impl();
  // Runs one sweep by the chosen method and returns the hits by name. The switch stays as the last
  // call left it, so it has to be set again at the end of the test. The buffer of 64 is larger
  // than the 42 colliders in the scene, so no hit is lost for lack of room.
  auto sweep = [&](bool closedForm, const Vector3& from, const Vector3& half, const Vector3& dir) {
    impl.closedFormBoxSweeps = closedForm;
    std::array<RaycastHit, 64> hits;
    int n = Physics::BoxCastNonAlloc(from, half, dir, hits, Quat::identity(), 6.0f);
    std::map<std::string, RaycastHit> byName;
    for (int i = 0; i < n; ++i)
      if (hits[i].distance > 0) byName[hits[i].collider->gameObject()->name()] = hits[i];  // see below
    return byName;
  };
  int compared = 0;
  for (int i = 0; i < 200; ++i) {
    // Scaling the 0.2 to 2.0 range by 0.3 gives half extents from 0.06 to 0.6.
    Vector3 from(pos(rng), pos(rng), pos(rng)), half(size(rng) * 0.3f, size(rng) * 0.3f, size(rng) * 0.3f);
    // A unit direction makes the hit distances lengths along the sweep, which the tolerances below
    // rely on.
    Vector3 dir = glm::normalize(Vector3(unit(rng), unit(rng), unit(rng)));
    auto ours = sweep(true, from, half, dir), bullet = sweep(false, from, half, dir);
    std::string why = "sweep " + std::to_string(i);
    // Equal sizes here, together with finding each of Bullet's names in the closed-form result,
    // prove that both methods hit the same set of colliders.
    ASSERT_EQ(ours.size(), bullet.size()) << why;
    for (const auto& [name, want] : bullet) {
      ASSERT_TRUE(ours.count(name)) << why << ": " << name;
      const RaycastHit& got = ours.at(name);
      // Bullet stops its advance within 1 mm of contact (measured along the normal): never
      // later than the contact, a little earlier when the sweep comes in at a slant.
      float early = got.distance - want.distance;
      // The difference is positive when Bullet stopped sooner; the small negative allowance only
      // absorbs rounding.
      EXPECT_GT(early, -2e-4f) << why << ": " << name;
      // Multiplying by the cosine between sweep and normal turns the gap along the sweep into a
      // gap along the normal. At a cosine of 0.1, stopping 0.01 early counts as 0.001 and passes.
      EXPECT_LT(early * std::fabs(glm::dot(dir, got.normal)), 1.2e-3f) << why << ": " << name;
      // The normals must agree within about 2.6 degrees, or about 8 degrees where Bullet stopped
      // more than a millimetre early and so judged the contact from a slightly different place.
      EXPECT_GT(glm::dot(got.normal, want.normal), early > 1e-3f ? 0.99f : 0.999f) << why << ": " << name;
      ++compared;
    }
  }
  // Sweeps that hit nothing on either side pass without comparing anything, so this makes sure
  // enough real hits were checked.
  EXPECT_GT(compared, 150);
  // Overlaps at the start (distance 0) are left out above: Bullet's answer there depends on the
  // rounding of its penetration normal; the closed form always reports them (AnOverlapAtTheStart...).
  impl.closedFormBoxSweeps = true;
}

TEST_F(QueriesTest, RayFiltersByLayerTriggerSettingAndIgnoreRaycast) {
  Box("Ground", {0, -0.5f, 0}, {4, 1, 4});
  Box("Zone", {0, 2, 0}, {4, 1, 4}, true);
  // Its top is at 4.5, nearer to the ray's start than the other two, so a ray that failed to skip
  // it would report 5.5.
  Box("Skipped", {0, 4, 0}, {4, 1, 4})->setLayer(Layers::IgnoreRaycast);
  struct Row {
    const char* why;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    bool globalHitsTriggers;
    const char* expected;  // nullptr: no hit
    float distance;
  };
  // All rays start at y 10 and go down. The zone's top is at 2.5, which gives 7.5, and the
  // ground's top is at 0, which gives 10.
  const Row rows[] = {
      {"triggers are hit by default; Ignore Raycast never", Physics::AllLayers, QueryTriggerInteraction::UseGlobal,
       true, "Zone", 7.5f},
      {"the global setting off skips triggers", Physics::AllLayers, QueryTriggerInteraction::UseGlobal, false,
       "Ground", 10.0f},
      {"the call overrides the global setting", Physics::AllLayers, QueryTriggerInteraction::Collide, false, "Zone",
       7.5f},
      {"the call can ignore triggers", Physics::AllLayers, QueryTriggerInteraction::Ignore, true, "Ground", 10.0f},
      {"a mask without Default finds nothing", ~1u, QueryTriggerInteraction::UseGlobal, true, nullptr, 0},
  };
  for (const Row& r : rows) {
    // This setting is shared by all queries, so each row sets it and the test puts it back to true
    // after the loop.
    Physics::setQueriesHitTriggers(r.globalHitsTriggers);
    RaycastHit hit;
    bool found = Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20.0f, r.mask, r.triggers);
    EXPECT_EQ(found, r.expected != nullptr) << r.why;
    // The last row expects no hit and has a null name, which must not reach the string comparison.
    if (found && r.expected) {
      EXPECT_EQ(hit.collider->gameObject()->name(), r.expected) << r.why;
      EXPECT_NEAR(hit.distance, r.distance, 1e-3f) << r.why;
      EXPECT_NEAR(hit.point.y, 10.0f - r.distance, 1e-3f) << r.why;
      EXPECT_GT(hit.normal.y, 0.99f) << r.why;
    }
  }
  Physics::setQueriesHitTriggers(true);
  std::array<RaycastHit, 4> all;
  // The full layer mask is passed explicitly here, and the box on the Ignore Raycast layer is
  // still left out.
  int n = Physics::RaycastNonAlloc(Ray({0, 10, 0}, Vec3::down), all, 20.0f, Physics::AllLayers);
  EXPECT_EQ(n, 2) << "zone and ground, one hit each";
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vec3::down, 5.0f)) << "too short to reach the zone";
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3(0), 20.0f)) << "no direction";
}

TEST_F(QueriesTest, MovedAndNewStaticCollidersAreSeenAtOnce) {
  Object* box = Box("Box", {0, 0, 0}, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, hit));
  // The box is 1 high and centred at 0, so its top is at 0.5 and the ray travels 5 - 0.5 = 4.5.
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  box->transform().setPosition({3, 0, 0});
  EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vec3::down, 10.0f));
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, Vec3::down, hit));
  // Four times the height puts the top at 2, so the distance falls to 3.
  box->transform().setLocalScale({1, 4, 1});
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, Vec3::down, hit));
  EXPECT_NEAR(hit.distance, 3.0f, 1e-3f) << "scale reaches the shape";
  // The offset of 0.25 is in the collider's own space; scaled by 4 it raises the top from 2 to 3.
  box->GetComponent<BoxCollider>()->setCenter({0, 0.25f, 0});
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, Vec3::down, hit));
  EXPECT_NEAR(hit.distance, 2.0f, 1e-3f) << "the centre is scaled too";
  box->GetComponent<BoxCollider>()->setEnabled(false);
  EXPECT_FALSE(Physics::Raycast({3, 5, 0}, Vec3::down, 10.0f)) << "disabled colliders are out of the world";
}

TEST_F(QueriesTest, AQueryRightAfterAnotherSeesEveryChangeBetweenThem) {
  // Each row moves the box out of a ray that hit it a moment before (no frame between).
  struct Row {
    const char* why;
    int body;  // 0 static, 1 kinematic
    // The changes capture nothing, so they fit plain function pointers in the table.
    void (*change)(Object*);
  };
  const Row rows[] = {
      {"a static collider's transform", 0, [](Object* o) { o->transform().setPosition({3, 0, 0}); }},
      {"a parent's transform", 0,
       [](Object* o) {
         Object* parent = Object::Create("Parent");
         o->transform().SetParent(&parent->transform());
         // The box's own position is not set after it gets a parent; only the parent's move
         // carries it off the ray, so the change has to reach the child's collider.
         parent->transform().setPosition({3, 0, 0});
       }},
      {"a kinematic body's transform", 1, [](Object* o) { o->transform().setPosition({3, 0, 0}); }},
      {"a kinematic body's MovePosition", 1,
       [](Object* o) { o->GetComponent<Rigidbody>()->MovePosition({3, 0, 0}); }},
      {"a collider's centre", 0, [](Object* o) { o->GetComponent<BoxCollider>()->setCenter({3, 0, 0}); }},
      {"a disabled collider", 0, [](Object* o) { o->GetComponent<BoxCollider>()->setEnabled(false); }},
  };
  for (const Row& r : rows) {
    Object* box = Box("Box", {0, 0, 0}, {1, 1, 1});
    if (r.body) Body(box, true);
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, 10.0f)) << r.why;
    // The repeated query leaves the world settled with nothing pending, so the next one must
    // notice the change by itself.
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, 10.0f)) << r.why << ": nothing changed";
    r.change(box);
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vec3::down, 10.0f)) << r.why;
    // Destroyed at once, so the next row's rays meet only that row's box.
    Object::DestroyImmediate(box);
  }
}

TEST_F(QueriesTest, ALoadedScenesCollidersAreInTheWorldBeforeAnyStepOrQuery) {
  Scene* s = world.LoadScene(R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
      {"name": "Crate", "position": [0, 2, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})");
  ASSERT_NE(s, nullptr);
  // This has to come before the raycast, because a query brings the world up to date itself and
  // would hide a load that had not.
  EXPECT_TRUE(physics->impl().synced()) << "built by the load itself";
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, hit));
  // No frame has run, so the crate still hangs above the ground and is the first thing under the
  // ray.
  EXPECT_EQ(hit.collider->gameObject()->name(), "Crate");
}

TEST_F(QueriesTest, ALevelBuiltAtOnceIsFoundByEveryRayAndEveryLanding) {
  // A track of 150 lands at three heights and crates above a few, all made in one frame, then a
  // few more lands and a crate once it runs (too few to rebuild the broadphase again).
  auto top = [](int i) { return 0.5f * static_cast<float>(i % 3); };
  auto land = [&](int i) {
    // Lands stand three to a row at x -3, 0 and 3, with rows 2 apart in z. Land 4 has its centre
    // at x 0, y 0.25, z 2 and its top at 0.5. The sizes leave gaps of 0.2 between neighbours, so a
    // ray belongs to one land only.
    return Box("Land" + std::to_string(i), {static_cast<float>(i % 3) * 3 - 3, top(i) - 0.25f, (i / 3) * 2.0f},
               {2.8f, 0.5f, 1.8f});
  };
  std::vector<Object*> lands;
  for (int i = 0; i < 150; ++i) lands.push_back(land(i));
  std::vector<std::pair<Rigidbody*, int>> crates;
  auto crate = [&](int on) {
    const Vector3 p = lands[on]->transform().position();
    // The crate's centre starts 1.5 above the land and its underside 1.25 above, so it has to fall
    // and land. The land's index is kept to look up the expected height later.
    crates.push_back({Body(Box("Crate", {p.x, top(on) + 1.5f, p.z}, {0.5f, 0.5f, 0.5f})), on});
  };
  for (int i = 0; i < 150; i += 13) crate(i);
  // By now 150 lands and 12 crates exist. The base-2 logarithm of 162 is about 7.3, so the depth
  // limit below leaves some slack.
  world.Frames(1);
  // Balanced trees: about log2 of the object count deep (grown one insertion at a time they are
  // several times deeper for the first dozens of steps).
  EXPECT_LE(physics->impl().broadphaseDepth(), 12);

  for (int i = 150; i < 154; ++i) lands.push_back(land(i));
  crate(152);
  for (size_t i = 0; i < lands.size(); ++i) {
    const Vector3 p = lands[i]->transform().position();
    RaycastHit hit;
    // The offset passes beside a crate, which reaches only 0.25 from the centre, yet stays over
    // the land, which reaches 1.4 in x and 0.9 in z.
    ASSERT_TRUE(Physics::Raycast({p.x + 0.9f, 10, p.z + 0.6f}, Vec3::down, hit, 20.0f)) << "land " << i;
    EXPECT_EQ(hit.collider->gameObject(), lands[i]) << "land " << i;
    EXPECT_NEAR(hit.distance, 10 - top(static_cast<int>(i)), 1e-3f) << "land " << i;
  }
  world.Frames(60);
  for (auto [rb, on] : crates) {
    // A resting crate has its centre half its size, 0.25, above the land's top; a lower value
    // would mean it sank in or fell through.
    EXPECT_NEAR(rb->position().y, top(on) + 0.25f, 0.02f) << "crate on land " << on;
    EXPECT_TRUE(rb->IsSleeping()) << "crate on land " << on;
  }
}

TEST_F(QueriesTest, OverlapBoxFindsTouchingCollidersOnly) {
  Box("Inside", {0, 0, 0}, {1, 1, 1});
  // It begins at x 0.4 while the query box ends at 0.5, so the two share 0.1.
  Box("Touching", {1.0f, 0, 0}, {1.2f, 1, 1});
  // It begins at z 0.51, a gap of only 0.01 from the query box, so a query that padded its shapes
  // by more than that would report it.
  Box("NearMiss", {0, 0, 1.02f}, {1, 1, 1});
  Box("Far", {5, 0, 0}, {1, 1, 1});
  std::array<Collider*, 8> out{};
  int n = Physics::OverlapBoxNonAlloc({0, 0, 0}, {0.5f, 0.5f, 0.5f}, out);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(out[i]->gameObject()->name());
  // Sorting removes any dependence on the order in which the colliders are reported.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Inside", "Touching"}));
}

TEST_F(QueriesTest, OutlinesCoverEveryColliderInsideItsBounds) {
  Object* box = Box("Box", {1, 2, 3}, {1, 2, 1});
  Object* ball = Object::Create("Ball");
  ball->transform().setPosition({-3, 0, 0});
  ball->AddComponent<SphereCollider>()->setRadius(0.5f);
  int lines = 0, outside = 0;
  Bounds bb = box->GetComponent<Collider>()->bounds(), sb = ball->GetComponent<Collider>()->bounds();
  // The small margin absorbs rounding in end points that lie exactly on the bounds.
  bb.Expand(0.01f);
  sb.Expand(0.01f);
  Physics::EnumerateColliderOutlines([&](const Vector3& a, const Vector3& b, const Color&) {
    ++lines;
    for (const Vector3& p : {a, b})
      if (!bb.Contains(p) && !sb.Contains(p)) ++outside;
  });
  // At least 12 segments for the box's edges and 24 for the ball, so drawing only one of the two
  // fails.
  EXPECT_GE(lines, 12 + 3 * 8);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace engine::test
