// The cross-promotion list as the server sends it, and the names taken from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "moregames/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Log::SetEcho(false), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto d = moregames::ParseMoreGamesData(text, "<fuzz>")) {
    for (const auto& g : d->list) {
      moregames::SafePictureFileName(g.imgURL);
      moregames::IsValidPackageName(g.packageName);
      moregames::TransURLName(g.imgURL);
    }
  }
  moregames::Unescape(text);
  moregames::LocalDayOfLongDate(std::string(text));
  return 0;
}
