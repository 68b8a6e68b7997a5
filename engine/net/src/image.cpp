// Picture decoding and PNG encoding through stb_image / stb_image_write (implementations come
// from the system's libstb, so no STB_*_IMPLEMENTATION here).
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/log.h"
#include "engine/net/image.h"

namespace engine::net {

namespace {
// stb_image fills a JPEG cut short with grey and calls it a success; we want such a file refused.
// A complete JPEG ends with its end-of-image marker, a complete PNG with its IEND chunk (a little
// trailing padding is tolerated).
bool LooksTruncated(const uint8_t* p, size_t n) {
  // Searches backwards from the last position where the marker fits, no further back than `window`
  // bytes from the end. With n = 1000, a 2-byte marker and window 512, it tests offsets 998 down
  // to 488.
  auto hasNearEnd = [&](const char* marker, size_t markerLen, size_t window) {
    size_t from = n > window ? n - window : 0;
    for (size_t i = n >= markerLen ? n - markerLen + 1 : 0; i-- > from;)
      if (std::memcmp(p + i, marker, markerLen) == 0) return true;
    return false;
  };
  // The format is chosen by leading signature bytes; data that is neither JPEG nor PNG is never
  // reported as truncated.
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xD8) return !hasNearEnd("\xFF\xD9", 2, 512);
  if (n >= 8 && std::memcmp(p, "\x89PNG", 4) == 0) return !hasNearEnd("IEND", 4, 64);
  return false;
}
}  // namespace

Image DecodeImage(const void* data, size_t size, std::string_view what) {
  Image out;
  // stb_image takes the length as an int, so larger buffers are refused before the cast below.
  if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) {
    Log::Warning("net: no picture bytes to decode: {}", what);
    return out;
  }
  auto* bytes = static_cast<const stbi_uc*>(data);
  int len = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  // This reads only the header, which lets the size limits below refuse a huge picture before
  // memory for its pixels is allocated.
  if (!stbi_info_from_memory(bytes, len, &w, &h, &channels)) {
    Log::Warning("net: not a picture we can decode ({}): {}", stbi_failure_reason(), what);
    return out;
  }
  if (LooksTruncated(bytes, size)) {
    Log::Warning("net: picture is cut short (no end marker): {}", what);
    return out;
  }
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
    Log::Warning("net: picture of {}x{} refused (limit {} per side): {}", w, h, kMaxImageSide, what);
    return out;
  }
  // Widening to 64 bits first keeps the product from overflowing int.
  if (int64_t{w} * h > kMaxImagePixels) {
    Log::Warning("net: picture of {}x{} refused ({} pixels, limit {}): {}", w, h, int64_t{w} * h, kMaxImagePixels, what);
    return out;
  }
  // The final 4 forces RGBA output; `channels` still receives the file's own count, so the buffer
  // size must use 4.
  stbi_uc* pixels = stbi_load_from_memory(bytes, len, &w, &h, &channels, 4);
  if (!pixels) {
    Log::Warning("net: picture failed to decode ({}): {}", stbi_failure_reason(), what);
    return out;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return out;
}

Image ScaleDownToFit(Image image, int maxWidth, int maxHeight) {
  const int w = image.width, h = image.height;
  // An image that already fits is returned unchanged; this function never enlarges.
  if (image.empty() || maxWidth <= 0 || maxHeight <= 0 || (w <= maxWidth && h <= maxHeight)) return image;
  if (image.rgba.size() < static_cast<size_t>(w) * h * 4) return Image{};
  // The smaller ratio keeps the proportions within both limits: 400x200 into 100x100 gives
  // min(0.25, 0.5) = 0.25, so 100x50.
  const double scale = std::min(static_cast<double>(maxWidth) / w, static_cast<double>(maxHeight) / h);
  // The lower bound matters for thin images: 1000x1 into 100x100 has scale 0.1, and its height
  // would otherwise round to 0.
  const int ow = std::clamp(static_cast<int>(w * scale + 0.5), 1, maxWidth);
  const int oh = std::clamp(static_cast<int>(h * scale + 0.5), 1, maxHeight);
  Image out;
  out.width = ow;
  out.height = oh;
  out.rgba.resize(static_cast<size_t>(ow) * oh * 4);
  for (int oy = 0; oy < oh; ++oy) {
    // Each output row averages source rows y0 up to but excluding y1. Adjacent ranges meet without
    // gaps or overlap: 5 rows into 2 gives 0-1 and 2-4.
    const int y0 = static_cast<int>(static_cast<int64_t>(oy) * h / oh);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(oy + 1) * h / oh));
    for (int ox = 0; ox < ow; ++ox) {
      const int x0 = static_cast<int>(static_cast<int64_t>(ox) * w / ow);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(ox + 1) * w / ow));
      uint64_t r = 0, g = 0, b = 0, a = 0;
      for (int y = y0; y < y1; ++y) {
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x0) * 4];
        for (int x = x0; x < x1; ++x, p += 4) {
          // Colour is weighted by alpha so transparent pixels don't tint the result. Opaque red
          // beside fully transparent green gives r = 65025 and a = 255, hence red 255, green 0 and
          // alpha 128.
          r += uint64_t{p[0]} * p[3];
          g += uint64_t{p[1]} * p[3];
          b += uint64_t{p[2]} * p[3];
          a += p[3];
        }
      }
      const uint64_t n = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
      uint8_t* q = &out.rgba[(static_cast<size_t>(oy) * ow + ox) * 4];
      // Adding half the divisor rounds to nearest; a fully transparent block has a = 0 and becomes
      // black instead of dividing by zero.
      q[0] = static_cast<uint8_t>(a ? (r + a / 2) / a : 0);
      q[1] = static_cast<uint8_t>(a ? (g + a / 2) / a : 0);
      q[2] = static_cast<uint8_t>(a ? (b + a / 2) / a : 0);
      q[3] = static_cast<uint8_t>((a + n / 2) / n);
    }
  }
  return out;
}

namespace {
// Appends rather than assigns, so output delivered in several pieces stays in order; `context`
// must be the destination vector.
void AppendBytes(void* context, void* data, int size) {
  auto* v = static_cast<std::vector<uint8_t>*>(context);
  auto* p = static_cast<const uint8_t*>(data);
  v->insert(v->end(), p, p + size);
}
}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
  std::vector<uint8_t> out;
  if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return out;
  // The last argument is the row stride in bytes, for tightly packed RGBA. On failure any partial
  // output is dropped, so callers see an empty vector.
  if (!stbi_write_png_to_func(&AppendBytes, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4))
    out.clear();
  return out;
}

}  // namespace engine::net
