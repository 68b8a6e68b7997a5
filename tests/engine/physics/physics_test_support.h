// Shared pieces of the physics tests: a world with physics, a recording component, builders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/module.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "test_world.h"

namespace engine::test {

// Logs every contact call with the other side's name and the first contact's normal.
class ContactRecorder : public Component {
  ENGINE_COMPONENT(ContactRecorder)
 public:
  // The other side's name is stored as a string of its own, so an entry can still be read after
  // that object is destroyed. Trigger entries keep a zero normal and zero contacts.
  struct Entry {
    std::string kind;
    std::string other;
    Vector3 normal{0};
    int contacts = 0;
    int step = 0;
  };
  std::vector<Entry> log;

  int Count(const std::string& kind) const {
    int n = 0;
    // The comparison yields 0 or 1, so adding it counts the matches; an unknown kind gives 0.
    for (auto& e : log) n += e.kind == kind;
    return n;
  }
  // Kinds in order, consecutive repeats folded ("Enter Stay Exit").
  std::string Sequence() const {
    std::string s, last;
    // Only the kind is compared, not the partner: entering A and then B with nothing between folds
    // into one "CollisionEnter". The empty starting value of last differs from any recorded kind,
    // so the first entry is kept.
    for (auto& e : log)
      if (e.kind != last) {
        s += (s.empty() ? "" : " ") + e.kind;
        last = e.kind;
      }
    return s;
  }

  void OnTriggerEnter(Collider* o) override { Add("TriggerEnter", o); }
  void OnTriggerStay(Collider* o) override { Add("TriggerStay", o); }
  void OnTriggerExit(Collider* o) override { Add("TriggerExit", o); }
  void OnCollisionEnter(const Collision& c) override { Add("CollisionEnter", c); }
  void OnCollisionStay(const Collision& c) override { Add("CollisionStay", c); }
  void OnCollisionExit(const Collision& c) override { Add("CollisionExit", c); }

 private:
  // The collider is dereferenced without a check, so trigger callbacks must pass a live one.
  void Add(const char* kind, Collider* o) { log.push_back({kind, o->gameObject()->name(), {}, 0, Step()}); }
  void Add(const char* kind, const Collision& c) {
    // The first contact is read only when there is one; a call without contacts logs a zero
    // normal.
    log.push_back({kind, c.gameObject->name(), c.contactCount ? c.contacts[0].normal : Vector3(0), c.contactCount,
                   Step()});
  }
  // A step of -1 marks a call made while no physics system was current.
  static int Step() { return PhysicsSystem::Current() ? PhysicsSystem::Current()->stepCount() : -1; }
};

class PhysicsWorldTest : public ::testing::Test {
 protected:
  PhysicsWorldTest() {
    RegisterPhysicsTypes();
    // The world is a member, so it is already built when this body runs; the pointer is valid only
    // as long as that world.
    physics = &world.Add<PhysicsSystem>(SubsystemSlot::Physics);
    Physics::setGravity({0, -15, 0});
  }

  // Without a later call to Body the result is a plain static collider.
  static Object* Box(const std::string& name, const Vector3& pos, const Vector3& size, bool trigger = false) {
    Object* o = Object::Create(name);
    o->transform().setPosition(pos);
    auto* b = o->AddComponent<BoxCollider>();
    b->setSize(size);
    b->setIsTrigger(trigger);
    return o;
  }
  static Rigidbody* Body(Object* o, bool kinematic = false, bool gravity = true) {
    auto* rb = o->AddComponent<Rigidbody>();
    rb->setIsKinematic(kinematic);
    rb->setUseGravity(gravity);
    return rb;
  }
  static ContactRecorder* Record(Object* o) { return o->AddComponent<ContactRecorder>(); }

  TestWorld world;
  PhysicsSystem* physics = nullptr;
};

}  // namespace engine::test
