#include "engine/ui/sprite.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "engine/core/content.h"
#include "engine/core/log.h"

#ifndef RUNNER_SPRITE_BUILD_DIR
#define RUNNER_SPRITE_BUILD_DIR ""
#endif

namespace engine::ui {

namespace fs = std::filesystem;

namespace {
constexpr int kMaxSpriteSide = 4096;

bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > 128) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

float Sprite::AlphaAt(Vector2 uv) const {
  if (bitmap.pixels.empty() || bitmap.width <= 0 || bitmap.height <= 0) return 1.0f;
  const int x = std::clamp(static_cast<int>(uv.x * bitmap.width), 0, bitmap.width - 1);
  const int y = std::clamp(static_cast<int>((1.0f - uv.y) * bitmap.height), 0, bitmap.height - 1);
  const size_t i = (static_cast<size_t>(y) * bitmap.width + x) * bitmap.channels + (bitmap.channels - 1);
  return bitmap.pixels[i] / 255.0f;
}

std::vector<std::string> SpriteSearchDirs(const std::string& contentDir, const std::string& settingDir) {
  std::vector<std::string> dirs;
  if (!settingDir.empty()) dirs.push_back(settingDir);
  if (std::string(RUNNER_SPRITE_BUILD_DIR).size()) dirs.push_back(RUNNER_SPRITE_BUILD_DIR);
  if (!contentDir.empty()) dirs.push_back(contentDir + "/sprites");
  return dirs;
}

std::shared_ptr<Sprite> LoadSprite(const std::string& name, const std::vector<std::string>& dirs,
                                   const std::string& sidecarDir, std::string& error) {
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
  int w = 0, h = 0, n = 0;
  if (!stbi_info(path.c_str(), &w, &h, &n) || w <= 0 || h <= 0 || w > kMaxSpriteSide || h > kMaxSpriteSide) {
    error = "sprite '" + name + "': '" + path + "' is not a readable picture up to 4096 pixels";
    return nullptr;
  }
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) {
    error = "sprite '" + name + "': cannot decode '" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "?");
    return nullptr;
  }
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->bitmap.width = w;
  s->bitmap.height = h;
  s->bitmap.channels = 4;
  s->bitmap.pixels.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);

  const std::string side = sidecarDir + "/" + name + ".json";
  std::error_code ec;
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
        if (ok && b.x + b.z <= w && b.y + b.w <= h) s->border = b;
        else Log::Error("Sprite '{}': border in '{}' must be 4 non-negative numbers within the picture", name, side);
      }
      if (auto it = j.find("pixelsPerUnit"); it != j.end()) {
        if (it->is_number() && it->get<float>() > 0 && std::isfinite(it->get<float>())) s->pixelsPerUnit = it->get<float>();
        else Log::Error("Sprite '{}': pixelsPerUnit in '{}' must be a positive number", name, side);
      }
    }
  }
  return s;
}

std::shared_ptr<Sprite> MakeSolidSprite(const std::string& name, int w, int h, const Color& c) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->bitmap.width = w;
  s->bitmap.height = h;
  s->bitmap.channels = 4;
  const uint32_t rgba = PackColor(c);
  s->bitmap.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < s->bitmap.pixels.size(); i += 4)
    for (int k = 0; k < 4; ++k) s->bitmap.pixels[i + k] = static_cast<uint8_t>(rgba >> (8 * k));
  return s;
}

}  // namespace engine::ui
