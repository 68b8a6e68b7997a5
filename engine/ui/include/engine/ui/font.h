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

// A plain face that covers Latin and Chinese (the developer overlay's, and the last fallback).
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// The interface kit's face ("font:Default"): a heavy rounded Latin face (Debian fonts-comfortaa)
// with a bold Chinese face behind it for the glyphs it lacks (fonts-noto-cjk, Simplified Chinese
// face of the collection), then kDefaultFontPath. Missing files are skipped with one log line.
inline constexpr const char* kKitFontPath = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
inline constexpr const char* kKitCjkFontPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
inline constexpr int kKitCjkFontFace = 2;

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
  // The kit's font: kKitFontPath with its fallbacks; whichever files exist (boxes with none).
  static std::shared_ptr<Font> LoadKit(const std::string& name = "Default");
  // Adds a face asked for code points the faces before it lack (each drawn at the same pixel
  // size). False (logged) when the file cannot be used. Metrics and kerning stay the first face's.
  bool AddFallback(const std::string& path, int faceIndex = 0);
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
  static std::unique_ptr<Face> OpenFace(const std::string& fontName, const std::string& path, int faceIndex);
  std::string name_;
  std::unique_ptr<Face> face_;
  std::vector<std::unique_ptr<Face>> fallbacks_;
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
