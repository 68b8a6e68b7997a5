// Fonts (glyph coverage, missing glyphs and files, wrapping) and sprites (built pictures, nine
// slices, bad names).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite.h"
#include "ui_test_support.h"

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

TEST(Font, MissingGlyphDrawsABoxAndLogsOnce) {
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
    if (r.lines > 1) EXPECT_LE(size.x, r.width + 1) << r.why;
  }
}

TEST(Sprite, BuiltPicturesLoadWithTheirSidecarBorders) {
  const std::string content = std::string(RUNNER_SOURCE_DIR) + "/content";
  const auto dirs = SpriteSearchDirs(content, "");
  struct Row {
    const char* name;
    int w, h;
    Vector4 border;
  };
  for (Row r : {Row{"panel", 96, 96, {32, 32, 32, 32}}, Row{"button", 96, 96, {34, 36, 34, 34}},
                Row{"rose", 128, 128, {0, 0, 0, 0}}, Row{"key", 128, 128, {}}, Row{"lock", 128, 128, {}},
                Row{"star", 128, 128, {}}, Row{"coin", 128, 128, {}}}) {
    std::string error;
    auto s = LoadSprite(r.name, dirs, content + "/sprites", error);
    ASSERT_NE(s, nullptr) << r.name << ": " << error;
    EXPECT_EQ(s->bitmap.width, r.w) << r.name;
    EXPECT_EQ(s->bitmap.height, r.h) << r.name;
    EXPECT_EQ(s->border, r.border) << r.name;
    EXPECT_GT(s->AlphaAt({0.5f, 0.5f}), 0.5f) << r.name << " is opaque in the middle";
  }
  for (const char* bad : {"", "../etc/passwd", "a/b", "missing_sprite"}) {
    std::string error;
    EXPECT_EQ(LoadSprite(bad, dirs, content + "/sprites", error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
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
  // The lower-left corner quad is 32 x 32 and samples the picture's lower-left 32 x 32 pixels.
  EXPECT_NEAR(v[0].x, 240, 1e-3f);
  EXPECT_NEAR(v[2].x - v[0].x, 32, 1e-3f);
  EXPECT_NEAR(v[2].y - v[0].y, 32, 1e-3f);
  EXPECT_NEAR(v[0].v, 1.0f, 1e-4f);
  EXPECT_NEAR(v[2].u, 32.0f / 96, 1e-4f);
  // The centre quad stretches: 600 - 64 wide.
  EXPECT_NEAR(v[4 * 4 + 2].x - v[4 * 4].x, 536, 1e-3f);
}

}  // namespace
}  // namespace engine::ui
