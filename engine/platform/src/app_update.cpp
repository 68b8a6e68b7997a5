/*
 * Simulates in-app updates without downloading anything. A manager reads availability, failure and
 * delay from the settings once, at construction, and gives out operations whose result is filled
 * in immediately but which count as done only when the clock reaches their deadline. Callers poll
 * isDone before using the result.
 */
#include "engine/platform/app_update.h"

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/core/settings.h"

namespace engine::platform {

namespace {
struct UpdateCounts {
  std::atomic<int> started{0};
};
// The count lives in module state rather than in a manager, so it outlasts the managers that add
// to it.
std::atomic<int>& Started() { return ModuleState<UpdateCounts>().started; }
}  // namespace

bool UpdateOperation::isDone() const { return Clock::NowMs() >= doneAtMs_; }

AppUpdateManager::AppUpdateManager() {
  if (Engine* e = Engine::TryGet()) {
    available_ = e->settings().GetBool("update.sim.available", false);
    fail_ = e->settings().GetBool("update.sim.fail", false);
    float d = e->settings().GetFloat("update.sim.delay", 0.1f);
    // Delays outside 0 to 60 seconds, and NaN, which fails both comparisons, become 0.1.
    delay_ = d >= 0 && d <= 60 ? d : 0.1;
  }
}

std::shared_ptr<UpdateOperation> AppUpdateManager::GetAppUpdateInfo() {
  auto op = std::make_shared<UpdateOperation>();
  op->doneAtMs_ = Clock::NowMs() + static_cast<int64_t>(delay_ * 1000);
  op->succeeded_ = !fail_;
  if (!fail_) {
    op->info_.availability = available_ ? UpdateAvailability::UpdateAvailable : UpdateAvailability::UpdateNotAvailable;
    op->info_.availableVersionCode = available_ ? 2 : 1;
  }
  return op;
}

std::shared_ptr<UpdateOperation> AppUpdateManager::StartUpdate(const AppUpdateInfo& info, const AppUpdateOptions& options) {
  auto op = std::make_shared<UpdateOperation>();
  op->doneAtMs_ = Clock::NowMs() + static_cast<int64_t>(delay_ * 1000);
  // Success depends only on the availability passed in; the simulated failure setting affects
  // GetAppUpdateInfo alone.
  op->succeeded_ = info.availability == UpdateAvailability::UpdateAvailable;
  op->info_ = info;
  if (op->succeeded_) {
    ++Started();
    Log::Info("in-app update: immediate update to version {} requested (simulated; nothing is downloaded)",
              info.availableVersionCode);
  }
  return op;
}

int AppUpdateManager::updatesStarted() { return Started().load(); }

}  // namespace engine::platform
