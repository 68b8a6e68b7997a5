// bench_moregames_showroom: the ShowroomMoreGames scene through the application runtime (in a
// window when a display is there, so texture uploads count) against a hostile catalogue served
// from 127.0.0.1: a list document just under its 1 MiB limit (256 games, the most kept, with
// long escaped members), pictures at the limits (2048 x 2048, the most pixels accepted, and
// 4096 x 4096 within the 4 MiB download limit) next to ordinary 300 x 300 ones.
//   first start: empty data folder; the list and every picture come from the server.
//   later start: the same data folder with the cached list pointing every game at a picture at
//                the limits (the pictures cached as sent); no request is made.
// Each frame is timed around Engine::RunFrame (paced at 60 frames a second). Prints the frame
// time median, p99 and worst per start, and the peak resident memory during each start (a
// baseline start without any catalogue comes first).
//   bench_moregames_showroom [seconds per start, default 40]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/net/image.h"
#include "moregames/more_games_manager.h"
#include "moregames/sever_manager.h"
#include "moregames_server/server.h"
#include "runtime.h"

namespace fs = std::filesystem;

namespace {
double Pct(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

// Peak resident memory since the last ResetPeakRss (Linux: VmHWM, reset through clear_refs).
long PeakRssMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A picture that compresses well enough to stay under the download limit at any size.
std::string Picture(int w, int h, int seed) {
  engine::net::Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(seed * 40 + x / 16);
      p[1] = static_cast<uint8_t>(y / 16);
      p[2] = static_cast<uint8_t>(((x / 64) ^ (y / 64)) & 1 ? 200 : 60);
      p[3] = 255;
    }
  auto png = engine::net::EncodePng(img);
  return std::string(png.begin(), png.end());
}

// The list document: 256 games, every member long and full of escapes, spaces and line breaks
// (the service compacts and unescapes the text before parsing it). `picture(i)` names game i's picture.
template <typename F>
std::string ListDocument(int updateTime, F picture) {
  std::string s = "{\n  \"updateTime\": " + std::to_string(updateTime) + ",\n  \"list\": [";
  std::string name;
  for (int k = 0; k < 300; ++k) name += "\\u00e9";
  for (int i = 0; i < 256; ++i) {
    std::string appid(1950, static_cast<char>('0' + i % 10));
    s += std::string(i ? "," : "") + "\n    {\n      \"appid\": \"" + appid + "\",\n      \"packageName\": \"com.maker.game" +
         std::to_string(i) + "\",\n      \"imgURL\": \"" + picture(i) + "\",\n      \"name\": \"" + name + "\"\n    }";
  }
  return s + "\n  ]\n}\n";
}

struct Figures {
  std::vector<double> ms;
  int worstFrame = 0;
};

// Runs frames until `done` holds (then 60 more) or `seconds` have passed.
template <typename F>
Figures RunFrames(engine::Engine& e, double seconds, F done) {
  Figures f;
  auto start = std::chrono::steady_clock::now();
  int after = -1;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    auto t0 = std::chrono::steady_clock::now();
    e.RunFrame();
    auto t1 = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (f.ms.empty() || ms > f.ms[f.worstFrame]) f.worstFrame = static_cast<int>(f.ms.size());
    f.ms.push_back(ms);
    if (after < 0 && done()) after = 60;
    if (after >= 0 && after-- == 0) break;
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
  }
  return f;
}

// Frame 0 opens the scene (shaders, font atlas, first layout): it costs the same without any
// cross-promotion data, so the worst frame is also given without it.
void Print(const char* what, const Figures& f, const std::string& note) {
  std::vector<double> later(f.ms.begin() + std::min<size_t>(1, f.ms.size()), f.ms.end());
  std::printf("%-12s %5zu frames  median %6.2f ms  p99 %6.2f ms  worst %7.2f ms (frame %d), after frame 0 %7.2f ms"
              "  peak RSS %ld MB  %s\n",
              what, f.ms.size(), Pct(f.ms, 0.5), Pct(f.ms, 0.99), Pct(f.ms, 1.0), f.worstFrame, Pct(later, 1.0),
              PeakRssMb(), note.c_str());
}

int ActiveSlots(MoreGamesManager* m) {
  int n = 0;
  for (auto& s : m->moreGamesList) n += s.get() && s.get()->activeSelf();
  return n;
}

MoreGamesManager* Strip() {
  engine::Object* o = engine::Object::Find("CanvasMoreGames/MoreGames");
  return o ? o->GetComponent<MoreGamesManager>() : nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 40.0;
  const std::string data = "/tmp/bench_moregames_showroom";
  fs::remove_all(data);

  const std::vector<std::string> hostile = {Picture(2048, 2048, 1), Picture(2048, 2048, 2), Picture(4096, 4096, 3),
                                            Picture(4096, 4096, 4)};
  const std::string small = Picture(300, 300, 5);
  for (const std::string& p : hostile)
    if (p.size() > (4u << 20)) std::fprintf(stderr, "bench: a picture of %zu bytes is over the download limit\n", p.size());

  moregames_server::Server server;
  if (server.Start(0) < 0) return 1;
  // First start: games 0..7 carry the pictures at the limits (two of each), the rest small ones.
  auto firstPicture = [](int i) { return i < 8 ? "img/h" + std::to_string(i % 4) + ".png" : "img/s" + std::to_string(i) + ".png"; };
  const std::string list = ListDocument(7, firstPicture);
  server.SetFile("/app/json/moregamesandroid.json", list);
  for (int i = 0; i < 4; ++i) server.SetFile("/app/img/h" + std::to_string(i) + ".png", hostile[i]);
  for (int i = 8; i < 256; ++i) server.SetFile("/app/img/s" + std::to_string(i) + ".png", small);
  std::printf("bench_moregames_showroom: list %zu bytes; pictures at the limits %zu, %zu, %zu, %zu bytes\n", list.size(),
              hostile[0].size(), hostile[1].size(), hostile[2].size(), hostile[3].size());

  auto options = [&] {
    app::RuntimeOptions o;
    o.engine.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
    o.engine.dataDir = data;
    o.engine.headless = std::getenv("DISPLAY") == nullptr;
    o.engine.seed = 12345;
    o.engine.writeLogFile = false;
    o.engine.settingOverrides.push_back("moregames.serverUrl=" + server.origin() + "/app/");
    o.scriptedInput = true;
    return o;
  };
  engine::Log::SetEcho(false);
  {
    // Baseline: no catalogue (the list answers 404), so the strip stays hidden.
    server.SetFailure("/app/json/moregamesandroid.json", 404);
    ResetPeakRss();
    app::Runtime rt(options());
    if (!rt.LoadFirstScene("ShowroomMoreGames")) return 1;
    int frames = 0;
    Figures f = RunFrames(rt.engine(), seconds, [&] { return ++frames > 60; });
    Print("no catalogue", f, rt.windowed() ? "windowed" : "headless");
    rt.engine().NotifyQuit();
    server.ClearSwitches();
    server.ClearRequests();
    fs::remove_all(data);
  }
  {
    ResetPeakRss();
    app::Runtime rt(options());
    if (!rt.LoadFirstScene("ShowroomMoreGames")) return 1;
    engine::Engine& e = rt.engine();
    Figures f = RunFrames(e, seconds, [&] {
      MoreGamesManager* m = Strip();
      SeverManager* sm = SeverManager::instance();
      return m && sm && !m->ranList.empty() && !sm->isImgLoading && !sm->isImgReading &&
             server.HitCount("/app/img/s255.png") > 0;
    });
    MoreGamesManager* m = Strip();
    Print("first start", f,
          std::string(rt.windowed() ? "windowed" : "headless") + ", " + std::to_string(server.requests().size()) +
              " requests, " + std::to_string(m ? ActiveSlots(m) : 0) + " slots showing");
    e.NotifyQuit();
  }

  // Later start: every game of the cached list points at a picture at the limits, cached as sent.
  std::ofstream(data + "/moregamesandroid.json", std::ios::binary | std::ios::trunc)
      << ListDocument(7, [](int i) { return "img/h" + std::to_string(i % 4) + ".png"; });
  fs::create_directories(data + "/moregames_pictures");
  for (int i = 0; i < 4; ++i)
    std::ofstream(data + "/moregames_pictures/h" + std::to_string(i) + ".png", std::ios::binary | std::ios::trunc) << hostile[i];
  server.ClearRequests();
  {
    ResetPeakRss();
    app::Runtime rt(options());
    if (!rt.LoadFirstScene("ShowroomMoreGames")) return 1;
    engine::Engine& e = rt.engine();
    int frames = 0;
    Figures f = RunFrames(e, seconds, [&] {
      MoreGamesManager* m = Strip();
      SeverManager* sm = SeverManager::instance();
      return ++frames > 30 && m && sm && !m->ranList.empty() && !sm->isImgReading;
    });
    MoreGamesManager* m = Strip();
    Print("later start", f,
          std::to_string(server.requests().size()) + " requests, " + std::to_string(m ? ActiveSlots(m) : 0) +
              " slots showing");
    e.NotifyQuit();
  }
  fs::remove_all(data);
  return 0;
}
