// The treasure-chest screen, opened by the victory sequence when three or more keys are held:
// each tap on a closed chest spends one of the three keys and opens it; a chest holds roses (paid
// as a coin burst) or, rarely, a shop item not unlocked yet. After the keys a rewarded video can
// open the rest, and continue closes the panel (through the shop when an item was won).
//
// Sections: PanelTreasureChest · ImageTreasureChestItem.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/tween/tween.h"
#include "game/shop/shop_catalogue.h"
#include "game/ui/panel_victory.h"

namespace engine::ui {
class RawImage;
class Text;
}  // namespace engine::ui
namespace framework {
class ImageSwitcher;
}

namespace game {

class CanvasLevel;
class Game;
class ImageTreasureChestItem;
class ItemModelPreview;
class PanelShop;

class PanelTreasureChest : public engine::Component, public IPanelOnClose {
  ENGINE_COMPONENT(PanelTreasureChest)
 public:
  static constexpr int KeyTotal = 3;
  // Chance of a later opening to hide an item in one of its chests.
  static constexpr float ItemChance = 0.2f;

  engine::Ref<ItemModelPreview> m_itemModelPreview;
  engine::Ref<engine::Object> m_imageKeyTemplate;
  engine::Ref<PanelShop> m_panelShop;
  engine::Ref<engine::Object> m_bestGroup;
  engine::Ref<engine::ui::RawImage> m_rawImageBest;
  engine::Ref<engine::Object> m_content;
  engine::Ref<engine::Object> m_keysGroup;
  engine::Ref<engine::Object> m_buttonOpenAll, m_buttonContinue;
  engine::Ref<engine::Object> m_textTip;
  engine::Ref<Game> m_game;
  bool isGotShopItem = false;

  int keyTotal() const { return m_keyTotal; }
  int keyCountUnused() const { return m_keyCountUnused; }
  ShopItemKey possibleGotItem() const { return m_possibleGotItem; }
  int possibleItemTreasureChestIndex() const { return m_possibleItemTreasureChestSiblingIndex; }
  const std::vector<engine::Ref<ImageTreasureChestItem>>& imageTreasureChestItems() const {
    return m_imageTreasureChestItems;
  }
  bool isInited() const { return m_isInited; }

  void OnClose(std::function<void()> callback) override;
  void OnClickButtonOpenAll();
  void OnClickButtonContinue();
  void SetKeyTotal(int value);
  void SetKeyCountUnused(int value);
  void SetTextTipActive(bool value);
  void SetBestGroupVisible(bool value);
  void OnAllKeysUsed();
  static int GetLocalOpenCount();
  static void SetLocalOpenCount(int value, bool isWriteToDisk);

  void Start() override;
  void Update() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<PanelTreasureChest>& t);

 private:
  void Init();
  void RunCloseCallback();
  int m_keyTotal = 0, m_keyCountUnused = 0;
  bool m_isInited = false;
  std::vector<engine::Ref<framework::ImageSwitcher>> m_keyImageSwithcers;
  engine::Sequence m_sequence;
  bool hasSequence_ = false;
  std::vector<engine::Ref<ImageTreasureChestItem>> m_imageTreasureChestItems;
  ShopItemKey m_possibleGotItem = NoShopItem;
  int m_possibleItemTreasureChestSiblingIndex = -1;
  std::function<void()> m_onCloseCallback;
  bool continued_ = false;  // continue was pressed in this opening
};

class ImageTreasureChestItem : public engine::Component {
  ENGINE_COMPONENT(ImageTreasureChestItem)
 public:
  static constexpr int MoneysMin = 30, MoneysMax = 110;  // roses of a rose chest, both included
  engine::Ref<CanvasLevel> m_canvasLevel;
  engine::Ref<PanelTreasureChest> m_panelTreasureChest;
  engine::Ref<engine::ui::RawImage> m_rawImageItem;
  engine::Ref<engine::Object> m_buttonTreasureChest;
  engine::Ref<engine::Object> m_iconAndTextGroup;
  engine::Ref<engine::ui::Text> m_textMoneyCount;

  ShopItemKey item() const { return m_item; }
  int moneyCount() const { return m_moneyCount; }
  bool isOpend() const { return m_isOpend; }
  bool hasItem() const { return m_item != NoShopItem; }

  void OnClick();
  void Open();
  void OnEnable() override;
  static void Reflect(engine::TypeBuilder<ImageTreasureChestItem>& t);

 private:
  ShopItemKey m_item = NoShopItem;
  int m_moneyCount = -1;
  bool m_isOpend = false;
};

}  // namespace game
