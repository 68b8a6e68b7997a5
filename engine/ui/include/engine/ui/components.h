// Interface components: rectangles, canvases and their scaler, canvas groups, masks.
//
// Coordinates: a screen-space canvas places its object at the screen centre with a scale equal to
// its scale factor, so that world positions of every element below it are screen pixels (origin
// lower-left, y up). A RectTransform writes its object's Transform local position (x, y; z is
// kept) from its anchors each interface update; the rest of the engine sees ordinary transforms.
// Sibling order is draw order: later siblings draw on top and are hit first.
//
// Sections: RectTransform · Canvas · CanvasScaler · CanvasGroup · RectMask2D · SafeAreaFitter ·
// AlphaPulse.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"
#include "engine/ui/geometry.h"

namespace engine::ui {

// ---------------------------------------------------------------------------------------------
class RectTransform : public Component {
  ENGINE_COMPONENT(RectTransform)
 public:
  enum class Axis { Horizontal, Vertical };

  const Vector2& anchorMin() const { return anchorMin_; }
  void setAnchorMin(const Vector2& v) { anchorMin_ = v; }
  const Vector2& anchorMax() const { return anchorMax_; }
  void setAnchorMax(const Vector2& v) { anchorMax_ = v; }
  const Vector2& pivot() const { return pivot_; }
  void setPivot(const Vector2& v) { pivot_ = v; }
  const Vector2& anchoredPosition() const { return anchoredPosition_; }
  void setAnchoredPosition(const Vector2& v) { anchoredPosition_ = v; }
  const Vector2& sizeDelta() const { return sizeDelta_; }
  void setSizeDelta(const Vector2& v) { sizeDelta_ = v; }
  AnchorLayout layout() const { return {anchorMin_, anchorMax_, pivot_, anchoredPosition_, sizeDelta_}; }
  void setLayout(const AnchorLayout& l) {
    anchorMin_ = l.anchorMin, anchorMax_ = l.anchorMax, pivot_ = l.pivot;
    anchoredPosition_ = l.anchoredPosition, sizeDelta_ = l.sizeDelta;
  }
  // Makes the rect `size` long along `axis` whatever the anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);

  // The rect relative to the own pivot, from the parent's current rect (resolved now).
  Rect rect() const;
  // The pivot in the parent's local space (what Apply writes to the Transform).
  Vector2 localPivotPosition() const;
  // Corners in world space (screen pixels under a screen-space canvas): lower-left, upper-left,
  // upper-right, lower-right.
  void GetWorldCorners(Vector3 corners[4]) const;
  // Axis-aligned bounds of the world corners.
  Rect worldRect() const;
  // Whether a world (screen) point falls inside the rect.
  bool ContainsWorldPoint(const Vector2& p) const;
  // World point to a point in the rect's local space (relative to the pivot).
  Vector2 WorldToLocal(const Vector2& p) const;

  // Writes the Transform's local position from the anchors (called by the layout pass).
  void Apply();
  // The parent's RectTransform, or null at a canvas root.
  RectTransform* parentRect() const;

  static void Reflect(TypeBuilder<RectTransform>& t);

 private:
  Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
  Vector2 anchoredPosition_{0, 0}, sizeDelta_{100, 100};
};

// ---------------------------------------------------------------------------------------------
enum class RenderMode { ScreenSpaceOverlay, WorldSpace };

// A world-space canvas keeps its own Transform: canvas units are world units scaled by its
// object's scale, its elements lie in its local x-y plane (facing along its +Z) and it is seen
// through a camera: `worldCamera` (an object with a Camera), or the main camera when empty.
// Such canvases draw under the screen-space ones, farther canvases first; pointers hit them
// after every screen-space canvas, nearer canvases first. A camera that draws into a texture
// shows no canvases (the interface pass covers the screen).
class Canvas : public Component {
  ENGINE_COMPONENT(Canvas)
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  Ref<Object> worldCamera;  // world-space canvases only

  // Screen-space canvases: the current scale factor (screen pixels per canvas unit) and size in
  // canvas units; updated each interface pass.
  float scaleFactor() const { return scaleFactor_; }
  Vector2 size() const { return size_; }
  bool isRootCanvas() const;

  void OnEnable() override;
  void OnDisable() override;
  static void Reflect(TypeBuilder<Canvas>& t);

  // Lays the canvas out for a screen of `screen` pixels (screen-space) and sets its transform.
  void FitScreen(Vector2 screen);
  // Active root canvases, in enable order.
  static std::vector<Canvas*> All();

 private:
  float scaleFactor_ = 1;
  Vector2 size_{0};
};

// ---------------------------------------------------------------------------------------------
enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class CanvasScaler : public Component {
  ENGINE_COMPONENT(CanvasScaler)
 public:
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  Vector2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;  // 0 width, 1 height
  float scaleFactor = 1;         // ConstantPixelSize

  float ScaleFor(Vector2 screen) const;
  bool OnValidate() override;
  static void Reflect(TypeBuilder<CanvasScaler>& t);
};

// ---------------------------------------------------------------------------------------------
// Multiplies the alpha of everything below it; can switch off interaction and raycast blocking.
class CanvasGroup : public Component {
  ENGINE_COMPONENT(CanvasGroup)
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  static void Reflect(TypeBuilder<CanvasGroup>& t);
};

// Clips the drawing and hit testing of its children to its rect (axis-aligned on screen).
class RectMask2D : public Component {
  ENGINE_COMPONENT(RectMask2D)
 public:
  static void Reflect(TypeBuilder<RectMask2D>& t) {}
};

// Keeps its RectTransform on the screen's safe area (anchors follow it, offsets zero). Put it on
// a full-screen child of a screen-space canvas.
class SafeAreaFitter : public Component {
  ENGINE_COMPONENT(SafeAreaFitter)
 public:
  static void Reflect(TypeBuilder<SafeAreaFitter>& t) {}
};

// Swings a CanvasGroup's alpha between two values on unscaled time (showroom and attract screens).
class AlphaPulse : public Component {
  ENGINE_COMPONENT(AlphaPulse)
 public:
  float minAlpha = 0.2f;
  float maxAlpha = 1.0f;
  float period = 2.0f;  // seconds for a full cycle
  void Update() override;
  static void Reflect(TypeBuilder<AlphaPulse>& t);

 private:
  float time_ = 0;
};

// Turns its object about the screen's axis at a steady rate on unscaled time (loading spinners:
// they keep turning while the game is paused or a scene loads). Negative: clockwise.
class Spin : public Component {
  ENGINE_COMPONENT(Spin)
 public:
  float degreesPerSecond = -360.0f;
  void Update() override;
  static void Reflect(TypeBuilder<Spin>& t);
};

}  // namespace engine::ui
