// First declarations: trivial bodies until the behaviour lands.
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/camrig/camrig.h"
#include "engine/camrig/path.h"
#include "engine/core/content.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/flow/game.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "game/player/player_arm.h"
#include "game/player/player_effects.h"

namespace game {

using engine::Vector3;

const framework::RangeFloat Player::ArmScaleRangeFloat{1, 3};

// Defaulted in this source file, so building and destroying the members is compiled here, where
// the headers above are included.
Player::Player() = default;
Player::~Player() = default;

void Player::Reflect(engine::TypeBuilder<Player>& t) {
  // Each name string is a separate literal that repeats its member's spelling, "Ceneter" included.
  // Renaming a member does not change the string, so the two have to be edited together.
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
      .Field("m_endPointEffectTemplate", &Player::m_endPointEffectTemplate);
  // Methods listed here can be found by name. OnVehicleTimer, OnShieldTimeup,
  // OnRotateAttackTimeup, SwapToVirtualCameraEndPoint2 and Victory are started through Invoke or
  // InvokeRepeating with exactly these strings, so a changed spelling has to be changed at those
  // calls and their CancelInvoke calls too.
  t.Method("OnEndStopMovingLittleTime", &Player::OnEndStopMovingLittleTime)
      .Method("OnVehicleTimer", &Player::OnVehicleTimer)
      .Method("OnShieldTimeup", &Player::OnShieldTimeup)
      .Method("OnRotateAttackTimeup", &Player::OnRotateAttackTimeup)
      .Method("SwapToVirtualCameraEndPoint2", &Player::SwapToVirtualCameraEndPoint2)
      .Method("Victory", &Player::Victory);
}

// Without a model the angles are zero, so callers need no null check of their own.
Vector3 Player::modelEulerAngles() const { return m_model ? m_model->eulerAngles() : Vector3(0); }
int Player::itemWomanCount() const {
  // An arm that is not set counts as zero, so with 3 on the left and no right arm the sum is 3.
  return (m_leftArm ? m_leftArm->itemWomanCount() : 0) + (m_rightArm ? m_rightArm->itemWomanCount() : 0);
}
PlayerArm* Player::leftArm() const { return m_leftArm.get(); }
PlayerArm* Player::rightArm() const { return m_rightArm.get(); }
PlayerAnimator* Player::playerAnimator() const { return m_playerAnimator.get(); }
engine::Rigidbody* Player::rigidbody() const { return m_rigidbody.get(); }
engine::CapsuleCollider* Player::capsuleCollider() const { return m_capsuleCollider.get(); }
Land* Player::currentLand() const { return nullptr; }

void Player::StartRun() {}
void Player::Idle() {}
void Player::Run() {}
void Player::UpdateRotationToPath(engine::SmoothPath*, float) {}
// The vector is taken by reference and left as the caller filled it.
void Player::UpdateOnRuning(Vector3&) {}
void Player::UpdateDetectionDropOutWorld() {}
void Player::CheckPlayRuningAudioUpdate() {}
void Player::SetVelocityXZToZero() {}
void Player::SetModelLocalY(float) {}
void Player::OnEnterEndArea() {}
void Player::CheckOnGround(const engine::Collision&) {}
void Player::OnDropGround(const engine::Collision&) {}
void Player::SetAnimationState(PlayerStateFlag) {}
// Returns a fixed state that does not depend on what SetAnimationState was given.
PlayerStateFlag Player::animationState() const { return PlayerStateFlag::Dance; }
void Player::SlideScreenTranslate(Vector3) {}
Vector3 Player::GetInputRelative() const { return Vector3(0); }
void Player::CheckInput() {}
// False means no cliff was found. The output vector is not written in that case, so a caller must
// not read a direction from it.
bool Player::GetLeftOrRightCliff(Vector3&, engine::SmoothPath*, Land*) { return false; }
bool Player::GetOrientationCliff(Vector3&, float) { return false; }
// A fixed half width, so a land counts as 3.2 units wide in total. The argument is not read, which
// makes null acceptable here.
float Player::GetLandHalfWidth(const Land*) { return 1.6f; }
engine::SmoothPath* Player::GetFootTrackPath() { return nullptr; }
engine::Quaternion Player::GetTrackPathRotationWithWorldPos(engine::SmoothPath*, const Vector3&) const {
  // Identity means no turn at all, whatever path or position is passed.
  return engine::Quat::identity();
}
// Null stands for no land under the foot. CheckFootHasSpecialLandPauseVehicleTimer returns early
// on it and leaves the vehicle running.
Land* Player::GetFootLand(bool, float) { return nullptr; }
bool Player::GetFootOnEndArea(bool, float) { return false; }
// UpdateOnSlidingWay treats false as the end of the slide and calls OnExitSlideWay in the same
// step.
bool Player::GetFootHasSlideWay() { return false; }
// OnMovedAllWomenToChair returns on null before it sets its flag, so the victory sequence stays
// unstarted and can be tried again.
EndAreaBlock* Player::GetFootMaxMultiplierBlock() { return nullptr; }
void Player::OnTriggerItemWoman(ItemWoman*) {}
void Player::AddItemWomanToArm(ItemWoman*) {}
// Null tells the caller that nothing was taken off an arm.
ItemWoman* Player::RemoveLastItemWomanFromArm() { return nullptr; }
void Player::SetArmScale(float) {}
void Player::DropOneItemWoman(engine::Collider*) {}
void Player::Injure(engine::Collider*) {}
void Player::EnterStopMovingLittleTime() {}
void Player::OnEndStopMovingLittleTime() {}
void Player::EndStopMovingLittleTime() {}
void Player::Die() {}
void Player::CrossObstacle(float) {}
void Player::OnTriggerWallEdge(engine::Collider*) {}
void Player::OnGotVehicle(VehicleType) {}
void Player::StartVehicleTimer(int) {}
void Player::OnVehicleTimer() {}
void Player::StopVehicleTimer(bool) {}
void Player::PauseVehicleTimer() {}
void Player::ResumeVehicleTimer() {}
void Player::ActiveVehicleChild(VehicleType) {}
void Player::UpdateWhenUsingVehicle(Vector3&) {}
void Player::CheckFootHasSpecialLandPauseVehicleTimer() {}
void Player::OnGotItemShield(ItemShield*) {}
void Player::OnShieldTimeup() {}
void Player::ClearShield() {}
void Player::StartRotateAttack() {}
void Player::OnRotateAttackTimeup() {}
void Player::EndRotateAttack(bool) {}
void Player::Jump(float, bool, bool, bool, bool) {}
void Player::OnTriggerSpring(engine::Collider*) {}
void Player::OnCollisionSpringBed(engine::Collider*) {}
void Player::OnTriggerParallelBars(engine::Collider*) {}
// False is the answer that sends OnTriggerParallelBars to the drop and not to the slide.
bool Player::GetArmColliderOutParallelBarsRange(ParallelBars*) const { return false; }
void Player::OnEnterSlidingParallelBars(ParallelBars*) {}
void Player::UpdateOnSlidingParallelBars() {}
void Player::OnExitSlidingParallelBars() {}
void Player::OnParallelBarsDropBegan() {}
void Player::OnEnterSlidingWay(engine::Collider*) {}
void Player::UpdateOnSlidingWay(Vector3&) {}
void Player::OnExitSlideWay() {}
void Player::OnMovedAllWomenToChair() {}
void Player::SwapToVirtualCameraEndPoint2() {}
void Player::CreateEndPointEffect() {}
void Player::Victory() {}
// The co_return is what makes this a coroutine. With an empty body it would be an ordinary
// function that lacks its Routine return value.
engine::Routine Player::Delay() { co_return; }
void Player::Awake() {}
void Player::Start() {}
void Player::Update() {}
void Player::FixedUpdate() {}
void Player::OnDisable() {}
void Player::OnDestroy() {}
void Player::OnTriggerEnter(engine::Collider*) {}
void Player::OnTriggerStay(engine::Collider*) {}
void Player::OnCollisionEnter(const engine::Collision&) {}
void Player::OnCollisionStay(const engine::Collision&) {}
void Player::PlayEffect(const engine::AudioClip*) {}
void Player::PlayEffectClip(const std::shared_ptr<engine::AudioClip>&) {}
void Player::PauseVehicleIfAny() {}
void Player::StopAndDestroySource(engine::Ref<engine::AudioSource>&) {}
void Player::DispatchTrigger(engine::Collider*) {}
void Player::IgnoreContacts(const engine::Collision&) {}

// -- PlayerArm ----------------------------------------------------------------------------------
void PlayerArm::Reflect(engine::TypeBuilder<PlayerArm>& t) {
  // These five fields are exposed by name. The scale kept in m_scale is not among them, since
  // SetScale assigns it at run time.
  t.Field("m_foreArmScaleRange", &PlayerArm::m_foreArmScaleRange)
      .Field("m_itemWomanPivotOffset", &PlayerArm::m_itemWomanPivotOffset)
      .Field("m_side", &PlayerArm::m_side)
      .Field("m_womanLocalPositionReferenceParent1", &PlayerArm::m_womanLocalPositionReferenceParent1)
      .Field("m_womanLocalPositionReferenceParent2", &PlayerArm::m_womanLocalPositionReferenceParent2);
}
void PlayerArm::AddItemWoman(ItemWoman*) {}
// Null means the arm had nobody to give up, and the arm is left unchanged.
ItemWoman* PlayerArm::RemoveLastItemWoman() { return nullptr; }
void PlayerArm::DropOneItemWoman() {}
void PlayerArm::DropAllItemWomen() {}
bool PlayerArm::HasWoman(const ItemWoman*) const { return false; }
// Stores the value as given, with no clamping, and touches no transform.
void PlayerArm::SetScale(float value) { m_scale = value; }
void PlayerArm::RearrangeWithPositionReferences(const std::vector<Vector3>&) {}
// Level and index are the same number here, so index 4 gives level 4. Negative or too large
// indexes pass through unchecked.
int PlayerArm::GetWomanLevelIdWithIndex(int index) const { return index; }
void PlayerArm::OnPlayerMoveX(float) {}
Vector3 PlayerArm::GetContainerLocalPositionInit() const { return Vector3(0); }
void PlayerArm::Awake() {}
void PlayerArm::FixedUpdate() {}
void PlayerArm::OnDestroy() {}

// -- PlayerAnimator -----------------------------------------------------------------------------
int PlayerAnimator::s_stateFlagHash = engine::Animator::StringToHash("StateFlag");
// Like the hash above it, computed once during static initialisation, so the parameter name is not
// hashed again at each use.
int PlayerAnimator::s_hasWomanHash = engine::Animator::StringToHash("HasWoman");
void PlayerAnimator::Reflect(engine::TypeBuilder<PlayerAnimator>&) {}
// Reads back the number SetState stored last, not a value queried from an animator.
int PlayerAnimator::stateFlag() const { return fallbackState_; }
// Keeps the enum as its underlying integer, which is the form stateFlag() hands out.
void PlayerAnimator::SetState(PlayerStateFlag s) { fallbackState_ = static_cast<int>(s); }
void PlayerAnimator::SetHasWoman(bool) {}
void PlayerAnimator::SetCurrentAnimationTime(const char*, float) {}
void PlayerAnimator::Awake() {}

// -- effects ------------------------------------------------------------------------------------
void RotateAttackEffectAnimator::Reflect(engine::TypeBuilder<RotateAttackEffectAnimator>&) {}
// Reached through the "OnComplete" animation event set up in RegisterPlayerTypes, which passes the
// event's object parameter. Listeners are told only if that object is this very component, so a
// null parameter or one naming another component is ignored.
void RotateAttackEffectAnimator::OnComplete(engine::Component* o) {
  if (o == this) onCompleteEvent.Invoke();
}
void RotateAttackEffectAnimator::Start() {}
void RotateAttackEffect::Reflect(engine::TypeBuilder<RotateAttackEffect>& t) {
  t.Field("m_rotateAttackEffectAnimator", &RotateAttackEffect::m_rotateAttackEffectAnimator);
}
// Deactivates the whole object that carries the effect, not just this component. StartRotateAttack
// activates it again for the next attack.
void RotateAttackEffect::OnPlayComplete() { gameObject()->SetActive(false); }
void RotateAttackEffect::OnEnable() {}
void RotateAttackEffect::OnDisable() {}

}  // namespace game
