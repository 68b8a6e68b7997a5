/*
 * Simulates an analytics SDK whose dependency check reports a status fixed at construction. A
 * check is scheduled on the object's own "analytics" thread after the configured delay and hands
 * that status to the caller's callback. The name conversions let settings text select the status.
 */
#include "engine/platform/analytics_sdk.h"

#include "engine/core/log.h"
#include "engine/platform/module.h"

namespace engine::platform {

namespace {
// Order matters: both conversions use an entry's position as the numeric value of the enum, so
// position 2 must stay UnavailableInvalid.
constexpr const char* kStatusNames[] = {"Available", "UnavailableDisabled", "UnavailableInvalid",
                                        "UnavailableMissing", "UnavailablePermission", "UnavailableUpdating",
                                        "UnavailableUpdaterequired", "UnavailableOther"};
}  // namespace

const char* DependencyStatusName(DependencyStatus s) { return kStatusNames[static_cast<int>(s)]; }

DependencyStatus DependencyStatusFromName(const std::string& name, bool* ok) {
  for (int i = 0; i < 8; ++i)
    if (name == kStatusNames[i]) {
      if (ok) *ok = true;
      return static_cast<DependencyStatus>(i);
    }
  if (ok) *ok = false;
  return DependencyStatus::UnavailableOther;
}

AnalyticsSdk::AnalyticsSdk(DependencyStatus result, double checkDelay)
    : result_(result), delay_(checkDelay), thread_("analytics") {}

AnalyticsSdk::~AnalyticsSdk() = default;

AnalyticsSdk* AnalyticsSdk::Current() {
  PlatformSystem* p = PlatformSystem::TryGet();
  return p ? &p->analytics() : nullptr;
}

void AnalyticsSdk::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
  ++checks_;
  DependencyStatus r = result_;
  // The task captures copies of the status and callback, so it does not touch this object.
  thread_.Schedule(delay_, [r, done] {
    if (done) done(r);
  });
}

void AnalyticsSdk::GetDefaultInstance() {
  if (!available_.exchange(true)) Log::Info("analytics: default instance created; analytics available");
}

}  // namespace engine::platform
