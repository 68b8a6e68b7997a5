// The frame that breaks a box (the break call plus the whole frame after it: fragments activated,
// their bodies created and thrown), against an ordinary frame of the same world, headless.
//   build/release/bench/game/bench_fracture [template] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "game/objects/obstacles.h"
#include "player_world.h"

using namespace engine;

int main(int argc, char** argv) {
  std::string name = argc > 1 ? argv[1] : "Box";
  int repeats = argc > 2 ? std::atoi(argv[2]) : 60;
  test::PlayerWorld w;
  w.BuildLevel({test::PlayerWorld::Land("LandA", "A", 0, 60, 0)});
  w.Frames(10);
  std::shared_ptr<Template> t = w.engine().assets().Load<Template>(name);
  if (!t) return 1;
  Transform* level = &Object::Find("Level")->transform();
  std::vector<double> breakMs, plainMs;
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < repeats; ++i) {
    Vector3 at{0, 0.245f, 20.0f + (i % 10)};
    InstantiateParams ip;
    ip.parent = level;
    ip.position = &at;
    Object* o = Object::Instantiate(*t, ip);
    w.Frames(3);
    auto t0 = Clock::now();
    w.Frames(1);
    auto t1 = Clock::now();
    o->GetComponent<game::FractureObject>()->Fracture(nullptr);
    w.Frames(1);
    auto t2 = Clock::now();
    plainMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    breakMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    w.Seconds(3.1);  // the fragments are gone again
  }
  auto pct = [](std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
  };
  std::printf("{\"template\": \"%s\", \"repeats\": %d, \"plainFrameMs\": {\"p50\": %.3f, \"max\": %.3f}, "
              "\"breakFrameMs\": {\"p50\": %.3f, \"p90\": %.3f, \"max\": %.3f}}\n",
              name.c_str(), repeats, pct(plainMs, 0.5), pct(plainMs, 1.0), pct(breakMs, 0.5), pct(breakMs, 0.9),
              pct(breakMs, 1.0));
  return 0;
}
