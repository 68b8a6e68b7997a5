// Opens a window on the components showroom and writes a screenshot at a given frame:
//   components_showroom_shot --screenshot out.png [--window 540x960] [--at-frame 60]
// (run under Xvfb or with SDL_VIDEODRIVER=offscreen). Exit status 0 when the picture was written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/anim/module.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "engine/physics/module.h"
#include "engine/prefs/module.h"
#include "engine/render/module.h"
#include "engine/tween/module.h"
#include "engine/ui/module.h"
#include "framework/app/register.h"
#include "framework/components/register.h"

int main(int argc, char** argv) {
  std::string out;
  int w = 540, h = 960, frame = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--screenshot") out = v;
    else if (k == "--at-frame") frame = std::atoi(v.c_str());
    else if (k == "--window" && std::sscanf(v.c_str(), "%dx%d", &w, &h) == 2) {}
    else {
      std::fprintf(stderr, "unknown or malformed option %s %s\n", k.c_str(), v.c_str());
      return 2;
    }
  }
  // atoi gives 0 for text that is no number, so "--at-frame abc" ends here as well.
  if (out.empty() || w < 1 || h < 1 || frame < 1) {
    std::fprintf(stderr, "usage: %s --screenshot out.png [--window WxH] [--at-frame N]\n", argv[0]);
    return 2;
  }
  engine::EngineConfig c;
  c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  c.headless = false;
  // A fixed step and seed tie the picture to the frame number, not to the machine's speed: frame
  // 60 at 0.02 s is about 1.2 s of game time.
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
  // Leaves before the other modules are added when the renderer could not start, for instance
  // without a display.
  if (!render.ok()) return 1;
  e.Add<engine::InputSystem>(engine::InputSystem::Backend::Sdl);
  e.Add<engine::PhysicsSystem>();
  e.Add<engine::TweenSystem>();
  e.Add<engine::AnimationSystem>();
  e.Add<engine::ui::UiSystem>();
  // Types are registered before the scene loads, since its JSON names components by type.
  engine::RegisterRenderTypes(e);
  engine::RegisterInputTypes();
  engine::RegisterPhysicsTypes();
  engine::RegisterAnimationTypes(e);
  engine::ui::RegisterUiTypes(e);
  framework::RegisterAppTypes();
  framework::RegisterFrameworkComponents();
  if (!engine::SceneManager::LoadScene("ShowroomComponents")) return 1;
  // Runs frame + 2 frames, 62 for the default 60, so the loop goes past the frame the picture is
  // due on.
  for (int i = 0; i <= frame + 1; ++i) e.RunFrame();
  // The result is taken before Shutdown, while the render system is still alive, and decides the
  // exit status.
  const bool ok = render.FlushScreenshots();
  e.Shutdown();
  return ok ? 0 : 1;
}
