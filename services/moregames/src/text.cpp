/*
 * Turns outside text into checked values: a downloaded game list, escaped strings, picture URLs,
 * package names and long dates. The list parser tests size and nesting before it builds a JSON
 * tree, then drops bad entries one by one instead of refusing the whole list. Refused input comes
 * back as nullopt or false, while the plain converters return some string for whatever they are
 * given. The date writer and the date reader share one format and the same month table, so a
 * change to one needs the other. No function keeps state between calls.
 */
#include "moregames/text.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <climits>
#include <cstdint>

#include <ctime>
#include <sstream>

#include "engine/core/json_limits.h"
#include "engine/core/log.h"

namespace moregames {

// Removes these four characters wherever they stand, not only at the ends: "a b\n" becomes "ab".
std::string TransStr(std::string_view str) {
  std::string s(str);
  for (char c : {'\r', '\n', '\t', ' '}) std::erase(s, c);
  return s;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The 4 hex digits at s[i..i+3], or -1.
int Hex4(std::string_view s, size_t i) {
  // Rejects an escape cut off by the end of the text, so the loop below never reads past it.
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int h = HexValue(s[i + k]);
    if (h < 0) return -1;
    // Each digit moves the earlier ones up by 16: "00e9" goes 0, 0, 14, 233. Four digits reach at
    // most 0xFFFF.
    v = v * 16 + h;
  }
  return v;
}
// Picks the shortest UTF-8 form by the size of cp: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC.
// Surrogates are not tested here; Unescape replaces them before calling.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

// Decodes JSON-style escapes in one pass. Malformed or unknown escapes are copied as they stand,
// so no input fails.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A backslash that ends the text has nothing to escape and is kept.
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    char e = s[i + 1];
    switch (e) {
      // These continue the for loop, not the switch, which skips the fallback at the bottom. The
      // extra ++i steps over the escape letter.
      case 'n': out += '\n'; ++i; continue;
      case 'r': out += '\r'; ++i; continue;
      case 't': out += '\t'; ++i; continue;
      case 'b': out += '\b'; ++i; continue;
      case 'f': out += '\f'; ++i; continue;
      case '/': out += '/'; ++i; continue;
      case '\\': out += '\\'; ++i; continue;
      case '"': out += '"'; ++i; continue;
      case 'u': {
        int hi = Hex4(s, i + 2);
        // Leaves only the switch, so the backslash is copied below and the "u" follows as ordinary
        // text.
        if (hi < 0) break;
        uint32_t cp = static_cast<uint32_t>(hi);
        size_t used = 6;
        if (hi >= 0xD800 && hi <= 0xDBFF && i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u') {
          int lo = Hex4(s, i + 8);
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((static_cast<uint32_t>(hi) - 0xD800) << 10) + (static_cast<uint32_t>(lo) - 0xDC00);
            used = 12;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
        AppendUtf8(out, cp);
        // One less than the escape's length, because the loop's own ++i adds the last step.
        i += used - 1;
        continue;
      }
      default: break;
    }
    out += c;  // unknown escape: keep the backslash; the next character follows as is
  }
  return out;
}

// Takes what follows the last slash and cuts the query: "pics/rose.png?v=2" gives "rose.png". Text
// ending in a slash gives an empty string, and a leading '?' is not cut. The characters are not
// checked here.
std::string TransURLName(std::string_view fileName) {
  std::string_view s = fileName;
  auto slash = s.rfind('/');
  if (slash != std::string_view::npos) s = s.substr(slash + 1);
  auto q = s.find('?');
  if (q != std::string_view::npos && q > 0) s = s.substr(0, q);
  return std::string(s);
}

std::optional<std::string> SafePictureFileName(std::string_view name) {
  // The leading dot rule shuts out "." and "..", and the character list below has no path
  // separators.
  if (name.empty() || name.size() > kMaxCacheNameLength || name[0] == '.') return std::nullopt;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return std::nullopt;
  }
  return std::string(name);
}

// Returns nullopt when the text as a whole is refused. An object whose "list" is missing or no
// array still gives data, with no games in it.
std::optional<MoreGamesData> ParseMoreGamesData(std::string_view text, std::string_view source) {
  if (text.size() > kMaxListBytes) {
    engine::Log::Warning("moregames: list {} refused: {} bytes (limit {})", source, text.size(), kMaxListBytes);
    return std::nullopt;
  }
  std::string why;
  if (!engine::JsonDepthWithin(text, why)) {
    engine::Log::Warning("moregames: list {} refused: {}", source, why);
    return std::nullopt;
  }
  // The last two arguments mean no callback and no exceptions: a syntax error yields a discarded
  // value, tested next.
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    engine::Log::Warning("moregames: list {} is not a JSON object; ignored", source);
    return std::nullopt;
  }
  MoreGamesData data;
  if (auto it = j.find("updateTime"); it != j.end()) {
    // The range is tested before get<int>(), which would narrow a larger number without a word.
    // 2147483648 fails here and the field keeps its default.
    if (it->is_number_integer() && *it >= INT32_MIN && *it <= INT32_MAX) data.updateTime = it->get<int>();
    else engine::Log::Warning("moregames: list {}: updateTime is not a 32-bit integer; 0 used", source);
  }
  auto it = j.find("list");
  if (it == j.end()) return data;
  if (!it->is_array()) {
    engine::Log::Warning("moregames: list {}: \"list\" is not an array; no games", source);
    return data;
  }
  if (it->size() > kMaxItems)
    engine::Log::Warning("moregames: list {}: {} games, only the first {} kept", source, it->size(), kMaxItems);
  for (const auto& e : *it) {
    // Counts entries kept, not entries seen, so skipped ones do not use up places.
    if (data.list.size() >= kMaxItems) break;
    if (!e.is_object()) {
      engine::Log::Warning("moregames: list {}: an entry that is not an object skipped", source);
      continue;
    }
    GameItem item;
    bool tooLong = false;
    // A missing or non-string member leaves its field empty and the entry stays; one that is too
    // long condemns the whole entry.
    auto read = [&](const char* key, std::string& out) {
      auto m = e.find(key);
      if (m == e.end() || !m->is_string()) return;
      const auto& v = m->get_ref<const std::string&>();
      if (v.size() > kMaxFieldLength) tooLong = true;
      else out = v;
    };
    read("appid", item.appid);
    read("packageName", item.packageName);
    read("imgURL", item.imgURL);
    read("name", item.name);
    if (tooLong) {
      engine::Log::Warning("moregames: list {}: an entry with a member over {} characters skipped", source,
                           kMaxFieldLength);
      continue;
    }
    data.list.push_back(std::move(item));
  }
  return data;
}

// Asks for at least two dot-separated segments, each starting with a letter: "com.rose" passes,
// "rose" and "com.1a" do not.
bool IsValidPackageName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPackageNameLength) return false;
  int segments = 0;
  size_t i = 0;
  // The <= gives a trailing dot one more, empty segment, which is refused: in "a.b." i reaches 4,
  // the size. Without such a dot, i ends at size + 1.
  while (i <= name.size()) {
    size_t end = name.find('.', i);
    if (end == std::string_view::npos) end = name.size();
    std::string_view seg = name.substr(i, end - i);
    if (seg.empty()) return false;
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(seg[0])) return false;
    for (char c : seg)
      if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    ++segments;
    i = end + 1;
  }
  return segments >= 2;
}

namespace {
constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day within the March-based year: March 1 gives 0, April 1 gives 31, February 1 gives 337.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days. For 1970-01-01, 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}
}  // namespace

// Uses the device's local time zone; in UTC, 0 gives "Thursday, January 1, 1970".
std::string LongDateString(int64_t epochMs) {
  std::time_t t = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::ostringstream ss;
  ss << kWeekdays[tm.tm_wday % 7] << ", " << kMonths[tm.tm_mon % 12] << ' ' << tm.tm_mday << ", " << tm.tm_year + 1900;
  return ss.str();
}

// Reads the form LongDateString writes and returns its day number, with no time zone applied:
// "Thursday, January 1, 1970" gives 0. The weekday needs its comma, but its name is not compared
// with the date.
std::optional<int64_t> LocalDayOfLongDate(const std::string& text) {
  if (text.size() > 64) return std::nullopt;
  std::istringstream ss(text);
  std::string weekday, month, dayText, yearText;
  if (!(ss >> weekday >> month >> dayText >> yearText)) return std::nullopt;
  std::string rest;
  if (ss >> rest) return std::nullopt;
  if (weekday.empty() || weekday.back() != ',' || dayText.empty() || dayText.back() != ',') return std::nullopt;
  int m = 0;
  for (int i = 0; i < 12; ++i)
    if (month == kMonths[i]) m = i + 1;
  if (!m) return std::nullopt;
  dayText.pop_back();
  // The four-character limit keeps v at 9999 or less, so it cannot overflow; signs are refused as
  // non-digits.
  auto number = [](const std::string& s, int lo, int hi) -> std::optional<int> {
    if (s.empty() || s.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
  };
  auto d = number(dayText, 1, 31);
  auto y = number(yearText, 1970, 9999);
  if (!d || !y) return std::nullopt;
  // February 30, 2023 gets the number of March 2. That is not below the first of March, so the
  // test below refuses it.
  int64_t day = DaysFromCivil(*y, m, *d);
  // Reject dates that do not exist (February 30) by converting back.
  if (DaysFromCivil(*y, m, 1) + *d - 1 != day || (m < 12 ? DaysFromCivil(*y, m + 1, 1) : DaysFromCivil(*y + 1, 1, 1)) <= day)
    return std::nullopt;
  return day;
}

}  // namespace moregames

std::string DisplayName(const GameItem& item) {
  if (!item.name.empty()) return item.name;
  // Without a dot, find_last_of returns npos and the + 1 wraps to 0, so the whole package name is
  // used. "com.x.rose" gives "Rose".
  std::string n = item.packageName.substr(item.packageName.find_last_of('.') + 1);
  if (!n.empty() && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
  return n;
}
