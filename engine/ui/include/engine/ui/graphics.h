// Drawn interface elements: Image, RawImage and Text share Graphic (colour, raycast target).
// Each builds its geometry in its rect's local space; the canvas pass maps it to the screen.
#pragma once

#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"
#include "engine/ui/geometry.h"
#include "engine/ui/sprite.h"

namespace engine::ui {

class RectTransform;

// What the canvas pass hands a graphic for drawing.
struct DrawContext {
  DrawList* list = nullptr;
  Matrix4 localToScreen{1};
  float alpha = 1;        // product of the canvas groups above
  float pixelScale = 1;   // screen pixels per local unit (for text sizes and borders)
};

class Graphic : public Component {
  ENGINE_COMPONENT(Graphic)
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  // A multiplier set by selectables (colour tint transitions); not serialized.
  const Color& tint() const { return tint_; }
  void setTint(const Color& c) { tint_ = c; }
  RectTransform* rectTransform() const;

  virtual void Draw(const DrawContext& ctx) {}
  // Whether a point in the rect's local space hits this graphic (beyond the rect test).
  virtual bool HitTest(const Vector2& local, const Rect& rect) const { return true; }

  static void Reflect(TypeBuilder<Graphic>& t);

 protected:
  uint32_t FinalColor(float alpha) const;
  Color tint_ = Color::White();
};

enum class ImageType { Simple, Sliced, Filled };

class Image : public Graphic {
  ENGINE_COMPONENT(Image)
 public:
  AssetRef<Sprite> sprite;
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  FillOrigin fillOrigin = FillOrigin::Start;
  bool fillClockwise = true;
  bool preserveAspect = false;
  float alphaHitTestMinimumThreshold = 0;

  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float v) { fillAmount_ = ClampFill(v); }
  // Drawn instead of `sprite` while set.
  const std::shared_ptr<Sprite>& overrideSprite() const { return override_; }
  void setOverrideSprite(std::shared_ptr<Sprite> s) { override_ = std::move(s); }
  Sprite* activeSprite() const { return override_ ? override_.get() : sprite.get(); }
  // The sprite's size in canvas units (pixels / pixelsPerUnit); the rect is left unchanged.
  Vector2 nativeSize() const;
  void SetNativeSize();

  void Draw(const DrawContext& ctx) override;
  bool HitTest(const Vector2& local, const Rect& rect) const override;
  bool OnValidate() override;
  static void Reflect(TypeBuilder<Image>& t);

 private:
  friend struct ImageFields;
  Rect DrawRect(const Rect& rect) const;  // after preserveAspect
  float fillAmount_ = 1;
  std::shared_ptr<Sprite> override_;
};

// Any texture: a sprite's picture from content, or an outside texture (a render texture) set in code.
class RawImage : public Graphic {
  ENGINE_COMPONENT(RawImage)
 public:
  AssetRef<Sprite> texture;
  Rect uvRect{0, 0, 1, 1};

  void setExternalTexture(uint64_t id) { external_ = id; }
  uint64_t externalTexture() const { return external_; }
  void Draw(const DrawContext& ctx) override;
  static void Reflect(TypeBuilder<RawImage>& t);

 private:
  uint64_t external_ = 0;
};

enum class HorizontalWrapMode { Wrap, Overflow };

class Text : public Graphic {
  ENGINE_COMPONENT(Text)
 public:
  std::string text;
  AssetRef<Font> font;  // empty: the default font
  int fontSize = 40;
  float lineSpacing = 1;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  // Legibility over pictures (HUD numbers, titles): an outline drawn around every glyph and a
  // drop shadow under it, both under the text. Alpha 0: none. Width and offset in canvas units;
  // outlineWidth 0 with a visible outlineColor: a tenth of the font size.
  Color outlineColor{0, 0, 0, 0};
  float outlineWidth = 0;
  Color shadowColor{0, 0, 0, 0};
  Vector2 shadowOffset{0, -4};

  Font* activeFont() const;
  // Size the text needs in canvas units at the rect's current width.
  Vector2 preferredSize() const;

  void Draw(const DrawContext& ctx) override;
  bool OnValidate() override;
  static void Reflect(TypeBuilder<Text>& t);
};

// The font used by texts without one (set by RegisterUiTypes; null before).
std::shared_ptr<Font> DefaultFont();
void SetDefaultFont(std::shared_ptr<Font> f);

}  // namespace engine::ui

template <>
struct engine::AssetTraits<engine::ui::Font> {
  static constexpr const char* kind = "font";
};
