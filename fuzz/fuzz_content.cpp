// Scene and template files: parse, then build both as a scene and as a template, with the core,
// physics and render component types registered (their field readers are the generic ones every
// module uses).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/json_limits.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/module.h"
#include "engine/render/module.h"

namespace {
engine::Engine& TheEngine() {
  static engine::Engine* e = [] {
    engine::Log::SetEcho(false);
    engine::EngineConfig c;
    c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
    c.dataDir = "/tmp/runner-fuzz-content";
    c.headless = true;
    c.fixedFrameDt = 0.02;
    c.writeLogFile = false;
    auto* engine = new engine::Engine(c);  // lives for the whole fuzzing process
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes(*engine);
    return engine;
  }();
  return *e;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Engine& e = TheEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (!engine::JsonDepthWithin(text, why)) return 0;  // refused before parsing, as the loaders do
  engine::Json doc = engine::Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  std::vector<std::string> errors;
  engine::ContentLoader::BuildTemplate("Fuzz", doc, "<fuzz>", &errors);
  if (engine::Scene* s = engine::SceneManager::LoadSceneFromText("Fuzz", text, engine::LoadSceneMode::Additive)) {
    e.Run({1, -1});
    engine::SceneManager::UnloadSceneAsync(s);
    e.Run({1, -1});
  }
  return 0;
}
