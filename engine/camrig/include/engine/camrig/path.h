// SmoothPath: a smooth curve through waypoints (local to the path's object), passing through
// every one of them (a Catmull-Rom spline; the ends repeat their waypoint, a looped path wraps).
//
// Positions along the path come in three units:
//   PathUnits   0 at the first waypoint, 1 at the second, ... (MinPos() .. MaxPos()); the native unit
//   Distance    world distance along the curve from the first waypoint (0 .. PathLength())
//   Normalized  0 .. 1 over the whole path
// Positions outside the range clamp to the ends (open paths) or wrap (looped paths).
// Orientation: looking along the tangent with the path object's up as up, then rolled about the
// tangent by the waypoints' roll (degrees, interpolated like the positions).
// The distance table is sampled `resolution` times per segment in world space and rebuilt when
// the waypoints or the object's transform change.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine {

enum class PathPositionUnits : uint8_t { PathUnits, Distance, Normalized };

struct PathWaypoint {
  Vector3 position{0};  // local to the path's object
  float roll = 0;       // degrees about the tangent
  static void Reflect(StructBuilder<PathWaypoint>& s) {
    s.Field("position", &PathWaypoint::position).Field("roll", &PathWaypoint::roll);
  }
};

class SmoothPath : public Component {
  ENGINE_COMPONENT(SmoothPath)
 public:
  std::vector<PathWaypoint> waypoints;
  bool looped = false;
  int resolution = 20;

  static void Reflect(TypeBuilder<SmoothPath>& t);
  bool OnValidate() override;

  float MinPos() const { return 0; }
  float MaxPos() const;
  float PathLength() const;
  // Clamps (open) or wraps (looped) a position in the given units.
  float StandardizePos(float pos, PathPositionUnits units = PathPositionUnits::PathUnits) const;

  Vector3 EvaluatePosition(float pos) const;      // world, path units
  Vector3 EvaluateTangent(float pos) const;       // world, not normalised (zero on a degenerate path)
  Quaternion EvaluateOrientation(float pos) const;
  Vector3 EvaluateLocalPosition(float pos) const;
  Vector3 EvaluatePositionAtUnit(float pos, PathPositionUnits units) const {
    return EvaluatePosition(ToNativePathUnits(pos, units));
  }
  Vector3 EvaluateTangentAtUnit(float pos, PathPositionUnits units) const {
    return EvaluateTangent(ToNativePathUnits(pos, units));
  }
  Quaternion EvaluateOrientationAtUnit(float pos, PathPositionUnits units) const {
    return EvaluateOrientation(ToNativePathUnits(pos, units));
  }

  // The path position (path units) of the point on the path closest to `p` (world). The search
  // covers segments startSegment - searchRadius .. startSegment + searchRadius (searchRadius < 0:
  // the whole path), sampled stepsPerSegment times each, then refined between the samples.
  float FindClosestPoint(const Vector3& p, int startSegment, int searchRadius, int stepsPerSegment) const;

  float ToNativePathUnits(float pos, PathPositionUnits units) const;
  float FromPathNativeUnits(float pos, PathPositionUnits units) const;
  float PathUnitsToDistance(float pos) const;
  float DistanceToPathUnits(float distance) const;

  // Call after editing waypoints in code if the count did not change (the table notices counts,
  // values are checked by a cheap checksum too, so this is rarely needed).
  void InvalidateDistanceCache() { cacheKey_ = 0; }

 private:
  void Spline(float pos, Vector3* p, Vector3* tangent, float* roll) const;
  void BuildTable() const;
  uint64_t Key() const;
  mutable uint64_t cacheKey_ = 0;
  mutable std::vector<float> distances_;  // distance at sample i (i / resolution path units)
  mutable int tableResolution_ = 0;
};

}  // namespace engine
