// Animator: parameter-driven state changes, cross-fades, speed 0, keyframe poses on children,
// clip events once per loop at their time, and controller files that are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/anim/animator.h"
#include "engine/anim/module.h"
#include "engine/core/log.h"
#include "test_world.h"
#include "test_log.h"
#include "engine/core/json.h"

using namespace engine;

namespace {

// Records the clip events it receives.
class EventProbe : public Component {
  ENGINE_COMPONENT(EventProbe)
 public:
  // One entry per call, so the size tells how often the event fired and the value shows which
  // frame delivered it.
  std::vector<float> stepTimes;     // animator state time (normalized) at each OnStep
  // Filled by the OnComplete handler that ClipEventsFireOncePerLoopAtTheirTime registers: the
  // object reference carried by each event received.
  std::vector<Component*> completes;
  // Must be set before a clip event can reach OnStep, which dereferences it unchecked. AnimWorld
  // sets it for its own probe; a test that adds another probe has to do the same.
  Animator* animator = nullptr;
  void OnStep() { stepTimes.push_back(animator->GetCurrentAnimatorStateInfo(0).normalizedTime); }
  // Makes OnStep callable by name, which is how a clip event refers to its receiver.
  static void Reflect(TypeBuilder<EventProbe>& t) { t.Method("OnStep", &EventProbe::OnStep); }
};

// The values are chosen so that a blend can be read back from the transforms. Idle turns Arm 90
// degrees per second, Run holds the root at y = 2 while Hand grows from 1 to 3, and Carry holds
// Arm at x = 1. No two of these clips animate the same property of Arm, so the two layers can be
// checked apart. Rest has no clip at all.
const char* kController = R"({
  "parameters": [
    {"name": "StateFlag", "type": "int"},
    {"name": "Speed", "type": "float", "default": 0.5},
    {"name": "Die", "type": "trigger"},
    {"name": "HasWoman", "type": "float"}
  ],
  "clips": [
    {"name": "Idle", "length": 1, "curves": [
      {"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 90, 0]]]},
      {"path": "", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 0, 0]]]}]},
    {"name": "Run", "length": 0.5, "curves": [
      {"path": "", "property": "position", "keys": [[0, [0, 2, 0]], [0.5, [0, 2, 0]]]},
      {"path": "Arm/Hand", "property": "scale", "keys": [[0, [1, 1, 1]], [0.5, [3, 3, 3]]]}]},
    {"name": "Fall", "length": 0.4, "loop": false},
    {"name": "Carry", "length": 1, "curves": [{"path": "Arm", "property": "position", "keys": [[0, [1, 0, 0]]]}]}
  ],
  "layers": [{"name": "Base Layer", "default": "Idle",
    "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Run", "clip": "Run"},
               {"name": "Dead", "clip": "Fall", "tag": "Over"}, {"name": "Rest"}],
    "transitions": [
      {"from": "Idle", "to": "Run", "conditions": [{"param": "StateFlag", "mode": "Equals", "value": 1}], "duration": 0},
      {"from": "Run", "to": "Idle", "conditions": [{"param": "StateFlag", "mode": "Equals", "value": 0}], "duration": 0.2},
      {"from": "Any", "to": "Dead", "conditions": [{"param": "Die", "mode": "If"}], "duration": 0},
      {"from": "Dead", "to": "Rest", "exitTime": 1, "duration": 0}
    ]},
    {"name": "Arms", "weightParameter": "HasWoman", "states": [{"name": "Carry", "clip": "Carry"}]}]
})";

// A model with a two-level child chain (Arm, Hand), driven by kController and not yet advanced by
// any frame. Each test builds its own, so events added to clips and changed parameters start
// afresh.
struct AnimWorld {
  test::TestWorld w;  // 0.02 s frames
  // Initialised from w, so it has to stay declared after it: members are built in declaration
  // order.
  AnimationSystem& system = w.Add<AnimationSystem>(SubsystemSlot::Animation);
  Object* object = nullptr;
  Animator* animator = nullptr;
  EventProbe* probe = nullptr;
  AnimWorld() {
    RegisterAnimationTypes(w.engine());
    // Both component types must be registered before Spawn, because the JSON names them by their
    // type strings.
    TypeRegistry::Register<EventProbe>();
    object = w.Spawn(R"({"name": "Model", "components": [{"type": "Animator"}, {"type": "EventProbe"}],
                         "children": [{"name": "Arm", "children": [{"name": "Hand"}]}]})");
    animator = object->GetComponent<Animator>();
    probe = object->GetComponent<EventProbe>();
    probe->animator = animator;
    std::string error;
    auto c = AnimatorController::FromJson("test", Json::parse(kController), error);
    // A constructor cannot use gtest's ASSERT macros, so a controller that fails to parse is
    // recorded here and the constructor carries on.
    EXPECT_TRUE(c) << error;
    animator->setController(c);
  }
  bool In(const char* state) { return animator->GetCurrentAnimatorStateInfo(0).IsName(state); }
  Transform* arm() { return object->transform().Find("Arm"); }
};

TEST(Animator, StatesFollowParameters) {
  // Both messages are provoked on purpose by the mistaken setter calls at the end of this test.
  engine::test::ExpectLog("Animator.SetFloat: parameter 'StateFlag' of controller test has another type");
  engine::test::ExpectLog("Animator.SetInteger: parameter 'NoSuch' does not exist in controller test");
  AnimWorld a;
  EXPECT_TRUE(a.In("Idle"));
  // A state answers to its short name and to the name prefixed with its layer.
  EXPECT_TRUE(a.animator->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Idle"));
  EXPECT_EQ(a.animator->GetFloat("Speed"), 0.5f) << "defaults";
  a.w.Frames(1);
  a.animator->SetInteger("StateFlag", 1);
  // Setting a parameter switches nothing by itself; the transition is taken in the next frame.
  a.w.Frames(1);
  EXPECT_TRUE(a.In("Run"));
  EXPECT_FALSE(a.animator->IsInTransition(0)) << "duration 0 switches at once";
  a.animator->SetInteger(Animator::StringToHash("StateFlag"), 0);
  // The fade lasts 0.2 s, or 10 frames of 0.02 s. This frame begins it, 9 more must leave it
  // running, and the 2 after that must end it.
  a.w.Frames(1);
  EXPECT_TRUE(a.animator->IsInTransition(0));
  EXPECT_TRUE(a.animator->GetNextAnimatorStateInfo(0).IsName("Idle"));
  a.w.Frames(9);
  EXPECT_TRUE(a.animator->IsInTransition(0));
  a.w.Frames(2);
  EXPECT_TRUE(a.In("Idle")) << "the 0.2 s cross-fade finished";
  EXPECT_FALSE(a.animator->IsInTransition(0));

  a.animator->SetTrigger("Die");
  a.w.Frames(1);
  EXPECT_TRUE(a.In("Dead"));
  EXPECT_TRUE(a.animator->GetCurrentAnimatorStateInfo(0).IsTag("Over"));
  a.w.Frames(1);
  EXPECT_TRUE(a.In("Dead")) << "the trigger was consumed: no self-transition from any state";
  // Exit time 1 is normalized, meaning one full pass of the clip: 0.4 s is 20 frames. Two frames
  // have already run since the trigger, so the end is passed with a little to spare.
  a.w.Frames(20);  // the 0.4 s clip ends: the exit-time transition fires
  EXPECT_TRUE(a.In("Rest"));

  Log::ResetCounts();
  a.animator->SetFloat("StateFlag", 1.0f);
  a.animator->SetInteger("NoSuch", 1);
  // Repeated on purpose: three bad calls must give only two warnings.
  a.animator->SetInteger("NoSuch", 1);
  EXPECT_EQ(Log::Count(LogType::Warning), 2) << "wrong type and unknown name, each reported once";
  // The mistyped SetFloat must leave the integer at the 0 set earlier.
  EXPECT_EQ(a.animator->GetInteger("StateFlag"), 0);
}

TEST(Animator, PosesBlendAndSpeedZeroFreezes) {
  AnimWorld a;
  a.w.Frames(25);  // 0.5 s into Idle: the arm is half-way through its 90 degree turn
  EXPECT_NEAR(a.arm()->localEulerAngles().y, 45.0f, 0.5f);
  EXPECT_NEAR(a.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);

  a.animator->setSpeed(0);
  a.w.Frames(10);
  EXPECT_NEAR(a.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f) << "speed 0 freezes time";
  EXPECT_NEAR(a.arm()->localEulerAngles().y, 45.0f, 0.5f) << "and the pose";
  a.animator->setSpeed(1);

  a.animator->SetInteger("StateFlag", 1);  // keeps Run from going back to Idle
  // StateFlag 1 also meets the condition of the instant Idle to Run transition. The half-way
  // values below hold only if the requested fade wins; an instant switch would put y at 2 straight
  // away.
  a.animator->CrossFade("Run", 0.2f);
  a.w.Frames(5);  // half-way through the fade
  EXPECT_NEAR(a.object->transform().localPosition().y, 1.0f, 0.01f) << "position blends linearly";
  // After 0.1 s Run's scale curve is at 1 + 2 * 0.1 / 0.5 = 1.4; at half weight against the rest
  // scale of 1 that gives about 1.2.
  Vector3 hand = a.arm()->Find("Hand")->localScale();
  EXPECT_GT(hand.x, 1.0f) << "a property only the next clip animates blends from its rest value";
  EXPECT_LT(hand.x, 1.5f);
  a.w.Frames(10);
  EXPECT_NEAR(a.object->transform().localPosition().y, 2.0f, 1e-4f);

  // The time is normalized, and the switch must show at once, with no frame run in between.
  a.animator->Play("Idle", 0, 0.25f);
  EXPECT_TRUE(a.In("Idle"));
  EXPECT_NEAR(a.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f);
  a.animator->Play("Idle");
  EXPECT_NEAR(a.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f)
      << "Play without a time keeps the current state's time";
}

TEST(Animator, LayerWeightFromAFloatParameter) {
  AnimWorld a;
  // Idle leaves Arm's position alone and Carry holds x = 1, so x equals the layer's weight. The
  // last value checks the upper limit: a parameter of 2 counts as 1.
  for (float w : {0.0f, 0.5f, 1.0f, 2.0f}) {
    a.animator->SetFloat("HasWoman", w);
    a.w.Frames(1);
    EXPECT_NEAR(a.arm()->localPosition().x, std::min(w, 1.0f), 1e-5f) << "weight " << w;
  }
  // This layer names no default state, so its only state is the one playing.
  EXPECT_TRUE(a.animator->GetCurrentAnimatorStateInfo(1).IsName("Arms.Carry"));
  // Carry has no rotation curve; four frames of Idle turn the arm by about 90 * 0.08 = 7.2
  // degrees.
  EXPECT_GT(a.arm()->localEulerAngles().y, 0.0f) << "the base layer still turns the arm";
}

TEST(Animator, ClipEventsFireOncePerLoopAtTheirTime) {
  engine::test::ExpectLog("AnimationEvent 'NobodyAnswers' on Model has no receiver");
  AnimWorld a;
  auto clip = a.animator->runtimeAnimatorController()->FindClip("Idle");
  ASSERT_TRUE(clip);
  // Reaches Idle through the list rather than by name; both routes must lead to the clip that is
  // playing, or OnStep would never be called.
  a.animator->runtimeAnimatorController()->animationClips()[0]->AddEvent({0.3f, "OnStep"});
  // This handler takes the event itself, so it can read the event's payload; OnStep, bound through
  // Reflect, takes no argument.
  AnimationEventMethods::Register<EventProbe>("OnComplete", [](EventProbe& p, const AnimationEvent& e) {
    p.completes.push_back(e.objectReferenceParameter.get());
  });
  AnimationEvent complete;
  complete.time = 0.0f;
  complete.functionName = "OnComplete";
  complete.objectReferenceParameter = a.probe;
  clip->AddEvent(complete);

  a.w.Frames(14);  // 0.28 s
  EXPECT_TRUE(a.probe->stepTimes.empty());
  EXPECT_EQ(a.probe->completes, std::vector<Component*>{a.probe}) << "an event at 0 fires as the loop starts";
  a.w.Frames(2);  // 0.32 s
  ASSERT_EQ(a.probe->stepTimes.size(), 1u);
  // Frames end at 0.30 and 0.32 s. Expecting 0.32 means the event belongs to the step that starts
  // at 0.3, not the one that ends there, in line with an event at 0 firing as the loop starts.
  EXPECT_NEAR(a.probe->stepTimes[0], 0.32f, 1e-4f);
  // 125 frames in all. OnStep is due at 0.3, 1.3 and 2.3 s, OnComplete at 0, 1 and 2 s, so each
  // has three calls.
  a.w.Frames(109);  // to 2.5 s: loops 2 and 3 passed 0.3 once each
  EXPECT_EQ(a.probe->stepTimes.size(), 3u);
  EXPECT_EQ(a.probe->completes.size(), 3u);

  a.animator->setSpeed(0);
  a.w.Frames(100);
  EXPECT_EQ(a.probe->stepTimes.size(), 3u) << "frozen: no events";

  Log::ResetCounts();
  clip->AddEvent({0.9f, "NobodyAnswers"});
  a.animator->setSpeed(1);
  // Runs from 2.5 to 4.5 s and so passes the unanswered event twice, at 2.9 and 3.9 s, for a
  // single warning.
  a.w.Frames(100);
  EXPECT_EQ(Log::Count(LogType::Warning), 1) << "an event without a receiver is reported once";
  clip->ClearEvents();
}

TEST(Animator, ClipEventsAreBoundWhenTheControllerIsTaken) {
  engine::test::ExpectLog("AnimationEvent 'Missing' on Model has no receiver");
  AnimWorld a;
  auto controller = a.animator->controller.asset;
  auto clip = controller->FindClip("Idle");
  clip->AddEvent({0.1f, "Missing"});
  clip->AddEvent({0.2f, "OnStep"});
  Log::ResetCounts();
  // Taking the same controller again binds the events just added. The warning is counted before
  // any frame runs, so it can only come from binding.
  a.animator->setController(controller);
  EXPECT_EQ(Log::Count(LogType::Warning), 1) << "a name nobody answers shows before any event fires";

  a.w.Frames(15);  // 0.3 s
  EXPECT_EQ(a.probe->stepTimes.size(), 1u);
  // A receiver added later is bound on the next event; one destroyed is skipped.
  auto* second = a.object->AddComponent<EventProbe>();
  // Needed before the next frame, since OnStep reads it.
  second->animator = a.animator;
  a.w.Frames(50);  // 1.3 s: the second loop passed 0.2
  // The event reaches every receiver on the object: the first probe has both loops, the second
  // only the loop after it was added.
  EXPECT_EQ(a.probe->stepTimes.size(), 2u);
  EXPECT_EQ(second->stepTimes.size(), 1u);
  Object::Destroy(second);
  a.w.Frames(50);
  EXPECT_EQ(a.probe->stepTimes.size(), 3u);
  // By 2.3 s the clip has passed 'Missing' three times and lost a receiver, yet the warning from
  // binding is still the only one.
  EXPECT_EQ(Log::Count(LogType::Warning), 1);
  clip->ClearEvents();
}

TEST(Animator, DisablingStartsOverFromDefaults) {
  AnimWorld a;
  a.animator->SetInteger("StateFlag", 1);
  a.w.Frames(2);
  ASSERT_TRUE(a.In("Run"));
  // Deactivating must take the animator out of the system at once, without waiting for a frame.
  a.object->SetActive(false);
  EXPECT_EQ(a.system.animatorCount(), 0u);
  a.object->SetActive(true);
  // Checked before any frame runs, so the reset belongs to the activation itself. A StateFlag left
  // at 1 would send the animator back to Run in the next frame.
  EXPECT_TRUE(a.In("Idle"));
  EXPECT_EQ(a.animator->GetInteger("StateFlag"), 0);
  EXPECT_EQ(a.system.animatorCount(), 1u);
}

TEST(AnimatorController, ContentControllersLoadAndDrive) {
  test::TestWorld w;
  RegisterAnimationTypes(w.engine());
  int count = 0;
  for (auto& entry : std::filesystem::directory_iterator(std::string(RUNNER_SOURCE_DIR) + "/content/anims")) {
    if (entry.path().extension() != ".json") continue;
    std::string error;
    EXPECT_TRUE(w.engine().assets().Load<AnimatorController>(entry.path().stem().string(), &error)) << entry.path() << ": " << error;
    ++count;
  }
  // Keeps the loop from passing without having loaded anything when the folder holds no
  // controllers.
  EXPECT_GE(count, 1);
  // The character: StateFlag picks the state from any state.
  Object* o = w.Spawn(R"({"name": "Model", "components": [{"type": "Animator", "controller": "anim:player"}],
      "children": [{"name": "Body", "children": [{"name": "Head"}, {"name": "LeftUpperArm", "children": [{"name": "ForeArm"}]},
                                               {"name": "RightUpperArm", "children": [{"name": "ForeArm"}]}]},
                   {"name": "LeftLeg"}, {"name": "RightLeg"}]})");
  ASSERT_NE(o, nullptr);
  // Added after the model is spawned, the reverse of AnimWorld, so the rows below also need the
  // system to drive an animator that existed before it.
  w.engine().Add<AnimationSystem>();
  auto* an = o->GetComponent<Animator>();
  struct Row {
    int flag;
    const char* state;
  } rows[] = {{2, "Run"}, {5, "JumpUp"}, {6, "JumpDown"}, {4, "Dead"}, {0, "Dance"}, {12, "parallelBarsSliging"}};
  for (const Row& r : rows) {
    an->SetInteger("StateFlag", r.flag);
    // 0.2 s per row leaves room for a cross-fade to end, so that the target has become the current
    // state.
    w.Frames(10);
    EXPECT_TRUE(an->GetCurrentAnimatorStateInfo(0).IsName(r.state)) << r.flag;
  }
}

TEST(AnimatorController, RefusesBrokenFiles) {
  // Every row is well-formed JSON, so the refusal has to come from the controller reader. Some
  // rows break two rules and thereby fix the order of checks: the unknown property and the unknown
  // parameter type come with an empty layer list, yet must be reported ahead of it, and so must a
  // misspelt top-level key.
  struct Row {
    const char* json;
    // A fragment of the expected message, enough to show that the file was refused for the
    // intended fault and not for another.
    const char* reason;
  } rows[] = {
      {R"({"layers": []})", "at least one layer"},
      {R"({"layers": [{"name": "L", "states": [{"name": "A", "clip": "X"}]}]})", "unknown clip"},
      {R"({"layers": [{"name": "L", "states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]}]})",
       "unknown state"},
      {R"({"layers": [{"name": "L", "states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]}]})",
       "needs conditions or an exit time"},
      {R"({"parameters": [{"name": "f", "type": "float"}], "layers": [{"name": "L", "states": [{"name": "A"}],
         "transitions": [{"from": "Any", "to": "A", "conditions": [{"param": "f", "mode": "If"}]}]}]})",
       "does not fit"},
      {R"({"clips": [{"name": "C", "length": 1, "curves": [{"path": "", "property": "position",
         "keys": [[0.5, [0, 0, 0]], [0.2, [0, 0, 0]]]}]}], "layers": [{"name": "L", "states": [{"name": "A"}]}]})",
       "must increase"},
      {R"({"clips": [{"name": "C", "curves": [{"property": "colour", "keys": [[0, [0, 0, 0]]]}]}], "layers": []})",
       "unknown property"},
      {R"({"parameters": [{"name": "p", "type": "string"}], "layers": []})", "unknown type"},
      {R"({"layers": [{"name": "L", "states": [{"name": "A"}, {"name": "A"}]}]})", "duplicate state"},
      {R"({"layer": []})", "unknown key"},
      {R"({"parameters": [{"name": "b", "type": "bool"}], "layers": [{"name": "L", "states": [{"name": "A"}]},
         {"name": "M", "weightParameter": "b", "states": [{"name": "A"}]}]})", "not a float parameter"},
  };
  for (const Row& r : rows) {
    // Fresh for each row, so a message left by an earlier row cannot satisfy the check.
    std::string error;
    EXPECT_EQ(AnimatorController::FromJson("bad", Json::parse(r.json), error), nullptr) << r.json;
    EXPECT_NE(error.find(r.reason), std::string::npos) << r.json << " -> " << error;
  }
}

}  // namespace
