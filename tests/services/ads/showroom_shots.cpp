// Developer tool (not a test): opens the ads showroom in a real GL window (SDL offscreen driver
// unless SDL_VIDEODRIVER says otherwise) and writes screenshots of an interstitial, a rewarded
// ad, the quit dialog and a banner:  ads_showroom_shots <output folder> [WxH, default 540x960]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "engine/platform/module.h"
#include "engine/render/module.h"
#include "engine/ui/module.h"
#include "services/ads/ad_network_adapter.h"
#include "services/ads/ads_manager.h"
#include "services/ads/register.h"
#include "services/ads/showroom.h"

// Builds a drawing engine, loads the showroom scene and plays a fixed script: request an ad or
// dialog, run a set number of frames, take a picture, close it. Timing is counted in frames of
// fixed length, so the frame counts and the simulated ad delays in the settings depend on each
// other. The exit code is 2 for bad arguments, 1 when the window, the scene or the writing of the
// pictures fails, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  int width = 540, height = 960;
  // Both numbers must parse and be positive: "540x" yields one number and is refused.
  if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)) {
    std::fprintf(stderr, "window size '%s' is not WxH\n", argv[2]);
    return 2;
  }
  std::filesystem::create_directories(out);
  // The last argument 0 keeps a value already set in the environment. These must be set before the
  // engine starts its subsystems.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);

  engine::EngineConfig c;
  c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  c.dataDir = (std::filesystem::temp_directory_path() / "runner-ads-shots").string();
  c.headless = false;
  // 20 frames make one second; the frame counts below rely on this.
  c.fixedFrameDt = 0.05;
  c.writeLogFile = false;
  c.settingOverrides = {"ads.sim.loadDelay=0.5", "ads.sim.watchTime=5", "ads.sim.skipDelay=3",
                        "ads.ids.banner=sim-unit/banner"};
  engine::Engine e(c);
  engine::RenderOptions ro;
  ro.headless = false;
  ro.width = width;
  ro.height = height;
  auto& render = e.Add<engine::RenderSystem>(ro);
  if (!render.drawing()) {
    engine::Log::Error("no GL window: nothing to capture");
    return 1;
  }
  engine::RegisterRenderTypes(e);
  e.Add<engine::ui::UiSystem>();
  engine::ui::RegisterUiTypes(e);
  auto& platform = e.Add<engine::platform::PlatformSystem>();
  RegisterAdsTypes();
  if (!engine::SceneManager::LoadScene("Scenes/ShowroomAds")) return 1;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) e.RunFrame();
  };
  auto shot = [&](const char* name) {
    // The request needs a frame to be drawn, so each shot also moves the game on by 0.05 s.
    render.RequestScreenshot(out + "/" + name);
    frames(1);
  };
  auto* showroom = engine::SceneManager::GetActiveScene()->FindRoot("CanvasAds")->GetComponent<AdsShowroom>();
  frames(20);  // start, loads (0.5 s)
  showroom->RequestInterstitial();
  frames(20);
  showroom->RequestInterstitial();
  frames(10);
  shot("ads_interstitial.png");
  // With the 10 frames before the shot and the shot's own, 61 frames or 3.05 s have passed since
  // the request, just over skipDelay=3.
  frames(50);
  platform.PressAdClose();
  frames(5);
  showroom->RequestRewarded();
  frames(40);
  shot("ads_rewarded.png");
  // 40 + 1 + 70 frames are 5.55 s, past watchTime=5, so the close comes after the full watch time.
  frames(70);
  platform.PressAdClose();
  frames(5);
  showroom->RequestBanner();
  frames(20);
  showroom->RequestQuitDialog();
  frames(5);
  shot("ads_quit_dialog.png");
  platform.PressDialogCancel();
  frames(5);
  shot("ads_showroom_log.png");
  // Done while the renderer still exists; the result decides the exit code.
  bool ok = render.FlushScreenshots();
  AdsManager::ResetInstance();
  e.NotifyQuit();
  return ok ? 0 : 1;
}
