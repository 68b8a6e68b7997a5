// Interface layout components: adapt the interface and effects to the screen.
//
//   UIPanelFitSafeArea          anchors the own rectangle to the screen's safe area (every 0.3 s)
//   CanvasWidthOrHeightAdapter  matches the canvas to the height on wide screens, width on narrow
//   CameraMatchRect             fits a camera to a world rectangle (orthographic size or FOV)
//   EffectAlignCamera           keeps an effect facing the camera at a fixed distance
//   MoveFromOnCanvas            slides in from a point each time it is enabled
//   MoveToOnCanvas              slides to a point (in reference-resolution units) and scales
//   NumberImageText             a number shown with digit pictures (leading zeros)
//   PageScroll                  snaps a scroll view to its pages
//   ImageHitTestMinAlpha        lets touches through transparent pixels
//   RenderTextureUISetter       shows a camera's picture on a raw image
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "engine/render/texture.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/events.h"
#include "engine/ui/graphics.h"

namespace engine {
class Camera;
}

namespace framework {

class UIPanelFitSafeArea : public engine::Component {
  ENGINE_COMPONENT(UIPanelFitSafeArea)
 public:
  engine::Ref<engine::ui::RectTransform> m_panel;
  float m_time = 0;

  void Awake() override;
  void Start() override { Fit(); }
  void Update() override;
  void Fit();
  static void Reflect(engine::TypeBuilder<UIPanelFitSafeArea>& t);
};

class CanvasWidthOrHeightAdapter : public engine::Component {
  ENGINE_COMPONENT(CanvasWidthOrHeightAdapter)
 public:
  engine::Ref<engine::ui::CanvasScaler> m_canvasScaler;
  float m_referenceScaleFactor = 0;

  void Start() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<CanvasWidthOrHeightAdapter>& t);
};

class CameraMatchRect : public engine::Component {
  ENGINE_COMPONENT(CameraMatchRect)
 public:
  enum class FitMode { Auto = 0, Width = 1, Height = 2 };
  engine::Ref<engine::Transform> min, max;
  engine::Ref<engine::Camera> viewCamera;
  bool isUpdate = false;
  FitMode fitMode = FitMode::Auto;

  void Start() override { Fit(); }
  void LateUpdate() override {
    if (isUpdate) Fit();
  }
  // The mode the last Fit used (Auto resolved by the screen's shape).
  FitMode appliedMode() const { return appliedMode_; }
  void Fit();
  static void Reflect(engine::TypeBuilder<CameraMatchRect>& t);

 private:
  FitMode appliedMode_ = FitMode::Auto;
};

class EffectAlignCamera : public engine::Component {
  ENGINE_COMPONENT(EffectAlignCamera)
 public:
  float zValue = -1;
  float m_distanceCamera = 0;
  engine::Ref<engine::Camera> m_camera;
  engine::Ref<engine::Transform> m_transform;
  bool m_isInited = false;
  engine::Vector3 m_eulerAnglesInit{0};

  void Start() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<EffectAlignCamera>& t);
};

class MoveFromOnCanvas : public engine::Component {
  ENGINE_COMPONENT(MoveFromOnCanvas)
 public:
  engine::Vector2 from{0};
  float duration = 1.5f;
  engine::Event<MoveFromOnCanvas*> onCompleteEvent;
  engine::Ref<engine::ui::RectTransform> m_rectTransform;
  engine::Vector2 m_posRecord{0};

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<MoveFromOnCanvas>& t);
};

class MoveToOnCanvas : public engine::Component {
  ENGINE_COMPONENT(MoveToOnCanvas)
 public:
  float delayOnStart = 0;
  float duration = 2;
  engine::Vector2 position{0};
  engine::Vector3 scale{1, 1, 1};
  bool isDestroyOnComplete = false;
  engine::Ref<engine::ui::Canvas> m_cavans;
  engine::Ref<engine::ui::CanvasScaler> m_cavansScaler;
  engine::Ref<engine::ui::RectTransform> m_rectTransform;

  void Awake() override;
  void Start() override;
  void StartMove();
  static void Reflect(engine::TypeBuilder<MoveToOnCanvas>& t);
};

class NumberImageText : public engine::Component {
  ENGINE_COMPONENT(NumberImageText)
 public:
  std::vector<engine::Ref<engine::ui::Image>> images;  // left to right
  std::vector<engine::AssetRef<engine::ui::Sprite>> numSprites;  // digits 0 to 9
  uint32_t number = 0;
  float updateInterval = 0.4f;
  float m_time = 0;

  void Start() override { Refresh(); }
  void Update() override;
  void Refresh();
  static void Reflect(engine::TypeBuilder<NumberImageText>& t);
};

class PageScroll : public engine::Component, public engine::ui::IPointerDownHandler, public engine::ui::IPointerUpHandler {
  ENGINE_COMPONENT(PageScroll)
 public:
  float m_smoothTime = 0.2f;
  float m_enableControlSpeedLength = 500;
  engine::Ref<engine::ui::ScrollRect> m_scrollRect;
  engine::Ref<engine::ui::Scrollbar> m_scrollbar;
  int m_pageCount = 0;
  float m_scrollBarTargetValue = -1;
  float m_currentVelocity = 0;
  bool m_isPointerDowning = false;

  void Awake() override;
  void Update() override;
  void OnPointerDown(engine::ui::PointerEventData& e) override;
  void OnPointerUp(engine::ui::PointerEventData& e) override;
  // The page whose value i / (pages - 1) is closest to `value` (the first wins a tie).
  int ClosestPage(float value) const;
  static void Reflect(engine::TypeBuilder<PageScroll>& t);
};

class ImageHitTestMinAlpha : public engine::Component {
  ENGINE_COMPONENT(ImageHitTestMinAlpha)
 public:
  float alphaHitTestMinimumThreshold = 0.01f;
  engine::Ref<engine::ui::Image> m_image;

  void Awake() override;
  static void Reflect(engine::TypeBuilder<ImageHitTestMinAlpha>& t);
};

class RenderTextureUISetter : public engine::Component {
  ENGINE_COMPONENT(RenderTextureUISetter)
 public:
  engine::Ref<engine::ui::RawImage> rawImage;
  engine::Ref<engine::Camera> cam;
  engine::Vector2Int renderTextureSize{512, 512};
  int depthBuffer = 16;
  engine::RenderTextureFormat renderTextureFormat = engine::RenderTextureFormat::ARGB32;
  engine::RenderTexture* renderTexture() const { return m_renderTexture; }

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<RenderTextureUISetter>& t);

 private:
  void Acquire();
  engine::RenderTexture* m_renderTexture = nullptr;  // pooled; handed back when disabled
};

}  // namespace framework

ENGINE_ENUM_NAMES(framework::CameraMatchRect::FitMode, false, {{"Auto", 0}, {"Width", 1}, {"Height", 2}})
