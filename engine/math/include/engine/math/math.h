// Vectors, quaternions, bounds, rays, planes and rectangles with the engine's conventions:
// left-handed, Y up, Z forward, X right; angles in degrees at the API; Euler angles applied
// Z, then X, then Y and read back normalised to [0, 360); interpolations clamp t to [0, 1].
// The vector types are glm's so that they cost nothing; the helpers below carry the conventions.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Vector2Int = glm::ivec2;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static Color Lerp(const Color& a, const Color& b, float t);
  // "#RRGGBB" or "#RRGGBBAA"; returns false (and leaves `out`) on a malformed string.
  static bool FromHex(const std::string& hex, Color& out);
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  bool operator==(const Color& o) const = default;
  Vector4 vec() const { return {r, g, b, a}; }
};

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = 1.401298e-45f;

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
inline float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }
float MoveTowards(float current, float target, float maxDelta);
float Repeat(float t, float length);
float PingPong(float t, float length);
float DeltaAngle(float current, float target);
float LerpAngle(float a, float b, float t);
bool Approximately(float a, float b);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
// Normalises an angle in degrees to [0, 360).
float NormalizeAngle360(float degrees);
}  // namespace Mathf

namespace Vec3 {
inline constexpr Vector3 zero{0, 0, 0};
inline constexpr Vector3 one{1, 1, 1};
inline constexpr Vector3 up{0, 1, 0};
inline constexpr Vector3 down{0, -1, 0};
inline constexpr Vector3 forward{0, 0, 1};
inline constexpr Vector3 back{0, 0, -1};
inline constexpr Vector3 right{1, 0, 0};
inline constexpr Vector3 left{-1, 0, 0};

inline float Magnitude(const Vector3& v) { return glm::length(v); }
inline float SqrMagnitude(const Vector3& v) { return glm::dot(v, v); }
inline float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
inline float Dot(const Vector3& a, const Vector3& b) { return glm::dot(a, b); }
inline Vector3 Cross(const Vector3& a, const Vector3& b) { return glm::cross(a, b); }
// Unit vector, or zero for a vector shorter than 1e-5.
Vector3 Normalized(const Vector3& v);
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
inline Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
// Spherical interpolation of two vectors from the world origin: direction and length both interpolate.
Vector3 Slerp(const Vector3& a, const Vector3& b, float t);
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
// Unsigned angle in degrees between two directions, 0..180.
float Angle(const Vector3& from, const Vector3& to);
// Signed angle in degrees from `from` to `to` around `axis` (left-handed: positive is clockwise seen from +axis).
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
Vector3 Project(const Vector3& v, const Vector3& onNormal);
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
Vector3 ClampMagnitude(const Vector3& v, float maxLength);
Vector3 Scale(const Vector3& a, const Vector3& b);
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                   float deltaTime, float maxSpeed = INFINITY);
bool Approximately(const Vector3& a, const Vector3& b, float eps = 1e-4f);
}  // namespace Vec3

namespace Quat {
inline Quaternion identity() { return Quaternion(1, 0, 0, 0); }
// Rotation by Euler angles in degrees, applied Z, then X, then Y.
Quaternion Euler(float x, float y, float z);
inline Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
// Euler angles in degrees, each normalised to [0, 360).
Vector3 ToEuler(const Quaternion& q);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Forward along +Z and up +Y map to `forward` and `upwards`; a zero forward gives identity.
Quaternion LookRotation(const Vector3& forward, const Vector3& upwards = Vec3::up);
Quaternion FromToRotation(const Vector3& from, const Vector3& to);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
Quaternion Inverse(const Quaternion& q);
Quaternion Normalize(const Quaternion& q);
// Angle in degrees between two rotations, 0..180.
float Angle(const Quaternion& a, const Quaternion& b);
inline Vector3 Rotate(const Quaternion& q, const Vector3& v) { return q * v; }
bool Approximately(const Quaternion& a, const Quaternion& b, float degrees = 0.01f);
}  // namespace Quat

// Translation * rotation * scale.
Matrix4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);
inline Vector3 MultiplyPoint(const Matrix4& m, const Vector3& p) { return Vector3(m * Vector4(p, 1.0f)); }
inline Vector3 MultiplyVector(const Matrix4& m, const Vector3& v) { return Vector3(m * Vector4(v, 0.0f)); }

// Axis-aligned box.
struct Bounds {
  Vector3 center{0};
  Vector3 extents{0};
  Bounds() = default;
  Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
  static Bounds MinMax(const Vector3& mn, const Vector3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  bool Contains(const Vector3& p) const;
  bool Intersects(const Bounds& o) const;
  void Encapsulate(const Vector3& p);
  void Encapsulate(const Bounds& b);
  void Expand(float amount) { extents += Vector3(amount * 0.5f); }
  Vector3 ClosestPoint(const Vector3& p) const;
  float SqrDistance(const Vector3& p) const;
};

struct Ray {
  Vector3 origin{0};
  Vector3 direction{0, 0, 1};  // unit length
  Ray() = default;
  Ray(const Vector3& o, const Vector3& d) : origin(o), direction(Vec3::Normalized(d)) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Plane {
  Vector3 normal{0, 1, 0};
  float distance = 0;  // plane: dot(normal, p) + distance = 0
  Plane() = default;
  Plane(const Vector3& inNormal, const Vector3& inPoint);
  float GetDistanceToPoint(const Vector3& p) const { return glm::dot(normal, p) + distance; }
  bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0; }
  // Distance along the ray to the plane; false when parallel or behind.
  bool Raycast(const Ray& ray, float& enter) const;
  Vector3 ClosestPointOnPlane(const Vector3& p) const { return p - normal * GetDistanceToPoint(p); }
};

// Rectangle with its origin at the lower-left corner (y up).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Rect() = default;
  Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vector2 size() const { return {width, height}; }
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  bool Contains(const Vector2& p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  bool Overlaps(const Rect& o) const;
  bool operator==(const Rect& o) const = default;
};

}  // namespace engine
