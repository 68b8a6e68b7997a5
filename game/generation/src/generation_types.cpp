/*
 * Finds a kind's name by scanning the enumeration's list for the exact value; -1 gives "All".
 */
#include "game/generation/types.h"

namespace {
template <typename E>
const char* NameOf(E value) {
  for (const auto& [name, v] : engine::EnumNames<E>::list())
    if (v == static_cast<long long>(value)) return name;
  return "";
}
}  // namespace

const char* ItemTypeName(ItemType t) { return NameOf(t); }
const char* LandTypeName(LandType t) { return NameOf(t); }

