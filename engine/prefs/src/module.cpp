/*
 * Loads the store, then attaches the writer and binds the facade; pause and quit save it if dirty
 * and block until pending writes end.
 */
#include "engine/prefs/module.h"

#include <filesystem>

#include "durable_folder.h"
#include "engine/core/log.h"

namespace engine {

PrefsSystem::PrefsSystem(Engine& engine, std::string dataDir) : engine_(engine) {
  std::error_code ec;
  if (!dataDir.empty()) {
    std::filesystem::create_directories(dataDir, ec);
    if (ec) Log::Error("Prefs: cannot create the data folder {}: {}", dataDir, ec.message());
  }
  store_.setPath((std::filesystem::path(dataDir.empty() ? "." : dataDir) / kFileName).string());
  loadResult_ = store_.Load();
  if (prefsdetail::kWriteInBackground) {
    writer_ = std::make_unique<PrefsWriter>();
    store_.setWriter(writer_.get());
  }
  Prefs::Bind(&store_);
}

// Waits for saves already handed over but starts none. The store holds a bare pointer to the
// writer, so that is cleared before the writer is destroyed.
PrefsSystem::~PrefsSystem() {
  store_.Flush();
  store_.setWriter(nullptr);
  writer_.reset();
  if (&Prefs::store() == &store_) Prefs::Bind(nullptr);
  if (engine_.subsystem(SubsystemSlot::Prefs) == this) engine_.SetSubsystem(SubsystemSlot::Prefs, nullptr);
}

// Going to the background is the last moment a phone app is sure to run: save then.
void PrefsSystem::OnApplicationPause(bool paused) {
  if (!paused) return;
  if (store_.dirty()) store_.Save();
  // Needed even when clean: with a writer, Save clears the dirty flag before the text is on disk.
  store_.Flush();
}

void PrefsSystem::OnQuit() {
  if (store_.dirty()) store_.Save();
  store_.Flush();
}

}  // namespace engine
