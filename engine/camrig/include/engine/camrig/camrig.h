// Virtual cameras and the brain that drives the real camera from them.
//
// Rules:
//   - The live virtual camera is the active and enabled one with the highest priority; among
//     equal priorities the most recently enabled wins.
//   - A change of live camera blends the real camera's pose and field of view from the previous
//     one's (which keeps updating while it is active; otherwise its last state holds) to the new
//     one's, ease-in-out over the brain's blend time (2 s by default). A change during a blend
//     starts the new blend from the current blended pose. The first live camera cuts in.
//   - Each virtual camera computes its state in the after-frame phase (after LateUpdate calls):
//     body — its position follows `follow` at `followOffset` (in the target's frame without its
//     pitch and roll by default; see BindingMode), each axis damped toward the goal, reaching 99%
//     in `damping` seconds (0: rigid); aim — with `lookAt` it turns to look at the target's point
//     plus `lookAtOffset`, damped by `aimDamping` seconds; with no target it keeps its own pose.
//     A virtual camera's own transform holds its state.
//   - UpdateCameraState(worldUp, deltaTime): compute the state now and snap to it, without
//     damping, with worldUp as the up direction (deltaTime is accepted for callers that pass a
//     time step; the snap does not depend on it). UpdateCameraStateNow() is the same with +Y up.
//   - The brain (a component on the real camera's object) writes its object's Transform and the
//     field of view of the render module's Camera component on that object (found by type name
//     "Camera" and its field "fieldOfView"; absent, only the transform is driven).
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine {

struct CameraState {
  Vector3 position{0};
  Quaternion rotation{1, 0, 0, 0};
  float fieldOfView = 60;
};

class VirtualCamera : public Component {
  ENGINE_COMPONENT(VirtualCamera)
 public:
  enum class BindingMode : uint8_t {
    LockToTargetWithWorldUp,  // offset turns with the target's heading only
    LockToTarget,             // offset turns with the target's full rotation
    WorldSpace,               // offset in world axes
  };

  int priority = 10;
  Ref<Transform> follow;
  Ref<Transform> lookAt;
  Vector3 followOffset{0, 6, -7};
  BindingMode bindingMode = BindingMode::LockToTargetWithWorldUp;
  Vector3 damping{1, 1, 1};     // seconds per axis of the binding frame
  Vector3 lookAtOffset{0};      // in the look-at target's frame
  float aimDamping = 0.5f;      // seconds
  float fieldOfView = 60;

  static void Reflect(TypeBuilder<VirtualCamera>& t);
  bool OnValidate() override;

  int getPriority() const { return priority; }
  void setPriority(int p) { priority = p; }
  uint64_t activationOrder() const { return activation_; }
  bool isLive() const;
  const CameraState& state() const { return state_; }

  void UpdateCameraState(const Vector3& worldUp, float deltaTime);
  void UpdateCameraStateNow() { UpdateCameraState(Vec3::up, 0); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class CameraRigSystem;
  // One step of the rig: damped by dt, or a snap.
  void Compute(const Vector3& worldUp, float dt, bool snap);
  CameraState state_;
  uint64_t activation_ = 0;
  bool hasState_ = false;   // the first update snaps
};

class CameraBrain : public Component {
  ENGINE_COMPONENT(CameraBrain)
 public:
  float defaultBlend = 2;  // seconds; 0 cuts

  static void Reflect(TypeBuilder<CameraBrain>& t);

  VirtualCamera* ActiveVirtualCamera() const { return live_.get(); }
  bool IsBlending() const { return blending_; }
  // 0..1 through the current blend (linear time; the pose uses ease-in-out of it); 1 when not blending.
  float blendProgress() const { return blending_ && blendDuration_ > 0 ? blendElapsed_ / blendDuration_ : 1.0f; }
  const CameraState& state() const { return state_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class CameraRigSystem;
  void Step(float dt, VirtualCamera* live);
  void Apply();

  Ref<VirtualCamera> live_, from_;
  CameraState fromState_, state_;
  bool blending_ = false;
  float blendElapsed_ = 0, blendDuration_ = 0;
  bool hasLive_ = false;
};

}  // namespace engine
