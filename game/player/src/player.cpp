// Player: fields, lifecycle, the state word, running and the per-step update.
#include "game/player/player.h"

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/camrig/camrig.h"
#include "engine/camrig/path.h"
#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "framework/app/app.h"
#include "framework/app/audio_manager.h"
#include "game/flow/game.h"
#include "game/flow/level.h"
#include "game/generation/end_area.h"
#include "game/generation/land.h"
#include "game/player/player_animator.h"
#include "game/player/player_arm.h"
#include "game/player/player_effects.h"

namespace game {

using engine::Vector3;
using framework::App;

// Both ends are allowed: StartArmScale accepts exactly 1 and exactly 3.
const framework::RangeFloat Player::ArmScaleRangeFloat{1, 3};

Player::Player() {
  m_capsuleColliderCeneterDefault = Vector3(0, 0.6315765f, 0);
  // With height measured along y, both capsules end at the same top: 0.6316 + 0.6110 and 0.8257 +
  // 0.4169 are each about 1.2426. Only the bottom moves, from about 0.02 up to 0.41, so changing
  // one of the four values alone breaks that match.
  m_capsuleColliderCeneterOnSlide = Vector3(0, 0.8256624f, 0);
  m_capsuleColliderHeightDefault = 1.221954f;
  m_capsuleColliderHeightOnSlide = 0.8337827f;
  m_tempColliders.fill(nullptr);
  m_lastAddItemWomanFrameCount = -1;
  m_lastInjureFrameCount = -1;
}

Player::~Player() = default;

// The strings are the names the type registry knows these members by; renaming a C++ member is
// harmless to data as long as its string stays the same.
void Player::Reflect(engine::TypeBuilder<Player>& t) {
  t.Field("m_capsuleColliderCeneterDefault", &Player::m_capsuleColliderCeneterDefault)
      .Field("m_capsuleColliderCeneterOnSlide", &Player::m_capsuleColliderCeneterOnSlide)
      .Field("m_capsuleColliderHeightDefault", &Player::m_capsuleColliderHeightDefault)
      .Field("m_capsuleColliderHeightOnSlide", &Player::m_capsuleColliderHeightOnSlide)
      .Field("m_model", &Player::m_model)
      .Field("m_walkAudioClip", &Player::m_walkAudioClip)
      .Field("m_dieAudioClip", &Player::m_dieAudioClip)
      .Field("m_injureAudioClip", &Player::m_injureAudioClip)
      .Field("m_getItemWomanAudioClip", &Player::m_getItemWomanAudioClip)
      .Field("m_onGotVehicleItemAudioClip", &Player::m_onGotVehicleItemAudioClip)
      .Field("m_rotateAttackAudioClip", &Player::m_rotateAttackAudioClip)
      .Field("m_usingCarAudioClip", &Player::m_usingCarAudioClip)
      .Field("m_usingSkateAudioClip", &Player::m_usingSkateAudioClip)
      .Field("m_springJumpAudioClip", &Player::m_springJumpAudioClip)
      .Field("m_endPointEffectAudioClip", &Player::m_endPointEffectAudioClip)
      .Field("m_rotateAttackEffect", &Player::m_rotateAttackEffect)
      .Field("m_playerShieldEffect", &Player::m_playerShieldEffect)
      .Field("m_ballChild", &Player::m_ballChild)
      .Field("m_skateChild", &Player::m_skateChild)
      .Field("m_carChild", &Player::m_carChild)
      .Field("m_armCollider", &Player::m_armCollider)
      .Field("m_sparkEffectLeft", &Player::m_sparkEffectLeft)
      .Field("m_sparkEffectRight", &Player::m_sparkEffectRight)
      .Field("m_windEffect", &Player::m_windEffect)
      .Field("m_virtualCameraDefault", &Player::m_virtualCameraDefault)
      .Field("m_virtualCameraEndPoint1", &Player::m_virtualCameraEndPoint1)
      .Field("m_virtualCameraEndPoint2", &Player::m_virtualCameraEndPoint2)
      .Field("m_endPointEffectTemplate", &Player::m_endPointEffectTemplate)
      .Field("m_keySteerSpeed", &Player::m_keySteerSpeed);
  t.Method("OnEndStopMovingLittleTime", &Player::OnEndStopMovingLittleTime)
      .Method("OnVehicleTimer", &Player::OnVehicleTimer)
      .Method("OnShieldTimeup", &Player::OnShieldTimeup)
      .Method("OnRotateAttackTimeup", &Player::OnRotateAttackTimeup)
      .Method("SwapToVirtualCameraEndPoint2", &Player::SwapToVirtualCameraEndPoint2)
      .Method("Victory", &Player::Victory);
}

// -- properties ---------------------------------------------------------------------------------

Vector3 Player::modelEulerAngles() const { return m_model ? m_model->eulerAngles() : Vector3(0); }
// A missing arm counts as empty, so the total stays valid when Awake found only one arm or none.
int Player::itemWomanCount() const {
  return (m_leftArm ? m_leftArm->itemWomanCount() : 0) + (m_rightArm ? m_rightArm->itemWomanCount() : 0);
}
PlayerArm* Player::leftArm() const { return m_leftArm.get(); }
PlayerArm* Player::rightArm() const { return m_rightArm.get(); }
PlayerAnimator* Player::playerAnimator() const { return m_playerAnimator.get(); }
engine::Rigidbody* Player::rigidbody() const { return m_rigidbody.get(); }
engine::CapsuleCollider* Player::capsuleCollider() const { return m_capsuleCollider.get(); }
Land* Player::currentLand() const { return m_currentLand.get(); }

void Player::SetAnimationState(PlayerStateFlag s) {
  if (PlayerAnimator* a = m_playerAnimator.get()) a->SetState(s);
}

// Without a PlayerAnimator the answer is Dance, the state Idle sets, so tests for Run or JumpUp
// simply fail.
PlayerStateFlag Player::animationState() const {
  PlayerAnimator* a = m_playerAnimator.get();
  return a ? a->state() : PlayerStateFlag::Dance;
}

// -- lifecycle ----------------------------------------------------------------------------------

void Player::Awake() {
  if (App::instance) m_game = App::instance->GetGame<Game>();
  m_playerAnimator = GetComponentInChildren<PlayerAnimator>(true);
  // Renamed before the path is read below, so the warnings show the new name.
  gameObject()->setName("Player");
  m_transform = transform();
  m_rigidbody = GetComponent<engine::Rigidbody>();
  m_capsuleCollider = GetComponent<engine::CapsuleCollider>();
  m_level = GetComponentInParent<Level>();
  std::vector<PlayerArm*> arms;
  gameObject()->GetComponentsInChildren<PlayerArm>(arms, true);
  // Whatever is not Left lands in the right slot, and of two arms with the same side the later one
  // found wins.
  for (PlayerArm* arm : arms) (arm->side() == PlayerArm::Side::Left ? m_leftArm : m_rightArm) = arm;
  // Both start at the real position, so the first step's m_velocity is not a jump from the world
  // origin.
  m_positionInit = m_lastPosition = transform()->position();

  // One line per missing part; the run goes on without it.
  const std::string where = gameObject()->path();
  auto report = [&where](bool present, const char* what) {
    if (!present) engine::Log::Warning("Player {}: 缺少 {}", where, what);
  };
  report(m_playerAnimator.get() != nullptr, "PlayerAnimator (model)");
  report(m_rigidbody.get() != nullptr, "Rigidbody");
  report(m_capsuleCollider.get() != nullptr, "CapsuleCollider");
  report(m_level.get() != nullptr, "Level (parent)");
  report(m_leftArm.get() != nullptr, "PlayerArm Left");
  report(m_rightArm.get() != nullptr, "PlayerArm Right");
  report(m_model.get() != nullptr, "m_model");
  report(m_armCollider.get() != nullptr, "m_armCollider");

  // The virtual cameras follow the character with damping; riding on its transform would undo
  // that, so their group moves to the character's parent (world pose kept).
  if (engine::VirtualCamera* cam = m_virtualCameraDefault.get())
    if (engine::Transform* group = cam->transform()->parent(); group && group != transform() && group->IsChildOf(transform()))
      group->SetParent(transform()->parent(), true);
  if (engine::Rigidbody* rb = m_rigidbody.get()) {
    // FixedUpdate drops the ground flag after each step and CheckOnGround restores it from
    // contacts, so the body has to stay awake to keep reporting them. Rotation is frozen because
    // UpdateRotationToPath writes the heading directly and collisions must not turn the body.
    rb->setSleepingAllowed(false);
    rb->setConstraints(engine::RigidbodyConstraints::FreezeRotation);
  }
  // "NonPlayer" holds loose debris: dropped women and the ice's shards. It falls onto the track
  // and the obstacles but never touches the character, and its bodies pass through each other
  // (women dropped together start side by side in their slots, the shards start as one sheet: they
  // would burst apart). The arm box only meets colliders of its own layer (the bars' sensors) and
  // otherwise serves the overlap query.
  int nonPlayer = engine::Layers::NameToLayer("NonPlayer");
  // A negative index means the project has no layer of that name; the matching rules are then
  // skipped instead of being set for an invalid index.
  int playerLayer = engine::Layers::NameToLayer("Player");
  if (nonPlayer >= 0 && playerLayer >= 0) engine::Physics::IgnoreLayerCollision(nonPlayer, playerLayer, true);
  if (nonPlayer >= 0) engine::Physics::IgnoreLayerCollision(nonPlayer, nonPlayer, true);
  int armLayer = engine::Layers::NameToLayer(ArmLayerName);
  if (armLayer >= 0)
    for (int l = 0; l < engine::Layers::Count; ++l)
      if (l != armLayer) engine::Physics::IgnoreLayerCollision(armLayer, l, true);
}

// Idle puts the character into its waiting dance; nothing moves until StartRun raises Starting.
// The arms found in Awake are scaled here, once that lookup is done.
void Player::Start() {
  m_cameraMain = engine::Camera::main();
  Idle();
  SetArmScale(StartArmScale());
}

// The setting "player.armScale" starts the arms at another scale than ArmScaleInit, to look at
// the character in a given shape (on the bars, with long arms); outside the arm range it is
// refused with a log line.
float Player::StartArmScale() {
  engine::Engine* e = engine::Engine::TryGet();
  if (!e || !e->settings().Has("player.armScale")) return ArmScaleInit;
  const float v = e->settings().GetFloat("player.armScale", ArmScaleInit);
  // Written as a negated "inside" test so that NaN, which fails every comparison, is refused along
  // with values such as 0.5 or 3.5.
  if (!(v >= ArmScaleRangeFloat.min && v <= ArmScaleRangeFloat.max)) {
    engine::Log::Warning("player.armScale = \"{}\" is not a number from {} to {}; the arms start at {}",
                         e->settings().GetString("player.armScale").substr(0, 40), ArmScaleRangeFloat.min,
                         ArmScaleRangeFloat.max, ArmScaleInit);
    return ArmScaleInit;
  }
  return v;
}

// The walking sound normally hangs on the camera, not on the character, so disabling the character
// would not silence it by itself.
void Player::OnDisable() {
  StopVehicleTimer(true);
  StopAndDestroySource(m_rotateAttackAudioSource);
  StopAndDestroySource(m_walkAudioSource);
}

void Player::OnDestroy() {}

// -- state --------------------------------------------------------------------------------------

void Player::StartRun() {
  // Starting is raised before Run because Run does nothing in the air. If the character is
  // airborne now, OnDropGround sees Starting on landing and calls Run then.
  m_timeOnStartRun = engine::Time::time();
  SetFlag(Flag::Starting);
  Run();
}

void Player::Idle() {
  // The flag makes repeated calls harmless; Run clears it, after which Idle works again.
  if (HasFlag(Flag::Idleing)) return;
  SetFlag(Flag::Idleing);
  SetAnimationState(PlayerStateFlag::Dance);
}

void Player::Run() {
  if (!HasFlag(Flag::OnGround)) return;
  ClearFlag(Flag::Idleing);
  SetFlag(Flag::Runing);
  // On a vehicle the current pose stays, while the running flag and the carrying pose are still
  // refreshed.
  if (!hasAnyVehicle()) SetAnimationState(PlayerStateFlag::Run);
  if (PlayerAnimator* a = m_playerAnimator.get()) a->SetHasWoman(itemWomanCount() > 0);
}

void Player::SetVelocityXZToZero() {
  if (engine::Rigidbody* rb = m_rigidbody.get()) {
    Vector3 v = rb->velocity();
    // The vertical speed is kept so that a stopped character still falls.
    rb->setVelocity({0, v.y, 0});
  }
}

void Player::SetModelLocalY(float y) {
  if (engine::Transform* m = m_model.get()) {
    Vector3 p = m->localPosition();
    m->setLocalPosition({p.x, y, p.z});
  }
}

void Player::OnEnterEndArea() {
  // Entered once per run. From here on FixedUpdate waits for the arms to empty, UpdateOnRuning
  // takes the end-area speed, and UpdateRotationToPath may align with the area.
  if (HasFlag(Flag::OnEndArea)) return;
  SetFlag(Flag::OnEndArea);
  StopVehicleTimer(true);
}

// -- per physics step ---------------------------------------------------------------------------

void Player::FixedUpdate() {
  // Order matters in this step: the ground flag from the latest contacts is used first, movement
  // follows, and only at the end are position and ground state stored for the next step. A dead
  // character skips movement but not that bookkeeping.
  UpdatePulse(engine::Time::deltaTime());
  UpdateHangRise();
  // Compared first so that SetActive is called only when the shield flag has changed, not on every
  // step.
  if (engine::Object* shield = m_playerShieldEffect.get())
    if (shield->activeSelf() != HasFlag(Flag::HasShield)) shield->SetActive(HasFlag(Flag::HasShield));

  if (!HasFlag(Flag::Dead)) {
    CheckPlayRuningAudioUpdate();
    if (HasFlag(Flag::Starting) && !HasFlag(Flag::OnMovedAllWomenToChair)) {
      if (HasFlag(Flag::StopMoving)) {
        SetVelocityXZToZero();
      } else {
        // Steering: the finger's offset from its anchor, one to one in world units.
        if (HasFlag(Flag::PressedScreenAndSlide) && !HasFlag(Flag::DisableUserInput)) {
          if (engine::Camera* cam = m_cameraMain.get()) {
            // With the anchor at 0.2 and the finger at 0.5 the shift is 0.3 along the camera's
            // right axis. The y part is dropped below, so a tilted camera cannot lift the
            // character.
            Vector3 o = cam->transform()->right() * (GetInputRelative().x - m_distanceInputPointX);
            SlideScreenTranslate({o.x, 0, o.z});
          }
        }
        SteerByKeysAndStick();

        // End area.
        if (HasFlag(Flag::OnEndArea)) {
          if (itemWomanCount() <= 0) OnMovedAllWomenToChair();
        } else if (EndPoint* ep = EndAreaEndPoint()) {
          // Only world z is compared, so the end area has to lie towards positive z from the
          // track.
          if (transform()->position().z > ep->start().z) OnEnterEndArea();
        }

        // Tested again because the call a few lines up may have ended the run within this same
        // step.
        if (!HasFlag(Flag::OnMovedAllWomenToChair)) {
          engine::Rigidbody* rb = m_rigidbody.get();
          Vector3 v = rb ? rb->velocity() : Vector3(0);
          // The first matching mode wins: bars, then sliding way, then vehicle, then plain
          // running. A character with a vehicle that is on the bars therefore moves by the bars'
          // rules.
          if (HasFlag(Flag::SlidingParallelBars)) {
            ParallelBars* bars = m_slidingParallelBars.get();
            UpdateRotationToPath(bars ? bars->trackPath() : nullptr, 0.5f);
            Vector3 f = transform()->forward() * SlidingParallelBarsSpeed;
            v.x = f.x;
            v.z = f.z;
            // Written before the bars update and read back after it, so a speed change that update
            // makes on the body is not overwritten by the common write below.
            if (rb) rb->setVelocity(v);
            UpdateOnSlidingParallelBars();
            v = rb ? rb->velocity() : v;
          } else if (HasFlag(Flag::SlidingWay)) {
            UpdateRotationToPath(nullptr, 0.8f);
            UpdateOnSlidingWay(v);
          } else if (hasAnyVehicle()) {
            UpdateWhenUsingVehicle(v);
          } else if (HasFlag(Flag::Runing)) {
            UpdateOnRuning(v);
          }
          // A kinematic body is moved by its pose rather than by velocity, so the write is left
          // out for it.
          if (rb && !rb->isKinematic()) rb->setVelocity(v);
          UpdateDetectionDropOutWorld();
        }
      }
    }
  }
  Vector3 p = transform()->position();
  // Distance moved per step, not per second: at 5 units per second and a step of 0.02 s it is 0.1.
  m_velocity = p - m_lastPosition;
  m_lastPosition = p;
  // Remembered before the flag is cleared; a contact that finds this false is a landing, not
  // continued standing.
  m_lastFrameOnGround = HasFlag(Flag::OnGround);
  ClearFlag(Flag::OnGround);
}

// Null when the level, its end area or the end point is missing; FixedUpdate then just keeps
// running.
EndPoint* Player::EndAreaEndPoint() const {
  Level* level = m_level.get();
  EndArea* area = level ? level->endArea() : nullptr;
  return area ? area->endPoint() : nullptr;
}

// The heading follows the path only on the ground; in the air the last heading and the full
// forward speed are kept. JumpUp turns into JumpDown once the upward speed is used up. Only x and
// z of v are replaced, leaving y to gravity and jumps.
void Player::UpdateOnRuning(Vector3& v) {
  if (HasFlag(Flag::OnGround)) {
    UpdateRotationToPath(nullptr, 0.7f);
  } else if (v.y <= 0 && animationState() == PlayerStateFlag::JumpUp) {
    SetAnimationState(PlayerStateFlag::JumpDown);
  }
  Vector3 f = transform()->forward() * (HasFlag(Flag::OnEndArea) ? MoveForwardOnEndAreaSpeed : MoveForwardDefaultSpeed);
  v.x = f.x;
  v.z = f.z;
}

// Turns by the fraction t of the remaining angle on each call: with t = 0.5 a 90 degree error
// becomes 45, then 22.5. The turning rate thus depends on the step length. A null path means the
// one under the feet.
void Player::UpdateRotationToPath(engine::SmoothPath* path, float t) {
  if (!path) path = GetFootTrackPath();
  engine::Transform* tr = transform();
  if (path) {
    engine::Quaternion r = GetTrackPathRotationWithWorldPos(path, tr->position());
    Vector3 cur = tr->eulerAngles();
    // Only the yaw comes from the path; pitch and roll stay as they are.
    Vector3 target(cur.x, engine::Quat::ToEuler(r).y, cur.z);
    tr->setRotation(engine::Quat::Slerp(tr->rotation(), engine::Quat::Euler(target), t));
    return;
  }
  if (HasFlag(Flag::OnEndArea)) {
    // Looked up by object name and kept, so the search is repeated only until it succeeds.
    if (!m_endArea) {
      if (engine::Object* o = engine::Object::Find("EndArea")) m_endArea = o->GetComponent<EndArea>();
    }
    if (EndArea* area = m_endArea.get())
      tr->setRotation(engine::Quat::Slerp(tr->rotation(), area->transform()->rotation(), t));
  }
}

// Decides by height below the last land stood on. With that land at y = 0 the character dies at y
// = -0.6 or lower, on bars only at -4.6 or lower, because b adds 0.6 to its position. Before any
// land has been found there is nothing to compare with.
void Player::UpdateDetectionDropOutWorld() {
  Land* l = GetFootLand(true, 3);
  if (l) m_currentLand = l;
  Land* cur = m_currentLand.get();
  if (!l && !cur) return;
  // The cheap tests first: the end-area probe is a sweep to the bottom of the world.
  if (l || HasFlag(Flag::SlidingWay) || GetFootOnEndArea(true, 3)) return;
  float a = cur->transform()->position().y;
  float b = transform()->position().y + 0.6f;
  if (cur->landType() == LandType::ParallelBars) {
    if (a - b >= 4) Die();
  } else if (a >= b) {
    Die();
  }
}

// Has to run before FixedUpdate clears the ground flag. The source is created at the first running
// step and afterwards only stopped and restarted; without a camera it is placed where the
// character stands at that moment.
void Player::CheckPlayRuningAudioUpdate() {
  if (HasFlag(Flag::OnGround) && animationState() == PlayerStateFlag::Run) {
    framework::AudioManager* audio = App::instance ? App::instance->audioManager() : nullptr;
    if (!m_walkAudioSource && audio && m_walkAudioClip) {
      engine::Camera* cam = m_cameraMain.get();
      m_walkAudioSource = cam ? audio->PlayMusic(m_walkAudioClip.asset, cam->transform(), 0.2f)
                              : audio->PlayMusic(m_walkAudioClip.asset, transform()->position(), 0.2f);
    }
    if (engine::AudioSource* s = m_walkAudioSource.get(); s && !s->isPlaying()) s->Play();
  } else if (engine::AudioSource* s = m_walkAudioSource.get()) {
    if (s->isPlaying()) s->Stop();
  }
}

// -- ground test --------------------------------------------------------------------------------

void Player::CheckOnGround(const engine::Collision& collision) {
  for (int i = 0; i < collision.contactCount; ++i) {
    // For a unit normal, 0.7 accepts slopes up to about 45 degrees; walls and steep sides do not
    // count as ground.
    if (collision.contacts[i].normal.y >= 0.7f) {
      SetFlag(Flag::OnGround);
      // Several contacts can each call this in one step; the first call clears the jump flags, so
      // the landing pulse does not repeat.
      if (!m_lastFrameOnGround) OnDropGround(collision);
    }
  }
}

void Player::OnDropGround(const engine::Collision&) {
  // Must come before the flags are cleared, since they tell a real landing from ordinary ground
  // contact.
  if (HasFlag(Flag::Jumping) || HasFlag(Flag::CrossingObstacle)) PulseModel(0.18f);
  ClearFlag(Flag::Jumping | Flag::CrossingObstacle);
  const int mask = Flag::Starting | Flag::SlidingParallelBars | Flag::RotateAttacking | Flag::SlidingWay;
  // True only when Starting is set and the other three are not: Starting with RotateAttacking
  // fails, so landing does not cut the spin short with the run animation.
  if ((m_flags & mask) == Flag::Starting) {
    if (m_pauseVehicleFlags != 0) ResumeVehicleTimer();
    Run();
  }
}

// -- sounds -------------------------------------------------------------------------------------

void Player::PlayEffectClip(const engine::AssetRef<engine::AudioClip>& clip) { Level::PlayEffectAtMainCamera(clip); }

// Taking the reference itself lets it be emptied here, so CheckPlayRuningAudioUpdate can create a
// new source later. The whole object carrying the source is destroyed, not just the component.
void Player::StopAndDestroySource(engine::Ref<engine::AudioSource>& source) {
  if (engine::AudioSource* s = source.get()) {
    s->Stop();
    engine::Object::Destroy(s->gameObject());
  }
  source = nullptr;
}

}  // namespace game
