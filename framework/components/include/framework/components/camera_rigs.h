// Camera rigs.
//
//   CameraFollow         keeps the camera at an offset from a target, smoothed and clamped, and
//                        moves it to a free viewpoint when an obstacle hides the target
//   CameraHandle         orbit (one finger / left mouse), zoom (pinch / wheel) and pan (two
//                        fingers / right mouse) around a pivot
//   ManualRotateCameraY  turns the camera about the vertical through a target by a horizontal drag
//   CameraUtil           where a screen point's ray meets a plane
#pragma once

#include <array>
#include <optional>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "engine/physics/physics.h"

namespace engine {
class Camera;
}

namespace framework {

class CameraFollow : public engine::Component {
  ENGINE_COMPONENT(CameraFollow)
 public:
  enum class PositionMode {
    Top, TopLeftForward, TopForward, TopRightForward, TopRight, TopRightBack, TopBack, TopLeftBack, TopLeft,
    LeftForward, Forward, RightForward, Right, RightBack, Back, LeftBack, Left,
    Bottom, BottomLeftForward, BottomForward, BottomRightForward, BottomRight, BottomRightBack, BottomBack,
    BottomLeftBack, BottomLeft,
  };
  // Candidate directions of the obstacle escape, by PositionMode (not normalised).
  static const std::array<engine::Vector3, 26> s_positionModeVerties;

  struct RangeFloat {
    engine::Vector3 min{-INFINITY, -INFINITY, -INFINITY};
    engine::Vector3 max{INFINITY, INFINITY, INFINITY};
    static void Reflect(engine::StructBuilder<RangeFloat>& b) { b.Field("min", &RangeFloat::min).Field("max", &RangeFloat::max); }
  };
  struct AdvancedOptions {
    bool updateCameraEveryPhysicsStep = false;
    bool updateCameraEveryFrame = false;
    bool updateCameraAfterFrame = true;
    bool isLookToTargetOnStart = false;
    bool isLookTargetRotation = false;
    RangeFloat positionRange;
    bool isLockEulerAngleX = false;
    float lockEulerValueX = 0;
    bool isLockEulerAngleY = false;
    float lockEulerValueY = 0;
    bool isLockEulerAngleZ = false;
    float lockEulerValueZ = 0;
    bool isCheckCrossObs = true;
    uint32_t obsLayerMask = engine::Physics::AllLayers;
    static void Reflect(engine::StructBuilder<AdvancedOptions>& b);
  };

  float smoothing = 6;
  engine::Ref<engine::Transform> targetTransform;
  engine::Vector3 originPositionNormalized{0.2f, 0.68f, -1};
  float distance = 4;
  AdvancedOptions advancedOptions;

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void LateUpdate() override;
  void UpdateCamera(bool check, bool smooth);
  // The goal, or the first free point toward the escape directions when `goal` cannot see the target.
  engine::Vector3 EscapeObstacle(const engine::Vector3& goal) const;
  bool IsBlocked(const engine::Vector3& p) const;
  static void Reflect(engine::TypeBuilder<CameraFollow>& t);
};

class CameraHandle : public engine::Component {
  ENGINE_COMPONENT(CameraHandle)
 public:
  engine::Ref<engine::Transform> pivotTransform;
  int verticalAngleMin = 10;
  int verticalAngleMax = 60;
  float scrollWheelMultiple = 10;
  float fieldOfViewMin = 10;
  float fieldOfViewMax = 100;
  float fieldOfViewMultiple = 0.1f;

  engine::Event<engine::Vector3> onTranslateEvent;
  engine::Event<float, float> onPreRotateEvent;
  engine::Event<float, float> onRotateEvent;
  engine::Event<float> onZoomEvent;

  void Awake() override;
  void Update() override;
  void Rotate(float h, float v);
  void Zoom(float velocity);
  void Pan(const engine::Vector3& velocity);
  static void Reflect(engine::TypeBuilder<CameraHandle>& t);

 private:
  void FirstRotation(float h, float v);
  engine::Ref<engine::Camera> m_camera;
  float m_oldDistance = 0;
  bool m_isRotateBegin = false;
  bool m_isPointerOverUIOnBegan0 = false;
  bool m_isPointerOverUIOnBegan1 = false;
  bool m_isMouseOverUIOnBegan = false;
};

class ManualRotateCameraY : public engine::Component {
  ENGINE_COMPONENT(ManualRotateCameraY)
 public:
  enum class ActiveArea { FullScreen = 0, RightScreen = 1, LeftScreen = 2 };
  struct AdvancedOptions {
    engine::Ref<engine::Transform> targetTransformFollowRotation;
    bool isApplyToDriftCamera = true;
    ActiveArea activeArea = ActiveArea::FullScreen;
    static void Reflect(engine::StructBuilder<AdvancedOptions>& b);
  };
  engine::Ref<engine::Transform> targetTransform;
  AdvancedOptions advancedOptions;
  engine::Event<float> onPreRotateEvent;
  engine::Event<float> onRotateEvent;

  void Start() override;
  void Update() override;
  void Rotate(float h);
  bool InActiveArea(const engine::Vector2& screenPoint) const;
  static void Reflect(engine::TypeBuilder<ManualRotateCameraY>& t);

 private:
  void FirstRotation(float h);
  engine::Ref<engine::Camera> m_camera;
  engine::Ref<CameraFollow> m_cameraFollow;
  bool m_isRotateBegin = false;
  bool m_isMouseOverUIOnBegan = false;
  int m_touchFingerId = -1;
};

class CameraUtil {
 public:
  static constexpr const char* NoHitMessage = "射线没有穿过平面，即射线与平面平行或射线方向与平面相反。";
  // The meeting point, or nothing (with the error above in the log) when the ray misses the plane.
  static std::optional<engine::Vector3> GetScreenRayCastToPlanePoint(const engine::Vector3& screenPoint,
                                                                     const engine::Camera& camera,
                                                                     const engine::Plane& plane);
};

}  // namespace framework

ENGINE_ENUM_NAMES(framework::ManualRotateCameraY::ActiveArea, false, {{"FullScreen", 0}, {"RightScreen", 1}, {"LeftScreen", 2}})
