// The camera-rig module: the CameraRigSystem updates virtual cameras and brains in the
// after-frame phase (CameraRig slot, after the components' LateUpdate calls).
#pragma once

#include <vector>

#include "engine/core/engine.h"

namespace engine {

class VirtualCamera;
class CameraBrain;

class CameraRigSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::CameraRig;
  explicit CameraRigSystem(Engine& engine);
  ~CameraRigSystem() override;
  CameraRigSystem(const CameraRigSystem&) = delete;
  CameraRigSystem& operator=(const CameraRigSystem&) = delete;

  void LateUpdate(float dt) override;
  static CameraRigSystem* Current();

  // The live virtual camera (highest priority, most recently enabled on a tie); null when none.
  VirtualCamera* LiveCamera() const;


 private:
  Engine& engine_;
};

void RegisterCameraRigTypes();

}  // namespace engine
