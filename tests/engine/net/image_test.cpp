// Picture decoding and PNG encoding, including bytes from a hostile server.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <string>
#include <vector>

#include "engine/net/image.h"
#include "test_log.h"

using engine::net::DecodeImage;
using engine::net::EncodePng;
using engine::net::Image;

namespace {

// Red follows x, green follows y and alpha alternates by column, so swapped axes, mixed channels
// or a lost alpha all change the pixels.
Image Gradient(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  // The cast makes the whole product size_t, so a large picture does not overflow int.
  img.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
      // The last column gets exactly 255. With a width of 1 the divisor would be 0, hence the max;
      // the next line does the same for the height.
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
      p[2] = 90;
      p[3] = static_cast<uint8_t>(x % 2 ? 255 : 128);
    }
  return img;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string Jpeg(const Image& img) {
  std::string out;
  // The encoder delivers its output in pieces, so the callback appends. It is a plain function
  // pointer and cannot capture, which is why the string travels through ctx.
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, img.width, img.height, 4, img.rgba.data(), 90);
  return out;
}

TEST(Image, PngRoundTripKeepsEveryPixel) {
  // Odd, unequal sides bring out mistakes in row length or swapped dimensions.
  Image src = Gradient(37, 21);
  std::vector<uint8_t> png = EncodePng(src);
  ASSERT_FALSE(png.empty());
  Image back = DecodeImage(png.data(), png.size(), "round trip");
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 21);
  EXPECT_EQ(back.rgba, src.rgba);
}

TEST(Image, JpegDecodesToItsOwnSize) {
  // JPEG is lossy, so only the size and the alpha are compared, not the colours.
  Image back = DecodeImage(Jpeg(Gradient(64, 48)), "jpeg");
  EXPECT_EQ(back.width, 64);
  EXPECT_EQ(back.height, 48);
  EXPECT_EQ(back.rgba.size(), 64u * 48u * 4u);
  // The source pixel had alpha 128, so this value comes from the decoder.
  EXPECT_EQ(back.rgba[3], 255) << "JPEG has no alpha: opaque";
}

TEST(Image, BadBytesGiveAnEmptyImage) {
  engine::test::ExpectLog("net: no picture bytes to decode: no bytes");
  engine::test::ExpectLog("net: not a picture we can decode (unknown image type): an error page instead of a picture");
  engine::test::ExpectLog("net: not a picture we can decode (unknown image type): the list document where a picture was expected");
  engine::test::ExpectLog("net: picture is cut short (no end marker): JPEG cut in half");
  engine::test::ExpectLog("net: picture is cut short (no end marker): JPEG missing only its end marker");
  engine::test::ExpectLog("net: picture is cut short (no end marker): PNG cut in half");
  engine::test::ExpectLog("net: picture is cut short (no end marker): PNG missing its IEND chunk");
  engine::test::ExpectLog("net: picture of 5000x5000 refused (limit 4096 per side): dimensions above the limit");
  engine::test::ExpectLog("net: picture of 4096x1100 refused (4505600 pixels, limit 4194304): each side within the limit, too many pixels");
  engine::test::ExpectLog("net: not a picture we can decode (unknown image type): marker bytes only");
  // Belongs to the null pointer call at the end, which passes no name.
  engine::test::ExpectLog("net: no picture bytes to decode: ");
  std::string png = Bytes(EncodePng(Gradient(50, 50)));
  std::string jpg = Jpeg(Gradient(120, 80));
  // A PNG header announcing 5000 x 5000 pixels, closed by a real IEND chunk.
  std::string hugePng = png.substr(0, 33) + png.substr(png.size() - 12);
  // Width and height are big-endian at bytes 16 to 19 and 20 to 23 of a PNG: 0x1388 is 5000.
  hugePng[16] = 0, hugePng[17] = 0, hugePng[18] = 0x13, hugePng[19] = static_cast<char>(0x88);
  hugePng[20] = 0, hugePng[21] = 0, hugePng[22] = 0x13, hugePng[23] = static_cast<char>(0x88);
  // 4096 x 1100: each side allowed, 18 MB of pixels is not.
  std::string widePng = hugePng;
  // 0x1000 is 4096 and 0x044C is 1100. Their product, 4,505,600, exceeds the limit of 4,194,304
  // pixels although neither side is too long.
  widePng[18] = 0x10, widePng[19] = 0;
  widePng[22] = 0x04, widePng[23] = 0x4C;
  struct Row {
    std::string bytes;
    // Also passed to DecodeImage as the picture's name, so it appears in the log. Changing it
    // means changing the matching ExpectLog line.
    const char* why;
  };
  // A JPEG ends in a two-byte marker and a PNG in a 12-byte IEND chunk, so cutting 2 or 12 bytes
  // removes just the ending and leaves the pixel data whole.
  std::vector<Row> rows = {
      {"", "no bytes"},
      {"<html>Not Found</html>", "an error page instead of a picture"},
      {"{\"updateTime\":1}", "the list document where a picture was expected"},
      {jpg.substr(0, jpg.size() / 2), "JPEG cut in half"},
      {jpg.substr(0, jpg.size() - 2), "JPEG missing only its end marker"},
      {png.substr(0, png.size() / 2), "PNG cut in half"},
      {png.substr(0, png.size() - 12), "PNG missing its IEND chunk"},
      {hugePng, "dimensions above the limit"},
      {widePng, "each side within the limit, too many pixels"},
      {std::string(4096, '\xFF'), "marker bytes only"},
  };
  for (const Row& row : rows) {
    Image img = DecodeImage(row.bytes, row.why);
    EXPECT_TRUE(img.empty()) << row.why;
    EXPECT_EQ(img.width, 0) << row.why;
  }
  EXPECT_TRUE(DecodeImage(nullptr, 10).empty());
}

TEST(Image, ScaleDownToFitKeepsProportionsAndEdgeColours) {
  struct Row {
    int w, h, maxW, maxH, wantW, wantH;
    const char* why;
  };
  // The tighter side sets the factor: 600 / 1500 = 0.4, and 700 * 0.4 = 280. For the sliver, 3 *
  // 0.15 = 0.45 would vanish, so one row is kept.
  for (const Row& r : std::vector<Row>{{1500, 700, 600, 600, 600, 280, "wide: the width decides"},
                                       {700, 1500, 600, 600, 280, 600, "tall: the height decides"},
                                       {600, 600, 600, 600, 600, 600, "fits: unchanged"},
                                       {4000, 3, 600, 600, 600, 1, "a sliver keeps one row"}}) {
    Image src = Gradient(r.w, r.h);
    Image out = engine::net::ScaleDownToFit(src, r.maxW, r.maxH);
    EXPECT_EQ(out.width, r.wantW) << r.why;
    EXPECT_EQ(out.height, r.wantH) << r.why;
    EXPECT_EQ(out.rgba.size(), static_cast<size_t>(r.wantW) * r.wantH * 4) << r.why;
    if (r.w == r.wantW && r.h == r.wantH) {
      EXPECT_EQ(out.rgba, src.rgba) << r.why;
    }
  }
  // An opaque red pixel next to a transparent black one: the average is red, half covered, not
  // a darkened red.
  Image edge;
  edge.width = 2;
  edge.height = 1;
  edge.rgba = {255, 0, 0, 255, 0, 0, 0, 0};
  Image one = engine::net::ScaleDownToFit(edge, 1, 1);
  ASSERT_EQ(one.rgba.size(), 4u);
  // Colours are weighted by alpha, so the transparent black adds nothing to red, while alpha is
  // the plain mean, 127.5, rounded to 128.
  EXPECT_EQ(one.rgba, (std::vector<uint8_t>{255, 0, 0, 128}));
  // The gradient halved: each pixel is the mean of the four it covers.
  Image g = Gradient(64, 64);
  Image half = engine::net::ScaleDownToFit(g, 32, 32);
  // Pixel (7, 5) covers columns 14 and 15 of rows 10 and 11. The + 1 picks green, which depends
  // only on the row, so one column is enough: 40 and 44 give 42.
  EXPECT_NEAR(half.rgba[(5 * 32 + 7) * 4 + 1], (g.rgba[(10 * 64 + 14) * 4 + 1] + g.rgba[(11 * 64 + 14) * 4 + 1]) / 2.0, 1.0);
}

TEST(Image, EncodingAnEmptyOrShortImageGivesNoBytes) {
  EXPECT_TRUE(EncodePng(Image{}).empty());
  Image shortPixels = Gradient(4, 4);
  // A 4 x 4 picture needs 64 bytes; an encoder going by width and height alone would read past
  // these 10.
  shortPixels.rgba.resize(10);
  EXPECT_TRUE(EncodePng(shortPixels).empty());
}

}  // namespace
