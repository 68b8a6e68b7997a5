/*
 * Holds the shop's price and video tables and keeps the player's progress on them in Prefs. Item
 * accessors check the indices with IsItem, build a key with ItemKey and, when reading, replace
 * damaged values with a harmless default and a warning. OnFirstOpenShop seeds the video counts
 * from the table, UnlockForGood clears them again, and the random pick reads both the unlock flags
 * and those counts.
 */
#include "game/shop/shop_catalogue.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/prefs/prefs.h"

namespace game {

namespace {
// Upper bound of a saved open count; a larger (or negative) value is a damaged store.
constexpr int MaxOpenCount = 1 << 30;

// Passing false leaves the new value set in Prefs without a flush, so a caller can group several
// writes and save once.
void Save(bool isWriteToDisk) {
  if (isWriteToDisk) engine::Prefs::Save();
}
}  // namespace

// Indexed by page, then item: pages 0 and 1 have eight prices, page 2 has seven.
const std::array<std::vector<int>, ShopCatalogue::PageTotal> ShopCatalogue::s_priceList{
    std::vector<int>(8, 1500), std::vector<int>(8, 1500), std::vector<int>(7, 1500)};

// Each row is page, item, videos needed: {0, 7, 2} makes item 7 of page 0 cost two videos. The
// counts also bound what the getters accept from the save.
const std::array<ShopCatalogue::AdShopItem, 6> ShopCatalogue::s_adShopItems{{
    {0, 3, 3}, {0, 7, 2}, {1, 3, 1}, {1, 7, 2}, {2, 2, 3}, {2, 3, 2}}};

// The page tests must come first, because they guard the ItemsTotalList lookup.
bool ShopCatalogue::IsItem(int pageIndex, int itemIndex) {
  return pageIndex >= 0 && pageIndex < PageTotal && itemIndex >= 0 && itemIndex < ItemsTotalList[pageIndex];
}

// Zero means the item has no row, which is how priced items are told apart.
int ShopCatalogue::AdShopItemCount(int pageIndex, int itemIndex) {
  for (const AdShopItem& row : s_adShopItems)
    if (row.pageIndex == pageIndex && row.itemIndex == itemIndex) return row.count;
  return 0;
}

// Joins the one-based numbers as digits rather than adding them: page 1, item 3 gives "2" and "4",
// so 24.
int ShopCatalogue::ItemMarkId(int pageIndex, int itemIndex) {
  return std::stoi(std::to_string(pageIndex + 1) + std::to_string(itemIndex + 1));
}

// Indices stay zero-based here, unlike in ItemMarkId: (0, 3, "adCount") gives
// "PanelShop_0_3_adCount". Changing the format would orphan existing saves.
std::string ShopCatalogue::ItemKey(int pageIndex, int itemIndex, const char* suffix) {
  return "PanelShop_" + std::to_string(pageIndex) + "_" + std::to_string(itemIndex) + "_" + suffix;
}

int ShopCatalogue::GetLocalOpenShopCount() {
  const int v = engine::Prefs::GetInt("PanelShop_openCount", 0);
  if (v < 0 || v > MaxOpenCount) {
    engine::Log::Warning("PanelShop: 存档 PanelShop_openCount = {} 无效，按 0 处理", v);
    return 0;
  }
  return v;
}

void ShopCatalogue::SetLocalOpenShopCount(int value, bool isWriteToDisk) {
  engine::Prefs::SetInt("PanelShop_openCount", value);
  Save(isWriteToDisk);
}

// A video count is valid from 0 up to what the item needs (0 for a priced item).
int ShopCatalogue::GetLocalShopItemAdCount(int pageIndex, int itemIndex) {
  if (!IsItem(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 商品 ({}, {}) 不在商品表内", pageIndex, itemIndex);
    return 0;
  }
  const std::string key = ItemKey(pageIndex, itemIndex, "adCount");
  const int v = engine::Prefs::GetInt(key, 0);
  // Item (0, 3) needs 3 videos, so a saved 4 reads as 0. Lowering a table count can therefore
  // reset progress already saved.
  if (v < 0 || v > AdShopItemCount(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 存档 {} = {} 超出范围，按 0 处理", key, v);
    return 0;
  }
  return v;
}

// Only the indices are checked; the value is stored as given and its range is applied on the next
// read.
void ShopCatalogue::SetLocalShopItemAdCount(int pageIndex, int itemIndex, int value, bool isWriteToDisk) {
  if (!IsItem(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 商品 ({}, {}) 不在商品表内，不保存", pageIndex, itemIndex);
    return;
  }
  engine::Prefs::SetInt(ItemKey(pageIndex, itemIndex, "adCount"), value);
  Save(isWriteToDisk);
}

int ShopCatalogue::GetLocalShopItemAdTotal(int pageIndex, int itemIndex) {
  if (!IsItem(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 商品 ({}, {}) 不在商品表内", pageIndex, itemIndex);
    return 0;
  }
  const std::string key = ItemKey(pageIndex, itemIndex, "adTotal");
  const int v = engine::Prefs::GetInt(key, 0);
  if (v < 0 || v > AdShopItemCount(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 存档 {} = {} 超出范围，按 0 处理", key, v);
    return 0;
  }
  return v;
}

void ShopCatalogue::SetLocalShopItemAdTotal(int pageIndex, int itemIndex, int value, bool isWriteToDisk) {
  if (!IsItem(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 商品 ({}, {}) 不在商品表内，不保存", pageIndex, itemIndex);
    return;
  }
  engine::Prefs::SetInt(ItemKey(pageIndex, itemIndex, "adTotal"), value);
  Save(isWriteToDisk);
}

bool ShopCatalogue::GetLocalShopItemUnLocked(int pageIndex, int itemIndex) {
  if (!IsItem(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 商品 ({}, {}) 不在商品表内", pageIndex, itemIndex);
    return false;
  }
  const std::string key = ItemKey(pageIndex, itemIndex, "unlocked");
  const int v = engine::Prefs::GetInt(key, 0);
  // Anything but 0 or 1 counts as locked, so a damaged save never grants an item.
  if (v != 0 && v != 1) {
    engine::Log::Warning("PanelShop: 存档 {} = {} 无效，按未解锁处理", key, v);
    return false;
  }
  return v > 0;
}

void ShopCatalogue::SetLocalShopItemUnLocked(int pageIndex, int itemIndex, bool value, bool isWriteToDisk) {
  if (!IsItem(pageIndex, itemIndex)) {
    engine::Log::Warning("PanelShop: 商品 ({}, {}) 不在商品表内，不保存", pageIndex, itemIndex);
    return;
  }
  engine::Prefs::SetInt(ItemKey(pageIndex, itemIndex, "unlocked"), value ? 1 : 0);
  Save(isWriteToDisk);
}

// Before OnFirstOpenShop has run, video items still have a count of 0 and so are listed here too.
std::vector<ShopItemKey> ShopCatalogue::LockedAndNoneAdShopItems() {
  std::vector<ShopItemKey> out;
  for (int p = 0; p < PageTotal; ++p)
    for (int i = 0; i < ItemsTotalList[p]; ++i)
      if (!GetLocalShopItemUnLocked(p, i) && GetLocalShopItemAdCount(p, i) < 1) out.emplace_back(p, i);
  return out;
}

ShopItemKey ShopCatalogue::GetLocalRandomLockedAndNoneAdShopItem() {
  const std::vector<ShopItemKey> items = LockedAndNoneAdShopItems();
  // An empty list has no valid index, so callers must be ready for NoShopItem once nothing is
  // eligible.
  if (items.empty()) return NoShopItem;
  return items[engine::Random::Range(0, static_cast<int>(items.size()))];
}

// Calling this again would put locked video items back to their full counts.
void ShopCatalogue::OnFirstOpenShop() {
  for (const AdShopItem& row : s_adShopItems) {
    // An item unlocked before the first opening (a chest or the got-item offer) stays unlocked.
    if (GetLocalShopItemUnLocked(row.pageIndex, row.itemIndex)) continue;
    SetLocalShopItemAdCount(row.pageIndex, row.itemIndex, row.count, true);
    SetLocalShopItemAdTotal(row.pageIndex, row.itemIndex, row.count, true);
  }
}

// The flag is written first: if the run stops between these saves, the item is already unlocked,
// not locked with its video count gone.
void ShopCatalogue::UnlockForGood(int pageIndex, int itemIndex) {
  SetLocalShopItemUnLocked(pageIndex, itemIndex, true, true);
  SetLocalShopItemAdCount(pageIndex, itemIndex, 0, true);
  SetLocalShopItemAdTotal(pageIndex, itemIndex, 0, true);
}

}  // namespace game
