/*
 * Drives particle systems through Simulate, or through world frames, and checks counts, lifetimes,
 * clamping, parent and child control, and repeatability. SpawnSystem wraps a fragment of JSON
 * fields into an object with a fixed seed, so each test states only the settings it is about.
 * Play, Stop and Simulate act on child systems too unless told otherwise, and the tests read the
 * outcome from particleCount, isPlaying and isEmitting.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/particles.h"
#include "render_test_util.h"
#include "test_log.h"

namespace engine {
namespace {

// The fragments are spliced into the text as they are, and the separating commas are added here
// only when a fragment is not empty. Callers must therefore pass fields without a leading or
// trailing comma. A refused spawn gives a null result.
ParticleSystem* SpawnSystem(test::RenderWorld& rw, const std::string& fields, const std::string& children = "") {
  std::string json = R"({"name": "Fx", "components": [{"type": "ParticleSystem", "seed": 7)" +
                     (fields.empty() ? std::string() : ", " + fields) + "}]" +
                     (children.empty() ? std::string() : ", \"children\": [" + children + "]") + "}";
  Object* o = rw.Spawn(json);
  return o ? o->GetComponent<ParticleSystem>() : nullptr;
}

TEST(ParticleSystem, BurstsRatesAndCaps) {
  struct Case {
    const char* fields;
    float simulate;
    int expected;
    const char* why;
  } cases[] = {
      {R"("bursts": [{"time": 0, "count": 30}], "startLifetime": 2)", 0.01f, 30, "a burst at time 0"},
      {R"("bursts": [{"time": 0, "count": 30}, {"time": 0.5, "count": 5}], "startLifetime": 2)", 0.49f, 30, "second burst not yet"},
      {R"("bursts": [{"time": 0, "count": 30}, {"time": 0.5, "count": 5}], "startLifetime": 2)", 0.51f, 35, "second burst due"},
      {R"("rateOverTime": 50, "startLifetime": 5, "duration": 2)", 1.0f, 50, "continuous emission"},
      {R"("rateOverTime": 50, "startLifetime": 5, "duration": 2, "maxParticles": 20)", 1.0f, 20, "capped by maxParticles"},
      {R"("rateOverTime": 50, "startLifetime": 0.5, "duration": 2, "loop": true)", 1.5f, 25, "steady state: rate x lifetime"},
      {R"("bursts": [{"time": 0, "count": 10}], "startLifetime": 0.3, "duration": 0.5, "loop": true)", 1.1f, 10, "loop repeats the burst"},
      {R"("bursts": [{"time": 0, "count": 10}], "startLifetime": 0.3, "duration": 0.5)", 1.1f, 0, "one cycle, then all dead"},
  };
  // In the steady case, 50 per second x 0.5 s of life leaves 25 alive. In the looping burst, at
  // 1.1 s the burst from 0.5 s died at 0.8 s and the one from 1.0 s is alive, so 10 remain.
  for (auto& c : cases) {
    test::RenderWorld rw;
    ParticleSystem* ps = SpawnSystem(rw, std::string(c.fields) + R"(, "playOnAwake": false)");
    ASSERT_NE(ps, nullptr) << c.why;
    ps->Simulate(c.simulate, true, true);
    // The tolerance of one particle allows for an emission or a death falling on either side of
    // the last step.
    EXPECT_NEAR(ps->particleCount(), c.expected, 1) << c.why;
  }
}

// Content numbers that can only be mistakes are clamped with a warning instead of costing
// seconds of emission work or gigabytes of particles.
TEST(ParticleSystem, AbsurdCountsAreClampedAndLogged) {
  engine::test::ExpectLog("ParticleSystem Fx: maxParticles 2147483647 clamped to 10000");
  engine::test::ExpectLog("ParticleSystem Fx: burst count 2147483647 clamped to 10000");
  engine::test::ExpectLog("ParticleSystem Fx: rateOverTime 1e+30 clamped to 10000");
  struct Case {
    const char* fields;
    int maxCount;
    const char* why;
  } cases[] = {
      {R"("bursts": [{"time": 0, "count": 2147483647}], "maxParticles": 2147483647)", 10000, "burst of 2^31"},
      {R"("rateOverTime": 1e30, "maxParticles": 2147483647, "duration": 5)", 10000, "rate of 1e30 per second"},
      {R"("bursts": [{"time": 0, "count": 2147483647}], "maxParticles": 50)", 50, "burst capped by maxParticles"},
  };
  for (auto& c : cases) {
    test::RenderWorld rw;
    // The count is taken before the spawn so that a clamp logged while loading is seen as well as
    // one logged while simulating.
    int warnings = Log::Count(LogType::Warning);
    ParticleSystem* ps = SpawnSystem(rw, std::string(c.fields) + R"(, "startLifetime": 5)");
    ASSERT_NE(ps, nullptr) << c.why;
    ps->Simulate(1.0f);
    // In the last case maxParticles is a reasonable 50, so only the burst count is clamped, to
    // 10000, and the cap then cuts it to 50.
    EXPECT_LE(ps->particleCount(), c.maxCount) << c.why;
    // A clamp must still leave a working effect, so dropping the emission altogether would fail
    // here.
    EXPECT_GT(ps->particleCount(), 0) << c.why;
    EXPECT_GT(Log::Count(LogType::Warning), warnings) << c.why << ": the clamp is logged";
  }
}

TEST(ParticleSystem, LifecycleOfABurst) {
  test::RenderWorld rw;
  ParticleSystem* ps = SpawnSystem(rw, R"("bursts": [{"time": 0, "count": 12}], "startLifetime": 0.5, "duration": 0.2,
      "startSpeed": 4, "gravityModifier": 1, "startColor": [1, 0, 0, 1], "endColor": [1, 1, 0, 0], "endSizeFactor": 3)");
  ASSERT_NE(ps, nullptr);
  EXPECT_TRUE(ps->isPlaying()) << "playOnAwake";
  rw.world.Frames(1);  // 0.02 s
  EXPECT_EQ(ps->particleCount(), 12);
  rw.world.Frames(10);  // 0.22 s
  ASSERT_EQ(ps->particleCount(), 12);
  const Particle& p = ps->particles()[0];
  // By now 0.22 s of the 0.5 s lifetime has passed, about 44%. A linear blend would put green near
  // 0.44 and alpha near 0.56, and the limits leave room around both.
  EXPECT_GT(p.size, ps->m_startSize) << "size grows over life";
  EXPECT_GT(p.color.g, 0.2f) << "colour moves towards the end colour";
  EXPECT_LT(p.color.a, 0.8f);
  EXPECT_GT(Vec3::Distance(p.position, ps->transform()->position()), 0.3f) << "particles move";
  // Emission and playback end separately: 0.22 s is past the 0.2 s duration but short of the 0.5 s
  // lifetime.
  EXPECT_FALSE(ps->isEmitting()) << "one cycle of 0.2 s is over";
  EXPECT_TRUE(ps->isPlaying()) << "still playing while particles live";
  // This brings the total to 31 frames, or 0.62 s, so the whole burst has outlived its 0.5 s.
  rw.world.Frames(20);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  ps->Play();
  rw.world.Frames(1);
  EXPECT_EQ(ps->particleCount(), 12) << "Play after the end starts a new cycle";
  // The particles are still young here, so the zero count comes from the clearing stop and not
  // from their age.
  ps->Stop(true, true);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
}

TEST(ParticleSystem, ChildrenFollowTheParent) {
  test::RenderWorld rw;
  ParticleSystem* ps = SpawnSystem(rw, R"("playOnAwake": false, "bursts": [{"time": 0, "count": 5}], "startLifetime": 1)",
                                   R"({"name": "Sparks", "components": [{"type": "ParticleSystem", "playOnAwake": false,
                                       "bursts": [{"time": 0, "count": 8}], "startLifetime": 1}]})");
  ASSERT_NE(ps, nullptr);
  auto* child = ps->transform()->Find("Sparks")->gameObject()->GetComponent<ParticleSystem>();
  EXPECT_FALSE(child->isPlaying());
  ps->Play();
  EXPECT_TRUE(child->isPlaying());
  rw.world.Frames(1);
  EXPECT_EQ(child->particleCount(), 8);
  ps->Stop(true, true);
  EXPECT_EQ(child->particleCount(), 0);
  // Both systems were stopped and emptied above, so the counts of 5 and 8 show that Simulate runs
  // the child's burst as well.
  ps->Simulate(0.1f, true, true);
  EXPECT_EQ(ps->particleCount(), 5);
  EXPECT_EQ(child->particleCount(), 8);
  ps->Play(false);
  ps->Stop(false, true);
  EXPECT_EQ(child->particleCount(), 8) << "withChildren = false leaves the child alone";
}

TEST(ParticleSystem, SameSeedSameParticles) {
  // Each run builds its own world, so the seed and the settings are all the two runs share.
  auto run = [] {
    test::RenderWorld rw;
    ParticleSystem* ps = SpawnSystem(rw, R"("rateOverTime": 30, "shapeRadius": 0.5, "shapeAngle": 60, "gravityModifier": 0.5)");
    ps->Simulate(0.7f);
    std::vector<Vector3> out;
    for (auto& p : ps->particles()) out.push_back(p.position);
    return out;
  };
  auto a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  // Without this check, two empty runs would pass the loop below with nothing compared.
  ASSERT_FALSE(a.empty());
  // The comparison is exact, not approximate, because equal seeds and equal steps must repeat the
  // same arithmetic.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
}

}  // namespace
}  // namespace engine
