// The top-down map: the track runs up the picture (world +Z up, +X right), lands coloured by kind
// (darker when lower), items as dots with a short label, springs, the end-area blocks with their
// multipliers and the character's start; a legend of the land kinds at the top.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "engine/core/log.h"
#include "engine/net/image.h"
#include "levelgen/level_runner.h"

namespace levelgen {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// 3 x 5 glyphs, rows top to bottom, '#' set.
const std::map<char, const char*>& Font() {
  // Text reads row gy, column gx at index gy * 3 + gx. Keys are capitals, except the small x used
  // as the multiplication sign. Characters without an entry, such as J and Q, leave a gap.
  static const std::map<char, const char*> f = {
      {'A', ".#.#.####.#.#.#"}, {'B', "##.#.###.#.###."}, {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."},
      {'E', "####..####..###"}, {'F', "####..###..#..."}, {'G', ".###..#.##.#.##"}, {'H', "#.##.####.##.#"},
      {'I', "###.#..#..#.###"}, {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"}, {'M', "#.#####.##.##.#"},
      {'N', "##.#.##.##.##.#"}, {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."}, {'R', "##.#.###.#.##.#"},
      {'S', ".###...#...###."}, {'T', "###.#..#..#..#."}, {'U', "#.##.##.##.####"}, {'W', "#.##.##.######."},
      {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"}, {'V', "#.##.##.##.#.#."},
      {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"}, {'2', "###..#####..###"}, {'3', "###..####..####"},
      {'4', "#.##.####..#..#"}, {'5', "####..###..####"}, {'6', "####..####.####"}, {'7', "###..#..#..#..#"},
      {'8', "####.#####.####"}, {'9', "####.####..####"}, {'_', "............###"}, {'x', "...#.#.#.#.#..."},
      {' ', "..............."}};
  return f;
}

// An RGBA picture with y running down. All drawing ends in Set, which clips, so shapes and labels
// may reach past the edges.
class Canvas {
 public:
  // The cast to size_t comes first, so the byte count is not computed in int. The fill below also
  // makes every pixel opaque.
  Canvas(int w, int h, Rgb bg) : img_{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)} {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, bg);
  }
  void Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= img_.width || y >= img_.height) return;
    // Four bytes per pixel, row by row: in a picture 300 wide, pixel (2, 1) starts at (300 + 2) *
    // 4 = 1208.
    uint8_t* p = &img_.rgba[(static_cast<size_t>(y) * img_.width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }
  // Corners may come in either order and both are included: 0 to 7 paints 8 pixels.
  void Rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Set(x, y, c);
  }
  void Disc(float cx, float cy, float r, Rgb c) {
    // The box is one pixel larger on each side because the casts cut off fractions; the distance
    // test decides which pixels are set.
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
  }
  // A thick segment (a capsule of radius r).
  void Segment(float ax, float ay, float bx, float by, float r, Rgb c) {
    float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    for (int y = static_cast<int>(std::min(ay, by) - r) - 1; y <= static_cast<int>(std::max(ay, by) + r) + 1; ++y)
      for (int x = static_cast<int>(std::min(ax, bx) - r) - 1; x <= static_cast<int>(std::max(ax, bx) + r) + 1; ++x) {
        // t is the place on the segment nearest to the pixel, clamped to its ends, which rounds
        // them and closes the joints between successive segments. From (0,0) to (10,0), pixel
        // (13,4) gives 1.3, clamped to 1; the distance is then 5, so it is set if r is at least 5.
        // A segment of length zero uses t = 0 and becomes a disc.
        float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
        float px = ax + t * dx - x, py = ay + t * dy - y;
        if (px * px + py * py <= r * r) Set(x, y, c);
      }
  }
  // x and y are the top left corner. A glyph is 3 by 5 cells of scale pixels, and the step of 4
  // cells leaves one empty: at scale 2 each character takes 8 pixels.
  void Text(int x, int y, const std::string& s, Rgb c, int scale = 1) {
    for (char ch : s) {
      // toupper needs a non-negative value, hence the unsigned char. It also turns x into X, so
      // the next line puts the small glyph back.
      auto it = Font().find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
      if (ch == 'x') it = Font().find('x');
      if (it != Font().end())
        for (int gy = 0; gy < 5; ++gy)
          for (int gx = 0; gx < 3; ++gx)
            if (it->second[gy * 3 + gx] == '#') Rect(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1, y + gy * scale + scale - 1, c);
      x += 4 * scale;
    }
  }
  const engine::net::Image& image() const { return img_; }

 private:
  engine::net::Image img_;
};

// The legend uses these colours unshaded; on the track they are darkened by height.
Rgb LandColour(LandType k) {
  switch (k) {
    case LandType::A: return {255, 122, 92};
    case LandType::B: return {255, 92, 150};
    case LandType::C_1: return {255, 186, 40};
    case LandType::C_2: return {240, 160, 20};
    case LandType::C_3: return {255, 210, 90};
    case LandType::D: return {150, 110, 255};
    case LandType::Ladder: return {255, 150, 40};
    case LandType::Ice: return {190, 240, 255};
    case LandType::ParallelBars: return {230, 60, 60};
    case LandType::SlideWay: return {30, 190, 160};
    case LandType::SpringBed: return {255, 80, 130};
    default: return {200, 200, 200};
  }
}

// Many kinds share a colour in ItemColour, so these codes must stay distinct to tell the dots
// apart.
const char* ItemLabel(ItemType k) {
  switch (k) {
    case ItemType::ItemWoman: return "W";
    case ItemType::Man: return "M";
    case ItemType::Door: return "D";
    case ItemType::Key: return "K";
    case ItemType::RotateStick: return "RS";
    case ItemType::PendulumHammer: return "PH";
    case ItemType::Rose: return "R";
    case ItemType::ItemFood: return "F";
    case ItemType::ItemShield: return "SH";
    case ItemType::TreasureChestKey: return "TK";
    case ItemType::Box: return "BX";
    case ItemType::Hurdle: return "HU";
    case ItemType::Roller: return "RO";
    case ItemType::Knife: return "KN";
    case ItemType::BoxingGlove: return "BG";
    case ItemType::Gear: return "G";
    case ItemType::ItemSkate: return "SK";
    case ItemType::ItemBall: return "BA";
    default: return "?";
  }
}

Rgb ItemColour(ItemType k) {
  if (k == ItemType::ItemWoman) return {255, 60, 160};
  // ItemType values are bit flags, so one test covers all seven kinds. Kinds in neither test, Man
  // included, get the dark red.
  if (HasAny(k, ItemType::Rose | ItemType::ItemFood | ItemType::TreasureChestKey | ItemType::Key | ItemType::ItemShield |
                    ItemType::ItemSkate | ItemType::ItemBall))
    return {20, 150, 70};
  return {120, 20, 30};  // obstacles and doors
}

Rgb Shade(Rgb c, float f) {
  // Clamped before the cast, since converting a float outside the range of uint8_t is undefined.
  // 200 at f = 0.6 becomes 120.
  auto s = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * f, 0.0f, 255.0f)); };
  return {s(c.r), s(c.g), s(c.b)};
}

}  // namespace

// Measures first, then paints from back to front: lands, blocks, springs, items, character,
// legend. Needs a build made with shapes to show the track. Springs and items do not widen the
// measured area; whatever lies outside the picture is clipped.
bool WriteMapPng(const LevelBuild& b, const std::string& path) {
  const auto& r = b.record;
  // z and y start inverted so that the first point sets both limits; x starts at -4 to 4, the
  // narrowest range shown.
  float zMin = 1e9f, zMax = -1e9f, xMin = -4, xMax = 4, yMin = 1e9f, yMax = -1e9f;
  auto grow = [&](const engine::Vector3& p) {
    zMin = std::min(zMin, p.z), zMax = std::max(zMax, p.z);
    xMin = std::min(xMin, p.x - 2), xMax = std::max(xMax, p.x + 2);
    yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
  };
  for (const auto& l : b.lands)
    for (const auto& line : l.lines)
      for (const auto& p : line) grow(p);
  // Block shapes carry no height, so they enter the height range as 0.
  for (const auto& bl : b.blocks) grow({bl.x, 0, bl.zMin}), grow({bl.x, 0, bl.zMax});
  if (r.hasPlayer) {
    float y0 = yMin, y1 = yMax;
    grow(r.playerPosition);
    yMin = y0, yMax = y1;  // the start point is above the track: it does not stretch the heights
  }
  // The limits are still inverted only if nothing was measured; a stretch of 10 units then gives a
  // valid picture size.
  if (zMin > zMax) zMin = 0, zMax = 10, yMin = yMax = 0;
  const int legendH = 64, margin = 24;
  float scale = 12;
  // Two spare units at each end of the track; Y adds the lower two back.
  float spanZ = zMax - zMin + 4;
  // Normally 12 pixels per unit. A track too long for the largest image side gets the scale at
  // which its height just fits.
  if (spanZ * scale + legendH + 2 * margin > engine::net::kMaxImageSide) scale = (engine::net::kMaxImageSide - legendH - 2 * margin) / spanZ;
  // The extra 60 pixels leave room for labels. The narrowest range, 8 units, needs 96 + 48 + 60 =
  // 204 pixels and so gets the minimum of 300.
  int width = std::max(300, static_cast<int>((xMax - xMin) * scale) + 2 * margin + 60);
  int height = static_cast<int>(spanZ * scale) + legendH + 2 * margin;
  float cx = width * 0.5f - (xMin + xMax) * 0.5f * scale;
  auto X = [&](float x) { return cx + x * scale; };
  // Flips z, as image rows run down. For z from 0 to 10 at scale 12 the height is 280, z = 0 lands
  // on row 232 and z = 10 on row 112, below the legend.
  auto Y = [&](float z) { return height - margin - (z - zMin + 2) * scale; };
  // The lowest point gets 0.6, the highest 1. A flat or unmeasured track gets 1, which also avoids
  // dividing by zero.
  auto heightShade = [&](float y) { return yMax > yMin ? 0.6f + 0.4f * (y - yMin) / (yMax - yMin) : 1.0f; };

  Canvas c(width, height, {38, 120, 150});
  // Lands, in creation order (later pieces over earlier ones).
  for (const auto& l : b.lands) {
    // Starting at the second point means that an empty line draws nothing.
    for (const auto& line : l.lines)
      for (size_t i = 1; i < line.size(); ++i) {
        Rgb col = Shade(LandColour(l.kind), heightShade((line[i - 1].y + line[i].y) / 2));
        if (l.kind == LandType::ParallelBars) {
          // Two thin rails, 0.6 units either side of the line, replace the single band; halfWidth
          // is not used here.
          for (float off : {-0.6f, 0.6f})
            c.Segment(X(line[i - 1].x + off), Y(line[i - 1].z), X(line[i].x + off), Y(line[i].z), 0.12f * scale, col);
        } else {
          c.Segment(X(line[i - 1].x), Y(line[i - 1].z), X(line[i].x), Y(line[i].z), l.halfWidth * scale, col);
        }
      }
  }
  // End-area blocks.
  for (const auto& bl : b.blocks) {
    // Alternating colours separate blocks whose multipliers follow one another.
    Rgb col = bl.multiplier % 2 ? Rgb{68, 198, 255} : Rgb{255, 159, 67};
    // zMax is the upper edge. Rect includes both edges, so the extra row keeps a block from
    // painting over the last row of one that begins where it ends.
    c.Rect(static_cast<int>(X(bl.x - bl.halfWidth)), static_cast<int>(Y(bl.zMax)) + 1,
           static_cast<int>(X(bl.x + bl.halfWidth)), static_cast<int>(Y(bl.zMin)), col);
    std::string label = "x" + std::to_string(bl.multiplier);
    // Centres the label: at scale 2 a character is 8 pixels wide and 10 high, so "x12" starts 12
    // pixels left of the middle and 5 above it.
    c.Text(static_cast<int>(X(bl.x)) - static_cast<int>(label.size()) * 4, static_cast<int>((Y(bl.zMin) + Y(bl.zMax)) / 2) - 5, label, {255, 255, 255}, 2);
  }
  // Springs, items, the character.
  for (const auto& s : r.springs) {
    // Half widths in world units, so the bar's length follows the scale while its height stays at
    // 5 pixels.
    float w = s.isLong ? 1.45f : 0.45f;
    c.Rect(static_cast<int>(X(s.position.x - w)), static_cast<int>(Y(s.position.z)) - 2, static_cast<int>(X(s.position.x + w)),
           static_cast<int>(Y(s.position.z)) + 2, {40, 220, 120});
  }
  for (const auto& it : r.items) {
    float px = X(it.position.x), py = Y(it.position.z);
    Rgb col = ItemColour(it.kind);
    c.Disc(px, py, it.companion ? 3.5f : 5.0f, col);
    // Seven pixels to the right clears the larger dot's radius of 5; five up centres the text on
    // it.
    c.Text(static_cast<int>(px) + 7, static_cast<int>(py) - 5, ItemLabel(it.kind), {255, 255, 255}, 2);
  }
  if (r.hasPlayer) {
    c.Disc(X(r.playerPosition.x), Y(r.playerPosition.z), 5, {20, 20, 30});
    c.Text(static_cast<int>(X(r.playerPosition.x)) + 8, static_cast<int>(Y(r.playerPosition.z)) - 5, "START", {20, 20, 30}, 2);
  }
  // Legend.
  c.Rect(0, 0, width - 1, legendH - 1, {250, 246, 238});
  char title[96];
  std::snprintf(title, sizeof title, "LEVEL %d SEED %u  LANDS %zu ITEMS %zu", b.level, b.seed, r.lands.size(), r.items.size());
  c.Text(6, 6, title, {40, 40, 50}, 2);
  // kinds and names are matched by index, and the loop runs over the length of kinds: add or move
  // entries in both together.
  const LandType kinds[] = {LandType::A, LandType::B, LandType::C_1, LandType::C_2, LandType::C_3, LandType::D,
                            LandType::Ladder, LandType::Ice, LandType::ParallelBars, LandType::SlideWay, LandType::SpringBed};
  const char* names[] = {"A", "B", "C_1", "C_2", "C_3", "D", "LADDER", "ICE", "BARS", "SLIDE", "BED"};
  int lx = 6, ly = 26;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    // Swatch and gap take 10 pixels, each letter 4 and the space after it 8, so LADDER needs 42.
    int w = 10 + static_cast<int>(std::string(names[i]).size()) * 4 + 8;
    // Starts a new row when an entry would pass the right edge. At the minimum width of 300, SLIDE
    // would end at 306, so it and BED go to the second row.
    if (lx + w > width - 4) lx = 6, ly += 14;
    c.Rect(lx, ly, lx + 7, ly + 7, LandColour(kinds[i]));
    c.Text(lx + 10, ly + 1, names[i], {40, 40, 50});
    lx += w;
  }
  std::vector<uint8_t> png = engine::net::EncodePng(c.image());
  FILE* f = std::fopen(path.c_str(), "wb");
  // The file is tested before it is written to, and an empty encoding counts as a failure. All
  // three failures share this branch, so it closes the file only if it was opened.
  if (!f || png.empty() || std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
    if (f) std::fclose(f);
    engine::Log::Error("levelgen: the map cannot be written to {}", path);
    return false;
  }
  std::fclose(f);
  return true;
}

}  // namespace levelgen
