// Counters read back from the preference store can hold any 32-bit value: adding to them
// saturates at the int range instead of wrapping (a wrapped level number or open count is a
// plainly wrong, possibly negative value).
#pragma once

#include <climits>

namespace framework {

constexpr int SaturatingAdd(int a, int b) {
  if (b > 0 && a > INT_MAX - b) return INT_MAX;
  if (b < 0 && a < INT_MIN - b) return INT_MIN;
  return a + b;
}

}  // namespace framework
