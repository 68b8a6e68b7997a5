/*
 * Provides stateless colour, scalar, vector and quaternion maths on top of glm, plus matrix
 * composition and box, plane and rectangle queries. The layers build on each other: scalar helpers
 * clamp fractions and wrap angles, vector functions reuse them, and quaternion functions use both,
 * with AngleAxis and FromToRotation building many of the rotations. Angles are taken and returned
 * in degrees and converted to radians inside. Inputs without a usable direction, such as zero
 * vectors, mostly get a fixed answer (zero or identity) instead of a division by zero. SmoothDamp
 * is the one operation that continues across calls, through a velocity the caller keeps.
 */
#include "engine/math/math.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>

namespace engine {

Color Color::Lerp(const Color& a, const Color& b, float t) {
  t = Mathf::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Reads '#' plus six or eight hex digits; with six, alpha stays at 255. "#FF8000" fills v with
// 255, 128, 0, 255 and gives about (1, 0.502, 0, 1). Since out is assigned only after every digit
// has parsed, a false return leaves it untouched.
bool Color::FromHex(const std::string& hex, Color& out) {
  if (hex.size() != 7 && hex.size() != 9) return false;
  if (hex[0] != '#') return false;
  unsigned v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < (hex.size() - 1) / 2; ++i) {
    unsigned byte = 0;
    for (int k = 0; k < 2; ++k) {
      char c = hex[1 + i * 2 + k];
      unsigned d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = 10 + c - 'a';
      else if (c >= 'A' && c <= 'F') d = 10 + c - 'A';
      else return false;
      byte = byte * 16 + d;
    }
    v[i] = byte;
  }
  out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
  return true;
}

namespace Mathf {
// Returning target once it is within reach prevents overshoot: from 3 towards 10 by 2 gives 5,
// from 9 gives 10. A negative maxDelta moves away from the target.
float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}
float Repeat(float t, float length) {
  if (length == 0) return 0;
  // floor, unlike truncation, wraps negative input upwards: t = -30 with length 360 gives -30 +
  // 360 = 330. The clamp absorbs rounding that would land just outside the range.
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// A triangle wave with period 2 * length: for length 3, t = 4 stays 4 after Repeat and returns 3 -
// |4 - 3| = 2.
float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}
// Shortest signed turn, in (-180, 180]: 350 to 10 gives Repeat(-340) = 20, and 10 to 350 gives 340
// - 360 = -20.
float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}
// The result is not wrapped: from 350 to 10 at t = 1 it is 370.
float LerpAngle(float a, float b, float t) {
  return a + DeltaAngle(a, b) * Clamp01(t);
}
bool Approximately(float a, float b) {
  // The tolerance grows with the operands, and the Epsilon term takes over near zero, where a
  // relative one would shrink to nothing.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8);
}
// Moves like a critically damped spring. The caller must pass the same velocity variable back on
// each step, because it carries the motion from one call to the next.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Approximates e^-x without calling exp: x = 1 gives 1 / 2.715, about 0.368.
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  // Limiting the distance limits the speed. target is then moved to match the shortened distance,
  // so the true goal has to survive in originalTo for the overshoot test.
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  float output = target + (change + temp) * exp;
  // Both sides agree when the step passed the goal, from below or from above. The output then
  // stops on the goal with zero velocity, and the deltaTime test avoids dividing by zero.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : 0;
  }
  return output;
}
float NormalizeAngle360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  // Adding 360 to a tiny negative remainder can round to exactly 360, which has to become 0.
  if (r >= 360.0f) r -= 360.0f;
  // Snap values that are 360 - tiny back to 0 so that the read-back is stable.
  if (360.0f - r < 1e-4f) r = 0.0f;
  return r;
}
}  // namespace Mathf

namespace Vec3 {
// Vectors no longer than 1e-5 become exactly zero; the Quat functions test for that to detect a
// missing direction.
Vector3 Normalized(const Vector3& v) {
  float m = glm::length(v);
  return m > 1e-5f ? v / m : Vector3(0);
}
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
  t = Mathf::Clamp01(t);
  float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-6f || lb < 1e-6f) return Lerp(a, b, t);
  Vector3 na = a / la, nb = b / lb;
  // Rounding can push the dot product of unit vectors slightly past 1, where acos returns NaN.
  float d = Mathf::Clamp(glm::dot(na, nb), -1.0f, 1.0f);
  float theta = std::acos(d) * t;
  Vector3 dir;
  // For nearly parallel vectors the perpendicular part is too short to normalise accurately, so a
  // straight blend is used.
  if (d > 0.9995f) {
    dir = Normalized(na + (nb - na) * t);
  } else {
    // What is left of nb after removing its part along na; normalised, it forms with na the basis
    // for the cos/sin sum below.
    Vector3 rel = nb - na * d;
    if (glm::length(rel) < 1e-6f) {
      // Opposite vectors: rotate around any perpendicular axis.
      Vector3 axis = std::fabs(na.x) < 0.9f ? glm::cross(na, Vector3(1, 0, 0)) : glm::cross(na, Vector3(0, 1, 0));
      rel = glm::normalize(axis);
    } else {
      rel = glm::normalize(rel);
    }
    dir = na * std::cos(theta) + rel * std::sin(theta);
  }
  return dir * (la + (lb - la) * t);
}
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
  Vector3 d = target - current;
  float dist = glm::length(d);
  // The zero test matters for a negative maxDistanceDelta, where the first test fails and d / dist
  // would divide by zero.
  if (dist <= maxDistanceDelta || dist == 0.0f) return target;
  return current + d / dist * maxDistanceDelta;
}
float Angle(const Vector3& from, const Vector3& to) {
  float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
  if (denom < 1e-15f) return 0.0f;
  float d = Mathf::Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(d) * Mathf::Rad2Deg;
}
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  float a = Angle(from, to);
  Vector3 c = glm::cross(from, to);
  // The cross product gives the turning side: (0,0,1) to (1,0,0) around (0,1,0) is +90.
  float s = Mathf::Sign(glm::dot(axis, c));
  return a * s;
}
// onNormal need not be unit length, since the division by sq cancels its scale: (3,4,0) onto
// (2,0,0) is (2,0,0) * 6/4 = (3,0,0).
Vector3 Project(const Vector3& v, const Vector3& onNormal) {
  float sq = glm::dot(onNormal, onNormal);
  if (sq < 1e-15f) return Vector3(0);
  return onNormal * (glm::dot(v, onNormal) / sq);
}
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& n) { return v - Project(v, n); }
Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
  float sq = glm::dot(v, v);
  if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
  return v;
}
Vector3 Scale(const Vector3& a, const Vector3& b) { return a * b; }
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                   float deltaTime, float maxSpeed) {
  // Axes are damped independently, so maxSpeed limits each component, not the length of the
  // combined motion.
  return {Mathf::SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime, maxSpeed),
          Mathf::SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime, maxSpeed),
          Mathf::SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime, maxSpeed)};
}
bool Approximately(const Vector3& a, const Vector3& b, float eps) { return glm::length(a - b) <= eps; }
}  // namespace Vec3

namespace Quat {
Quaternion AngleAxis(float degrees, const Vector3& axis) {
  Vector3 n = Vec3::Normalized(axis);
  if (glm::length(n) == 0.0f) return identity();
  float h = degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(h);
  return Quaternion(std::cos(h), n.x * s, n.y * s, n.z * s);
}
Quaternion Euler(float x, float y, float z) {
  // Applied Z first, then X, then Y: q = qy * qx * qz.
  return AngleAxis(y, Vec3::up) * AngleAxis(x, Vec3::right) * AngleAxis(z, Vec3::forward);
}
Vector3 ToEuler(const Quaternion& qIn) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // m[col][row]; with M = Ry * Rx * Rz: m12 = -sin x, m02 = sin y cos x, m22 = cos y cos x,
  // m10 = cos x sin z, m11 = cos x cos z.
  float m12 = m[2][1], m02 = m[2][0], m22 = m[2][2], m10 = m[0][1], m11 = m[1][1];
  float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Near 90 degrees of pitch, cos x approaches 0 and both atan2 calls would work on noise. With z
  // fixed at 0 the first matrix column reduces to (cos y, 0, -sin y), which yields y.
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(m02, m22);
    z = std::atan2(m10, m11);
  } else {
    // Gimbal lock: put all the yaw in y.
    float m20 = m[0][2], m00 = m[0][0];
    y = std::atan2(-m20, m00);
    z = 0.0f;
  }
  return {Mathf::NormalizeAngle360(x * Mathf::Rad2Deg), Mathf::NormalizeAngle360(y * Mathf::Rad2Deg),
          Mathf::NormalizeAngle360(z * Mathf::Rad2Deg)};
}
Quaternion LookRotation(const Vector3& forwardIn, const Vector3& upwards) {
  Vector3 f = Vec3::Normalized(forwardIn);
  if (glm::length(f) == 0.0f) return identity();
  // upwards is only a hint: u is recomputed from f and r, so the three columns stay perpendicular
  // even when upwards is tilted. A zero upwards takes the parallel branch.
  Vector3 r = glm::cross(upwards, f);
  if (glm::length(r) < 1e-6f) {
    // Forward parallel to up: pick any right vector.
    return FromToRotation(Vec3::forward, f);
  }
  r = glm::normalize(r);
  Vector3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}
Quaternion FromToRotation(const Vector3& fromIn, const Vector3& toIn) {
  Vector3 a = Vec3::Normalized(fromIn), b = Vec3::Normalized(toIn);
  if (glm::length(a) == 0.0f || glm::length(b) == 0.0f) return identity();
  float d = glm::dot(a, b);
  if (d > 0.999999f) return identity();
  // For opposite vectors both the cross product and 1 + d vanish, so a half turn about some
  // perpendicular axis is used; y replaces x when a lies along x.
  if (d < -0.999999f) {
    Vector3 axis = glm::cross(Vector3(1, 0, 0), a);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(Vector3(0, 1, 0), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = glm::cross(a, b);
  // (1 + cos, axis * sin) is a multiple of the half-angle quaternion, so normalising it gives the
  // rotation without trigonometry.
  Quaternion q(1.0f + d, c.x, c.y, c.z);
  return glm::normalize(q);
}
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return glm::normalize(glm::slerp(a, b, Mathf::Clamp01(t)));
}
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
  t = Mathf::Clamp01(t);
  // q and -q are the same rotation; flipping the sign blends along the shorter way.
  Quaternion bb = glm::dot(a, b) < 0 ? -b : b;
  return glm::normalize(Quaternion(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                                   a.z + (bb.z - a.z) * t));
}
float Angle(const Quaternion& a, const Quaternion& b) {
  float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  // Rotations closer than roughly 0.05 degrees read as 0, which RotateTowards checks before
  // dividing by the angle.
  return d > 0.9999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // With 90 degrees to go and a step of 30, t is 1/3. A negative step holds still, because Slerp
  // clamps t to 0.
  return Slerp(from, to, std::min(1.0f, maxDegreesDelta / angle));
}
Quaternion Inverse(const Quaternion& q) { return glm::inverse(q); }
Quaternion Normalize(const Quaternion& q) { return glm::normalize(q); }
bool Approximately(const Quaternion& a, const Quaternion& b, float degrees) { return Angle(a, b) <= degrees; }
}  // namespace Quat

Matrix4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s) {
  Matrix4 m = glm::mat4_cast(r);
  // Scaling the rotation's columns equals T * R * S: a point is scaled first, then rotated, then
  // moved.
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = Vector4(t, 1.0f);
  return m;
}

bool Bounds::Contains(const Vector3& p) const {
  Vector3 mn = min(), mx = max();
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}
// Boxes that merely touch count as intersecting, unlike in Rect::Overlaps.
bool Bounds::Intersects(const Bounds& o) const {
  Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}
void Bounds::Encapsulate(const Vector3& p) {
  Vector3 mn = glm::min(min(), p), mx = glm::max(max(), p);
  *this = MinMax(mn, mx);
}
void Bounds::Encapsulate(const Bounds& b) {
  Encapsulate(b.min());
  Encapsulate(b.max());
}
Vector3 Bounds::ClosestPoint(const Vector3& p) const { return glm::clamp(p, min(), max()); }
float Bounds::SqrDistance(const Vector3& p) const {
  Vector3 d = p - ClosestPoint(p);
  return glm::dot(d, d);
}

Plane::Plane(const Vector3& inNormal, const Vector3& inPoint) {
  normal = Vec3::Normalized(inNormal);
  // Points on the plane satisfy dot(normal, p) + distance = 0; normal (0,2,0) through (0,3,0)
  // stores (0,1,0) and -3.
  distance = -glm::dot(normal, inPoint);
}
bool Plane::Raycast(const Ray& ray, float& enter) const {
  float vdot = glm::dot(ray.direction, normal);
  float ndot = -glm::dot(ray.origin, normal) - distance;
  if (std::fabs(vdot) < 1e-7f) {
    enter = 0;
    return false;
  }
  // On the plane y = 3, a ray from (0,5,0) along (0,-1,0) gives -2 / -1 = 2. A plane behind the
  // origin leaves a negative enter and returns false.
  enter = ndot / vdot;
  return enter > 0;
}

// Strict comparisons: rectangles sharing just an edge do not overlap.
bool Rect::Overlaps(const Rect& o) const {
  return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
}

}  // namespace engine
