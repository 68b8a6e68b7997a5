// Fonts: a TrueType face (stb_truetype) whose glyphs are rasterised on demand, per pixel size,
// into one coverage atlas; and the text layout used by Text and the loading screens.
//
// Rules:
// - A code point the face lacks draws a visible box (an outlined rectangle) and logs one
//   warning per code point; a font file that cannot be read logs one error and draws every
//   glyph as a box. Nothing throws.
// - Glyphs are cached per (code point, pixel size). When the atlas is full it is cleared (with a
//   warning) and refilled from the next glyph on; its Bitmap::version grows on every change.
// - Layout works in screen pixels so that glyphs are rasterised at the size they are shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/ui/draw_list.h"

namespace engine::ui {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// The font file the toolkit uses when a text names none (covers Latin and Chinese).
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class Font {
 public:
  struct Glyph {
    bool missing = false;  // drawn as a box
    float advance = 0;     // pixels
    Rect quad;             // relative to the pen on the baseline, y up
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };

  // Reads a .ttf/.ttc (face `faceIndex`). Always returns a font: without a face it draws boxes.
  static std::shared_ptr<Font> Load(const std::string& path, int faceIndex = 0, const std::string& name = {});
  ~Font();

  const std::string& name() const { return name_; }
  bool hasFace() const { return face_ != nullptr; }
  bool HasGlyph(uint32_t codepoint) const;
  const Bitmap& atlas() const { return atlas_; }

  const Glyph& GetGlyph(uint32_t codepoint, int pixelSize);
  float Kerning(uint32_t a, uint32_t b, int pixelSize) const;
  float Ascent(int pixelSize) const;   // above the baseline, > 0
  float Descent(int pixelSize) const;  // below the baseline, < 0
  float LineHeight(int pixelSize) const;

  // Code points reported missing so far (each logged once).
  const std::unordered_set<uint32_t>& missingReported() const { return missingLogged_; }
  int atlasClears() const { return atlasClears_; }

 private:
  Font() = default;
  bool Pack(int w, int h, int& x, int& y);
  void ClearAtlas();
  Glyph MakeBox(int pixelSize);

  struct Face;
  std::string name_;
  std::vector<unsigned char> data_;
  std::unique_ptr<Face> face_;
  Bitmap atlas_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::unordered_set<uint32_t> missingLogged_;
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  int atlasClears_ = 0;
};

struct TextStyle {
  int pixelSize = 32;       // glyph height in screen pixels
  float lineSpacing = 1.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;         // wrap words at the rect's width
  uint32_t rgba = 0xffffffff;
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

// Lays `text` out inside `box` (screen pixels) and appends glyph quads to `out` (which samples the
// font's atlas). Returns the size the text occupies.
Vector2 DrawText(Font& font, std::string_view text, const Rect& box, const TextStyle& style, DrawList* out);

}  // namespace engine::ui
