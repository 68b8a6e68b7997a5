/*
 * Turns UTF-8 text into textured quads, rasterising glyphs on demand into one single-channel atlas
 * per font. DrawText decodes the text, measures it through GetGlyph to break lines, then fetches
 * the glyphs again to place them. GetGlyph consults its cache, then the lead face, then the
 * fallbacks in the order they were added, and reserves pixels through Pack. Pack may clear the
 * atlas and the cache with it, so a glyph reference must be used before the next lookup. File
 * mappings are shared under a lock; glyph lookups change the cache and atlas without one.
 */
#include "engine/ui/font.h"

#include <stb_truetype.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "engine/core/log.h"

namespace engine::ui {

namespace {
// Sides of the square atlas, in pixels of one byte: it starts at 1 MiB and grows in one step to 4
// MiB.
constexpr int kAtlasStart = 1024, kAtlasMax = 2048;
constexpr size_t kMaxFontBytes = 64u << 20;
// Must fit in the low 8 bits of GlyphKey; a larger size would spill into the code point.
constexpr int kMaxPixelSize = 255;

// The letter A (0x41) at 16 pixels becomes 0x4110. The box's code point lies above 0x10FFFF, the
// highest value DecodeUtf8 returns, so its key cannot clash with decoded text.
uint64_t GlyphKey(uint32_t cp, int px) { return (static_cast<uint64_t>(cp) << 8) | static_cast<uint64_t>(px); }
// The cache key used for the box drawn in place of missing glyphs.
constexpr uint32_t kBoxCodepoint = 0xFFFFFFu;

// Characters that DrawText may start a new line with, no space needed. Hangul syllables,
// ideographic punctuation and full-width forms are included besides the ideographs.
bool IsCjk(uint32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x3000 && cp <= 0x303F);
}
}  // namespace

// A font file mapped read-only: only the pages that glyph lookups touch become resident (a CJK
// fallback is some 20 MB, of which a game's texts use a few hundred kB), and every face and kit
// that opens the same file shares one mapping.
struct FontFile {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  // Runs when the last face using the file lets go. The size must stay the mapped length, since
  // munmap needs it.
  ~FontFile() {
    if (bytes) ::munmap(const_cast<unsigned char*>(bytes), size);
  }
};

namespace {
std::shared_ptr<FontFile> MapFontFile(const std::string& fontName, const std::string& path) {
  static std::mutex mutex;
  // Weak pointers let a mapping end with its last face; a dead entry stays until the same path is
  // opened again and replaces it. The key is the path as written, so two spellings of one file
  // give two mappings.
  static std::map<std::string, std::weak_ptr<FontFile>> open;  // shared by every engine: the files are the system's
  // Held until the new mapping is registered, so two threads asking for one path do not both map
  // it.
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = open.find(path); it != open.end())
    if (auto f = it->second.lock()) return f;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Log::Error("Font '{}': cannot open '{}'; its glyphs draw as boxes", fontName, path);
    return nullptr;
  }
  // Zeroed so that the message below has a defined size to print when fstat fails.
  struct stat st {};
  // Directories and devices are turned away here, and so are empty files, which mmap cannot map.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || static_cast<size_t>(st.st_size) > kMaxFontBytes) {
    Log::Error("Font '{}': '{}' has an unusable size ({} bytes); its glyphs draw as boxes", fontName, path,
               static_cast<long long>(st.st_size));
    ::close(fd);
    return nullptr;
  }
  // The mapping outlives the descriptor, which can therefore be closed at once, whether or not
  // mmap succeeded.
  void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (m == MAP_FAILED) {
    Log::Error("Font '{}': cannot read '{}'; its glyphs draw as boxes", fontName, path);
    return nullptr;
  }
  auto f = std::make_shared<FontFile>();
  f->bytes = static_cast<const unsigned char*>(m);
  f->size = static_cast<size_t>(st.st_size);
  open[path] = f;
  return f;
}
}  // namespace

struct Font::Face {
  // Keeps the bytes mapped for as long as info exists, because stb_truetype stores a pointer into
  // them instead of a copy.
  std::shared_ptr<FontFile> file;
  stbtt_fontinfo info;
};

std::unique_ptr<Font::Face> Font::OpenFace(const std::string& fontName, const std::string& path, int faceIndex) {
  auto face = std::make_unique<Face>();
  face->file = MapFontFile(fontName, path);
  if (!face->file) return nullptr;
  const unsigned char* data = face->file->bytes;
  // Picks one face out of a collection file; the result is negative when the file has no face with
  // that index.
  const int offset = stbtt_GetFontOffsetForIndex(data, faceIndex);
  if (offset < 0 || !stbtt_InitFont(&face->info, data, offset)) {
    Log::Error("Font '{}': '{}' is not a TrueType font (face {}); its glyphs draw as boxes", fontName, path, faceIndex);
    return nullptr;
  }
  return face;
}

// Returns a font even when the file cannot be used. It then has no lead face, its metrics are
// fixed fractions of the pixel size and its glyphs are boxes, until AddFallback supplies a face.
std::shared_ptr<Font> Font::Load(const std::string& path, int faceIndex, const std::string& name) {
  std::shared_ptr<Font> f(new Font());
  f->name_ = name.empty() ? path : name;
  f->atlas_.width = kAtlasStart;
  f->atlas_.height = kAtlasStart;
  f->atlas_.channels = 1;
  f->atlas_.pixels.assign(static_cast<size_t>(kAtlasStart) * kAtlasStart, 0);
  f->face_ = OpenFace(f->name_, path, faceIndex);
  return f;
}

bool Font::AddFallback(const std::string& path, int faceIndex) {
  auto face = OpenFace(name_, path, faceIndex);
  if (!face) return false;
  // Keeps the rule that fallbacks exist only behind a lead face, which GetGlyph relies on when it
  // scales them.
  if (!face_) face_ = std::move(face);  // the first usable face leads
  else fallbacks_.push_back(std::move(face));
  // Code points cached from an earlier search might now resolve differently, so the cache is
  // dropped and glyphs are rasterised again when next used. Forgetting the logged ones lets those
  // still missing be reported anew.
  glyphs_.clear();
  missingLogged_.clear();
  return true;
}

// The order of the calls is the search order: kit font, CJK font, default font. If the kit font
// fails to load, the next one that opens becomes the lead face.
std::shared_ptr<Font> Font::LoadKit(const std::string& name) {
  // Passing an error code makes the file check below return false on failure instead of throwing.
  std::error_code ec;
  auto f = Load(kKitFontPath, 0, name);
  if (std::filesystem::is_regular_file(kKitCjkFontPath, ec)) f->AddFallback(kKitCjkFontPath, kKitCjkFontFace);
  else Log::Warning("Font '{}': {} is missing (Debian package fonts-noto-cjk); Chinese uses {}", name, kKitCjkFontPath, kDefaultFontPath);
  f->AddFallback(kDefaultFontPath, 0);
  return f;
}

Font::~Font() = default;

// Index 0 is the font's own "missing" glyph, so a nonzero index means the character exists.
// Nothing is rasterised or cached here.
bool Font::HasGlyph(uint32_t cp) const {
  if (face_ && stbtt_FindGlyphIndex(&face_->info, static_cast<int>(cp)) != 0) return true;
  for (const auto& f : fallbacks_)
    if (stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp)) != 0) return true;
  return false;
}

// The scale makes ascent minus descent equal px. With font units 800, -200 and a gap of 200, size
// 20 scales by 0.02: ascent 16, descent -4, line height 24. Those are also the results without a
// face.
float Font::Ascent(int px) const {
  if (!face_) return 0.8f * px;
  int a, d, g;
  stbtt_GetFontVMetrics(&face_->info, &a, &d, &g);
  return a * stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(px));
}

// Negative for parts below the baseline, so callers subtract it to get a height.
float Font::Descent(int px) const {
  if (!face_) return -0.2f * px;
  int a, d, g;
  stbtt_GetFontVMetrics(&face_->info, &a, &d, &g);
  return d * stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(px));
}

float Font::LineHeight(int px) const {
  if (!face_) return 1.2f * px;
  int a, d, g;
  stbtt_GetFontVMetrics(&face_->info, &a, &d, &g);
  return (a - d + g) * stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(px));
}

// Uses the lead face's kerning data, at the scale of its advances.
float Font::Kerning(uint32_t a, uint32_t b, int px) const {
  if (!face_) return 0;
  return stbtt_GetCodepointKernAdvance(&face_->info, static_cast<int>(a), static_cast<int>(b)) *
         stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(px));
}

// Cached glyphs hold positions in the old picture, so pixels, cache and shelf position must be
// reset together. Starting at 1 leaves an empty border, and the new version marks the pixels as
// changed.
void Font::ClearAtlas() {
  std::fill(atlas_.pixels.begin(), atlas_.pixels.end(), 0);
  glyphs_.clear();
  shelfX_ = shelfY_ = 1;
  shelfH_ = 0;
  ++atlas_.version;
  ++atlasClears_;
}

// Fills the atlas in rows, left to right, with one empty pixel between neighbours so that their
// edges do not mix. A 10 by 12 glyph at (1, 1) puts the next at (12, 1), and a row no taller than
// that is followed by one at y = 14.
bool Font::Pack(int w, int h, int& x, int& y) {
  // Checked first so that the request is sure to fit at (1, 1) once the atlas has been cleared
  // below.
  if (w + 2 > atlas_.width || h + 2 > atlas_.height) return false;
  if (shelfX_ + w + 1 > atlas_.width) {
    shelfY_ += shelfH_ + 1;
    shelfX_ = 1;
    shelfH_ = 0;
  }
  if (shelfY_ + h + 1 > atlas_.height) {
    // Full: grow once, then start over (glyphs are rasterised again as they are drawn).
    if (atlas_.width < kAtlasMax) {
      Log::Info("Font '{}': glyph atlas full, growing it to {} pixels", name_, kAtlasMax);
      atlas_.width = atlas_.height = kAtlasMax;
      atlas_.pixels.assign(static_cast<size_t>(kAtlasMax) * kAtlasMax, 0);
    } else {
      Log::Warning("Font '{}': glyph atlas full, clearing it", name_);
    }
    // Needed after growing too: cached texture coordinates were divided by the old width, and the
    // pixel rows now have another length.
    ClearAtlas();
  }
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w + 1;
  shelfH_ = std::max(shelfH_, h);
  return true;
}

Font::Glyph Font::MakeBox(int px) {
  // An outlined rectangle, half an em wide, from the baseline to 70 % of the size.
  const int w = std::max(3, px / 2), h = std::max(4, px * 7 / 10);
  const int t = std::max(1, px / 16);
  Glyph g;
  g.missing = true;
  g.advance = w + std::max(1.0f, px * 0.12f);
  int x = 0, y = 0;
  // Without room the box keeps its advance but has no quad, so the text still spaces correctly.
  if (!Pack(w, h, x, y)) return g;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (i < t || j < t || i >= w - t || j >= h - t) atlas_.pixels[(y + j) * atlas_.width + x + i] = 255;
  // Pack changes the version only when it clears, so freshly written pixels need their own step.
  ++atlas_.version;
  const float off = std::max(1.0f, px * 0.06f);
  g.quad = Rect(off, 0, static_cast<float>(w), static_cast<float>(h));
  // Dividing by the width serves v as well, because the atlas is square.
  g.u0 = static_cast<float>(x) / static_cast<float>(atlas_.width);
  g.u1 = static_cast<float>(x + w) / static_cast<float>(atlas_.width);
  g.v0 = static_cast<float>(y + h) / static_cast<float>(atlas_.width);  // lower edge
  g.v1 = static_cast<float>(y) / static_cast<float>(atlas_.width);
  return g;
}

const Font::Glyph& Font::GetGlyph(uint32_t cp, int px) {
  // Keeps the size within the 8 bits that the cache key has for it.
  px = std::clamp(px, 1, kMaxPixelSize);
  const uint64_t key = GlyphKey(cp, px);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

  // The search stops at the first face with a nonzero index, and face follows along so that the
  // outline is read from where the index belongs.
  int index = face_ ? stbtt_FindGlyphIndex(&face_->info, static_cast<int>(cp)) : 0;
  const Face* face = face_.get();
  for (size_t i = 0; index == 0 && i < fallbacks_.size(); ++i) {
    index = stbtt_FindGlyphIndex(&fallbacks_[i]->info, static_cast<int>(cp));
    if (index) face = fallbacks_[i].get();
  }
  if (index == 0 && (cp == ' ' || cp == 0xA0 || cp == 0x3000)) {
    // Blank space needs no box.
    Glyph g;
    // An ideographic space is one full size wide, other blanks 0.3 of it: 20 and 6 at 20 pixels.
    g.advance = px * (cp == 0x3000 ? 1.0f : 0.3f);
    return glyphs_.emplace(key, g).first->second;
  }
  if (index == 0) {
    // insert reports true the first time, so a code point is logged once. With no face at all the
    // warning is skipped, as opening the file has already logged an error.
    if (missingLogged_.insert(cp).second && face_)
      Log::Warning("Font '{}': no glyph for U+{:04X}; drawing a box", name_, cp);
    // Missing characters of one size share a single box. They get no entry of their own, so the
    // faces are searched again on each request.
    const uint64_t boxKey = GlyphKey(kBoxCodepoint, px);
    auto it = glyphs_.find(boxKey);
    if (it == glyphs_.end()) {
      // Made before it is stored: Pack may empty the cache on the way, which would discard an
      // entry added earlier.
      Glyph box = MakeBox(px);
      it = glyphs_.emplace(boxKey, box).first;
    }
    return it->second;
  }

  // Fallback faces are drawn at the lead face's em size, so that their glyphs match its letters.
  float scale = stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(px));
  // Dividing by the lead's scale for one pixel per em gives its em size in pixels. If the lead has
  // 1000 units per em and scale 0.02, that is 20 pixels; a fallback with 2048 units then gets 20 /
  // 2048. A found glyph implies a lead face, so face_ is set here.
  if (face != face_.get()) scale = stbtt_ScaleForMappingEmToPixels(&face->info, scale / stbtt_ScaleForMappingEmToPixels(&face_->info, 1.0f));
  int advance = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&face->info, index, &advance, &lsb);
  int x0, y0, x1, y1;
  stbtt_GetGlyphBitmapBox(&face->info, index, scale, scale, &x0, &y0, &x1, &y1);
  Glyph g;
  g.advance = advance * scale;
  const int w = x1 - x0, h = y1 - y0;
  // Glyphs without an outline, such as spaces, are cached with their advance and no quad.
  if (w > 0 && h > 0) {
    int ax = 0, ay = 0;
    if (Pack(w, h, ax, ay)) {
      // The atlas width is passed as the row stride, so the glyph is written straight into its
      // place.
      stbtt_MakeGlyphBitmap(&face->info, &atlas_.pixels[static_cast<size_t>(ay) * atlas_.width + ax], w, h, atlas_.width, scale, scale, index);
      ++atlas_.version;
      // stb's box is y-down from the baseline; ours is y-up.
      g.quad = Rect(static_cast<float>(x0), static_cast<float>(-y1), static_cast<float>(w), static_cast<float>(h));
      g.u0 = static_cast<float>(ax) / static_cast<float>(atlas_.width);
      g.u1 = static_cast<float>(ax + w) / static_cast<float>(atlas_.width);
      g.v0 = static_cast<float>(ay + h) / static_cast<float>(atlas_.width);
      g.v1 = static_cast<float>(ay) / static_cast<float>(atlas_.width);
    }
  }
  // Stored last, since Pack may have emptied the cache above.
  return glyphs_.emplace(key, g).first->second;
}

// Malformed input does not stop decoding: the offending byte yields U+FFFD and reading resumes at
// the next byte. A three-byte sequence cut after two bytes therefore gives two replacement
// characters.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  // There are at most as many code points as bytes, so the vector does not reallocate.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The leading bits give the sequence length; 0 marks a continuation byte or an invalid lead.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits. E4 BD A0 goes from 0x4 to 0x13D to 0x4F60.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Returns the widest line and the total height. With a null list it only measures, though that
// still rasterises the glyphs it asks for.
Vector2 DrawText(Font& font, std::string_view text, const Rect& box, const TextStyle& style, DrawList* out) {
  const int px = std::clamp(style.pixelSize, 1, kMaxPixelSize);
  const std::vector<uint32_t> cps = DecodeUtf8(text);
  const float maxWidth = style.wrap ? box.width : INFINITY;

  // Break into lines: [begin, end) ranges of code points with their widths.
  struct Line {
    size_t begin, end;
    float width;
  };
  std::vector<Line> lines;
  auto advanceOf = [&](uint32_t cp) -> float {
    if (cp == '\t') return font.GetGlyph(' ', px).advance * 4;
    if (cp < 0x20) return 0;
    return font.GetGlyph(cp, px).advance;
  };
  size_t lineStart = 0, lastBreak = SIZE_MAX;
  float width = 0, widthAtBreak = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    const uint32_t cp = cps[i];
    if (cp == '\n') {
      lines.push_back({lineStart, i, width});
      lineStart = i + 1;
      width = 0;
      lastBreak = SIZE_MAX;
      continue;
    }
    const float a = advanceOf(cp);
    if (cp == ' ' || IsCjk(cp)) {
      // The width is saved before the character is added, so a space at the break does not count
      // towards its line.
      lastBreak = i;  // break at a space or before a CJK character
      widthAtBreak = width;
    }
    // A line takes at least one character, however narrow the box, and a space never forces a
    // break. With advances of 10 and a limit of 40, "ab cd" overflows at d: the first line is
    // "ab", 20 wide, and c is carried over.
    if (width + a > maxWidth && i > lineStart && cp != ' ') {
      if (lastBreak != SIZE_MAX && lastBreak > lineStart) {
        lines.push_back({lineStart, lastBreak, widthAtBreak});
        const bool space = cps[lastBreak] == ' ';
        lineStart = space ? lastBreak + 1 : lastBreak;
        width = 0;
        // Counts again what moves to the new line, because the running width included the part
        // left behind.
        for (size_t k = lineStart; k < i; ++k) width += advanceOf(cps[k]);
      } else {
        lines.push_back({lineStart, i, width});
        lineStart = i;
        width = 0;
      }
      // The old break now lies before the new line and must not be used again.
      lastBreak = IsCjk(cp) ? i : SIZE_MAX;
      widthAtBreak = width;
    }
    width += a;
  }
  // Added even for empty text, so there is at least one line and size() - 1 below cannot wrap
  // around.
  lines.push_back({lineStart, cps.size(), width});

  const float lineH = font.LineHeight(px) * style.lineSpacing;
  const float ascent = font.Ascent(px);
  // The last line counts its glyph height, not a full line step. Three lines at step 24 and glyph
  // height 20 make 68.
  const float totalH = lineH * (lines.size() - 1) + (ascent - font.Descent(px));
  float maxW = 0;
  for (auto& l : lines) maxW = std::max(maxW, l.width);

  const int a = static_cast<int>(style.alignment);
  // Relies on the alignment values running row by row, three to a row: 5 gives column 2 and row 1,
  // right and middle.
  const int col = a % 3, row = a / 3;  // row 0 upper, 1 middle, 2 lower
  float top = row == 0 ? box.yMax() : row == 1 ? box.center().y + totalH * 0.5f : box.yMin() + totalH;
  if (out) {
    // Passes the atlas by address, so the font must live until the list has been drawn. Growing
    // replaces the pixels inside the same atlas object.
    out->SetTexture({&font.atlas(), 0});
    float baseline = top - ascent;
    for (const Line& l : lines) {
      float x = col == 0 ? box.xMin() : col == 1 ? box.center().x - l.width * 0.5f : box.xMax() - l.width;
      x = std::round(x);
      // A rounded copy puts glyphs on whole pixels, while baseline keeps its fraction so that
      // rounding errors do not add up over the lines.
      const float by = std::round(baseline);
      // Zero means no left neighbour, so neither the start of a line nor the character after a tab
      // is kerned.
      uint32_t prev = 0;
      for (size_t i = l.begin; i < l.end; ++i) {
        const uint32_t cp = cps[i];
        if (cp < 0x20 && cp != '\t') continue;
        if (prev) x += font.Kerning(prev, cp, px);
        if (cp == '\t') {
          x += advanceOf(cp);
          prev = 0;
          continue;
        }
        const Font::Glyph& g = font.GetGlyph(cp, px);
        if (g.quad.width > 0)
          out->AddQuad(Rect(x + g.quad.x, by + g.quad.y, g.quad.width, g.quad.height), g.u0, g.v0, g.u1, g.v1,
                       style.rgba);
        x += g.advance;
        prev = cp;
      }
      baseline -= lineH;
    }
  }
  return {maxW, totalH};
}

}  // namespace engine::ui
