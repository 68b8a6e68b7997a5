// Player: squash and stretch of the model (on picking up a woman, on jumping, on landing), and
// the model catching up with the body on the bars.
#include <algorithm>
#include <cmath>

#include "game/player/player.h"

namespace game {

namespace {
constexpr float PulseSeconds = 0.28f;
}

void Player::PulseModel(float amount) {
  m_pulseAmount = amount;
  m_pulseTime = 0;
}

void Player::UpdatePulse(float dt) {
  engine::Transform* m = m_model.get();
  if (!m || m_pulseTime >= PulseSeconds) return;
  m_pulseTime += dt;
  float k = m_pulseTime >= PulseSeconds ? 0.0f : std::sin(3.14159265f * m_pulseTime / PulseSeconds);
  float a = m_pulseAmount * k;
  // Volume is kept roughly: what is lost in height goes to width.
  m->setLocalScale({1 + a * 0.5f, 1 - a, 1 + a * 0.5f});
}

// Catching the bars puts the body at its hanging height at once; the model follows within a few
// steps, so the character is seen to pull itself up (or drop) onto the bars instead of jumping.
void Player::UpdateHangRise() {
  if (m_hangRise == 0) return;
  float step = std::max(std::fabs(m_hangRise) * 0.35f, 0.03f);
  m_hangRise = std::fabs(m_hangRise) <= step ? 0.0f : m_hangRise - std::copysign(step, m_hangRise);
  SetModelLocalY(m_hangRise);
}

}  // namespace game
