/*
 * Checks components that act after a delay: showing, hiding, destroying, or reacting to the end of
 * an animation. Most tests spawn the application root first, then the object under test, and
 * measure game time between the frames on which its state changes. Objects expected to vanish are
 * watched through engine::Ref, which turns false once they are destroyed, where a plain pointer
 * would dangle. Time tolerances span a few frames of 0.02 s, because a change is noticed only
 * after the frame in which it happened.
 */
#include <gtest/gtest.h>

#include "components_test_support.h"
#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/render/particles.h"
#include "framework/app/app.h"
#include "framework/components/timed.h"
#include "test_log.h"
#include "engine/core/json.h"

namespace framework {
namespace {

using engine::Object;

// The application root with its Delayer, as the first scene carries it.
constexpr const char* kAppRoot =
    R"({"name": "AppRoot", "components": [{"type": "App", "m_delayer": "."}, {"type": "Delayer"}]})";

// Runs frames until `pred` holds; returns the game time at that frame (or -1 after `maxSeconds`).
template <typename F>
double TimeWhen(test::ComponentsWorld& w, F pred, double maxSeconds = 30) {
  // The limit is counted in frames at 50 a second, so 3 seconds allow 150. The predicate is first
  // asked after one frame, never on the state at the call.
  for (int i = 0; i < maxSeconds * 50; ++i) {
    w.Frames(1);
    if (pred()) return engine::Time::timeAsDouble();
  }
  return -1;
}

TEST(DelayActiver, OnFirstFrameHidesOnceThenShowsForGood) {
  test::ComponentsWorld w;
  w.Spawn(kAppRoot);
  Object* o = w.Spawn(R"({"name": "Late", "components": [{"type": "DelayActiver", "time": 2}]})");
  w.Frames(1);
  // The object is hidden during the first frame, so the two seconds are measured from here and not
  // from the spawn.
  double hidden = engine::Time::timeAsDouble();
  EXPECT_FALSE(o->activeSelf());
  double shown = TimeWhen(w, [&] { return o->activeSelf(); });
  EXPECT_NEAR(shown - hidden, 2.0, 0.03);
  o->SetActive(false);
  w.Frames(1);
  o->SetActive(true);
  w.Frames(200);
  EXPECT_TRUE(o->activeSelf()) << "the hiding runs only before the first frame";
}

TEST(DelayActiver, EveryFrameBlinks) {
  test::ComponentsWorld w;
  w.Spawn(kAppRoot);
  Object* o = w.Spawn(R"({"name": "Blink", "components": [{"type": "DelayActiver", "time": 0.5, "disableOnMethod": "EveryFrame"}]})");
  int shownFrames = 0, changes = 0;
  // The object is spawned active, so the first hiding counts as a change.
  bool last = true;
  for (int i = 0; i < 100; ++i) {  // two seconds
    w.Frames(1);
    if (o->activeSelf()) ++shownFrames;
    if (o->activeSelf() != last) ++changes;
    last = o->activeSelf();
  }
  // A blink makes two changes, so six stand for three full rounds of hiding and showing in the two
  // seconds.
  EXPECT_GE(changes, 6) << "hidden and shown again about every half second";
  EXPECT_LE(shownFrames, 5) << "each showing lasts about one frame";
}

TEST(DelayDisabler, HidesAfterEveryShowing) {
  test::ComponentsWorld w;
  w.Spawn(kAppRoot);
  Object* o = w.Spawn(R"({"name": "Hint", "components": [{"type": "DelayDisabler", "time": 3}]})");
  // The second round starts from the SetActive at the end of the first and must again take the
  // full three seconds, which shows that each activation restarts the delay.
  for (int round = 0; round < 2; ++round) {
    double start = engine::Time::timeAsDouble();
    double hidden = TimeWhen(w, [&] { return !o->activeSelf(); });
    EXPECT_NEAR(hidden - start, 3.0, 0.05) << "round " << round;
    // Half a second more, to see that it stays hidden until someone shows it.
    w.Frames(25);
    EXPECT_FALSE(o->activeSelf());
    o->SetActive(true);
  }
}

TEST(DelayDestroyer, PauseHoldsTheCountdown) {
  test::ComponentsWorld w;
  w.Spawn(kAppRoot);
  Object* o = w.Spawn(R"({"name": "Debris", "components": [{"type": "DelayDestroyer", "time": 5}]})");
  engine::Ref<Object> ref(o);
  w.Frames(1);
  double start = engine::Time::timeAsDouble();
  w.world.Seconds(1);
  // The pause falls one second into the five. Game time itself runs on, so the object goes after 1
  // + 10 + 4 = 15 seconds on that clock.
  App::instance->SetPause(true, false, false);
  w.world.Seconds(10);
  EXPECT_TRUE(ref) << "still there while paused";
  App::instance->SetPause(false, false, false);
  double gone = TimeWhen(w, [&] { return !ref; });
  EXPECT_NEAR(gone - start, 15.0, 0.05);
}

TEST(DelayDestroyer, DestroyedOwnerDropsItsCall) {
  test::ComponentsWorld w;
  w.Spawn(kAppRoot);
  Object* o = w.Spawn(R"({"name": "Debris", "components": [{"type": "DelayDestroyer", "time": 1}]})");
  engine::Ref<Object> ref(o);
  // Lets the countdown begin, so there is a pending call to drop.
  w.Frames(2);
  // Only the component is destroyed, not its object. Two seconds, twice the delay, then pass
  // without the object going.
  Object::Destroy(o->GetComponent<DelayDestroyer>());
  w.world.Seconds(2);
  EXPECT_TRUE(ref) << "the pending destruction went with its component";
}

TEST(MoveUpDestroy, RisesThenGoes) {
  test::ComponentsWorld w;
  Object* o = w.Spawn(R"({"name": "Score", "position": [1, 2, 3], "components": [{"type": "MoveUpDestroy", "m_moveUpDistance": 4, "m_duration": 1}]})");
  engine::Ref<Object> ref(o);
  float maxY = 0;
  // The predicate also samples the height on each frame while the object lives, since nothing can
  // be read from it afterwards. The peak is the start plus the distance: 2 + 4 = 6.
  double gone = TimeWhen(w, [&] {
    if (ref) maxY = std::max(maxY, ref->transform().position().y);
    return !ref;
  });
  // The world's clock starts with the test, so the time of vanishing equals the duration.
  EXPECT_NEAR(gone, 1.0, 0.05);
  EXPECT_NEAR(maxY, 6.0f, 1e-3f);

  Object* early = w.Spawn(R"({"name": "Early", "components": [{"type": "MoveUpDestroy"}]})");
  engine::Ref<Object> earlyRef(early);
  // Destroyed in the middle of its rise; the 60 frames that follow would let a leftover tween run
  // against the missing object.
  w.Frames(5);
  Object::Destroy(early);
  w.Frames(60);
  EXPECT_FALSE(earlyRef);
  EXPECT_FALSE(engine::Tweens::IsTweening(engine::TweenTarget(static_cast<const void*>(nullptr))));
}

TEST(DestroyOnAnimationComplete, EachInstanceDestroysOnlyItsTarget) {
  test::ComponentsWorld w;
  std::string error;
  // Both instances below share this controller and so the same clip object, on which each of them
  // places its own end event.
  auto controller = engine::AnimatorController::FromJson("pop", engine::Json::parse(R"({
      "clips": [{"name": "Pop", "length": 0.5, "loop": false, "curves": [{"path": "", "property": "scale", "keys": [[0, [1, 1, 1]], [0.5, [2, 2, 2]]]}]}],
      "layers": [{"name": "Base", "states": [{"name": "Pop", "clip": "Pop"}]}]})"), error);
  ASSERT_TRUE(controller) << error;
  w.Spawn(R"({"name": "Rig", "children": [{"name": "TargetA"}, {"name": "TargetB"},
      {"name": "A", "components": [{"type": "Animator"}, {"type": "DestroyOnAnimationComplete", "m_destroyOnComplete": "../TargetA"}]}]})");
  ASSERT_NE(Object::Find("Rig/A"), nullptr);
  Object::Find("Rig/A")->GetComponent<engine::Animator>()->setController(controller);
  // Ten frames are 0.2 s, the gap expected between the two destructions further down.
  w.Frames(10);  // B starts later: its animator reaches the end later
  Object* b = w.Spawn(R"({"name": "B", "components": [{"type": "Animator"}, {"type": "DestroyOnAnimationComplete"}]})");
  ASSERT_NE(b, nullptr);
  // Set from code because B is spawned at the root, apart from the Rig that holds its target.
  b->GetComponent<DestroyOnAnimationComplete>()->m_destroyOnComplete = Object::Find("Rig/TargetB");
  b->GetComponent<engine::Animator>()->setController(controller);
  engine::Ref<Object> targetA(Object::Find("Rig/TargetA")), targetB(Object::Find("Rig/TargetB"));
  double goneA = TimeWhen(w, [&] { return !targetA; }, 3);
  EXPECT_GT(goneA, 0);
  EXPECT_TRUE(targetB) << "A's end event does not reach B's target";
  double goneB = TimeWhen(w, [&] { return !targetB; }, 3);
  EXPECT_NEAR(goneB - goneA, 0.2, 0.05);
  // The targets are gone but A and B themselves still live, so both of their events are still on
  // the clip.
  EXPECT_EQ(controller->animationClips()[0]->events().size(), 2u);
}

// Effects come and go for a whole session on one shared clip: each instance's event leaves the
// clip with the instance, whether it destroyed itself at the end or was destroyed before.
TEST(DestroyOnAnimationComplete, EventsLeaveTheSharedClipWithTheirInstance) {
  test::ComponentsWorld w;
  std::string error;
  auto controller = engine::AnimatorController::FromJson("pop", engine::Json::parse(R"({
      "clips": [{"name": "Pop", "length": 0.1, "loop": false, "curves": [{"path": "", "property": "scale", "keys": [[0, [1, 1, 1]], [0.1, [2, 2, 2]]]}]}],
      "layers": [{"name": "Base", "states": [{"name": "Pop", "clip": "Pop"}]}]})"), error);
  ASSERT_TRUE(controller) << error;
  const auto& clip = *controller->animationClips()[0];
  // Each object names itself as the target, so playing to the end removes the instance together
  // with its event. A Ref is returned because the callers outlive the objects.
  auto spawn = [&](const char* name) {
    Object* o = w.Spawn(std::string(R"({"name": ")") + name +
                        R"(", "components": [{"type": "Animator"}, {"type": "DestroyOnAnimationComplete", "m_destroyOnComplete": "."}]})");
    o->GetComponent<engine::Animator>()->setController(controller);
    return engine::Ref<Object>(o);
  };
  // The rounds reuse one clip, so a single event left behind would make the next round count three
  // instead of two.
  for (int round = 0; round < 20; ++round) {
    engine::Ref<Object> played = spawn("Played"), cut = spawn("Cut");
    w.Frames(1);
    EXPECT_EQ(clip.events().size(), 2u) << "round " << round << ": one event per live instance";
    Object::Destroy(cut.get());  // gone before its animation ends
    // 0.2 s, twice the clip's length, so the uncut instance has reached its end.
    w.Frames(10);
    EXPECT_FALSE(played) << "round " << round << ": destroyed at its end";
    EXPECT_TRUE(clip.events().empty()) << "round " << round << ": " << clip.events().size() << " events left";
  }
}

}  // namespace
}  // namespace framework

namespace framework {
namespace {

TEST(AnimationCallbacks, CallsAreBoundWhenTheSceneLoads) {
  // Both errors belong to the second spawn below, whose method name cannot be resolved.
  engine::test::ExpectLog("has a method \"NoSuchMethod\"", engine::LogType::Error);
  engine::test::ExpectLog("refused (1 error)", engine::LogType::Error);
  test::ComponentsWorld w;
  Object* o = w.Spawn(R"({"name": "Fx", "components": [{"type": "DelayDestroyer"}, {"type": "AnimationCallbacks",
      "m_callbacks": [{"time": 0.5, "func": [{"target": ".", "method": "DestroySelf"}]}]}]})");
  ASSERT_TRUE(o);
  // No frame has run yet, so the binding must have happened during the spawn. The JSON names the
  // object as target, but the receiver is the component on it that declares the method.
  const auto& call = o->GetComponent<AnimationCallbacks>()->m_callbacks.at(0).func.at(0);
  EXPECT_TRUE(call.isBound());
  EXPECT_EQ(call.receiver, o->GetComponent<DelayDestroyer>()->handle());
  EXPECT_FALSE(w.Spawn(R"({"name": "Bad", "components": [{"type": "AnimationCallbacks",
      "m_callbacks": [{"time": 0.5, "func": [{"target": ".", "method": "NoSuchMethod"}]}]}]})"))
      << "a method nobody declares refuses the file";
}

TEST(ParticleSystemSimulationTime, StartsAsIfAlreadyRunning) {
  test::ComponentsWorld w;
  // The values keep the sum simple: a lifetime of 10 lets no particle die before 3 s, the duration
  // of 20 keeps the system playing, and an angle of 0 sends all five straight up at speed 1.
  const char* burst = R"({"type": "ParticleSystem", "duration": 20, "startLifetime": 10, "startSpeed": 1, "shapeAngle": 0,
      "bursts": [{"time": 0, "count": 5}], "seed": 3})";
  Object* warm = w.Spawn(std::string(R"({"name": "Warm", "components": [)") + burst +
                         R"(, {"type": "ParticleSystemSimulationTime", "time": 3}]})");
  Object* cold = w.Spawn(std::string(R"({"name": "Cold", "position": [10, 0, 0], "components": [)") + burst + "]}");
  w.Frames(1);
  auto* ps = warm->GetComponent<engine::ParticleSystem>();
  ASSERT_EQ(ps->particleCount(), 5);
  EXPECT_TRUE(ps->isPlaying()) << "it plays on after the jump";
  for (const auto& p : ps->particles()) {
    // Three seconds of jump plus the one frame run: 3.02.
    EXPECT_NEAR(p.age, 3.02f, 0.03f);
    EXPECT_NEAR(p.position.y, 3.0f, 0.05f) << "3 s along its up axis at speed 1";
  }
  // The same burst without the time component is at most a couple of frames old, so the age above
  // comes from the jump.
  for (const auto& p : cold->GetComponent<engine::ParticleSystem>()->particles()) EXPECT_LT(p.age, 0.05f);
}

}  // namespace
}  // namespace framework
