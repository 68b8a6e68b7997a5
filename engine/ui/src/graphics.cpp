/*
 * Turns pictures and texts into textured, coloured geometry in the frame's draw list. A Draw call
 * takes the object's rect, maps it through the context's localToScreen, combines the graphic's
 * colour with the context's alpha and emits quads, triangles or glyphs in that colour. Images and
 * raw images set the list's texture first, since the geometry that follows uses it. Hit tests work
 * the other way, from a local point back to a place in the picture, so they have to agree with how
 * Draw lays the picture out. Texts without a font share one module-wide default.
 */
#include "engine/ui/graphics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/ui/components.h"

namespace engine::ui {

namespace {
struct DefaultFontState {
  std::shared_ptr<Font> font;
};
// Returns a reference, so the getter, the setter and Text::activeFont work on the same slot.
std::shared_ptr<Font>& DefaultFontSlot() { return ModuleState<DefaultFontState>().font; }

// Rects lie in the local plane z = 0; the depth of the transformed point is dropped.
Vector2 ToScreen(const Matrix4& m, float x, float y) {
  const Vector3 p = MultiplyPoint(m, {x, y, 0});
  return {p.x, p.y};
}

// Emits a local-space rect with its uv rect (u0, v0 lower-left; v counts from the top row).
void EmitQuad(const DrawContext& ctx, const Rect& r, float u0, float v0, float u1, float v1, uint32_t rgba) {
  // Nine-slice drawing relies on this: a border of 0, or a middle squeezed to nothing, gives an
  // empty cell that adds no geometry.
  if (r.width <= 0 || r.height <= 0) return;
  // Corners run lower-left, upper-left, upper-right, lower-right. The uv array below keeps the
  // same order, so change both together.
  const Vector2 p[4] = {ToScreen(ctx.localToScreen, r.xMin(), r.yMin()), ToScreen(ctx.localToScreen, r.xMin(), r.yMax()),
                        ToScreen(ctx.localToScreen, r.xMax(), r.yMax()), ToScreen(ctx.localToScreen, r.xMax(), r.yMin())};
  const Vector2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
  ctx.list->AddQuad(p, uv, rgba);
}
}  // namespace

std::shared_ptr<Font> DefaultFont() { return DefaultFontSlot(); }
void SetDefaultFont(std::shared_ptr<Font> f) { DefaultFontSlot() = std::move(f); }

// ---------------------------------------------------------------------------------------------
RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

// The authored colour and the run-time tint stay separate and meet only here. Alpha lands in the
// top byte of the packed value, which the Draw methods test to skip invisible graphics.
uint32_t Graphic::FinalColor(float alpha) const {
  Color c = color * tint_;
  c.a *= alpha;
  return PackColor(c);
}

// ---------------------------------------------------------------------------------------------
Vector2 Image::nativeSize() const {
  // A 200 by 100 pixel sprite at 2 pixels per unit measures 100 by 50 canvas units. Without a
  // sprite the size is 100 by 100.
  Sprite* s = activeSprite();
  if (!s) return {100, 100};
  return s->size() / s->pixelsPerUnit;
}

void Image::SetNativeSize() {
  if (RectTransform* rt = rectTransform()) {
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, nativeSize().x);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, nativeSize().y);
  }
}

bool Image::OnValidate() {
  // NaN fails both range comparisons, so it needs its own test.
  if (std::isnan(fillAmount_) || fillAmount_ < 0 || fillAmount_ > 1) {
    Log::Warning("Image on '{}': fillAmount {} clamped to 0..1", gameObject()->path(), fillAmount_);
    fillAmount_ = ClampFill(fillAmount_);
  }
  // Only a warning: Draw finds no border and falls through to the plain quad at its end.
  if (imageType == ImageType::Sliced && sprite && !sprite->hasBorder())
    Log::Warning("Image on '{}': sliced sprite '{}' has no borders; drawn stretched", gameObject()->path(), sprite->name);
  return true;
}

// Fits the sprite's shape into the rect, centred, when preserveAspect is set. A 200 by 100 sprite
// in a 100 by 100 rect has aspect 2 against the rect's 1, so it keeps the width, gets height 100 /
// 2 = 50 and moves up by 25. HitTest calls this too, so that clicks match what is drawn.
Rect Image::DrawRect(const Rect& r) const {
  Sprite* s = activeSprite();
  if (!preserveAspect || !s || s->bitmap.width <= 0 || s->bitmap.height <= 0 || r.width <= 0 || r.height <= 0) return r;
  const float aspect = static_cast<float>(s->bitmap.width) / s->bitmap.height;
  if (r.width / r.height > aspect) {
    const float w = r.height * aspect;
    return Rect(r.x + (r.width - w) * 0.5f, r.y, w, r.height);
  }
  const float h = r.width / aspect;
  return Rect(r.x, r.y + (r.height - h) * 0.5f, r.width, h);
}

void Image::Draw(const DrawContext& ctx) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Sprite* s = activeSprite();
  if (s && alphaHitTestMinimumThreshold > 0) s->KeepAlphaForHitTests();  // before its pixels go to the GPU
  ctx.list->SetTexture(s ? TextureRef{&s->bitmap, 0} : TextureRef{});
  const uint32_t rgba = FinalColor(ctx.alpha);
  if ((rgba >> 24) == 0) return;
  const Rect r = DrawRect(rt->rect());

  // Nine slices: borders in canvas units, shrunk evenly when the rect is smaller than both.
  auto sliced = [&](const Rect& r) {
    float bl = s->border.x / s->pixelsPerUnit, bb = s->border.y / s->pixelsPerUnit;
    float br = s->border.z / s->pixelsPerUnit, bt = s->border.w / s->pixelsPerUnit;
    // Borders of 30 and 30 in a rect 40 wide scale by 40 / 60, giving 20 each and an empty middle
    // column. The two axes shrink independently.
    const float sx = (bl + br) > r.width ? r.width / (bl + br) : 1.0f;
    const float sy = (bb + bt) > r.height ? r.height / (bb + bt) : 1.0f;
    bl *= sx, br *= sx, bb *= sy, bt *= sy;
    const float xs[4] = {r.xMin(), r.xMin() + bl, r.xMax() - br, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bb, r.yMax() - bt, r.yMax()};
    const float W = static_cast<float>(s->bitmap.width), H = static_cast<float>(s->bitmap.height);
    // The uv cuts use the full borders, not the shrunk ones, so a squeezed corner still shows its
    // whole corner of the picture.
    const float us[4] = {0, s->border.x / W, 1 - s->border.z / W, 1};
    // Runs from 1 down to 0 because ys climbs from the bottom. With H = 100, a bottom border of 10
    // cuts at 0.9 and a top border of 20 at 0.2.
    const float vs[4] = {1, 1 - s->border.y / H, s->border.w / H, 0};  // v from the top row
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        EmitQuad(ctx, Rect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]), us[i], vs[j], us[i + 1], vs[j + 1], rgba);
  };
  if (imageType == ImageType::Sliced && s && s->hasBorder()) {
    sliced(r);
    return;
  }

  if (imageType == ImageType::Filled) {
    const float f = fillAmount_;
    if (f <= 0) return;
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
      const bool h = fillMethod == FillMethod::Horizontal;
      const bool fromEnd = fillOrigin == FillOrigin::End;
      // The rect and its uv range are cut by the same fraction, so the picture is uncovered, not
      // squeezed. At width 200 and f = 0.25 from the end, q is the last 50 units and u runs from
      // 0.75 to 1.
      Rect q = r;
      float u0 = 0, v0 = 1, u1 = 1, v1 = 0;
      if (h) {
        q.width = r.width * f;
        if (fromEnd) q.x = r.xMax() - q.width, u0 = 1 - f;
        else u1 = f;
      } else {
        // Filling from the start keeps the bottom of the picture, v from 1 to 1 - f; from the end
        // it keeps the top, v from f to 0.
        q.height = r.height * f;
        if (fromEnd) q.y = r.yMax() - q.height, v0 = f;
        else v1 = 1 - f;
      }
      // A sliced sprite (a bar) is drawn whole into the filled part: its rounded ends stay.
      if (s && s->hasBorder()) sliced(q);
      else EmitQuad(ctx, q, u0, v0, u1, v1, rgba);
      return;
    }
    // Radial: a fan from the centre, starting at the top, clockwise unless told otherwise.
    const Vector2 c = r.center();
    // Follows a ray from the centre to the rect's edge. Angle 0 points up because sine gives x and
    // cosine gives y. The nearer of the vertical and horizontal edges wins: in a 100 by 60 rect,
    // angle 0 stops after 30 units at the middle of the top. A direction almost parallel to an
    // edge pair gets infinity for it, which avoids dividing by zero.
    auto boundary = [&](float angle) {
      const Vector2 d{std::sin(angle), std::cos(angle)};
      const float hx = r.width * 0.5f, hy = r.height * 0.5f;
      const float t = std::min(std::abs(d.x) > 1e-6f ? hx / std::abs(d.x) : INFINITY,
                               std::abs(d.y) > 1e-6f ? hy / std::abs(d.y) : INFINITY);
      return c + d * t;
    };
    auto uvOf = [&](Vector2 p) {
      return Vector2{(p.x - r.xMin()) / std::max(r.width, 1e-6f), 1 - (p.y - r.yMin()) / std::max(r.height, 1e-6f)};
    };
    const int segments = 48;
    const float total = 2 * Mathf::PI * f;
    const float dir = fillClockwise ? 1.0f : -1.0f;
    // A full turn takes 48 triangles and a part takes its share, rounded up: f = 0.3 gives 14.4,
    // so 15 triangles of 7.2 degrees.
    const int n = std::max(1, static_cast<int>(std::ceil(segments * f)));
    const Vector2 pc = ToScreen(ctx.localToScreen, c.x, c.y);
    for (int i = 0; i < n; ++i) {
      // Angles come from the index instead of a running sum, so neighbouring triangles share their
      // edge points and the last one ends at the filled angle.
      const Vector2 a = boundary(dir * total * i / n), b = boundary(dir * total * (i + 1) / n);
      const Vector2 p[3] = {pc, ToScreen(ctx.localToScreen, a.x, a.y), ToScreen(ctx.localToScreen, b.x, b.y)};
      const Vector2 uv[3] = {uvOf(c), uvOf(a), uvOf(b)};
      ctx.list->AddTriangle(p, uv, rgba);
    }
    return;
  }
  EmitQuad(ctx, r, 0, 1, 1, 0, rgba);
}

bool Image::HitTest(const Vector2& local, const Rect& rect) const {
  // With no threshold the whole rect counts as hit and no alpha is read.
  if (alphaHitTestMinimumThreshold <= 0) return true;
  Sprite* s = activeSprite();
  if (!s) return true;
  const Rect r = DrawRect(rect);
  if (r.width <= 0 || r.height <= 0) return false;
  if (imageType == ImageType::Sliced && s->hasBorder()) {
    // Map through the slices so that the corners test against the corner pixels.
    auto axis = [](float p, float lo, float hi, float b0, float b1, float size) {
      // Returns a fraction of the picture from distances in canvas units. With size 100, borders
      // of 20 and a rect from 0 to 300, p = 10 gives 0.1, p = 290 gives 0.9, and p = 150 gives (20
      // + 130 / 260 * 60) / 100 = 0.5. The check on mid avoids dividing by zero when the borders
      // exactly fill the rect.
      if (p - lo < b0) return (p - lo) / size;
      if (hi - p < b1) return 1 - (hi - p) / size;
      const float mid = (hi - lo) - b0 - b1;
      return mid > 0 ? (b0 + (p - lo - b0) / mid * (size - b0 - b1)) / size : 0.5f;
    };
    const float ppu = s->pixelsPerUnit;
    const float u = axis(local.x, r.xMin(), r.xMax(), s->border.x / ppu, s->border.z / ppu, s->bitmap.width / ppu);
    const float v = axis(local.y, r.yMin(), r.yMax(), s->border.y / ppu, s->border.w / ppu, s->bitmap.height / ppu);
    return s->AlphaAt({u, v}) >= alphaHitTestMinimumThreshold;
  }
  // Here v grows upward, as AlphaAt expects, unlike the top-down v given to the draw list.
  const Vector2 uv{(local.x - r.xMin()) / r.width, (local.y - r.yMin()) / r.height};
  if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1) return false;
  return s->AlphaAt(uv) >= alphaHitTestMinimumThreshold;
}

// ---------------------------------------------------------------------------------------------
void RawImage::Draw(const DrawContext& ctx) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  // An external texture handle takes precedence over the texture asset.
  if (external_) ctx.list->SetTexture({nullptr, external_});
  else ctx.list->SetTexture(texture ? TextureRef{&texture->bitmap, 0} : TextureRef{});
  const uint32_t rgba = FinalColor(ctx.alpha);
  if ((rgba >> 24) == 0) return;
  // uvRect is y-up (0, 0 the lower-left of the picture); the draw list counts v from the top.
  EmitQuad(ctx, rt->rect(), uvRect.xMin(), 1 - uvRect.yMin(), uvRect.xMax(), 1 - uvRect.yMax(), rgba);
}

// ---------------------------------------------------------------------------------------------
Font* Text::activeFont() const {
  if (font) return font.get();
  return DefaultFontSlot().get();
}

bool Text::OnValidate() {
  if (fontSize < 1 || fontSize > 500) {
    Log::Warning("Text on '{}': fontSize {} out of 1..500; clamped", gameObject()->path(), fontSize);
    fontSize = std::clamp(fontSize, 1, 500);
  }
  return true;
}

// Measures by running DrawText without a draw list, at the unscaled font size, so the result is in
// canvas units. Wrapping follows the rect's present width, so the width must be settled before the
// height is read. Without a RectTransform the text gets a huge box and does not wrap.
Vector2 Text::preferredSize() const {
  Font* f = activeFont();
  RectTransform* rt = GetComponent<RectTransform>();
  if (!f) return {0, 0};
  TextStyle st;
  st.pixelSize = fontSize;
  st.lineSpacing = lineSpacing;
  st.wrap = horizontalOverflow == HorizontalWrapMode::Wrap && rt;
  const Rect box = rt ? rt->rect() : Rect(0, 0, 1e6f, 1e6f);
  return DrawText(*f, text, box, st, nullptr);
}

void Text::Draw(const DrawContext& ctx) {
  RectTransform* rt = rectTransform();
  Font* f = activeFont();
  if (!rt || !f || text.empty()) return;
  const uint32_t rgba = FinalColor(ctx.alpha);
  if ((rgba >> 24) == 0) return;
  // Text is laid out in screen pixels (glyphs rasterised at the size shown); the rect's screen
  // bounds are the box. Rotation of texts is not supported.
  const Rect r = rt->rect();
  const Vector2 a = ToScreen(ctx.localToScreen, r.xMin(), r.yMin());
  const Vector2 b = ToScreen(ctx.localToScreen, r.xMax(), r.yMax());
  // Taking the minimum and the absolute difference keeps the box valid when a negative scale swaps
  // the corners.
  const Rect box(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
  TextStyle st;
  // Size 15 at scale 1.5 is 22.5, which rounds to 23 pixels. The floor of 1 keeps heavily
  // scaled-down text at a valid size.
  st.pixelSize = std::max(1, static_cast<int>(std::lround(fontSize * ctx.pixelScale)));
  st.lineSpacing = lineSpacing;
  st.alignment = alignment;
  st.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
  // Draws one shifted copy of the text. Its alpha is multiplied by the text's own and the
  // context's, so shadow and outline fade together with the text. It overwrites st.rgba.
  auto under = [&](const Color& c, float dx, float dy) {
    Color k = c;
    k.a *= color.a * ctx.alpha;
    if (k.a <= 0) return;
    st.rgba = PackColor(k);
    DrawText(*f, text, Rect(box.x + dx, box.y + dy, box.width, box.height), st, ctx.list);
  };
  // Drawing order decides what covers what: shadow first, then outline, then the text itself.
  if (shadowColor.a > 0) under(shadowColor, shadowOffset.x * ctx.pixelScale, shadowOffset.y * ctx.pixelScale);
  if (outlineColor.a > 0) {
    // A width of 0 means a tenth of the font size: size 20 at scale 2 gives 2 * 2 = 4 pixels,
    // enough for the 16-copy ring.
    const float w = (outlineWidth > 0 ? outlineWidth : fontSize * 0.1f) * ctx.pixelScale;
    // A ring of copies: 8 around for thin outlines, 16 once they are wide enough to show gaps.
    const int n = w > 3 ? 16 : 8;
    for (int i = 0; i < n; ++i) {
      const float a = 2 * Mathf::PI * i / n;
      under(outlineColor, std::cos(a) * w, std::sin(a) * w);
    }
  }
  // The shadow and outline copies may have left their own colour in the style.
  st.rgba = rgba;
  DrawText(*f, text, box, st, ctx.list);
}

}  // namespace engine::ui
