// Serializable (min, max) ranges with interpolation by a factor clamped to [0, 1].
//
// RangeInteger interpolates on the integers converted to float and returns a float; callers
// that need a count truncate it toward zero.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace framework {

struct RangeFloat {
  float min = 0;
  float max = 0;
  RangeFloat() = default;
  RangeFloat(float minValue, float maxValue) : min(minValue), max(maxValue) {}
  float Lerp(float t) const { return min + (max - min) * engine::Mathf::Clamp01(t); }
  static void Reflect(engine::StructBuilder<RangeFloat>& b) { b.Field("min", &RangeFloat::min).Field("max", &RangeFloat::max); }
};

struct RangeInteger {
  int32_t min = 0;
  int32_t max = 0;
  RangeInteger() = default;
  RangeInteger(int32_t minValue, int32_t maxValue) : min(minValue), max(maxValue) {}
  float Lerp(float t) const {
    return static_cast<float>(min) + (static_cast<float>(max) - static_cast<float>(min)) * engine::Mathf::Clamp01(t);
  }
  static void Reflect(engine::StructBuilder<RangeInteger>& b) {
    b.Field("min", &RangeInteger::min).Field("max", &RangeInteger::max);
  }
};

struct RangeVector3 {
  engine::Vector3 min{0};
  engine::Vector3 max{0};
  RangeVector3() = default;
  RangeVector3(const engine::Vector3& minValue, const engine::Vector3& maxValue) : min(minValue), max(maxValue) {}
  engine::Vector3 Lerp(float t) const { return min + (max - min) * engine::Mathf::Clamp01(t); }
  static void Reflect(engine::StructBuilder<RangeVector3>& b) {
    b.Field("min", &RangeVector3::min).Field("max", &RangeVector3::max);
  }
};

}  // namespace framework
