#include "moregames/prefs_seam.h"

#include <map>

#if MOREGAMES_HAVE_PREFS
#include "engine/prefs/prefs.h"
#endif

namespace moregames {

namespace {
#if MOREGAMES_HAVE_PREFS
class EngineStore final : public PrefStore {
 public:
  int GetInt(const std::string& key, int def) override { return engine::Prefs::GetInt(key, def); }
  void SetInt(const std::string& key, int value) override { engine::Prefs::SetInt(key, value); }
  std::string GetString(const std::string& key, const std::string& def) override {
    return engine::Prefs::GetString(key, def);
  }
  void SetString(const std::string& key, const std::string& value) override { engine::Prefs::SetString(key, value); }
};
using DefaultStore = EngineStore;
#else
class TableStore final : public PrefStore {
 public:
  int GetInt(const std::string& key, int def) override {
    auto it = ints_.find(key);
    return it == ints_.end() ? def : it->second;
  }
  void SetInt(const std::string& key, int value) override { ints_[key] = value; }
  std::string GetString(const std::string& key, const std::string& def) override {
    auto it = strings_.find(key);
    return it == strings_.end() ? def : it->second;
  }
  void SetString(const std::string& key, const std::string& value) override { strings_[key] = value; }

 private:
  std::map<std::string, int> ints_;
  std::map<std::string, std::string> strings_;
};
using DefaultStore = TableStore;
#endif

PrefStore* g_store = nullptr;
}  // namespace

PrefStore& Prefs() {
  static DefaultStore fallback;
  return g_store ? *g_store : fallback;
}

void SetPrefStore(PrefStore* store) { g_store = store; }

bool UsesEnginePrefs() { return MOREGAMES_HAVE_PREFS != 0; }

}  // namespace moregames
