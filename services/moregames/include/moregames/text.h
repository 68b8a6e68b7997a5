// Text steps of the cross-promotion service, kept free of the engine so they are easy to check:
// the list document's compaction and unescaping, its parsing with limits, the cache name of a
// picture address and its safety check, and the validation of store package names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GameItem {
  std::string appid;        // carried, not used
  std::string packageName;  // store package opened on a click
  std::string imgURL;       // relative to SEVER_URL, or absolute when it contains "http"
  std::string name;         // optional: the game's name shown under its tile
};

// The name shown under a game's tile: its "name", or else the last part of its package name with
// a capital first letter ("com.maker.towerhop" gives "Towerhop").
std::string DisplayName(const GameItem& item);

struct MoreGamesData {
  int updateTime = 0;            // version stamp of the list
  std::vector<GameItem> list;    // server order
};

namespace moregames {

// Limits applied to everything that comes from the server.
constexpr size_t kMaxListBytes = 1u << 20;       // the list document
constexpr size_t kMaxPictureBytes = 4u << 20;    // one picture
constexpr size_t kMaxItems = 256;                // games kept from one list
constexpr size_t kMaxFieldLength = 2048;         // one string member of an item
constexpr size_t kMaxCacheNameLength = 100;      // a picture's cache file name
constexpr size_t kMaxPackageNameLength = 255;

// Removes every carriage return, line feed, tab and space, in that order.
std::string TransStr(std::string_view str);
// Resolves backslash escapes (\uXXXX with surrogate pairs to UTF-8, \n \r \t \b \f \/ \\ \").
// An unknown or cut-short escape is kept as it stands.
std::string Unescape(std::string_view str);
// The last path segment of an address, cut at the first '?' unless that is its first character.
std::string TransURLName(std::string_view fileName);
// `name` when it is safe as a file name in the pictures' cache folder, otherwise nullopt: 1..100
// characters of [A-Za-z0-9._-], not starting with '.' (so never "." or ".."). Any extension or
// none: the pictures have a folder of their own, so no name can replace the list, the preference
// store or the settings.
std::optional<std::string> SafePictureFileName(std::string_view name);
// Parses the list document; nullopt (with a log line naming `source`) for text that is not a
// JSON object. Members of the wrong type keep their defaults; items past kMaxItems and strings
// longer than kMaxFieldLength are dropped with a log line.
std::optional<MoreGamesData> ParseMoreGamesData(std::string_view text, std::string_view source);
// Two or more dot-separated segments, each a letter followed by letters, digits or '_'; at most
// 255 characters.
bool IsValidPackageName(std::string_view name);
// The local date of `epochMs` in long form, e.g. "Tuesday, December 22, 2026" (English names
// whatever the process locale, so the stored text always reads back).
std::string LongDateString(int64_t epochMs);
// The local day number (as engine::Clock::LocalDay counts) of a long-form date; nullopt for any
// other text, including dates that do not exist.
std::optional<int64_t> LocalDayOfLongDate(const std::string& text);

}  // namespace moregames
