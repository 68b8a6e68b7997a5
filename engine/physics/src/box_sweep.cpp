// Box-against-box sweep in closed form. Relative to the target's centre the moving box's centre
// travels along a ray; the boxes touch where that ray meets the inner boxes' sum (e) grown by the
// two margins (r): three slabs (e grown by r along one axis), twelve edge cylinders and eight corner
// spheres. The first entry into any of them is the contact.
#include "box_sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics_detail {

namespace {

constexpr float kNone = std::numeric_limits<float>::infinity();
// Bullet's test for "the sweep closes the gap": relative speed along the normal above this.
constexpr float kClosing = 1.1920929e-7f;

// Entry of the ray q + d t into the box |x_j| <= h_j (the ray starts outside it).
float EnterBox(const Vector3& q, const Vector3& d, const Vector3& h) {
  float t0 = 0, t1 = kNone;
  for (int j = 0; j < 3; ++j) {
    if (std::fabs(d[j]) < 1e-12f) {
      if (std::fabs(q[j]) > h[j]) return kNone;
      continue;
    }
    float inv = 1.0f / d[j];
    float a = (-h[j] - q[j]) * inv, b = (h[j] - q[j]) * inv;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return kNone;
  }
  return t0;
}

// Entry of the ray into the sphere |x - c| <= r.
float EnterSphere(const Vector3& q, const Vector3& d, const Vector3& c, float r) {
  Vector3 m = q - c;
  float b = glm::dot(m, d), cc = glm::dot(m, m) - r * r;
  if (cc > 0 && b > 0) return kNone;
  float disc = b * b - cc;
  if (disc < 0) return kNone;
  return std::max(0.0f, -b - std::sqrt(disc));
}

// Entry of the ray into the cylinder of radius r around the segment along axis k through (c_i, c_j)
// with |x_k| <= len.
float EnterCylinder(const Vector3& q, const Vector3& d, int k, const Vector3& c, float r, float len) {
  int i = (k + 1) % 3, j = (k + 2) % 3;
  float mx = q[i] - c[i], my = q[j] - c[j];
  float a = d[i] * d[i] + d[j] * d[j];
  if (a < 1e-12f) return kNone;  // along the axis: the slabs and spheres meet it first
  float b = mx * d[i] + my * d[j], cc = mx * mx + my * my - r * r;
  float disc = b * b - a * cc;
  if (disc < 0) return kNone;
  float t = std::max(0.0f, (-b - std::sqrt(disc)) / a);
  float along = q[k] + d[k] * t;
  return std::fabs(along) <= len ? t : kNone;
}

// Distance from p to the box |x_j| <= e_j, grown by r (negative inside), and the way out.
float Gap(const Vector3& p, const Vector3& e, float r, Vector3* normal) {
  Vector3 out = p - glm::clamp(p, -e, e);
  float len = glm::length(out);
  if (len > 1e-7f) {
    *normal = out / len;
    return len - r;
  }
  // Inside the inner box: out along the axis of least depth.
  int best = 0;
  float depth = kNone;
  for (int j = 0; j < 3; ++j) {
    float dj = e[j] - std::fabs(p[j]);
    if (dj < depth) {
      depth = dj;
      best = j;
    }
  }
  *normal = Vector3(0);
  (*normal)[best] = p[best] < 0 ? -1.0f : 1.0f;
  return -depth - r;
}

}  // namespace

bool SweepAlignedBox(const AlignedBox& moving, const Vector3& dir, float length, const AlignedBox& target,
                     BoxSweepHit* hit) {
  const Vector3 innerA = glm::max(moving.half - moving.margin, Vector3(0));
  const Vector3 innerB = glm::max(target.half - target.margin, Vector3(0));
  const Vector3 e = innerA + innerB;
  const float r = moving.margin + target.margin;
  const Vector3 q = moving.center - target.center;

  Vector3 n;
  float t;
  float gap = Gap(q, e, r, &n);
  if (gap < -kTouch) {
    t = 0;  // overlapping at the start, whichever way the sweep goes
  } else if (gap <= kTouch) {
    // Touching at the start: a contact only when the sweep goes into the target.
    if (-glm::dot(dir, n) * length <= kClosing) return false;
    t = 0;
  } else {
    t = kNone;
    for (int k = 0; k < 3; ++k) {
      Vector3 slab = e;
      slab[k] += r;
      t = std::min(t, EnterBox(q, dir, slab));
    }
    if (r > 0) {
      for (int k = 0; k < 3; ++k) {
        int i = (k + 1) % 3, j = (k + 2) % 3;
        for (float si : {-1.0f, 1.0f})
          for (float sj : {-1.0f, 1.0f}) {
            Vector3 c(0);
            c[i] = si * e[i];
            c[j] = sj * e[j];
            t = std::min(t, EnterCylinder(q, dir, k, c, r, e[k]));
          }
      }
      for (int corner = 0; corner < 8; ++corner) {
        Vector3 c((corner & 1) ? e.x : -e.x, (corner & 2) ? e.y : -e.y, (corner & 4) ? e.z : -e.z);
        t = std::min(t, EnterSphere(q, dir, c, r));
      }
    }
    if (!(t < length)) return false;
    Gap(q + dir * t, e, r, &n);
  }

  // The contact point: on the target's surface, amid the part of it the moving box covers.
  Vector3 a = q + dir * t;
  Vector3 p;
  for (int j = 0; j < 3; ++j) {
    float lo = std::max(a[j] - innerA[j], -innerB[j]), hi = std::min(a[j] + innerA[j], innerB[j]);
    p[j] = lo <= hi ? (lo + hi) * 0.5f : (a[j] < 0 ? -innerB[j] : innerB[j]);
  }
  hit->distance = t;
  hit->normal = n;
  hit->point = target.center + p + n * target.margin;
  return true;
}

}  // namespace engine::physics_detail
