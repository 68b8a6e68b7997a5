/*
 * Builds small object trees and checks what their transforms report: poses in local and world
 * space, rotation, reparenting, sibling order, and lookup by path or by component. The tests
 * create a TestWorld first, then make objects in it, change a transform and read the result back
 * through another route, such as setting a world position and reading the local one. Vectors go
 * through Vec3::Approximately because rotating by quaternions leaves rounding error. Log lines a
 * test provokes on purpose are announced with ExpectLog before the call that causes them.
 */
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "recorder.h"
#include "test_world.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;

namespace {

TEST(Transform, HierarchyPosesAndConversions) {
  TestWorld w;
  Object* parent = Object::Create("Parent");
  Object* child = Object::Create("Child", &parent->transform());
  parent->transform().setPosition({10, 0, 0});
  parent->transform().setRotation(Quat::Euler(0, 90, 0));
  parent->transform().setLocalScale({2, 2, 2});
  child->transform().setLocalPosition({0, 0, 1});
  // +Z of the parent points to world +X after a 90 degree yaw; scale 2 doubles the offset.
  EXPECT_TRUE(Vec3::Approximately(child->transform().position(), {12, 0, 0}));
  EXPECT_TRUE(Vec3::Approximately(child->transform().forward(), {1, 0, 0}));
  // Undoes the parent's pose step by step: {12,0,0} less the position is {2,0,0}, turning back the
  // yaw gives {0,0,2}, and dividing by scale 2 gives {0,0,1}.
  EXPECT_TRUE(Vec3::Approximately(parent->transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1}));
  // A direction is only rotated and keeps its length of 1, while the vector on the next line is
  // scaled too and comes out with length 2. Neither adds the parent's position.
  EXPECT_TRUE(Vec3::Approximately(parent->transform().TransformDirection({0, 0, 1}), {1, 0, 0}));
  EXPECT_TRUE(Vec3::Approximately(parent->transform().TransformVector({0, 0, 1}), {2, 0, 0}));
  // The offset from the parent is {0,5,0}. It lies along the yaw axis, so only the scale matters:
  // 5 / 2 = 2.5 in local units.
  child->transform().setPosition({10, 5, 0});
  EXPECT_TRUE(Vec3::Approximately(child->transform().localPosition(), {0, 2.5f, 0}));
  EXPECT_TRUE(Vec3::Approximately(child->transform().lossyScale(), {2, 2, 2}));
}

TEST(Transform, RotateAboutOwnOrWorldAxesAndAPoint) {
  TestWorld w;
  Object* o = Object::Create("O");
  o->transform().setRotation(Quat::Euler(0, 90, 0));  // forward = +X
  o->transform().Rotate({90, 0, 0}, Space::Self);     // pitch about its own right (world -Z) axis
  // A positive pitch tips forward downwards, so +X ends at -Y.
  EXPECT_TRUE(Vec3::Approximately(o->transform().forward(), {0, -1, 0}));
  o->transform().setRotation(Quat::Euler(0, 90, 0));
  o->transform().Rotate({90, 0, 0}, Space::World);    // about world X: forward +X stays
  EXPECT_TRUE(Vec3::Approximately(o->transform().forward(), {1, 0, 0}));
  o->transform().setPosition({1, 0, 0});
  o->transform().setRotation(Quat::identity());
  o->transform().RotateAround({0, 0, 0}, {0, 1, 0}, 90);  // left-handed: +X turns to -Z
  EXPECT_TRUE(Vec3::Approximately(o->transform().position(), {0, 0, -1}));
}

TEST(Transform, ReparentKeepsOrDropsTheWorldPose) {
  engine::test::ExpectLog("SetParent: \"A\" cannot become a child of its own descendant \"B\"");
  TestWorld w;
  Object* a = Object::Create("A");
  Object* b = Object::Create("B");
  a->transform().setPosition({5, 0, 0});
  b->transform().setPosition({1, 1, 1});
  // With true the world pose is kept and the local one recomputed: {1,1,1} - {5,0,0} = {-4,1,1}.
  b->transform().SetParent(&a->transform(), true);
  EXPECT_TRUE(Vec3::Approximately(b->transform().position(), {1, 1, 1}));
  EXPECT_TRUE(Vec3::Approximately(b->transform().localPosition(), {-4, 1, 1}));
  // With false the local values are kept as they are, and without a parent they become the world
  // values.
  b->transform().SetParent(nullptr, false);
  EXPECT_TRUE(Vec3::Approximately(b->transform().position(), {-4, 1, 1}));
  // Refuses a cycle.
  b->transform().SetParent(&a->transform());
  // b already sits under a, so this would close a loop. The call logs the expected message and
  // leaves a as a root.
  a->transform().SetParent(&b->transform());
  EXPECT_EQ(a->transform().parent(), nullptr);
}

TEST(Transform, SiblingOrderFindAndActivationThroughParents) {
  RegisterTestTypes();
  TestWorld w;
  Object* root = Object::Create("Root");
  for (const char* n : {"a", "b", "c"}) Object::Create(n, &root->transform());
  // The order becomes c, a, b, which is why b is at index 2 below.
  root->transform().GetChild(2)->SetAsFirstSibling();
  EXPECT_EQ(root->transform().GetChild(0)->gameObject()->name(), "c");
  EXPECT_EQ(root->transform().Find("b")->GetSiblingIndex(), 2);
  Object* deep = Object::Create("deep", root->transform().Find("a"));
  EXPECT_EQ(Object::Find("Root/a/deep"), deep);
  EXPECT_EQ(Object::Find("deep"), deep);
  EXPECT_EQ(deep->path(), "Root/a/deep");
  root->transform().Find("a")->gameObject()->SetActive(false);
  EXPECT_FALSE(deep->activeInHierarchy());
  EXPECT_TRUE(deep->activeSelf());
  EXPECT_EQ(Object::Find("Root/a/deep"), nullptr) << "Find skips inactive objects";
  EXPECT_EQ(root->transform().Find("a/deep")->gameObject(), deep) << "Transform::Find does not";
  // Moving an active object under an inactive parent deactivates it.
  Calls().clear();
  Object* e = Object::Create("e");
  e->AddComponent<Recorder>();
  e->transform().SetParent(root->transform().Find("a"));
  EXPECT_FALSE(e->activeInHierarchy());
  // Only the last entry is checked: whatever was recorded while e was set up, the move must end by
  // disabling it.
  EXPECT_EQ(Calls().back(), "e:OnDisable");
}

TEST(Transform, LookupOfComponentsOnChildrenAndParents) {
  RegisterTestTypes();
  TestWorld w;
  Object* o = w.Spawn(R"({"name": "P", "children": [{"name": "Q", "children": [
                         {"name": "R", "components": [{"type": "Recorder"}]},
                         {"name": "S", "active": false, "components": [{"type": "Recorder"}]}]}]})");
  Object* r = Object::Find("P/Q/R");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(o->GetComponentInChildren<Recorder>(), r->GetComponent<Recorder>());
  std::vector<Recorder*> all;
  o->GetComponentsInChildren<Recorder>(all);
  // S is inactive and is skipped unless the second argument asks for inactive objects.
  EXPECT_EQ(all.size(), 1u);
  all.clear();
  o->GetComponentsInChildren<Recorder>(all, true);
  EXPECT_EQ(all.size(), 2u);
  // The upward search starts at the object itself, so R finds its own Recorder. P has neither a
  // Recorder nor a parent, and its descendants do not count.
  EXPECT_EQ(r->GetComponentInParent<Recorder>(), r->GetComponent<Recorder>());
  EXPECT_EQ(o->GetComponentInParent<Recorder>(), nullptr);
}

}  // namespace
