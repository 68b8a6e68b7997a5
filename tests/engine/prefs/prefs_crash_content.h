// What the crash writer stores for counter value c, so that a reader can check that a file it
// loads is one whole save (every value belongs to the same c).
#pragma once

#include <string>

namespace prefs_crash {

inline constexpr int kBlobs = 4;

inline std::string BlobKey(int i) { return "blob" + std::to_string(i); }

// Sizes vary from a few bytes to ~60 KB so that saves take different times.
inline std::string Blob(int c, int i) {
  size_t len = static_cast<size_t>((c * 7919 + i * 104729) % 60000 + 1);
  return std::string(len, static_cast<char>('a' + (c + i) % 26));
}

inline float Half(int c) { return static_cast<float>(c) * 0.5f; }

}  // namespace prefs_crash
