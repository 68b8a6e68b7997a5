// One small test world: a headless Engine with a temporary data folder, fixed frame duration and
// a fixed seed, plus helpers to build scenes from little JSON snippets and to run frames.
//
//   TestWorld w;                                   // 50 fps frames: one physics step per frame
//   auto& phys = w.Add<PhysicsSystem>(SubsystemSlot::Physics);   // the engine owns it
//   Object* o = w.Spawn(R"({"name": "Box", "components": [{"type": "BoxCollider"}]})");
//   w.Frames(10);
#pragma once

#include <unistd.h>

#include <cassert>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace engine::test {

struct TestWorldOptions {
  double frameDt = 0.02;
  uint32_t seed = 12345;
  std::string contentDir;  // default: the source tree's content/
  std::vector<std::string> settings;  // "KEY=VALUE"
};

class TestWorld {
 public:
  explicit TestWorld(TestWorldOptions o = {}) {
    static int counter = 0;
    dataDir_ = (std::filesystem::temp_directory_path() /
                ("runner-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                   .string();
    std::filesystem::remove_all(dataDir_);
    EngineConfig c;
    c.contentDir = o.contentDir.empty() ? std::string(RUNNER_SOURCE_DIR) + "/content" : o.contentDir;
    c.dataDir = dataDir_;
    c.headless = true;
    c.fixedFrameDt = o.frameDt;
    c.seed = o.seed;
    c.writeLogFile = false;
    c.settingOverrides = o.settings;
    engine_ = std::make_unique<Engine>(c);
    scene_ = SceneManager::CreateScene("Test");
  }
  ~TestWorld() {
    engine_.reset();  // scenes, then the subsystems in reverse order of adding
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  Engine& engine() { return *engine_; }
  Scene* scene() { return scene_; }
  const std::string& dataDir() const { return dataDir_; }

  // Adds a subsystem S(engine, args...) to the engine (Engine::Add); `slot` must be S's.
  template <typename S, typename... A>
  S& Add(SubsystemSlot slot, A&&... args) {
    assert(slot == S::kSlot && "TestWorld::Add: the slot is not the subsystem's");
    (void)slot;
    return engine_->Add<S>(std::forward<A>(args)...);
  }

  // Builds one object entry (JSON text) as a root of the test scene, active; null if refused.
  Object* Spawn(const std::string& entryJson) {
    Scene* s = SceneManager::LoadSceneFromText("Snippet" + std::to_string(++snippets_),
                                               "{\"objects\": [" + entryJson + "]}", LoadSceneMode::Additive);
    if (!s || s->rootCount() == 0) return nullptr;
    return s->rootObjects().back().get();
  }
  // Builds a whole scene document (JSON text) additively.
  Scene* LoadScene(const std::string& docJson) {
    return SceneManager::LoadSceneFromText("Snippet" + std::to_string(++snippets_), docJson, LoadSceneMode::Additive);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->RunFrame();
  }
  // Runs frames until `seconds` of game time have passed.
  void Seconds(double seconds) {
    double end = engine_->time().time + seconds - 1e-9;
    while (engine_->time().time < end) engine_->RunFrame();
  }

 private:
  std::string dataDir_;
  std::unique_ptr<Engine> engine_;
  Scene* scene_ = nullptr;
  int snippets_ = 0;
};

}  // namespace engine::test
