// Materials: a shader kind plus named colours, floats and a main texture.
//
// A material file content/materials/<name>.json reads
//   {"shader": "lit" | "unlit" | "sky", "color": "#RRGGBB(AA)" or [r,g,b(,a)],
//    "texture": "texture name (content/textures/<name>.png)", "transparent": false,
//    "colors": {"_EmissionColor": [..], ...}, "floats": {"_Glossiness": 0.2, ...}}
// "color" is the colour property "_Color". Transparent materials are drawn after the opaque ones,
// back to front, blended by alpha, without writing depth. The sky shader paints a vertical
// gradient from "_SkyBottom" through "_SkyHorizon" to "_SkyTop" ("_Exponent" shapes the upper
// half's falloff).
// A renderer's sharedMaterial() is the asset every user of it shares; its material() returns a
// copy owned by that renderer, made on first use, so writes through it touch that renderer only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/core/object.h"  // before assets.h, which needs Object complete
#include "engine/core/assets.h"
#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace engine {

enum class ShaderKind : uint8_t { Lit, Unlit, Sky };

class Material {
 public:
  Material() = default;
  explicit Material(ShaderKind shader) : shader_(shader) {}

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  ShaderKind shader() const { return shader_; }
  void setShader(ShaderKind s) { shader_ = s; ++version_; }

  Color color() const { return GetColor("_Color"); }
  void setColor(const Color& c) { SetColor("_Color", c); }
  // Unknown names read white (colours) or 0 (floats).
  Color GetColor(const std::string& name) const;
  void SetColor(const std::string& name, const Color& c);
  bool HasColor(const std::string& name) const { return colors_.count(name) > 0; }
  float GetFloat(const std::string& name) const;
  void SetFloat(const std::string& name, float v);

  const std::shared_ptr<Texture2D>& mainTexture() const { return mainTexture_; }
  void setMainTexture(std::shared_ptr<Texture2D> t) { mainTexture_ = std::move(t); ++version_; }

  bool transparent() const { return transparent_; }
  void setTransparent(bool t) { transparent_ = t; ++version_; }
  // Draw order within the transparent queue (higher later).
  int renderQueue() const { return renderQueue_; }
  void setRenderQueue(int q) { renderQueue_ = q; }

  uint32_t version() const { return version_; }

  // Parses a material file's JSON; false with `error` on a bad field (unknown keys are errors).
  static bool FromJson(const nlohmann::json& j, Material& out, AssetDatabase* assets, std::string& error);

 private:
  std::string name_;
  ShaderKind shader_ = ShaderKind::Lit;
  std::map<std::string, Color> colors_{{"_Color", Color::White()}};
  std::map<std::string, float> floats_;
  std::shared_ptr<Texture2D> mainTexture_;
  bool transparent_ = false;
  int renderQueue_ = 0;
  uint32_t version_ = 1;
};

template <>
struct AssetTraits<Material> {
  static constexpr const char* kind = "material";
};

}  // namespace engine
