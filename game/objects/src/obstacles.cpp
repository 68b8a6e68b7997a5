/*
 * Moves the obstacles and breaks them. Box and Hurdle make an approaching player jump; Knife,
 * BoxingGlove and Roller stay still until the player comes into range; Gear, RotateStick and
 * PendulumHammer follow their own motion, and Door waits for Open. Range is judged with
 * SignDistanceZ against the player that FindPlayer supplies. The Fracture overrides here return if
 * the object is already being destroyed and otherwise end in BreakApart.
 */
#include "game/objects/obstacles.h"

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/module_state.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "framework/components/simple_pendulum.h"
#include "player_lookup.h"

namespace game {

namespace {


// Signed angle in (-180, 180] of an angle read back in [0, 360).
float SignedDegrees(float a) {
  // 350 becomes -10, so a tilt to either side of zero can be tested with fabs.
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}

// The common break: sound, the pre-cut copy thrown from where the obstacle stood, obstacle gone.
void BreakApart(FractureObject* self, FractureEffect* second = nullptr) {
  // The qualified name bypasses the override; a virtual call would land in the derived Fracture,
  // which calls BreakApart again without end.
  self->FractureObject::Fracture(nullptr);
  if (FractureEffect* e = self->m_fractureEffect.get()) e->Explosion(self->transform()->parent(), 3.0f, -1.0f, 0.1f);
  if (second) second->Explosion(self->transform()->parent(), 3.0f, -1.0f, 0.1f);
  engine::Object::Destroy(self->gameObject());
}
}  // namespace

namespace {
// Shared by the hammers and flipped by each one that wakes.
struct HammerPhase {
  int sign = 1;
};
}  // namespace

int& PendulumHammer::s_randomSign() { return engine::ModuleState<HammerPhase>().sign; }

// -- Box ---------------------------------------------------------------------------------------
void Box::Reflect(engine::TypeBuilder<Box>& t) {
  t.Base<FractureObject>();
  t.Field("m_crossVelocityUp", &Box::m_crossVelocityUp).Field("m_collider", &Box::m_collider);
}
engine::Bounds Box::bounds() const {
  if (auto* c = m_collider.get()) return c->bounds();
  return engine::Bounds(transform()->position(), engine::Vector3{0.0f});
}
void Box::Start() {
  m_transform = transform();
  Require(m_collider.get() != nullptr, "m_collider");
}
void Box::FixedUpdate() {
  Player* player = FindPlayer(m_player, lookupCountdown_);
  // The isCrossingObstacle test keeps a jump already under way from being started again on the
  // next step.
  if (!player || !m_collider.get() || !player->isStarting() || player->isCrossingObstacle()) return;
  float dz = SignDistanceZ(this, player);
  // At a positive distance below 1.1 and within the half width: a box at x = 2 with extent 0.5
  // reacts to a player from 1.5 to 2.5.
  if (dz > 0 && dz < 1.1f && std::fabs(transform()->position().x - player->transform()->position().x) <= bounds().extents.x)
    player->CrossObstacle(m_crossVelocityUp);
}
void Box::Fracture(Player*) {
  // Destruction is not immediate, so a second hit could arrive and play the break twice.
  if (gameObject()->isDestroying()) return;
  BreakApart(this);
}

// -- Hurdle ------------------------------------------------------------------------------------
void Hurdle::Reflect(engine::TypeBuilder<Hurdle>& t) {
  t.Base<FractureObject>();
  t.Field("m_distancePlayerCross", &Hurdle::m_distancePlayerCross)
      .Field("m_crossVelocityUp", &Hurdle::m_crossVelocityUp)
      .Field("m_collider", &Hurdle::m_collider);
}
engine::Bounds Hurdle::bounds() const {
  if (auto* c = m_collider.get()) return c->bounds();
  return engine::Bounds(transform()->position(), engine::Vector3{0.0f});
}
float Hurdle::GetSignDistanceZPlayer() const {
  Player* p = m_player.get();
  // Reads the cached player without searching, so 0 can also mean that none was found yet.
  return p ? SignDistanceZ(this, p) : 0.0f;
}
void Hurdle::Start() {
  m_transform = transform();
  Require(m_collider.get() != nullptr, "m_collider");
}
void Hurdle::FixedUpdate() {
  Player* player = FindPlayer(m_player, lookupCountdown_);
  if (!player || !m_collider.get() || !player->isStarting() || player->isCrossingObstacle()) return;
  float dz = SignDistanceZ(this, player);
  // The same test as in Box, with the distance taken from a field instead of the fixed 1.1.
  if (dz > 0 && dz < m_distancePlayerCross &&
      std::fabs(transform()->position().x - player->transform()->position().x) <= bounds().extents.x)
    player->CrossObstacle(m_crossVelocityUp);
}
void Hurdle::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  BreakApart(this);
}

// -- Knife -------------------------------------------------------------------------------------
void Knife::Reflect(engine::TypeBuilder<Knife>& t) {
  t.Base<FractureObject>();
  t.Field("m_bladeTransform", &Knife::m_bladeTransform);
}
bool Knife::isPowerful() const {
  engine::Transform* blade = m_bladeTransform.get();
  // True within 20 degrees to either side: 350 reads as -10 and passes, 30 does not. Without a
  // blade the knife has no power.
  return blade && std::fabs(SignedDegrees(blade->localEulerAngles().x)) < 20.0f;
}
void Knife::Start() {
  m_animator = GetComponentInChildren<engine::Animator>();
  if (!Require(m_animator.get() != nullptr, "the animator")) return;
  m_animator->Play("Knife", 0, 0.0f);
  // Speed 0 holds the first frame. If EnableMotion ran before Start, the flag is set and the clip
  // keeps running.
  if (!m_enableMotion) m_animator->setSpeed(0.0f);
}
void Knife::EnableMotion() {
  m_enableMotion = true;
  if (engine::Animator* a = m_animator.get()) a->setSpeed(1.0f);
}
void Knife::FixedUpdate() {
  if (m_enableMotion) return;
  Player* player = FindPlayer(m_player, lookupCountdown_);
  if (!player) return;
  float dz = SignDistanceZ(this, player);
  if (dz > 0 && dz < EnableMotionDistancePlayer) EnableMotion();
}
void Knife::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  BreakApart(this);
}

// -- BoxingGlove -------------------------------------------------------------------------------
void BoxingGlove::Reflect(engine::TypeBuilder<BoxingGlove>& t) { t.Base<FractureObject>(); }
float BoxingGlove::PunchNormalizedTime() const {
  engine::Animator* a = m_animator.get();
  if (!a) return 0.0f;
  float length = a->GetCurrentAnimatorStateInfo(0).length;
  // Frame divided by frame rate gives seconds, and dividing by the clip length gives the fraction
  // at which the punch lies; a zero length is kept out of the division.
  return length > 0 ? PunchFrame / ClipFrameRate / length : 0.0f;
}
bool BoxingGlove::isPowerful() const {
  engine::Animator* a = m_animator.get();
  if (!a) return false;
  float t = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
  // normalizedTime counts finished loops in its whole part, so 2.75 means 0.75 of the current run.
  // The glove has power from just after the punch point to the end of the clip.
  return t - std::floor(t) > PunchNormalizedTime();
}
void BoxingGlove::Start() {
  m_animator = GetComponentInChildren<engine::Animator>();
  if (!Require(m_animator.get() != nullptr, "the animator")) return;
  // PunchNormalizedTime reads the length of the current state, so the state has to be entered once
  // before the second Play can start at the punch point.
  m_animator->Play("BoxingGlove", 0, 0.0f);
  m_animator->Play("BoxingGlove", 0, PunchNormalizedTime());
  if (!m_enableMotion) m_animator->setSpeed(0.0f);
}
void BoxingGlove::EnableMotion() {
  m_enableMotion = true;
  if (engine::Animator* a = m_animator.get()) a->setSpeed(2.0f);
}
void BoxingGlove::FixedUpdate() {
  if (m_enableMotion) return;
  Player* player = FindPlayer(m_player, lookupCountdown_);
  if (!player) return;
  float dz = SignDistanceZ(this, player);
  if (dz > 0 && dz < EnableMotionDistancePlayer) EnableMotion();
}
void BoxingGlove::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  BreakApart(this);
}

// -- Gear --------------------------------------------------------------------------------------
void Gear::Reflect(engine::TypeBuilder<Gear>& t) {
  t.Base<FractureObject>();
  t.Field("moveDistanceLocal", &Gear::moveDistanceLocal)
      .Field("m_startupDistanceZPlayer", &Gear::m_startupDistanceZPlayer)
      .Field("m_gearType", &Gear::m_gearType)
      .Field("m_meshCollider", &Gear::m_meshCollider)
      .Field("m_groupID", &Gear::m_groupID);
}
void Gear::SetTargetIndex(int value) {
  int last = static_cast<int>(m_localPath.size()) - 1;
  m_targetIndex = last < 0 ? 0 : engine::Mathf::Clamp(value, 0, last);
}
void Gear::Init() {
  if (m_isInited) return;
  m_isInited = true;
  m_transform = transform();
  FindPlayer(m_player, lookupCountdown_);
  // Degrees per second, as FixedUpdate multiplies by the time step: at 0.02 s that is 8 degrees a
  // step.
  m_angularVelocity = {-400.0f, 0.0f, 0.0f};
  switch (m_gearType) {
    case GearType::Rotate:
      m_velocity = engine::Vector3{0.0f};
      break;
    case GearType::RotateLeftForward:
    case GearType::RotateRightForward:
      // In contrast this is distance per fixed step, added without the time step.
      m_velocity = {m_gearType == GearType::RotateLeftForward ? -0.02f : 0.02f, 0.0f, -0.03f};
      m_positionRecordX = transform()->position().x;
      break;
    case GearType::Move: {
      engine::Vector3 lp = transform()->localPosition();
      engine::Vector3 f = transform()->forward() * moveDistanceLocal;
      // Two end points, moveDistanceLocal to either side of the start. The gear begins at a random
      // place between them and heads for a random end.
      m_localPath = {lp - f, lp + f};
      transform()->setLocalPosition(engine::Vec3::LerpUnclamped(m_localPath[0], m_localPath[1], engine::Random::value()));
      SetTargetIndex(engine::Random::Range(0, 2));
      break;
    }
  }
}
float Gear::GetSignDistanceZPlayer() const {
  Player* p = m_player.get();
  return p ? SignDistanceZ(this, p) : 0.0f;
}
void Gear::FixedUpdate() {
  if (!m_isInited) {
    Init();
    return;
  }
  const float dt = engine::Time::fixedDeltaTime();
  transform()->Rotate(m_angularVelocity * dt, engine::Space::Self);
  switch (m_gearType) {
    case GearType::RotateLeftForward:
    case GearType::RotateRightForward: {
      Player* player = FindPlayer(m_player, lookupCountdown_);
      // There is no lower limit, so a negative distance also lets the gear roll on.
      if (player && player->isStarting() && SignDistanceZ(this, player) < m_startupDistanceZPlayer) {
        transform()->setPosition(transform()->position() + m_velocity);
        // Sideways motion ends past 1.7 from the starting x, after about 85 steps of 0.02, while z
        // goes on.
        if (std::fabs(transform()->position().x - m_positionRecordX) > 1.7f) m_velocity.x = 0.0f;
      }
      break;
    }
    case GearType::Move: {
      if (m_localPath.empty()) break;
      engine::Vector3 target = m_localPath[m_targetIndex];
      // Passing dt as the largest step moves the gear at one unit per second.
      engine::Vector3 p = engine::Vec3::MoveTowards(transform()->localPosition(), target, dt);
      transform()->setLocalPosition(p);
      if (engine::Vec3::Distance(p, target) <= 0.01f)
        m_targetIndex = (m_targetIndex + 1) % static_cast<int>(m_localPath.size());
      break;
    }
    case GearType::Rotate:
      break;
  }
}
void Gear::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  BreakApart(this);
}

// -- Roller ------------------------------------------------------------------------------------
void Roller::Reflect(engine::TypeBuilder<Roller>& t) {
  t.Base<FractureObject>();
  t.Field("m_initPosition", &Roller::m_initPosition).Field("m_min", &Roller::m_min).Field("m_max", &Roller::m_max);
}
int Roller::initPositionDirection() {
  // May be asked before Start, so the side is decided on demand; decided_ keeps a random choice
  // from changing later.
  DecideInitPosition();
  return initPositionDirection_;
}
void Roller::DecideInitPosition() {
  if (decided_) return;
  decided_ = true;
  switch (m_initPosition) {
    case InitPosition::Right: m_angle = 0.0f; break;
    case InitPosition::Left: m_angle = 180.0f; break;
    case InitPosition::Random: m_angle = engine::Random::value() > 0.5f ? 0.0f : 180.0f; break;
  }
  initPositionDirection_ = m_angle == 180.0f ? static_cast<int>(InitPosition::Left) : static_cast<int>(InitPosition::Right);
}
void Roller::UpdateWithAngle() {
  float rad = m_angle * engine::Mathf::Deg2Rad;
  engine::Vector3 p = transform()->position();
  // Cosine mapped to 0..1: angle 0 gives the max end, 90 the middle and 180 the min end, with slow
  // turns at both ends.
  p.x = engine::Mathf::LerpUnclamped(m_minPosition.x, m_maxPosition.x, std::cos(rad) * 0.5f + 0.5f);
  transform()->setPosition(p);
  // Spin follows the sine, so it is strongest in the middle, zero at the ends and reversed on the
  // way back.
  transform()->Rotate(engine::Vec3::forward, std::sin(rad) * 15.0f, engine::Space::Self);
}
void Roller::Start() {
  DecideInitPosition();
  if (!Require(m_min.get() && m_max.get(), "m_min / m_max")) return;
  m_minPosition = m_min->position();
  m_maxPosition = m_max->position();
  placed_ = true;
  UpdateWithAngle();
}
void Roller::EnableMotion() { m_enableMotion = true; }
void Roller::FixedUpdate() {
  // Stays false when an end marker is missing, and then the roller does nothing.
  if (!placed_) return;
  if (m_enableMotion) {
    // One degree per step, so a full round trip takes 360 steps.
    m_angle = std::fmod(m_angle + 1.0f, 360.0f);
    UpdateWithAngle();
    return;
  }
  Player* player = FindPlayer(m_player, lookupCountdown_);
  if (!player) return;
  float dz = SignDistanceZ(this, player);
  if (dz > 0 && dz < EnableMotionDistancePlayer) EnableMotion();
}
void Roller::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  BreakApart(this);
}

// -- RotateStick -------------------------------------------------------------------------------
void RotateStick::Reflect(engine::TypeBuilder<RotateStick>& t) {
  t.Base<FractureObject>();
  t.Field("m_angularVelocityY", &RotateStick::m_angularVelocityY);
}
// A fixed angle per physics step, not scaled by the time step.
void RotateStick::FixedUpdate() { transform()->Rotate(engine::Vec3::up, m_angularVelocityY, engine::Space::Self); }
void RotateStick::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  BreakApart(this);
}

// -- PendulumHammer ----------------------------------------------------------------------------
void PendulumHammer::Reflect(engine::TypeBuilder<PendulumHammer>& t) {
  t.Base<FractureObject>();
  t.Field("m_target", &PendulumHammer::m_target);
}
void PendulumHammer::Awake() {
  m_simplePendulum = GetComponent<framework::SimplePendulum>();
  // Flipped before anything can return: the sign starts at 1, so the first hammer gets -1 and
  // starts at -PI, the second gets 1 and keeps its angle.
  s_randomSign() = -s_randomSign();
  if (!Require(m_simplePendulum.get() != nullptr, "the SimplePendulum")) return;
  if (s_randomSign() < 0) m_simplePendulum->SetCurrentAngle(-engine::Mathf::PI);
}
void PendulumHammer::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  // The swinging head is what breaks: its pre-cut copy starts where the head is now.
  if (FractureEffect* e = m_fractureEffect.get(); e && m_target.get()) {
    // Must precede BreakApart, which sets off the effect and destroys the hammer.
    e->transform()->SetPositionAndRotation(m_target->position(), m_target->rotation());
  }
  BreakApart(this);
}

// -- Door --------------------------------------------------------------------------------------
void Door::Reflect(engine::TypeBuilder<Door>& t) {
  t.Base<FractureObject>();
  t.Field("m_fractureEffect2", &Door::m_fractureEffect2);
}
void Door::Open() {
  // Opening works once and may come before Start, which then reads m_isOpend for the speed.
  if (m_isOpend) return;
  m_isOpend = true;
  if (engine::Animator* a = m_animator.get()) a->setSpeed(1.0f);
}
void Door::Start() {
  // A door without an animator still opens and blocks; it only has nothing to show.
  m_animator = GetComponentInChildren<engine::Animator>();
  if (!m_animator.get()) return;
  m_animator->Play("Open", 0, 0.0f);
  m_animator->setSpeed(m_isOpend ? 1.0f : 0.0f);
}
void Door::Fracture(Player*) {
  if (gameObject()->isDestroying()) return;
  // The second effect may be missing; BreakApart then fires just the first.
  BreakApart(this, m_fractureEffect2.get());
}

}  // namespace game
