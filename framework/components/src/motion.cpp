/*
 * Moves, scales and turns objects along simple paths, one small change per FixedUpdate. The two
 * point-based movers step toward a current goal and pick the next one once they are within
 * kArriveDistance, while the ellipse and yoyo components compute their pose from an angle that
 * grows each step. Awake or Start records the origin, the end points or the starting angle, so
 * those have to run before the first step. Only the point movers scale their speed by the fixed
 * time step; the angle-based ones and the rotation apply their values per step.
 */
#include "framework/components/motion.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/core/time.h"

namespace framework {

using engine::Vector3;
namespace Vec3 = engine::Vec3;

namespace {
constexpr float kArriveDistance = 0.01f;
}

// -- TwoPointsMotion ---------------------------------------------------------------------------
void TwoPointsMotion::Start() {
  // Makes the links mutual: if A lists B but B does not list A, A adds itself to B's list, so
  // either one can reverse the other. Skipping itself also means this loop never grows the list it
  // is walking.
  for (auto& partnerRef : syncReversesObjects) {
    TwoPointsMotion* partner = partnerRef.get();
    if (!partner || partner == this) continue;
    bool known = std::any_of(partner->syncReversesObjects.begin(), partner->syncReversesObjects.end(),
                             [this](const engine::Ref<TwoPointsMotion>& r) { return r.get() == this; });
    if (!known) partner->syncReversesObjects.emplace_back(this);
  }
  engine::Transform* start = startTransform ? startTransform.get() : transform();
  // Both ends are stored as positions once, so moving the start or target transform later does not
  // change the path. Without a target both ends are the same point.
  m_positionRecord = start->position();
  m_targetRecord = targetTransform ? targetTransform->position() : m_positionRecord;
  m_currentGotoTarget = isFirstToTarget ? m_targetRecord : m_positionRecord;
  m_lastPosition = transform()->position();
}

void TwoPointsMotion::FixedUpdate() {
  Vector3 p = transform()->position();
  transform()->setPosition(Vec3::MoveTowards(p, m_currentGotoTarget, speed * engine::Time::fixedDeltaTime()));
  // The test uses the position from before this step's move, so an arrival is noticed one step
  // after the object reaches the end.
  if (Vec3::Distance(p, m_currentGotoTarget) <= kArriveDistance) {
    if (waitTime > 0) {
      // Resting at the end: the first arrival starts the wait, later steps leave it running.
      if (!IsInvoking("OnWaitTimeEnd")) Invoke("OnWaitTimeEnd", waitTime);
    } else {
      OnWaitTimeEnd();
    }
  }
  // This is the displacement between two successive steps, not divided by time: speed 2 with a
  // 0.02 s step gives a length of 0.04. While the object rests it is zero and the event stays
  // silent.
  velocity_ = p - m_lastPosition;
  if (velocity_ != Vec3::zero) onMoveingEvent.Invoke(velocity_);
  m_lastPosition = p;
}

void TwoPointsMotion::OnWaitTimeEnd() {
  SetReverseGotoTarget();
  // A copy: a partner's handler could not grow the list, but stay safe against it.
  auto partners = syncReversesObjects;
  // Partners get SetReverseGotoTarget rather than OnWaitTimeEnd. With mutual links, the latter
  // would have two partners calling each other without end.
  for (auto& r : partners)
    if (TwoPointsMotion* partner = r.get(); partner && partner != this) partner->SetReverseGotoTarget();
}

void TwoPointsMotion::SetReverseGotoTarget() {
  // Exact comparison works here because the goal is always a copy of one of the two records.
  m_currentGotoTarget = m_currentGotoTarget == m_positionRecord ? m_targetRecord : m_positionRecord;
  // A partner may reverse this object while its own wait is still running. Without the cancel,
  // that old wait would end later and turn it round a second time.
  CancelInvoke("OnWaitTimeEnd");
}

void TwoPointsMotion::Reflect(engine::TypeBuilder<TwoPointsMotion>& t) {
  t.Field("startTransform", &TwoPointsMotion::startTransform)
      .Field("targetTransform", &TwoPointsMotion::targetTransform)
      .Field("isFirstToTarget", &TwoPointsMotion::isFirstToTarget)
      .Field("speed", &TwoPointsMotion::speed)
      .Field("waitTime", &TwoPointsMotion::waitTime)
      .Field("syncReversesObjects", &TwoPointsMotion::syncReversesObjects);
  // The name has to match the string given to Invoke, IsInvoking and CancelInvoke above.
  t.Method("OnWaitTimeEnd", &TwoPointsMotion::OnWaitTimeEnd);
  t.Method("SetReverseGotoTarget", &TwoPointsMotion::SetReverseGotoTarget);
}

// -- PointsMotion ------------------------------------------------------------------------------
void PointsMotion::Awake() { isPause_ = m_pauseOnAwake; }

void PointsMotion::Start() {
  m_motionDirectionSign = m_isReverseOnStart ? -1 : 1;
  int seg = ClosestSegment(transform()->position());
  if (seg < 0) {
    m_targetPointIndex = -1;
    return;
  }
  int n = static_cast<int>(m_points.size());
  // Forward motion heads for the end of the nearest segment, reverse motion for its start. On a
  // closed path of 4 points, segment 3 runs from point 3 to point 0, so the goals are 0 and 3.
  m_targetPointIndex = m_isReverseOnStart ? seg : (seg + 1) % n;
}

int PointsMotion::ClosestSegment(const Vector3& p) const {
  int n = static_cast<int>(m_points.size());
  if (n < 2) return -1;
  // A closed path has one segment more, from the last point back to the first. A segment with a
  // missing end point is skipped, and -1 comes back if none is left.
  int segments = m_isClosed ? n : n - 1;
  int best = -1;
  float bestDistance = INFINITY;
  for (int i = 0; i < segments; ++i) {
    engine::Transform* ta = m_points[i].get();
    engine::Transform* tb = m_points[(i + 1) % n].get();
    if (!ta || !tb) continue;
    Vector3 a = ta->position(), b = tb->position();
    Vector3 ab = b - a;
    float len2 = Vec3::SqrMagnitude(ab);
    // Projects p onto the segment and clamps to its ends. For a = (0, 0), b = (10, 0) and p = (4,
    // 3), t is 0.4 and the distance is 3. Two coinciding points give t = 0 instead of a division
    // by zero.
    float t = len2 > 0 ? std::clamp(Vec3::Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    float d = Vec3::Distance(p, a + ab * t);
    if (d < bestDistance) {  // a later segment must be strictly closer
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int PointsMotion::NextIndex(int current) {
  int n = static_cast<int>(m_points.size());
  if (n < 2) return -1;
  // Adding n before the remainder keeps the result from going negative: with 4 points, going back
  // from 0 gives (0 - 1 + 4) % 4 = 3.
  if (m_isClosed) return m_isReverseOnStart ? (current - 1 + n) % n : (current + 1) % n;
  // An open path turns round at either end. With 3 points the goals run 1, 2, 1, 0, 1, since the
  // sign flips on leaving 2 and again on leaving 0.
  if (current == 0 || current == n - 1) m_motionDirectionSign = -m_motionDirectionSign;
  int next = current + m_motionDirectionSign;
  return std::clamp(next, 0, n - 1);
}

void PointsMotion::FixedUpdate() {
  // The index is checked against the list on each step, so a list that shrinks at run time stops
  // the motion instead of being read out of range.
  if (isPause_ || m_targetPointIndex < 0 || m_targetPointIndex >= static_cast<int>(m_points.size())) return;
  engine::Transform* target = m_points[m_targetPointIndex].get();
  if (!target) return;
  Vector3 p = transform()->position();
  Vector3 goal = target->position();
  transform()->setPosition(Vec3::MoveTowards(p, goal, speed * engine::Time::fixedDeltaTime()));
  if (Vec3::Distance(p, goal) <= kArriveDistance) m_targetPointIndex = NextIndex(m_targetPointIndex);
}

void PointsMotion::Reflect(engine::TypeBuilder<PointsMotion>& t) {
  t.Field("speed", &PointsMotion::speed)
      .Field("m_points", &PointsMotion::m_points)
      .Field("m_isReverseOnStart", &PointsMotion::m_isReverseOnStart)
      .Field("m_isClosed", &PointsMotion::m_isClosed)
      .Field("m_pauseOnAwake", &PointsMotion::m_pauseOnAwake);
}

// -- EllipseMotion -----------------------------------------------------------------------------
void EllipseMotion::Awake() {
  Vector3 c = center ? center->position() : Vec3::zero;
  Vector3 d = transform()->position() - c;
  // Starts from the object's direction as seen from the centre: an offset of (0, 3) gives 90
  // degrees.
  m_deg = std::atan2(d.y, d.x) * engine::Mathf::Rad2Deg;
}

void EllipseMotion::FixedUpdate() {
  if (isPause) return;
  // The speed is in degrees per fixed step. fmod keeps the sign, so going clockwise from 1 by 3
  // gives -2, which sine and cosine handle just as well.
  m_deg = std::fmod(m_deg + (isCCW ? speed : -speed), 360.0f);
  Vector3 c = center ? center->position() : Vec3::zero;
  float r = m_deg * engine::Mathf::Deg2Rad;
  transform()->setPosition({c.x + std::cos(r) * a, c.y + std::sin(r) * b, transform()->position().z});
}

void EllipseMotion::Reflect(engine::TypeBuilder<EllipseMotion>& t) {
  t.Field("a", &EllipseMotion::a)
      .Field("b", &EllipseMotion::b)
      .Field("center", &EllipseMotion::center)
      .Field("speed", &EllipseMotion::speed)
      .Field("isCCW", &EllipseMotion::isCCW)
      .Field("isPause", &EllipseMotion::isPause);
}

// -- YoyoMove ----------------------------------------------------------------------------------
void YoyoMove::Awake() { m_origin = isDoLocalPosition ? transform()->localPosition() : transform()->position(); }

void YoyoMove::FixedUpdate() {
  // The angle is a whole number of degrees, and its initial value sets the phase. At speed 2 a
  // full swing takes 180 steps.
  eulerAngle = (eulerAngle + speed) % 360;
  float s = std::sin(static_cast<float>(eulerAngle) * engine::Mathf::Deg2Rad);
  Vector3 axis = engine::Quat::Euler(rotation) * Vec3::right;
  // Computed from the stored origin rather than the current position, so rounding errors do not
  // add up. At 90 degrees the object is one radius out along the axis, at 270 one radius the other
  // way.
  Vector3 p = m_origin + axis * (s * radius);
  if (isDoLocalPosition)
    transform()->setLocalPosition(p);
  else
    transform()->setPosition(p);
}

void YoyoMove::Reflect(engine::TypeBuilder<YoyoMove>& t) {
  t.Field("rotation", &YoyoMove::rotation)
      .Field("radius", &YoyoMove::radius)
      .Field("speed", &YoyoMove::speed)
      .Field("eulerAngle", &YoyoMove::eulerAngle)
      .Field("isDoLocalPosition", &YoyoMove::isDoLocalPosition);
}

// -- YoyoScale ---------------------------------------------------------------------------------
void YoyoScale::FixedUpdate() {
  // Wrapping at 180 instead of 360 keeps the sine from going negative for positive speeds, so the
  // blend runs 0, 1, 0 and then repeats.
  eulerAngle = (eulerAngle + speed) % 180;
  float s = std::sin(static_cast<float>(eulerAngle) * engine::Mathf::Deg2Rad);
  transform()->setLocalScale(localScale.Lerp(s));
}

void YoyoScale::Reflect(engine::TypeBuilder<YoyoScale>& t) {
  t.Field("localScale", &YoyoScale::localScale).Field("speed", &YoyoScale::speed).Field("eulerAngle", &YoyoScale::eulerAngle);
}

// -- AnimRotate --------------------------------------------------------------------------------
void AnimRotate::Awake() {
  const Vector3& lo = m_eulersVelocity.min;
  const Vector3& hi = m_eulersVelocity.max;
  // Each axis draws its own value once, so objects with the same range turn differently but each
  // at a constant rate.
  m_eulers = {engine::Random::Range(lo.x, hi.x), engine::Random::Range(lo.y, hi.y), engine::Random::Range(lo.z, hi.z)};
}

void AnimRotate::FixedUpdate() { transform()->Rotate(m_eulers, engine::Space::Self); }

void AnimRotate::Reflect(engine::TypeBuilder<AnimRotate>& t) { t.Field("m_eulersVelocity", &AnimRotate::m_eulersVelocity); }

// -- BindPositionMotion ------------------------------------------------------------------------
void BindPositionMotion::Bind() {
  // Copies the position once per call and leaves the object where it is when the target is unset
  // or gone.
  if (engine::Transform* t = target.get()) transform()->setPosition(t->position() + offset);
}

void BindPositionMotion::Reflect(engine::TypeBuilder<BindPositionMotion>& t) {
  t.Field("target", &BindPositionMotion::target).Field("offset", &BindPositionMotion::offset);
}

}  // namespace framework
