// Reading a whole file that comes from outside the program (the preference store, a replay, a
// cache file) without trusting what sits at its path.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// What to do when the path names a symbolic link.
enum class LinkPolicy { Follow, Refuse };

// Reads the whole regular file at `path` into `out` unless it holds more than `maxBytes`.
// The file is opened non-blocking and checked with fstat, so a FIFO or device in its place is
// refused at once ("not a regular file") instead of stalling the caller; with LinkPolicy::Refuse
// a link is refused too ("a symbolic link, not a regular file"). A file that grows past the
// limit while it is read is refused as well. On failure returns false with a short reason
// (no path in it, so callers can name the file their own way); `missing`, when given, tells
// that nothing is at the path.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out, std::string& reason,
                     bool* missing = nullptr, LinkPolicy links = LinkPolicy::Follow);

}  // namespace engine
