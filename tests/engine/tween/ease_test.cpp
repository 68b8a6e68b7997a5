/*
 * These tests pin down the easing functions that map a time from 0 to 1 onto progress. One test
 * compares chosen points with values worked out from the formulas, and the other walks the whole
 * enum to check the ends, the clamping and the conversion to a name and back. The walk relies on
 * the curves being numbered from 0 up to Count.
 */
#include <gtest/gtest.h>

#include "engine/tween/tween.h"

namespace {

using engine::Ease;

TEST(Ease, CurveValues) {
  struct Row {
    Ease ease;
    float t, expected;
    const char* why;
  };
  // Some rows check one another: InBounce at 0.5 is 1 - 0.765625 = 0.234375, and OutBack at 0.5
  // lies as far above 1 as InBack lies below 0.
  const Row rows[] = {
      {Ease::Linear, 0.25f, 0.25f, "identity"},
      {Ease::InQuad, 0.5f, 0.25f, "t^2"},
      {Ease::OutQuad, 0.5f, 0.75f, "1-(1-t)^2"},
      {Ease::InOutQuad, 0.25f, 0.125f, "first half 2t^2"},
      {Ease::InOutQuad, 0.75f, 0.875f, "second half mirrored"},
      {Ease::InCubic, 0.5f, 0.125f, "t^3"},
      {Ease::OutCubic, 0.5f, 0.875f, "1-(1-t)^3"},
      {Ease::InOutCubic, 0.25f, 0.0625f, "first half 4t^3"},
      {Ease::InOutCubic, 0.5f, 0.5f, "midpoint"},
      {Ease::InSine, 0.5f, 0.29289322f, "1-cos(pi t/2)"},
      {Ease::OutSine, 0.5f, 0.70710678f, "sin(pi t/2)"},
      {Ease::InOutSine, 0.25f, 0.14644661f, "(1-cos(pi t))/2"},
      {Ease::InExpo, 0.5f, 0.03125f, "2^(10t-10)"},
      {Ease::OutExpo, 0.5f, 0.96875f, "1-2^(-10t)"},
      {Ease::InBack, 0.5f, -0.0876975f, "pulls back below 0 first"},
      {Ease::OutBack, 0.5f, 1.0876975f, "overshoots past 1"},
      {Ease::OutBounce, 0.5f, 0.765625f, "second bounce arc"},
      {Ease::OutBounce, 0.25f, 0.47265625f, "first arc 7.5625 t^2"},
      {Ease::InBounce, 0.5f, 0.234375f, "mirror of OutBounce"},
      {Ease::OutElastic, 0.5f, 1.015625f, "decaying oscillation above 1"},
      {Ease::InCirc, 0.6f, 0.2f, "1-sqrt(1-t^2)"},
      {Ease::OutQuart, 0.5f, 0.9375f, "1-(1-t)^4"},
      {Ease::InQuint, 0.5f, 0.03125f, "t^5"},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(engine::EaseValue(r.ease, r.t), r.expected, 2e-6f) << engine::EaseName(r.ease) << " at " << r.t
                                                                     << ": " << r.why;
}

TEST(Ease, EveryCurveStartsAtZeroEndsAtOneAndClamps) {
  for (int i = 0; i < static_cast<int>(Ease::Count); ++i) {
    auto e = static_cast<Ease>(i);
    // The ends are compared exactly, because a tween has to land on its target value with no
    // rounding left over.
    EXPECT_EQ(engine::EaseValue(e, 0.0f), 0.0f) << engine::EaseName(e);
    EXPECT_EQ(engine::EaseValue(e, 1.0f), 1.0f) << engine::EaseName(e);
    EXPECT_EQ(engine::EaseValue(e, -3.0f), 0.0f) << engine::EaseName(e);
    EXPECT_EQ(engine::EaseValue(e, 7.0f), 1.0f) << engine::EaseName(e);
    // Catches a curve that reaches 1 only through the clamp and jumps there from somewhere else.
    EXPECT_NEAR(engine::EaseValue(e, 0.9999f), 1.0f, 0.02f) << engine::EaseName(e) << ": continuous at the end";
    // Count is no curve, so a parse that reported success without writing its result would fail
    // the comparison.
    Ease parsed = Ease::Count;
    EXPECT_TRUE(engine::ParseEase(engine::EaseName(e), parsed));
    EXPECT_EQ(parsed, e);
  }
  // A name that is not known must leave the caller's value as it was.
  Ease untouched = Ease::InBack;
  EXPECT_FALSE(engine::ParseEase("OutQuadd", untouched));
  EXPECT_EQ(untouched, Ease::InBack);
}

}  // namespace
