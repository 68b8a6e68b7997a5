// The narrow beams (lands C_1, C_2, C_3) are solid: a character that ends up overlapping one, as
// when the finger moves it sideways into the beam while it falls past the beam's side, is pushed
// out and runs on (or falls and dies), and is never held inside the beam with its level going on.
#include <gtest/gtest.h>

#include <string>

#include "engine/camrig/path.h"
#include "engine/core/object.h"
#include "game/player/player.h"
#include "player_world.h"

using namespace engine;
using namespace engine::test;
using game::Player;
using Flag = game::Player::Flag;

namespace {

// A deck A ending at z 20, then the beam land's template with its start marker there.
std::string DeckThenBeam(const std::string& beam) {
  return R"({"name": "LandA", "template": "LandA", "position": [0, 0, 10]}, {"name": ")" + beam +
         R"(", "template": ")" + beam + R"(", "position": [0, 0, 28]})";
}

TEST(PlayerBeam, ACharacterOverlappingABeamNearItsStartIsPushedOutNotHeldInside) {
  // Placed 0.36 under the beam's top (its feet on the level of the beam's underside), along the
  // beam's running line; the hollow shell that the beams used to be held a character there.
  struct Row {
    const char* beam;
    const char* path;
    float along, across;
  } rows[] = {
      {"LandC_1", "LandC_1/TrackPath", 0.3f, 0.1f},  {"LandC_1", "LandC_1/TrackPath", 0.75f, -0.1f},
      {"LandC_1", "LandC_1/TrackPath", 0.75f, 0.0f}, {"LandC_1", "LandC_1/TrackPath", 1.5f, 0.0f},
      {"LandC_3", "LandC_3/TrackPath", 0.3f, 0.0f},  {"LandC_3", "LandC_3/TrackPath", 0.75f, 0.1f},
      {"LandC_2", "LandC_2/TrackPath", 0.75f, 0.0f}, {"LandC_2", "LandC_2/TrackPath2", 0.75f, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " " + std::to_string(r.along) + " in, " + std::to_string(r.across) + " across");
    PlayerWorld w;
    Player* p = w.BuildLevel({DeckThenBeam(r.beam)}, {0, 0.05f, 5});
    ASSERT_NE(p, nullptr);
    Object* po = Object::Find(std::string("Level/") + r.path);
    ASSERT_NE(po, nullptr);
    auto* path = po->GetComponent<SmoothPath>();
    const float u = path->FindClosestPoint({0, 0, 20 + r.along}, 0, -1, 4);
    const Quaternion facing = path->EvaluateOrientation(u);
    const Vector3 at = path->EvaluatePosition(u) + facing * Vector3(r.across, 0, 0) + Vector3(0, -0.36f, 0);
    p->transform()->setPosition(at);
    p->transform()->setRotation(facing);
    w.Frames(1);
    p->SetFlag(Flag::OnGround);
    p->StartRun();
    ASSERT_TRUE(p->isRuning());
    w.Seconds(3);
    const Vector3 end = p->transform()->position();
    if (!p->isDead()) {
      EXPECT_GT(end.z - at.z, 4) << "runs on along the beam";
      EXPECT_GT(end.y, -0.1f) << "on the beam's top, not inside it";
    }
  }
}

}  // namespace
