// Settings: every identifier and knob the game reads (ad unit ids, the cross-promotion base
// address, host class names, ad simulation knobs, the first scene, layer names).
// Layers, lowest precedence first: content/settings.json, the user file <dataDir>/settings.json,
// environment variables RUNNER_SET_<key with "." written as "__">, and command-line --set KEY=VALUE.
// Keys are dotted paths into the JSON ("moregames.serverUrl"). Bad files are logged and skipped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class Settings {
 public:
  // Loads the files and environment; `overrides` are "KEY=VALUE" strings from the command line.
  void Load(const std::string& contentDir, const std::string& dataDir, const std::vector<std::string>& overrides);
  // Parses a JSON object into the settings (a later call wins); returns false on bad JSON.
  bool MergeJson(const std::string& text, const std::string& sourceName);
  void Set(const std::string& key, const std::string& value);

  bool Has(const std::string& key) const;
  std::string GetString(const std::string& key, const std::string& def = "") const;
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0) const;
  bool GetBool(const std::string& key, bool def = false) const;
  std::vector<std::string> GetStringList(const std::string& key) const;
  const nlohmann::json* GetJson(const std::string& key) const;

  std::vector<std::string> Keys() const;

 private:
  const nlohmann::json* Lookup(const std::string& key) const;
  nlohmann::json root_ = nlohmann::json::object();
};

}  // namespace engine
