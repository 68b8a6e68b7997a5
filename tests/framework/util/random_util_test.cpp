/*
 * Checks weighted draws, unique random lists, random signs and clamped ranges. Rules that depend
 * on one number are tested by passing that number in directly, without any randomness. The other
 * tests seed the shared engine::Random first, so each run repeats the same sequence, and then draw
 * often enough for every outcome to turn up. Tests that provoke a log line announce it with
 * ExpectLog before making the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "engine/core/random.h"
#include "framework/util/random_util.h"
#include "framework/util/range.h"
#include "framework/util/weight_objects_util.h"
#include "test_log.h"

namespace {

using namespace framework;

// The values count up from 0 and index the seven counters of the frequency test, so a new kind
// needs a larger array there. Default appears in no table, which makes a fallback result
// recognisable.
enum class Kind { Default, Woman, Rose, Food, A, B, C };

struct DrawCase {
  // The drawn number, handed straight to GetTypeAtDraw so that interval edges can be hit exactly.
  int r;
  Kind expected;
  const char* why;
};

// The weights 100, 50 and 50 give the intervals [0, 100), [100, 150) and [150, 200). A draw of 149
// is past the first sum, 100, but below the second, 150, so it yields Rose.
TEST(WeightObjectsUtil, DrawFallsInHalfOpenIntervalsInStoredOrder) {
  const std::array<WeightObject<Kind>, 3> table{{{Kind::Woman, 100}, {Kind::Rose, 50}, {Kind::Food, 50}}};
  const DrawCase cases[] = {
      {0, Kind::Woman, "lower bound of the first interval is included"},
      {99, Kind::Woman, "last value of the first interval"},
      {100, Kind::Rose, "upper bound of an interval belongs to the next pair"},
      {149, Kind::Rose, "last value of the second interval"},
      {150, Kind::Food, "third interval starts at the running sum"},
      {199, Kind::Food, "last drawable value"},
      {200, Kind::Default, "beyond the sum: no pair matches"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WeightObjectsUtil::GetTypeAtDraw<Kind>(table, c.r, Kind::Default), c.expected) << c.why;
}

TEST(WeightObjectsUtil, ZeroWeightsAndEmptyTables) {
  // B would own [100, 100), which contains no number, so a draw of 100 goes on to C.
  const std::array<WeightObject<Kind>, 3> gap{{{Kind::A, 100}, {Kind::B, 0}, {Kind::C, 100}}};
  EXPECT_EQ(WeightObjectsUtil::GetTypeAtDraw<Kind>(gap, 100, Kind::Default), Kind::C) << "zero-weight pair is skipped";

  const std::array<WeightObject<Kind>, 2> zeros{{{Kind::A, 0}, {Kind::B, 0}}};
  const std::span<const WeightObject<Kind>> empty;
  engine::Random::InitState(7);
  // With a total weight of 0 there is nothing to draw, and the caller's fallback comes back each
  // time. Two different fallbacks show that it is the argument that is returned and not a fixed
  // kind.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(WeightObjectsUtil::GetLandTypeWithWeightList<Kind>(zeros, Kind::Food), Kind::Food);
    EXPECT_EQ(WeightObjectsUtil::GetLandTypeWithWeightList<Kind>(empty, Kind::Rose), Kind::Rose);
  }
}

TEST(WeightObjectsUtil, DrawFrequenciesFollowTheWeights) {
  const std::array<WeightObject<Kind>, 4> table{{{Kind::Woman, 100}, {Kind::B, 0}, {Kind::Rose, 50}, {Kind::Food, 50}}};
  engine::Random::InitState(2024);
  int counts[7] = {};
  const int n = 40000;
  for (int i = 0; i < n; ++i) ++counts[static_cast<int>(WeightObjectsUtil::GetLandTypeWithWeightList<Kind>(table, Kind::Default))];
  EXPECT_NEAR(counts[static_cast<int>(Kind::Woman)] / double(n), 0.50, 0.015);
  EXPECT_NEAR(counts[static_cast<int>(Kind::Rose)] / double(n), 0.25, 0.015);
  EXPECT_NEAR(counts[static_cast<int>(Kind::Food)] / double(n), 0.25, 0.015);
  EXPECT_EQ(counts[static_cast<int>(Kind::B)], 0);
  // Default must stay at 0: with a positive total, a draw has to fall inside one of the intervals.
  EXPECT_EQ(counts[static_cast<int>(Kind::Default)], 0);
}

// The range is half open, so [0, 5) holds five values and a length of 9 is cut to 5. At the other
// end a length of 0 is raised to 1. Only an empty range such as [4, 4) gives an empty list,
// together with the log line expected here.
TEST(RandomUtil, UniqueIntListClampsLengthAndNeverRepeats) {
  engine::test::ExpectLog("RandomUtil.GetRandomUniqueIntList: empty range [4, 4)");
  struct Case {
    int min, max, length;
    size_t expectedSize;
    const char* why;
  } cases[] = {
      {0, 5, 9, 5, "length above the range is cut to the range"},
      {0, 5, 0, 1, "length 0 still gives one value"},
      {-3, 7, 4, 4, "length inside the range is kept; negative min"},
      {10, 11, 3, 1, "a range of one value"},
  };
  engine::Random::InitState(99);
  for (const auto& c : cases) {
    for (int rep = 0; rep < 50; ++rep) {
      auto v = RandomUtil::GetRandomUniqueIntList(c.min, c.max, c.length);
      ASSERT_EQ(v.size(), c.expectedSize) << c.why;
      // A set drops duplicates, so equal sizes prove that no value came up twice.
      std::set<int> s(v.begin(), v.end());
      EXPECT_EQ(s.size(), v.size()) << c.why;
      for (int x : v) EXPECT_TRUE(x >= c.min && x < c.max) << c.why;
    }
  }
  EXPECT_TRUE(RandomUtil::GetRandomUniqueIntList(4, 4, 2).empty()) << "empty range: empty result, no crash";
}

TEST(RandomUtil, UniqueIntListReachesEveryOrder) {
  engine::Random::InitState(5);
  std::set<std::vector<int>> orders;
  // 600 draws over 6 orders average 100 each, so a missing order points to a biased shuffle and
  // not to bad luck.
  for (int i = 0; i < 600; ++i) orders.insert(RandomUtil::GetRandomUniqueIntList(0, 3, 3));
  EXPECT_EQ(orders.size(), 6u) << "all 3! permutations appear";
}

TEST(RandomUtil, RandomElementsAreDistinctMembersOfDrawnCount) {
  engine::test::ExpectLog("RandomUtil.GetRandomElements: drawn count 9 exceeds the collection size 5");
  const std::vector<std::string> pool{"a", "b", "c", "d", "e"};
  engine::Random::InitState(11);
  std::set<size_t> sizes;
  for (int i = 0; i < 200; ++i) {
    // The count itself is drawn from [2, 5), so lists of 2, 3 or 4 elements are expected and 5
    // must not occur.
    auto v = RandomUtil::GetRandomElements<std::string>(pool, 2, 5);
    sizes.insert(v.size());
    std::set<std::string> s(v.begin(), v.end());
    EXPECT_EQ(s.size(), v.size());
    for (auto& e : v) EXPECT_NE(std::find(pool.begin(), pool.end(), e), pool.end());
  }
  EXPECT_EQ(sizes, (std::set<size_t>{2, 3, 4})) << "count drawn from [2, 5), max excluded";
  // [9, 10) can only draw 9, which forces the case of asking for more than the pool's five
  // elements; this call produces the expected log line.
  EXPECT_EQ(RandomUtil::GetRandomElements<std::string>(pool, 9, 10).size(), pool.size()) << "count cut to the size";
}

TEST(RandomUtil, SignIsMinusOneAtExactlyHalf) {
  EXPECT_EQ(RandomUtil::SignOf(0.5f), -1.0f);
  EXPECT_EQ(RandomUtil::SignOf(0.0f), -1.0f);
  // The nearest float to this literal is still above 0.5, so it probes the positive side right
  // next to the limit.
  EXPECT_EQ(RandomUtil::SignOf(0.500001f), 1.0f);
  EXPECT_EQ(RandomUtil::SignOf(1.0f), 1.0f);
  engine::Random::InitState(3);
  std::set<float> seen;
  for (int i = 0; i < 100; ++i) seen.insert(RandomUtil::sign());
  EXPECT_EQ(seen, (std::set<float>{-1.0f, 1.0f}));
}

// The factor is limited to 0..1 before mixing. Without that, 1.5 would give 2 + 1.5 * 2 = 5 for
// the float range instead of its maximum 4.
TEST(Ranges, LerpClampsTheFactor) {
  struct Case {
    float t, floatExpected, intExpected;
    const char* why;
  } cases[] = {
      {0.5f, 3.0f, 7.5f, "midpoint; the integer range gives a float"},
      {1.5f, 4.0f, 10.0f, "factor above 1 clamps to max"},
      {-1.0f, 2.0f, 5.0f, "factor below 0 clamps to min"},
      {1.0f, 4.0f, 10.0f, "factor 1 is max"},
  };
  RangeFloat f(2, 4);
  RangeInteger i(5, 10);
  RangeVector3 v({0, 2, -4}, {2, 4, 4});
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(f.Lerp(c.t), c.floatExpected) << c.why;
    // Halfway between 5 and 10 is 7.5; the result must not be rounded to a whole number.
    EXPECT_FLOAT_EQ(i.Lerp(c.t), c.intExpected) << c.why;
  }
  // Each axis is mixed separately: 0 + 0.25 * 2 = 0.5, 2 + 0.25 * 2 = 2.5 and -4 + 0.25 * 8 = -2.
  EXPECT_EQ(v.Lerp(0.25f), engine::Vector3(0.5f, 2.5f, -2.0f));
  EXPECT_EQ(v.Lerp(7.0f), v.max);
}

}  // namespace
