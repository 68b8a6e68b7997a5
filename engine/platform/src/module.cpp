#include "engine/platform/module.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"

namespace engine::platform {

namespace {
std::atomic<PlatformSystem*> g_platform{nullptr};
}

PixelRect OverlayCloseButtonRect(int w, int h) {
  float s = static_cast<float>(std::min(w, h)) / 1080.0f;
  float size = 120 * s;
  return {w - size - 30 * s, 30 * s + 60 * s, size, size};
}

PixelRect DialogButtonRect(int w, int h, bool confirm) {
  float s = static_cast<float>(std::min(w, h)) / 1080.0f;
  float boxW = 900 * s, boxH = 560 * s;
  float bx = (w - boxW) * 0.5f, by = (h - boxH) * 0.5f;
  float bw = boxW * 0.5f - 60 * s, bh = 130 * s;
  float x = confirm ? bx + boxW * 0.5f + 20 * s : bx + 40 * s;  // Cancel left, OK right
  return {x, by + boxH - bh - 40 * s, bw, bh};
}

PlatformSystem::PlatformSystem(engine::Engine& engine) : engine_(engine) {
  Settings& s = engine.settings();
  ads_ = std::make_unique<AdsSdk>(SimAdsConfig::FromSettings(s));
  bool statusOk = true;
  std::string statusName = s.GetString("analytics.sim.dependencyStatus", "Available");
  DependencyStatus status = DependencyStatusFromName(statusName, &statusOk);
  if (!statusOk) Log::Warning("analytics.sim.dependencyStatus = \"{}\" is not a status name; using UnavailableOther",
                              statusName.substr(0, 40));
  float checkDelay = s.GetFloat("analytics.sim.checkDelay", 0.2f);
  analytics_ = std::make_unique<AnalyticsSdk>(status, checkDelay >= 0 && checkDelay <= 60 ? checkDelay : 0.2);
  host_ = std::make_unique<HostActivity>(s.GetString("host.activityClass", "com.runner.host.GameActivity"),
                                         s.GetString("host.callbackInterface", "com.runner.host.DialogCallback"),
                                         s.GetString("host.storeUrl", "https://store.example.com/apps/details?id="),
                                         !engine.headless());
  reachability_ = ReachabilityFromSettings(s);
  int w = s.GetInt("platform.screenWidth", 540), h = s.GetInt("platform.screenHeight", 960);
  setScreenSize(w, h);
  g_platform.store(this);
  engine.SetSubsystem(SubsystemSlot::Platform, this);
}

PlatformSystem::~PlatformSystem() {
  if (engine_.subsystem(SubsystemSlot::Platform) == this) engine_.SetSubsystem(SubsystemSlot::Platform, nullptr);
  PlatformSystem* self = this;
  g_platform.compare_exchange_strong(self, nullptr);
  // SDK threads stop before the objects their tasks refer to.
  host_.reset();
  analytics_.reset();
  ads_.reset();
}

PlatformSystem* PlatformSystem::TryGet() { return g_platform.load(); }

PlatformSystem& PlatformSystem::Get() {
  PlatformSystem* p = g_platform.load();
  assert(p && "PlatformSystem::Get: construct engine::platform::PlatformSystem(engine) first");
  return *p;
}

void PlatformSystem::setScreenSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    Log::Warning("platform: screen size {}x{} ignored", width, height);
    return;
  }
  screenW_ = width;
  screenH_ = height;
  ads_->setScreenSize(width, height);
}

void PlatformSystem::AfterRealtime(double seconds, std::function<void()> fn) {
  timers_.push_back({Clock::NowMs() + static_cast<int64_t>(std::max(0.0, seconds) * 1000.0 + 0.5), timerSeq_++,
                     std::move(fn)});
}

void PlatformSystem::SyncSdks() {
  ads_->Sync();
  host_->Sync();
  analytics_->Sync();
}

bool PlatformSystem::blocksInput() const { return ads_->overlay().visible || host_->dialogVisible(); }

bool PlatformSystem::Click(float x, float y) {
  if (host_->dialogVisible()) {
    if (DialogButtonRect(screenW_, screenH_, true).Contains(x, y)) return host_->PressDialogButton(true);
    if (DialogButtonRect(screenW_, screenH_, false).Contains(x, y)) return host_->PressDialogButton(false);
    return false;
  }
  AdOverlayState o = ads_->overlay();
  if (o.visible && OverlayCloseButtonRect(screenW_, screenH_).Contains(x, y)) return ads_->PressClose();
  return false;
}

void PlatformSystem::Update(float) {
  PollPointer();
  // Due timers, in due order; a timer may add another (it runs from the next frame on).
  const int64_t now = Clock::NowMs();
  std::vector<Timer> due;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->dueMs <= now) {
      due.push_back(std::move(*it));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.seq < b.seq;
  });
  for (auto& t : due)
    if (t.fn) t.fn();
  SyncSdks();
}

void PlatformSystem::PollPointer() {}

void PlatformSystem::Render() { Draw(); }

void PlatformSystem::Draw() {}

void PlatformSystem::OnQuit() { SyncSdks(); }

}  // namespace engine::platform
