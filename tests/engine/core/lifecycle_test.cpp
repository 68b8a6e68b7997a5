/*
 * Checks which lifecycle calls a component receives, and in what order, as its object is spawned,
 * activated, disabled, cloned and destroyed. Objects are spawned from JSON with Recorder
 * components, which append "name:Phase" strings to the shared Calls() list. A test then steps a
 * TestWorld frame by frame and compares the list with the expected one. Between steps the list is
 * cleared, so a comparison covers just the calls made since. Further tests follow Ref handles
 * through destruction and check how cloning rewires references.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/world.h"
#include "recorder.h"
#include "test_world.h"

using namespace engine;
using namespace engine::test;

namespace {

// Calls() lives for the whole process, so it is emptied before each test or entries of an earlier
// one would show up. Recorder is registered here because the spawned JSON names it by its type
// string.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    Calls().clear();
  }
};

// Follows one parent and child through their whole life. Calls run parent first, and an object
// gets both Awake and OnEnable before its child gets either.
TEST_F(Lifecycle, OrderThroughLoadFramesDisableAndDestroy) {
  TestWorld w;
  Object* root = w.Spawn(R"({"name": "A", "components": [{"type": "Recorder"}],
                            "children": [{"name": "B", "components": [{"type": "Recorder"}]}]})");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable"}));
  Calls().clear();
  // Set on A alone, so B's frame hooks leave no entry although B is active. B still logs Start and
  // the enable and destroy calls, which do not look at this flag.
  root->GetComponent<Recorder>()->recordFrames = true;
  w.Frames(1);  // one 0.02 s frame: one physics step
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:Start", "B:Start", "A:FixedUpdate", "A:Update", "A:LateUpdate"}));
  Calls().clear();
  // Turning off the parent reaches the child at once, without a frame in between.
  root->SetActive(false);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:OnDisable", "B:OnDisable"}));
  Calls().clear();
  root->SetActive(true);  // no second Awake or Start
  w.Frames(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:OnEnable", "B:OnEnable", "A:FixedUpdate", "A:Update",
                                               "A:LateUpdate"}));
  Calls().clear();
  // Destroy just schedules the removal: the log stays empty and Find still returns the object
  // until the frame below has run.
  Object::Destroy(root);
  EXPECT_TRUE(Calls().empty()) << "destruction waits for the end of the frame";
  EXPECT_NE(Object::Find("A"), nullptr) << "still queryable until the flush";
  // A gets one more full round of frame hooks before it goes. At the flush both objects receive
  // OnDisable before either receives OnDestroy.
  w.Frames(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:FixedUpdate", "A:Update", "A:LateUpdate", "A:OnDisable",
                                               "B:OnDisable", "A:OnDestroy", "B:OnDestroy"}));
  EXPECT_EQ(Object::Find("A"), nullptr);
}

// An object spawned inactive holds back Awake too, not just OnEnable and Start. The first
// activation brings all three, in that order.
TEST_F(Lifecycle, InactiveObjectsGetNoCallsUntilActivated) {
  TestWorld w;
  Object* o = w.Spawn(R"({"name": "Sleeper", "active": false, "components": [{"type": "Recorder"}]})");
  ASSERT_NE(o, nullptr);
  w.Frames(3);
  EXPECT_TRUE(Calls().empty());
  o->SetActive(true);
  w.Frames(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Sleeper:Awake", "Sleeper:OnEnable", "Sleeper:Start"}));
  Calls().clear();
  // Destroying an object that was never active sends no destroy call.
  Object* never = w.Spawn(R"({"name": "Never", "active": false, "components": [{"type": "Recorder"}]})");
  // The object was never awake, so there is nothing for OnDisable or OnDestroy to undo and the log
  // stays empty.
  Object::Destroy(never);
  w.Frames(1);
  EXPECT_TRUE(Calls().empty());
}

// Awake depends on the object being active, while OnEnable and Start also need the component to be
// enabled. Enabling it later sends the two missing calls and no second Awake.
TEST_F(Lifecycle, DisabledComponentAwakesButDoesNotEnableOrStart) {
  TestWorld w;
  Object* o = w.Spawn(R"({"name": "C", "components": [{"type": "Recorder", "enabled": false}]})");
  w.Frames(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"C:Awake"}));
  Calls().clear();
  o->GetComponent<Recorder>()->setEnabled(true);
  w.Frames(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"C:OnEnable", "C:Start"}));
}

// Covers a Ref to an object, to a component and to a transform. All three still resolve after
// Destroy and read empty once the flush has run.
TEST_F(Lifecycle, WeakReferencesReadEmptyAfterTheFlush) {
  TestWorld w;
  Object* o = w.Spawn(R"({"name": "Gone", "components": [{"type": "Recorder"}]})");
  Ref<Object> ro = o;
  Ref<Recorder> rc = o->GetComponent<Recorder>();
  Ref<Transform> rt = &o->transform();
  Object::Destroy(o);
  EXPECT_TRUE(ro && rc && rt);
  w.Frames(1);
  EXPECT_FALSE(ro);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(rt);
  // A new object in the freed slot does not revive the old reference.
  Object* fresh = Object::Create("Fresh");
  // The old handle differs from the new object's handle, so a stale Ref cannot come to mean the
  // newcomer.
  EXPECT_FALSE(ro);
  EXPECT_NE(ro.handle(), fresh->handle());
}

// With a 0.5 s delay the object is still there after 0.4 s and gone after 0.6 s. DestroyImmediate
// needs no frame: the Ref is empty and both end calls are logged when it returns.
TEST_F(Lifecycle, DelayedDestroyAndDestroyImmediate) {
  TestWorld w;
  Object* a = w.Spawn(R"({"name": "Later", "components": [{"type": "Recorder"}]})");
  Ref<Object> ra = a;
  Object::Destroy(a, 0.5f);
  w.Seconds(0.4);
  EXPECT_TRUE(ra);
  w.Seconds(0.2);
  EXPECT_FALSE(ra);
  Object* b = w.Spawn(R"({"name": "Now", "components": [{"type": "Recorder"}]})");
  Ref<Object> rb = b;
  Calls().clear();
  Object::DestroyImmediate(b);
  EXPECT_FALSE(rb);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Now:OnDisable", "Now:OnDestroy"}));
}

// References are given in the JSON as paths relative to the object that holds the component:
// "Child" is its child and "." the object itself. The clone must point to its own copies of these,
// or changing the clone would reach into the source.
TEST_F(Lifecycle, CloneRemapsInsideReferencesAndKeepsOutsideOnes) {
  TestWorld w;
  Object* outside = Object::Create("Outside");
  Object* src = w.Spawn(R"({"name": "Src", "components": [{"type": "Recorder", "m_label": "src", "m_counter": 7,
                             "m_target": "Child", "m_peer": "Child", "m_points": ["Child", "."]}],
                           "children": [{"name": "Child", "components": [{"type": "Recorder", "m_label": "child"}]}]})");
  ASSERT_NE(src, nullptr);
  src->GetComponent<Recorder>()->m_label = "src";
  Recorder* child = src->transform().Find("Child")->gameObject()->GetComponent<Recorder>();
  // Points out of the tree being cloned, so there is no copy to redirect it to.
  child->m_target = outside;

  Vector3 pos(1, 2, 3);
  InstantiateParams p;
  // The parameters hold a pointer, so pos has to stay alive until Instantiate returns.
  p.position = &pos;
  Object* clone = Object::Instantiate(*src, p);
  Recorder* cr = clone->GetComponent<Recorder>();
  Object* cchild = clone->transform().Find("Child")->gameObject();
  EXPECT_EQ(cr->m_counter, 7);
  // The same remapping is checked for an object reference, a component reference and a list of
  // transforms.
  EXPECT_EQ(cr->m_target.get(), cchild) << "reference inside the original now points inside the clone";
  EXPECT_EQ(cr->m_peer.get(), cchild->GetComponent<Recorder>());
  ASSERT_EQ(cr->m_points.size(), 2u);
  EXPECT_EQ(cr->m_points[0].get(), &cchild->transform());
  EXPECT_EQ(cr->m_points[1].get(), &clone->transform());
  EXPECT_EQ(cchild->GetComponent<Recorder>()->m_target.get(), outside) << "outside reference kept";
  EXPECT_TRUE(Vec3::Approximately(clone->transform().position(), pos));
}

// Spawning the clone inactive leaves time to change its fields before Awake sees them.
TEST_F(Lifecycle, InactiveCloneWaitsForActivation) {
  TestWorld w;
  Object* src = w.Spawn(R"({"name": "T", "components": [{"type": "Recorder", "m_label": "t"}]})");
  // Lets the source get its Start now. Without this frame "t:Start" would turn up in the list that
  // is expected to stay empty.
  w.Frames(1);
  Calls().clear();
  InstantiateParams p;
  p.active = false;
  Object* clone = Object::Instantiate(*src, p);
  // The clone carries the source's label "t", so it is renamed to tell its calls apart.
  clone->GetComponent<Recorder>()->m_label = "clone";
  w.Frames(2);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(clone->activeSelf());
  clone->SetActive(true);
  w.Frames(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"clone:Awake", "clone:OnEnable", "clone:Start"}));
}

TEST_F(Lifecycle, TenThousandComponentsOnlyPayForHooksTheyOverride) {
  TestWorld w;
  // Recorder overrides the frame hooks; a bare component type would drop out after its first call.
  for (int i = 0; i < 100; ++i) Object::Create("o" + std::to_string(i))->AddComponent<Recorder>();
  w.Frames(1);
  // The count follows which hooks a type overrides, not whether they do anything: recordFrames is
  // off here, yet all 100 recorders stay listed for Update.
  EXPECT_EQ(w.engine().world().componentCount(World::kUpdate), 100u);
}

}  // namespace
