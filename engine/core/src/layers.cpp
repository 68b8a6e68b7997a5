/*
 * Converts between layer numbers, names and bit masks through a name table held per engine.
 * Without a current engine, reads use a constant built-in table and writes do nothing. GetMask
 * goes through NameToLayer, which takes the first exact match.
 */
#include "engine/core/layers.h"

#include <array>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {
using Names = std::array<std::string, Layers::Count>;
Names BuiltIn() {
  Names n;
  n[0] = "Default";
  n[1] = "TransparentFX";
  n[2] = "Ignore Raycast";
  n[4] = "Water";
  n[5] = "UI";
  return n;
}
// The current engine's names (from its settings), or the built-in ones when there is no engine.
struct LayerNames {
  Names names = BuiltIn();
};
const Names& ReadNames() {
  static const Names kBuiltIn = BuiltIn();
  LayerNames* l = Engine::CurrentContext<LayerNames>();
  return l ? l->names : kBuiltIn;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so without this test an empty name would match the first of
  // them, layer 3 in the built-in table.
  if (name.empty()) return -1;
  auto& n = ReadNames();
  for (int i = 0; i < Count; ++i)
    if (n[i] == name) return i;
  return -1;
}

const std::string& Layers::LayerToName(int layer) {
  static const std::string empty;
  if (layer < 0 || layer >= Count) return empty;
  return ReadNames()[layer];
}

void Layers::SetName(int layer, std::string name) {
  if (layer < 0 || layer >= Count) return;
  if (LayerNames* l = Engine::CurrentContext<LayerNames>()) l->names[layer] = std::move(name);
}

void Layers::ResetToBuiltIn() {
  if (LayerNames* l = Engine::CurrentContext<LayerNames>()) l->names = BuiltIn();
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    if (l < 0) {
      Log::Warning("Layers.GetMask: unknown layer \"{}\"", n);
      continue;
    }
    // "Default" and "UI" set bits 0 and 5 of the built-in table, giving 33.
    mask |= 1u << l;
  }
  return mask;
}

}  // namespace engine
