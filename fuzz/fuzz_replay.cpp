// Input replay files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/input/replay.h"

// Parses each input into a fresh Replay, so no replay object carries over between calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Replay r;
  std::string error;
  r.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "0.3.0", error);
  return 0;
}
