#include "engine/core/layers.h"

#include <array>

#include "engine/core/log.h"

namespace engine {

namespace {
std::array<std::string, Layers::Count>& Names() {
  static std::array<std::string, Layers::Count> names = [] {
    std::array<std::string, Layers::Count> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
  }();
  return names;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  auto& n = Names();
  for (int i = 0; i < Count; ++i)
    if (n[i] == name) return i;
  return -1;
}

const std::string& Layers::LayerToName(int layer) {
  static const std::string empty;
  if (layer < 0 || layer >= Count) return empty;
  return Names()[layer];
}

void Layers::SetName(int layer, std::string name) {
  if (layer < 0 || layer >= Count) return;
  Names()[layer] = std::move(name);
}

void Layers::ResetToBuiltIn() {
  auto& n = Names();
  for (auto& s : n) s.clear();
  n[0] = "Default";
  n[1] = "TransparentFX";
  n[2] = "Ignore Raycast";
  n[4] = "Water";
  n[5] = "UI";
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    if (l < 0) {
      Log::Warning("Layers.GetMask: unknown layer \"{}\"", n);
      continue;
    }
    mask |= 1u << l;
  }
  return mask;
}

}  // namespace engine
