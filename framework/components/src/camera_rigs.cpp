/*
 * Moves and turns cameras, either by trailing a target or by turning mouse and touch drags into
 * orbit, zoom and pan. CameraFollow recomputes a goal from its offset direction and distance in
 * whichever engine callbacks its options enable, while CameraHandle and ManualRotateCameraY read
 * input in Update and pass per-frame deltas to their rotation methods. ManualRotateCameraY can
 * also turn the offset direction stored in a CameraFollow on the same object, so that both agree
 * on where the camera belongs. In both input components a rotation-start flag limits the
 * pre-rotate event to once per drag, and it must be cleared between drags.
 */
#include "framework/components/camera_rigs.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/collision.h"
#include "engine/render/camera.h"
#include "framework/app/input_util.h"

namespace framework {

using engine::Input;
using engine::TouchPhase;
using engine::Vector2;
using engine::Vector3;
namespace Vec3 = engine::Vec3;

// -- CameraFollow ------------------------------------------------------------------------------
const std::array<Vector3, 26> CameraFollow::s_positionModeVerties = {{
    {0, 1, 0},   {-1, 1, 1},  {0, 1, 1},   {1, 1, 1},    {1, 1, 0},   {1, 1, -1},   {0, 1, -1},
    {-1, 1, -1}, {-1, 1, 0},  {-1, 0, 1},  {0, 0, 1},    {1, 0, 1},   {1, 0, 0},    {1, 0, -1},
    {0, 0, -1},  {-1, 0, -1}, {-1, 0, 0},  {0, -1, 0},   {-1, -1, 1}, {0, -1, 1},   {1, -1, 1},
    {1, -1, 0},  {1, -1, -1}, {0, -1, -1}, {-1, -1, -1}, {-1, -1, 0},
}};

void CameraFollow::Start() {
  // Unsmoothed and without the obstacle test, so the camera stands at its goal at once instead of
  // gliding in from its scene position.
  if (advancedOptions.isLookToTargetOnStart) UpdateCamera(false, false);
}

// The three update flags are independent. With two of them on, UpdateCamera runs from both
// callbacks and the smoothing is applied each time, so the camera closes in faster.
void CameraFollow::FixedUpdate() {
  if (advancedOptions.updateCameraEveryPhysicsStep) UpdateCamera(advancedOptions.isCheckCrossObs, true);
}

void CameraFollow::Update() {
  if (advancedOptions.updateCameraEveryFrame) UpdateCamera(advancedOptions.isCheckCrossObs, true);
}

void CameraFollow::LateUpdate() {
  if (advancedOptions.updateCameraAfterFrame) UpdateCamera(advancedOptions.isCheckCrossObs, true);
}

void CameraFollow::UpdateCamera(bool check, bool smooth) {
  engine::Transform* target = targetTransform.get();
  if (!target) return;
  Vector3 offset = originPositionNormalized * distance;
  // With this option the offset is in the target's own axes and the camera swings round as the
  // target turns; otherwise it is a fixed world direction.
  if (advancedOptions.isLookTargetRotation) offset = target->rotation() * offset;
  Vector3 goal = target->position() + offset;
  if (check) goal = EscapeObstacle(goal);
  engine::Transform* self = transform();
  // Covers a share of the remaining way: smoothing 5 and a delta of 0.02 give 0.1 of it per call.
  // The clamp to 1 makes a long frame land on the goal instead of overshooting.
  if (smooth) goal = Vec3::Lerp(self->position(), goal, engine::Mathf::Clamp01(smoothing * engine::Time::deltaTime()));
  const auto& range = advancedOptions.positionRange;
  // Limited after the smoothing, so the range binds the position really used, including the
  // unsmoothed one at start.
  goal = glm::clamp(goal, range.min, range.max);
  self->setPosition(goal);
  self->LookAt(target->position());
  const auto& o = advancedOptions;
  // Locks come after LookAt because LookAt rewrites the whole rotation. Axes without a lock keep
  // the angle LookAt gave them.
  if (o.isLockEulerAngleX || o.isLockEulerAngleY || o.isLockEulerAngleZ) {
    Vector3 e = self->eulerAngles();
    if (o.isLockEulerAngleX) e.x = o.lockEulerValueX;
    if (o.isLockEulerAngleY) e.y = o.lockEulerValueY;
    if (o.isLockEulerAngleZ) e.z = o.lockEulerValueZ;
    self->setEulerAngles(e);
  }
}

bool CameraFollow::IsBlocked(const Vector3& p) const {
  engine::Transform* target = targetTransform.get();
  if (!target) return false;
  Vector3 toTarget = target->position() - p;
  float length = Vec3::Magnitude(toTarget);
  // At the target itself there is no direction to cast along and nothing in between, so the point
  // counts as clear.
  if (length <= 1e-5f) return false;
  std::array<engine::RaycastHit, 50> hits;
  // The ray ends at the target position, so obstacles behind the target do not count. One hit
  // settles the answer, which is why a full buffer does no harm. A collider of the target itself
  // counts too if its layer is in obsLayerMask.
  int n = engine::Physics::RaycastNonAlloc(engine::Ray(p, toTarget), hits, length, advancedOptions.obsLayerMask);
  for (int i = 0; i < n; ++i)
    if (hits[i].collider) return true;
  return false;
}

// Samples points from the blocked goal towards each direction of the table and takes the first
// with a clear view. Table order is therefore the priority: a late sample of an early direction
// wins over an early sample of a later one.
Vector3 CameraFollow::EscapeObstacle(const Vector3& goal) const {
  engine::Transform* target = targetTransform.get();
  if (!target || !IsBlocked(goal)) return goal;
  // Top through Left; the Bottom directions would look up from under the ground.
  for (int mode = static_cast<int>(PositionMode::Top); mode <= static_cast<int>(PositionMode::Left); ++mode) {
    // The table entries are not unit vectors, so diagonals lie farther out: with distance 10, (1,
    // 1, 0) is about 14.1 away from the target.
    Vector3 candidate = target->position() + target->rotation() * (s_positionModeVerties[mode] * distance);
    // Fractions run 0.2, 0.4 up to 1.0. Zero is left out because the goal is already known to be
    // blocked, and the last step tests the candidate itself.
    for (int step = 1; step <= 5; ++step) {
      Vector3 p = Vec3::Slerp(goal, candidate, 0.2f * static_cast<float>(step));
      if (!IsBlocked(p)) return p;
    }
  }
  // No sample was clear: keep the blocked goal so the camera goes on following.
  return goal;
}

void CameraFollow::AdvancedOptions::Reflect(engine::StructBuilder<AdvancedOptions>& b) {
  b.Field("updateCameraEveryPhysicsStep", &AdvancedOptions::updateCameraEveryPhysicsStep)
      .Field("updateCameraEveryFrame", &AdvancedOptions::updateCameraEveryFrame)
      .Field("updateCameraAfterFrame", &AdvancedOptions::updateCameraAfterFrame)
      .Field("isLookToTargetOnStart", &AdvancedOptions::isLookToTargetOnStart)
      .Field("isLookTargetRotation", &AdvancedOptions::isLookTargetRotation)
      .Field("positionRange", &AdvancedOptions::positionRange)
      .Field("isLockEulerAngleX", &AdvancedOptions::isLockEulerAngleX)
      .Field("lockEulerValueX", &AdvancedOptions::lockEulerValueX)
      .Field("isLockEulerAngleY", &AdvancedOptions::isLockEulerAngleY)
      .Field("lockEulerValueY", &AdvancedOptions::lockEulerValueY)
      .Field("isLockEulerAngleZ", &AdvancedOptions::isLockEulerAngleZ)
      .Field("lockEulerValueZ", &AdvancedOptions::lockEulerValueZ)
      .Field("isCheckCrossObs", &AdvancedOptions::isCheckCrossObs)
      .Field("obsLayerMask", &AdvancedOptions::obsLayerMask);
}

void CameraFollow::Reflect(engine::TypeBuilder<CameraFollow>& t) {
  t.Field("smoothing", &CameraFollow::smoothing)
      .Field("targetTransform", &CameraFollow::targetTransform)
      .Field("originPositionNormalized", &CameraFollow::originPositionNormalized)
      .Field("distance", &CameraFollow::distance)
      .Field("advancedOptions", &CameraFollow::advancedOptions);
}

// -- CameraHandle ------------------------------------------------------------------------------
void CameraHandle::Awake() { m_camera = GetComponent<engine::Camera>(); }

// Called before Rotate, so listeners hear of the drag before its first turn. Update clears the
// flag.
void CameraHandle::FirstRotation(float h, float v) {
  if (m_isRotateBegin) return;
  m_isRotateBegin = true;
  onPreRotateEvent.Invoke(h, v);
}

void CameraHandle::Update() {
  // The rule "a frame without exactly one touch clears the rotation-start flag" belongs to touch
  // devices; with the mouse the flag follows the left button, or every drag frame would count
  // as a first rotation.
  if (!Input::touchSupported()) {
    // Mouse: left drags orbit, the wheel zooms, right drags pan.
    if (Input::GetMouseButtonDown(0) || Input::GetMouseButtonDown(1)) m_isMouseOverUIOnBegan = InputUtil::IsPointerOverUI(-1);
    // The interface test is made only on a press, so a drag begun over the interface stays ignored
    // after the pointer leaves it. Both buttons share the flag, and pressing either one sets it
    // anew.
    if (Input::GetMouseButton(0) && !m_isMouseOverUIOnBegan) {
      float h = Input::GetAxis("Mouse X") * 10, v = Input::GetAxis("Mouse Y") * 10;
      FirstRotation(h, v);
      Rotate(h, v);
    } else if (!Input::GetMouseButton(0)) {
      m_isRotateBegin = false;
    }
    // One wheel notch reads 1 here; the zoom rule counts it as 0.1.
    Zoom(scrollWheelMultiple * Input::GetAxis("Mouse ScrollWheel") * 0.1f * 10);
    if (Input::GetMouseButton(1) && !m_isMouseOverUIOnBegan)
      Pan(Vector3(Input::GetAxis("Mouse X") * -0.1f, Input::GetAxis("Mouse Y") * -0.1f, 0) * 3.0f);
    return;
  }
  int count = Input::touchCount();
  if (count == 1) {
    engine::Touch t = Input::GetTouch(0);
    if (t.phase == TouchPhase::Began) m_isPointerOverUIOnBegan0 = InputUtil::IsPointerOverUI(t.fingerId);
    if (!m_isPointerOverUIOnBegan0) {
      // Vertical movement weighs less: a delta of (40, 20) gives h = 20 and v = 2.
      float h = t.deltaPosition.x * 0.5f, v = t.deltaPosition.y * 0.1f;
      FirstRotation(h, v);
      Rotate(h, v);
    }
  } else if (count == 2) {
    engine::Touch t0 = Input::GetTouch(0), t1 = Input::GetTouch(1);
    if (t0.phase == TouchPhase::Began) m_isPointerOverUIOnBegan0 = InputUtil::IsPointerOverUI(t0.fingerId);
    if (t1.phase == TouchPhase::Began) m_isPointerOverUIOnBegan1 = InputUtil::IsPointerOverUI(t1.fingerId);
    if (!m_isPointerOverUIOnBegan0 && !m_isPointerOverUIOnBegan1) {
      float d = glm::length(t0.position - t1.position);
      // A new second finger resets the reference, so this frame's change is 0 and Zoom returns
      // early. Otherwise the distance left from an earlier pinch would make the view jump.
      if (t1.phase == TouchPhase::Began) m_oldDistance = d;
      // Spreading the fingers from 100 to 120 gives -20 times the multiple, which narrows the
      // field of view when the multiple is positive.
      Zoom(-(d - m_oldDistance) * fieldOfViewMultiple);
      m_oldDistance = d;
      // Adding both deltas cancels the opposite movements of a pinch, while fingers moving
      // together add up: 10 each gives -0.1.
      Vector2 pan = (t0.deltaPosition + t1.deltaPosition) * -0.005f;
      Pan({pan.x, pan.y, 0});
    }
  }
  // Going from one finger to two and back therefore starts a new rotation, with a new pre-rotate
  // event.
  if (count != 1) m_isRotateBegin = false;
}

void CameraHandle::Rotate(float h, float v) {
  engine::Transform* self = transform();
  Vector3 pivot = pivotTransform ? pivotTransform->position() : Vec3::zero;
  self->RotateAround(pivot, Vec3::up, h);
  v = engine::Mathf::Clamp(v, -5.0f, 5.0f);
  // Listeners get the clamped v, after the horizontal turn but before the tilt, and also when the
  // angle limit then refuses the tilt.
  onRotateEvent.Invoke(h, v);
  int a = static_cast<int>(self->eulerAngles().x);
  // The limit is tested on the truncated angle before turning: with a minimum of 10, 10.9 counts
  // as 10 and is refused, while 12 still takes the full v of 5. Each limit blocks one direction
  // only, so the camera can always tilt back.
  if ((v >= 0 && a > verticalAngleMin) || (v < 0 && a < verticalAngleMax)) self->RotateAround(pivot, self->right(), -v);
}

void CameraHandle::Zoom(float velocity) {
  // The mouse path calls this every frame, so an idle wheel must not raise the event.
  if (velocity == 0) return;
  onZoomEvent.Invoke(velocity);
  if (engine::Camera* cam = m_camera.get())
    cam->setFieldOfView(engine::Mathf::Clamp(cam->fieldOfView() + velocity, fieldOfViewMin, fieldOfViewMax));
}

void CameraHandle::Pan(const Vector3& velocity) {
  onTranslateEvent.Invoke(velocity);
  // Moves along the camera's own axes, so a sideways drag stays sideways on screen however the
  // camera is turned.
  transform()->Translate(velocity, engine::Space::Self);
}

void CameraHandle::Reflect(engine::TypeBuilder<CameraHandle>& t) {
  t.Field("pivotTransform", &CameraHandle::pivotTransform)
      .Field("verticalAngleMin", &CameraHandle::verticalAngleMin)
      .Field("verticalAngleMax", &CameraHandle::verticalAngleMax)
      .Field("scrollWheelMultiple", &CameraHandle::scrollWheelMultiple)
      .Field("fieldOfViewMin", &CameraHandle::fieldOfViewMin)
      .Field("fieldOfViewMax", &CameraHandle::fieldOfViewMax)
      .Field("fieldOfViewMultiple", &CameraHandle::fieldOfViewMultiple);
}

// -- ManualRotateCameraY -----------------------------------------------------------------------
void ManualRotateCameraY::Start() {
  m_camera = GetComponent<engine::Camera>();
  m_cameraFollow = GetComponent<CameraFollow>();
}

// The middle belongs to neither half: at width 1080, x = 540 fails both tests.
bool ManualRotateCameraY::InActiveArea(const Vector2& p) const {
  float half = static_cast<float>(Input::screenSize().x) * 0.5f;
  switch (advancedOptions.activeArea) {
    case ActiveArea::LeftScreen: return p.x < half;
    case ActiveArea::RightScreen: return p.x > half;
    default: return true;
  }
}

void ManualRotateCameraY::FirstRotation(float h) {
  if (m_isRotateBegin) return;
  m_isRotateBegin = true;
  onPreRotateEvent.Invoke(h);
}

void ManualRotateCameraY::Update() {
  if (Input::touchSupported()) {
    // With no finger held, look for a new touch; afterwards follow that finger alone. Once it is
    // no longer moving or stationary the lookup yields a negative id, which frees the slot and
    // ends the drag.
    engine::Touch t = m_touchFingerId < 0
                          ? InputUtil::GetFirstTouch(TouchPhase::Began, true)
                          : InputUtil::GetTouchWithFingerId(m_touchFingerId, false, {TouchPhase::Moved, TouchPhase::Stationary});
    m_touchFingerId = t.fingerId;
    if (m_touchFingerId < 0) {
      m_isRotateBegin = false;
      return;
    }
    // Tested on the current position each frame, so turning stops while the finger is outside the
    // area and resumes when it returns, within the same drag.
    if (InActiveArea(t.position)) {
      float h = t.deltaPosition.x * 0.5f;
      FirstRotation(h);
      Rotate(h);
    }
    return;
  }
  if (Input::GetMouseButtonDown(0)) m_isMouseOverUIOnBegan = InputUtil::IsPointerOverUI(-1);
  if (Input::GetMouseButton(0)) {
    Vector3 m = Input::mousePosition();
    if (!m_isMouseOverUIOnBegan && InActiveArea({m.x, m.y})) {
      float h = Input::GetAxis("Mouse X") * 10;
      FirstRotation(h);
      Rotate(h);
    }
  } else {
    m_isRotateBegin = false;
  }
}

void ManualRotateCameraY::Rotate(float h) {
  // The stored offset must turn by the same h, or CameraFollow would pull the camera back to the
  // old side on its next update. Turning about the up axis keeps the offset's height and length.
  CameraFollow* follow = m_cameraFollow.get();
  if (advancedOptions.isApplyToDriftCamera && follow)
    follow->originPositionNormalized = engine::Quat::AngleAxis(h, Vec3::up) * follow->originPositionNormalized;
  Vector3 pivot = targetTransform ? targetTransform->position() : Vec3::zero;
  transform()->RotateAround(pivot, Vec3::up, h);
  if (engine::Transform* t = advancedOptions.targetTransformFollowRotation.get()) t->Rotate(Vec3::up, h, engine::Space::Self);
  onRotateEvent.Invoke(h);
}

void ManualRotateCameraY::AdvancedOptions::Reflect(engine::StructBuilder<AdvancedOptions>& b) {
  b.Field("targetTransformFollowRotation", &AdvancedOptions::targetTransformFollowRotation)
      .Field("isApplyToDriftCamera", &AdvancedOptions::isApplyToDriftCamera)
      .Field("activeArea", &AdvancedOptions::activeArea);
}

// The options are registered as one nested field, whose members AdvancedOptions::Reflect lists.
// Cached components and drag state stay out, since they are set at run time.
void ManualRotateCameraY::Reflect(engine::TypeBuilder<ManualRotateCameraY>& t) {
  t.Field("targetTransform", &ManualRotateCameraY::targetTransform).Field("advancedOptions", &ManualRotateCameraY::advancedOptions);
}

// -- CameraUtil --------------------------------------------------------------------------------
std::optional<Vector3> CameraUtil::GetScreenRayCastToPlanePoint(const Vector3& screenPoint, const engine::Camera& camera,
                                                                const engine::Plane& plane) {
  // The plane test yields a distance along the ray, which GetPoint turns into a world position. A
  // miss is logged and gives an empty result, so callers must test it before use.
  engine::Ray ray = camera.ScreenPointToRay(screenPoint);
  float enter = 0;
  if (plane.Raycast(ray, enter)) return ray.GetPoint(enter);
  engine::Log::Error(NoHitMessage);
  return std::nullopt;
}

}  // namespace framework
