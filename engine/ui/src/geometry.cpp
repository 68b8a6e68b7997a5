/*
 * Pure layout arithmetic: places rects by anchors, derives canvas scales and safe-area anchors,
 * and limits fill amounts.
 */
#include "engine/ui/geometry.h"

#include <cmath>

namespace engine::ui {

ResolvedRect ResolveRect(const Rect& parentRect, const AnchorLayout& l) {
  const Vector2 pmin = parentRect.min();
  const Vector2 psize = parentRect.size();
  const Vector2 aMin = pmin + l.anchorMin * psize;
  const Vector2 aMax = pmin + l.anchorMax * psize;
  const Vector2 size = (aMax - aMin) + l.sizeDelta;
  ResolvedRect r;
  // The rect is relative to the pivot. In a parent 100 wide, anchors 0 and 1, sizeDelta -20 and
  // pivot 0.5 give size 80, pivot at 50 and a rect from -40 to 40.
  r.pivotPosition = aMin + (aMax - aMin) * l.pivot + l.anchoredPosition;
  r.rect = Rect(-l.pivot.x * size.x, -l.pivot.y * size.y, size.x, size.y);
  return r;
}

float MatchWidthOrHeightScale(Vector2 screen, Vector2 reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
  const float m = Mathf::Clamp01(match);
  const float logW = std::log2(screen.x / reference.x);
  const float logH = std::log2(screen.y / reference.y);
  // Blending logarithms treats doubling and halving as opposites: ratios 2 and 0.5 at match 0.5
  // give 1.
  return std::exp2(logW + (logH - logW) * m);
}

void SafeAreaAnchors(const Rect& safeArea, Vector2 screen, Vector2& anchorMin, Vector2& anchorMax) {
  // Without usable sizes the anchors span the whole parent.
  if (screen.x <= 0 || screen.y <= 0 || safeArea.width <= 0 || safeArea.height <= 0) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    return;
  }
  anchorMin = {Mathf::Clamp01(safeArea.xMin() / screen.x), Mathf::Clamp01(safeArea.yMin() / screen.y)};
  anchorMax = {Mathf::Clamp01(safeArea.xMax() / screen.x), Mathf::Clamp01(safeArea.yMax() / screen.y)};
}

float ClampFill(float amount) { return std::isnan(amount) ? 0.0f : Mathf::Clamp01(amount); }

}  // namespace engine::ui
