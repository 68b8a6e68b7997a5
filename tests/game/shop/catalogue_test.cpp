// The shop catalogue and its saved state, read and written through the preference store.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app_world.h"
#include "engine/core/random.h"
#include "engine/prefs/prefs.h"
#include "game/shop/panel_shop.h"
#include "game/shop/player_skin.h"
#include "game/ui/panel_victory.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;

namespace game {
namespace {

// Checks the shop's static tables and the preference keys behind them without opening a panel. The
// tests call the static functions of PanelShop and PlayerSkinManager, then look at Prefs directly,
// so that both what is returned and what is stored are covered. State builds up inside a test: the
// first opening marks the video items, unlocking clears those marks, and the random pick draws
// from what remains. googletest makes a new fixture for each test, so each has its own AppWorld.
class Catalogue : public ::testing::Test {
 protected:
  AppWorld w_;
};

TEST_F(Catalogue, TwentyThreeItemsAtFifteenHundredWithSixVideoItems) {
  int items = 0;
  for (int p = 0; p < PanelShop::PageTotal; ++p) {
    ASSERT_EQ(int(PanelShop::s_priceList[p].size()), PanelShop::ItemsTotalList[p]);
    for (int price : PanelShop::s_priceList[p]) EXPECT_EQ(price, 1500);
    items += PanelShop::ItemsTotalList[p];
  }
  EXPECT_EQ(items, 23);
  struct Row {
    int page, item, videos;
  } rows[] = {{0, 3, 3}, {0, 7, 2}, {1, 3, 1}, {1, 7, 2}, {2, 2, 3}, {2, 3, 2}, {0, 0, 0}, {2, 6, 0}, {3, 0, 0}};
  // The first six rows are the video items with the videos they need; the last three must answer
  // 0, among them page index 3, which the three-page loops in these tests never reach.
  for (const auto& r : rows) EXPECT_EQ(PanelShop::AdShopItemCount(r.page, r.item), r.videos) << r.page << "_" << r.item;
  // Both ids fit (page + 1) * 10 + item + 1: page 0, item 3 gives 10 + 4 = 14, and page 2, item 6
  // gives 30 + 7 = 37.
  EXPECT_EQ(PanelShop::ItemMarkId(0, 3), 14);
  EXPECT_EQ(PanelShop::ItemMarkId(2, 6), 37);
  EXPECT_EQ(PanelShop::ItemKey(1, 7, "adCount"), "PanelShop_1_7_adCount");
}

TEST_F(Catalogue, FirstOpeningMarksTheVideoItemsAndTakesThemOutOfTheRandomPick) {
  EXPECT_EQ(PanelShop::LockedAndNoneAdShopItems().size(), 23u) << "fresh install: every item is a candidate";
  PanelShop::OnFirstOpenShop();
  EXPECT_EQ(Prefs::GetInt("PanelShop_1_7_adCount"), 2);
  EXPECT_EQ(Prefs::GetInt("PanelShop_1_7_adTotal"), 2);
  EXPECT_EQ(PanelShop::GetLocalShopItemAdCount(0, 3), 3);
  EXPECT_FALSE(Prefs::store().dirty()) << "saved at once";
  const auto left = PanelShop::LockedAndNoneAdShopItems();
  // 23 items less the 6 marked for videos leaves 17.
  EXPECT_EQ(left.size(), 17u);
  for (const auto& row : PanelShop::s_adShopItems)
    EXPECT_EQ(std::count(left.begin(), left.end(), ShopItemKey{row.pageIndex, row.itemIndex}), 0);

  // The pick is uniform over what is left, and the victory panel draws from it.
  Random::InitState(7);
  std::set<ShopItemKey> seen;
  // 400 draws over 17 items is about 23 each, so an item that never turns up points to a skewed
  // pick; the fixed seed keeps the result repeatable.
  for (int i = 0; i < 400; ++i) {
    const ShopItemKey k = PanelVictory::randomLockedItemSource()();
    ASSERT_NE(std::find(left.begin(), left.end(), k), left.end());
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 17u);

  // Unlocking for good clears both counts; with everything unlocked or marked there is no pick.
  PanelShop::UnlockForGood(0, 3);
  EXPECT_TRUE(PanelShop::GetLocalShopItemUnLocked(0, 3));
  EXPECT_EQ(PanelShop::GetLocalShopItemAdCount(0, 3), 0);
  EXPECT_EQ(PanelShop::GetLocalShopItemAdTotal(0, 3), 0);
  // The 17 candidates are now unlocked and five video items keep their marks, so no item is both
  // locked and unmarked.
  for (const auto& k : left) PanelShop::UnlockForGood(k.first, k.second);
  EXPECT_EQ(PanelShop::GetLocalRandomLockedAndNoneAdShopItem(), NoShopItem);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < PanelShop::ItemsTotalList[p]; ++i)
      EXPECT_NE(PanelShop::GetLocalRandomLockedAndNoneAdShopItem(), (ShopItemKey{p, i}));
}

TEST_F(Catalogue, DamagedSavedStateReadsAsTheDefaultWithALogLine) {
  ExpectLog("超出范围");
  ExpectLog("无效");
  ExpectLog("不在商品表内");
  struct Row {
    const char* key;
    int value;
    int page, item;
    int adCount, adTotal;
    bool unlocked;
    const char* why;
  } rows[] = {
      {"PanelShop_0_0_unlocked", 5, 0, 0, 0, 0, false, "unlocked flag other than 0/1"},
      {"PanelShop_0_1_adCount", 3, 0, 1, 0, 0, false, "a video count on a priced item"},
      {"PanelShop_0_3_adCount", 9, 0, 3, 0, 0, false, "more videos than the item needs"},
      {"PanelShop_0_7_adTotal", -2, 0, 7, 0, 0, false, "negative total"},
      {"PanelShop_1_3_unlocked", 1, 1, 3, 0, 0, true, "a valid value reads as it is"},
  };
  // Every value is written before the first read, and each row uses a different item, so one
  // damaged key cannot hide behind another.
  for (const auto& r : rows) Prefs::SetInt(r.key, r.value);
  for (const auto& r : rows) {
    EXPECT_EQ(PanelShop::GetLocalShopItemAdCount(r.page, r.item), r.adCount) << r.why;
    EXPECT_EQ(PanelShop::GetLocalShopItemAdTotal(r.page, r.item), r.adTotal) << r.why;
    EXPECT_EQ(PanelShop::GetLocalShopItemUnLocked(r.page, r.item), r.unlocked) << r.why;
  }
  // Items outside the catalogue: reads give the default, writes are refused.
  EXPECT_FALSE(PanelShop::GetLocalShopItemUnLocked(2, 7));
  PanelShop::SetLocalShopItemUnLocked(2, 7, true, true);
  // Looking for the key itself tells a refused write from one that was stored and then read back
  // as the default.
  EXPECT_FALSE(Prefs::HasKey("PanelShop_2_7_unlocked"));
  Prefs::SetInt("PanelShop_openCount", -4);
  EXPECT_EQ(PanelShop::GetLocalOpenShopCount(), 0);
}

TEST_F(Catalogue, WornItemsAreReadBackOnlyWhenTheyAreUnlockedItemsOfTheirPage) {
  ExpectLog("不是该页的商品");
  ExpectLog("未解锁");
  ExpectLog("pageIndex 不在定义范围内", LogType::Error);
  PanelShop::UnlockForGood(1, 4);
  Prefs::SetInt("PlayerSkinManager_clothesId", 4);
  Prefs::SetInt("PlayerSkinManager_headwearId", 12);  // no such headwear
  Prefs::SetInt("PlayerSkinManager_shoesId", 1);      // never unlocked
  // Page 0 is headwear, 1 clothes and 2 shoes. Only the clothes id is both on its page and
  // unlocked; -1 means nothing worn.
  EXPECT_EQ(PlayerSkinManager::GetLocalPageUseItemId(1), 4);
  EXPECT_EQ(PlayerSkinManager::GetLocalPageUseItemId(0), -1);
  EXPECT_EQ(PlayerSkinManager::GetLocalPageUseItemId(2), -1);
  EXPECT_EQ(PlayerSkinManager::GetLocalPageUseItemId(3), -1);
  EXPECT_EQ(PlayerSkinManager::GetLocalPageUseItemId(7), -1);
}

}  // namespace
}  // namespace game
