/*
 * Feeds small object entries to the content loader and checks that a bad one is refused with a
 * message naming the file, object and field, and that a good one arrives with its values intact.
 * The refusal test fills a scratch scene directly to get at the list of errors, while the loading
 * test spawns into a world and reads the object back. Test types are registered first, since
 * entries name their components by type.
 */
#include <gtest/gtest.h>

#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "recorder.h"
#include "test_world.h"
#include "test_log.h"
#include "engine/core/json.h"

using namespace engine;
using namespace engine::test;

namespace {

// A null expectedInError marks an entry that must load; otherwise the text must occur in one of
// the reported errors.
struct Row {
  const char* entry;
  const char* expectedInError;
  const char* why;
};

TEST(Content, RefusesBadFilesNamingFileObjectAndField) {
  engine::test::ExpectLog("refused", LogType::Error);
  RegisterTestTypes();
  TestWorld w;
  // Nearly all rows carry one fault. The self reference is the exception: "." points at the
  // entry's own object, which does have a Recorder, so it loads. The row after it fails because
  // Kid has none.
  const Row rows[] = {
      {R"({"name": "X", "components": [{"type": "NoSuchType"}]})", "X: type: unknown component type \"NoSuchType\"",
       "unknown type"},
      {R"({"name": "X", "components": [{"type": "Recorder", "m_nope": 1}]})", "X: Recorder.m_nope: unknown field",
       "unknown field"},
      {R"({"name": "X", "components": [{"type": "Recorder", "m_counter": "seven"}]})",
       "Recorder.m_counter: expected a number", "wrong value type"},
      {R"({"name": "X", "components": [{"type": "Recorder", "m_counter": 1.5}]})",
       "Recorder.m_counter: expected an integer", "fraction for an integer"},
      {R"({"name": "X", "children": [{"name": "Y", "components": [{"type": "Recorder", "m_target": "Missing"}]}]})",
       "X/Y: Recorder.m_target: dangling reference \"Missing\"", "dangling reference with the object path"},
      {R"({"name": "X", "components": [{"type": "Recorder", "m_peer": "."}]} )", nullptr, "self reference is fine"},
      {R"({"name": "X", "components": [{"type": "Recorder", "m_peer": "Kid"}], "children": [{"name": "Kid"}]})",
       "object has no component of the referenced type Recorder", "reference to a component the target lacks"},
      {R"({"name": "X", "position": [1, 2]})", "X: position: expected 3 numbers, got 2", "short vector"},
      {R"({"name": "X", "layer": "NoSuchLayer"})", "unknown layer \"NoSuchLayer\"", "unknown layer"},
      {R"({"name": "X", "colour": 1})", "X: colour: unknown key", "unknown entry key"},
      {R"({"name": 7})", "Object: name: name must be a string", "a number as the name"},
      {R"({"name": "X", "children": [{"name": ["Y"]}]})", "X/Object: name: name must be a string",
       "a list as a child's name"},
      {R"({"name": "X", "template": "NoSuchTemplate"})", "dangling template reference template:NoSuchTemplate",
       "missing template"},
  };
  for (const Row& r : rows) {
    // Skipped for the row that must load, as its expected text is null.
    if (r.expectedInError) engine::test::ExpectLog(r.expectedInError, LogType::Error);
    std::vector<std::string> errors;
    Scene scratch;
    // Wraps the entry in the "objects" list that the loader reads from a scene file.
    Json doc = Json::parse(std::string("{\"objects\": [") + r.entry + "]}");
    bool ok = ContentLoader::BuildSceneObjects(scratch, doc, "snippet.json", &errors);
    if (!r.expectedInError) {
      EXPECT_TRUE(ok) << r.why;
    } else {
      EXPECT_FALSE(ok) << r.why;
      // Refusal is all or nothing: even if a parent was fine and only a child was bad, no root may
      // remain in the scene.
      EXPECT_EQ(scratch.rootCount(), 0) << r.why << ": a refused file leaves nothing behind";
      bool found = false;
      for (auto& e : errors) found = found || e.find(r.expectedInError) != std::string::npos;
      EXPECT_TRUE(found) << r.why << ": got " << (errors.empty() ? "no error" : errors[0]);
      if (!errors.empty()) {
        // rfind with start position 0 can match only at the beginning, so this tests the prefix
        // without searching the whole message.
        EXPECT_EQ(errors[0].rfind("snippet.json: ", 0), 0u) << "errors start with the file";
      }
    }
    while (scratch.rootCount() > 0) Object::DestroyImmediate(scratch.rootObjects().back().get());
  }
}

TEST(Content, EntryFieldsAndLayersLoad) {
  RegisterTestTypes();
  TestWorld w;
  Object* o = w.Spawn(R"({"name": "P", "tag": "Player", "layer": "NonPlayer", "position": [1, 2, 3],
                         "rotation": [0, 90, 0], "scale": [2, 2, 2]})");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->tag(), "Player");
  EXPECT_EQ(o->layer(), Layers::NameToLayer("NonPlayer"));
  // The line above compares two lookups of the same kind of name; fixing the index at 8 catches a
  // lookup that is wrong in the same way on both sides.
  EXPECT_EQ(Layers::NameToLayer("NonPlayer"), 8);
  EXPECT_TRUE(Vec3::Approximately(o->transform().position(), {1, 2, 3}));
  // A turn of 90 degrees about Y takes forward from +Z to +X. The comparison is approximate
  // because the rotation leaves small rounding errors.
  EXPECT_TRUE(Vec3::Approximately(o->transform().forward(), {1, 0, 0}));
  EXPECT_TRUE(Vec3::Approximately(o->transform().localScale(), {2, 2, 2}));
}

}  // namespace
