#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/core/component.h"
#include "engine/core/frame_profile.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "test_world.h"

using namespace engine;
using namespace engine::test;

namespace {

// Marks its Update and FixedUpdate calls and spends a set time in Update.
class Busy : public Component {
  ENGINE_COMPONENT(Busy)
 public:
  double updateMs = 0;
  static void Reflect(TypeBuilder<Busy>&) {}
  void FixedUpdate() override { FrameMark("fixed"); }
  void Update() override {
    FrameMark("update");
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(updateMs);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
};

std::string Marks(const FrameProfile& p) {
  std::string s;
  for (const char* m : p.marks) s += std::string(s.empty() ? "" : ",") + m;
  return s;
}

TEST(FrameProfile, PhasesAndMarksBelongToTheFrameTheyHappenedIn) {
  TypeRegistry::Register<Busy>();
  TestWorld w;  // one physics step per frame
  Busy* b = Object::Create("B")->AddComponent<Busy>();
  w.Frames(1);
  // Off: nothing is kept, marks are dropped.
  EXPECT_FALSE(FrameProfilingOn());
  EXPECT_TRUE(LastFrameProfile().marks.empty());
  EXPECT_EQ(LastFrameProfile().frame, 0);

  FrameProfiling(true);
  FrameMark("between frames");  // goes to the next frame
  b->updateMs = 3;
  w.Frames(1);
  const FrameProfile& p = LastFrameProfile();
  EXPECT_EQ(p.frame, w.engine().time().frameCount);
  EXPECT_EQ(Marks(p), "between frames,fixed,update");
  EXPECT_GE(p.phaseMs[static_cast<size_t>(FramePhase::Update)], 3.0);
  EXPECT_EQ(p.slowestPhase(), FramePhase::Update);
  double sum = 0;
  for (double ms : p.phaseMs) sum += ms;
  EXPECT_LE(sum, p.totalMs + 1e-6);  // every phase lies inside the frame

  // The next frame starts from nothing: no marks or time carried over.
  b->updateMs = 0;
  b->gameObject()->SetActive(false);
  w.Frames(1);
  EXPECT_EQ(Marks(LastFrameProfile()), "");
  EXPECT_LT(LastFrameProfile().phaseMs[static_cast<size_t>(FramePhase::Update)], 3.0);

  FrameProfiling(false);
  b->gameObject()->SetActive(true);
  w.Frames(1);
  EXPECT_TRUE(LastFrameProfile().marks.empty());
}

}  // namespace
