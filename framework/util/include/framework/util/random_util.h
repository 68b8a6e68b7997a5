// Random sign and draws without replacement, on the engine's shared random source.
#pragma once

#include <span>
#include <vector>

#include "engine/core/random.h"

namespace framework {

class RandomUtil {
 public:
  // +1 when the random value is greater than 0.5, else -1 (exactly 0.5 gives -1).
  static float sign() { return SignOf(engine::Random::value()); }
  static float SignOf(float randomValue) { return randomValue > 0.5f ? 1.0f : -1.0f; }

  // `length` distinct integers of [min, max) in draw order; `length` is clamped to
  // [1, max - min]. With max <= min the result is empty (and a warning is logged).
  static std::vector<int> GetRandomUniqueIntList(int min, int max, int length);

  // A random count drawn from [min, max) of distinct elements of `collection`, in draw order.
  // A count above the collection's size is cut to the size (and logged).
  template <typename T>
  static std::vector<T> GetRandomElements(std::span<const T> collection, int min, int max) {
    int count = engine::Random::Range(min, max);
    if (count > static_cast<int>(collection.size())) {
      WarnCountTooLarge(count, static_cast<int>(collection.size()));
      count = static_cast<int>(collection.size());
    }
    std::vector<T> work(collection.begin(), collection.end());
    std::vector<T> result;
    result.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
      int index = engine::Random::Range(0, static_cast<int>(work.size()));
      result.push_back(work[index]);
      work.erase(work.begin() + index);
    }
    return result;
  }

 private:
  static void WarnCountTooLarge(int count, int size);
};

}  // namespace framework
