// Player: contacts by the other object's tag, injuries, the short stop, death, low obstacles.
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "framework/app/app.h"
#include "game/flow/level.h"
#include "game/generation/land.h"
#include "game/objects/figures.h"
#include "game/objects/fracture.h"
#include "game/objects/item_woman.h"
#include "game/objects/obstacles.h"
#include "game/objects/pickups.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "game/player/player_arm.h"
#include "player_internal.h"

namespace game {

using engine::Vector3;
using namespace player_detail;

namespace {
// Looks only on the collider's own object, whereas Above also climbs its parents. The choice for
// each tag must match where the component sits, because a failed lookup gives null and the
// reaction is skipped.
template <typename T>
T* On(engine::Collider* c) {
  return c ? c->GetComponent<T>() : nullptr;
}
template <typename T>
T* Above(engine::Collider* c) {
  return c ? c->gameObject()->GetComponentInParent<T>() : nullptr;
}
}  // namespace

void Player::OnTriggerEnter(engine::Collider* other) { DispatchTrigger(other); }

// Wall edges are also checked while the overlap lasts, because the outcome depends on flags that
// can change after entry: a player who touches the edge in the air and lands while still inside it
// dies then.
void Player::OnTriggerStay(engine::Collider* other) {
  if (other && other->CompareTag("WallEdge")) OnTriggerWallEdge(other);
}

void Player::OnTriggerWallEdge(engine::Collider*) {
  if (HasFlag(Flag::OnGround) || HasFlag(Flag::Runing)) Die();
}

// Picks one reaction by tag. For most obstacles protection turns an injury into breaking the
// obstacle, and pickups are told to remove themselves before or after their effect is applied.
void Player::DispatchTrigger(engine::Collider* other) {
  if (!other) return;
  const std::string& tag = other->tag();
  // Read once before any handler runs, so a handler that changes the protection cannot affect the
  // branch already chosen.
  const bool shielded = IsProtected();
  auto breakIt = [this](FractureObject* f) {
    if (f) f->Fracture(this);
  };
  if (tag == "ParallelBars") {
    OnTriggerParallelBars(other);
  } else if (tag == "Gear") {
    // Gears that share a positive group injure once in a row: after a hit from group 3, another
    // gear of group 3 is ignored, while one of group 5 injures and becomes the remembered group. A
    // remembered value of 0 or less blocks nothing.
    Gear* g = Above<Gear>(other);
    if (shielded) {
      breakIt(g);
    } else if (int group = g ? g->groupID() : 0; m_lastHitGearGroupID <= 0 || m_lastHitGearGroupID != group) {
      Injure(other);
      m_lastHitGearGroupID = group;
    }
  } else if (tag == "Knife") {
    if (shielded) breakIt(Above<Knife>(other));
    else Injure(other);
  } else if (tag == "BoxingGlove") {
    if (shielded) breakIt(Above<BoxingGlove>(other));
    else Injure(other);
  } else if (tag == "Yaling") {
    if (Yaling* y = On<Yaling>(other)) y->TweenDestroy();
  } else if (tag == "Rose") {
    if (Rose* r = On<Rose>(other)) r->TweenDestroy(this);
  } else if (tag == "Roller") {
    if (shielded) breakIt(On<Roller>(other));
    else Injure(other);
  } else if (tag == "RotateStick") {
    if (shielded) breakIt(On<RotateStick>(other));
    else Injure(other);
  } else if (tag == "PendulumHammer") {
    if (shielded) breakIt(Above<PendulumHammer>(other));
    else Injure(other);
  } else if (tag == "Key") {
    if (Key* k = On<Key>(other)) k->TweenDestroy(this);
    if (Level* level = m_level.get()) PlayEffectClip(level->getItemAudioClip);
  } else if (tag == "TreasureChestKey") {
    if (TreasureChestKey* k = On<TreasureChestKey>(other)) k->TweenDestroy(this);
    PlayEffectClip(m_onGotVehicleItemAudioClip);
  } else if (tag == "Spring") {
    OnTriggerSpring(other);
  } else if (tag == "ItemWoman") {
    if (ItemWoman* w = On<ItemWoman>(other)) OnTriggerItemWoman(w);
  } else if (tag == "Egg" || tag == "Steak") {
    // SetArmScale clamps the sum, so eating at full size changes nothing. The growth depends on
    // the tag alone and happens even when the component lookup below finds nothing.
    SetArmScale(m_armScale + ArmScaleDelta);
    if (tag == "Egg") {
      if (Egg* e = On<Egg>(other)) e->TweenDestroy(this);
    } else if (Steak* s = On<Steak>(other)) {
      s->TweenDestroy(this);
    }
    if (Level* level = m_level.get()) PlayEffectClip(level->getItemAudioClip);
  } else if (tag == "ItemShield") {
    OnGotItemShield(On<ItemShield>(other));
    PlayEffectClip(m_onGotVehicleItemAudioClip);
  } else if (tag == "ItemBall") {
    if (ItemBall* b = On<ItemBall>(other)) b->DestroySelf();
    OnGotVehicle(VehicleType::Ball);
    PlayEffectClip(m_onGotVehicleItemAudioClip);
  } else if (tag == "ItemSkate") {
    if (ItemSkate* s = On<ItemSkate>(other)) s->DestroySelf();
    OnGotVehicle(VehicleType::Skate);
    PlayEffectClip(m_onGotVehicleItemAudioClip);
  } else if (tag == "WallEdge") {
    OnTriggerWallEdge(other);
  } else if (tag == "Man") {
    Man* m = Above<Man>(other);
    // Only the last man is remembered, so repeated contacts with one man count once, but meeting
    // another man in between makes the first count again.
    if (m && m != m_lastHitMan.get()) {
      m_lastHitMan = m;
      if (HasFlag(Flag::HasItemCar) || HasFlag(Flag::HasShield) || HasFlag(Flag::RotateAttacking)) {
        m->FallBack();
      } else {
        m->SetBodyColliderTrigger(true);
        Injure(other);
      }
    }
  }
}

// Solid contacts. Returning without a reaction leaves the physical collision in force, so the
// branches that should let the player through call IgnoreContacts explicitly.
void Player::OnCollisionEnter(const engine::Collision& collision) {
  engine::Collider* other = collision.collider;
  if (!other) return;
  const std::string& tag = other->tag();
  if (tag == "Roller") {
    if (HasFlag(Flag::Dead)) IgnoreContacts(collision);
  } else if (tag == "SpringBed") {
    OnCollisionSpringBed(other);
  } else if (tag == "SlideWay") {
    OnEnterSlidingWay(other);
  } else if (tag == "Door") {
    Door* d = Above<Door>(other);
    // A door that is open, or a collider without a Door above it, is passed through. A closed one
    // breaks under protection and kills otherwise.
    if (!d || d->isOpend()) {
      IgnoreContacts(collision);
    } else if (IsProtected()) {
      d->Fracture(this);
    } else {
      Die();
    }
  } else if (tag == "Box") {
    IgnoreContacts(collision);
  }
}

// Ground is looked for only while the flag is clear, which lets a contact that began earlier still
// count as ground later.
void Player::OnCollisionStay(const engine::Collision& collision) {
  if (!HasFlag(Flag::OnGround)) CheckOnGround(collision);
}

// Works on the exact collider pairs from the contact list, not on whole objects, so other
// colliders of the two objects still collide. Pairs with a missing side are skipped.
void Player::IgnoreContacts(const engine::Collision& collision) {
  for (int i = 0; i < collision.contactCount; ++i) {
    const engine::ContactPoint& cp = collision.contacts[i];
    if (cp.thisCollider && cp.otherCollider) engine::Physics::IgnoreCollision(cp.thisCollider, cp.otherCollider, true);
  }
}

// Makes one hit count once. Nothing happens during a short stop or after death, twice in one
// frame, or when the same collider hits again with no other in between. The price is one woman,
// then one step of arm scale when nobody is carried; at the minimum scale only the stop remains.
void Player::Injure(engine::Collider* other) {
  if (HasFlag(Flag::StopMoving) || HasFlag(Flag::Dead)) return;
  int frame = engine::Time::frameCount();
  if (m_lastInjureFrameCount == frame) return;
  // Stamped before the collider check, so a repeated hit from the last collider also uses up this
  // frame.
  m_lastInjureFrameCount = frame;
  if (other == m_lastInjureOtherCollider.get()) return;
  m_lastInjureOtherCollider = other;
  PlayEffectClip(m_injureAudioClip);
  if (framework::App::instance) framework::App::instance->VibratePop();
  EnterStopMovingLittleTime();
  if (itemWomanCount() > 0) {
    DropOneItemWoman(other);
  } else if (m_armScale > ArmScaleRangeFloat.min) {
    SetArmScale(m_armScale - ArmScaleDelta);
  }
}

void Player::EnterStopMovingLittleTime() {
  // Clears any earlier stop and its pending call first, so an old timer cannot cut the new half
  // second short. It has to precede SetFlag because it clears the same two flags.
  EndStopMovingLittleTime();
  SetFlag(Flag::StopMoving | Flag::DisableUserInput);
  if (!hasAnyVehicle()) SetAnimationState(PlayerStateFlag::StopMovingLittleTime);
  SetVelocityXZToZero();
  Invoke("OnEndStopMovingLittleTime", 0.5f);
}

void Player::OnEndStopMovingLittleTime() {
  if (!hasAnyVehicle()) SetAnimationState(PlayerStateFlag::Run);
  EndStopMovingLittleTime();
}

// Also called directly by Die. Cancelling the pending call there matters: if it fired later it
// would put the Run animation over the death pose.
void Player::EndStopMovingLittleTime() {
  CancelInvoke("OnEndStopMovingLittleTime");
  ClearFlag(Flag::StopMoving | Flag::DisableUserInput);
}

// Runs once, guarded by the Dead flag. The flag is set only after the attack, the stop and the
// vehicle timer are ended and the women dropped, so those steps still see a living player, while
// Failure is called with the flag in place.
void Player::Die() {
  if (HasFlag(Flag::Dead)) return;
  StopAndDestroySource(m_walkAudioSource);
  if (HasFlag(Flag::RotateAttacking)) EndRotateAttack(false);
  if (HasFlag(Flag::StopMoving)) EndStopMovingLittleTime();
  StopVehicleTimer(true);
  if (PlayerArm* a = m_leftArm.get()) a->DropAllItemWomen();
  if (PlayerArm* a = m_rightArm.get()) a->DropAllItemWomen();
  if (engine::Rigidbody* rb = m_rigidbody.get()) {
    // The detection mode and velocity are set while the body is still dynamic; making it kinematic
    // comes last and freezes it in place.
    rb->setCollisionDetectionMode(engine::CollisionDetectionMode::ContinuousSpeculative);
    rb->setVelocity(Vector3(0));
    rb->setIsKinematic(true);
  }
  SetAnimationState(PlayerStateFlag::Dead);
  ClearFlag(Flag::Runing);
  SetFlag(Flag::Dead);
  PlayEffectClip(m_dieAudioClip);
  if (Level* level = m_level.get()) level->Failure();
}

// The flag keeps a second obstacle from starting another jump while one is being crossed, and it
// is not cleared here. The Cross animation is set after Jump so that it has the last word, except
// on a vehicle, which keeps its own.
void Player::CrossObstacle(float velocityUp) {
  if (HasFlag(Flag::CrossingObstacle)) return;
  SetFlag(Flag::CrossingObstacle);
  Jump(velocityUp, false, false, true, false);
  if (!hasAnyVehicle()) SetAnimationState(PlayerStateFlag::Cross);
}

}  // namespace game
