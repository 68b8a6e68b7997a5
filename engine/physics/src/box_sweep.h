// The sweep of an axis-aligned box against an axis-aligned box, in closed form.
//
// Both boxes are Bullet's boxes: the half extents include a collision margin, and the corners and
// edges are rounded with the margin as radius (the inner box grown by a sphere). The answer is the
// one Bullet's conservative-advancement sweep converges to, without its GJK iterations: the first
// contact along the sweep, the normal on the target toward the moving box, a contact point. Boxes
// within kTouch of each other at the start touch: a contact at the start when the sweep closes the
// gap, nothing when it moves away or along, as Bullet's sweep does. Boxes overlapping at the start
// are always a contact at the start (Bullet's answer there follows the rounding noise of its
// penetration normal, and misses a box that holds the whole moving box).
#pragma once

#include "engine/math/math.h"

namespace engine::physics_detail {

struct AlignedBox {
  Vector3 center{0};
  Vector3 half{0};  // margin included
  float margin = 0;
};

struct BoxSweepHit {
  float distance = 0;  // along the sweep; 0: touching or overlapping at the start
  Vector3 normal{0};   // on the target, toward the moving box
  Vector3 point{0};    // on the target's surface
};

// Gap below which two boxes touch (Bullet's sweep stops within this distance of contact).
inline constexpr float kTouch = 1e-3f;

// `moving` swept along the unit direction `dir` for `length`; true with `hit` filled when it meets
// `target` before the end.
bool SweepAlignedBox(const AlignedBox& moving, const Vector3& dir, float length, const AlignedBox& target,
                     BoxSweepHit* hit);

}  // namespace engine::physics_detail
