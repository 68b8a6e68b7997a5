// SimplePendulum: swings a target object like a simple pendulum in the world x-y plane about an
// origin point, integrated by the component itself (one classical fourth-order Runge-Kutta step
// per physics step, no damping), not by the physics engine.
//
// Angle theta is measured from straight down (0: the bob directly below the origin), positive
// toward +x. The equation is theta'' = (gravity / length) x sin(theta); with the default negative
// gravity it restores. The target's z stays where it is.
//
// Rules:
//   - Init() runs once per enabling: origin from m_origin (when set), step = the fixed physics
//     step, length and angle from the current target position, w = 0. Disabling clears it, so a
//     re-enabled pendulum restarts from rest at its current angle.
//   - With m_origin set the origin follows that object (from the step after it moved);
//     SetOrigin is then refused with an error.
//   - Reverse(damping) bounces: w = -clamp01(damping) x w.
#pragma once

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace framework {

class SimplePendulum : public engine::Component {
  ENGINE_COMPONENT(SimplePendulum)
 public:
  static constexpr float HalfPi = 1.5707964f;

  float gravity = -9.81f;
  engine::Ref<engine::Transform> m_origin;  // optional pivot object
  engine::Ref<engine::Transform> target;    // the bob
  bool isUpdateTargetRotation = false;
  float m_deltaTime = 0.02f;
  float m_currentAngle = 0.0f;  // radians, from straight down
  bool m_isPause = false;
  bool m_isInited = false;
  engine::Vector2 m_velocity{0.0f};        // the bob's displacement over the last step
  engine::Vector2 m_originPosition{0.0f};  // origin x, y

  float length() const { return length_; }
  void setLength(float v) { length_ = v; }
  float w() const { return w_; }
  void setW(float v) { w_ = v; }
  float eulerAngle() const { return (m_currentAngle - HalfPi) * 57.29578f; }
  const engine::Vector2& velocity() const { return m_velocity; }
  static float LocalAngleToWorld(float a) { return a - HalfPi; }
  static float WorldAngleToLocal(float a) { return a + HalfPi; }

  void Init();
  void SetOrigin(float x, float y);
  void SetCurrentAngle(float angleRadian);
  void UpdateTargetPosition();
  void UpdateTargetRotation();
  void SetPause(bool value) { m_isPause = value; }
  void Reverse(float damping);

  void FixedUpdate() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<SimplePendulum>& t);

 private:
  float length_ = 0.0f;
  float w_ = 0.0f;
};

}  // namespace framework
