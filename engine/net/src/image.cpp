// Picture decoding and PNG encoding through stb_image / stb_image_write (implementations come
// from the system's libstb, so no STB_*_IMPLEMENTATION here).
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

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
  auto hasNearEnd = [&](const char* marker, size_t markerLen, size_t window) {
    size_t from = n > window ? n - window : 0;
    for (size_t i = n >= markerLen ? n - markerLen + 1 : 0; i-- > from;)
      if (std::memcmp(p + i, marker, markerLen) == 0) return true;
    return false;
  };
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xD8) return !hasNearEnd("\xFF\xD9", 2, 512);
  if (n >= 8 && std::memcmp(p, "\x89PNG", 4) == 0) return !hasNearEnd("IEND", 4, 64);
  return false;
}
}  // namespace

Image DecodeImage(const void* data, size_t size, std::string_view what) {
  Image out;
  if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) {
    Log::Warning("net: no picture bytes to decode: {}", what);
    return out;
  }
  auto* bytes = static_cast<const stbi_uc*>(data);
  int len = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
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

namespace {
void AppendBytes(void* context, void* data, int size) {
  auto* v = static_cast<std::vector<uint8_t>*>(context);
  auto* p = static_cast<const uint8_t*>(data);
  v->insert(v->end(), p, p + size);
}
}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
  std::vector<uint8_t> out;
  if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return out;
  if (!stbi_write_png_to_func(&AppendBytes, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4))
    out.clear();
  return out;
}

}  // namespace engine::net
