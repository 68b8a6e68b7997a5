/*
 * Draws distinct integers by filling a pool with the whole range and removing each picked entry,
 * so memory and time grow with the range, not only with the count asked for.
 */
#include "framework/util/random_util.h"

#include "engine/core/log.h"

namespace framework {

std::vector<int> RandomUtil::GetRandomUniqueIntList(int min, int max, int length) {
  std::vector<int> result;
  if (max <= min) {
    engine::Log::Warning("RandomUtil.GetRandomUniqueIntList: empty range [{}, {})", min, max);
    return result;
  }
  int span = max - min;
  if (length < 1) length = 1;
  if (length > span) length = span;
  std::vector<int> work;
  work.reserve(span);
  for (int v = min; v < max; ++v) work.push_back(v);
  result.reserve(length);
  for (int i = 0; i < length; ++i) {
    int index = engine::Random::Range(0, static_cast<int>(work.size()));
    result.push_back(work[index]);
    // Removing the pick keeps it from being drawn again: from [3, 6), index 1 yields 4 and leaves
    // 3, 5.
    work.erase(work.begin() + index);
  }
  return result;
}

void RandomUtil::WarnCountTooLarge(int count, int size) {
  engine::Log::Warning("RandomUtil.GetRandomElements: drawn count {} exceeds the collection size {}", count, size);
}

}  // namespace framework
