/*
 * Checks that calls written in scene JSON are tied to a component's method at load and run later
 * by Invoke, and that event subscriptions end with the component that owns them. A Caller holds
 * the calls and a Receiver writes down what reaches it as text, so the tests compare plain lists
 * in order of arrival. The loading and the refusing test build their objects from the same small
 * tree, in which the names "R" and "Rec" resolve. The types must be registered before a tree is
 * built, because the JSON refers to them by name.
 */
#include <gtest/gtest.h>

#include "engine/core/call.h"
#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "recorder.h"
#include "test_world.h"
#include "test_log.h"
#include "engine/core/json.h"

using namespace engine;
using namespace engine::test;

namespace {

// Has one method for each kind of parameter a call can meet here: none, int, float, string,
// object, component and animation event. Each appends one line to got, so a call that arrives
// twice or in the wrong order shows up in the comparison.
class Receiver : public Component {
  ENGINE_COMPONENT(Receiver)
 public:
  std::vector<std::string> got;
  void Ping() { got.push_back("Ping"); }
  void Count(int n) { got.push_back("Count " + std::to_string(n)); }
  // std::to_string(1.5f) gives "1.500000"; the first four characters leave "1.50".
  void Speed(float v) { got.push_back("Speed " + std::to_string(v).substr(0, 4)); }
  void Say(const std::string& s) { got.push_back("Say " + s); }
  // A null argument is legal and is recorded as "none"; the load test passes one.
  void Follow(Object* o) { got.push_back("Follow " + (o ? o->name() : std::string("none"))); }
  void Peer(Recorder* r) { got.push_back("Peer " + (r ? r->gameObject()->name() : std::string("none"))); }
  // Exists for the refusal table: a call that gives this method a fixed argument must be rejected.
  void OnStep(const AnimationEvent&) { got.push_back("OnStep"); }
  static void Reflect(TypeBuilder<Receiver>& t) {
    t.Method("Ping", &Receiver::Ping)
        .Method("Count", &Receiver::Count)
        .Method("Speed", &Receiver::Speed)
        .Method("Say", &Receiver::Say)
        .Method("Follow", &Receiver::Follow)
        .Method("Peer", &Receiver::Peer)
        .Method("OnStep", &Receiver::OnStep);
  }
};

class Caller : public Component {
  ENGINE_COMPONENT(Caller)
 public:
  std::vector<Call> m_calls;
  static void Reflect(TypeBuilder<Caller>& t) { t.Field("m_calls", &Caller::m_calls); }
  // Runs the calls in file order and ignores their results. The text given to Invoke begins the
  // warning that a failed call logs, as "clone" does further down.
  void RunAll() {
    for (auto& c : m_calls) c.Invoke("Caller");
  }
};

// Recorder, which CallerEntry also needs, is left to RegisterTestTypes.
void Register() {
  RegisterTestTypes();
  TypeRegistry::Register<Receiver>();
  TypeRegistry::Register<Caller>();
}

// The calls text is pasted between the list brackets unchanged, so it may hold one call object or
// several separated by commas.
std::string CallerEntry(const std::string& calls) {
  return R"({"name": "Root", "components": [{"type": "Caller", "m_calls": [)" + calls +
         R"(]}], "children": [{"name": "R", "components": [{"type": "Receiver"}]},
                              {"name": "Rec", "components": [{"type": "Recorder"}]}]})";
}

TEST(Calls, BoundAtLoadWithEachArgumentKind) {
  engine::test::ExpectLog("clone: the receiver of \"Ping\" no longer exists");
  Register();
  TestWorld w;
  // "Rec" is looked up from the caller's own object, while "/Root/Rec" starts at the scene root.
  // Follow receives the object itself, Peer the Recorder component found on it, and the last call
  // passes null.
  Object* root = w.Spawn(CallerEntry(R"(
      {"target": "R", "method": "Ping"},
      {"target": "R", "method": "Count", "argument": 3},
      {"target": "R", "method": "Speed", "argument": 1.5},
      {"target": "R", "method": "Say", "argument": "hi"},
      {"target": "R", "method": "Follow", "argument": "Rec"},
      {"target": "R", "method": "Peer", "argument": "/Root/Rec"},
      {"target": "R", "component": "Receiver", "method": "Follow", "argument": null})"));
  ASSERT_NE(root, nullptr);
  Caller* caller = root->GetComponent<Caller>();
  // Checked before anything is invoked: binding happens at load, not on first use.
  for (auto& c : caller->m_calls) EXPECT_TRUE(c.isBound()) << c.method;
  EXPECT_EQ(caller->m_calls[1].argumentKind(), CallArg::Int);
  caller->RunAll();
  Receiver* r = root->transform().Find("R")->gameObject()->GetComponent<Receiver>();
  EXPECT_EQ(r->got, (std::vector<std::string>{"Ping", "Count 3", "Speed 1.50", "Say hi", "Follow Rec", "Peer Rec",
                                              "Follow none"}));

  // A clone calls its own receiver; the receiver gone, the call reports it and does nothing.
  Object* clone = Object::Instantiate(*root);
  // The clone's list starts empty although the original already holds seven entries, so the
  // comparisons below see just the calls made through the clone.
  Receiver* cr = clone->transform().Find("R")->gameObject()->GetComponent<Receiver>();
  // Entry 4 is Follow with "Rec", which has both a receiver and an object argument.
  clone->GetComponent<Caller>()->m_calls[4].Invoke("clone");
  EXPECT_EQ(cr->got, (std::vector<std::string>{"Follow Rec"}));
  EXPECT_EQ(cr->got.size(), 1u);
  EXPECT_EQ(r->got.size(), 7u) << "the original receiver is not called by the clone";
  // Destroyed at once and not at the end of the frame, so the receiver is already gone when the
  // call below runs.
  Object::DestroyImmediate(cr->gameObject());
  // Clears the counters so that the single warning expected below can come only from the next
  // Invoke.
  Log::ResetCounts();
  EXPECT_FALSE(clone->GetComponent<Caller>()->m_calls[0].Invoke("clone"));
  EXPECT_EQ(Log::Count(LogType::Warning), 1);

  // Bound in code.
  Call c;
  std::string error;
  // A failed Bind returns false and explains itself through the optional error pointer. The same
  // Call can then be bound again, this time without that pointer.
  EXPECT_FALSE(c.Bind(r, "NoSuch", &error));
  EXPECT_NE(error.find("Receiver has no method \"NoSuch\""), std::string::npos) << error;
  ASSERT_TRUE(c.Bind(r, "Ping"));
  EXPECT_TRUE(c.Invoke());
  EXPECT_EQ(r->got.back(), "Ping");
}

TEST(Calls, RefusesTheFileOnAnUnknownMethodOrAWrongArgument) {
  engine::test::ExpectLog("refused", LogType::Error);
  Register();
  TestWorld w;
  // The expected text is a fragment of the message. The first row spells out the file, object,
  // field and index in front of it; the later ones give just the part that tells the faults apart.
  struct Row {
    const char* call;
    const char* expected;
    const char* why;
  } rows[] = {
      {R"({"target": "R", "method": "NoSuch"})",
       "snippet.json: Root: Caller.m_calls[0]: no component on \"R\" has a method \"NoSuch\"", "unknown method"},
      {R"({"target": "Gone", "method": "Ping"})", "Root: Caller.m_calls[0]: dangling reference \"Gone\"",
       "dangling target"},
      {R"({"target": "R", "method": "Count"})", "method \"Count\" of Receiver takes an int \"argument\"",
       "missing argument"},
      {R"({"target": "R", "method": "Count", "argument": 1.5})", "takes an int", "fraction for an int"},
      {R"({"target": "R", "method": "Say", "argument": 2})", "takes a string", "number for a string"},
      {R"({"target": "R", "method": "Ping", "argument": 2})", "method \"Ping\" of Receiver takes no argument",
       "argument to a method without one"},
      {R"({"target": "R", "method": "OnStep", "argument": 2})", "receives the animation event", "event method"},
      {R"({"target": "R", "method": "Follow", "argument": "Nowhere"})", "dangling argument reference \"Nowhere\"",
       "dangling object argument"},
      {R"({"target": "R", "method": "Peer", "argument": "R"})", "argument \"R\" has no Recorder component",
       "object argument of the wrong type"},
      {R"({"target": "R", "component": "Recorder", "method": "Ping"})", "no Recorder component on \"R\"",
       "named component missing"},
      {R"({"target": "R", "component": "Nope", "method": "Ping"})", "unknown component type \"Nope\"",
       "unknown component type"},
      {R"({"target": "R"})", "a call needs a \"method\" name", "no method"},
      {R"({"target": "R", "method": "Ping", "args": 1})", "unknown call key \"args\"", "unknown key"},
  };
  for (const Row& r : rows) {
    // The same text must reach the log as well as the errors list.
    engine::test::ExpectLog(r.expected, LogType::Error);
    std::vector<std::string> errors;
    // A new scene for each row, filled directly by the loader because the test needs the list of
    // errors.
    Scene scratch;
    bool ok = ContentLoader::BuildSceneObjects(scratch, Json::parse("{\"objects\": [" + CallerEntry(r.call) + "]}"),
                                               "snippet.json", &errors);
    EXPECT_FALSE(ok) << r.why;
    bool found = false;
    for (auto& e : errors) found = found || e.find(r.expected) != std::string::npos;
    // The empty check keeps errors[0] from being read when nothing was reported.
    EXPECT_TRUE(found) << r.why << ": got " << (errors.empty() ? "no error" : errors[0]);
  }
}

TEST(Calls, AComponentsSubscriptionEndsWhenItIsDestroyed) {
  Register();
  TestWorld w;
  Object* a = w.Spawn(R"({"name": "A", "components": [{"type": "Receiver"}]})");
  Object* b = w.Spawn(R"({"name": "B", "components": [{"type": "Receiver"}]})");
  Receiver* ra = a->GetComponent<Receiver>();
  Receiver* rb = b->GetComponent<Receiver>();
  Event<int> changed;
  changed.Subscribe(ra, &Receiver::Count);
  changed.Subscribe(rb, &Receiver::Count);
  int lambdaCalls = 0;
  // The lambda never touches rb; naming rb as owner is what ends the subscription with the
  // component. The captured counter outlives the event's last call.
  changed.Subscribe(rb, [&](int) { ++lambdaCalls; });
  changed.Invoke(1);
  EXPECT_EQ(ra->got.size(), 1u);
  EXPECT_EQ(rb->got.size(), 1u);
  EXPECT_EQ(changed.count(), 3u);
  // Destroy takes effect at the end of the frame, so the second Invoke still reaches rb. After the
  // frame rb must not be read, which is why the later checks use the count, ra and the lambda
  // counter.
  Object::Destroy(b);
  changed.Invoke(2);
  EXPECT_EQ(rb->got.size(), 2u) << "still alive until the end of the frame";
  w.Frames(1);
  // Three subscriptions minus the two owned by rb leave one.
  EXPECT_EQ(changed.count(), 1u) << "the destroyed component's subscriptions ended";
  changed.Invoke(3);
  EXPECT_EQ(ra->got, (std::vector<std::string>{"Count 1", "Count 2", "Count 3"}));
  EXPECT_EQ(lambdaCalls, 2);
  // The owner can also be removed by hand while it is still alive.
  changed.RemoveOwner(ra);
  EXPECT_TRUE(changed.empty());
}

}  // namespace
