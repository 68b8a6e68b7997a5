// SmoothPath: Catmull-Rom through the waypoints, distance table, closest point.
#include <cmath>
#include <cstring>

#include "engine/camrig/path.h"
#include "engine/core/log.h"

namespace engine {

// Moves along a smooth curve through a list of waypoints and converts between path units (one per
// segment), distance and a 0..1 fraction. The evaluators all go through Spline, which works in
// local space, and the transform then carries the result into world space. Distance conversions
// share a table of summed chord lengths that BuildTable refreshes on demand, so const methods can
// rewrite it, and they must call it before reading the table. FindClosestPoint samples the curve
// directly and needs no table.
void SmoothPath::Reflect(TypeBuilder<SmoothPath>& t) {
  t.Field("waypoints", &SmoothPath::waypoints).Field("looped", &SmoothPath::looped).Field("resolution", &SmoothPath::resolution);
}

// A bad resolution is repaired in place and loading continues, while too many waypoints refuse the
// file.
bool SmoothPath::OnValidate() {
  if (resolution < 1 || resolution > 100) {
    Log::Warning("SmoothPath on {}: resolution {} out of 1..100, using 20", gameObject()->path(), resolution);
    resolution = 20;
  }
  if (waypoints.size() > 10000) {
    Log::Error("SmoothPath on {}: {} waypoints is more than 10000", gameObject()->path(), waypoints.size());
    return false;
  }
  return true;
}

// A looped path has one more segment, from the last waypoint back to the first: 4 waypoints give 4
// when looped and 3 when open.
float SmoothPath::MaxPos() const {
  int n = static_cast<int>(waypoints.size());
  if (n <= 1) return 0;
  return static_cast<float>(looped ? n : n - 1);
}

float SmoothPath::StandardizePos(float pos, PathPositionUnits units) const {
  float range = units == PathPositionUnits::PathUnits ? MaxPos()
              : units == PathPositionUnits::Distance  ? PathLength()
                                                      : 1.0f;
  // Covers paths with fewer than two waypoints or no length, and keeps a zero divisor out of fmod.
  if (range <= 0) return 0;
  if (looped && waypoints.size() > 1) {
    // fmod keeps the sign of pos, so negatives are shifted up: with range 4, -0.5 becomes 3.5, and
    // 4 wraps to 0.
    float r = std::fmod(pos, range);
    return r < 0 ? r + range : r;
  }
  return Mathf::Clamp(pos, 0.0f, range);
}

// Position, tangent (per path unit) and roll at a native position, in local space.
void SmoothPath::Spline(float pos, Vector3* p, Vector3* tangent, float* roll) const {
  int n = static_cast<int>(waypoints.size());
  if (n == 0) {
    if (p) *p = Vector3(0);
    if (tangent) *tangent = Vector3(0);
    if (roll) *roll = 0;
    return;
  }
  if (n == 1) {
    if (p) *p = waypoints[0].position;
    if (tangent) *tangent = Vector3(0);
    if (roll) *roll = waypoints[0].roll;
    return;
  }
  pos = StandardizePos(pos);
  int seg = static_cast<int>(std::floor(pos));
  int segments = looped ? n : n - 1;
  // The end of an open path belongs to its last segment: with 4 waypoints, pos 3 gives seg 3,
  // which becomes 2 with u = 1, exactly on the last waypoint.
  if (seg >= segments) seg = segments - 1;
  float u = pos - static_cast<float>(seg);
  auto at = [&](int i) -> const PathWaypoint& {
    // The added n keeps the index non-negative: for n = 4, i = -1 gives 3.
    if (looped) return waypoints[((i % n) + n) % n];
    return waypoints[std::clamp(i, 0, n - 1)];
  };
  const PathWaypoint &w0 = at(seg - 1), &w1 = at(seg), &w2 = at(seg + 1), &w3 = at(seg + 2);
  // Open ends mirror the neighbour so the end tangents point along the first and last segments.
  Vector3 p0 = w0.position, p3 = w3.position;
  // The tangent at u = 0 is half of w2 - p0, so this p0 makes it exactly w2 - w1. With two
  // waypoints both ends are mirrored and the curve is a straight line.
  if (!looped && seg == 0) p0 = w1.position * 2.0f - w2.position;
  if (!looped && seg + 2 > n - 1) p3 = w2.position * 2.0f - w1.position;
  float u2 = u * u, u3 = u2 * u;
  if (p)
    *p = 0.5f * ((2.0f * w1.position) + (-p0 + w2.position) * u + (2.0f * p0 - 5.0f * w1.position + 4.0f * w2.position - p3) * u2 +
                 (-p0 + 3.0f * w1.position - 3.0f * w2.position + p3) * u3);
  // The derivative of the position polynomial with respect to u, not normalised.
  if (tangent)
    *tangent = 0.5f * ((-p0 + w2.position) + 2.0f * (2.0f * p0 - 5.0f * w1.position + 4.0f * w2.position - p3) * u +
                       3.0f * (-p0 + 3.0f * w1.position - 3.0f * w2.position + p3) * u2);
  if (roll) {
    float r0 = w0.roll, r3 = w3.roll;
    if (!looped && seg == 0) r0 = 2 * w1.roll - w2.roll;
    if (!looped && seg + 2 > n - 1) r3 = 2 * w2.roll - w1.roll;
    *roll = 0.5f * ((2 * w1.roll) + (-r0 + w2.roll) * u + (2 * r0 - 5 * w1.roll + 4 * w2.roll - r3) * u2 +
                    (-r0 + 3 * w1.roll - 3 * w2.roll + r3) * u3);
  }
}

Vector3 SmoothPath::EvaluateLocalPosition(float pos) const {
  Vector3 p;
  Spline(pos, &p, nullptr, nullptr);
  return p;
}

Vector3 SmoothPath::EvaluatePosition(float pos) const { return transform()->TransformPoint(EvaluateLocalPosition(pos)); }

Vector3 SmoothPath::EvaluateTangent(float pos) const {
  Vector3 t;
  Spline(pos, nullptr, &t, nullptr);
  return transform()->TransformVector(t);
}

Quaternion SmoothPath::EvaluateOrientation(float pos) const {
  Vector3 t;
  float roll = 0;
  Spline(pos, nullptr, &t, &roll);
  Quaternion base = transform()->rotation();
  // A single waypoint or coincident ones give no direction to look along, so the object's own
  // rotation is returned and roll is ignored.
  if (Vec3::SqrMagnitude(t) < 1e-10f) return base;
  Vector3 fwd = transform()->TransformDirection(t);
  Quaternion q = Quat::LookRotation(fwd, transform()->up());
  return q * Quat::AngleAxis(roll, Vec3::forward);
}

// -- distances ----------------------------------------------------------------------------------
uint64_t SmoothPath::Key() const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (auto& w : waypoints) mix(&w.position, sizeof(w.position));
  uint32_t v = transform()->version();
  mix(&v, sizeof v);
  mix(&looped, sizeof looped);
  mix(&resolution, sizeof resolution);
  size_t n = waypoints.size();
  mix(&n, sizeof n);
  return h | 1;  // never 0 (0 means "invalid")
}

void SmoothPath::BuildTable() const {
  uint64_t key = Key();
  if (key == cacheKey_) return;
  cacheKey_ = key;
  // Clamped again because resolution can change after validation. Lookups use this stored value so
  // that their indices match the table's spacing.
  tableResolution_ = std::clamp(resolution, 1, 100);
  // An open path of 4 waypoints at resolution 20 takes 60 steps, giving 61 entries with the
  // leading zero.
  int samples = static_cast<int>(std::ceil(MaxPos() * tableResolution_));
  distances_.assign(1, 0.0f);
  Vector3 prev = EvaluatePosition(0);
  for (int i = 1; i <= samples; ++i) {
    Vector3 p = EvaluatePosition(static_cast<float>(i) / tableResolution_);
    distances_.push_back(distances_.back() + Vec3::Distance(prev, p));
    prev = p;
  }
}

float SmoothPath::PathLength() const {
  if (waypoints.size() < 2) return 0;
  BuildTable();
  return distances_.back();
}

float SmoothPath::PathUnitsToDistance(float pos) const {
  if (waypoints.size() < 2) return 0;
  BuildTable();
  pos = StandardizePos(pos);
  float f = pos * tableResolution_;
  int i = static_cast<int>(std::floor(f));
  // The last entry has no successor to interpolate towards.
  if (i >= static_cast<int>(distances_.size()) - 1) return distances_.back();
  return distances_[i] + (distances_[i + 1] - distances_[i]) * (f - static_cast<float>(i));
}

float SmoothPath::DistanceToPathUnits(float distance) const {
  if (waypoints.size() < 2) return 0;
  BuildTable();
  float len = distances_.back();
  if (len <= 0) return 0;
  distance = looped ? StandardizePos(distance, PathPositionUnits::Distance) : Mathf::Clamp(distance, 0.0f, len);
  // Finds the first entry not below distance, then interpolates back from it. With entries 0, 2, 5
  // at resolution 1, distance 3 gives i = 2 and f = 1/3, so the result is about 1.33.
  auto it = std::lower_bound(distances_.begin(), distances_.end(), distance);
  int i = static_cast<int>(it - distances_.begin());
  if (i <= 0) return 0;
  if (i >= static_cast<int>(distances_.size())) return MaxPos();
  float d0 = distances_[i - 1], d1 = distances_[i];
  float f = d1 > d0 ? (distance - d0) / (d1 - d0) : 0.0f;
  return std::min((static_cast<float>(i - 1) + f) / tableResolution_, MaxPos());
}

float SmoothPath::ToNativePathUnits(float pos, PathPositionUnits units) const {
  switch (units) {
    case PathPositionUnits::PathUnits: return StandardizePos(pos);
    case PathPositionUnits::Distance: return DistanceToPathUnits(pos);
    // The fraction is wrapped or clamped to 0..1 before scaling, so 1 on a looped path means its
    // start.
    case PathPositionUnits::Normalized: return DistanceToPathUnits(StandardizePos(pos, units) * PathLength());
  }
  return pos;
}

float SmoothPath::FromPathNativeUnits(float pos, PathPositionUnits units) const {
  switch (units) {
    case PathPositionUnits::PathUnits: return StandardizePos(pos);
    case PathPositionUnits::Distance: return PathUnitsToDistance(pos);
    case PathPositionUnits::Normalized: {
      float len = PathLength();
      return len > 0 ? PathUnitsToDistance(pos) / len : 0.0f;
    }
  }
  return pos;
}

// -- closest point ------------------------------------------------------------------------------
float SmoothPath::FindClosestPoint(const Vector3& p, int startSegment, int searchRadius, int stepsPerSegment) const {
  if (waypoints.size() < 2) return 0;
  float maxPos = MaxPos();
  int segments = static_cast<int>(maxPos);
  float start = 0, end = maxPos;
  // A negative radius, or a window at least as long as the path, searches everything. Otherwise
  // radius 1 around segment 4 of 10 covers positions 3 to 6. On a looped path the window may run
  // past either end, since evaluation wraps.
  if (searchRadius >= 0 && 2 * searchRadius + 1 < segments) {
    start = static_cast<float>(startSegment - searchRadius);
    end = static_cast<float>(startSegment + searchRadius + 1);
    if (!looped) {
      start = std::max(start, 0.0f);
      end = std::min(end, maxPos);
    }
  }
  int steps = std::clamp(stepsPerSegment, 1, 100);
  float stepSize = 1.0f / steps;
  float best = start, bestD = INFINITY;
  int count = static_cast<int>(std::ceil((end - start) * steps));
  for (int i = 0; i <= count; ++i) {
    // The cap puts the final sample on the end of the window despite rounding.
    float t = std::min(start + i * stepSize, end);
    float d = Vec3::SqrMagnitude(EvaluatePosition(t) - p);
    if (d < bestD) bestD = d, best = t;
  }
  // Refine around the best sample by ternary search on the squared distance.
  float lo = best - stepSize, hi = best + stepSize;
  if (!looped) lo = std::max(lo, start), hi = std::min(hi, end);
  // Each pass keeps two thirds of the bracket, so a width of 0.2 needs about 25 passes. This
  // relies on the distance having a single minimum within one step of the best sample.
  for (int i = 0; i < 30 && hi - lo > 1e-5f; ++i) {
    float a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
    if (Vec3::SqrMagnitude(EvaluatePosition(a) - p) < Vec3::SqrMagnitude(EvaluatePosition(b) - p)) hi = b;
    else lo = a;
  }
  // A looped bracket may straddle the seam, so the midpoint is wrapped back into range.
  return StandardizePos(0.5f * (lo + hi));
}

}  // namespace engine
