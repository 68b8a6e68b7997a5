// Opens a window, shows an interface scene and writes a screenshot at a given frame:
//   ui_showroom_shot [--scene ShowroomUi] [--window 540x960] [--at-frame 30] [--overlay 1] --screenshot out.png
// --overlay 1 adds a developer window (immediate-mode overlay) on top.
// (run under Xvfb or with SDL_VIDEODRIVER=offscreen). Exit status 0 when the picture was written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "engine/render/module.h"
#include "engine/ui/module.h"
#include "engine/ui/overlay.h"

// Status 2 means a bad command line; 1 means the renderer, the scene or the picture failed.
int main(int argc, char** argv) {
  std::string scene = "ShowroomUi", out;
  int w = 540, h = 960, frame = 30;
  bool overlay = false;
  // Options are read as name and value pairs. A --window value that does not give two numbers,
  // such as 540, falls through to the error branch like an unknown name.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--scene") scene = v;
    else if (k == "--screenshot") out = v;
    else if (k == "--at-frame") frame = std::atoi(v.c_str());
    else if (k == "--overlay") overlay = v == "1";
    else if (k == "--window" && std::sscanf(v.c_str(), "%dx%d", &w, &h) == 2) {}
    else {
      std::fprintf(stderr, "unknown or malformed option %s %s\n", k.c_str(), v.c_str());
      return 2;
    }
  }
  // atoi gives 0 for text that is not a number, so --at-frame abc ends here too.
  if (out.empty() || w < 1 || h < 1 || frame < 1) {
    std::fprintf(stderr, "usage: %s --screenshot out.png [--scene S] [--window WxH] [--at-frame N]\n", argv[0]);
    return 2;
  }
  engine::EngineConfig c;
  c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  c.headless = false;
  c.fixedFrameDt = 0.02;
  c.seed = 1;
  c.writeLogFile = false;
  engine::Engine e(c);
  engine::RenderOptions ro;
  ro.headless = false;
  ro.width = w;
  ro.height = h;
  ro.vsync = false;
  ro.screenshotPath = out;
  ro.screenshotFrame = frame;
  auto& render = e.Add<engine::RenderSystem>(ro);
  if (!render.ok()) return 1;
  e.Add<engine::InputSystem>(engine::InputSystem::Backend::Sdl);
  // Component types have to be registered before LoadScene, which builds the scene's objects from
  // them.
  engine::RegisterRenderTypes(e);
  e.Add<engine::ui::UiSystem>();
  engine::ui::RegisterUiTypes(e);
  if (!engine::SceneManager::LoadScene(scene)) return 1;
  // The overlay callback holds these by reference and runs during later frames, so they must live
  // outside the if block.
  bool toggle = true;
  float speed = 0.5f;
  if (overlay)
    engine::ui::ImmediateOverlay::Add("Developer 开发者", [&] {
      engine::ui::Overlay::Text("frame {}", e.time().frameCount);
      engine::ui::Overlay::Checkbox("Show colliders 显示碰撞体", &toggle);
      engine::ui::Overlay::SliderFloat("Speed", &speed, 0, 1);
      engine::ui::Overlay::Button("Restart level");
    });
  // Runs frame + 2 frames, 32 for the default 30, so the requested one is passed whether counting
  // starts at 0 or 1.
  for (int i = 0; i <= frame + 1; ++i) e.RunFrame();
  // Must come before e.Shutdown(), as the engine still has to be up; the result decides the exit
  // status.
  const bool ok = render.FlushScreenshots();
  engine::ui::ImmediateOverlay::Shutdown();
  e.Shutdown();
  return ok ? 0 : 1;
}
