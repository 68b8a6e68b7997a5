/*
 * Runs the treasure chest panel: the player spends keys on chests that hold roses or one shop
 * item, then moves on, by way of the shop if the item was won. The first Update after an
 * activation calls Init, which counts the opening, deals the keys and decides which item can be
 * won and where. A tapped chest opens itself with the panel's item in mind, then has the panel
 * take a key; the last key starts the timed buttons. Continue hands a won item to the shop
 * together with the close callback, and OnDisable ends the round.
 */
#include "game/shop/panel_treasure_chest.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "framework/app/switchers.h"
#include "game/flow/game.h"
#include "game/flow/game_services.h"
#include "game/shop/panel_shop.h"
#include "game/shop/player_skin.h"
#include "game/ui/canvas_level.h"
#include "game/ui/effects.h"
#include "shop_hand_over.h"
#include "ui_util.h"

namespace game {

using engine::Object;
using framework::App;
namespace ui = engine::ui;

namespace {
using ui_util::TheGame;

using ui_util::Show;

std::string PairText(const ShopItemKey& k) {
  return "(" + std::to_string(k.first) + ", " + std::to_string(k.second) + ")";
}
}  // namespace

// Shows the shop at once and plays the unlock on it half a second later; the close callback covers
// a shop that is closed before that. Both lambdas hold their own copy of item, so the caller may
// change its key afterwards.
void HandOverInShop(PanelShop* shop, ShopItemKey item, const char* unlockedError, std::function<void()> onShopClosed) {
  shop->gameObject()->SetActive(true);
  // The delayed call holds a Ref rather than the raw pointer and gives up if the shop is gone by
  // then.
  engine::Ref<PanelShop> shopRef(shop);
  shop->Delay(0.5f, [shopRef, item, unlockedError] {
    PanelShop* s = shopRef.get();
    if (!s) return;
    s->SwapToPage(item.first);
    ShopButtonItem* b = s->GetShopButtonItemWith(item.first, item.second);
    if (!b) {
      engine::Log::Error("在商店面板当前页没有找到与 {} 一致的道具商品", PairText(item));
      return;
    }
    if (b->isUnlocked() || b->isAdItem()) {
      engine::Log::Error("{}", unlockedError);
      return;
    }
    b->SetToUnlocked(true, true, true, true, true);
  });
  shop->OnClose([item, onShopClosed = std::move(onShopClosed)] {
    // Still locked in the save at closing means the delayed step did not record the unlock, as
    // when the shop was closed within the half second. The item is then unlocked here so that the
    // win is not lost; items with an ad count are left alone.
    if (ShopCatalogue::IsItem(item.first, item.second) && !ShopCatalogue::GetLocalShopItemUnLocked(item.first, item.second) &&
        ShopCatalogue::GetLocalShopItemAdCount(item.first, item.second) < 1) {
      // This has to come before the item is worn: ReadWornId answers -1 for a saved item that is
      // not unlocked.
      ShopCatalogue::UnlockForGood(item.first, item.second);
      // With a player in the level the item is put on and saved; without one only the id is saved,
      // and PlayerSkinManager::Awake applies it later.
      Object* player = Object::Find("Level/Player");
      PlayerSkinManager* skins = player ? player->GetComponentInChildren<PlayerSkinManager>(true) : nullptr;
      if (skins) skins->SetToShopItem(item.first, item.second, true);
      else PlayerSkinManager::SaveShopItem(item.first, item.second);
    }
    if (onShopClosed) onShopClosed();
  });
}

// -- PanelTreasureChest -------------------------------------------------------------------------

void PanelTreasureChest::Reflect(engine::TypeBuilder<PanelTreasureChest>& t) {
  t.Field("m_itemModelPreview", &PanelTreasureChest::m_itemModelPreview)
      .Field("m_imageKeyTemplate", &PanelTreasureChest::m_imageKeyTemplate)
      .Field("m_panelShop", &PanelTreasureChest::m_panelShop)
      .Field("m_bestGroup", &PanelTreasureChest::m_bestGroup)
      .Field("m_rawImageBest", &PanelTreasureChest::m_rawImageBest)
      .Field("m_content", &PanelTreasureChest::m_content)
      .Field("m_keysGroup", &PanelTreasureChest::m_keysGroup)
      .Field("m_buttonOpenAll", &PanelTreasureChest::m_buttonOpenAll)
      .Field("m_buttonContinue", &PanelTreasureChest::m_buttonContinue)
      .Field("m_textTip", &PanelTreasureChest::m_textTip);
  t.Method("OnClickButtonOpenAll", &PanelTreasureChest::OnClickButtonOpenAll)
      .Method("OnClickButtonContinue", &PanelTreasureChest::OnClickButtonContinue);
}

// A negative saved count is reported and read as 0, so the increment in Init starts again from 1.
int PanelTreasureChest::GetLocalOpenCount() {
  const int v = engine::Prefs::GetInt("PanelTreasureChest_OpenCount", 0);
  if (v < 0) {
    engine::Log::Warning("PanelTreasureChest: 存档 PanelTreasureChest_OpenCount = {} 无效，按 0 处理", v);
    return 0;
  }
  return v;
}

void PanelTreasureChest::SetLocalOpenCount(int value, bool isWriteToDisk) {
  engine::Prefs::SetInt("PanelTreasureChest_OpenCount", value);
  if (isWriteToDisk) engine::Prefs::Save();
}

void PanelTreasureChest::Start() { m_game = TheGame(); }

// Init waits for the first Update after each activation, because OnDisable clears m_isInited. The
// chests' OnEnable reset and, the first time, Start have run by then.
void PanelTreasureChest::Update() {
  if (!m_isInited) Init();
}

void PanelTreasureChest::Init() {
  m_isInited = true;
  continued_ = false;
  // Counted before anything below reads it, so the first opening ever sees 1. That is why `n < 2`
  // here and in ImageTreasureChestItem::Open means the first opening.
  SetLocalOpenCount(GetLocalOpenCount() + 1, true);
  Show(m_imageKeyTemplate, false);
  SetKeyTotal(KeyTotal);
  Show(m_keysGroup, true);
  Show(m_buttonOpenAll, false);
  Show(m_buttonContinue, false);
  SetTextTipActive(true);

  isGotShopItem = false;
  m_imageTreasureChestItems.clear();
  if (Object* content = m_content.get()) {
    std::vector<ImageTreasureChestItem*> chests;
    content->GetComponentsInChildren<ImageTreasureChestItem>(chests, true);
    for (ImageTreasureChestItem* c : chests) m_imageTreasureChestItems.emplace_back(c);
  }

  const int n = GetLocalOpenCount();
  const int chests = static_cast<int>(m_imageTreasureChestItems.size());
  // The first opening always tries for an item, later ones with a chance of ItemChance. The draw
  // may still give NoShopItem, which turns the best group and the preview off below.
  if (chests > 0 && (n < 2 || engine::Random::value() <= ItemChance)) {
    m_possibleGotItem = PanelShop::GetLocalRandomLockedAndNoneAdShopItem();
    // Open compares this number with a chest's sibling index, so the chests must be the first
    // children of one parent. With 9 chests the draw is meant to land on 0 to 8.
    m_possibleItemTreasureChestSiblingIndex = engine::Random::Range(0, chests);
  } else {
    m_possibleGotItem = NoShopItem;
    m_possibleItemTreasureChestSiblingIndex = -1;
  }

  ItemModelPreview* preview = m_itemModelPreview.get();
  if (preview)
    if (engine::Camera* cam = preview->cameraPreview()) {
      // The old angle is stored before the narrow one is set, since ItemModelPreview::OnDisable
      // puts back what is stored here. Both come before PreviewItem, whose fitting reads the
      // camera's current angle.
      preview->fieldOfViewRestOnDisable = cam->fieldOfView();
      cam->setFieldOfView(10);
    }
  const bool possible = m_possibleGotItem != NoShopItem;
  SetBestGroupVisible(possible);
  if (ui::RawImage* best = m_rawImageBest.get()) best->gameObject()->SetActive(possible);
  if (possible && preview) preview->PreviewItem(m_possibleGotItem.first, m_possibleGotItem.second, m_rawImageBest.get());
  ui_util::VibratePop();
}

// Sets total and unused count together, then rebuilds the row of key images from the template. The
// counts are set even if the row or template is absent, so chests can still be opened without
// images.
void PanelTreasureChest::SetKeyTotal(int value) {
  value = std::clamp(value, 0, KeyTotal);
  m_keyTotal = m_keyCountUnused = value;
  m_keyImageSwithcers.clear();
  Object* row = m_keysGroup.get();
  Object* tmpl = m_imageKeyTemplate.get();
  if (!row || !tmpl) {
    engine::Log::Warning("PanelTreasureChest: m_keysGroup 或 m_imageKeyTemplate 为空");
    return;
  }
  engine::Transform& rowT = row->transform();
  // The template may itself sit in the row; it is spared because the new keys are copied from it.
  for (int i = 0; i < rowT.childCount(); ++i)
    if (Object* child = rowT.GetChild(i)->gameObject(); child != tmpl) Object::Destroy(child);
  for (int i = 0; i < value; ++i) {
    engine::InstantiateParams p;
    p.parent = &rowT;
    // Each copy starts inactive and is switched on only once it has its name.
    p.active = false;
    Object* key = Object::Instantiate(*tmpl, p);
    key->setName("Key" + std::to_string(i));
    key->SetActive(true);
    framework::ImageSwitcher* s = key->GetComponent<framework::ImageSwitcher>();
    if (s) s->SwapTo(1);
    // A null switcher is stored too, so that positions in the list keep matching the keys;
    // SetKeyCountUnused skips it.
    m_keyImageSwithcers.emplace_back(s);
  }
}

// Stores the clamped count, passes it to the game and redraws the row. Calling it before
// SetKeyTotal is logged but does not stop it.
void PanelTreasureChest::SetKeyCountUnused(int value) {
  value = std::clamp(value, 0, KeyTotal);
  if (m_keyTotal == 0 && m_keyCountUnused == 0) engine::Log::Error("必须在 SetKeyTotal 函数之后调用该函数");
  m_keyCountUnused = value;
  if (Game* g = m_game ? m_game.get() : TheGame()) g->SetTreasureChestKeyCount(value, true);
  // Keys disappear from the first one on: the last `value` images still show a key.
  const int total = static_cast<int>(m_keyImageSwithcers.size());
  // With 3 images and value 2 the limit is 3 - 2 = 1: image 0 swaps to 0, images 1 and 2 stay at
  // 1.
  for (int i = total - 1; i >= 0; --i)
    if (framework::ImageSwitcher* s = m_keyImageSwithcers[i].get()) s->SwapTo(i >= total - value ? 1 : 0);
}

void PanelTreasureChest::SetTextTipActive(bool value) { Show(m_textTip, value); }
void PanelTreasureChest::SetBestGroupVisible(bool value) { Show(m_bestGroup, value); }

// Offers the open-all button after 2 seconds and the continue button 3 seconds later, at 5 in
// total. An earlier sequence is killed first so that two never run side by side, and the callbacks
// go through a Ref in case the panel is gone.
void PanelTreasureChest::OnAllKeysUsed() {
  m_sequence.Kill();
  engine::Ref<PanelTreasureChest> self(this);
  m_sequence = engine::Tween::Sequence();
  m_sequence.AppendInterval(2.0f)
      .AppendCallback([self] {
        if (PanelTreasureChest* p = self.get()) {
          Show(p->m_keysGroup, false);
          Show(p->m_buttonOpenAll, true);
        }
      })
      .AppendInterval(3.0f)
      .AppendCallback([self] {
        if (PanelTreasureChest* p = self.get()) Show(p->m_buttonContinue, true);
      });
  m_sequence.SetTarget(gameObject());
}

void PanelTreasureChest::OnClickButtonOpenAll() {
  AdsBridge::MarkPoint(AdsBridge::OnPanelTreasureChestClickButtonOpenAll, -1);
  engine::Ref<PanelTreasureChest> self(this);
  AdsBridge::ShowRewardAd([self] {
    // The reward can arrive after the panel was closed or destroyed, and nothing may be opened
    // then. Chests opened here cost no key, as only OnClick takes one.
    PanelTreasureChest* p = self.get();
    if (!p || !p->gameObject()->activeInHierarchy()) return;
    for (const auto& c : p->m_imageTreasureChestItems)
      if (ImageTreasureChestItem* chest = c.get(); chest && !chest->isOpend()) chest->Open();
  });
}

void PanelTreasureChest::RunCloseCallback() {
  // Moved out and cleared before the call, so it runs once and may itself register a new callback
  // through OnClose.
  std::function<void()> cb = std::move(m_onCloseCallback);
  m_onCloseCallback = nullptr;
  if (cb) cb();
}

void PanelTreasureChest::OnClickButtonContinue() {
  if (continued_) return;  // one continue per opening
  continued_ = true;
  PanelShop* shop = m_panelShop.get();
  if (isGotShopItem && shop) {
    // The close callback now belongs to the shop's closing and not to this panel's, so the caller
    // goes on only after the player has left the shop.
    std::function<void()> cb = std::move(m_onCloseCallback);
    m_onCloseCallback = nullptr;
    HandOverInShop(shop, m_possibleGotItem, "道具商品已被解锁，宝箱不能抽到已解锁或有 Ad 标记的道具商品",
                   [cb = std::move(cb)] {
                     if (cb) cb();
                   });
  } else {
    if (isGotShopItem) engine::Log::Error("PanelTreasureChest: m_panelShop 为空，不能交付道具商品");
    RunCloseCallback();
  }
  // Comes last because it triggers OnDisable, which tears down the round.
  gameObject()->SetActive(false);
}

// Holds one callback: a second registration before the first has run is logged and replaces it.
void PanelTreasureChest::OnClose(std::function<void()> callback) {
  if (m_onCloseCallback) engine::Log::Warning("激活面板后只能对 m_onCloseCallback 赋值一次");
  m_onCloseCallback = std::move(callback);
}

// Clearing m_isInited makes the next activation deal a new round. Killing the sequence keeps a
// pending button from appearing in that round.
void PanelTreasureChest::OnDisable() {
  m_isInited = false;
  for (const auto& s : m_keyImageSwithcers)
    if (framework::ImageSwitcher* k = s.get()) Object::Destroy(k->gameObject());
  m_keyImageSwithcers.clear();
  m_sequence.Kill();
  if (ItemModelPreview* preview = m_itemModelPreview.get()) preview->gameObject()->SetActive(false);
}

// -- ImageTreasureChestItem ---------------------------------------------------------------------

void ImageTreasureChestItem::Reflect(engine::TypeBuilder<ImageTreasureChestItem>& t) {
  t.Field("m_canvasLevel", &ImageTreasureChestItem::m_canvasLevel)
      .Field("m_panelTreasureChest", &ImageTreasureChestItem::m_panelTreasureChest)
      .Field("m_rawImageItem", &ImageTreasureChestItem::m_rawImageItem)
      .Field("m_buttonTreasureChest", &ImageTreasureChestItem::m_buttonTreasureChest)
      .Field("m_iconAndTextGroup", &ImageTreasureChestItem::m_iconAndTextGroup)
      .Field("m_textMoneyCount", &ImageTreasureChestItem::m_textMoneyCount);
  t.Method("OnClick", &ImageTreasureChestItem::OnClick);
}

// Puts the chest back to closed and empty on every activation; -1 in m_moneyCount stands for no
// money drawn.
void ImageTreasureChestItem::OnEnable() {
  m_item = NoShopItem;
  m_moneyCount = -1;
  Show(m_iconAndTextGroup, false);
  if (ui::RawImage* raw = m_rawImageItem.get()) {
    raw->gameObject()->SetActive(false);
    raw->raycastTarget = false;
  }
  Show(m_buttonTreasureChest, true);
  m_isOpend = false;
}

void ImageTreasureChestItem::OnClick() {
  PanelTreasureChest* panel = m_panelTreasureChest.get();
  if (!panel) return;
  // The tip goes away on any tap, even one that opens nothing.
  panel->SetTextTipActive(false);
  if (panel->keyCountUnused() < 1 || m_isOpend) return;
  // Open must run before the key is taken: it recognises the first tap by the unused count still
  // being equal to the total.
  Open();
  panel->SetKeyCountUnused(panel->keyCountUnused() - 1);
  if (panel->keyCountUnused() == 0) panel->OnAllKeysUsed();
}

// Decides what the chest holds only now, at opening. It gives the panel's item at most once per
// round and roses otherwise.
void ImageTreasureChestItem::Open() {
  if (m_isOpend) return;
  m_isOpend = true;
  PanelTreasureChest* panel = m_panelTreasureChest.get();
  const int n = PanelTreasureChest::GetLocalOpenCount();
  const ShopItemKey possible = panel ? panel->possibleGotItem() : NoShopItem;
  if (n <= 1 && possible == NoShopItem)
    engine::Log::Error("第一次打开宝箱面板时，一定能抽到道具商品，可能抽到的道具商品不能为 (-1, -1)");
  if (panel && !panel->isGotShopItem && possible != NoShopItem) {
    // On the first opening the first chest tapped wins, wherever the item was placed. With n = 1
    // and 3 of 3 keys unused this is true; after that tap 2 of 3 are left and only the index
    // counts.
    const bool firstTapOfFirstOpening = n < 2 && panel->keyCountUnused() == panel->keyTotal();
    const bool hidesIt = transform()->GetSiblingIndex() == panel->possibleItemTreasureChestIndex();
    if (firstTapOfFirstOpening || hidesIt) {
      m_item = possible;
      m_moneyCount = -1;
    }
  }
  Show(m_buttonTreasureChest, false);
  if (hasItem()) {
    // m_item leaves NoShopItem only in the branch above, which needs a panel, so panel is used
    // here without a check.
    if (ItemModelPreview* preview = panel->m_itemModelPreview.get())
      preview->PreviewItem(m_item.first, m_item.second, m_rawImageItem.get());
    // From here on the hiding chest, if it was not this one, falls through to roses.
    panel->isGotShopItem = true;
    panel->SetBestGroupVisible(false);
    if (ui::RawImage* raw = m_rawImageItem.get()) raw->gameObject()->SetActive(true);
    return;
  }
  // The upper end is passed as one past MoneysMax, just as Init passes the chest count and not the
  // last index.
  m_moneyCount = engine::Random::Range(MoneysMin, MoneysMax + 1);
  if (ui::Text* t = m_textMoneyCount.get()) t->text = std::to_string(m_moneyCount);
  Show(m_iconAndTextGroup, true);
  CanvasLevel* canvas = m_canvasLevel.get();
  // Without a canvas there is no coin effect to carry the amount, so the roses are added to the
  // game directly.
  if (!canvas) {
    engine::Log::Error("ImageTreasureChestItem: m_canvasLevel 为空，{} 玫瑰直接发放", m_moneyCount);
    if (Game* g = TheGame()) g->SetRoseCount(g->roseCount() + m_moneyCount, true);
    return;
  }
  // Stays null if the panel or the icon at this path is not found; the effect is started all the
  // same.
  ui::RectTransform* target = nullptr;
  if (panel)
    if (engine::Transform* icon = panel->transform()->Find("SafeAreaGroup/RootGroup/ImageRoseCountText/Image"))
      target = icon->gameObject()->GetComponent<ui::RectTransform>();
  canvas->CreateGetCoinsEffect(ui_util::WorldPos(GetComponent<ui::RectTransform>()), target, false, m_moneyCount,
                               [](CoinImage* coin) {
                                 coin->radiusFirst = {10, 20};
                                 coin->radiusSecond = {30, 60};
                               },
                               nullptr);
}

}  // namespace game
