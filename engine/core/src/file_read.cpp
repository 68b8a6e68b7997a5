/*
 * Reads a whole regular file into memory under a byte limit and turns each failure into a false
 * return with a readable reason. The type and size checks use the opened descriptor, not the path,
 * so the file that was checked is the one being read.
 */
#include "engine/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace engine {

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out, std::string& reason, bool* missing,
                     LinkPolicy links) {
  if (missing) *missing = false;
  // O_NONBLOCK keeps open from hanging on a FIFO that has no writer; the S_ISREG test then turns
  // it away.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    int err = errno;
    if (missing) *missing = err == ENOENT;
    reason = err == ELOOP && links == LinkPolicy::Refuse ? "a symbolic link, not a regular file"
                                                         : fmt::format("cannot open: {}", std::strerror(err));
    return false;
  }
  auto fail = [&](std::string why) {
    ::close(fd);
    reason = std::move(why);
    return false;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  if (static_cast<uint64_t>(st.st_size) > maxBytes)
    return fail(fmt::format("{} bytes, more than the limit of {}", static_cast<uint64_t>(st.st_size), maxBytes));
  out.clear();
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(fmt::format("read failed: {}", std::strerror(errno)));
    }
    if (n == 0) break;
    // out never holds more than maxBytes, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, a read of 3 fails.
    if (static_cast<size_t>(n) > maxBytes - out.size())  // grew while being read
      return fail(fmt::format("more than the limit of {} bytes", maxBytes));
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace engine
