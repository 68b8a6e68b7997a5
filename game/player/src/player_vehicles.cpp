// Player: vehicles (ball, skate, car: 15 s, paused where they cannot go), the shield (5 s) and
// the rotate attack (1 s, only with the shield).
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "framework/app/app.h"
#include "framework/app/audio_manager.h"
#include "game/generation/land.h"
#include "game/objects/pickups.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "game/player/player_effects.h"

namespace game {

using engine::Vector3;

namespace {
// Null when there is no app instance; both callers then skip the sound and carry on.
framework::AudioManager* Audio() { return framework::App::instance ? framework::App::instance->audioManager() : nullptr; }
}  // namespace

void Player::OnGotVehicle(VehicleType vehicleType) {
  if (HasFlag(Flag::OnEndArea) || HasFlag(Flag::Dead)) return;
  // Drops the current vehicle completely, remembered pause included, so that two vehicle flags are
  // not set at once.
  if (hasAnyVehicle()) StopVehicleTimer(true);
  if (HasFlag(Flag::RotateAttacking)) EndRotateAttack(false);
  switch (vehicleType) {
    case VehicleType::Car:
      // The flag must be set before StartVehicleTimer, which picks the music by looking at it.
      SetFlag(Flag::HasItemCar);
      SetAnimationState(PlayerStateFlag::DriveCar);
      ActiveVehicleChild(VehicleType::Car);
      StartVehicleTimer(VehicleTimeSeconds);
      // The timer has already been started with the full time, and pausing does not change the
      // count, so the car gets its whole time once resumed. The skate below is held back only by
      // parallel bars.
      if (HasFlag(Flag::SlidingWay) || HasFlag(Flag::SlidingParallelBars)) PauseVehicleIfAny();
      break;
    case VehicleType::Skate:
      SetFlag(Flag::HasItemSkate);
      SetAnimationState(PlayerStateFlag::Skate);
      ActiveVehicleChild(VehicleType::Skate);
      StartVehicleTimer(VehicleTimeSeconds);
      if (HasFlag(Flag::SlidingParallelBars)) PauseVehicleIfAny();
      break;
    case VehicleType::Ball:
      SetFlag(Flag::HasItemBall);
      SetAnimationState(PlayerStateFlag::DriveCar);
      ActiveVehicleChild(VehicleType::Ball);
      StartVehicleTimer(VehicleTimeSeconds);
      break;
    default:
      break;
  }
}

void Player::PauseVehicleIfAny() {
  if (m_pauseVehicleFlags == 0 && hasAnyVehicle()) {
    // Saved before StopVehicleTimer clears the vehicle flags. The check for zero above keeps a
    // second pause from overwriting what was remembered.
    m_pauseVehicleFlags = m_flags & VehicleFlags;
    StopVehicleTimer(false);
  }
}

void Player::PauseVehicleTimer() { PauseVehicleIfAny(); }

// Shows the object that matches t and hides the other two, so VehicleType::None hides all three.
// Objects already in the wanted state are not touched.
void Player::ActiveVehicleChild(VehicleType t) {
  auto show = [](const engine::Ref<engine::Object>& o, bool on) {
    if (engine::Object* obj = o.get(); obj && obj->activeSelf() != on) obj->SetActive(on);
  };
  show(m_ballChild, t == VehicleType::Ball);
  show(m_skateChild, t == VehicleType::Skate);
  show(m_carChild, t == VehicleType::Car);
}

void Player::StartVehicleTimer(int timeSeconds) {
  m_vehicleTimeSeconds = timeSeconds;
  // The ball has no music of its own, so the whole audio part is skipped for it.
  if (!HasFlag(Flag::HasItemBall)) {
    framework::AudioManager* audio = Audio();
    engine::Camera* cam = m_cameraMain.get();
    auto start = [&](engine::Ref<engine::AudioSource>& source, const engine::AssetRef<engine::AudioClip>& clip) {
      // The old source is stopped before the reference to it is replaced. The music is tied to the
      // camera's transform if there is one, and otherwise to the player's position at this moment.
      StopAndDestroySource(source);
      if (audio && clip)
        source = cam ? audio->PlayMusic(clip.asset, cam->transform(), 1.0f)
                     : audio->PlayMusic(clip.asset, transform()->position(), 1.0f);
    };
    if (HasFlag(Flag::HasItemCar)) start(m_usingCarAudioSource, m_usingCarAudioClip);
    else if (HasFlag(Flag::HasItemSkate)) start(m_usingSkateAudioSource, m_usingSkateAudioClip);
  }
  // Cancelled first so that two repeating timers cannot count down together. The first tick comes
  // after one second.
  CancelInvoke("OnVehicleTimer");
  InvokeRepeating("OnVehicleTimer", 1, 1);
}

void Player::OnVehicleTimer() {
  // Counts whole seconds: a start value of 3 goes 2, 1, 0 and stops on the third tick.
  m_vehicleTimeSeconds -= 1;
  if (m_vehicleTimeSeconds <= 0) StopVehicleTimer(true);
}

// With false this is a pause: the remembered flags and the seconds left stay for
// ResumeVehicleTimer. With true the remembered flags are cleared as well.
void Player::StopVehicleTimer(bool clearPauseFlags) {
  CancelInvoke("OnVehicleTimer");
  StopAndDestroySource(m_usingCarAudioSource);
  StopAndDestroySource(m_usingSkateAudioSource);
  ClearFlag(VehicleFlags);
  ActiveVehicleChild(VehicleType::None);
  if (clearPauseFlags) m_pauseVehicleFlags = 0;
  // Comes last, when the vehicle flags are already cleared and Run() finds a player on foot.
  if (HasFlag(Flag::Runing)) Run();
}

void Player::ResumeVehicleTimer() {
  // Resuming over an active vehicle would mix the remembered flags with the current ones, so the
  // call is refused with a warning.
  if (hasAnyVehicle()) {
    engine::Log::Warning("已在交通工具状态不能调用 ResumeVehicleTimer 必须先调用 PauseVehicleTimer");
    return;
  }
  if (m_pauseVehicleFlags == 0) return;
  // Car is the default and covers the last branch, where neither ball nor skate was remembered.
  VehicleType t = VehicleType::Car;
  if (m_pauseVehicleFlags & Flag::HasItemBall) {
    SetAnimationState(PlayerStateFlag::DriveCar);
    t = VehicleType::Ball;
  } else if (m_pauseVehicleFlags & Flag::HasItemSkate) {
    SetAnimationState(PlayerStateFlag::Skate);
    t = VehicleType::Skate;
  } else {
    SetAnimationState(PlayerStateFlag::DriveCar);
  }
  SetFlag(m_pauseVehicleFlags);
  ActiveVehicleChild(t);
  // Continues with the seconds left at the pause. A pause at 9 resumes at 9 with a full second to
  // the next tick, so a partly elapsed second is not charged.
  StartVehicleTimer(m_vehicleTimeSeconds);
  // Must return to zero, because PauseVehicleIfAny does nothing while flags are remembered.
  m_pauseVehicleFlags = 0;
}

void Player::UpdateWhenUsingVehicle(Vector3& v) {
  UpdateRotationToPath(nullptr, 0.8f);
  float s = MoveForwardDefaultSpeed;
  if (!HasFlag(Flag::Jumping)) {
    if (HasFlag(Flag::HasItemBall)) {
      s = UsingVehicleBallSpeed;
    } else {
      CheckFootHasSpecialLandPauseVehicleTimer();
      s = HasFlag(Flag::HasItemCar) ? UsingVehicleCarSpeed : UsingVehicleSkateSpeed;
    }
  }
  // Heading comes from the player's own transform, and v.y is left alone so that falling and
  // jumping still work. In the air the default forward speed applies to every vehicle.
  Vector3 f = transform()->forward() * s;
  v.x = f.x;
  v.z = f.z;
}

void Player::CheckFootHasSpecialLandPauseVehicleTimer() {
  Land* l = GetFootLand(true, 3);
  if (!l) return;
  LandType t = l->landType();
  if (HasFlag(Flag::HasItemCar)) {
    // The car gives way on slide ways, parallel bars and spring beds, the skate only on parallel
    // bars. The ball is not checked.
    if (HasAny(t, LandType::SlideWay | LandType::ParallelBars | LandType::SpringBed)) PauseVehicleIfAny();
  } else if (HasFlag(Flag::HasItemSkate)) {
    if (HasAny(t, LandType::ParallelBars)) PauseVehicleIfAny();
  }
}

// -- shield -------------------------------------------------------------------------------------

void Player::OnGotItemShield(ItemShield* itemShield) {
  if (itemShield) itemShield->TweenDestroy();
  SetFlag(Flag::HasShield);
  Invoke("OnShieldTimeup", ShieldTimeSeconds);
}

void Player::OnShieldTimeup() { ClearShield(); }

void Player::ClearShield() {
  // A shield cleared early would otherwise leave its timer pending, and that could end a later
  // shield too soon.
  CancelInvoke("OnShieldTimeup");
  ClearFlag(Flag::HasShield);
}

// -- rotate attack ------------------------------------------------------------------------------

void Player::StartRotateAttack() {
  // Needs the shield, and a second request during an attack is ignored, so the timer and the sound
  // are not started twice.
  if (!HasFlag(Flag::HasShield) || HasFlag(Flag::RotateAttacking) || HasFlag(Flag::Dead)) return;
  if (!hasAnyVehicle()) SetAnimationState(PlayerStateFlag::Rotate);
  if (RotateAttackEffect* e = m_rotateAttackEffect.get()) e->gameObject()->SetActive(true);
  SetFlag(Flag::RotateAttacking);
  if (framework::AudioManager* audio = Audio(); audio && m_rotateAttackAudioClip) {
    engine::Camera* cam = m_cameraMain.get();
    m_rotateAttackAudioSource = cam ? audio->PlayEffect(m_rotateAttackAudioClip.asset, cam->transform())
                                    : audio->PlayEffect(m_rotateAttackAudioClip.asset, transform()->position());
  }
  Invoke("OnRotateAttackTimeup", RotateAttackTimeSeconds);
}

void Player::OnRotateAttackTimeup() { EndRotateAttack(true); }

void Player::EndRotateAttack(bool allowRun) {
  // Needed when the attack is cut short, for example by a vehicle pickup, so the old timer cannot
  // end the next attack.
  CancelInvoke("OnRotateAttackTimeup");
  ClearFlag(Flag::RotateAttacking);
  StopAndDestroySource(m_rotateAttackAudioSource);
  if (PlayerAnimator* a = m_playerAnimator.get()) {
    engine::Vector3 e = a->transform()->localEulerAngles();
    // Takes out the turn about y left on the animated object; the other two angles stay.
    a->transform()->setLocalEulerAngles({e.x, 0, e.z});
  }
  // allowRun is false when a vehicle is being picked up. Its flag is not set yet at that point, so
  // hasAnyVehicle() alone would not hold back Run().
  if (HasFlag(Flag::OnGround) && !hasAnyVehicle() && allowRun) Run();
}

}  // namespace game
