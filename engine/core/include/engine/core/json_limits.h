// Limits every reader of outside or content JSON applies before parsing. The parser and the
// code that walks a parsed document recurse once per level of nesting, so text nested deeper
// than any file of ours needs (content peaks at about 20 levels) is refused up front, with the
// reason, instead of exhausting the stack.
#pragma once

#include <string>
#include <string_view>

namespace engine {

constexpr int kMaxJsonDepth = 128;

// The deepest bracket nesting of `text` outside string literals, counting stops past `limit`
// (so the scan is linear and cheap for any input).
int JsonNestingDepth(std::string_view text, int limit = kMaxJsonDepth);

// True when `text` nests at most `limit` deep; otherwise false with `error` saying so.
bool JsonDepthWithin(std::string_view text, std::string& error, int limit = kMaxJsonDepth);

}  // namespace engine
