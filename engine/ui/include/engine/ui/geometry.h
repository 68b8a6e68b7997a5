// Rectangle arithmetic of the interface toolkit, free of objects so that it can be tested and
// reused on its own.
//
// Conventions: y points up, (0, 0) is the lower-left corner of the parent; anchors and pivots are
// fractions of the parent's or own rectangle. A rectangle's local rect is relative to its pivot:
// rect.x = -pivot.x * width.
#pragma once

#include "engine/math/math.h"

namespace engine::ui {

struct AnchorLayout {
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{100, 100};
};

struct ResolvedRect {
  Vector2 pivotPosition;  // the pivot in the parent's local space (relative to the parent's pivot)
  Rect rect;              // own local rect, relative to the own pivot
};

// Resolves a rectangle inside `parentRect` (the parent's local rect, relative to its pivot).
ResolvedRect ResolveRect(const Rect& parentRect, const AnchorLayout& layout);

// Canvas scale for a screen of `screen` pixels designed for `reference`, matching width (0),
// height (1) or a geometric blend in between (the blend is linear in log space).
float MatchWidthOrHeightScale(Vector2 screen, Vector2 reference, float match);

// The fraction of the screen a safe area covers, as anchors (min, max).
void SafeAreaAnchors(const Rect& safeArea, Vector2 screen, Vector2& anchorMin, Vector2& anchorMax);

// Filled images.
enum class FillMethod { Horizontal, Vertical, Radial360 };
enum class FillOrigin { Start, End };  // left/bottom (Start) or right/top (End); radial: from the top
float ClampFill(float amount);

}  // namespace engine::ui
