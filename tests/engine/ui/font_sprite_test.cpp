// Fonts (glyph coverage, missing glyphs and files, wrapping) and sprites (built pictures, nine
// slices, bad names, their pixels handed to the GPU).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite.h"
#include "ui_test_support.h"
#include "test_log.h"

namespace engine::ui {
namespace {

std::shared_ptr<Font> SharedFont() {
  static std::shared_ptr<Font> f = Font::Load(kDefaultFontPath, 0, "wqy-microhei");
  return f;
}

int Coverage(const Font& f) {
  return static_cast<int>(std::count_if(f.atlas().pixels.begin(), f.atlas().pixels.end(), [](uint8_t p) { return p > 128; }));
}

TEST(Font, LatinChineseAndDigitsAllHaveGlyphs) {
  auto font = SharedFont();
  ASSERT_TRUE(font->hasFace());
  struct Row {
    const char* text;
    size_t drawn;  // glyph quads (spaces draw none)
  };
  for (Row r : {Row{"Loading 45%...", 13}, Row{"购买成功", 4}, Row{"0123456789", 10}, Row{"×10 玫瑰", 5}}) {
    const int before = Coverage(*font);
    DrawList list;
    Log::ResetCounts();
    const Vector2 size = DrawText(*font, r.text, Rect(0, 0, 2000, 200), TextStyle{40}, &list);
    EXPECT_EQ(list.vertices().size(), r.drawn * 4) << r.text;
    EXPECT_GT(size.x, 0) << r.text;
    EXPECT_EQ(Log::Count(LogType::Warning), 0) << r.text << ": " << Log::Recent(3);
    for (uint32_t cp : DecodeUtf8(r.text)) {
      EXPECT_TRUE(font->HasGlyph(cp)) << r.text << " U+" << std::hex << cp;
      EXPECT_FALSE(font->GetGlyph(cp, 40).missing);
    }
    EXPECT_GE(Coverage(*font), before) << "glyphs rasterised into the atlas";
  }
  EXPECT_GT(Coverage(*font), 500);
}

// The kit's font: Latin from the rounded face, Chinese from the bold fallback at a matching size,
// and a file that is missing from the chain logs once and is skipped.
TEST(Font, KitFontDrawsLatinAndChineseFromItsFaces) {
  auto kit = Font::LoadKit("KitTest");
  ASSERT_TRUE(kit->hasFace());
  auto plain = Font::Load(kKitFontPath, 0, "LatinOnly");
  ASSERT_TRUE(plain->hasFace()) << kKitFontPath << " (Debian package fonts-comfortaa)";
  EXPECT_FALSE(plain->HasGlyph(0x73AB)) << "the rounded face has no Chinese: the fallback must supply it";
  for (uint32_t cp : {uint32_t{'A'}, uint32_t{'7'}, uint32_t{0x73AB}, uint32_t{0x5E7F}, uint32_t{0x00D7}}) {
    EXPECT_TRUE(kit->HasGlyph(cp)) << std::hex << cp;
    EXPECT_FALSE(kit->GetGlyph(cp, 40).missing) << std::hex << cp;
  }
  // Latin letters are the rounded face's own.
  EXPECT_EQ(kit->GetGlyph('A', 40).advance, plain->GetGlyph('A', 40).advance);
  // A Chinese glyph stands about as tall as a capital, not much smaller or larger.
  const float cap = kit->GetGlyph('H', 40).quad.height, han = kit->GetGlyph(0x73AB, 40).quad.height;
  EXPECT_GT(han / cap, 0.95f);
  EXPECT_LT(han / cap, 1.5f);

  Log::ResetCounts();
  engine::test::ExpectLog("Font 'KitTest': cannot open '/nonexistent/face.ttf'; its glyphs draw as boxes");
  EXPECT_FALSE(kit->AddFallback("/nonexistent/face.ttf"));
  EXPECT_EQ(Log::Count(LogType::Error), 1);
  EXPECT_FALSE(kit->GetGlyph(0x73AB, 40).missing) << "a failed fallback leaves the chain as it was";
}

TEST(Font, MissingGlyphDrawsABoxAndLogsOnce) {
  engine::test::ExpectLog("Font 'wqy-microhei': no glyph for U+E123; drawing a box");
  auto font = SharedFont();
  const uint32_t cp = 0xE123;  // private use: in no font
  ASSERT_FALSE(font->HasGlyph(cp));
  Log::ResetCounts();
  for (int i = 0; i < 3; ++i) {
    DrawList list;
    DrawText(*font, "A\xEE\x84\xA3" "B", Rect(0, 0, 500, 100), TextStyle{32}, &list);
    ASSERT_EQ(list.vertices().size(), 12u) << "A, a box, B";
    const Vertex* box = &list.vertices()[4];
    EXPECT_GT(box[2].x - box[0].x, 5) << "the box is visible";
    EXPECT_GT(box[1].y - box[0].y, 10);
  }
  EXPECT_EQ(Log::Count(LogType::Warning), 1) << "one line per missing code point";
  EXPECT_NE(Log::Recent(1).find("U+E123"), std::string::npos) << Log::Recent(1);
}

TEST(Font, MissingFileLogsAndDrawsBoxes) {
  engine::test::ExpectLog("Font 'Broken': cannot open '/nonexistent/font.ttf'; its glyphs draw as boxes");
  Log::ResetCounts();
  auto font = Font::Load("/nonexistent/font.ttf", 0, "Broken");
  EXPECT_FALSE(font->hasFace());
  EXPECT_EQ(Log::Count(LogType::Error), 1);
  DrawList list;
  const Vector2 size = DrawText(*font, "Hi 你", Rect(0, 0, 500, 100), TextStyle{32}, &list);
  EXPECT_EQ(list.vertices().size(), 3u * 4) << "every glyph but the space is a box";
  EXPECT_GT(size.x, 0);
  EXPECT_TRUE(font->GetGlyph('H', 32).missing);
}

TEST(Font, FullAtlasGrowsThenStartsOver) {
  engine::test::ExpectLog("Font 'big': glyph atlas full, clearing it");
  auto font = Font::Load(kDefaultFontPath, 0, "big");  // its own atlas
  ASSERT_TRUE(font->hasFace());
  Log::ResetCounts();
  for (uint32_t base = 0x4E00; base < 0x4E00 + 300; base += 20) {
    std::string text;
    for (uint32_t cp = base; cp < base + 20; ++cp) {  // 3-byte UTF-8
      text += static_cast<char>(0xE0 | (cp >> 12));
      text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (cp & 0x3F));
    }
    DrawList list;
    DrawText(*font, text, Rect(0, 0, 1e5f, 300), TextStyle{200}, &list);
    for (const Vertex& v : list.vertices()) {
      ASSERT_TRUE(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1);
    }
  }
  EXPECT_EQ(font->atlas().width, 2048) << "grown once";
  EXPECT_GE(font->atlasClears(), 2) << "then cleared and refilled";
  EXPECT_GE(Log::Count(LogType::Warning), 1);
  EXPECT_FALSE(font->GetGlyph(0x4E00, 200).missing) << "still draws after starting over";
}

TEST(Font, WrapsAtSpacesAndBetweenChineseCharacters) {
  auto font = SharedFont();
  struct Row {
    const char* text;
    float width;
    int lines;
    const char* why;
  };
  const float lineH = font->LineHeight(30);
  const float word = DrawText(*font, "continue", Rect(0, 0, 2000, 100), TextStyle{30}, nullptr).x;
  const Row rows[] = {
      {"Tap to continue", 2000, 1, "fits"},
      {"Tap to continue", word + 1, 2, "breaks at the space before the long word"},
      {"continue", word * 0.6f, 2, "a word longer than the line breaks between letters"},
      {"购买成功购买成功", 70, 4, "two characters a line, no spaces needed"},
      {"one\ntwo", 2000, 2, "explicit newline"},
  };
  for (const Row& r : rows) {
    TextStyle st{30};
    const Vector2 size = DrawText(*font, r.text, Rect(0, 0, r.width, 500), st, nullptr);
    const int lines = static_cast<int>(std::lround((size.y - (font->Ascent(30) - font->Descent(30))) / lineH)) + 1;
    EXPECT_EQ(lines, r.lines) << r.why;
    if (r.lines > 1) { EXPECT_LE(size.x, r.width + 1) << r.why; }
  }
}

TEST(Sprite, BuiltPicturesLoadWithTheirSidecarBorders) {
  const std::string content = std::string(RUNNER_SOURCE_DIR) + "/content";
  const auto dirs = SpriteSearchDirs(content, "");
  // Built at their raster scale (kDefaultRasterScale, or the sidecar's rasterScale); borders and
  // pixelsPerUnit follow, so sizes in canvas units stay.
  struct Row {
    const char* name;
    int w, h;
    Vector4 border;
    float scale = kDefaultRasterScale;
  };
  for (Row r : {Row{"panel", 96, 96, {32, 32, 32, 32}}, Row{"button", 96, 96, {34, 36, 34, 34}},
                Row{"bar", 256, 48, {24, 24, 24, 24}}, Row{"rose", 128, 128, {0, 0, 0, 0}, 4.0f},
                Row{"key", 128, 128, {}}, Row{"lock", 128, 128, {}}, Row{"star", 128, 128, {}, 4.0f},
                Row{"coin", 128, 128, {}}}) {
    std::string error;
    auto s = LoadSprite(r.name, dirs, content + "/sprites", error);
    ASSERT_NE(s, nullptr) << r.name << ": " << error;
    EXPECT_EQ(s->bitmap.width, static_cast<int>(r.w * r.scale)) << r.name;
    EXPECT_EQ(s->bitmap.height, static_cast<int>(r.h * r.scale)) << r.name;
    EXPECT_EQ(s->border, r.border * r.scale) << r.name;
    EXPECT_FLOAT_EQ(s->pixelsPerUnit, r.scale) << r.name;
    EXPECT_EQ(s->size() / s->pixelsPerUnit, Vector2(r.w, r.h)) << r.name << ": native size in canvas units";
    EXPECT_GT(s->AlphaAt({0.5f, 0.5f}), 0.5f) << r.name << " is opaque in the middle";
  }
  for (const char* bad : {"", "../etc/passwd", "a/b", "missing_sprite"}) {
    std::string error;
    EXPECT_EQ(LoadSprite(bad, dirs, content + "/sprites", error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Every built sprite is premultiplied (no channel above its alpha), and filtering across its edge
// keeps the sprite's own colour: the average of an edge pixel and its transparent neighbour, as
// bilinear filtering and mipmaps take it, un-premultiplied, is as bright as the edge pixel itself.
// With straight alpha over transparent black that average would come out half as bright.
TEST(Sprite, BuiltPicturesArePremultipliedWithoutDarkFringes) {
  const std::string content = std::string(RUNNER_SOURCE_DIR) + "/content";
  const auto dirs = SpriteSearchDirs(content, "");
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(content + "/sprites")) {
    if (entry.path().extension() != ".svg") continue;
    const std::string name = entry.path().stem().string();
    std::string error;
    auto s = LoadSprite(name, dirs, content + "/sprites", error);
    ASSERT_NE(s, nullptr) << name << ": " << error;
    const Bitmap& b = s->bitmap;
    EXPECT_TRUE(b.premultiplied && b.mipmaps) << name;
    int over = 0, fringes = 0, edges = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x + 1 < b.width; ++x) {
        const uint8_t* p = &b.pixels[(static_cast<size_t>(y) * b.width + x) * 4];
        if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) ++over;
        const uint8_t* q = p + 4;
        // An edge: a visible pixel beside a fully transparent one.
        const uint8_t* in = p[3] >= 64 && q[3] == 0 ? p : (q[3] >= 64 && p[3] == 0 ? q : nullptr);
        if (!in) continue;
        ++edges;
        const float a = (p[3] + q[3]) * 0.5f;
        for (int k = 0; k < 3; ++k) {
          const float mixed = (p[k] + q[k]) * 0.5f / a;       // filtered, back to straight colour
          const float own = static_cast<float>(in[k]) / in[3];  // the edge pixel's straight colour
          if (mixed < own - 0.02f) ++fringes;
        }
      }
    EXPECT_EQ(over, 0) << name << ": channels above alpha (not premultiplied)";
    EXPECT_GT(edges, 0) << name << " has soft edges to check";
    EXPECT_EQ(fringes, 0) << name << ": filtering darkens the edge";
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

// Packed pictures keep only their visible pixels and give every pixel back: transparent runs at
// the start, the end, between single pixels and all over; a visible but black pixel (alpha only)
// is kept. Hit tests read the packed alpha.
TEST(Sprite, PackedPicturesKeepTheirVisiblePixelsAndGiveBackEveryOne) {
  struct Row {
    const char* what;
    int w, h;
    std::function<uint32_t(int, int)> pixel;  // 0xAABBGGRR, premultiplied
  };
  const Row rows[] = {
      {"empty", 5, 3, [](int, int) { return 0u; }},
      {"opaque", 4, 4, [](int x, int y) { return 0xFF000000u | (x * 40) | (y * 40) << 8; }},
      {"subject in a margin", 16, 12, [](int x, int y) { return x >= 4 && x < 12 && y >= 3 && y < 9 ? 0x80402010u : 0u; }},
      {"every other pixel", 7, 5, [](int x, int y) { return (x + y) % 2 ? 0x10000000u : 0u; }},
      {"last pixel only", 6, 6, [](int x, int y) { return x == 5 && y == 5 ? 0xFFFFFFFFu : 0u; }},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> rgba(static_cast<size_t>(r.w) * r.h * 4);
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const uint32_t p = r.pixel(x, y);
        for (int k = 0; k < 4; ++k) rgba[(static_cast<size_t>(y) * r.w + x) * 4 + k] = static_cast<uint8_t>(p >> (8 * k));
      }
    auto s = MakePackedSprite(r.what, r.w, r.h, rgba.data());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->bitmap.pixels.empty()) << r.what;
    EXPECT_TRUE(s->bitmap.premultiplied && s->bitmap.mipmaps) << r.what;
    ASSERT_NE(s->bitmap.source, nullptr) << r.what;
    for (int pass = 0; pass < 2; ++pass) {  // given back as often as a renderer asks
      std::vector<uint8_t> back;
      ASSERT_TRUE(s->bitmap.source->Reload(s->bitmap, back)) << r.what;
      EXPECT_EQ(back, rgba) << r.what << ", pass " << pass;
    }
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const Vector2 uv{(x + 0.5f) / r.w, 1.0f - (y + 0.5f) / r.h};
        EXPECT_FLOAT_EQ(s->AlphaAt(uv), (r.pixel(x, y) >> 24) / 255.0f) << r.what << " at " << x << "," << y;
      }
  }
  std::vector<uint8_t> margin(64 * 64 * 4, 0);
  for (int y = 16; y < 48; ++y) std::fill_n(margin.begin() + (y * 64 + 16) * 4, 32 * 4, uint8_t{200});
  EXPECT_LT(PackedBytes(*MakePackedSprite("margin", 64, 64, margin.data())), margin.size() / 3)
      << "a quarter of the picture is visible";
}

// Loaded to be drawn on a GPU, a sprite holds its decoded pixels packed until the first draw takes
// them: the same pixels as loaded unpacked; hit tests before that read them; after it the file is
// read again, as for any sprite whose texture was let go.
TEST(Sprite, LoadedPackedHoldsTheDecodedPixelsUntilTheFirstDraw) {
  const std::string content = std::string(RUNNER_SOURCE_DIR) + "/content";
  const auto dirs = SpriteSearchDirs(content, "");
  for (const char* name : {"rose", "panel", "key"}) {
    std::string error;
    auto plain = LoadSprite(name, dirs, content + "/sprites", error);
    auto packed = LoadSprite(name, dirs, content + "/sprites", error, true);
    ASSERT_TRUE(plain && packed) << name << ": " << error;
    EXPECT_TRUE(packed->bitmap.pixels.empty()) << name;
    EXPECT_LT(PackedBytes(*packed), plain->bitmap.pixels.size()) << name;
    for (Vector2 uv : {Vector2{0.5f, 0.5f}, Vector2{0.02f, 0.02f}, Vector2{0.3f, 0.8f}})
      EXPECT_EQ(packed->AlphaAt(uv), plain->AlphaAt(uv)) << name;
    std::vector<uint8_t> first, again;
    ASSERT_TRUE(packed->bitmap.source->Reload(packed->bitmap, first));
    EXPECT_EQ(first, plain->bitmap.pixels) << name;
    EXPECT_EQ(PackedBytes(*packed), 0u) << name << ": the first draw took them";
    ASSERT_TRUE(packed->bitmap.source->Reload(packed->bitmap, again));
    EXPECT_EQ(again, plain->bitmap.pixels) << name << ": read from the file";
  }
}

TEST(Sprite, SlicedImageKeepsItsCornersAtAnySize) {
  test::UiWorld w({1080, 1920});
  ASSERT_TRUE(w.world.Spawn(test::CanvasJson("C", 0,
      test::BoxJson("Panel", 0, 0, 600, 200, R"({"type": "Image", "sprite": "sprite:panel", "imageType": "Sliced"})"))));
  w.world.Frames(1);
  w.ui->BuildDrawLists();
  const auto& v = w.ui->canvasList().vertices();
  ASSERT_EQ(v.size(), 9u * 4) << "nine quads";
  // The lower-left corner quad is 32 x 32 canvas units and samples the picture's lower-left corner
  // (32 x 32 SVG pixels, whatever its raster scale).
  EXPECT_NEAR(v[0].x, 240, 1e-3f);
  EXPECT_NEAR(v[2].x - v[0].x, 32, 1e-3f);
  EXPECT_NEAR(v[2].y - v[0].y, 32, 1e-3f);
  EXPECT_NEAR(v[0].v, 1.0f, 1e-4f);
  EXPECT_NEAR(v[2].u, 32.0f / 96, 1e-4f);
  // The centre quad stretches: 600 - 64 wide.
  EXPECT_NEAR(v[4 * 4 + 2].x - v[4 * 4].x, 536, 1e-3f);
}

// A filled bar with a sliced sprite draws its nine slices into the filled part: the rounded
// ends keep their size at any fill amount, and shrink together once the fill is shorter than both.
TEST(Sprite, FilledSlicedBarKeepsItsRoundedEnds) {
  test::UiWorld w({1080, 1920});
  ASSERT_TRUE(w.world.Spawn(test::CanvasJson("C", 0,
      test::BoxJson("Bar", 0, 0, 400, 48, R"({"type": "Image", "sprite": "sprite:bar", "imageType": "Filled",
          "fillMethod": "Horizontal", "fillAmount": 0.5})"))));
  Image* img = Object::Find("C/Bar")->GetComponent<Image>();
  struct Row {
    float fill, width, endWidth;
    const char* why;
  } rows[] = {
      {0.5f, 200, 24, "half: 200 wide, each end the full 24-unit round"},
      {1.0f, 400, 24, "full"},
      {0.06f, 24, 12, "shorter than two ends: both ends shrink to half, still a round pill"},
  };
  for (const Row& r : rows) {
    img->setFillAmount(r.fill);
    w.world.Frames(1);
    w.ui->BuildDrawLists();
    const auto& v = w.ui->canvasList().vertices();
    ASSERT_GE(v.size(), 4u * 4) << r.why << ": the slices that are not empty (a bar is as high as its ends)";
    float x0 = v[0].x, x1 = v[0].x;
    for (const auto& p : v) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    EXPECT_NEAR(x1 - x0, r.width, 1e-3f) << r.why;
    EXPECT_NEAR(v[2].x - v[0].x, r.endWidth, 1e-3f) << r.why;
    EXPECT_NEAR(v[2].u, 24.0f / 256, 1e-4f) << r.why << ": the end samples the picture's whole round end";
  }
}

// A canvas naming a sprite that is not there still loads: both images that name it draw the
// placeholder (a loud checker, not an empty quad), the sprite beside them draws as it should, and
// the missing name is logged once, not once per image.
TEST(Sprite, MissingSpriteDrawsThePlaceholderAndLogsOnce) {
  engine::test::ExpectLog("Sprite 'no_such_sprite' drawn as a placeholder", LogType::Error);
  test::UiWorld w({1080, 1920});
  const int errorsBefore = Log::Count(LogType::Error);
  ASSERT_TRUE(w.world.Spawn(test::CanvasJson("C", 0,
      test::BoxJson("A", -200, 0, 100, 100, R"({"type": "Image", "sprite": "sprite:no_such_sprite"})") + "," +
      test::BoxJson("B", 200, 0, 100, 100, R"({"type": "Image", "sprite": "sprite:no_such_sprite"})") + "," +
      test::BoxJson("Rose", 0, 300, 100, 100, R"({"type": "Image", "sprite": "sprite:rose"})"))))
      << "a missing sprite must not refuse the file";
  w.world.Frames(1);
  EXPECT_EQ(Log::Count(LogType::Error) - errorsBefore, 1) << "one line per missing name";
  for (const char* path : {"C/A", "C/B"}) {
    const Sprite* s = w.Get<Image>(path)->sprite.get();
    ASSERT_NE(s, nullptr) << path;
    EXPECT_TRUE(s->placeholder) << path;
    EXPECT_GT(s->bitmap.width, 0) << path;
    EXPECT_EQ(s->AlphaAt({0.5f, 0.5f}), 1.0f) << path << " is opaque: it shows";
  }
  EXPECT_EQ(w.Get<Image>("C/A")->sprite.get(), w.Get<Image>("C/B")->sprite.get()) << "cached like any sprite";
  ASSERT_NE(w.Get<Image>("C/Rose")->sprite.get(), nullptr);
  EXPECT_FALSE(w.Get<Image>("C/Rose")->sprite->placeholder);
  w.ui->BuildDrawLists();
  EXPECT_EQ(w.ui->canvasList().vertices().size(), 3u * 4) << "all three images draw";
}

#ifdef RUNNER_UI_TEST_RENDER
// Drawn on a GPU, a loaded sprite's texture takes its decoded pixels and the sprite keeps none.
// Hit tests still miss the transparent corner and hit the opaque middle: "Kept" tests as it draws
// and keeps its alpha (its file is deleted before the test), "Late" starts testing afterwards and
// reads the alpha from its file. Textures let go while hidden (600 frames) are made again: "Late"
// is read from its file and draws as before; "Gone", whose file was deleted, draws transparent
// with one error.
TEST(SpriteE2E, DrawnOnTheGpuKeepsNoPixelsButHitTestsAndRedrawsFromItsFile) {
  const std::string content = std::string(RUNNER_SOURCE_DIR) + "/content";
  const std::string dir = (std::filesystem::temp_directory_path() / ("runner-sprites-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  for (const char* name : {"coin", "ui_dot", "rose"})
    for (const std::string& d : SpriteSearchDirs(content, ""))
      if (std::filesystem::exists(d + "/" + name + ".png")) {
        std::filesystem::copy_file(d + "/" + name + ".png", dir + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
        break;
      }
  test::DrawnUi d({"ui.spriteDir=" + dir});
  if (!d.drawing) GTEST_SKIP() << "no GL here";
  // 300 x 300 canvas units are 150 x 150 pixels on the 540 x 960 screen.
  ASSERT_NE(SceneManager::LoadSceneFromText("Sprites", R"({"objects": [{"name": "Cam", "components": [{"type": "Camera",
      "clearFlags": "SolidColor", "backgroundColor": "#203040"}]}, )" + test::CanvasJson("C", 0,
      test::BoxJson("Kept", -270, 300, 300, 300, R"({"type": "Image", "sprite": "sprite:coin", "alphaHitTestMinimumThreshold": 0.5})") + "," +
      test::BoxJson("Late", 270, 300, 300, 300, R"({"type": "Image", "sprite": "sprite:ui_dot"})") + "," +
      test::BoxJson("Gone", 0, -400, 300, 300, R"({"type": "Image", "sprite": "sprite:rose"})")) + "]}"),
            nullptr);
  for (int i = 0; i < 3; ++i) d.engine.RunFrame();
  std::map<std::string, Image*> images;  // found while active
  for (const char* name : {"Kept", "Late", "Gone"}) images[name] = Object::Find(std::string("C/") + name)->GetComponent<Image>();
  auto image = [&](const char* name) { return images.at(name); };
  for (const char* name : {"Kept", "Late", "Gone"}) {
    ASSERT_FALSE(image(name)->sprite->placeholder) << name;
    EXPECT_TRUE(image(name)->sprite->bitmap.pixels.empty()) << name << ": the texture took the pixels";
  }
  std::vector<uint8_t> before, after;
  int w = 0, h = 0;
  ASSERT_TRUE(d.render.ReadScreen(before, w, h));

  std::filesystem::remove(dir + "/coin.png");
  std::filesystem::remove(dir + "/rose.png");
  image("Late")->alphaHitTestMinimumThreshold = 0.5f;
  struct Row {
    Vector2 at;
    const char* hit;
    const char* why;
  };
  const Row rows[] = {
      {{135, 630}, "Kept", "middle of the coin, from the alpha kept as it drew"},
      {{135 - 70, 630 + 70}, "(none)", "the coin's transparent corner"},
      {{405, 630}, "Late", "middle of the dot, alpha read from the file"},
      {{405 + 70, 630 - 70}, "(none)", "the dot's transparent corner"},
  };
  auto nameOf = [](Graphic* g) { return std::string(g ? g->gameObject()->name() : "(none)"); };
  for (const Row& r : rows) EXPECT_EQ(nameOf(d.ui.RaycastTop(r.at)), r.hit) << r.why;

  engine::test::ExpectLog("Sprite 'rose': ", LogType::Error);
  for (const char* name : {"Late", "Gone"}) image(name)->gameObject()->SetActive(false);
  for (int i = 0; i < 602; ++i) d.engine.RunFrame();
  for (const char* name : {"Late", "Gone"}) image(name)->gameObject()->SetActive(true);
  const int errorsBefore = Log::Count(LogType::Error);
  for (int i = 0; i < 3; ++i) d.engine.RunFrame();
  EXPECT_EQ(Log::Count(LogType::Error) - errorsBefore, 1) << "the missing file is said once";
  EXPECT_TRUE(image("Late")->sprite->bitmap.pixels.empty()) << "read again into the new texture only";
  ASSERT_TRUE(d.render.ReadScreen(after, w, h));
  ASSERT_EQ(after.size(), before.size());
  // Rows top first; rects in pixels from the lower-left: Late (330..480, 555..705), Gone (195..345, 205..355).
  auto differing = [&](int x0, int y0, int x1, int y1, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
        n += std::equal(a.begin() + i, a.begin() + i + 3, b.begin() + i) ? 0 : 1;
      }
    return n;
  };
  EXPECT_EQ(differing(0, 0, w, h, before, after) - differing(195, 205, 345, 355, before, after), 0)
      << "everything but the rose draws as before, the dot read again from its file";
  std::vector<uint8_t> background(after.size());
  for (size_t i = 0; i < background.size(); i += 4) std::copy(after.begin(), after.begin() + 4, background.begin() + i);
  EXPECT_GT(differing(195, 205, 345, 355, before, background), 5000) << "the rose showed before";
  EXPECT_EQ(differing(195, 205, 345, 355, after, background), 0) << "the rose draws transparent now";
  d.engine.Shutdown();
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace engine::ui
