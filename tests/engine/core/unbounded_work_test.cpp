// Work that content (or a program) can make unbounded: templates that multiply when instanced
// inside one another, and tearing down very many root objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/component.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "test_log.h"
#include "test_world.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

std::string Children(const std::string& tmpl, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::string(i ? ", " : "") + R"({"template": ")" + tmpl + R"("})";
  return s;
}

// Content folders, one per case, each with its own templates.
struct Case {
  const char* why;
  std::vector<std::pair<std::string, std::string>> templates;  // name, root children
  const char* load;                                            // the template to load
  const char* error;                                           // in the first error line
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Ten of ten of ten ... nine levels deep would be a billion objects.
  Case tens{"ten instances per level, nine levels", {}, "Ten0", "objects (templates instanced inside one another multiply)"};
  for (int k = 0; k < 9; ++k) tens.templates.push_back({"Ten" + std::to_string(k), Children("Ten" + std::to_string(k + 1), 10)});
  tens.templates.push_back({"Ten9", ""});
  cases.push_back(tens);
  cases.push_back({"a template instancing itself", {{"Self", Children("Self", 50)}}, "Self", "refers to itself"});
  // Two templates per level, each naming both of the next level, 24 levels down to a template that
  // is missing: 2^24 paths to one failure, tried once.
  Case diamond{"every path of a diamond lattice ends at a missing template", {}, "D0a", "dangling template reference"};
  for (int k = 0; k < 24; ++k)
    for (const char* side : {"a", "b"}) {
      std::string next = "D" + std::to_string(k + 1);
      diamond.templates.push_back({"D" + std::to_string(k) + side, Children(next + "a", 3) + ", " + Children(next + "b", 3)});
    }
  cases.push_back(diamond);
  return cases;
}

TEST(UnboundedWork, TemplatesThatMultiplyAreRefusedBeforeTheyAreBuilt) {
  test::ExpectLog("refused (", LogType::Error);
  test::ExpectLog("would bring the file past 100000 objects (templates instanced inside one another multiply)");
  test::ExpectLog("refers to itself");
  test::ExpectLog("dangling template reference");
  test::ExpectLog("more errors");
  int index = 0;
  for (const Case& c : Cases()) {
    const fs::path dir = fs::temp_directory_path() / ("runner-fanout-" + std::to_string(::getpid()) + "-" + std::to_string(index++));
    fs::remove_all(dir);
    fs::create_directories(dir / "templates");
    std::ofstream(dir / "settings.json") << "{}";
    for (auto& [name, children] : c.templates)
      std::ofstream(dir / "templates" / (name + ".json")) << R"({"root": {"name": ")" << name << R"(", "children": [)"
                                                        << children << "]}}";
    test::TestWorld w({.contentDir = dir.string()});
    const int errorsBefore = Log::Count(LogType::Error);
    std::string error;
    EXPECT_EQ(w.engine().assets().Load<Template>(c.load, &error), nullptr) << c.why;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.why << ": " << error;
    // Each template that cannot load is reported once, not once per path that reaches it.
    EXPECT_LE(Log::Count(LogType::Error) - errorsBefore, 25 * static_cast<int>(c.templates.size())) << c.why;
    // A scene that instances a big (but allowed) template too often is refused the same way,
    // with nothing left behind.
    if (c.load == std::string("Ten0")) {
      auto ten4 = w.engine().assets().Load<Template>("Ten5");  // 11,111 objects
      ASSERT_NE(ten4, nullptr);
      EXPECT_EQ(ten4->objectCount(), 11111u);
      EXPECT_EQ(SceneManager::LoadSceneFromText("Many", R"({"objects": [)" + Children("Ten5", 12) + "]}"), nullptr);
      EXPECT_EQ(SceneManager::GetSceneByName("Many"), nullptr);
    }
    fs::remove_all(dir);
  }
}

class Counted : public Component {
  ENGINE_COMPONENT(Counted)
 public:
  static void Reflect(TypeBuilder<Counted>&) {}
  static inline int destroyed = 0;
  static inline int outOfOrder = 0;
  static inline int last = -1;
  int index = 0;
  Ref<Object> alsoDestroy;  // destroyed at once from this one's OnDestroy
  void OnDestroy() override {
    if (Object* o = alsoDestroy.get()) Object::DestroyImmediate(o);
    if (index <= last) ++outOfOrder;
    last = index;
    ++destroyed;
  }
};

// 200,000 roots: half destroyed in one frame (in the order they were made), the rest with their
// scene. Each root gets its destroy call once, in order, and nothing is left.
TEST(UnboundedWork, TwoHundredThousandRootsAreTornDownInOrder) {
  TypeRegistry::Register<Counted>();
  test::TestWorld w;
  Scene* scene = SceneManager::CreateScene("Crowd");
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(SceneManager::SetActiveScene(scene));
  constexpr int kRoots = 200000;
  std::vector<Object*> roots;
  roots.reserve(kRoots);
  for (int i = 0; i < kRoots; ++i) {
    Object* o = Object::Create("R");
    o->AddComponent<Counted>()->index = i;
    roots.push_back(o);
  }
  ASSERT_EQ(scene->rootCount(), kRoots);
  Counted::destroyed = 0, Counted::outOfOrder = 0, Counted::last = -1;
  for (int i = 0; i < kRoots; i += 2) Object::Destroy(roots[i]);
  w.Frames(1);
  EXPECT_EQ(Counted::destroyed, kRoots / 2);
  ASSERT_EQ(scene->rootCount(), kRoots / 2);
  for (int i = 0; i < kRoots / 2; ++i) ASSERT_EQ(scene->rootObjects()[i].get(), roots[2 * i + 1]) << "the others keep their order";
  Counted::last = -1;
  SceneManager::UnloadSceneAsync(scene);
  w.Frames(2);
  EXPECT_EQ(Counted::destroyed, kRoots);
  EXPECT_EQ(Counted::outOfOrder, kRoots / 2 - 1) << "a scene is torn down last root first";
  EXPECT_EQ(SceneManager::GetSceneByName("Crowd"), nullptr);
}

// Destroying a parent and its child in the same frame, and a destroy call that destroys an
// object already destroyed this frame: every OnDestroy runs once and the survivors stay put.
TEST(UnboundedWork, ObjectsDestroyedTogetherGetOneCallEach) {
  TypeRegistry::Register<Counted>();
  test::TestWorld w;
  Counted::destroyed = 0, Counted::outOfOrder = 0, Counted::last = -1;
  Object* parent = Object::Create("Parent");
  parent->AddComponent<Counted>()->index = 1;
  Object* child = Object::Create("Child", &parent->transform());
  child->AddComponent<Counted>()->index = 0;  // destroyed first: calls run in the order marked
  Object* keep = Object::Create("Keep", &parent->transform());
  Object* other = Object::Create("Other");
  other->AddComponent<Counted>()->index = 2;
  Object* last = Object::Create("Last");
  last->AddComponent<Counted>()->alsoDestroy = Ref<Object>(other);  // already destroyed by then
  last->GetComponent<Counted>()->index = 3;
  Object* survivor = Object::Create("Survivor");
  Object::Destroy(child);
  Object::Destroy(parent);
  Object::Destroy(other);
  Object::Destroy(last);
  (void)keep;
  w.Frames(1);
  EXPECT_EQ(Counted::destroyed, 4);
  EXPECT_EQ(Counted::outOfOrder, 0);
  EXPECT_EQ(Object::Find("Parent"), nullptr);
  EXPECT_EQ(Object::Find("Other"), nullptr);
  EXPECT_EQ(Object::Find("Last"), nullptr);
  EXPECT_EQ(Object::Find("Survivor"), survivor);
}

}  // namespace
