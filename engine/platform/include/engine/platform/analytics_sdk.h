// The simulated analytics SDK: a dependency check that completes on a worker thread, then the
// default application instance, after which the SDK is "available". Events are accepted and
// counted (nothing leaves the machine).
//   analytics.sim.dependencyStatus  "Available" (default) or another status name
//   analytics.sim.checkDelay        seconds the check takes (0.2)
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "engine/platform/sdk_thread.h"

namespace engine::platform {

enum class DependencyStatus { Available, UnavailableDisabled, UnavailableInvalid, UnavailableMissing, UnavailablePermission, UnavailableUpdating, UnavailableUpdaterequired, UnavailableOther };
const char* DependencyStatusName(DependencyStatus s);
DependencyStatus DependencyStatusFromName(const std::string& name, bool* ok = nullptr);

class AnalyticsSdk {
 public:
  AnalyticsSdk(DependencyStatus result, double checkDelay);
  static AnalyticsSdk* Current();
  ~AnalyticsSdk();

  // `done` runs on the analytics worker thread with the check's result.
  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done);
  // Brings the SDK up (the default application instance); thread-safe.
  void GetDefaultInstance();
  bool available() const { return available_.load(); }
  int checks() const { return checks_.load(); }
  void Sync() { thread_.Sync(); }

 private:
  DependencyStatus result_;
  double delay_;
  std::atomic<bool> available_{false};
  std::atomic<int> checks_{0};
  SdkThread thread_;
};

}  // namespace engine::platform
