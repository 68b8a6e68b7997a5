/*
 * Routes preference reads and writes either to a store installed by a caller or to the engine's
 * own preferences. Prefs makes that choice anew on each call, so a reference kept from before
 * SetPrefStore still points at the earlier store.
 */
#include "moregames/prefs_seam.h"

#include "engine/core/module_state.h"
#include "engine/prefs/prefs.h"

namespace moregames {

namespace {
class EngineStore final : public PrefStore {
 public:
  int GetInt(const std::string& key, int def) override { return engine::Prefs::GetInt(key, def); }
  void SetInt(const std::string& key, int value) override { engine::Prefs::SetInt(key, value); }
  std::string GetString(const std::string& key, const std::string& def) override {
    return engine::Prefs::GetString(key, def);
  }
  void SetString(const std::string& key, const std::string& value) override { engine::Prefs::SetString(key, value); }
};

// The installed store and the default, per engine.
struct Stores {
  // The caller must keep it alive until it is replaced or set to null.
  PrefStore* installed = nullptr;
  EngineStore fallback;
};
}  // namespace

PrefStore& Prefs() {
  Stores& s = engine::ModuleState<Stores>();
  return s.installed ? *s.installed : s.fallback;
}

void SetPrefStore(PrefStore* store) { engine::ModuleState<Stores>().installed = store; }

bool UsesEnginePrefs() { return true; }

}  // namespace moregames
