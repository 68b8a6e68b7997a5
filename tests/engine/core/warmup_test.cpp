// The warm-up loads ahead what a scene file names, without changing what the scene then builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/assets.h"
#include "engine/core/content.h"
#include "engine/core/json.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager_impl.h"
#include "engine/core/warmup.h"
#include "recorder.h"
#include "test_log.h"
#include "test_world.h"

using namespace engine;
using namespace engine::test;

namespace {

// An asset type whose preparer makes it whole: a warm-up must leave its loader idle.
struct Blob {
  std::string text;
};
}  // namespace
template <>
struct engine::AssetTraits<Blob> {
  static constexpr const char* kind = "blob";
};

namespace {

// A scene of nested templates, a variant, a reference that is not an asset and one that no load
// accepts; and a scene naming a template that does not exist.
std::string MakeContent() {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / ("runner-warmup-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir + "/templates");
  fs::create_directories(dir + "/scenes");
  std::ofstream(dir + "/settings.json") << "{}";
  std::ofstream(dir + "/templates/Gem.json") << R"({"root": {"name": "Gem",
      "components": [{"type": "Recorder", "m_label": "blob:shine", "m_counter": 2}]}})";
  std::ofstream(dir + "/templates/Block.json") << R"({"root": {"name": "Block",
      "components": [{"type": "Recorder", "m_counter": 1, "m_target": "Model/Gem"}],
      "children": [{"name": "Model", "children": [{"template": "template:Gem"}]}]}})";
  std::ofstream(dir + "/templates/BigBlock.json") << R"({"base": "template:Block",
      "overrides": {".": {"Recorder": {"m_counter": 5}}}, "root": {"scale": [2, 2, 2]}})";
  std::ofstream(dir + "/scenes/Good.json") << R"({"objects": [
      {"name": "A", "template": "template:Block", "position": [1, 0, 0]},
      {"name": "B", "template": "template:BigBlock"},
      {"name": "C", "components": [{"type": "Recorder", "m_label": "http://example.invalid/x"},
                                   {"type": "Recorder", "m_label": "template:../../etc/passwd"}]}]})";
  std::ofstream(dir + "/scenes/Broken.json") << R"({"objects": [
      {"name": "A", "template": "template:Block"}, {"name": "M", "template": "template:Missing"}]})";
  return dir;
}

// Names, positions, scales and recorder fields of a tree, one line per object.
void Dump(const Object* o, const std::string& indent, std::string& out) {
  const Transform& t = o->transform();
  out += indent + o->name() + " p" + std::to_string(t.localPosition().x) + " s" + std::to_string(t.localScale().x);
  if (auto* r = const_cast<Object*>(o)->GetComponent<Recorder>())
    out += " [" + r->m_label + " " + std::to_string(r->m_counter) + " " + (r->m_target ? r->m_target->name() : "-") + "]";
  out += "\n";
  for (int i = 0; i < t.childCount(); ++i) Dump(t.GetChild(i)->gameObject(), indent + "  ", out);
}

std::string DumpScene(Scene* s) {
  std::string out;
  for (auto& root : s->rootObjects()) Dump(root.get(), "", out);
  return out;
}

int g_blobLoads = 0, g_blobPrepares = 0;

void RegisterBlob(AssetDatabase& db) {
  db.RegisterLoader<Blob>([](const std::string& name, std::string&) {
    ++g_blobLoads;
    return std::make_shared<Blob>(Blob{"loaded " + name});
  });
  db.RegisterPreparer<Blob>([](const std::string& name) {
    ++g_blobPrepares;  // one worker at a time touches it in this test: one blob
    AssetDatabase::Prepared p;
    p.value = std::make_shared<Blob>(Blob{"prepared " + name});
    p.complete = true;
    return p;
  });
}

// Steps a warm-up to its end (a bounded number of frames), checking the bar never goes back.
int RunWarmup(TestWorld& w, const std::string& scene) {
  AssetWarmup warm(w.engine().assets(), true);
  warm.StartFromFile(w.engine().scenes().FileOf(scene));
  float last = 0;
  int steps = 0;
  while (!warm.Step() && steps < 100) {
    EXPECT_GE(warm.progress(), last);
    last = warm.progress();
    ++steps;
    w.Frames(1);
  }
  EXPECT_TRUE(warm.done());
  EXPECT_EQ(warm.progress(), 1.0f);
  return steps;
}

TEST(AssetWarmup, LoadsWhatTheSceneNamesAndTheSceneBuildsTheSame) {
  RegisterTestTypes();
  const std::string dir = MakeContent();
  std::string cold;
  {
    TestWorld w({.contentDir = dir});
    Scene* s = SceneManager::LoadScene("Good", LoadSceneMode::Additive);
    ASSERT_NE(s, nullptr);
    cold = DumpScene(s);
  }
  TestWorld w({.contentDir = dir});
  RegisterBlob(w.engine().assets());
  g_blobLoads = g_blobPrepares = 0;
  AssetDatabase& db = w.engine().assets();
  const int steps = RunWarmup(w, "Good");
  EXPECT_GE(steps, 3) << "the templates are built over several frames, one per frame";
  for (const char* t : {"Gem", "Block", "BigBlock"}) EXPECT_TRUE(db.IsCached(typeid(Template), t)) << t;
  EXPECT_TRUE(db.IsCached(typeid(Blob), "shine")) << "a string naming an asset is followed through template files";
  EXPECT_EQ(db.Load<Blob>("shine")->text, "prepared shine");
  EXPECT_EQ(g_blobPrepares, 1);
  EXPECT_EQ(g_blobLoads, 0) << "a complete preparation is the asset";
  auto block = db.Load<Template>("Block");

  Scene* s = SceneManager::LoadScene("Good", LoadSceneMode::Additive);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(DumpScene(s), cold);
  EXPECT_EQ(db.Load<Template>("Block"), block) << "the scene used the template the warm-up built";
}

TEST(AssetWarmup, AMissingTemplateIsLoggedAndLeftToTheSceneLoad) {
  RegisterTestTypes();
  const std::string dir = MakeContent();
  TestWorld w({.contentDir = dir});
  ExpectLog("Warm-up: template:Missing not loaded ahead", LogType::Warning);
  RunWarmup(w, "Broken");
  EXPECT_TRUE(w.engine().assets().IsCached(typeid(Template), "Block")) << "what can load is loaded";
  // The scene's own load refuses it with its usual report.
  ExpectLog("dangling template reference template:Missing", LogType::Error);
  ExpectLog("Scene \"Scenes/Broken\" refused", LogType::Error);
  EXPECT_EQ(SceneManager::LoadScene("Broken", LoadSceneMode::Additive), nullptr);

  // A scene file that cannot be read leaves nothing to do.
  ExpectLog("Warm-up: ", LogType::Warning);
  RunWarmup(w, "NoSuchScene");
}

}  // namespace
