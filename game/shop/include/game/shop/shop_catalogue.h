// The shop's catalogue and its saved state: three pages (0 headwear, 1 clothes, 2 shoes) of items
// named by (pageIndex, itemIndex). An item is priced (bought with roses), ad-marked (unlocked by
// a number of rewarded videos) or unlocked; it only ever moves toward unlocked.
//
// The tables and accessors are static members of PanelShop (panel_shop.h) so that the victory
// panel, the treasure chest and the got-item offer can use them while the shop is closed. This
// header holds the part that needs no interface types.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace game {

// (pageIndex, itemIndex); (-1, -1) is "no item".
using ShopItemKey = std::pair<int, int>;
inline constexpr ShopItemKey NoShopItem{-1, -1};

// The catalogue part of PanelShop.
class ShopCatalogue {
 public:
  static constexpr int PageTotal = 3;
  static constexpr std::array<int, PageTotal> ItemsTotalList{8, 8, 7};
  static constexpr int AddMoneysCount = 500;

  struct AdShopItem {
    int pageIndex;
    int itemIndex;
    int count;  // videos to watch
  };
  // Price in roses by page and item.
  static const std::array<std::vector<int>, PageTotal> s_priceList;
  static const std::array<AdShopItem, 6> s_adShopItems;

  static bool IsItem(int pageIndex, int itemIndex);
  // Videos the item needs when it is ad-marked, 0 for a priced item (and for no item).
  static int AdShopItemCount(int pageIndex, int itemIndex);
  // The decimal number "pageIndex + 1" followed by "itemIndex + 1" (page 0 item 3 gives 14).
  static int ItemMarkId(int pageIndex, int itemIndex);
  // "PanelShop_<page>_<item>_<suffix>".
  static std::string ItemKey(int pageIndex, int itemIndex, const char* suffix);

  static int GetLocalOpenShopCount();
  static void SetLocalOpenShopCount(int value, bool isWriteToDisk);
  // Saved values that an item cannot have (a count for a priced item, more videos than it needs,
  // an unlocked flag other than 0/1) are logged and read as the default; indexes outside the
  // catalogue are logged and read as the default, and writes to them are refused.
  static int GetLocalShopItemAdCount(int pageIndex, int itemIndex);
  static void SetLocalShopItemAdCount(int pageIndex, int itemIndex, int value, bool isWriteToDisk);
  static int GetLocalShopItemAdTotal(int pageIndex, int itemIndex);
  static void SetLocalShopItemAdTotal(int pageIndex, int itemIndex, int value, bool isWriteToDisk);
  static bool GetLocalShopItemUnLocked(int pageIndex, int itemIndex);
  static void SetLocalShopItemUnLocked(int pageIndex, int itemIndex, bool value, bool isWriteToDisk);

  // A uniformly chosen item that is neither unlocked nor ad-marked, or (-1, -1).
  static ShopItemKey GetLocalRandomLockedAndNoneAdShopItem();
  // Every item that is neither unlocked nor ad-marked, page by page, item by item.
  static std::vector<ShopItemKey> LockedAndNoneAdShopItems();
  // Marks the ad items with their video counts (the shop's first opening ever).
  static void OnFirstOpenShop();
  // Unlocks an item for good: _unlocked 1, both video counts 0, each saved at once.
  static void UnlockForGood(int pageIndex, int itemIndex);
};

}  // namespace game
