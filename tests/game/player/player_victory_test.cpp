// The end of the run on the end area's own template: the chairs take the women one by one, the
// block under the character sets the multiplier, and the victory follows the engine clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/camrig/camrig.h"
#include "engine/core/time.h"
#include "game/flow/game_services.h"
#include "game/flow/level.h"
#include "game/generation/end_area.h"
#include "game/objects/item_woman.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "player_world.h"
#include "stand_in_services.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using game::Player;
using game::PlayerStateFlag;
using Flag = game::Player::Flag;

namespace {

TEST(PlayerVictory, TheChairsSeatTheWomenAndTheRunEndsOnTheBlockWithTheTimeline) {
  for (int women : {0, 3}) {
    SCOPED_TRACE(women);
    // The end effect's timer runs on game time in a world without the application root.
    test::ExpectLog("DelayDestroyer: no App", LogType::Warning);
    PlayerWorld w;
    test::StandInServices services;
    game::ScopedGameServices on(&services);  // in the world's engine
    std::vector<std::string> objects = {PlayerWorld::Land("LandA", "A", 0, 14, 0),
                                        R"({"name": "EndArea", "template": "EndArea", "position": [0, 0, 14]})"};
    for (int i = 0; i < women; ++i)
      objects.push_back(R"({"name": "Woman)" + std::to_string(i) + R"(", "tag": "ItemWoman", "position": [3, 0, 3], "components": [{"type": "ItemWoman"}]})");
    Player* p = w.BuildLevel(objects);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(w.Settle(p));
    for (int i = 0; i < women; ++i) {
      p->OnTriggerItemWoman(Object::Find(("Level/Woman" + std::to_string(i)).c_str())->GetComponent<game::ItemWoman>());
      w.Frames(1);
    }
    ASSERT_EQ(p->itemWomanCount(), women);
    game::Level* level = Object::Find("Level")->GetComponent<game::Level>();
    ASSERT_NE(level->endArea(), nullptr);
    p->StartRun();
    float tEnd = -1;
    bool sawFaster = false;
    for (int i = 0; i < 1500 && tEnd < 0; ++i) {
      w.Frames(1);
      if (p->isOnEndArea() && p->isRuning() && p->rigidbody() && p->velocity().z > 0.09f) sawFaster = true;
      if (p->HasFlag(Flag::OnMovedAllWomenToChair)) tEnd = Time::time();
    }
    ASSERT_GE(tEnd, 0) << "the run ends on the end area";
    EXPECT_TRUE(sawFaster) << "5 units a second in the end area (0.1 a step)";
    EXPECT_EQ(p->itemWomanCount(), 0);
    EXPECT_FALSE(p->isStarting());
    EXPECT_FALSE(p->isRuning());
    EXPECT_EQ(p->animationState(), PlayerStateFlag::Dance);
    game::EndAreaBlock* under = p->GetFootMaxMultiplierBlock();
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(level->victoryMultiplier(), under->m_multiplier);
    if (women == 0) { EXPECT_EQ(level->victoryMultiplier(), 1) << "with no women the first block counts"; }
    // Each woman was handed to a chair, the last one as the run ended.
    for (int i = 0; i < women; ++i) {
      Object* wo = Object::Find(("Woman" + std::to_string(i)).c_str());
      ASSERT_NE(wo, nullptr);
      EXPECT_TRUE(wo->GetComponent<game::ItemWoman>()->isTweeningToChair()) << "woman " << i;
    }
    EXPECT_TRUE(p->m_virtualCameraEndPoint1->gameObject()->activeSelf());
    w.Seconds(2.1);
    EXPECT_FALSE(p->m_virtualCameraEndPoint1->gameObject()->activeSelf());
    EXPECT_TRUE(p->m_virtualCameraEndPoint2->gameObject()->activeSelf()) << "the second end view at 2 s";
    ASSERT_TRUE(services.marks.empty());
    w.Seconds(3.0);
    ASSERT_EQ(services.marks.size(), 1u);
    EXPECT_EQ(services.marks[0].first, game::AdsBridge::LevelVictory);
    EXPECT_NEAR(services.markTimes[0] - tEnd, 4.7f, 0.05f) << "2 s, 0.7 s, then the 2-s wait";
    ASSERT_EQ(services.interstitials.size(), 1u);
    EXPECT_EQ(services.interstitials[0], "Player 胜利插屏");
  }
}

// Six women into the end area: the chairs the character reaches first take one woman each, in the
// order they are reached, and every woman ends seated in her chair's pose; no chair holds two, no
// chair beyond the last one used holds any.
TEST(PlayerVictory, EachChairTheCharacterReachesSeatsOneWoman) {
  test::ExpectLog("DelayDestroyer: no App", LogType::Warning);
  PlayerWorld w;
  test::StandInServices services;
  game::ScopedGameServices on(&services);  // in the world's engine
  constexpr int kWomen = 6;
  std::vector<std::string> objects = {PlayerWorld::Land("LandA", "A", 0, 14, 0),
                                      R"({"name": "EndArea", "template": "EndArea", "position": [0, 0, 14]})"};
  for (int i = 0; i < kWomen; ++i)
    objects.push_back(R"({"name": "Woman)" + std::to_string(i) + R"(", "tag": "ItemWoman", "position": [3, 0, 3], "components": [{"type": "ItemWoman"}]})");
  Player* p = w.BuildLevel(objects);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  std::vector<Ref<game::ItemWoman>> women;
  for (int i = 0; i < kWomen; ++i) {
    women.emplace_back(Object::Find(("Level/Woman" + std::to_string(i)).c_str())->GetComponent<game::ItemWoman>());
    p->OnTriggerItemWoman(women.back().get());
    w.Frames(1);
  }
  ASSERT_EQ(p->itemWomanCount(), kWomen);
  p->StartRun();
  for (int i = 0; i < 1500 && !p->HasFlag(Flag::OnMovedAllWomenToChair); ++i) w.Frames(1);
  ASSERT_TRUE(p->HasFlag(Flag::OnMovedAllWomenToChair));
  w.Seconds(1.2);  // the women's moves onto their chairs take 1 s

  std::vector<game::Chair*> chairs;
  Object::Find("Level/EndArea")->GetComponentsInChildren<game::Chair>(chairs, false);  // the placed ones, not the templates
  ASSERT_GT(chairs.size(), size_t(kWomen)) << "the end area has chairs to spare";
  std::sort(chairs.begin(), chairs.end(),
            [](game::Chair* a, game::Chair* b) { return a->transform()->position().z < b->transform()->position().z; });
  int seated = 0;
  for (size_t c = 0; c < chairs.size(); ++c) {
    std::vector<game::ItemWoman*> on;
    for (auto& wm : women)
      if (wm && wm->transform()->parent() == chairs[c]->transform()) on.push_back(wm.get());
    SCOPED_TRACE("chair " + std::to_string(c));
    if (c < size_t(kWomen)) {
      ASSERT_EQ(on.size(), 1u) << "one woman on each of the first chairs reached";
      EXPECT_TRUE(chairs[c]->m_hasWoman);
      if (Object* pose = chairs[c]->womanPose()) {
        EXPECT_LT(glm::length(on[0]->transform()->position() - pose->transform().position()), 0.05f) << "seated in the pose";
      }
      ++seated;
    } else {
      EXPECT_TRUE(on.empty()) << "no woman beyond the last chair used";
    }
  }
  EXPECT_EQ(seated, kWomen);
}

}  // namespace
