// Player: jumps, springs and spring beds, parallel bars, slide ways.
#include <algorithm>

#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/generation/land.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "player_internal.h"

namespace game {

using engine::Vector3;
using namespace player_detail;

// Launches the player with a vertical speed of velocityUp, whatever the speed was before. The
// flags choose the clip, the restart of that clip, the lift off the ground and the spring sound.
void Player::Jump(float velocityUp, bool isPlayJumpUpClip, bool isPlayJumpUpClipFormZeroTime, bool upLeaveGround,
                  bool isPlaySpringUpAudio) {
  float now = engine::Time::fixedTime();
  // fixedTime keeps one value for a whole physics step, so the exact comparison lets one jump
  // through per step. Several contacts in the same step would otherwise repeat the lift, the sound
  // and the model pulse.
  if (now == m_lastJumpFixedTime) return;
  m_lastJumpFixedTime = now;
  SetFlag(Flag::Jumping);
  if (!hasAnyVehicle() && isPlayJumpUpClip) {
    SetAnimationState(PlayerStateFlag::JumpUp);
    if (isPlayJumpUpClipFormZeroTime)
      if (PlayerAnimator* a = m_playerAnimator.get()) a->SetCurrentAnimationTime("JumpUp", 0);
  }
  if (upLeaveGround) {
    // The small lift and the cleared OnGround flag belong together: the body is moved off the
    // surface in the same step in which it stops counting as grounded.
    transform()->Translate({0, 0.03f, 0}, engine::Space::World);
    ClearFlag(Flag::OnGround);
  }
  if (isPlaySpringUpAudio) PlayEffectClip(m_springJumpAudioClip);
  if (engine::Rigidbody* rb = m_rigidbody.get()) {
    Vector3 v = rb->velocity();
    // Vertical speed is zeroed before the push, and VelocityChange ignores mass. A fall at -9 with
    // velocityUp 6 therefore ends at +6, not at -3.
    rb->setVelocity({v.x, 0, v.z});
    rb->AddForce({0, velocityUp, 0}, engine::ForceMode::VelocityChange);
  }
  PulseModel(-0.12f);
}

void Player::OnTriggerSpring(engine::Collider* other) {
  Spring* spring = other ? other->gameObject()->GetComponentInParent<Spring>() : nullptr;
  if (!spring) return;
  spring->Play();
  Vector3 top = spring->topPointPosition();
  Vector3 p = transform()->position();
  // Only ever raises the player to the spring's top point. One who is already higher keeps that
  // height.
  if (p.y < top.y) transform()->setPosition({p.x, top.y, p.z});
  Jump(spring->velocityUp(), true, true, true, true);
}

void Player::OnCollisionSpringBed(engine::Collider* other) {
  SpringBed* bed = other ? other->gameObject()->GetComponentInParent<SpringBed>() : nullptr;
  if (!bed) return;
  bed->PlaySpringAnimation();
  Jump(bed->velocityUp(), true, true, true, true);
  // Only the car is paused by a spring bed; ball and skate carry on through the jump.
  if (HasFlag(Flag::HasItemCar) && m_pauseVehicleFlags == 0) PauseVehicleIfAny();
}

// -- parallel bars ------------------------------------------------------------------------------

void Player::OnTriggerParallelBars(engine::Collider* other) {
  if (HasFlag(Flag::SlidingParallelBars) || !other) return;
  engine::BoxCollider* arm = m_armCollider.get();
  if (!arm) return;
  engine::Bounds b = arm->bounds();
  // The event alone does not say that the arms touched the bars. The arm box is tested again, and
  // the event counts only if this same collider is among the first n hits.
  int n = engine::Physics::OverlapBoxNonAlloc(b.center, b.extents, m_tempColliders);
  bool reached = false;
  for (int i = 0; i < n && !reached; ++i) reached = m_tempColliders[i] == other;
  if (!reached) return;
  ParallelBars* bars = other->gameObject()->GetComponentInParent<ParallelBars>();
  if (!bars) return;
  if (GetArmColliderOutParallelBarsRange(bars))
    OnEnterSlidingParallelBars(bars);
  else
    OnParallelBarsDropBegan();
}

bool Player::GetArmColliderOutParallelBarsRange(ParallelBars* bars) const {
  engine::BoxCollider* arm = m_armCollider.get();
  if (!arm || !bars) return false;
  engine::Bounds b = arm->bounds();
  // The arm box must stick out on both sides, and touching an edge is not enough. With bars from
  // -1 to 1, arms from -1.2 to 1.2 can hang, while arms from -1.2 to 0.9 drop.
  return b.min().x < bars->minX() && b.max().x > bars->maxX();
}

void Player::OnEnterSlidingParallelBars(ParallelBars* bars) {
  m_slidingParallelBars = bars;
  m_currentLand = bars;
  engine::Rigidbody* rb = m_rigidbody.get();
  if (rb) rb->setUseGravity(false);
  // Runing has to go before the vehicle is paused below, because StopVehicleTimer calls Run()
  // while that flag is set.
  ClearFlag(Flag::Runing | Flag::Jumping);
  SetFlag(Flag::SlidingParallelBars);
  Vector3 p = transform()->position();
  const float hangY = bars->transform()->position().y - 0.7f;
  transform()->setPosition({p.x, hangY, p.z});
  // The body jumps to the hanging height and the model gets the difference as an offset. With bars
  // at 3.0 and the player at 2.0, hangY is 2.3 and the offset -0.3, which puts the model back at
  // 2.0.
  m_hangRise = p.y - hangY;
  SetModelLocalY(m_hangRise);
  if (rb) rb->setVelocity({0, 0, rb->velocity().z});
  if (engine::Transform* m = m_model.get()) m->setRotation(engine::Quat::identity());
  if (hasAnyVehicle() && m_pauseVehicleFlags == 0) PauseVehicleIfAny();
  // Set after the pause, so the hanging pose is the last one requested.
  SetAnimationState(PlayerStateFlag::parallelBarsSliging);
}

void Player::UpdateOnSlidingParallelBars() {
  ParallelBars* bars = m_slidingParallelBars.get();
  engine::BoxCollider* arm = m_armCollider.get();
  // The bars or the arm box may be gone by now; leaving the slide then restores gravity and clears
  // the flag.
  if (!bars || !arm) {
    OnExitSlidingParallelBars();
    return;
  }
  engine::Bounds ab = arm->bounds();
  float barsY = bars->transform()->position().y;
  // Lies 40% of the way from the bars to the arm's underside: bars at 3.0 and underside at 2.5
  // give 2.8.
  float h = barsY + (ab.min().y - barsY) * 0.4f;
  auto place = [&](const engine::Ref<engine::Object>& spark, engine::Transform* section) {
    if (engine::Object* s = spark.get()) {
      s->transform().setPosition({section ? section->position().x : ab.center.x, h, ab.min().z});
      if (!s->activeSelf()) s->SetActive(true);
    }
  };
  place(m_sparkEffectLeft, bars->leftSection());
  place(m_sparkEffectRight, bars->rightSection());
  if (engine::Object* w = m_windEffect.get(); w && !w->activeSelf()) w->SetActive(true);

  engine::Transform* endMarker = bars->end();
  if (endMarker && transform()->position().z > endMarker->position().z) {
    // Leave first, so gravity is back on before the launch. The impulse is multiplied by mass, so
    // each body gains the same 1.2 upward and a tenth of the sliding speed forward.
    OnExitSlidingParallelBars();
    if (engine::Rigidbody* rb = m_rigidbody.get()) {
      Vector3 v = rb->velocity();
      rb->setVelocity({v.x, 0, v.z});
      float m = rb->mass();
      rb->AddForce({0, m * 1.2f, m * SlidingParallelBarsSpeed * 0.1f}, engine::ForceMode::Impulse);
    }
  } else if (!GetArmColliderOutParallelBarsRange(bars)) {
    // The exit below hides the sparks but not the wind, so the wind is switched off here.
    if (engine::Object* w = m_windEffect.get()) w->SetActive(false);
    OnExitSlidingParallelBars();
    OnParallelBarsDropBegan();
  }
}

// Can be called when no slide is active: gravity and the bars reference are touched only while the
// flag is set.
void Player::OnExitSlidingParallelBars() {
  if (engine::Object* s = m_sparkEffectLeft.get()) s->SetActive(false);
  if (engine::Object* s = m_sparkEffectRight.get()) s->SetActive(false);
  // With no hang offset in use the model height is left alone, so a height set elsewhere, such as
  // the slide way's -0.2, survives this call.
  if (m_hangRise != 0) {
    m_hangRise = 0;
    SetModelLocalY(0);
  }
  if (HasFlag(Flag::SlidingParallelBars)) {
    ClearFlag(Flag::SlidingParallelBars);
    m_slidingParallelBars = nullptr;
    if (engine::Rigidbody* rb = m_rigidbody.get()) rb->setUseGravity(true);
  }
}

void Player::OnParallelBarsDropBegan() {
  if (!hasAnyVehicle()) SetAnimationState(PlayerStateFlag::JumpToHandstand);
}

// -- slide ways ---------------------------------------------------------------------------------

void Player::OnEnterSlidingWay(engine::Collider* slideWayCollider) {
  // Repeated contacts during one slide stop here, so the velocity is not zeroed again.
  if (HasFlag(Flag::SlidingWay)) return;
  ClearFlag(Flag::Jumping);
  SetFlag(Flag::SlidingWay);
  SlideWay* way = slideWayCollider ? slideWayCollider->gameObject()->GetComponentInParent<SlideWay>() : nullptr;
  m_currentSlidingWay = way;
  if (way) way->SetActiveEdges(true);
  if (engine::CapsuleCollider* c = m_capsuleCollider.get()) {
    // The capsule takes its sliding shape until OnExitSlideWay restores the default centre and
    // height.
    c->setCenter(m_capsuleColliderCeneterOnSlide);
    c->setHeight(m_capsuleColliderHeightOnSlide);
  }
  if (engine::Rigidbody* rb = m_rigidbody.get()) rb->setVelocity(Vector3(0));
  if (!HasFlag(Flag::HasItemSkate)) SetAnimationState(PlayerStateFlag::SitSliding);
  SetModelLocalY(-0.2f);
}

void Player::UpdateOnSlidingWay(Vector3& v) {
  Vector3 f = m_model ? m_model->forward() : transform()->forward();
  // Only x and z are replaced, so the caller's vertical speed survives. The exit check comes
  // afterwards, so the last step still moves at sliding speed.
  v.x = f.x * SlidingWaySpeed;
  v.z = f.z * SlidingWaySpeed;
  if (!GetFootHasSlideWay()) OnExitSlideWay();
}

void Player::OnExitSlideWay() {
  if (!HasFlag(Flag::SlidingWay)) return;
  ClearFlag(Flag::SlidingWay);
  if (SlideWay* way = m_currentSlidingWay.get()) way->SetActiveEdges(false);
  m_currentSlidingWay = nullptr;
  if (engine::CapsuleCollider* c = m_capsuleCollider.get()) {
    c->setCenter(m_capsuleColliderCeneterDefault);
    c->setHeight(m_capsuleColliderHeightDefault);
  }
  SetModelLocalY(0);
}

}  // namespace game
