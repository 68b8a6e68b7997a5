// Layers: 32 named layers. Built in: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast" (ray
// queries skip it), 4 "Water", 5 "UI". The game's own (e.g. "NonPlayer") come from the setting
// "layers" (an object of index → name, indices 8..31).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class Layers {
 public:
  static constexpr int Count = 32;
  static constexpr int IgnoreRaycast = 2;
  // -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  static const std::string& LayerToName(int layer);
  static void SetName(int layer, std::string name);
  static void ResetToBuiltIn();
  // Bit mask of the named layers; unknown names are logged and skipped.
  static uint32_t GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine
