/*
 * Checks templates that build on a base template and override parts of it by path. MakeContent
 * writes a small content folder, and a TestWorld is pointed at that folder. One test loads the
 * templates and reads their fields through RecorderOf, both on the templates and on objects made
 * from them. The other hands faulty JSON to ContentLoader and searches the collected errors for
 * the expected text. RegisterTestTypes comes before any content is read because the JSON names the
 * Recorder type by string.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/assets.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "recorder.h"
#include "test_world.h"
#include "test_log.h"
#include "engine/core/json.h"

using namespace engine;
using namespace engine::test;

namespace {

// A base template, a variant of it and a variant of the variant.
std::string MakeContent(const std::string& name) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders, and the
  // two tests pass different names.
  std::string dir = (fs::temp_directory_path() / (name + std::to_string(getpid()))).string();
  // Clears what an interrupted run with the same process id may have left, so no stale template is
  // picked up.
  fs::remove_all(dir);
  fs::create_directories(dir + "/templates");
  std::ofstream(dir + "/settings.json") << "{}";
  // m_target refers to Gem by name. Shine is there as a second object that a variant can point the
  // same field to.
  std::ofstream(dir + "/templates/Block.json") << R"({"root": {"name": "Block",
      "components": [{"type": "Recorder", "m_label": "block", "m_counter": 1}],
      "children": [{"name": "Model", "components": [{"type": "Recorder", "m_counter": 2, "m_target": "Gem"}],
                    "children": [{"name": "Gem"}, {"name": "Shine"}]}]}})";
  // The override keys are paths from the root, with "." for the root itself. Inside an entry, a
  // component type leads to its fields, while keys such as active and position change the object.
  std::ofstream(dir + "/templates/Block3.json") << R"({"base": "template:Block",
      "overrides": {".": {"Recorder": {"m_counter": 3}},
                    "Model": {"Recorder": {"m_label": "gold", "m_target": "Shine"}},
                    "Model/Gem": {"active": false, "position": [0, 1, 0]}}})";
  // Names its base without the "template:" prefix that Block3 uses; both forms load. The root
  // entry renames and scales the root and adds a second Recorder beside the inherited one.
  std::ofstream(dir + "/templates/Block3Big.json") << R"({"base": "Block3", "root": {"name": "Big", "scale": [2, 2, 2],
      "components": [{"type": "Recorder", "m_label": "extra"}]},
      "overrides": {"Model": {"Recorder": {"m_counter": 30}}}})";
  // Names itself as its base. It does no harm to the other templates, since only the test that
  // expects the refusal loads it.
  std::ofstream(dir + "/templates/Loop.json") << R"({"base": "Loop"})";
  return dir;
}

// An empty path means o itself, and a path that finds nothing gives null. On an object with two
// Recorders, such as the root of Block3Big, this returns the inherited one, not the added "extra".
Recorder* RecorderOf(Object* o, const char* path) {
  Transform* t = path[0] ? o->transform().Find(path) : &o->transform();
  return t ? t->gameObject()->GetComponent<Recorder>() : nullptr;
}

TEST(TemplateVariants, VariantsChangeFieldsOfTheirBaseAndChain) {
  RegisterTestTypes();
  std::string dir = MakeContent("runner-variants-");
  TestWorld w({.contentDir = dir});
  auto block3 = w.engine().assets().Load<Template>("Block3");
  ASSERT_NE(block3, nullptr);
  Object* r = block3->root();
  EXPECT_EQ(r->name(), "Block") << "a variant keeps its base's root name unless it names one";
  EXPECT_EQ(RecorderOf(r, "")->m_counter, 3);
  EXPECT_EQ(RecorderOf(r, "")->m_label, "block") << "fields not overridden keep the base's value";
  EXPECT_EQ(RecorderOf(r, "Model")->m_label, "gold");
  EXPECT_EQ(RecorderOf(r, "Model")->m_counter, 2);
  EXPECT_EQ(RecorderOf(r, "Model")->m_target.get(), r->transform().Find("Model/Shine")->gameObject())
      << "an overridden reference resolves inside the variant";
  EXPECT_FALSE(r->transform().Find("Model/Gem")->gameObject()->activeSelf());

  // Loaded after the variant on purpose: had building Block3 written into a shared base, the
  // counter would read 3 here and the target would be Shine.
  auto base = w.engine().assets().Load<Template>("Block");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(RecorderOf(base->root(), "")->m_counter, 1) << "the base is not changed by its variants";
  EXPECT_EQ(RecorderOf(base->root(), "Model")->m_target.get(), base->root()->transform().Find("Model/Gem")->gameObject());

  auto big = w.engine().assets().Load<Template>("Block3Big");
  ASSERT_NE(big, nullptr);
  Object* b = big->root();
  EXPECT_EQ(b->name(), "Big");
  EXPECT_EQ(b->transform().localScale().x, 2.0f);
  EXPECT_EQ(RecorderOf(b, "")->m_counter, 3) << "a variant of a variant starts from the variant";
  // The value passes through three files: Block sets 2, Block3 leaves it alone and Block3Big sets
  // 30. The label "gold" comes from the middle one.
  EXPECT_EQ(RecorderOf(b, "Model")->m_counter, 30);
  EXPECT_EQ(RecorderOf(b, "Model")->m_label, "gold");
  EXPECT_EQ(b->components().size(), 2u) << "the root entry adds components";

  // An instance in a scene carries its own overrides; references remap into the instance.
  Object* inst = w.Spawn(R"({"name": "Placed", "template": "Block3",
      "overrides": {"Model": {"Recorder": {"m_counter": 7}}, "Model/Gem": {"active": true}}})");
  ASSERT_NE(inst, nullptr);
  // The instance overrides nothing on its root, so the 3 set by Block3 shows through.
  EXPECT_EQ(RecorderOf(inst, "")->m_counter, 3);
  EXPECT_EQ(RecorderOf(inst, "Model")->m_counter, 7);
  // The target must be the Shine inside this instance. A pointer to the template's own Shine would
  // have the right name and still be wrong.
  EXPECT_EQ(RecorderOf(inst, "Model")->m_target.get(), inst->transform().Find("Model/Shine")->gameObject());
  // Block3 turned Gem off, and the instance's override turns it on again, so overrides of an
  // instance apply after those of its template.
  EXPECT_TRUE(inst->transform().Find("Model/Gem")->gameObject()->activeInHierarchy());
  Object* clone = Object::Instantiate(*big, {});
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(RecorderOf(clone, "Model")->m_counter, 30);
  std::filesystem::remove_all(dir);
}

// One faulty input. entry is a scene object in the first table and a whole template file in the
// second; expectedInError need only be part of one reported error, and why labels a failed check.
struct BadRow {
  const char* entry;
  const char* expectedInError;
  const char* why;
};

TEST(TemplateVariants, RefusesOverridesThatNameWhatTheTemplateLacks) {
  engine::test::ExpectLog("refused", LogType::Error);
  RegisterTestTypes();
  std::string dir = MakeContent("runner-variants-bad-");
  TestWorld w({.contentDir = dir});
  // The leading "X" in the expected texts is the object's name. The rest leads to the faulty spot,
  // for example override path, component and field.
  const BadRow rows[] = {
      {R"({"name": "X", "template": "Block", "overrides": {"Nope": {"Recorder": {"m_counter": 1}}}})",
       "X: overrides[\"Nope\"]: no child \"Nope\" in template:Block", "missing child"},
      {R"({"name": "X", "template": "Block", "overrides": {"Model/Gem": {"Recorder": {"m_counter": 1}}}})",
       "X: overrides[\"Model/Gem\"].Recorder: the object has no Recorder component", "missing component"},
      {R"({"name": "X", "template": "Block", "overrides": {"Model": {"Recorder": {"m_nope": 1}}}})",
       "X: overrides[\"Model\"].Recorder.m_nope: unknown field", "missing field"},
      {R"({"name": "X", "template": "Block", "overrides": {".": {"Recorder": {"m_counter": "three"}}}})",
       "X: overrides[\".\"].Recorder.m_counter: expected a number", "wrong value type"},
      {R"({"name": "X", "template": "Block", "overrides": {"Model": {"Recorder": {"m_target": "Missing"}}}})",
       "X: overrides[\"Model\"].Recorder.m_target: dangling reference \"Missing\"", "dangling overridden reference"},
      {R"({"name": "X", "template": "Block", "overrides": {"Model": {"NoSuchType": {}}}})",
       "unknown component type \"NoSuchType\"", "unknown type"},
      {R"({"name": "X", "overrides": {}})", "X: overrides: overrides need a \"template\"", "no template to change"},
      {R"({"name": "X", "template": "Block", "overrides": [1]})", "overrides must be an object", "not an object"},
  };
  for (const BadRow& r : rows) {
    engine::test::ExpectLog(r.expectedInError, LogType::Error);
    std::vector<std::string> errors;
    // A fresh scene for each row, so objects left from one row cannot affect the next.
    Scene scratch;
    Json doc = Json::parse(std::string("{\"objects\": [") + r.entry + "]}");
    bool ok = ContentLoader::BuildSceneObjects(scratch, doc, "snippet.json", &errors);
    EXPECT_FALSE(ok) << r.why;
    bool found = false;
    // A row may report several errors, so the expected text may be in any of them, not just the
    // first.
    for (auto& e : errors) found = found || e.find(r.expectedInError) != std::string::npos;
    EXPECT_TRUE(found) << r.why << ": got " << (errors.empty() ? "no error" : errors[0]);
  }
  // Variant files are refused the same way, and a base that leads back to itself is refused.
  const BadRow files[] = {
      {R"({"base": "Block", "overrides": {"Model/Nope": {"active": false}}})", "no child \"Model/Nope\"", "missing child"},
      {R"({"base": "Block", "root": {"template": "Block3"}})", "root.template", "two templates"},
      {R"({"base": "Missing"})", "dangling template reference template:Missing", "missing base"},
      {R"({"root": {"name": "A"}, "overrides": {}})", "overrides need a \"base\" template", "overrides without base"},
  };
  for (const BadRow& r : files) {
    engine::test::ExpectLog(r.expectedInError, LogType::Error);
    std::vector<std::string> errors;
    // The file's text is passed in directly under the name V, while its base is still looked up
    // among the templates in the folder.
    auto t = ContentLoader::BuildTemplate("V", Json::parse(r.entry), "v.json", &errors);
    EXPECT_EQ(t, nullptr) << r.why;
    bool found = false;
    for (auto& e : errors) found = found || e.find(r.expectedInError) != std::string::npos;
    EXPECT_TRUE(found) << r.why << ": got " << (errors.empty() ? "no error" : errors[0]);
  }
  std::string error;
  engine::test::ExpectLog("refers to itself", LogType::Error);
  // A loop needs a template that can be found by its own name, so this case loads Loop.json from
  // the folder instead of passing JSON to BuildTemplate.
  EXPECT_EQ(w.engine().assets().Load<Template>("Loop", &error), nullptr);
  EXPECT_NE(error.find("refers to itself"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
