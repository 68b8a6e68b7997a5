/*
 * Measures how deeply brackets nest in JSON text in one pass without recursion, skipping those
 * inside strings; it does not check that the text is valid.
 */
#include "engine/core/json_limits.h"

namespace engine {

int JsonNestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Stops one past the limit, so larger depths are not exact: with limit 2, "[[[[" returns 3.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

bool JsonDepthWithin(std::string_view text, std::string& error, int limit) {
  if (JsonNestingDepth(text, limit) <= limit) return true;
  error = "nested more than " + std::to_string(limit) + " levels deep";
  return false;
}

}  // namespace engine
