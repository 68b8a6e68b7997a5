// The arms: stack levels of both slot sequences, where women sit, the switch of sequences with the
// arm scale, the choice of arm on pick-up and removal, the sway after a sideways jerk.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/object.h"
#include "game/objects/item_woman.h"
#include "game/player/player.h"
#include "game/player/player_arm.h"
#include "player_world.h"

using namespace engine;
using namespace engine::test;
using game::ItemWoman;
using game::Player;
using game::PlayerArm;

namespace {

TEST(PlayerArm, StackLevelsOfTheSingleAndTheDoubleSequence) {
  PlayerWorld w;
  Player* p = w.BuildLevel({PlayerWorld::Land("LandA", "A", 0, 30, 0)});
  ASSERT_NE(p, nullptr);
  PlayerArm* arm = p->leftArm();
  ASSERT_NE(arm, nullptr);
  const int single[] = {0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(arm->GetWomanLevelIdWithIndex(i), single[i]) << "single, index " << i;
  arm->SetScale(2.0f);
  ASSERT_TRUE(arm->useDoubleSequence());
  const int dbl[] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(arm->GetWomanLevelIdWithIndex(i), dbl[i]) << "double, index " << i;
  EXPECT_GE(arm->m_womenLocalPositionReferences1.size(), 12u) << "the template gives at least 12 single slots";
  EXPECT_GE(arm->m_womenLocalPositionReferences2.size(), 16u) << "and 16 double slots";
}

// Women picked up one per frame alternate arms (ties go right) and sit in slot order.
TEST(PlayerArm, WomenStackOnTheArmsInSlotOrder) {
  PlayerWorld w;
  std::vector<std::string> objects = {PlayerWorld::Land("LandA", "A", 0, 30, 0)};
  for (int i = 0; i < 6; ++i)
    objects.push_back(R"({"name": "Woman)" + std::to_string(i) + R"(", "tag": "ItemWoman", "position": [0, 0, )" +
                      std::to_string(20 + i) + R"(], "components": [{"type": "ItemWoman"}, {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.2, "height": 1, "center": [0, 0.5, 0]}]})");
  Player* p = w.BuildLevel(objects);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  std::vector<ItemWoman*> women;
  for (int i = 0; i < 6; ++i) women.push_back(Object::Find(("Level/Woman" + std::to_string(i)).c_str())->GetComponent<ItemWoman>());
  // Two in the same frame: only the first is taken.
  p->OnTriggerItemWoman(women[0]);
  p->OnTriggerItemWoman(women[1]);
  EXPECT_EQ(p->itemWomanCount(), 1);
  EXPECT_EQ(p->rightArm()->itemWomanCount(), 1) << "a tie goes to the right arm";
  for (int i = 1; i < 6; ++i) {
    w.Frames(1);
    p->OnTriggerItemWoman(women[i]);
  }
  EXPECT_EQ(p->leftArm()->itemWomanCount(), 3);
  EXPECT_EQ(p->rightArm()->itemWomanCount(), 3);
  // Right arm: women 0, 2, 4 in slots 0, 1, 2; each in its holder "<name>_Parent" in the container.
  PlayerArm* right = p->rightArm();
  for (int k = 0; k < 3; ++k) {
    ItemWoman* wm = right->itemWomen()[k].get();
    ASSERT_EQ(wm, women[2 * k]);
    Transform* holder = wm->transform()->parent();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->gameObject()->name(), wm->gameObject()->name() + "_Parent");
    EXPECT_EQ(holder->parent(), right->container());
    Vector3 expect = right->m_womenLocalPositionReferences1[k] + right->m_itemWomanPivotOffset;
    EXPECT_NEAR(glm::length(holder->localPosition() - expect), 0, 0.05f) << "slot " << k;
    EXPECT_EQ(wm->m_levelId, right->GetWomanLevelIdWithIndex(k));
  }
  // Three on each arm: the next goes right, and a chair takes from the right arm.
  EXPECT_EQ(p->RemoveLastItemWomanFromArm(), women[4]);
  EXPECT_EQ(p->RemoveLastItemWomanFromArm(), women[5]) << "then the left arm has more";
  // Growing the arms to 2 switches to the double sequence and moves every woman there.
  p->SetArmScale(2.0f);
  EXPECT_TRUE(right->useDoubleSequence());
  Transform* h1 = right->itemWomen()[1]->transform()->parent();
  EXPECT_NEAR(glm::length(h1->localPosition() - (right->m_womenLocalPositionReferences2[1] + right->m_itemWomanPivotOffset)), 0, 1e-4);
  p->SetArmScale(1.5f);
  EXPECT_FALSE(right->useDoubleSequence());
  EXPECT_NEAR(glm::length(h1->localPosition() - (right->m_womenLocalPositionReferences1[1] + right->m_itemWomanPivotOffset)), 0, 1e-4);
}

// Women dropped together from their stacked slots fall as loose bodies on "NonPlayer": they pass
// through each other instead of bursting apart from their overlap, and through the character.
TEST(PlayerArm, WomenDroppedTogetherFallThroughEachOtherAndTheCharacter) {
  PlayerWorld w;
  std::vector<std::string> objects = {PlayerWorld::Land("LandA", "A", 0, 30, 0)};
  for (int i = 0; i < 6; ++i)
    objects.push_back(R"({"name": "Woman)" + std::to_string(i) + R"(", "tag": "ItemWoman", "position": [0, 0, )" +
                      std::to_string(20 + i) + R"(], "components": [{"type": "ItemWoman"}, {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.2, "height": 1, "center": [0, 0.5, 0]}]})");
  Player* p = w.BuildLevel(objects);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(w.Settle(p));
  std::vector<Ref<ItemWoman>> women;
  for (int i = 0; i < 6; ++i) {
    women.emplace_back(Object::Find(("Level/Woman" + std::to_string(i)).c_str())->GetComponent<ItemWoman>());
    p->OnTriggerItemWoman(women.back().get());
    w.Frames(1);
  }
  ASSERT_EQ(p->itemWomanCount(), 6);
  const Vector3 playerAt = p->transform()->position();
  std::vector<Vector3> from;
  for (auto& wm : women) from.push_back(wm->transform()->position());
  p->rightArm()->DropAllItemWomen();
  p->leftArm()->DropAllItemWomen();
  w.Seconds(0.5);
  for (size_t i = 0; i < women.size(); ++i) {
    ItemWoman* wm = women[i].get();
    ASSERT_NE(wm, nullptr) << i << " lives 2 s after the drop";
    const Vector3 d = wm->transform()->position() - from[i];
    EXPECT_LT(std::hypot(d.x, d.z), 1.3f) << "woman " << i << " tumbles where she fell, she is not flung away";
  }
  const Vector3 moved = p->transform()->position() - playerAt;
  EXPECT_LT(std::hypot(moved.x, moved.z), 0.05f) << "the falling women do not push the standing character";
}

TEST(PlayerArm, ASidewaysJerkAgainstTheSwingRaisesTheSwayThatThenDecays) {
  PlayerWorld w;
  Player* p = w.BuildLevel({PlayerWorld::Land("LandA", "A", 0, 30, 0)});
  ASSERT_NE(p, nullptr);
  w.Frames(2);
  PlayerArm* arm = p->leftArm();
  struct Row {
    float phase, vx, expectRadius;
    const char* why;
  } rows[] = {
      {0.5f, 0.05f, 25, "a jerk to the right in the first half of the swing"},
      {0.5f, -0.05f, 15, "a jerk to the left in the same half does not"},
      {2.5f, -0.05f, 25, "to the left in the second half does"},
      {2.5f, 0.005f, 15, "a tiny move is no jerk"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    arm->m_shakeRadius = 15;
    arm->m_isShakeSpeeduping = false;
    arm->m_shakeTime = r.phase;
    arm->OnPlayerMoveX(r.vx);
    EXPECT_FLOAT_EQ(arm->shakeRadius(), r.expectRadius);
  }
  arm->m_isShakeSpeeduping = false;
  arm->m_shakeRadius = 25;
  w.Frames(1);
  EXPECT_NEAR(arm->shakeRadius(), 25 * 0.96f, 1e-3) << "without steering it decays by 0.96 a step";
  w.Frames(100);
  EXPECT_FLOAT_EQ(arm->shakeRadius(), 15) << "down to 15";
}

}  // namespace
