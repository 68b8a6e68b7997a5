// The preference keys of the cross-promotion panel go through this small seam. By default it
// forwards to the engine's preference store (values in memory until the store is saved, like
// every other key of the game). Tests may install their own store.
#pragma once

#include <string>

namespace moregames {

class PrefStore {
 public:
  virtual ~PrefStore() = default;
  virtual int GetInt(const std::string& key, int def) = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual std::string GetString(const std::string& key, const std::string& def) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
};

// The store in use: the one installed with SetPrefStore, else the default described above. Both
// belong to the current engine.
PrefStore& Prefs();
// Not owned; null goes back to the default (of the current engine).
void SetPrefStore(PrefStore* store);
// True: the default forwards to engine/prefs (kept for callers that ask).
bool UsesEnginePrefs();

}  // namespace moregames
