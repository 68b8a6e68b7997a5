// The character controller. It lives on "Level/Player" (a rigid body with gravity, a capsule body
// collider, the model with its PlayerAnimator and two PlayerArm children) and runs forward by
// itself along the track path under its feet once the start panel is tapped; the finger moves it
// sideways one to one in world units, held back at the land's edges.
//
// The behaviour is split by concern across player_*.cpp: state and running, steering and input,
// the downward probes, arms and women, contacts and death, vehicles and shield, terrain moves
// (jumps, bars, slide ways, springs), end area and victory.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "engine/physics/collision.h"
#include "framework/util/range.h"

namespace engine {
class AudioClip;
class AudioSource;
class Rigidbody;
class Collider;
class CapsuleCollider;
class BoxCollider;
class Camera;
class Template;
class VirtualCamera;
class SmoothPath;
}  // namespace engine

namespace game {

class Game;
class Level;
class Land;
class EndArea;
class EndAreaBlock;
class EndPoint;
class ParallelBars;
class SlideWay;
class ItemWoman;
class ItemShield;
class Man;
class PlayerArm;
class PlayerAnimator;
class RotateAttackEffect;
enum class PlayerStateFlag : int;

class Player : public engine::Component {
  ENGINE_COMPONENT(Player)
 public:
  // Bits of the state word m_flags (also used for m_pauseVehicleFlags): Flag::Runing, ...
  struct Flag {
    enum : int {
      None = 0,
      Starting = 1,
      Idleing = 2,
      Runing = 4,
      SlidingParallelBars = 8,
      OnGround = 16,
      OnMovedAllWomenToChair = 32,
      RotateAttacking = 64,
      Dead = 128,
      DisableUserInput = 256,
      OnEndArea = 512,
      HasShield = 1024,
      CrossingObstacle = 2048,
      SlidingWay = 4096,
      PressedScreenAndSlide = 8192,
      HasItemBall = 16384,
      HasItemSkate = 32768,
      HasItemCar = 65536,
      Jumping = 131072,
      StopMoving = 262144,
    };
  };
  static constexpr int VehicleFlags = Flag::HasItemBall | Flag::HasItemSkate | Flag::HasItemCar;  // 0x1C000

  enum class VehicleType : int { None = 0, Ball = 1, Skate = 2, Car = 4 };

  static constexpr float MoveForwardDefaultSpeed = 3;
  static constexpr float MoveForwardOnEndAreaSpeed = 5;
  static constexpr float SlidingParallelBarsSpeed = 5.26f;
  static constexpr float SlidingWaySpeed = 5.3f;
  static constexpr float UsingVehicleBallSpeed = 5.3f;
  static constexpr float UsingVehicleSkateSpeed = 5.3f;
  static constexpr float UsingVehicleCarSpeed = 5.3f;
  static constexpr float ArmScaleInit = 1;
  static float StartArmScale();  // ArmScaleInit, or the setting "player.armScale" when valid
  static constexpr float ArmScaleDelta = 0.5f;
  static const framework::RangeFloat ArmScaleRangeFloat;  // (1, 3)
  static constexpr int VehicleTimeSeconds = 15;
  static constexpr float ShieldTimeSeconds = 5;
  static constexpr float RotateAttackTimeSeconds = 1;
  static constexpr int TempBufferSize = 24;

  Player();
  ~Player() override;

  // -- serialized (the character template) ----------------------------------------------------
  engine::Vector3 m_capsuleColliderCeneterDefault{0, 0.6315765f, 0};
  engine::Vector3 m_capsuleColliderCeneterOnSlide{0, 0.8256624f, 0};
  float m_capsuleColliderHeightDefault = 1.221954f;
  float m_capsuleColliderHeightOnSlide = 0.8337827f;
  engine::Ref<engine::Transform> m_model;
  engine::AssetRef<engine::AudioClip> m_walkAudioClip;
  engine::AssetRef<engine::AudioClip> m_dieAudioClip;
  engine::AssetRef<engine::AudioClip> m_injureAudioClip;
  engine::AssetRef<engine::AudioClip> m_getItemWomanAudioClip;
  engine::AssetRef<engine::AudioClip> m_onGotVehicleItemAudioClip;
  engine::AssetRef<engine::AudioClip> m_rotateAttackAudioClip;
  engine::AssetRef<engine::AudioClip> m_usingCarAudioClip;
  engine::AssetRef<engine::AudioClip> m_usingSkateAudioClip;
  engine::AssetRef<engine::AudioClip> m_springJumpAudioClip;
  engine::AssetRef<engine::AudioClip> m_endPointEffectAudioClip;
  engine::Ref<RotateAttackEffect> m_rotateAttackEffect;
  engine::Ref<engine::Object> m_playerShieldEffect;
  engine::Ref<engine::Object> m_ballChild;
  engine::Ref<engine::Object> m_skateChild;
  engine::Ref<engine::Object> m_carChild;
  engine::Ref<engine::BoxCollider> m_armCollider;
  engine::Ref<engine::Object> m_sparkEffectLeft;
  engine::Ref<engine::Object> m_sparkEffectRight;
  engine::Ref<engine::Object> m_windEffect;
  engine::Ref<engine::VirtualCamera> m_virtualCameraDefault;
  engine::Ref<engine::VirtualCamera> m_virtualCameraEndPoint1;
  engine::Ref<engine::VirtualCamera> m_virtualCameraEndPoint2;
  engine::AssetRef<engine::Template> m_endPointEffectTemplate;
  // Sideways speed (units per second) of steering by keys (A/D, arrows) and a controller's stick.
  float m_keySteerSpeed = 4;

  // The layer of the arm box: it meets only colliders of its own layer (the bars' sensors).
  static constexpr const char* ArmLayerName = "PlayerArm";

  // -- runtime state ---------------------------------------------------------------------------
  engine::Event<float> onMoveXEvent;  // sideways world-X displacement applied by steering this step
  std::array<engine::Collider*, TempBufferSize> m_tempColliders{};
  std::array<engine::RaycastHit, TempBufferSize> m_tempRaycastHits{};
  engine::Ref<PlayerArm> m_leftArm, m_rightArm;
  engine::Ref<PlayerAnimator> m_playerAnimator;
  engine::Ref<engine::Rigidbody> m_rigidbody;
  engine::Ref<engine::CapsuleCollider> m_capsuleCollider;
  int m_flags = Flag::None;
  int m_pauseVehicleFlags = 0;
  bool m_lastFrameOnGround = false;
  engine::Ref<Level> m_level;
  engine::Ref<Game> m_game;
  engine::Ref<engine::Camera> m_cameraMain;
  engine::Vector3 m_positionInit{0};
  float m_armScale = ArmScaleInit;
  float m_timeOnStartRun = 0;
  float m_slideScreenX = 0;
  engine::Vector3 m_lastPosition{0};
  engine::Vector3 m_velocity{0};
  engine::Ref<engine::Transform> m_transform;
  engine::Ref<engine::AudioSource> m_walkAudioSource;
  float m_distanceInputPointX = 0;
  engine::Ref<Land> m_currentLand;
  engine::Ref<EndArea> m_endArea;
  // contacts
  int m_lastAddItemWomanFrameCount = -1;
  int m_lastInjureFrameCount = -1;
  engine::Ref<engine::Collider> m_lastInjureOtherCollider;
  engine::Ref<Man> m_lastHitMan;
  int m_lastHitGearGroupID = 0;
  // vehicles
  int m_vehicleTimeSeconds = 0;
  engine::Ref<engine::AudioSource> m_rotateAttackAudioSource;
  engine::Ref<engine::AudioSource> m_usingCarAudioSource;
  engine::Ref<engine::AudioSource> m_usingSkateAudioSource;
  // terrain
  engine::Ref<ParallelBars> m_slidingParallelBars;
  engine::Ref<SlideWay> m_currentSlidingWay;
  float m_lastJumpFixedTime = -1;
  // look: the arm box's width at arm scale 1, squash and stretch of the model
  float m_armColliderWidthInit = -1;
  static constexpr float ArmColliderWidthPerScale = 0.78f;
  float m_pulseAmount = 0;
  float m_pulseTime = 1;
  // The model's height offset while it catches up with the body put onto the bars (0 once there).
  float m_hangRise = 0;

  static void Reflect(engine::TypeBuilder<Player>& t);

  // -- properties ------------------------------------------------------------------------------
  bool HasFlag(int f) const { return (m_flags & f) != 0; }
  void SetFlag(int f) { m_flags |= f; }
  void ClearFlag(int f) { m_flags &= ~f; }
  int flags() const { return m_flags; }
  const engine::Vector3& velocity() const { return m_velocity; }
  bool isIdleing() const { return HasFlag(Flag::Idleing); }
  bool isStarting() const { return HasFlag(Flag::Starting); }
  bool isRuning() const { return HasFlag(Flag::Runing); }
  bool isRotateAttacking() const { return HasFlag(Flag::RotateAttacking); }
  bool isParallelBarsSliding() const { return HasFlag(Flag::SlidingParallelBars); }
  bool isCrossingObstacle() const { return HasFlag(Flag::CrossingObstacle); }
  bool isOnEndArea() const { return HasFlag(Flag::OnEndArea); }
  bool isDead() const { return HasFlag(Flag::Dead); }
  bool hasShield() const { return HasFlag(Flag::HasShield); }
  const engine::Vector3& positionInit() const { return m_positionInit; }
  engine::Vector3 modelEulerAngles() const;
  bool hasAnyVehicle() const { return HasFlag(VehicleFlags); }
  bool hasBall() const { return HasFlag(Flag::HasItemBall); }
  bool hasSkate() const { return HasFlag(Flag::HasItemSkate); }
  bool hasCar() const { return HasFlag(Flag::HasItemCar); }
  int itemWomanCount() const;
  float armScale() const { return m_armScale; }
  int vehicleTimeSeconds() const { return m_vehicleTimeSeconds; }
  int pauseVehicleFlags() const { return m_pauseVehicleFlags; }
  PlayerArm* leftArm() const;
  PlayerArm* rightArm() const;
  PlayerAnimator* playerAnimator() const;
  engine::Rigidbody* rigidbody() const;
  engine::CapsuleCollider* capsuleCollider() const;
  Land* currentLand() const;

  // -- state and running (player.cpp) ----------------------------------------------------------
  void StartRun();
  void Idle();
  void Run();
  void UpdateRotationToPath(engine::SmoothPath* path, float t);
  void UpdateOnRuning(engine::Vector3& velocity);
  void UpdateDetectionDropOutWorld();
  void CheckPlayRuningAudioUpdate();
  void SetVelocityXZToZero();
  void SetModelLocalY(float y);
  void OnEnterEndArea();
  void CheckOnGround(const engine::Collision& collision);
  void OnDropGround(const engine::Collision& collision);
  // The animation state through the animator (Dance when there is none).
  void SetAnimationState(PlayerStateFlag s);
  PlayerStateFlag animationState() const;

  // -- steering and input (player_steering.cpp) ------------------------------------------------
  void SlideScreenTranslate(engine::Vector3 transition);
  engine::Vector3 GetInputRelative() const;
  void CheckInput();
  bool GetLeftOrRightCliff(engine::Vector3& transition, engine::SmoothPath* path, Land* land);
  bool GetOrientationCliff(engine::Vector3& transition, float distanceDelta);
  static float GetLandHalfWidth(const Land* land);

  // -- downward probes (player_probes.cpp) -----------------------------------------------------
  engine::SmoothPath* GetFootTrackPath();
  engine::Quaternion GetTrackPathRotationWithWorldPos(engine::SmoothPath* path, const engine::Vector3& worldPos) const;
  Land* GetFootLand(bool isInfinityCastRay, float multipleX);
  bool GetFootOnEndArea(bool isInfinityCastRay, float multipleX);
  bool GetFootHasSlideWay();
  EndAreaBlock* GetFootMaxMultiplierBlock();

  // -- arms and women (player_arms.cpp) --------------------------------------------------------
  void OnTriggerItemWoman(ItemWoman* itemWoman);
  void AddItemWomanToArm(ItemWoman* itemWoman);
  ItemWoman* RemoveLastItemWomanFromArm();
  void SetArmScale(float scaleValue);
  void DropOneItemWoman(engine::Collider* other);

  // -- contacts and death (player_contacts.cpp) ------------------------------------------------
  void Injure(engine::Collider* other);
  void EnterStopMovingLittleTime();
  void OnEndStopMovingLittleTime();
  void EndStopMovingLittleTime();
  void Die();
  void CrossObstacle(float velocityUp);
  void OnTriggerWallEdge(engine::Collider* other);

  // -- vehicles, shield, rotate attack (player_vehicles.cpp) -----------------------------------
  void OnGotVehicle(VehicleType vehicleType);
  void StartVehicleTimer(int timeSeconds);
  void OnVehicleTimer();
  void StopVehicleTimer(bool clearPauseFlags);
  void PauseVehicleTimer();
  void ResumeVehicleTimer();
  void ActiveVehicleChild(VehicleType vehicleType);
  void UpdateWhenUsingVehicle(engine::Vector3& velocity);
  void CheckFootHasSpecialLandPauseVehicleTimer();
  void OnGotItemShield(ItemShield* itemShield);
  void OnShieldTimeup();
  void ClearShield();
  void StartRotateAttack();
  void OnRotateAttackTimeup();
  void EndRotateAttack(bool allowRun);

  // -- terrain moves (player_terrain.cpp) ------------------------------------------------------
  void Jump(float velocityUp, bool isPlayJumpUpClip, bool isPlayJumpUpClipFormZeroTime, bool upLeaveGround,
            bool isPlaySpringUpAudio);
  void OnTriggerSpring(engine::Collider* other);
  void OnCollisionSpringBed(engine::Collider* other);
  void OnTriggerParallelBars(engine::Collider* other);
  bool GetArmColliderOutParallelBarsRange(ParallelBars* parallelBars) const;
  void OnEnterSlidingParallelBars(ParallelBars* parallelBars);
  void UpdateOnSlidingParallelBars();
  void OnExitSlidingParallelBars();
  void OnParallelBarsDropBegan();
  void OnEnterSlidingWay(engine::Collider* slideWayCollider);
  void UpdateOnSlidingWay(engine::Vector3& velocity);
  void OnExitSlideWay();

  // -- end area and victory (player_victory.cpp) -----------------------------------------------
  void OnMovedAllWomenToChair();
  void SwapToVirtualCameraEndPoint2();
  void CreateEndPointEffect();
  void Victory();
  engine::Routine Delay();

  // -- engine hooks ----------------------------------------------------------------------------
  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerStay(engine::Collider* other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;

 private:
  void PlayEffectClip(const engine::AssetRef<engine::AudioClip>& clip);
  void SteerByKeysAndStick();
  // Squash (amount > 0: wider and lower) or stretch (< 0) of the model for a moment.
  void PulseModel(float amount);
  void UpdatePulse(float dt);
  void UpdateHangRise();
  EndPoint* EndAreaEndPoint() const;
  engine::Bounds BodyBounds() const;
  // A solid collider (not the character's own) within 0.1 under the feet.
  bool HasGroundBelow();
  static float ClampedClosestPoint(const engine::SmoothPath* path, const engine::Vector3& worldPos);
  int SweepDown(const engine::Vector3& center, const engine::Vector3& halfExtents, const engine::Quaternion& rotation,
                float distance);
  void PauseVehicleIfAny();
  void StopAndDestroySource(engine::Ref<engine::AudioSource>& source);
  void DispatchTrigger(engine::Collider* other);
  void IgnoreContacts(const engine::Collision& collision);
  bool IsProtected() const { return HasFlag(Flag::HasShield) || HasFlag(Flag::HasItemCar); }
};

}  // namespace game
