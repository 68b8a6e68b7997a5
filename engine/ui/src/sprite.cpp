#include "engine/ui/sprite.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/json.h"

#ifndef RUNNER_SPRITE_BUILD_DIR
#define RUNNER_SPRITE_BUILD_DIR ""
#endif

namespace engine::ui {

namespace fs = std::filesystem;

namespace {
constexpr int kMaxSpriteSide = 4096;

// Colour times alpha, rounded: what bilinear filtering and mipmaps need so that a soft edge
// blends towards the sprite's own colour instead of the black of its transparent pixels.
void Premultiply(std::vector<uint8_t>& rgba) {
  // The bound skips an incomplete last pixel. At alpha 255 the formula would return the colour
  // unchanged, hence the shortcut.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    // Adding 127 rounds to nearest: 201 at alpha 128 is 100.89 and becomes 101. The result never
    // exceeds the alpha, so it fits a byte.
    for (int k = 0; k < 3; ++k) rgba[i + k] = static_cast<uint8_t>((rgba[i + k] * a + 127) / 255);
  }
}

// A picture file as a sprite's pixels: RGBA, premultiplied; false with `error` when it is not a
// readable picture up to kMaxSpriteSide.
bool DecodePicture(const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h, std::string& error) {
  int n = 0;
  if (!stbi_info(path.c_str(), &w, &h, &n) || w <= 0 || h <= 0 || w > kMaxSpriteSide || h > kMaxSpriteSide) {
    error = "'" + path + "' is not a readable picture up to 4096 pixels";
    return false;
  }
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) {
    error = "cannot decode '" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "?");
    return false;
  }
  rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  Premultiply(rgba);
  return true;
}

std::vector<uint8_t> AlphaOf(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> a(rgba.size() / 4);
  for (size_t i = 0; i < a.size(); ++i) a[i] = rgba[i * 4 + 3];
  return a;
}

// Premultiplied RGBA pixels, packed: (transparent run, visible run) pixel counts covering the
// picture in order, and the visible runs' pixels back to back. Pictures with room around their
// subject are about half transparent.
class PackedPixels {
 public:
  PackedPixels() = default;
  PackedPixels(const uint8_t* rgba, size_t count) {
    auto clear = [rgba](size_t i) { return (rgba[i * 4] | rgba[i * 4 + 1] | rgba[i * 4 + 2] | rgba[i * 4 + 3]) == 0; };
    for (size_t i = 0; i < count;) {
      const size_t start = i;
      while (i < count && clear(i)) ++i;
      const size_t from = i;
      while (i < count && !clear(i)) ++i;
      runs_.push_back({static_cast<uint32_t>(from - start), static_cast<uint32_t>(i - from)});
    }
    runs_.shrink_to_fit();
    size_t visible = 0;
    for (const Run& r : runs_) visible += r.keep;
    pixels_.reserve(visible * 4);
    EachVisibleRun([&](size_t at, size_t, size_t keep) {
      pixels_.insert(pixels_.end(), rgba + at * 4, rgba + (at + keep) * 4);
    });
  }

  bool empty() const { return runs_.empty(); }
  size_t bytes() const { return runs_.size() * sizeof(Run) + pixels_.size(); }

  // `count` pixels as RGBA.
  void Unpack(size_t count, std::vector<uint8_t>& rgba) const {
    rgba.assign(count * 4, 0);
    EachVisibleRun([&](size_t at, size_t from, size_t keep) {
      // A run may keep nothing (the transparent tail), and a fully transparent picture keeps no
      // pixels at all: memcpy is not given its null source then.
      if (keep > 0) std::memcpy(rgba.data() + at * 4, pixels_.data() + from * 4, keep * 4);
    });
  }
  // The alpha of `count` pixels, one byte each.
  std::vector<uint8_t> Alpha(size_t count) const {
    std::vector<uint8_t> a(count, 0);
    EachVisibleRun([&](size_t at, size_t from, size_t keep) {
      for (size_t k = 0; k < keep; ++k) a[at + k] = pixels_[(from + k) * 4 + 3];
    });
    return a;
  }
  // The alpha of pixel `index`.
  uint8_t AlphaAt(size_t index) const {
    size_t at = 0, from = 0;
    for (const Run& r : runs_) {
      if (index < at + r.skip) return 0;
      at += r.skip;
      if (index < at + r.keep) return pixels_[(from + index - at) * 4 + 3];
      at += r.keep;
      from += r.keep;
    }
    return 0;
  }

 private:
  struct Run {
    uint32_t skip, keep;
  };
  // f(at, from, keep) for each visible run: its first pixel in the picture, its first among the
  // kept pixels, and its length.
  template <class F>
  void EachVisibleRun(F&& f) const {
    size_t at = 0, from = 0;
    for (const Run& r : runs_) {
      at += r.skip;
      f(at, from, static_cast<size_t>(r.keep));
      at += r.keep;
      from += r.keep;
    }
  }
  std::vector<Run> runs_;
  std::vector<uint8_t> pixels_;
};

size_t PixelCount(const Bitmap& b) { return static_cast<size_t>(b.width) * b.height; }

// The file a loaded sprite was decoded from: its pixels can be read again, and once they have
// gone to the GPU it holds the alpha mask that hit tests read (main thread only, once loaded).
// A sprite loaded to be drawn on a GPU leaves its decoded pixels here, packed, until it is first
// drawn; later reloads read the file.
class SpriteFile final : public BitmapSource {
 public:
  SpriteFile(std::string name, std::string path, PackedPixels held = {})
      : name_(std::move(name)), path_(std::move(path)), held_(std::move(held)) {}

  bool Reload(const Bitmap& b, std::vector<uint8_t>& rgba) override {
    if (!held_.empty()) {
      held_.Unpack(PixelCount(b), rgba);
      held_ = {};
      if (keepAlpha_ && alpha_.empty()) alpha_ = AlphaOf(rgba);
      return true;
    }
    int w = 0, h = 0;
    std::string error;
    if (!DecodePicture(path_, rgba, w, h, error)) {
      Log::Error("Sprite '{}': {}; drawn transparent", name_, error);
      rgba.clear();
      return false;
    }
    if (w != b.width || h != b.height) {
      Log::Error("Sprite '{}': '{}' is {}x{} now, {}x{} when loaded; drawn transparent", name_, path_, w, h, b.width,
                 b.height);
      rgba.clear();
      return false;
    }
    return true;
  }
  void Releasing(const Bitmap& b) override {
    if (keepAlpha_ && alpha_.empty()) alpha_ = AlphaOf(b.pixels);
  }

  void KeepAlpha() { keepAlpha_ = true; }
  // width * height bytes, read from the file if they were not kept; null if it cannot be read.
  const std::vector<uint8_t>* Alpha(const Bitmap& b) {
    keepAlpha_ = true;
    if (alpha_.empty() && !held_.empty()) alpha_ = held_.Alpha(PixelCount(b));
    if (alpha_.empty() && !unreadable_) {
      std::vector<uint8_t> rgba;
      if (Reload(b, rgba)) alpha_ = AlphaOf(rgba);
      else unreadable_ = true;  // said once; such a sprite is hit everywhere
    }
    return alpha_.empty() ? nullptr : &alpha_;
  }

  size_t heldBytes() const { return held_.bytes(); }

 private:
  std::string name_, path_;
  PackedPixels held_;
  bool keepAlpha_ = false, unreadable_ = false;
  std::vector<uint8_t> alpha_;
};

// A picture made in code, kept packed for as long as the sprite lives.
class PackedPicture final : public BitmapSource {
 public:
  explicit PackedPicture(PackedPixels pixels) : pixels_(std::move(pixels)) {}
  bool Reload(const Bitmap& b, std::vector<uint8_t>& rgba) override {
    pixels_.Unpack(PixelCount(b), rgba);
    return true;
  }
  void Releasing(const Bitmap&) override {}
  const PackedPixels& pixels() const { return pixels_; }

 private:
  PackedPixels pixels_;
};

// Without dots and slashes a name cannot bring a path or an extension into the file names
// LoadSprite() joins. The cast is needed because isalnum() is undefined for negative char values.
bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > 128) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

float Sprite::AlphaAt(Vector2 uv) const {
  if (bitmap.width <= 0 || bitmap.height <= 0) return 1.0f;
  const int x = std::clamp(static_cast<int>(uv.x * bitmap.width), 0, bitmap.width - 1);
  const int y = std::clamp(static_cast<int>((1.0f - uv.y) * bitmap.height), 0, bitmap.height - 1);
  const size_t at = static_cast<size_t>(y) * bitmap.width + x;
  if (!bitmap.pixels.empty()) return bitmap.pixels[at * bitmap.channels + (bitmap.channels - 1)] / 255.0f;
  if (auto* file = dynamic_cast<SpriteFile*>(bitmap.source.get()))
    if (const std::vector<uint8_t>* alpha = file->Alpha(bitmap)) return (*alpha)[at] / 255.0f;
  if (auto* packed = dynamic_cast<PackedPicture*>(bitmap.source.get())) return packed->pixels().AlphaAt(at) / 255.0f;
  return 1.0f;
}

void Sprite::KeepAlphaForHitTests() const {
  if (auto* file = dynamic_cast<SpriteFile*>(bitmap.source.get())) file->KeepAlpha();
}

// The order is the priority, as LoadSprite() stops at the first folder with the picture: the
// setting, then the build folder, then the content.
std::vector<std::string> SpriteSearchDirs(const std::string& contentDir, const std::string& settingDir) {
  std::vector<std::string> dirs;
  if (!settingDir.empty()) dirs.push_back(settingDir);
  if (std::string(RUNNER_SPRITE_BUILD_DIR).size()) dirs.push_back(RUNNER_SPRITE_BUILD_DIR);
  if (!contentDir.empty()) dirs.push_back(contentDir + "/sprites");
  return dirs;
}

std::shared_ptr<Sprite> LoadSprite(const std::string& name, const std::vector<std::string>& dirs,
                                   const std::string& sidecarDir, std::string& error, bool packed) {
  if (!ValidName(name)) {
    error = "sprite names use letters, digits, '_' and '-' only: '" + name + "'";
    return nullptr;
  }
  std::string path;
  for (const auto& d : dirs) {
    std::error_code ec;
    if (fs::is_regular_file(d + "/" + name + ".png", ec)) {
      path = d + "/" + name + ".png";
      break;
    }
  }
  if (path.empty()) {
    error = "no picture for sprite '" + name + "' (was content/sprites/" + name + ".svg built?)";
    return nullptr;
  }
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!DecodePicture(path, rgba, w, h, error)) {
    error = "sprite '" + name + "': " + error;
    return nullptr;
  }
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->bitmap.width = w;
  s->bitmap.height = h;
  s->bitmap.channels = 4;
  s->bitmap.premultiplied = true;
  s->bitmap.mipmaps = true;
  if (packed) {
    s->bitmap.source = std::make_shared<SpriteFile>(name, path, PackedPixels(rgba.data(), PixelCount(s->bitmap)));
  } else {
    s->bitmap.pixels = std::move(rgba);
    s->bitmap.source = std::make_shared<SpriteFile>(name, path);
  }

  // A picture built from content/sprites/<name>.svg is rasterScale times the SVG's size; the
  // sidecar's numbers are in SVG pixels.
  std::error_code ec;
  const bool fromSvg = !sidecarDir.empty() && fs::is_regular_file(sidecarDir + "/" + name + ".svg", ec) &&
                       fs::path(path).parent_path() != fs::path(sidecarDir);
  float scale = fromSvg ? kDefaultRasterScale : 1.0f;
  float ppu = 1.0f;
  Vector4 border{0};
  const std::string side = sidecarDir + "/" + name + ".json";
  if (!sidecarDir.empty() && fs::is_regular_file(side, ec)) {
    Json j;
    std::string err;
    if (!ContentLoader::ReadJsonFile(side, j, err, 64 << 10) || !j.is_object()) {
      Log::Error("Sprite '{}': sidecar '{}' unreadable ({}); drawn without borders", name, side, err);
    } else {
      if (auto it = j.find("border"); it != j.end()) {
        bool ok = it->is_array() && it->size() == 4;
        Vector4 b{0};
        for (size_t i = 0; ok && i < 4; ++i) {
          ok = (*it)[i].is_number() && (*it)[i].get<float>() >= 0;
          if (ok) b[static_cast<int>(i)] = (*it)[i].get<float>();
        }
        if (ok) border = b;
        else Log::Error("Sprite '{}': border in '{}' must be 4 non-negative numbers within the picture", name, side);
      }
      if (auto it = j.find("pixelsPerUnit"); it != j.end()) {
        if (it->is_number() && it->get<float>() > 0 && std::isfinite(it->get<float>())) ppu = it->get<float>();
        else Log::Error("Sprite '{}': pixelsPerUnit in '{}' must be a positive number", name, side);
      }
      if (auto it = j.find("rasterScale"); it != j.end() && fromSvg) {
        if (it->is_number() && it->get<float>() >= 1 && it->get<float>() <= 16) scale = it->get<float>();
        else Log::Error("Sprite '{}': rasterScale in '{}' must be a number from 1 to 16", name, side);
      }
    }
  }
  s->pixelsPerUnit = ppu * scale;
  border *= scale;
  if (border.x + border.z <= w && border.y + border.w <= h) s->border = border;
  else Log::Error("Sprite '{}': border in '{}' must be 4 non-negative numbers within the picture", name, side);
  return s;
}

std::shared_ptr<Sprite> MakeSolidSprite(const std::string& name, int w, int h, const Color& c) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->bitmap.width = w;
  s->bitmap.height = h;
  s->bitmap.channels = 4;
  // The packed colour is unpacked from its lowest byte upward, which yields the order red, green,
  // blue, alpha that Premultiply() expects.
  const uint32_t rgba = PackColor(c);
  s->bitmap.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < s->bitmap.pixels.size(); i += 4)
    for (int k = 0; k < 4; ++k) s->bitmap.pixels[i + k] = static_cast<uint8_t>(rgba >> (8 * k));
  Premultiply(s->bitmap.pixels);
  s->bitmap.premultiplied = true;
  return s;
}

std::shared_ptr<Sprite> MakePackedSprite(const std::string& name, int w, int h, const uint8_t* rgba) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->bitmap.width = std::max(0, w);
  s->bitmap.height = std::max(0, h);
  s->bitmap.channels = 4;
  s->bitmap.premultiplied = true;
  s->bitmap.mipmaps = true;
  std::vector<uint8_t> none;
  if (!rgba) none.assign(PixelCount(s->bitmap) * 4, 0);
  s->bitmap.source = std::make_shared<PackedPicture>(PackedPixels(rgba ? rgba : none.data(), PixelCount(s->bitmap)));
  return s;
}

size_t PackedBytes(const Sprite& sprite) {
  if (auto* packed = dynamic_cast<const PackedPicture*>(sprite.bitmap.source.get())) return packed->pixels().bytes();
  if (auto* file = dynamic_cast<const SpriteFile*>(sprite.bitmap.source.get())) return file->heldBytes();
  return 0;
}

std::shared_ptr<Sprite> MakePlaceholderSprite(const std::string& name) {
  constexpr int kSide = 32, kCell = 8, kFrame = 2;
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->placeholder = true;
  s->bitmap.width = kSide;
  s->bitmap.height = kSide;
  s->bitmap.channels = 4;
  s->bitmap.pixels.resize(static_cast<size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &s->bitmap.pixels[(static_cast<size_t>(y) * kSide + x) * 4];
      // The two-pixel frame wins over the checks. Inside it, x 12 and y 20 lie in cell (1, 2),
      // whose sum 3 is odd, so that pixel is white.
      const bool frame = x < kFrame || y < kFrame || x >= kSide - kFrame || y >= kSide - kFrame;
      const bool magenta = ((x / kCell) + (y / kCell)) % 2 == 0;
      static constexpr uint8_t kFrameInk[3] = {0x23, 0x29, 0x3A}, kMagenta[3] = {0xFF, 0x2E, 0xC8},
                               kWhite[3] = {0xFF, 0xFF, 0xFF};
      const uint8_t* rgb = frame ? kFrameInk : (magenta ? kMagenta : kWhite);
      p[0] = rgb[0];
      p[1] = rgb[1];
      p[2] = rgb[2];
      p[3] = 255;
    }
  s->bitmap.premultiplied = true;  // opaque: premultiplied as it stands
  return s;
}

}  // namespace engine::ui
