// Player: picking up women, choosing the arm, arm scale, losing a woman.
#include <algorithm>

#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "framework/app/app.h"
#include "game/flow/level.h"
#include "game/objects/item_woman.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "game/player/player_arm.h"

namespace game {

using engine::Vector3;

void Player::OnTriggerItemWoman(ItemWoman* itemWoman) {
  PlayEffectClip(m_getItemWomanAudioClip);
  if (framework::App::instance) framework::App::instance->VibratePop();
  if (PlayerAnimator* a = m_playerAnimator.get()) a->SetHasWoman(true);
  AddItemWomanToArm(itemWoman);
}

// Attaches at most one woman per frame; a second call in the same frame returns before choosing an
// arm. The left arm is chosen only when it holds strictly fewer, so from empty arms the order is
// right, left, right, left.
void Player::AddItemWomanToArm(ItemWoman* itemWoman) {
  int frame = engine::Time::frameCount();
  if (frame == m_lastAddItemWomanFrameCount) return;
  m_lastAddItemWomanFrameCount = frame;
  PlayerArm* left = m_leftArm.get();
  PlayerArm* right = m_rightArm.get();
  if (!left && !right) return;
  PlayerArm* arm = right;
  if (left && (!right || left->itemWomanCount() < right->itemWomanCount())) arm = left;
  arm->AddItemWoman(itemWoman);
  PulseModel(-0.1f);  // a short stretch as she lands on the arm
}

// Takes from the fuller arm, and from the right one on a tie, so the two arms stay balanced as
// women leave. Null means there was no arm or nobody on the chosen one.
ItemWoman* Player::RemoveLastItemWomanFromArm() {
  PlayerArm* left = m_leftArm.get();
  PlayerArm* right = m_rightArm.get();
  if (left && right) return (right->itemWomanCount() < left->itemWomanCount() ? left : right)->RemoveLastItemWoman();
  if (right) return right->RemoveLastItemWoman();
  return left ? left->RemoveLastItemWoman() : nullptr;
}

// The single place here that changes m_armScale, so clamping it keeps both arms and the arm box in
// step. Callers can add or subtract a delta without checking the ends of the range.
void Player::SetArmScale(float scaleValue) {
  m_armScale = std::clamp(scaleValue, ArmScaleRangeFloat.min, ArmScaleRangeFloat.max);
  if (PlayerArm* a = m_leftArm.get()) a->SetScale(m_armScale);
  if (PlayerArm* a = m_rightArm.get()) a->SetScale(m_armScale);
  // The arm box follows the arms: it spans both hands at the hanging pose.
  if (engine::BoxCollider* box = m_armCollider.get()) {
    // A negative value marks the original width as not yet read. It is captured once, and every
    // new width is computed from it rather than from the current size, so repeated calls do not
    // add up. At ArmScaleInit the box has exactly its original width.
    if (m_armColliderWidthInit < 0) m_armColliderWidthInit = box->size().x;
    Vector3 size = box->size();
    size.x = m_armColliderWidthInit + (m_armScale - ArmScaleInit) * ArmColliderWidthPerScale;
    box->setSize(size);
  }
}

// Drops from the side that was hit, comparing world x: an obstacle centred to the right takes from
// the right arm, or from the left one if the right is empty.
void Player::DropOneItemWoman(engine::Collider* other) {
  if (itemWomanCount() <= 0) return;
  if (Level* level = m_level.get()) PlayEffectClip(level->itemWomanDropAudioClip);
  PlayerArm* left = m_leftArm.get();
  PlayerArm* right = m_rightArm.get();
  int nl = left ? left->itemWomanCount() : 0;
  int nr = right ? right->itemWomanCount() : 0;
  // With no collider the player's own x stands in, which makes both values equal and leads to the
  // last branch: the fuller arm, or the right one on a tie.
  float c = other ? other->bounds().center.x : transform()->position().x;
  float p = transform()->position().x;
  PlayerArm* arm = nullptr;
  if (c > p) {
    arm = nr > 0 ? right : (nl > 0 ? left : nullptr);
  } else if (c < p) {
    arm = nl > 0 ? left : (nr > 0 ? right : nullptr);
  } else {
    arm = nl > nr ? left : right;
  }
  if (arm) arm->DropOneItemWoman();
}

}  // namespace game
