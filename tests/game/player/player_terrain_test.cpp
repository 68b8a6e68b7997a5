// Parallel bars, slide ways and ice lands through the frame loop, on the lands' own templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/generation/land.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "player_world.h"

using namespace engine;
using namespace engine::test;
using game::Player;
using game::PlayerStateFlag;
using Flag = game::Player::Flag;

namespace {

// A land A from z 0 to 12, then the bars as the level lays them: their start marker 1.9 above the
// land's end, so that the arms catch them from the running height. `more` adds bars that follow
// by the gap between bars (1.32 lower, 3.02 on from the previous end).
std::string BarsAfterLand(int more = 0) {
  // The result is one string holding several objects joined by commas, so a caller passes it to
  // BuildLevel as a single list element.
  std::string s = PlayerWorld::Land("LandA", "A", 0, 12, 0) +
                  R"(, {"name": "Bars", "template": "ParallelBars2", "position": [0, 1.9, 15]})";
  for (int i = 1; i <= more; ++i) {
    // The step of 9.02 is the gap of 3.02 plus the 6 that one set of bars is long (z 12 to 18 for
    // the first). For i = 1 this gives y 0.58 and z 24.02, for i = 2 y -0.74 and z 33.04.
    const float y = 1.9f - 1.32f * static_cast<float>(i), z = 15 + 9.02f * static_cast<float>(i);
    s += R"(, {"name": "Bars)" + std::to_string(i) + R"(", "template": "ParallelBars2", "position": [0, )" +
         std::to_string(y) + ", " + std::to_string(z) + "]}";
  }
  return s;
}

// Must equal the height of the first bars in BarsAfterLand, since the expected hanging heights are
// worked out from it.
constexpr float kBarsY = 1.9f;

TEST(PlayerTerrain, ArmsThatReachPastBothBarsHangAndHopOffTheEndOthersDropBetween) {
  struct Row {
    float armScale;
    float x;  // where the character runs across the land (the bars' middle is 0)
    bool hangs;
    const char* why;
  } rows[] = {
      {1.0f, 0, false, "arms at scale 1 do not reach past both bars: the handstand jump and a fall"},
      {1.5f, 0, true, "one food item (scale 1.5) spans the bars when the character enters in the middle"},
      {2.5f, 0.3f, true, "long arms forgive entering a little off the middle"},
      {2.5f, -0.6f, false, "entering far off the middle, the far arm does not reach past its bar"},
      {3.0f, 0.6f, true, "the longest arms still reach from there"},
  };
  // Every row gets a fresh world, as the runs that miss the bars end with a dead character.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    PlayerWorld w;
    Player* p = w.BuildLevel({BarsAfterLand()}, {r.x, 0.05f, 1});
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(w.Settle(p));
    p->SetArmScale(r.armScale);
    p->StartRun();
    bool hung = false, dropped = false;
    float zHang = 0;
    // 400 frames are 8 s. From z 1 at 3 units a second the land's end at 12 is reached after about
    // 3.7 s, which leaves time for the bars.
    for (int i = 0; i < 400 && !p->isDead(); ++i) {
      w.Frames(1);
      // Taken at the first catch alone, so `zHang` stays the point from which the slide is
      // measured.
      if (p->isParallelBarsSliding() && !hung) {
        hung = true;
        zHang = p->transform()->position().z;
        EXPECT_EQ(p->animationState(), PlayerStateFlag::parallelBarsSliging);
        EXPECT_FALSE(p->rigidbody()->useGravity());
        EXPECT_NEAR(p->transform()->position().y, kBarsY - 0.7f, 0.05f) << "0.7 below the bars";
        EXPECT_NEAR(p->transform()->position().x, r.x, 0.01f) << "caught where it ran";
        w.Seconds(0.5);
        // Asked again because the half second just run inside the loop may already have carried
        // the character off the bars.
        if (p->isParallelBarsSliding()) {
          EXPECT_NEAR(p->transform()->position().z - zHang, 0.5f * Player::SlidingParallelBarsSpeed, 0.2f);
          EXPECT_NEAR(p->transform()->position().y, kBarsY - 0.7f, 0.05f) << "level along the bars";
          EXPECT_NEAR(p->m_model->localPosition().y, 0, 1e-4) << "the model has caught up with the body";
        }
      }
      // Gathered over all frames, since the handstand state may have given way to another by the
      // time the loop ends.
      dropped = dropped || p->animationState() == PlayerStateFlag::JumpToHandstand;
      // Stops on the first frame off the bars, while the upward speed of the hop is still there to
      // check; a few more frames of gravity would eat it up.
      if (hung && !p->isParallelBarsSliding()) break;
    }
    EXPECT_EQ(hung, r.hangs);
    if (r.hangs) {
      EXPECT_TRUE(p->rigidbody()->useGravity()) << "gravity back after the bars";
      EXPECT_GT(p->rigidbody()->velocity().y, 0.5f) << "a hop up off the end";
      EXPECT_GT(p->transform()->position().z, 18.0f) << "left at the bars' end";
      EXPECT_FALSE(p->isDead());
    } else {
      EXPECT_TRUE(dropped);
      w.Seconds(3);
      EXPECT_TRUE(p->isDead()) << "nothing below the bars: the fall kills";
    }
  }
}

TEST(PlayerTerrain, ACentredCharacterCrossesARunOfBarsCatchingEachFromTheHopOffTheLast) {
  PlayerWorld w;
  Player* p = w.BuildLevel({BarsAfterLand(2)});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  p->SetArmScale(2.0f);
  p->StartRun();
  std::vector<float> hangY;
  bool was = false, dropped = false;
  for (int i = 0; i < 500 && !p->isDead(); ++i) {
    w.Frames(1);
    const bool on = p->isParallelBarsSliding();
    // Records the height only on the frame that goes from not hanging to hanging, so one entry
    // stands for one catch. The expected heights are 1.2, -0.12 and -1.44, that is 0.7 below bars
    // that drop by 1.32 each time.
    if (on && !was) hangY.push_back(p->transform()->position().y);
    was = on;
    dropped = dropped || p->animationState() == PlayerStateFlag::JumpToHandstand;
  }
  ASSERT_EQ(hangY.size(), 3u) << "each of the three bars caught in turn";
  for (size_t i = 0; i < hangY.size(); ++i)
    EXPECT_NEAR(hangY[i], kBarsY - 1.32f * static_cast<float>(i) - 0.7f, 0.05f) << "bar " << i;
  EXPECT_FALSE(dropped) << "never dropped between bars";
}

TEST(PlayerTerrain, SteeringOffTheBarsDropsTheCharacterAtOnce) {
  PlayerWorld w;
  Player* p = w.BuildLevel({BarsAfterLand()});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  p->SetArmScale(1.5f);
  p->StartRun();
  // The wait is bounded, so a missed catch fails the assertion below instead of hanging the test.
  for (int i = 0; i < 300 && !p->isParallelBarsSliding(); ++i) w.Frames(1);
  ASSERT_TRUE(p->isParallelBarsSliding());
  // Moves the body directly rather than by input, so the result does not hang on steering speed.
  // At scale 1.5 the arms span the bars from the middle, and 0.4 to the side is too far for one of
  // them.
  p->transform()->Translate({0.4f, 0, 0}, Space::World);
  w.Frames(2);
  EXPECT_FALSE(p->isParallelBarsSliding()) << "one arm no longer reaches past its bar";
  EXPECT_EQ(p->animationState(), PlayerStateFlag::JumpToHandstand);
}

TEST(PlayerTerrain, ASlideWayCrouchesTheCharacterAndSlidesItDownAt5Point3) {
  PlayerWorld w;
  // The first land ends at z 10 and the one after the slide starts at 26, 4 lower, with the slide
  // centred between them at 18. Without that lower land the character would fall to its death on
  // leaving the slide.
  Player* p = w.BuildLevel({PlayerWorld::Land("LandA", "A", 0, 10, 0) +
                            R"(, {"name": "Slide", "template": "LandSlideWay", "position": [0, 0, 18]}, )" +
                            PlayerWorld::Land("LandAfter", "A", 26, 20, -4)});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  p->StartRun();
  bool slid = false;
  for (int i = 0; i < 400 && !slid; ++i) {
    w.Frames(1);
    slid = p->HasFlag(Flag::SlidingWay);
  }
  ASSERT_TRUE(slid);
  EXPECT_EQ(p->animationState(), PlayerStateFlag::SitSliding);
  EXPECT_NEAR(p->m_model->localPosition().y, -0.2f, 1e-4) << "the model sits lower";
  EXPECT_NEAR(p->capsuleCollider()->height(), p->m_capsuleColliderHeightOnSlide, 1e-4);
  Object* edges = Object::Find("Level/Slide/Edges");
  EXPECT_NE(edges, nullptr) << "the rails show while sliding";
  // Lets the velocity settle after the flag first shows; the speed check below is not meant for
  // the frame of entry.
  w.Frames(5);
  Vector3 v = p->rigidbody()->velocity();
  // Only the horizontal part is compared, so the downward motion along the slope does not count
  // towards the speed.
  EXPECT_NEAR(std::hypot(v.x, v.z), Player::SlidingWaySpeed, 0.05f);
  for (int i = 0; i < 400 && p->HasFlag(Flag::SlidingWay); ++i) w.Frames(1);
  EXPECT_FALSE(p->HasFlag(Flag::SlidingWay)) << "left at the bottom";
  // Both the model's offset and the capsule's height have to come back on leaving, or the
  // character would run on sunk or with a crouched collider.
  EXPECT_NEAR(p->m_model->localPosition().y, 0, 1e-4);
  EXPECT_NEAR(p->capsuleCollider()->height(), p->m_capsuleColliderHeightDefault, 1e-4);
  w.Seconds(1);
  EXPECT_FALSE(p->isDead());
  EXPECT_EQ(p->animationState(), PlayerStateFlag::Run) << "running again after landing";
}

// Ice lands are never the land under the feet: over ice above nothing the last land stays the
// reference, so the character dies once it sinks 0.6 below that land, ice or not.
TEST(PlayerTerrain, TheGroundProbeLooksThroughIce) {
  PlayerWorld w;
  Player* p = w.BuildLevel({PlayerWorld::Land("LandA", "A", 0, 8, 0), PlayerWorld::Land("Ice", "Ice", 8, 20, 0)});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  p->StartRun();
  // From z 1 one second of running leads to about z 4, well short of the land's end at 8; the
  // further 2.5 s then carry it onto the ice.
  w.Seconds(1.0);
  EXPECT_EQ(p->GetFootLand(true, 3)->name(), "LandA");
  w.Seconds(2.5);
  EXPECT_EQ(p->GetFootLand(true, 3), nullptr) << "over the ice sheet no land is found";
  // GetFootLand reports what is below right now and may be null, while currentLand keeps the last
  // land found. The height for the fall's death is taken from the latter.
  EXPECT_EQ(p->currentLand()->name(), "LandA");
  EXPECT_FALSE(p->isDead()) << "standing on the ice, above the last land's origin";
}

}  // namespace
