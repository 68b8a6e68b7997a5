// Opens a scene in a window, draws frames and writes a PNG screenshot of one of them.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "render_showroom_support.h"

int main(int argc, char** argv) {
  std::string scene = "ShowroomRender", out = "showroom.png";
  int64_t atFrame = 120;
  int w = 540, h = 960;
  // Options are read as name and value pairs, so a last word without a value is left unread. An
  // unknown name, or a window size not written like 540x960, prints the usage and returns 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--scene") scene = v;
    else if (a == "--out") out = v;
    else if (a == "--at-frame") atFrame = std::atoll(v.c_str());
    else if (a == "--window" && std::sscanf(v.c_str(), "%dx%d", &w, &h) == 2) {}
    else {
      std::fprintf(stderr, "usage: render_showroom [--scene NAME] [--out FILE] [--at-frame N] [--window WxH]\n");
      return 2;
    }
  }
  auto s = engine::e2e::OpenShowroom(scene, w, h);
  if (!s.render->ok() || !s.loaded) {
    std::fprintf(stderr, "render_showroom: %s\n", !s.loaded ? "scene not loaded" : "no OpenGL window");
    return 1;
  }
  // Asked for before the loop, so the request is pending when that frame is drawn. With 120 the
  // loop ends once frameCount reads 121.
  s.render->RequestScreenshot(out, atFrame);
  while (s.world->engine().time().frameCount <= atFrame) s.world->engine().RunFrame();
  return s.render->FlushScreenshots() ? 0 : 1;
}
