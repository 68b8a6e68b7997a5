/*
 * Builds one JSON tree from several sources and answers typed lookups on it by dotted key. Load
 * merges the content file, then the data file, then environment variables, then KEY=VALUE
 * overrides, so a later source wins over an earlier one; MergeJson and Set can change the tree
 * afterwards. The getters share Lookup, which walks root_ one key part at a time. The scalar
 * getters return the caller's default when the key is missing or its value does not convert.
 */
#include "engine/core/settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <sstream>

#include "engine/core/content.h"
#include "engine/core/json_limits.h"
#include "engine/core/log.h"
#include "engine/core/json.h"

extern char** environ;

namespace engine {

namespace {
// Objects merge member by member; other values, arrays included, replace what dst had.
// {"a":{"x":1,"y":2}} merged with {"a":{"y":3}} gives {"a":{"x":1,"y":3}}.
void MergeInto(nlohmann::json& dst, const nlohmann::json& src) {
  for (auto it = src.begin(); it != src.end(); ++it) {
    if (it.value().is_object() && dst.contains(it.key()) && dst[it.key()].is_object())
      MergeInto(dst[it.key()], it.value());
    else
      dst[it.key()] = it.value();
  }
}
// Returns at least one part and keeps empty ones: "a..b" yields "a", "", "b", and an empty key
// yields one empty part. Set relies on this to reject such keys.
std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : key) {
    if (c == '.') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}
}  // namespace

void Settings::Load(const std::string& contentDir, const std::string& dataDir,
                    const std::vector<std::string>& overrides) {
  auto loadFile = [&](const std::string& path, bool required) {
    Json doc;
    std::string error;
    if (!ContentLoader::ReadJsonFile(path, doc, error, 1 << 20)) {
      // A missing optional file passes silently. It is told apart only by the start of the error
      // text, so this test depends on the wording ReadJsonFile uses.
      if (required || error.rfind("file not found", 0) != 0) Log::Warning("Settings: {} (skipped)", error);
      return;
    }
    if (!doc.is_object()) {
      Log::Warning("Settings: {} is not a JSON object (skipped)", path);
      return;
    }
    MergeInto(root_, doc);
  };
  loadFile(contentDir + "/settings.json", true);
  loadFile(dataDir + "/settings.json", false);
  // Environment: RUNNER_moregames__serverUrl=... sets moregames.serverUrl.
  for (char** e = environ; e && *e; ++e) {
    std::string kv = *e;
    if (kv.rfind("RUNNER_SET_", 0) != 0) continue;
    size_t eq = kv.find('=');
    if (eq == std::string::npos) continue;
    // The prefix is 11 characters long. RUNNER_SET_a__b_c=5 leaves the key a__b_c, which becomes
    // a.b_c: a double underscore starts a new level, a single one stays.
    std::string key = kv.substr(11, eq - 11);
    std::string dotted;
    for (size_t i = 0; i < key.size(); ++i) {
      if (key[i] == '_' && i + 1 < key.size() && key[i + 1] == '_') {
        dotted += '.';
        ++i;
      } else {
        dotted += key[i];
      }
    }
    if (!dotted.empty()) Set(dotted, kv.substr(eq + 1));
  }
  for (const std::string& o : overrides) {
    // Splits at the first '=', so a=b=c sets a to "b=c".
    size_t eq = o.find('=');
    if (eq == std::string::npos || eq == 0) {
      Log::Warning("Settings: --set \"{}\" is not KEY=VALUE (skipped)", o);
      continue;
    }
    Set(o.substr(0, eq), o.substr(eq + 1));
  }
}

bool Settings::MergeJson(const std::string& text, const std::string& sourceName) {
  std::string why;
  // Depth is checked on the raw text before parsing, since MergeInto and Keys recurse once per
  // nested object.
  if (!JsonDepthWithin(text, why)) {
    Log::Warning("Settings: {} is {} (skipped)", sourceName, why);
    return false;
  }
  // With exceptions turned off, bad text comes back as a discarded value instead of a throw.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Warning("Settings: {} is not a JSON object (skipped)", sourceName);
    return false;
  }
  MergeInto(root_, doc);
  return true;
}

void Settings::Set(const std::string& key, const std::string& value) {
  auto parts = SplitKey(key);
  for (auto& p : parts)
    if (p.empty()) {
      Log::Warning("Settings: \"{}\" is not a valid key (skipped)", key);
      return;
    }
  std::string why;
  // The value is read as JSON when it can be: 5 becomes a number, true a boolean. Text that does
  // not parse, such as abc, or that nests too deep is stored as a plain string.
  Json v = JsonDepthWithin(value, why) ? Json::parse(value, nullptr, false) : Json(Json::value_t::discarded);
  if (v.is_discarded()) v = value;  // plain text
  Json* node = &root_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // A missing or non-object level becomes an empty object: with a = 3, setting a.b drops the 3.
    // The last part is then replaced whole, not merged.
    if (!node->contains(parts[i]) || !(*node)[parts[i]].is_object()) (*node)[parts[i]] = Json::object();
    node = &(*node)[parts[i]];
  }
  (*node)[parts.back()] = v;
}

// Returns a pointer into root_, so a later Set or merge can change or free what it points to. Null
// means the path does not exist; a stored JSON null still gives a pointer, so Has is true for it.
const Json* Settings::Lookup(const std::string& key) const {
  const Json* node = &root_;
  for (auto& p : SplitKey(key)) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(p);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

bool Settings::Has(const std::string& key) const { return Lookup(key) != nullptr; }

std::string Settings::GetString(const std::string& key, const std::string& def) const {
  const Json* j = Lookup(key);
  if (!j) return def;
  if (j->is_string()) return j->get<std::string>();
  // Null and containers count as no value. Numbers and booleans come out as their JSON text, 8080
  // as "8080".
  if (j->is_null() || j->is_object() || j->is_array()) return def;
  return j->dump();
}

int Settings::GetInt(const std::string& key, int def) const {
  const Json* j = Lookup(key);
  if (!j) return def;
  // Values beyond the int range are not integers we can use: they fall back like any bad value.
  if (j->is_number()) {
    // The comparison in double also refuses NaN. A fraction is cut toward zero, 3.9 to 3, while
    // the string "3.9" is refused below because strtol stops at the dot.
    const double d = j->get<double>();
    if (d >= INT_MIN && d <= INT_MAX) return static_cast<int>(d);
  } else if (j->is_boolean()) {
    return j->get<bool>() ? 1 : 0;
  } else if (j->is_string()) {
    const std::string text = j->get<std::string>();  // `end` points into it: keep it alive
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success. The INT_MIN/INT_MAX
    // test matters where long is wider than int.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end && *end == 0 && !text.empty() && errno == 0 && v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
  }
  Log::Warning("Settings: \"{}\" is not an integer; using {}", key, def);
  return def;
}

float Settings::GetFloat(const std::string& key, float def) const {
  const Json* j = Lookup(key);
  if (!j) return def;
  if (j->is_number()) {
    const double d = j->get<double>();
    // Tested before the cast, because a double such as 1e300 does not fit a float.
    if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max()) return static_cast<float>(d);
  } else if (j->is_string()) {
    const std::string text = j->get<std::string>();
    char* end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    // Overflow in strtof gives infinity, which isfinite rejects; *end == 0 refuses trailing text,
    // as in "1.5x".
    if (end && *end == 0 && !text.empty() && std::isfinite(v)) return v;
  }
  Log::Warning("Settings: \"{}\" is not a number; using {}", key, def);
  return def;
}

bool Settings::GetBool(const std::string& key, bool def) const {
  const Json* j = Lookup(key);
  if (!j) return def;
  if (j->is_boolean()) return j->get<bool>();
  if (j->is_number()) return j->get<double>() != 0;
  if (j->is_string()) {
    const std::string s = j->get<std::string>();
    // Matching is exact: "True" or "on" falls through to the warning and the default.
    if (s == "true" || s == "1" || s == "yes") return true;
    if (s == "false" || s == "0" || s == "no") return false;
  }
  Log::Warning("Settings: \"{}\" is not true/false; using {}", key, def);
  return def;
}

std::vector<std::string> Settings::GetStringList(const std::string& key) const {
  std::vector<std::string> out;
  const Json* j = Lookup(key);
  // A missing key or a non-array gives an empty list without a warning, and items that are not
  // strings are left out.
  if (!j || !j->is_array()) return out;
  for (auto& e : *j)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

const Json* Settings::GetJson(const std::string& key) const { return Lookup(key); }

std::vector<std::string> Settings::Keys() const {
  std::vector<std::string> out;
  // A std::function, because the lambda has to call itself. Only leaves are listed, and an array
  // is a leaf: {"a":{"b":1,"c":[2]}} gives a.b and a.c, while an empty object gives nothing.
  std::function<void(const Json&, const std::string&)> walk = [&](const Json& j, const std::string& prefix) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::string k = prefix.empty() ? it.key() : prefix + "." + it.key();
      if (it.value().is_object()) walk(it.value(), k);
      else out.push_back(k);
    }
  };
  walk(root_, "");
  return out;
}

}  // namespace engine
