// The preference store's subsystem (SubsystemSlot::Prefs): loads "<dataDir>/prefs.json" at
// construction and binds it to the Prefs facade; saves it when the application goes to the
// background and when it quits (only if something changed since the last save), and waits for
// the disk then. On desktop builds the store's saves are written by a PrefsWriter thread, so a
// save asked for during play (a rose counted) costs the frame no disk wait.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"

namespace engine {

class PrefsSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Prefs;
  static constexpr const char* kFileName = "prefs.json";

  // Creates `dataDir` if needed; takes the Prefs slot of `engine` and gives it back on destruction.
  PrefsSystem(Engine& engine, std::string dataDir);
  ~PrefsSystem() override;
  PrefsSystem(const PrefsSystem&) = delete;
  PrefsSystem& operator=(const PrefsSystem&) = delete;

  void OnApplicationPause(bool paused) override;
  void OnQuit() override;

  PrefsStore& store() { return store_; }
  // Waits until every save asked for is on disk; false when the last write failed.
  bool Flush() { return store_.Flush(); }
  PrefsStore::LoadResult loadResult() const { return loadResult_; }

 private:
  Engine& engine_;
  PrefsStore store_;
  std::unique_ptr<PrefsWriter> writer_;
  PrefsStore::LoadResult loadResult_ = PrefsStore::LoadResult::Missing;
};

}  // namespace engine
