/*
 * Stores shader parameters in maps keyed by name and fills a material from a JSON object. SetColor
 * and SetFloat raise version_ on each call, so a holder of the old number can tell that something
 * changed. FromJson checks and applies one key after another straight into the output and raises
 * the version once at the end. When it returns false, the output keeps the values applied before
 * the failing key and its version is unchanged.
 */
#include "engine/render/material.h"
#include "engine/core/json.h"

#include <set>

namespace engine {

Color Material::GetColor(const std::string& name) const {
  auto it = colors_.find(name);
  // A missing colour reads as white, which leaves a multiplied value unchanged, while a missing
  // float reads as 0.
  return it == colors_.end() ? Color::White() : it->second;
}

void Material::SetColor(const std::string& name, const Color& c) {
  colors_[name] = c;
  ++version_;
}

float Material::GetFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetFloat(const std::string& name, float v) {
  floats_[name] = v;
  ++version_;
}

namespace {
bool ReadColor(const nlohmann::json& j, Color& c) {
  if (j.is_string()) return Color::FromHex(j.get<std::string>(), c);
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
  // Alpha starts at 1, so [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6, 1). Reading into v first leaves
  // c untouched if an entry is not a number.
  float v[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    v[i] = j[i].get<float>();
  }
  c = Color(v[0], v[1], v[2], v[3]);
  return true;
}
}  // namespace

bool Material::FromJson(const nlohmann::json& j, Material& out, AssetDatabase* assets, std::string& error) {
  static const std::set<std::string> kKeys = {"shader", "color", "texture", "transparent", "colors", "floats",
                                              "renderQueue", "description"};
  if (!j.is_object()) {
    error = "a material file must hold an object";
    return false;
  }
  // Unknown keys are refused before anything is written, so a misspelt key is an error and leaves
  // the output as it was.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!kKeys.count(it.key())) {
      error = "unknown key \"" + it.key() + "\"";
      return false;
    }
  if (j.contains("shader")) {
    // A value that is not a string becomes empty text and ends in the same error as an unknown
    // shader name.
    std::string s = j["shader"].is_string() ? j["shader"].get<std::string>() : "";
    if (s == "lit") out.shader_ = ShaderKind::Lit;
    else if (s == "unlit") out.shader_ = ShaderKind::Unlit;
    else if (s == "sky") out.shader_ = ShaderKind::Sky;
    else {
      error = "\"shader\" must be \"lit\", \"unlit\" or \"sky\"";
      return false;
    }
  }
  if (j.contains("color")) {
    Color c;
    if (!ReadColor(j["color"], c)) {
      error = "\"color\" must be \"#RRGGBB(AA)\" or [r, g, b(, a)]";
      return false;
    }
    // This is shorthand for the "_Color" entry. "colors" is read afterwards, so a "_Color" given
    // there wins.
    out.colors_["_Color"] = c;
  }
  if (j.contains("colors")) {
    if (!j["colors"].is_object()) {
      error = "\"colors\" must be an object of name: colour";
      return false;
    }
    for (auto it = j["colors"].begin(); it != j["colors"].end(); ++it) {
      Color c;
      if (!ReadColor(it.value(), c)) {
        error = "colour \"" + it.key() + "\" must be \"#RRGGBB(AA)\" or [r, g, b(, a)]";
        return false;
      }
      out.colors_[it.key()] = c;
    }
  }
  if (j.contains("floats")) {
    if (!j["floats"].is_object()) {
      error = "\"floats\" must be an object of name: number";
      return false;
    }
    for (auto it = j["floats"].begin(); it != j["floats"].end(); ++it) {
      if (!it.value().is_number()) {
        error = "float \"" + it.key() + "\" must be a number";
        return false;
      }
      out.floats_[it.key()] = it.value().get<float>();
    }
  }
  if (j.contains("transparent")) {
    if (!j["transparent"].is_boolean()) {
      error = "\"transparent\" must be true or false";
      return false;
    }
    out.transparent_ = j["transparent"].get<bool>();
  }
  if (j.contains("renderQueue")) {
    if (!j["renderQueue"].is_number_integer()) {
      error = "\"renderQueue\" must be an integer";
      return false;
    }
    out.renderQueue_ = j["renderQueue"].get<int>();
  }
  if (j.contains("texture")) {
    if (!j["texture"].is_string()) {
      error = "\"texture\" must be a texture name";
      return false;
    }
    std::string name = j["texture"].get<std::string>();
    // Searching backwards from position 0 tests only the start of the text. The prefix is 8
    // characters long, so "texture:brick" becomes "brick" and a bare "brick" stays.
    if (name.rfind("texture:", 0) == 0) name = name.substr(8);
    // The database is needed only for this key; a material without a texture loads with a null
    // one.
    if (!assets) {
      error = "no asset database to load texture " + name;
      return false;
    }
    std::string e;
    out.mainTexture_ = assets->Load<Texture2D>(name, &e);
    if (!out.mainTexture_) {
      error = "texture " + name + ": " + e;
      return false;
    }
  }
  ++out.version_;
  return true;
}

}  // namespace engine
