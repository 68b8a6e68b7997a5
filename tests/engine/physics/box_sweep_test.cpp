// The closed-form box sweep against Bullet's own sweep of the same two boxes (the conservative
// advancement its world query runs for every convex pair): contact or not, distance, normal.
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "box_sweep.h"

namespace engine::physics_detail {
namespace {

// The margin the world gives a box collider and a query box.
float MarginFor(const Vector3& half) { return std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})); }

// The margin follows from the half extents, so both sweeps get the same rounding. A half of
// {0.125, 0.3, 0.125} gives 0.2 * 0.125 = 0.025, while a 0.5 cube reaches the cap of 0.04.
AlignedBox Make(const Vector3& center, const Vector3& half) { return {center, half, MarginFor(half)}; }

// The fields after hit keep their zeros on a miss, so check hit before reading them.
struct BulletAnswer {
  bool hit = false;
  float distance = 0;
  Vector3 normal{0};
  Vector3 point{0};
};

// What btCollisionWorld::objectQuerySingle reports for a convex cast against a convex object.
BulletAnswer BulletSweep(const AlignedBox& a, const Vector3& dir, float length, const AlignedBox& b) {
  btBoxShape boxA(btVector3(a.half.x, a.half.y, a.half.z)), boxB(btVector3(b.half.x, b.half.y, b.half.z));
  // Bullet counts the margin inside the half extents: setMargin shrinks the core to match, so the
  // outer size stays and a larger margin just rounds the edges more.
  boxA.setMargin(a.margin);
  boxB.setMargin(b.margin);
  btTransform from(btQuaternion::getIdentity(), btVector3(a.center.x, a.center.y, a.center.z));
  Vector3 end = a.center + dir * length;
  btTransform to(btQuaternion::getIdentity(), btVector3(end.x, end.y, end.z));
  // The target's pose is passed as both its start and its end, so the fraction found measures the
  // moving box's travel alone.
  btTransform at(btQuaternion::getIdentity(), btVector3(b.center.x, b.center.y, b.center.z));
  btConvexCast::CastResult result;
  result.m_allowedPenetration = 0;
  result.m_fraction = 1;
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btContinuousConvexCollision cast(&boxA, &boxB, &simplex, &epa);
  BulletAnswer out;
  // A near-zero normal is turned down before normalize would divide by its length. The fraction
  // must be strictly below 1, so first contact exactly at the end of the path is a miss.
  if (!cast.calcTimeOfImpact(from, to, at, at, result) || result.m_normal.length2() <= 0.0001f ||
      !(result.m_fraction < 1))
    return out;
  result.m_normal.normalize();
  out.hit = true;
  // The fraction covers the path from start to end, so this is a true distance just when dir has
  // unit length.
  out.distance = result.m_fraction * length;
  out.normal = Vector3(result.m_normal.x(), result.m_normal.y(), result.m_normal.z());
  out.point = Vector3(result.m_hitPoint.x(), result.m_hitPoint.y(), result.m_hitPoint.z());
  return out;
}

// Given |offset| - half, the result is positive if the point is outside on some axis, zero on a
// face and negative inside, where its size is the depth below the nearest face.
float MaxOf(const Vector3& v) { return std::max({v.x, v.y, v.z}); }

// The contact point lies on the target's surface, inside the moving box's reach at the contact.
void ExpectPointOnContact(const AlignedBox& a, const Vector3& dir, const AlignedBox& b, const BoxSweepHit& h,
                          const std::string& why) {
  Vector3 rel = glm::abs(h.point - b.center);
  EXPECT_LE(MaxOf(rel - b.half), 2e-3f) << why << ": inside the target's bounds";
  // On a flat face the depth is 0, but a rounded edge or corner lies below the box's bounds, by
  // less than the margin. Hence the margin in the lower limit.
  EXPECT_GE(MaxOf(rel - b.half), -b.margin - 2e-3f) << why << ": on the target's surface";
  Vector3 reach = glm::abs(h.point - (a.center + dir * h.distance));
  EXPECT_LE(MaxOf(reach - a.half), 2e-3f) << why << ": within the moving box";
}

TEST(BoxSweep, MatchesBulletOnFacesEdgesCornersAndMisses) {
  const Vector3 down(0, -1, 0);
  const Vector3 slant = glm::normalize(Vector3(0.6f, -1, 0.3f));
  struct Row {
    const char* why;
    Vector3 from, half, dir;
    float length;
    Vector3 at, size;
  };
  // Worked distances: the first probe's bottom is at 0.9 - 0.3 = 0.6 above a top face at 0, so it
  // travels 0.6. The far-edge probe has 0.6 to the flat top too, but the cores are 0.04 apart in z
  // with margins 0.025 + 0.04, so the rounded edges meet about 0.014 later with a tilted normal.
  const Row rows[] = {
      {"a ground probe onto a land's top face", {0, 0.9f, 102}, {0.125f, 0.3f, 0.125f}, down, 2, {0, -0.25f, 110},
       {1.6f, 0.25f, 10}},
      {"a probe over the land's far edge (its rounded edge)", {0, 2.9f, 120.1f}, {0.125f, 0.3f, 0.125f}, down, 2, {0, 1.75f, 110},
       {1.6f, 0.25f, 10}},
      {"a probe over the land's corner (its rounded corner)", {1.7f, 2.9f, 120.1f}, {0.125f, 0.3f, 0.125f}, down, 2, {0, 1.75f, 110},
       {1.6f, 0.25f, 10}},
      {"a probe that ends short of the land", {0, 3.5f, 102}, {0.125f, 0.3f, 0.125f}, down, 2, {0, -0.25f, 110},
       {1.6f, 0.25f, 10}},
      {"a probe passing beside the land", {1.9f, 0.9f, 102}, {0.125f, 0.3f, 0.125f}, down, 2, {0, -0.25f, 110},
       {1.6f, 0.25f, 10}},
      {"a slanted sweep onto a gear", {-1, 2, 0}, {0.2f, 0.2f, 0.2f}, slant, 4, {0.5f, 0.4f, 0.6f},
       {0.4f, 0.4f, 0.15f}},
      {"a sideways sweep into a wall's face", {-3, 1, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, 5, {0, 1, 0},
       {0.5f, 1, 1.6f}},
      {"a sweep away from a box it touches", {0, 0.6f, 0}, {0.1f, 0.1f, 0.1f}, {0, 1, 0}, 2, {0, 0, 0},
       {1, 0.5f, 1}},
      {"a sweep into a box it touches", {0, 0.6f, 0}, {0.1f, 0.1f, 0.1f}, down, 2, {0, 0, 0}, {1, 0.5f, 1}},
      {"a thin plate met edge on", {-2, 0, 0}, {0.3f, 0.3f, 0.3f}, {1, 0, 0}, 4, {0, 0.55f, 0}, {0.01f, 0.3f, 1}},
  };
  for (const Row& r : rows) {
    AlignedBox a = Make(r.from, r.half), b = Make(r.at, r.size);
    BulletAnswer want = BulletSweep(a, r.dir, r.length, b);
    BoxSweepHit got;
    bool hit = SweepAlignedBox(a, r.dir, r.length, b, &got);
    // A disagreement ends the test here, so the checks below run just when both sweeps hit.
    ASSERT_EQ(hit, want.hit) << r.why;
    if (!hit) continue;
    EXPECT_NEAR(got.distance, want.distance, 2e-3f) << r.why;
    // A dot product of 0.999 allows about 2.6 degrees between the normals.
    EXPECT_GT(glm::dot(got.normal, want.normal), 0.999f) << r.why;
    ExpectPointOnContact(a, r.dir, b, got, r.why);
  }
}

TEST(BoxSweep, AnOverlapAtTheStartIsAContactWhicheverWayTheSweepGoes) {
  struct Row {
    const char* why;
    Vector3 from, half, dir;
    bool hit;
  };
  // The target: a land 2 x 1 x 2 around the origin.
  const Row rows[] = {
      {"wholly inside, sweeping down", {0, 0, 0}, {0.1f, 0.1f, 0.1f}, {0, -1, 0}, true},
      {"partly inside, sweeping out", {0.95f, 0, 0}, {0.1f, 0.1f, 0.1f}, {1, 0, 0}, true},
      {"partly inside, sweeping along the face it crosses", {0.95f, 0, 0}, {0.1f, 0.1f, 0.1f}, {0, -1, 0}, true},
      {"touching the top, sweeping up", {0, 0.6f, 0}, {0.1f, 0.1f, 0.1f}, {0, 1, 0}, false},
      {"touching the top, sweeping along it", {0, 0.6f, 0}, {0.1f, 0.1f, 0.1f}, {1, 0, 0}, false},
      {"half a millimetre above the top, sweeping down", {0, 0.6005f, 0}, {0.1f, 0.1f, 0.1f}, {0, -1, 0}, true},
  };
  AlignedBox land = Make(Vector3(0), {1, 0.5f, 1});
  for (const Row& r : rows) {
    BoxSweepHit h;
    ASSERT_EQ(SweepAlignedBox(Make(r.from, r.half), r.dir, 2, land, &h), r.hit) << r.why;
    // The distance must be exactly 0, even for the row that starts 0.0005 above the top: a gap
    // that small counts as touching when the sweep goes into the face.
    if (r.hit) { EXPECT_EQ(h.distance, 0.0f) << r.why; }
  }
}

TEST(BoxSweep, AgreesWithBulletOverRandomPairs) {
  // The fixed seed repeats the same pairs on each run of a build, so the pair number in a failure
  // message can be found again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-2, 2), size(0.05f, 1.5f), unit(-1, 1);
  int hits = 0, compared = 0;
  for (int i = 0; i < 3000; ++i) {
    AlignedBox b = Make(Vector3(0), {size(rng), size(rng), size(rng)});
    AlignedBox a = Make({pos(rng) * 2, pos(rng) * 2, pos(rng) * 2}, {size(rng), size(rng), size(rng)});
    // The random offset, up to 1 on each axis, turns the aim away from the target's centre, which
    // brings in edge and corner contacts and misses.
    Vector3 toward = glm::normalize(b.center - a.center + Vector3(unit(rng), unit(rng), unit(rng)));
    Vector3 dir = (i % 5 == 0) ? Vector3(0, -1, 0) : toward;  // many straight-down probes
    float length = 1 + 4 * std::fabs(unit(rng));
    std::string why = "pair " + std::to_string(i);
    BoxSweepHit got;
    bool hit = SweepAlignedBox(a, dir, length, b, &got);
    // A grazing pass (the answer flips when the target grows or shrinks by 2 mm) is either answer.
    AlignedBox grown = b, shrunk = b;
    // Only the half extents change; the margin stays as Make set it. The smallest half, 0.05,
    // shrinks to 0.048, still well above its margin of 0.01.
    grown.half += 2e-3f;
    shrunk.half -= 2e-3f;
    BoxSweepHit ignored;
    bool grazing = SweepAlignedBox(a, dir, length, grown, &ignored) != SweepAlignedBox(a, dir, length, shrunk, &ignored);
    BulletAnswer want = BulletSweep(a, dir, length, b);
    // Starts in contact are skipped when either sweep reports distance 0; the test above checks
    // that case by itself. Skipped pairs do not count as compared.
    if (grazing || (want.hit && want.distance == 0) || (hit && got.distance == 0)) continue;  // see below
    ++compared;
    ASSERT_EQ(hit, want.hit) << why;
    if (!hit) continue;
    ++hits;
    EXPECT_NEAR(got.distance, want.distance, 2e-3f) << why;
    EXPECT_GT(glm::dot(got.normal, want.normal), 0.995f) << why;
    ExpectPointOnContact(a, dir, b, got, why);
  }
  // These floors keep the skips from hollowing out the test: at most 499 of the 3000 pairs may be
  // left out.
  EXPECT_GT(compared, 2500);
  EXPECT_GT(hits, 1000) << "most of them meet";
}

}  // namespace
}  // namespace engine::physics_detail
