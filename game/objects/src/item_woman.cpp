/*
 * Takes a figure through her time on the player's arm and off it again. OnAddToPlayerArm stores
 * the arm, after which FixedUpdate sways her through ShakeUpdate until she is dropped, sent to a
 * chair or disabled. The sway moves the parent transform, the holder, and builds on the sway of
 * the levels listed before hers. Drop hands her to physics, while TweenToChair clears the arm and
 * reparents her.
 */
#include "game/objects/item_woman.h"

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/layers.h"
#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/tween.h"
#include "framework/util/random_util.h"
#include "game/flow/level.h"
#include "game/generation/end_area.h"
#include "game/player/player_arm.h"
#include "player_lookup.h"

namespace game {

namespace {
// Maps an angle to (-180, 180]: 350 becomes -10 and -190 becomes 170.
float SignedDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}
}  // namespace

void ItemWoman::Reflect(engine::TypeBuilder<ItemWoman>& t) {
  t.Field("m_levelId", &ItemWoman::m_levelId);
  // Drop and OnDisable name this method by string, so the two must match.
  t.Method("DestroySelf", &ItemWoman::DestroySelf);
}

PlayerArm* ItemWoman::playerArm() const { return m_playerArm.get(); }

void ItemWoman::Start() {
  int countdown = 0;
  FindPlayer(m_player, countdown);
  m_transform = transform();
  m_animator = GetComponentInChildren<engine::Animator>();
  if (!m_capsuleCollider.get()) m_capsuleCollider = GetComponent<engine::CapsuleCollider>();
  // Picked up before her first frame: the arm already made her sit.
  if (!m_playerArm.get() && !m_isTweeningToChair) SetStateFlag(StateFlag::Idle);
}

void ItemWoman::SetStateFlag(StateFlag stateFlag) {
  // Fetched here too, because being picked up can come before Start.
  if (!m_animator.get()) m_animator = GetComponentInChildren<engine::Animator>();
  engine::Animator* a = m_animator.get();
  if (!a) return;
  a->SetInteger("StateFlag", static_cast<int>(stateFlag));
  a->Play("Take 001", 0, engine::Random::value());
}

void ItemWoman::OnAddToPlayerArm(PlayerArm* playerArm) {
  m_playerArm = playerArm;
  SetStateFlag(StateFlag::Sit);
  if (!m_capsuleCollider.get()) m_capsuleCollider = GetComponent<engine::CapsuleCollider>();
  if (engine::CapsuleCollider* c = m_capsuleCollider.get()) {
    c->setEnabled(false);  // untouchable at once; gone at the end of the frame
    engine::Object::Destroy(c);
  }
  // The baseline for ShakeUpdate; a stale one would count as a sudden movement of the holder.
  if (engine::Transform* holder = transform()->parent()) m_parentLastLocalPosition = holder->localPosition();
}

void ItemWoman::ShakeUpdate() {
  PlayerArm* arm = m_playerArm.get();
  engine::Transform* holder = transform()->parent();
  if (!arm || !holder) return;
  // Degrees of tilt, with a period of 4 in shakeTime. At shakeTime 1 the inner sine is 1, so level
  // 2 gives sin(0.17453292), about 0.174 times the radius.
  float base = arm->shakeRadius() *
               std::sin(std::sin(arm->shakeTime() * 2.0f * engine::Mathf::PI * 0.25f) * m_levelId * 0.5f * 0.17453292f);
  int highest = -1;
  const auto& women = arm->itemWomen();
  for (size_t i = 0; i < women.size(); ++i) {
    ItemWoman* w = women[i].get();
    if (!w) continue;
    int level = arm->GetWomanLevelIdWithIndex(static_cast<int>(i));
    if (level == m_levelId) break;
    // Only the first figure met on each new highest level counts: with levels 0, 0, 1, 2, the one
    // on level 2 adds entries 0 and 2.
    if (level > highest) {
      highest = level;
      if (engine::Transform* h = w->transform()->parent()) base += SignedDegrees(h->localEulerAngles().z);
      m_parentLocalVelocity += w->m_parentLocalVelocity;
    }
  }
  holder->setLocalEulerAngles({0.0f, 0.0f, base});
  engine::Vector3 hl = holder->localPosition();
  // Whatever moved the holder since the last update becomes velocity: a shift of 0.1 in x adds 0.1
  // per step.
  m_parentLocalVelocity = {m_parentLocalVelocity.x + hl.x - m_parentLastLocalPosition.x,
                           m_parentLocalVelocity.y + hl.y - m_parentLastLocalPosition.y, 0.0f};
  holder->setLocalPosition(hl + m_parentLocalVelocity);
  // Recorded after the move, so her own step is not counted again next time.
  m_parentLastLocalPosition = holder->localPosition();
}

void ItemWoman::OnRearrange() {
  // A new place on the arm is not a movement, so speed and baseline start afresh.
  m_parentLocalVelocity = engine::Vector3{0.0f};
  if (engine::Transform* holder = transform()->parent()) {
    m_parentLastLocalPosition = holder->localPosition();
    holder->setLocalRotation(engine::Quat::identity());
  }
}

void ItemWoman::Drop() {
  if (m_isDroped) return;
  m_isDroped = true;
  if (engine::Object* level = engine::Object::Find("Level")) transform()->SetParent(&level->transform(), true);
  else transform()->SetParent(nullptr, true);
  // The collider she came with was destroyed on pick-up, so falling needs a new one.
  auto* c = gameObject()->AddComponent<engine::CapsuleCollider>();
  c->setCenter({0.0f, 0.86f, 0.2f});
  c->setRadius(0.21f);
  auto* rb = gameObject()->AddComponent<engine::Rigidbody>();
  rb->setAngularVelocity({0.0f, 0.0f, 20.0f * framework::RandomUtil::sign()});
  gameObject()->setLayer(engine::Layers::NameToLayer("NonPlayer"));
  Invoke("DestroySelf", 2.0f);
}

void ItemWoman::DestroyParent() {
  if (m_isDisable) return;
  engine::Transform* holder = transform()->parent();
  if (!holder) return;
  // She leaves the holder first, or she would be destroyed along with it.
  transform()->SetParent(holder->parent(), true);
  engine::Object::Destroy(holder->gameObject());
}

void ItemWoman::DestroySelf() { engine::Object::Destroy(gameObject()); }

void ItemWoman::TweenToChair(Chair* chair) {
  if (m_isTweeningToChair || !chair) return;
  m_isTweeningToChair = true;
  // Without an arm FixedUpdate no longer sways her against the tweens.
  m_playerArm = nullptr;
  if (engine::Object* o = engine::Object::Find("Level"))
    if (Level* level = o->GetComponent<Level>()) Level::PlayEffectAtMainCamera(level->tweenToChairAudioClip);
  // Parenting comes first, since the tweens below work on local values, which depend on the
  // parent.
  transform()->SetParent(chair->transform(), true);
  engine::Object* pose = chair->womanPose();
  if (!pose) return;
  const engine::Transform& p = pose->transform();
  engine::Tween::Scale(transform(), p.localScale(), 1.0f);
  engine::Tween::LocalRotate(transform(), p.localEulerAngles(), 1.0f, engine::RotateMode::Fast);
  engine::Tween::LocalMove(transform(), p.localPosition(), 1.0f);
}

void ItemWoman::FixedUpdate() {
  if (!m_isTweeningToChair && !m_isDroped && !m_isDisable && m_playerArm.get()) ShakeUpdate();
}

void ItemWoman::OnDisable() {
  m_isDisable = true;
  CancelInvoke("DestroySelf");
  engine::Tweens::Kill(gameObject());
}

}  // namespace game
