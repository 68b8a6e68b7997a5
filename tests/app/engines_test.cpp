// Two engines in one process: each owns its subsystems and its modules' state, the newest is
// current, and the one before it is current again, untouched, once the newer one is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/anim/module.h"
#include "engine/audio/audio.h"
#include "engine/audio/module.h"
#include "engine/camrig/module.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/input/input.h"
#include "engine/input/module.h"
#include "engine/physics/module.h"
#include "engine/platform/module.h"
#include "engine/platform/sdk_thread.h"
#include "engine/prefs/module.h"
#include "engine/render/module.h"
#include "engine/render/texture.h"
#include "engine/tween/module.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/events.h"
#include "engine/ui/graphics.h"
#include "engine/ui/module.h"
#include "framework/app/app.h"
#include "framework/app/loading.h"
#include "game/flow/game_services.h"
#include "game/flow/register_game.h"
#include "moregames/prefs_seam.h"
#include "services/ads/ads_manager.h"
#include "stand_in_services.h"
#include "test_world.h"

namespace {

using namespace engine;

// Every module whose state the test looks at, added in dependency order.
void AddModules(test::TestWorld& w) {
  // RenderSystem is left out here; the tests that make textures or load templates add it
  // themselves after this call.
  w.engine().Add<PrefsSystem>(w.dataDir());
  w.engine().Add<InputSystem>(InputSystem::Backend::Scripted);
  w.engine().Add<PhysicsSystem>();
  w.engine().Add<AudioSystem>(/*silent=*/true);
  w.engine().Add<TweenSystem>();
  w.engine().Add<AnimationSystem>();
  w.engine().Add<CameraRigSystem>();
  w.engine().Add<ui::UiSystem>();
}

// Draws from whichever engine is current and moves its generator on by n, so two calls in a row
// give consecutive parts of one sequence.
std::vector<uint32_t> Draws(int n) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(Random::NextUInt());
  return v;
}

// A gets values that differ from the defaults, B is built on top and must show the defaults, then
// B changes its own state and goes. What A holds afterwards shows whether anything leaked either
// way.
TEST(Engines, TwoEnginesInOneProcessShareNoState) {
  std::vector<uint32_t> seeded;  // what seed 12345 draws, from an engine of its own
  {
    test::TestWorld fresh;
    // Four values are kept because A draws two before B exists and two after it is gone.
    seeded = Draws(4);
  }

  test::TestWorld a;
  AddModules(a);
  Engine& ea = a.engine();
  EXPECT_EQ(Draws(2), std::vector<uint32_t>(seeded.begin(), seeded.begin() + 2));
  // Each value set from here on differs from what B is expected to report: layer -1, volume 1.0,
  // drag threshold 10.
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
    // A has a physics system at this point, so null shows that the lookup does not fall back to an
    // older engine.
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
  // With s0 to s3 as the seeded values, A drew s0 and s1, B drew s0 and s1 from its own generator,
  // and A must now go on with s2 and s3.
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
  // B also ran an Animator, so a shared count or one not cleaned up would differ from the 1 noted
  // before.
  EXPECT_EQ(ea.Find<AnimationSystem>()->animatorCount(), animatorsInA);
  EXPECT_EQ(ea.Find<PhysicsSystem>()->colliderCount(), 1);
  a.Frames(3);  // and it runs on
}

TEST(Engines, ObjectsTexturesInterfaceAndGameRootsAreTheEnginesOwn) {
  test::TestWorld a;
  AddModules(a);
  a.engine().Add<RenderSystem>(RenderOptions{});
  // Registration belongs to one engine and has to precede the Spawn that names App and
  // PanelLogoScreen; B repeats it for the same reason.
  game::RegisterGameTypes(a.engine());
  Object* inA = a.Spawn(R"({"name": "Root", "components": [{"type": "App"}, {"type": "PanelLogoScreen"}]})");
  ASSERT_NE(inA, nullptr);
  Ref<Object> refA(inA);
  ASSERT_NE(framework::App::instance.get(), nullptr);
  ASSERT_NE(framework::PanelLogoScreen::instance.get(), nullptr);
  // Held until the end of the test, so a failed lookup of its id in B cannot be due to the texture
  // having been freed.
  auto textureA = std::make_shared<Texture2D>(4, 4);
  RenderTexture* pooledA = RenderTexture::GetTemporary(8, 8);
  const auto fontA = ui::DefaultFont();
  ASSERT_NE(fontA, nullptr);
  test::StandInServices servicesA;
  // Declared after servicesA, so it is destroyed first and the services outlive their
  // installation.
  game::ScopedGameServices installedA(&servicesA);
  moregames::Prefs().SetInt("moregames.onlyInA", 3);
  AdsManager* adsA = &AdsManager::instance();
  // Taken once A's objects are set up, as the baseline that shows whether B's life added or
  // released handles in A's table.
  const size_t handlesInA = a.engine().handles().LiveCount();

  {
    test::TestWorld b;
    AddModules(b);
    b.engine().Add<RenderSystem>(RenderOptions{});
    game::RegisterGameTypes(b.engine());
    EXPECT_EQ(refA.get(), nullptr) << "a handle of A's table does not resolve in B";
    EXPECT_NE(b.engine().handles().tag(), a.engine().handles().tag());
    EXPECT_EQ(framework::App::instance.get(), nullptr);
    EXPECT_EQ(framework::PanelLogoScreen::instance.get(), nullptr);
    EXPECT_EQ(Texture::Find(textureA->id()), nullptr);
    EXPECT_EQ(RenderTexture::temporaryCount(), 0);
    EXPECT_NE(ui::DefaultFont(), fontA) << "B's interface has a font (and atlas) of its own";
    // The bits from 40 up carry the engine's serial, so bitmaps of engines with different serials
    // cannot share a uid.
    EXPECT_EQ(ui::Bitmap{}.uid >> 40, b.engine().serial());
    EXPECT_EQ(game::GameServices::installed(), nullptr);
    EXPECT_EQ(moregames::Prefs().GetInt("moregames.onlyInA", 0), 0);
    EXPECT_NE(&AdsManager::instance(), adsA);
    game::AdsBridge::MarkPoint(game::AdsBridge::LevelStart, 1);  // to nobody
    // B's own root, texture and pool entry stay in B.
    ASSERT_NE(b.Spawn(R"({"name": "RootB", "components": [{"type": "App"}]})"), nullptr);
    auto textureB = std::make_shared<Texture2D>(4, 4);
    EXPECT_NE(Texture::Find(textureB->id()), nullptr);
    // Left unreleased on purpose of the count: a pool shared with A would report two entries after
    // B is gone, not one.
    RenderTexture::GetTemporary(8, 8);
    b.Frames(2);
  }

  EXPECT_EQ(refA.get(), inA);
  EXPECT_EQ(framework::App::instance.get(), inA->GetComponent<framework::App>());
  EXPECT_EQ(framework::PanelLogoScreen::instance.get(), inA->GetComponent<framework::PanelLogoScreen>());
  EXPECT_EQ(Texture::Find(textureA->id()), textureA.get());
  EXPECT_EQ(RenderTexture::temporaryCount(), 1);
  EXPECT_EQ(RenderTexture::temporaryInUse(), 1);
  RenderTexture::ReleaseTemporary(pooledA);
  EXPECT_EQ(ui::DefaultFont(), fontA);
  EXPECT_EQ(game::GameServices::installed(), &servicesA);
  // The mark sent while B was current must not have reached A's services, although they were
  // installed all along.
  EXPECT_TRUE(servicesA.marks.empty());
  EXPECT_EQ(moregames::Prefs().GetInt("moregames.onlyInA", 0), 3);
  EXPECT_EQ(&AdsManager::instance(), adsA);
  EXPECT_EQ(a.engine().handles().LiveCount(), handlesInA);
  a.Frames(2);
}

// Objects and textures held past their engine are let go without reaching into it.
TEST(Engines, ObjectsAndTexturesKeptPastTheirEngineAreFreedSafely) {
  // Both are declared outside the block so that they outlive the world that made their contents.
  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<Template> kept;
  {
    test::TestWorld w;
    AddModules(w);
    w.engine().Add<RenderSystem>(RenderOptions{});
    game::RegisterGameTypes(w.engine());
    texture = std::make_shared<Texture2D>(2, 2);
    kept = w.engine().assets().Load<Template>("Rose");
  }
  ASSERT_NE(kept, nullptr);
  test::TestWorld next;
  // Gives the new engine's table a live handle that a stray release from the old objects could
  // hit.
  ASSERT_NE(next.Spawn(R"({"name": "Next"})"), nullptr);
  const size_t live = next.engine().handles().LiveCount();
  EXPECT_EQ(Texture::Find(texture->id()), nullptr);
  texture.reset();
  kept.reset();  // its objects release nothing in the next engine's table
  EXPECT_EQ(next.engine().handles().LiveCount(), live);
  EXPECT_NE(Object::Find("Next"), nullptr);
}

TEST(Engines, WorkFromOtherThreadsGoesBackToTheEngineThatAskedForIt) {
  // The job blocks on workDone until B is current, so its completion has to choose between the
  // engine that asked and the newest one.
  test::TestWorld a;
  std::atomic<bool> workDone{false};
  int thenRanIn = 0;  // 1: A, 2: B
  auto job = RunInBackground(
      [&] {
        while (!workDone.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&] { thenRanIn = Engine::TryGet() == &a.engine() ? 1 : 2; });
  // A worker thread made while A is current keeps answering A.
  auto sdk = std::make_unique<platform::SdkThread>("probe");
  std::atomic<Engine*> seenBySdk{nullptr};
  {
    test::TestWorld b;
    workDone = true;
    // Watches both queues, so a completion posted to the wrong engine also ends the wait and is
    // caught by the check below instead of hanging the test.
    while (b.engine().pendingPosts() == 0 && a.engine().pendingPosts() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // These frames would run a completion wrongly queued in B and set thenRanIn to 2.
    b.Frames(2);
    EXPECT_EQ(thenRanIn, 0) << "A's job does not finish in B";
    sdk->Schedule(0, [&] { seenBySdk = Engine::TryGet(); });
    // Waits for the scheduled call to finish, so seenBySdk is set before it is read.
    sdk->Sync();
    EXPECT_EQ(seenBySdk.load(), &a.engine());
  }
  sdk.reset();
  a.Frames(1);
  EXPECT_EQ(thenRanIn, 1);
}

// Subsystems that note their destruction.
std::vector<int>* g_destroyed = nullptr;
// The destructor writes through g_destroyed without a null check, so the pointer must name a
// living vector as long as a probe exists.
struct Probe : Subsystem {
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Net;
  Probe(Engine&, int id) : id(id) {}
  ~Probe() override { g_destroyed->push_back(id); }
  int id;
};
struct LaterProbe : Probe {
  // Hides the inherited kSlot, so this probe sits beside a Probe instead of replacing it.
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
  // 1 went at its replacement; then 3, added last, goes before 2. Had 3 inherited the place of 1
  // in the order, the result would be 1, 2, 3.
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 2}));
  g_destroyed = nullptr;
}

}  // namespace
