// Player: reading the finger, steering with the edge limits, keys and stick.
#include <cmath>
#include <limits>

#include "engine/camrig/path.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "framework/app/input_util.h"
#include "game/generation/land.h"
#include "game/player/player.h"
#include "player_internal.h"

namespace game {

using engine::Vector3;
using namespace player_detail;

void Player::Update() { CheckInput(); }

// Finds the point under the finger on a plane through the player that faces the camera, and
// returns its offset from the player. Without a camera the offset is zero.
Vector3 Player::GetInputRelative() const {
  engine::Camera* cam = m_cameraMain.get();
  Vector3 pos = transform()->position();
  if (!cam) return Vector3(0);
  engine::Transform* ct = cam->transform();
  engine::Plane plane(-ct->forward(), pos);
  // ScreenToWorldPoint needs a depth, and this is the camera's distance to that plane. Another
  // depth would make the offset grow or shrink with perspective.
  float d = std::fabs(plane.GetDistanceToPoint(ct->position()));
  Vector3 screen = PrimaryPosition();
  Vector3 p = cam->ScreenToWorldPoint({screen.x, screen.y, d});
  return p - pos;
}

// Only records what the finger does, without moving the player here. PressedScreenAndSlide is set
// while the pointer is held and moving, and SteerByKeysAndStick gives way to it.
void Player::CheckInput() {
  if (HasFlag(Flag::DisableUserInput) || HasFlag(Flag::OnMovedAllWomenToChair)) return;
  // A full-screen ad or the host's dialog covers the game: nothing under it is steered.
  if (engine::Input::pointerCaptured()) {
    // Cleared here so that a slide in progress when the pointer is captured does not stay marked
    // as active.
    ClearFlag(Flag::PressedScreenAndSlide);
    return;
  }
  if (framework::InputUtil::IsPointerOverUI(0)) return;
  // The general slide value comes first, and finger 0 replaces it on a touch device, so other
  // fingers do not steer. With no finger 0 the first value stays.
  m_slideScreenX = framework::InputUtil::GetSlideScreenDeltaPosition().x;
  if (engine::Input::touchSupported())
    for (int i = 0; i < engine::Input::touchCount(); ++i)
      if (engine::Touch t = engine::Input::GetTouch(i); t.fingerId == 0) m_slideScreenX = t.deltaPosition.x * 0.1f;
  if (PrimaryDown()) m_distanceInputPointX = GetInputRelative().x;
  if (PrimaryHeld()) {
    // Practically any nonzero movement counts as sliding. While the finger rests, the stored
    // offset is refreshed, so the next slide starts from where the finger is now.
    if (std::fabs(m_slideScreenX) > std::numeric_limits<float>::denorm_min()) {
      SetFlag(Flag::PressedScreenAndSlide);
    } else {
      m_distanceInputPointX = GetInputRelative().x;
      ClearFlag(Flag::PressedScreenAndSlide);
    }
  } else {
    ClearFlag(Flag::PressedScreenAndSlide);
  }
}

void Player::SteerByKeysAndStick() {
  if (HasFlag(Flag::DisableUserInput) || engine::Input::pointerCaptured()) return;
  // A finger or a held button steers one to one; keys then stay out of its way.
  if (HasFlag(Flag::PressedScreenAndSlide)) return;
  float axis = engine::Input::GetAxisRaw("Horizontal");
  if (std::fabs(axis) < 0.001f) return;
  axis = std::clamp(axis, -1.0f, 1.0f);
  engine::Camera* cam = m_cameraMain.get();
  // Steering follows the camera's right, so pressing right moves right on screen. The vertical
  // part is dropped below to keep the step level, and the frame time makes the speed independent
  // of frame rate.
  Vector3 right = cam ? cam->transform()->right() : transform()->right();
  Vector3 o = right * (axis * m_keySteerSpeed * engine::Time::deltaTime());
  SlideScreenTranslate({o.x, 0, o.z});
}

void Player::SlideScreenTranslate(Vector3 transition) {
  // On the ground: the physics step reported a ground contact, or, since a resting contact can
  // drop out for a step, a solid surface lies right under the feet.
  bool grounded = HasFlag(Flag::OnGround) || HasGroundBelow();
  // Edges limit the step only on the ground and off slides; in the air the player may drift past
  // them. With a track path the limit is a width around it, otherwise a probe for ground ahead.
  if (grounded && !HasFlag(Flag::SlidingWay) && glm::length(transition) > 0.001f) {
    if (engine::SmoothPath* path = GetFootTrackPath()) {
      GetLeftOrRightCliff(transition, path, InParents<Land>(path->gameObject()));
    } else {
      GetOrientationCliff(transition, std::fabs(transition.x));
    }
  }
  // Sent after the limits have shortened the step in place, so the arms sway with the real
  // movement: a step stopped at an edge arrives as 0 and counts as standing still.
  onMoveXEvent.Invoke(transition.x);
  transform()->Translate(transition, engine::Space::World);
}

// Narrow lands allow 0.3 to each side of the path and the rest 1.6. A path with no land above it
// also gets 1.6.
float Player::GetLandHalfWidth(const Land* land) {
  if (land && HasAny(land->landType(), LandType::C_1 | LandType::C_2 | LandType::C_3)) return 0.3f;
  return 1.6f;
}

// Shortens a step that would end farther from the path than the half width, and returns whether it
// did. Heights are ignored throughout.
bool Player::GetLeftOrRightCliff(Vector3& transition, engine::SmoothPath* path, Land* land) {
  float s = transition.x > 0 ? 1.0f : (transition.x < 0 ? -1.0f : 0.0f);
  if (s == 0 || !path) return false;
  Vector3 me = transform()->position();
  float u = ClampedClosestPoint(path, me);
  Vector3 p = path->EvaluatePosition(u);
  Vector3 q = Vector3(me.x, 0, me.z) + transition;
  float h = GetLandHalfWidth(land);
  auto flat = [](Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); };
  if (flat(p, q) <= h) return false;
  Vector3 fwd = transform()->forward();
  fwd.y = 0;
  Vector3 d(q.x - p.x, 0, q.z - p.z);
  float crossY = fwd.z * d.x - fwd.x * d.z;  // y of cross(fwd, d)
  float side = crossY > 0 ? 1.0f : (crossY < 0 ? -1.0f : 0.0f);
  // Only outward steps are limited, so a player already past the edge can still steer back. With
  // forward along +z, a target right of the path gives side 1, which matches a step to the right.
  if (side != s) return false;
  float len = glm::length(transition);
  Vector3 dir = len > 0 ? transition / len : Vector3(0);
  // What is left is the room up to the edge: at 1.5 from the path with a half width of 1.6, a step
  // of 0.3 becomes 0.1. At 1.7 the room is -0.1, which moves the player back inward.
  transition = dir * (h - flat(p, me));
  return true;
}

// Used where no path is found. It looks for solid ground ahead of the step and cancels the whole
// step if there is none, rather than shortening it.
bool Player::GetOrientationCliff(Vector3& transition, float distanceDelta) {
  float len = glm::length(transition);
  if (len <= 0) return false;
  Vector3 dir = transition / len;
  float extX = m_capsuleCollider ? BodyBounds().extents.x : 0.25f;
  // Looks ahead by four half widths plus the step: with 0.25 and a step of 0.1 the box is centred
  // 1.1 away. It then sweeps 2 down, so ground lower than that counts as a drop.
  Vector3 c = transform()->position() + dir * (extX * 4 + distanceDelta);
  int n = engine::Physics::BoxCastNonAlloc(c, {0.5f, 0.1f, 0.1f}, engine::Vec3::down, m_tempRaycastHits,
                                           engine::Quat::LookRotation(dir), 2.0f);
  for (int i = 0; i < n; ++i)
    if (m_tempRaycastHits[i].collider && !m_tempRaycastHits[i].collider->isTrigger()) return false;
  transition = Vector3(0);
  return true;
}

}  // namespace game
