#include "moregames/prefs_seam.h"

#include <map>

#include "engine/core/module_state.h"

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

// The installed store and the default, per engine.
struct Stores {
  PrefStore* installed = nullptr;
  DefaultStore fallback;
};
}  // namespace

PrefStore& Prefs() {
  Stores& s = engine::ModuleState<Stores>();
  return s.installed ? *s.installed : s.fallback;
}

void SetPrefStore(PrefStore* store) { engine::ModuleState<Stores>().installed = store; }

bool UsesEnginePrefs() { return MOREGAMES_HAVE_PREFS != 0; }

}  // namespace moregames
