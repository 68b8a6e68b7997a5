/*
 * Swings a target around an origin in the XY plane by integrating a pendulum equation once per
 * fixed step. Init measures the rod length and the starting angle from where the target stands,
 * and stepping then updates angle, angular speed and position together. Disabling the component
 * clears the initialised flag, so the next step after it is enabled again measures afresh and
 * starts from rest.
 */
#include "framework/components/simple_pendulum.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace framework {

void SimplePendulum::Reflect(engine::TypeBuilder<SimplePendulum>& t) {
  t.Field("gravity", &SimplePendulum::gravity)
      .Field("m_origin", &SimplePendulum::m_origin)
      .Field("target", &SimplePendulum::target)
      .Field("isUpdateTargetRotation", &SimplePendulum::isUpdateTargetRotation)
      .Field("m_currentAngle", &SimplePendulum::m_currentAngle)
      .Field("m_isPause", &SimplePendulum::m_isPause);
}

void SimplePendulum::Init() {
  if (m_isInited) return;
  engine::Transform* bob = target.get();
  if (!bob) {
    engine::Log::Error("SimplePendulum {}: target is not set", gameObject()->path());
    return;
  }
  m_isInited = true;
  if (engine::Transform* o = m_origin.get()) {
    engine::Vector3 p = o->position();
    m_originPosition = {p.x, p.y};
  }
  m_deltaTime = engine::Time::fixedDeltaTime();
  engine::Vector3 b = bob->position();
  engine::Vector2 d{b.x - m_originPosition.x, b.y - m_originPosition.y};
  length_ = std::sqrt(d.x * d.x + d.y * d.y);
  w_ = 0.0f;
  // Adding a quarter turn makes 0 mean straight down: a bob below the origin has atan2 = -pi/2,
  // which becomes 0, and one to the right becomes pi/2.
  m_currentAngle = std::atan2(d.y, d.x) + HalfPi;
}

void SimplePendulum::SetOrigin(float x, float y) {
  // FixedUpdate copies the position of m_origin over m_originPosition, so a value set here would
  // be lost on the next step.
  if (m_origin.get()) {
    engine::Log::Error("m_origin 非 null 时，不能使用此方法，请直接设置 m_origin 的位置");
    return;
  }
  m_originPosition = {x, y};
}

// The angle is measured from the positive X axis, so -pi/2 hangs straight down.
// UpdateTargetPosition places the bob but also advances the swing by one step.
void SimplePendulum::SetCurrentAngle(float angleRadian) {
  Init();
  m_currentAngle = angleRadian + HalfPi;
  UpdateTargetPosition();
}

void SimplePendulum::UpdateTargetPosition() {
  engine::Transform* bob = target.get();
  if (!bob || length_ <= 0.0f) return;
  // A negative gravity pulls the bob back toward angle 0, since the acceleration is k *
  // sin(angle). The zero-length check above protects this division.
  const float k = gravity / length_;
  const float h = m_deltaTime;
  const float th = m_currentAngle;
  // Classic fourth-order Runge-Kutta: the t slopes belong to the angle and the w slopes to the
  // angular speed. They are sampled at the start, twice at the middle and at the end of the step,
  // then weighted 1, 2, 2, 1.
  const float k1t = w_, k1w = k * std::sin(th);
  const float k2t = w_ + k1w * h * 0.5f, k2w = k * std::sin(th + k1t * h * 0.5f);
  const float k3t = w_ + k2w * h * 0.5f, k3w = k * std::sin(th + k2t * h * 0.5f);
  const float k4t = w_ + k3w * h, k4w = k * std::sin(th + k3t * h);
  m_currentAngle += h * (k1t + 2.0f * k2t + 2.0f * k3t + k4t) / 6.0f;
  w_ += h * (k1w + 2.0f * k2w + 2.0f * k3w + k4w) / 6.0f;

  engine::Vector3 old = bob->position();
  engine::Vector3 p{m_originPosition.x + length_ * std::sin(m_currentAngle),
                    m_originPosition.y - length_ * std::cos(m_currentAngle), old.z};
  // Displacement per step, not per second.
  m_velocity = {p.x - old.x, p.y - old.y};
  bob->setPosition(p);
}

void SimplePendulum::UpdateTargetRotation() {
  engine::Transform* bob = target.get();
  if (!bob) return;
  engine::Vector3 b = bob->position();
  float z = std::atan2(b.y - m_originPosition.y, b.x - m_originPosition.x) * engine::Mathf::Rad2Deg;
  engine::Vector3 e = bob->eulerAngles();
  bob->setEulerAngles({e.x, e.y, z});
}

// The factor is the share of speed that is kept: an angular speed of 2 with damping 0.5 becomes
// -1, and 0 stops the bob.
void SimplePendulum::Reverse(float damping) { w_ = -engine::Mathf::Clamp01(damping) * w_; }

void SimplePendulum::FixedUpdate() {
  if (m_isPause) return;
  if (!m_isInited) Init();
  if (!m_isInited) return;
  UpdateTargetPosition();
  // Read after the bob has moved, so a shifted origin affects its position from the next step on.
  // The rod length stays as Init measured it.
  if (engine::Transform* o = m_origin.get()) {
    engine::Vector3 p = o->position();
    m_originPosition = {p.x, p.y};
  }
  if (isUpdateTargetRotation) UpdateTargetRotation();
}

void SimplePendulum::OnDisable() { m_isInited = false; }

}  // namespace framework
