// Sprites: pictures drawn from vector sources. Each content/sprites/<name>.svg is rasterised at
// build time (rsvg-convert, into <build>/sprites/<name>.png); the "sprite:" asset loader reads
// that picture and the optional sidecar content/sprites/<name>.json:
//   {"border": [left, bottom, right, top], "pixelsPerUnit": 1}
// Borders (in pixels of the picture) make a nine-slice sprite for panels and buttons: the corners
// keep their size, the edges and centre stretch. pixelsPerUnit scales the borders: a border of
// b pixels covers b / pixelsPerUnit canvas units.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/ui/draw_list.h"

namespace engine::ui {

struct Sprite {
  std::string name;
  Bitmap bitmap;
  Vector4 border{0, 0, 0, 0};  // left, bottom, right, top (pixels)
  float pixelsPerUnit = 1.0f;
  bool hasBorder() const { return border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0; }
  Vector2 size() const { return {static_cast<float>(bitmap.width), static_cast<float>(bitmap.height)}; }
  // Alpha (0..1) at a point given in uv (0..1, v up); 1 outside a picture without pixels.
  float AlphaAt(Vector2 uv) const;
};

// Folders searched for built pictures, first match wins: the setting "ui.spriteDir" when set,
// then the build's own sprite folder, then content/sprites (pictures checked in as PNG).
std::vector<std::string> SpriteSearchDirs(const std::string& contentDir, const std::string& settingDir);

// Loads one sprite by name; null with `error` set when the name is malformed or nothing is found.
std::shared_ptr<Sprite> LoadSprite(const std::string& name, const std::vector<std::string>& dirs,
                                   const std::string& sidecarDir, std::string& error);

// A sprite made in code (tests, solid fills).
std::shared_ptr<Sprite> MakeSolidSprite(const std::string& name, int w, int h, const Color& c);

}  // namespace engine::ui

template <>
struct engine::AssetTraits<engine::ui::Sprite> {
  static constexpr const char* kind = "sprite";
};
