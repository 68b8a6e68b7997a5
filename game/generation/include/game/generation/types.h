// The item and land kinds shared by the level builder, the items and the player: 32-bit bit-flag
// enumerations, so that several kinds form a mask. Content files name them ("ItemWoman",
// ["Rose", "Key"], "All").
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/core/reflect.h"

enum class ItemType : int32_t {
  None = 0,
  ItemWoman = 1,
  Man = 2,
  Door = 4,
  Key = 8,
  RotateStick = 16,
  PendulumHammer = 32,
  Rose = 64,
  ItemFood = 128,
  ItemShield = 256,
  TreasureChestKey = 512,
  Box = 1024,
  Hurdle = 2048,
  Roller = 4096,
  Knife = 8192,
  BoxingGlove = 16384,
  Gear = 32768,
  ItemSkate = 65536,
  ItemBall = 131072,
  All = -1,
};

enum class LandType : int32_t {
  None = 0,
  A = 1,
  B = 2,
  C_1 = 4,
  C_2 = 8,
  C_3 = 16,
  D = 32,
  Ladder = 64,
  Ice = 128,
  ParallelBars = 256,
  SlideWay = 512,
  SpringBed = 1024,
};

// Mask arithmetic on the kinds (a mask is a value of the same enumeration).
#define GAME_FLAG_OPERATORS(E)                                                                               \
  constexpr E operator|(E a, E b) { return static_cast<E>(static_cast<int32_t>(a) | static_cast<int32_t>(b)); } \
  constexpr E operator&(E a, E b) { return static_cast<E>(static_cast<int32_t>(a) & static_cast<int32_t>(b)); } \
  constexpr E operator~(E a) { return static_cast<E>(~static_cast<int32_t>(a)); }                             \
  constexpr E& operator|=(E& a, E b) { return a = a | b; }                                                  \
  constexpr E& operator&=(E& a, E b) { return a = a & b; }                                                  \
  constexpr bool HasAny(E mask, E bits) { return (static_cast<int32_t>(mask) & static_cast<int32_t>(bits)) != 0; }
GAME_FLAG_OPERATORS(ItemType)
GAME_FLAG_OPERATORS(LandType)
#undef GAME_FLAG_OPERATORS

const char* ItemTypeName(ItemType t);  // "ItemWoman"; "" for a mask of several kinds
const char* LandTypeName(LandType t);

ENGINE_ENUM_NAMES(ItemType, true,
                  {{"None", 0},          {"ItemWoman", 1},       {"Man", 2},          {"Door", 4},
                   {"Key", 8},           {"RotateStick", 16},    {"PendulumHammer", 32}, {"Rose", 64},
                   {"ItemFood", 128},    {"ItemShield", 256},    {"TreasureChestKey", 512}, {"Box", 1024},
                   {"Hurdle", 2048},     {"Roller", 4096},       {"Knife", 8192},     {"BoxingGlove", 16384},
                   {"Gear", 32768},      {"ItemSkate", 65536},   {"ItemBall", 131072}, {"All", -1}})

ENGINE_ENUM_NAMES(LandType, true,
                  {{"None", 0},
                   {"A", 1},
                   {"B", 2},
                   {"C_1", 4},
                   {"C_2", 8},
                   {"C_3", 16},
                   {"D", 32},
                   {"Ladder", 64},
                   {"Ice", 128},
                   {"ParallelBars", 256},
                   {"SlideWay", 512},
                   {"SpringBed", 1024}})

