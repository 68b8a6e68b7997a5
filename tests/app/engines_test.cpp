// Two engines in one process: each owns its subsystems and its modules' state, the newest is
// current, and the one before it is current again, untouched, once the newer one is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/anim/module.h"
#include "engine/audio/audio.h"
#include "engine/audio/module.h"
#include "engine/camrig/module.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/input/module.h"
#include "engine/physics/module.h"
#include "engine/prefs/module.h"
#include "engine/tween/module.h"
#include "engine/ui/events.h"
#include "engine/ui/module.h"
#include "test_world.h"

namespace {

using namespace engine;

// Every module whose state the test looks at, added in dependency order.
void AddModules(test::TestWorld& w) {
  w.engine().Add<PrefsSystem>(w.dataDir());
  w.engine().Add<InputSystem>(InputSystem::Backend::Scripted);
  w.engine().Add<PhysicsSystem>();
  w.engine().Add<AudioSystem>(/*silent=*/true);
  w.engine().Add<TweenSystem>();
  w.engine().Add<AnimationSystem>();
  w.engine().Add<CameraRigSystem>();
  w.engine().Add<ui::UiSystem>();
}

std::vector<uint32_t> Draws(int n) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(Random::NextUInt());
  return v;
}

TEST(Engines, TwoEnginesInOneProcessShareNoState) {
  std::vector<uint32_t> seeded;  // what seed 12345 draws, from an engine of its own
  {
    test::TestWorld fresh;
    seeded = Draws(4);
  }

  test::TestWorld a;
  AddModules(a);
  Engine& ea = a.engine();
  EXPECT_EQ(Draws(2), std::vector<uint32_t>(seeded.begin(), seeded.begin() + 2));
  Layers::SetName(20, "OnlyInA");
  AudioListener::setVolume(0.25f);
  Prefs::SetInt("onlyInA", 7);
  Input::SetPointerCaptured(true);
  ui::EventSystem::setPixelDragThreshold(33);
  ASSERT_TRUE(a.Spawn(R"({"name": "InA", "components": [{"type": "Animator"}, {"type": "BoxCollider"},
      {"type": "VirtualCamera"}]})"));
  a.Frames(3);
  const size_t animatorsInA = ea.Find<AnimationSystem>()->animatorCount();
  EXPECT_EQ(animatorsInA, 1u);

  {
    test::TestWorld b;
    EXPECT_EQ(Engine::TryGet(), &b.engine()) << "the newest engine is current";
    EXPECT_EQ(PhysicsSystem::Current(), nullptr) << "B has no physics of its own yet";
    EXPECT_EQ(ui::UiSystem::current(), nullptr);
    AddModules(b);
    EXPECT_NE(PhysicsSystem::Current(), ea.Find<PhysicsSystem>());
    EXPECT_EQ(PhysicsSystem::Current(), b.engine().Find<PhysicsSystem>());
    EXPECT_EQ(Draws(2), std::vector<uint32_t>(seeded.begin(), seeded.begin() + 2)) << "B's generator is its own";
    EXPECT_EQ(Layers::NameToLayer("OnlyInA"), -1);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
    EXPECT_FALSE(Prefs::HasKey("onlyInA"));
    EXPECT_FALSE(Input::pointerCaptured());
    EXPECT_FLOAT_EQ(ui::EventSystem::pixelDragThreshold(), 10.0f);
    EXPECT_EQ(Object::Find("InA"), nullptr);
    EXPECT_EQ(b.engine().Find<AnimationSystem>()->animatorCount(), 0u);
    EXPECT_EQ(b.engine().Find<PhysicsSystem>()->colliderCount(), 0);
    // B's own state stays in B.
    Layers::SetName(21, "OnlyInB");
    Prefs::SetInt("onlyInB", 1);
    ASSERT_TRUE(b.Spawn(R"({"name": "InB", "components": [{"type": "Animator"}]})"));
    b.Frames(3);
  }

  EXPECT_EQ(Engine::TryGet(), &ea) << "A is current again";
  EXPECT_EQ(PhysicsSystem::Current(), ea.Find<PhysicsSystem>());
  EXPECT_EQ(Draws(2), std::vector<uint32_t>(seeded.begin() + 2, seeded.end())) << "A's sequence went on untouched";
  EXPECT_EQ(Layers::NameToLayer("OnlyInA"), 20);
  EXPECT_EQ(Layers::NameToLayer("OnlyInB"), -1);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.25f);
  EXPECT_EQ(Prefs::GetInt("onlyInA", 0), 7);
  EXPECT_FALSE(Prefs::HasKey("onlyInB"));
  EXPECT_TRUE(Input::pointerCaptured());
  EXPECT_FLOAT_EQ(ui::EventSystem::pixelDragThreshold(), 33.0f);
  EXPECT_NE(Object::Find("InA"), nullptr);
  EXPECT_EQ(Object::Find("InB"), nullptr);
  EXPECT_EQ(ea.Find<AnimationSystem>()->animatorCount(), animatorsInA);
  EXPECT_EQ(ea.Find<PhysicsSystem>()->colliderCount(), 1);
  a.Frames(3);  // and it runs on
}

// Subsystems that note their destruction.
std::vector<int>* g_destroyed = nullptr;
struct Probe : Subsystem {
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Net;
  Probe(Engine&, int id) : id(id) {}
  ~Probe() override { g_destroyed->push_back(id); }
  int id;
};
struct LaterProbe : Probe {
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Platform;
  using Probe::Probe;
};

TEST(Engines, SubsystemsAreDestroyedInReverseOrderOfAdding) {
  std::vector<int> seen;
  g_destroyed = &seen;
  {
    test::TestWorld w;
    w.engine().Add<Probe>(1);
    w.engine().Add<LaterProbe>(2);
    w.engine().Add<Probe>(3);  // replaces 1 in its slot
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(w.engine().Find<Probe>()->id, 3);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 2}));
  g_destroyed = nullptr;
}

}  // namespace
