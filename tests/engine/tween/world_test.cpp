// Tweens on engine objects, driven by the frame loop.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/tween/module.h"
#include "test_world.h"

namespace {

using engine::Ease;
using engine::Object;
using engine::Quaternion;
using engine::RotateMode;
using engine::Transform;
using engine::Tween;
using engine::Tweens;
using engine::Vector3;

// An interface-like component with a tweened float (stands in for opacity or fill).
class Fader : public engine::Component {
  // The test attaches two of these to one object, to show that tweens follow a single component
  // and not its type or owner.
  ENGINE_COMPONENT(Fader)
 public:
  float alpha = 1;
};

// 1/8 s frames: exact in binary, so frame counts land exactly on tween ends.
class TweenWorld : public ::testing::Test {
 protected:
  // Options() is static because it is called here before any member exists. The subsystem added in
  // the body is what lets the frame loop advance tweens, so these tests never call Tweens::Update
  // themselves.
  TweenWorld() : world_(Options()) {
    world_.Add<engine::TweenSystem>(engine::SubsystemSlot::Tween);
    engine::TypeRegistry::Register<Fader>();
  }
  static engine::test::TestWorldOptions Options() {
    engine::test::TestWorldOptions o;
    o.frameDt = 0.125;
    return o;
  }
  engine::test::TestWorld world_;
};

bool Near(const Vector3& a, const Vector3& b) { return engine::Vec3::Approximately(a, b, 1e-3f); }

TEST_F(TweenWorld, TransformTweens) {
  struct Row {
    const char* why;
    // Makes the tween with its default ease; the loop below sets it to linear, so the halfway
    // checks are true midpoints.
    std::function<Tween(Transform*)> make;
    std::function<bool(Transform&)> atHalf, atEnd;
  };
  // The local rows start at (1, 1, 0), so a move to (0, 0, 4) is at (0.5, 0.5, 2) halfway, while
  // the relative one ends at (1, 1, 4). Angles are read back in the range from 0 to 360, so a turn
  // of -10 shows as 355 halfway. For the 270 degree row the short way would read 315 at half time,
  // which is how the two rotate modes are told apart.
  const Row rows[] = {
      {"Move: world position under a moved parent",
       [](Transform* t) { return Tween::Move(t, {10, 0, 0}, 1); },
       [](Transform& t) { return Near(t.position(), {6, 1, 0}); },  // from (2,2,0): halfway (6,1,0)
       [](Transform& t) { return Near(t.position(), {10, 0, 0}); }},
      {"LocalMove: local position",
       [](Transform* t) { return Tween::LocalMove(t, {0, 0, 4}, 1); },
       [](Transform& t) { return Near(t.localPosition(), {0.5f, 0.5f, 2}); },
       [](Transform& t) { return Near(t.localPosition(), {0, 0, 4}); }},
      {"Scale: uniform local scale",
       [](Transform* t) { return Tween::Scale(t, 3.0f, 1); },
       [](Transform& t) { return Near(t.localScale(), {2, 2, 2}); },
       [](Transform& t) { return Near(t.localScale(), {3, 3, 3}); }},
      {"LocalRotate Fast takes the short way: 0 -> 350 turns -10",
       [](Transform* t) { return Tween::LocalRotate(t, {0, 350, 0}, 1); },
       [](Transform& t) { return std::fabs(t.localEulerAngles().y - 355) < 0.05f; },
       [](Transform& t) { return std::fabs(t.localEulerAngles().y - 350) < 0.05f; }},
      {"LocalRotate FastBeyond360 turns the full way: 0 -> 270 passes 135",
       [](Transform* t) { return Tween::LocalRotate(t, {0, 270, 0}, 1, RotateMode::FastBeyond360); },
       [](Transform& t) { return std::fabs(t.localEulerAngles().y - 135) < 0.05f; },
       [](Transform& t) { return std::fabs(t.localEulerAngles().y - 270) < 0.05f; }},
      {"Rotate by quaternion: world rotation",
       [](Transform* t) { return Tween::RotateQuaternion(t, engine::Quat::Euler(90, 0, 0), 1); },
       [](Transform& t) { return engine::Quat::Approximately(t.rotation(), engine::Quat::Euler(45, 0, 0), 0.05f); },
       [](Transform& t) { return engine::Quat::Approximately(t.rotation(), engine::Quat::Euler(90, 0, 0), 0.05f); }},
      {"relative LocalMove adds to the start",
       [](Transform* t) { return Tween::LocalMove(t, {0, 0, 4}, 1).SetRelative(); },
       [](Transform& t) { return Near(t.localPosition(), {1, 1, 2}); },
       [](Transform& t) { return Near(t.localPosition(), {1, 1, 4}); }},
  };
  for (const Row& r : rows) {
    // A new pair for each row, so that a row starts from the same pose whatever the one before it
    // did.
    Object* parent = Object::Create("Parent");
    parent->transform().setPosition({1, 1, 0});
    Object* o = Object::Create("Moved", &parent->transform());
    o->transform().setLocalPosition({1, 1, 0});
    bool done = false;
    r.make(&o->transform()).SetEase(Ease::Linear).OnComplete([&] { done = true; });
    // Four frames of 0.125 s are half of the one second duration.
    world_.Frames(4);
    EXPECT_TRUE(r.atHalf(o->transform())) << r.why << ": halfway";
    world_.Frames(4);
    EXPECT_TRUE(r.atEnd(o->transform())) << r.why << ": end";
    EXPECT_TRUE(done) << r.why;
    Object::Destroy(parent);
    // Destruction takes effect at the end of a frame, so one more frame clears the pair away
    // before the next row.
    world_.Frames(1);
  }
}

TEST_F(TweenWorld, RunsOnScaledTimeUnlessToldOtherwise) {
  Object* o = Object::Create("A");
  float f = 0;
  Tween::LocalMove(&o->transform(), {1, 0, 0}, 1).SetEase(Ease::Linear);
  Tween::To(o, [&] { return f; }, [&](float x) { f = x; }, 1.0f, 1).SetEase(Ease::Linear).SetUpdate(true);
  engine::Time::setTimeScale(0.5f);
  // Half a second of real time passes, which is 0.25 s at this time scale. The tween on unscaled
  // time gets the full 0.5.
  world_.Frames(4);
  EXPECT_NEAR(o->transform().localPosition().x, 0.25f, 1e-5f);
  EXPECT_NEAR(f, 0.5f, 1e-5f);
  // The time scale is global, so it is put back for the tests that follow.
  engine::Time::setTimeScale(1);
}

TEST_F(TweenWorld, DestroyedTargetDiesQuietly) {
  Object* a = Object::Create("A");
  Object* b = Object::Create("B");
  int completes = 0, updates = 0;
  // The tween's target is the transform, while the next one names the object itself. Both must end
  // when the object does.
  Tween onA = Tween::LocalMove(&a->transform(), {5, 0, 0}, 1).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completes; });
  float opacity = 1;
  Tween fade = Tween::To(a, [&] { return opacity; }, [&](float x) { opacity = x; }, 0.0f, 1)
                   .OnComplete([&] { ++completes; });
  // A sequence with one child on each object: the dead child is skipped, the sequence goes on.
  bool seqDone = false;
  engine::Sequence s = Tween::Sequence();
  s.Append(Tween::LocalMove(&a->transform(), {0, 5, 0}, 0.5f)).Append(Tween::LocalMove(&b->transform(), {0, 0, 7}, 0.5f));
  s.OnComplete([&] { seqDone = true; });

  // After 0.25 s the first child of the sequence is halfway, so its target disappears in the
  // middle of its run.
  world_.Frames(2);
  Object::Destroy(a);
  world_.Frames(1);  // destroyed at the end of this frame
  // Taken after the frame that destroys the object, since tweens may still have run earlier in
  // that frame.
  int updatesBefore = updates;
  float opacityBefore = opacity;
  // Ten frames are 1.25 s, longer than what was left of either tween, so one that had survived
  // would have completed by now.
  world_.Frames(10);
  EXPECT_FALSE(onA.IsActive());
  EXPECT_FALSE(fade.IsActive());
  EXPECT_EQ(completes, 0) << "no completion for a destroyed target";
  EXPECT_EQ(updates, updatesBefore);
  EXPECT_EQ(opacity, opacityBefore) << "nothing written after the target died";
  EXPECT_TRUE(seqDone);
  // The child on the second object still ran in full after the dead one had been passed over.
  EXPECT_TRUE(Near(b->transform().localPosition(), {0, 0, 7}));
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenWorld, KillByObjectTransformOrComponentTarget) {
  Object* a = Object::Create("A");
  Object* b = Object::Create("B");
  float f = 0;
  // This tween is bound to the transform and the next to the object, so the later kill by object
  // has to find both kinds.
  Tween move = Tween::LocalMove(&a->transform(), {1, 0, 0}, 1);
  Tween custom = Tween::To(a, [&] { return f; }, [&](float x) { f = x; }, 1.0f, 1);
  Tween other = Tween::LocalMove(&b->transform(), {1, 0, 0}, 1);
  EXPECT_EQ(Tweens::Kill(&b->transform()), 1) << "a transform target matches its own tweens";
  EXPECT_FALSE(other.IsActive());
  EXPECT_TRUE(Tweens::IsTweening(a));
  EXPECT_EQ(Tweens::Kill(a), 2) << "an object target matches its transform's tweens too";
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(custom.IsActive());
}

TEST_F(TweenWorld, ComponentTargets) {
  Object* a = Object::Create("A");
  Fader* gone = a->AddComponent<Fader>();
  Fader* kept = a->AddComponent<Fader>();
  auto fade = [](Fader* f) {
    // The lambdas keep the bare component pointer and must not be called once it is freed. Passing
    // the component as target is what ties the tween's life to it.
    return Tween::To(f, [f] { return f->alpha; }, [f](float x) { f->alpha = x; }, 0.0f, 1).SetEase(Ease::Linear);
  };
  int completes = 0;
  Tween tGone = fade(gone).OnComplete([&] { ++completes; });
  Tween tKept = fade(kept);
  world_.Frames(2);
  Object::Destroy(gone);  // the component only; its object stays
  world_.Frames(3);
  EXPECT_FALSE(tGone.IsActive());
  EXPECT_EQ(completes, 0);
  EXPECT_TRUE(tKept.IsActive());
  // Two and three frames make 0.625 s, and 1 - 0.625 = 0.375. The tween on the other component
  // kept running through the removal.
  EXPECT_NEAR(kept->alpha, 0.375f, 1e-5f);
  // The count is one because the tween of the destroyed component has already ended.
  EXPECT_EQ(Tweens::Kill(a), 1) << "an object target matches its components' tweens";
  EXPECT_FALSE(tKept.IsActive());
}

}  // namespace
