// Weight tables and the weighted draw.
//
// A weight table is an ordered list of (kind, weight) pairs; weights are 32-bit integers >= 0.
// The draw takes r from the shared random source's integer range [0, sum) and walks the pairs in
// stored order with half-open intervals [b, b + weight): a zero weight is never chosen, and a
// table that is empty or all zero gives the default kind.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "engine/core/random.h"

namespace framework {

template <typename T>
struct WeightObject {
  T type{};
  int32_t weight = 0;
};

class WeightObjectsUtil {
 public:
  template <typename T>
  static T GetLandTypeWithWeightList(std::span<const WeightObject<T>> weightObjects, T defaultType) {
    int32_t sum = SumWeights(weightObjects);
    return GetTypeAtDraw(weightObjects, engine::Random::Range(0, sum), defaultType);
  }

  // Sum of the weights in stored order (negative weights count as 0; saturates at INT32_MAX).
  template <typename T>
  static int32_t SumWeights(std::span<const WeightObject<T>> weightObjects) {
    int64_t sum = 0;
    for (const auto& w : weightObjects) sum += w.weight > 0 ? w.weight : 0;
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(sum);
  }

  // The kind whose interval [b, b + weight) holds the draw r; the default when none does.
  template <typename T>
  static T GetTypeAtDraw(std::span<const WeightObject<T>> weightObjects, int32_t r, T defaultType) {
    int64_t b = 0;
    for (const auto& w : weightObjects) {
      int64_t c = b + (w.weight > 0 ? w.weight : 0);
      if (b <= r && r < c) return w.type;
      b = c;
    }
    return defaultType;
  }
};

}  // namespace framework
