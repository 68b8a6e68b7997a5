// Every content file loads with every component type registered, wired exactly as the runner
// wires them: scenes, templates and the asset files of each module.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/content.h"
#include "runtime.h"
#include "test_log.h"

TEST(Content, EveryFileUnderContentLoads) {
  engine::test::ExpectLog("cannot be loaded, that piece is left out");
  app::RuntimeOptions o;
  o.engine.headless = true;
  o.engine.fixedFrameDt = 0.02;
  o.engine.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  o.engine.dataDir = (std::filesystem::temp_directory_path() / ("runner-content-" + std::to_string(getpid()))).string();
  o.engine.writeLogFile = false;
  {
    app::Runtime rt(o);
    auto errors = engine::ContentLoader::CheckAll(rt.engine().contentDir());
    for (auto& e : errors) ADD_FAILURE() << e;
  }
  std::filesystem::remove_all(o.engine.dataDir);
}
