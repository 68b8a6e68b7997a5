// The simulated in-app update service. It answers whether an update is available (setting
// update.sim.available, default false; update.sim.fail makes the information request fail) and,
// asked to start an immediate update, records and logs it: it never downloads anything.
// Requests complete after update.sim.delay seconds (0.1) of engine-clock time.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace engine::platform {

enum class UpdateAvailability { Unknown, UpdateNotAvailable, UpdateAvailable, DeveloperTriggeredUpdateInProgress };
enum class AppUpdateType { Flexible, Immediate };

struct AppUpdateInfo {
  UpdateAvailability availability = UpdateAvailability::Unknown;
  int availableVersionCode = 0;
};

struct AppUpdateOptions {
  AppUpdateType type = AppUpdateType::Immediate;
  bool allowAssetPackDeletion = false;
  static AppUpdateOptions ImmediateAppUpdateOptions(bool allowAssetPackDeletion = false) {
    return {AppUpdateType::Immediate, allowAssetPackDeletion};
  }
};

// An asynchronous request: poll isDone from the main thread (a routine waits on it).
class UpdateOperation {
 public:
  bool isDone() const;
  bool succeeded() const { return succeeded_; }
  const AppUpdateInfo& result() const { return info_; }

 private:
  friend class AppUpdateManager;
  int64_t doneAtMs_ = 0;
  bool succeeded_ = false;
  AppUpdateInfo info_;
};

class AppUpdateManager {
 public:
  AppUpdateManager();  // reads the settings of the running engine
  std::shared_ptr<UpdateOperation> GetAppUpdateInfo();
  std::shared_ptr<UpdateOperation> StartUpdate(const AppUpdateInfo& info, const AppUpdateOptions& options);
  // Immediate updates started so far in this process.
  static int updatesStarted();

 private:
  bool available_ = false, fail_ = false;
  double delay_ = 0.1;
};

}  // namespace engine::platform
