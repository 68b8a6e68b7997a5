/*
 * Runs two kinds of figure that make the character start a rotate attack as it comes near and that
 * topple when FallBack is called. FixedUpdate drives both: it first counts down a pending push,
 * then stops for a dead figure, then measures the distance to the character. FallBack only frees
 * the body and arms the countdown; the push itself comes from Knock in a later step, and the
 * object is destroyed 3 seconds after the fall. A Man can also walk to and fro, while a Woman
 * triggers her own fall by distance.
 */
#include "game/objects/figures.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "player_lookup.h"

namespace game {

namespace {
// Frees the body (it may then only not turn about y); the push follows two physics steps later,
// once the body has taken its new constraints (they apply before a step's simulation, after the
// components' step calls).
void Free(engine::Rigidbody* rb) {
  if (!rb) return;
  rb->setIsKinematic(false);
  rb->setConstraints(engine::RigidbodyConstraints::FreezeRotationY);
}
// Away from the character, a little upward, applied 1 unit above the figure's feet: it topples.
void Knock(engine::Component* self, engine::Rigidbody* rb, Player* player, float forceLength) {
  if (!rb) return;
  engine::Vector3 pos = self->transform()->position();
  // Without a character the push is taken to come from just behind the figure, so it falls along
  // its own forward direction.
  engine::Vector3 from = player ? player->transform()->position() : pos - self->transform()->forward();
  engine::Vector3 d = engine::Vec3::Normalized(pos - from);
  // Set after normalising, so a height difference between the two does not change the lift. A
  // level direction (1, 0, 0) becomes (1, 0.3, 0), about 1.04 long.
  d.y = 0.3f;
  // VelocityChange ignores mass, so forceLength acts as a change of speed and not as a force.
  rb->AddForceAtPosition(d * forceLength, pos + engine::Vec3::up, engine::ForceMode::VelocityChange);
}
}  // namespace

// -- Man ---------------------------------------------------------------------------------------
void Man::Reflect(engine::TypeBuilder<Man>& t) {
  t.Field("manType", &Man::manType)
      .Field("m_bodyCollider", &Man::m_bodyCollider)
      .Field("m_distancePlayerAttack", &Man::m_distancePlayerAttack)
      .Field("m_fallBackForceLength", &Man::m_fallBackForceLength);
  // FallBack passes this same name to Invoke; keep the two strings equal.
  t.Method("DestroySelf", &Man::DestroySelf);
}
void Man::SetBodyColliderTrigger(bool isTrigger) {
  if (auto* c = m_bodyCollider.get()) c->setIsTrigger(isTrigger);
}
void Man::Hinder() {
  if (isHindering()) return;
  m_flags |= Hindering;
  if (engine::Animator* a = m_animator.get()) a->SetInteger("StateFlag", 1);
}
// Swaps the colliders' roles before the body is freed: the capsule turns solid and the body
// collider becomes a trigger. The dead check makes a second call do nothing, so the push and the
// removal are set up once.
void Man::FallBack() {
  if (isDead()) return;
  if (auto* c = m_capsuleCollider.get()) c->setIsTrigger(false);
  SetBodyColliderTrigger(true);
  Free(m_rigidbody.get());
  pushPending_ = 2;  // the body takes its new constraints before the step after next
  m_flags |= Dead;
  if (engine::Animator* a = m_animator.get()) a->SetInteger("StateFlag", 2);
  Invoke("DestroySelf", 3.0f);
}
void Man::DestroySelf() { engine::Object::Destroy(gameObject()); }
float Man::GetSignDistanceZPlayer() const {
  Player* p = m_player.get();
  // 0 also stands for "no character known", so a caller cannot tell that from standing level with
  // it.
  return p ? SignDistanceZ(this, p) : 0.0f;
}
void Man::Start() {
  m_transform = transform();
  m_animator = GetComponentInChildren<engine::Animator>();
  m_rigidbody = GetComponent<engine::Rigidbody>();
  m_capsuleCollider = GetComponent<engine::CapsuleCollider>();
  FindPlayer(m_player, lookupCountdown_);
  // The check comes before Hinder and the path setup, so an inert man has neither; FixedUpdate
  // then skips his attack and walk.
  if (!m_animator.get() || !m_rigidbody.get() || !m_capsuleCollider.get() || !m_bodyCollider.get()) {
    engine::Log::Error("{}: Man needs an animator among its children, a rigid body, a capsule collider and "
                       "m_bodyCollider; it stays inert", gameObject()->path());
    inert_ = true;
    return;
  }
  Hinder();
  if (manType == ManType::Move) {
    // The path reaches 1.5 to each side of the starting place. From local x 0 with right at (1, 0,
    // 0) the ends are -1.5 and 1.5, and a random value of 0.5 starts him at 0. He heads for the
    // second end first.
    engine::Vector3 lp = transform()->localPosition();
    engine::Vector3 r = transform()->right() * 1.5f;
    m_localPath[0] = lp - r;
    m_localPath[1] = lp + r;
    m_targetIndex = 1;
    transform()->setLocalPosition(engine::Vec3::LerpUnclamped(m_localPath[0], m_localPath[1], engine::Random::value()));
  }
}
void Man::FixedUpdate() {
  // Must stay ahead of the dead check below, because the man is already dead while the push is
  // pending. Set to 2, the counter reaches 0 on the second call.
  if (pushPending_ > 0 && --pushPending_ == 0) {
    Knock(this, m_rigidbody.get(), m_player.get(), m_fallBackForceLength);
  }
  if (inert_ || isDead()) return;
  if (Player* player = FindPlayer(m_player, lookupCountdown_)) {
    float dz = SignDistanceZ(this, player);
    // With an attack distance of 3, a dz of 2 starts the attack while 0 and 3 do not.
    if (player->isStarting() && !player->hasAnyVehicle() && dz > 0 && dz < m_distancePlayerAttack &&
        !player->isRotateAttacking())
      player->StartRotateAttack();
  }
  if (manType == ManType::Move) {
    const engine::Vector3& target = m_localPath[m_targetIndex];
    // The step length is the step time itself, which gives one unit per second; a path 3 units
    // long takes about 3 seconds each way.
    engine::Vector3 p = engine::Vec3::MoveTowards(transform()->localPosition(), target, engine::Time::fixedDeltaTime());
    transform()->setLocalPosition(p);
    // The small tolerance turns him round without needing an exact match; the index goes 1, 0, 1
    // and so on.
    if (engine::Vec3::Distance(p, target) <= 0.02f) m_targetIndex = (m_targetIndex + 1) % 2;
  }
}

// -- Woman -------------------------------------------------------------------------------------
void Woman::Reflect(engine::TypeBuilder<Woman>& t) {
  t.Field("m_distancePlayerAttack", &Woman::m_distancePlayerAttack)
      .Field("m_distancePlayerFallback", &Woman::m_distancePlayerFallback)
      .Field("m_fallBackForceLength", &Woman::m_fallBackForceLength);
  t.Method("DestroySelf", &Woman::DestroySelf);
}
void Woman::FallBack() {
  if (isDead()) return;
  if (auto* c = m_capsuleCollider.get()) c->setIsTrigger(false);
  Free(m_rigidbody.get());
  pushPending_ = 2;  // the body takes its new constraints before the step after next
  m_flags |= FlagDead;
  Invoke("DestroySelf", 3.0f);
}
void Woman::DestroySelf() { engine::Object::Destroy(gameObject()); }
float Woman::GetSignDistanceZPlayer() const {
  Player* p = m_player.get();
  return p ? SignDistanceZ(this, p) : 0.0f;
}
void Woman::Awake() {
  FindPlayer(m_player, lookupCountdown_);
  m_rigidbody = GetComponent<engine::Rigidbody>();
  m_capsuleCollider = GetComponent<engine::CapsuleCollider>();
  // She has to come within attack range before fall range, since a dead woman no longer starts
  // attacks. With attack 2 and fallback 3 she would fall at 2.9, before any attack began. A wrong
  // pair is only logged.
  if (m_distancePlayerAttack <= m_distancePlayerFallback)
    engine::Log::Error("m_DistancePlayerFallback 必须小于 m_DistancePlayerAttack");
}
void Woman::FixedUpdate() {
  if (pushPending_ > 0 && --pushPending_ == 0) {
    Knock(this, m_rigidbody.get(), m_player.get(), m_fallBackForceLength);
  }
  if (isDead()) return;
  Player* player = FindPlayer(m_player, lookupCountdown_);
  if (!player || !player->isStarting()) return;
  float dz = SignDistanceZ(this, player);
  // FallBack does not end this step: the dead flag is read at the top, so the line below can still
  // start the attack in the step in which she falls. Unlike in Man, a dz of zero or less counts as
  // near.
  if (dz < m_distancePlayerFallback) FallBack();
  if (dz < m_distancePlayerAttack && !player->isRotateAttacking()) player->StartRotateAttack();
}

}  // namespace game
