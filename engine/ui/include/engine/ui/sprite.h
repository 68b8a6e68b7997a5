// Sprites: pictures drawn from vector sources. Each content/sprites/<name>.svg is rasterised at
// build time (rsvg-convert, into <build>/sprites/<name>.png) at rasterScale times its own size;
// the "sprite:" asset loader reads that picture and the optional sidecar content/sprites/<name>.json:
//   {"border": [left, bottom, right, top], "pixelsPerUnit": 1, "rasterScale": 2}
// The sidecar's numbers are in SVG pixels (the loader multiplies border and pixelsPerUnit by the
// raster scale, so a sprite keeps its size in canvas units whatever its resolution). Borders make
// a nine-slice sprite for panels, buttons and bars: the corners keep their size, the edges and
// centre stretch; a filled sliced image (horizontal or vertical) draws its nine slices into the
// filled part, so a bar keeps its rounded ends at every fill amount. pixelsPerUnit: a border of
// b SVG pixels covers b / pixelsPerUnit canvas units.
// Pixels are kept premultiplied by alpha and drawn with mipmaps: soft edges stay the sprite's own
// colour at any size (no dark fringe). PNGs checked in under content/sprites are used as they are
// (raster scale 1).
// A loaded sprite's decoded pixels live until the interface draws it on a GPU (packed, without
// their transparent runs, when loaded for a GPU): its texture takes them, and the picture file is
// read again if that texture is let go and needed once more.
// Hit tests on alpha then read a one-byte alpha mask, which only sprites hit tested keep.
// Headless (nothing uploaded) the pixels stay. Sprites made in code keep their pixels, except
// packed ones (MakePackedSprite), which keep only their visible pixels until drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/ui/draw_list.h"

namespace engine::ui {

// Picture pixels per SVG pixel of a sprite built from an SVG whose sidecar names no rasterScale.
// The interface draws most sprites at 0.6 to 1.5 times their SVG size on a 1080-wide screen, so
// twice that size is never magnified there; a sprite drawn larger (a glow or shine stretched over
// a panel) names its own, larger, rasterScale. Every picture costs its pixels twice (the decoded
// copy until it is first drawn, and the GPU's copy with its mipmaps), so a raster larger than the
// largest drawn size is memory spent on nothing.
inline constexpr float kDefaultRasterScale = 2.0f;

struct Sprite {
  std::string name;
  Bitmap bitmap;
  Vector4 border{0, 0, 0, 0};  // left, bottom, right, top (pixels of the picture)
  float pixelsPerUnit = 1.0f;  // pixels of the picture per canvas unit
  bool placeholder = false;    // stands in for a picture that could not be loaded
  bool hasBorder() const { return border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0; }
  Vector2 size() const { return {static_cast<float>(bitmap.width), static_cast<float>(bitmap.height)}; }
  // Alpha (0..1) at a point given in uv (0..1, v up); 1 outside a picture without pixels. Once
  // the pixels have gone to the GPU it reads the alpha mask, made from the file at the first
  // test if the sprite did not keep it.
  float AlphaAt(Vector2 uv) const;
  // Hit tests will read the alpha: keep it (one byte a pixel) when the pixels go. An Image that
  // hit tests on alpha calls this as it draws.
  void KeepAlphaForHitTests() const;
};

// Folders searched for built pictures, first match wins: the setting "ui.spriteDir" when set,
// then the build's own sprite folder, then content/sprites (pictures checked in as PNG).
std::vector<std::string> SpriteSearchDirs(const std::string& contentDir, const std::string& settingDir);

// Loads one sprite by name; null with `error` set when the name is malformed or nothing is found.
// `packed` (an engine that draws on a GPU): the decoded pixels wait in the bitmap's source, their
// transparent runs left out, until the sprite is first drawn; otherwise they are in the bitmap.
std::shared_ptr<Sprite> LoadSprite(const std::string& name, const std::vector<std::string>& dirs,
                                   const std::string& sidecarDir, std::string& error, bool packed = false);

// What the "sprite:" loader hands out for a name it cannot load (the reason is logged once per
// name, since assets are cached): a magenta and white checker with a dark frame, loud enough to
// be noticed in a screenshot, so the file that names it still loads and the rest of it draws.
std::shared_ptr<Sprite> MakePlaceholderSprite(const std::string& name);

// A sprite made in code (tests, solid fills).
std::shared_ptr<Sprite> MakeSolidSprite(const std::string& name, int w, int h, const Color& c);

// A sprite made in code from `rgba` (w * h pixels, premultiplied, rows top first, drawn with
// mipmaps), held packed until it is drawn: runs of fully transparent pixels are counted, not
// stored, so a picture that is mostly empty around its subject (a baked icon) takes a fraction of
// its size. Its bitmap has no pixels: a renderer unpacks them from the bitmap's source when it
// makes the texture (and again should it let the texture go); alpha hit tests read the packed
// pixels.
std::shared_ptr<Sprite> MakePackedSprite(const std::string& name, int w, int h, const uint8_t* rgba);
// The bytes a sprite holds packed (made by MakePackedSprite, or loaded packed and not drawn yet).
size_t PackedBytes(const Sprite& sprite);

}  // namespace engine::ui

template <>
struct engine::AssetTraits<engine::ui::Sprite> {
  static constexpr const char* kind = "sprite";
};
