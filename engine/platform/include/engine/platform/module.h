// The platform module: the services a phone would give the game, simulated on the desktop.
//
// PlatformSystem plugs into the loop (SubsystemSlot::Platform) and owns the simulated SDKs:
// vibration, ads (ads_sdk.h), analytics (analytics_sdk.h), in-app update (app_update.h), the host
// activity with its dialog and store page (host.h), the system language and network reachability
// (device.h). The ads SDK, the host and the analytics check each run on a thread of their own;
// nothing here calls game code: listeners post to the main thread (Engine::Post).
//
// Per frame (Update, after the component updates): realtime timers that are due run, the
// overlay's and dialog's buttons take their clicks (a mouse or finger release) from the Input
// facade, and the SDK
// threads are synced so that every event due by the engine clock is in the main-thread queue
// when the next frame drains it (the frame an event lands in does not depend on scheduling).
// An overlay pass of the renderer (order 1000, above the interface) draws the banners, the
// full-screen ad (countdown, close button) and the dialog through Draw2D, text with the
// interface's font.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/ads_sdk.h"
#include "engine/platform/analytics_sdk.h"
#include "engine/platform/app_update.h"
#include "engine/platform/device.h"
#include "engine/platform/host.h"

namespace engine::platform {

// Screen rectangles of the overlay's and dialog's buttons, in pixels with y down.
struct PixelRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool Contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
// The close button keeps inside the screen's safe area (engine/render screen.h) when the render
// module is built: a notch or rounded corner never covers it.
PixelRect OverlayCloseButtonRect(int screenW, int screenH);
PixelRect DialogButtonRect(int screenW, int screenH, bool confirm);
// A text of the host's dialog as it shows under `language`: the host knows the quit dialog's
// texts in Chinese (simplified characters under either Chinese); anything else shows as given.
std::string HostDialogText(const std::string& text, SystemLanguage language);

class PlatformSystem : public engine::Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Platform;
  explicit PlatformSystem(engine::Engine& engine);
  ~PlatformSystem() override;
  PlatformSystem(const PlatformSystem&) = delete;
  PlatformSystem& operator=(const PlatformSystem&) = delete;

  // The current engine's platform, or null. Safe from the SDK threads too: a thread made by the
  // platform is bound to its engine (Engine::BindThread) and the engine's slots are atomic, so it
  // finds its own platform (or null while that is being torn down), never another engine's.
  static PlatformSystem* TryGet();
  static PlatformSystem& Get();  // asserts that a platform exists

  engine::Engine& engine() { return engine_; }
  Vibration& vibration() { return vibration_; }
  AdsSdk& ads() { return *ads_; }
  AnalyticsSdk& analytics() { return *analytics_; }
  HostActivity& host() { return *host_; }
  NetworkReachability internetReachability() const { return reachability_; }
  void setInternetReachability(NetworkReachability r) { reachability_ = r; }

  // Screen size in pixels (the window, or the layout size headless).
  void setScreenSize(int width, int height);
  int screenWidth() const { return screenW_; }
  int screenHeight() const { return screenH_; }

  // Runs `fn` on the main thread once `seconds` of engine-clock time have passed (checked every
  // frame; neither the time scale nor the game's pause affects it).
  void AfterRealtime(double seconds, std::function<void()> fn);
  size_t pendingTimers() const { return timers_.size(); }

  // Waits for every SDK thread's events due by now (tests and the loop).
  void SyncSdks();

  // Programmatic presses, as the user's finger would (tests, autoplay).
  bool PressAdClose() { return ads_->PressClose(); }
  bool PressDialogOk() { return host_->PressDialogButton(true); }
  bool PressDialogCancel() { return host_->PressDialogButton(false); }

  // A click at screen pixel (x, y measured from the top): the overlay or dialog takes it if a button is there.
  // Returns true when the click hit one of our buttons.
  bool Click(float x, float y);
  // True while something of ours covers the screen (an ad or a dialog): the game's own
  // interface should ignore the pointer then.
  bool blocksInput() const;

  void Update(float dt) override;
  void Render() override;
  void OnQuit() override;

 private:
  struct Timer {
    int64_t dueMs;
    uint64_t seq;
    std::function<void()> fn;
  };
  void PollPointer();
  void Draw();

  engine::Engine& engine_;
  Vibration vibration_;
  std::unique_ptr<AdsSdk> ads_;
  std::unique_ptr<AnalyticsSdk> analytics_;
  std::unique_ptr<HostActivity> host_;
  NetworkReachability reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork;
  int screenW_ = 540, screenH_ = 960;
  std::vector<Timer> timers_;
  uint64_t timerSeq_ = 0;
  int overlayPass_ = -1;
  uint32_t screenVersion_ = 0;
  int drawnFrames_ = 0;  // overlay passes that drew something (headless ones included)

 public:
  int drawnFrames() const { return drawnFrames_; }
};

}  // namespace engine::platform
