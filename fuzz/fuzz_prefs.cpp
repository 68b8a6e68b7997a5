// The preference file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

// Feeds the raw bytes to the preference parser with their explicit length, so embedded zero bytes
// reach it too; log echo is switched off once, on the first call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Log::SetEcho(false), true);
  (void)quiet;
  std::map<std::string, engine::PrefsStore::Value, std::less<>> out;
  std::string reason;
  std::vector<std::string> dropped;
  engine::PrefsStore::Parse(std::string_view(reinterpret_cast<const char*>(data), size), out, reason, &dropped);
  return 0;
}
