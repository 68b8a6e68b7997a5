// Pictures as plain RGBA pixels: decoding JPEG/PNG bytes and encoding PNG.
//
// Decoding refuses (empty image, one log line) bytes that are no JPEG/PNG/... we can read, a
// truncated file, and pictures larger than kMaxImageSide on a side or kMaxImagePixels in all
// (checked from the header, before any pixel is decoded), so hostile bytes never make a huge
// allocation: a decoded picture takes at most 16 MB. Rows run top to bottom, 4 bytes per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::net {

constexpr int kMaxImageSide = 4096;
constexpr int64_t kMaxImagePixels = int64_t{2048} * 2048;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
  bool empty() const { return width <= 0 || height <= 0 || rgba.empty(); }
};

// `what` names the source in the log line of a failure (an address or a file name).
Image DecodeImage(const void* data, size_t size, std::string_view what = {});
inline Image DecodeImage(std::string_view bytes, std::string_view what = {}) {
  return DecodeImage(bytes.data(), bytes.size(), what);
}
// The picture shrunk to fit inside maxWidth x maxHeight, keeping its proportions (each pixel the
// average of the pixels it covers, colours weighted by their alpha so edges keep no dark
// fringe); a picture that already fits comes back unchanged.
Image ScaleDownToFit(Image image, int maxWidth, int maxHeight);
// PNG file bytes; empty for an empty image.
std::vector<uint8_t> EncodePng(const Image& image);

}  // namespace engine::net
