#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>

#include "engine/render/texture.h"
#include "render_test_util.h"

namespace engine {
namespace {

TEST(RenderTexturePool, ReusesByKeyAndTracksUse) {
  test::RenderWorld rw;
  RenderTexture::FreeUnusedTemporaries();
  // Textures still held elsewhere survive the trim above, so later totals are compared with this
  // count rather than with zero.
  int base = RenderTexture::temporaryCount();
  RenderTexture* a = RenderTexture::GetTemporary(256, 128, 24);
  RenderTexture* b = RenderTexture::GetTemporary(256, 128, 24);
  EXPECT_NE(a, b) << "both in use: two textures";
  EXPECT_TRUE(a->IsCreated());
  EXPECT_EQ(a->width(), 256);
  EXPECT_EQ(a->depth(), 24);
  EXPECT_EQ(RenderTexture::temporaryInUse(), 2);
  RenderTexture::ReleaseTemporary(a);
  EXPECT_EQ(RenderTexture::GetTemporary(256, 128, 24), a) << "same key after release: the same texture";
  // Any difference in the key gives another texture.
  RenderTexture::ReleaseTemporary(a);
  EXPECT_NE(RenderTexture::GetTemporary(256, 128, 0), a) << "depth differs";
  EXPECT_NE(RenderTexture::GetTemporary(128, 256, 24), a) << "size differs";
  // Takes the released texture back, so it is in use again while the total is checked.
  EXPECT_EQ(RenderTexture::GetTemporary(256, 128, 24), a);
  // The four are a, b, the one with depth 0 and the 128 by 256 one. The repeated requests for a
  // added nothing.
  EXPECT_EQ(RenderTexture::temporaryCount(), base + 4);

  // Lost and re-created: a pooled texture comes back created.
  a->Release();
  EXPECT_FALSE(a->IsCreated());
  // The texture goes back to the pool while it is not created, so the next request has to create
  // it again before handing it out.
  RenderTexture::ReleaseTemporary(a);
  EXPECT_TRUE(RenderTexture::GetTemporary(256, 128, 24)->IsCreated());
  RenderTexture::MarkAllLost();
  EXPECT_FALSE(b->IsCreated()) << "a lost context loses every target";
  EXPECT_TRUE(b->Create());

  std::vector<uint8_t> px;
  EXPECT_TRUE(b->ReadPixels(px));
  EXPECT_EQ(px.size(), 256u * 128 * 4) << "headless targets are CPU buffers";
  RenderTexture::ReleaseTemporary(nullptr);  // ignored
  // The depth 0 and 128 by 256 textures are not returned, so the trim must keep them. That is why
  // the last check compares with the number in use and not with base.
  for (RenderTexture* t : {a, b}) RenderTexture::ReleaseTemporary(t);
  RenderTexture::FreeUnusedTemporaries();
  EXPECT_EQ(RenderTexture::temporaryCount(), RenderTexture::temporaryInUse());
}

TEST(Texture2D, RegionsFormatsAndDirtyRows) {
  Texture2D t(8, 4);
  EXPECT_EQ(Texture::Find(t.id()), &t);
  EXPECT_EQ(t.GetPixel(0, 0), Color(0, 0, 0, 0));
  // Starts from an empty dirty range, so the rows checked below come from the update alone.
  t.ClearDirty();
  uint8_t glyph[2 * 2] = {255, 128, 0, 64};  // coverage
  uint32_t v = t.version();
  t.UpdateRegion(6, 2, 2, 2, glyph, TextureFormat::Alpha8);
  EXPECT_GT(t.version(), v);
  // The range is half open: a block of two rows at y 2 touches rows 2 and 3, giving top 2 and
  // bottom 4.
  EXPECT_EQ(t.dirtyTop(), 2);
  EXPECT_EQ(t.dirtyBottom(), 4);
  EXPECT_EQ(t.GetPixel(6, 2), Color(1, 1, 1, 1));
  EXPECT_NEAR(t.GetPixel(7, 2).a, 128 / 255.0f, 1e-4f);
  EXPECT_EQ(t.GetPixel(7, 2).r, 1.0f) << "coverage is white with alpha";
  // Clipped at the edges: writing past the right and bottom keeps the inside part.
  uint8_t red[4 * 4 * 4];
  for (int i = 0; i < 16; ++i) {
    red[i * 4] = 255;
    red[i * 4 + 1] = red[i * 4 + 2] = 0;
    red[i * 4 + 3] = 255;
  }
  // The block starts two pixels outside the corner, so its lower right quarter lands on columns
  // and rows 0 and 1. Pixel (2, 2) is just past it and stays clear.
  t.UpdateRegion(-2, -2, 4, 4, red);
  EXPECT_EQ(t.GetPixel(1, 1), Color(1, 0, 0, 1));
  EXPECT_EQ(t.GetPixel(2, 2), Color(0, 0, 0, 0));
  // The range was not cleared after the glyph, so it grows upwards to take in row 0.
  EXPECT_EQ(t.dirtyTop(), 0);
  TextureId id = 0;
  {
    Texture2D gone(1, 1);
    // The id outlives the texture, and looking it up afterwards must give null instead of a
    // dangling pointer.
    id = gone.id();
  }
  EXPECT_EQ(Texture::Find(id), nullptr);
}

// An Alpha8 texture (font coverage) keeps one byte a pixel, also once a released copy is made
// again: coverage is copied, RGBA written to it keeps its alpha, and it reads as white.
TEST(Texture2D, CoverageKeepsOneBytePerPixel) {
  Texture2D t(5, 3, TextureFormat::Alpha8);
  EXPECT_EQ(t.format(), TextureFormat::Alpha8);
  EXPECT_EQ(t.pixels().size(), 15u);
  const uint8_t coverage[2] = {200, 50};
  t.UpdateRegion(4, 1, 2, 1, coverage, TextureFormat::Alpha8);  // clipped at the right edge
  const uint8_t rgba[4] = {10, 20, 30, 99};
  t.UpdateRegion(0, 2, 1, 1, rgba);
  EXPECT_EQ(t.pixels(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 99, 0, 0, 0, 0}));
  EXPECT_EQ(t.GetPixel(4, 1), Color(1, 1, 1, 200 / 255.0f));
  t.setKeepsPixels(false);
  t.ClearDirty();  // as the renderer does once it has uploaded them
  t.PixelsUploaded();
  EXPECT_FALSE(t.hasPixels());
  t.UpdateRegion(1, 0, 1, 1, coverage, TextureFormat::Alpha8);
  EXPECT_EQ(t.pixels(), (std::vector<uint8_t>{0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.dirtyBottom(), 1);
}

TEST(Texture2D, FilesAndBadData) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("render-tex-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  uint8_t px[3 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  std::string png = (dir / "ok.png").string();
  // The last argument is the row stride: 3 pixels of 4 bytes make 12.
  ASSERT_TRUE(stbi_write_png(png.c_str(), 3, 2, 4, px, 12));
  std::string error;
  auto t = Texture2D::LoadFile(png, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->width(), 3);
  EXPECT_EQ(t->height(), 2);
  EXPECT_EQ(t->GetPixel(0, 0), Color(1, 0, 0, 1)) << "rows top first, as in the file";
  EXPECT_NEAR(t->GetPixel(0, 1).g, 20 / 255.0f, 1e-4f);

  std::string bad = (dir / "bad.png").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load.
  std::ofstream(bad) << "not a picture";
  EXPECT_FALSE(Texture2D::LoadFile(bad, &error));
  EXPECT_NE(error.find("bad.png"), std::string::npos);
  EXPECT_FALSE(Texture2D::LoadFile((dir / "missing.png").string(), &error));
  EXPECT_FALSE(Texture2D::LoadMemory(nullptr, 0, &error));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine

// The mip chain is made on the CPU: each level halves the one above, odd sides drop their last
// row or column, a one-pixel side averages along the other only, and rounding stays unbiased
// enough that a flat picture keeps its colour all the way down.
TEST(Texture2D, HalvingMakesTheNextMipLevel) {
  struct Case {
    int w, h;
    std::vector<uint8_t> in;
    int dw, dh;
    std::vector<uint8_t> out;
  };
  auto grey = [](std::initializer_list<uint8_t> v) {
    std::vector<uint8_t> p;
    for (uint8_t g : v) p.insert(p.end(), {g, g, g, g});
    return p;
  };
  const Case cases[] = {
      {2, 2, grey({0, 100, 200, 255}), 1, 1, grey({139})},             // (0+100+200+255+2)/4
      {4, 2, grey({0, 0, 40, 40, 0, 0, 40, 40}), 2, 1, grey({0, 40})},  // two blocks side by side
      {3, 3, grey({8, 8, 99, 8, 8, 99, 99, 99, 99}), 1, 1, grey({8})},  // odd: last row and column out
      {4, 1, grey({10, 30, 50, 51}), 2, 1, grey({20, 51})},              // a row: pairs only
      {1, 3, grey({6, 7, 200}), 1, 1, grey({7})},                         // a column: (6+7+6+7+2)/4
      {1, 1, grey({77}), 1, 1, grey({77})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(engine::HalveRgba8(c.in.data(), c.w, c.h), c.out);
  }
  // Premultiplied edges stay premultiplied: no colour channel ends above its alpha.
  const std::vector<uint8_t> edge = {255, 0, 0, 255, 0, 0, 0, 0, 128, 0, 0, 128, 1, 0, 0, 1};
  const std::vector<uint8_t> half = engine::HalveRgba8(edge.data(), 2, 2);
  ASSERT_EQ(half.size(), 4u);
  EXPECT_LE(half[0], half[3]);
  // A flat 64x32 picture keeps its colour down to one pixel.
  std::vector<uint8_t> flat(64 * 32 * 4);
  for (size_t i = 0; i < flat.size(); i += 4) flat[i] = 90, flat[i + 1] = 180, flat[i + 2] = 45, flat[i + 3] = 255;
  int w = 64, h = 32;
  while (w > 1 || h > 1) {
    flat = engine::HalveRgba8(flat.data(), w, h);
    w = std::max(1, w / 2), h = std::max(1, h / 2);
  }
  EXPECT_EQ(flat, (std::vector<uint8_t>{90, 180, 45, 255}));
  EXPECT_TRUE(engine::HalveRgba8(nullptr, 4, 4).empty());
  // One channel (coverage): the same blocks, a byte a pixel.
  const std::vector<uint8_t> coverage = {8, 8, 99, 8, 8, 99, 0, 40, 99, 0, 40, 99};  // 6x2
  EXPECT_EQ(engine::HalveRgba8(coverage.data(), 6, 2, 1), (std::vector<uint8_t>{14, 52, 62}));
}
