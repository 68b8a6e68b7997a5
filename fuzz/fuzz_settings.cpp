// Settings files and --set values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"

// Merges the input as settings JSON, stores the same text raw under "a.b", then reads every key as
// string, int, float, bool and list, whatever its value looks like.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Log::SetEcho(false), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  engine::Settings s;
  s.MergeJson(text, "<fuzz>");
  s.Set("a.b", text);
  for (const std::string& k : s.Keys()) {
    s.GetString(k);
    s.GetInt(k);
    s.GetFloat(k);
    s.GetBool(k);
    s.GetStringList(k);
  }
  return 0;
}
