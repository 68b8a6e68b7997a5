// The shop, the treasure chests and the got-item offer in a running level scene: the real first
// scene opens the level, buttons are pressed through the scripted input, and rewarded videos come
// from a stand-in ad service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "app_world.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/module.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/flow/game_services.h"
#include "game/flow/level.h"
#include "game/shop/panel_got_item.h"
#include "game/shop/panel_shop.h"
#include "game/shop/panel_treasure_chest.h"
#include "game/shop/player_skin.h"
#include "game/ui/canvas_level.h"
#include "game/ui/panel_victory.h"
#include "stand_in_services.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using framework::App;
namespace ui = engine::ui;

namespace game {
namespace {

constexpr const char* kShop = "CanvasLevel/PanelShop";
constexpr const char* kChests = "CanvasLevel/PanelTreasureChest";

class ShopLevel : public ::testing::Test {
 protected:
  // The expected messages are registered before the world is built, so that they already count if
  // they are logged while it starts up.
  void SetUp() override {
    ExpectLog("is missing; those pieces are left out");
    ExpectLog("cannot be loaded, that piece is left out");
    w_ = std::make_unique<AppWorld>();
    w_->scripted().setTouchSupported(true);
  }
  // Runs after the test body has ended, so a ScopedGameServices declared there is already gone
  // when the world is torn down.
  void TearDown() override { w_.reset(); }

  // Returns void because gtest's fatal assertions need it; they leave only this function, and the
  // calling test runs on with the failure recorded.
  void OpenLevel() {
    ASSERT_NE(SceneManager::LoadScene("Scenes/Start", LoadSceneMode::Single), nullptr);
    for (int i = 0; i < 900; ++i) {
      w_->Frames(1);
      Scene* s = SceneManager::GetSceneByName("Scenes/Level_0");
      // The scene being loaded is not enough: the canvas and the current level must exist too, and
      // the logo screen must be gone, since TapOn insists that its target is the topmost element.
      if (s && s->isLoaded() && Object::Find("CanvasLevel") && game() && game()->currentLevel() &&
          !Object::Find("CanvasApp/PanelLogoScreen")) {
        w_->Frames(2);
        return;
      }
      // Gives each round at least 1 ms of real time for work that does not follow the frame count,
      // so the 900 rounds wait at least 0.9 s before giving up.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the level did not open";
  }
  // Null until the application root exists, which is why OpenLevel can poll it from the first
  // frame on.
  Game* game() const { return App::instance ? App::instance->GetGame<Game>() : nullptr; }
  template <typename T>
  T* Get(const std::string& path) const {
    Object* o = Object::Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // Searches down from the canvas's transform, which also reaches panels that are switched off, so
  // tests can activate a closed panel or check that it stayed closed. The canvas itself must
  // already exist, so call OpenLevel first.
  Object* CanvasChild(const char* path) const {
    Transform* t = Object::Find("CanvasLevel")->transform().Find(path);
    return t ? t->gameObject() : nullptr;
  }
  PanelShop* shop() const { return CanvasChild("PanelShop")->GetComponent<PanelShop>(); }
  // The true argument includes inactive objects in the search.
  PlayerSkinManager* playerSkins() const {
    Object* p = Object::Find("Level/Player");
    return p ? p->GetComponentInChildren<PlayerSkinManager>(true) : nullptr;
  }
  // A finger tap on the centre of an element (which must be the top of what lies there).
  void TapOn(const std::string& path) {
    Object* o = Object::Find(path);
    ASSERT_NE(o, nullptr) << path;
    Vector2 c = o->GetComponent<ui::RectTransform>()->worldRect().center();
    ui::Graphic* hit = ui::UiSystem::current()->RaycastTop(c);
    ASSERT_NE(hit, nullptr) << path;
    // The topmost graphic may be a label or icon inside the button, so the hit only has to lie
    // under the element, not be the element itself.
    ASSERT_TRUE(hit->transform()->IsChildOf(&o->transform())) << path << " is covered by " << hit->gameObject()->path();
    // The tap is booked for the coming frame because the current one has already read its input;
    // the three frames after it let press, release and click be handled.
    w_->scripted().Tap(Time::frameCount() + 1, c);
    w_->Frames(3);
  }
  // Presses the start panel's button, so that panel must be showing with nothing over the button.
  // It works again after the shop has been closed.
  void OpenShop() {
    TapOn("CanvasLevel/PanelStart/SafeAreaGroup/ButtonShop");
    w_->Frames(2);
    ASSERT_TRUE(shop()->isInited());
  }
  // The path names a slot on the page now showing, not a fixed item: Item(1) is a headwear on page
  // 0 and a piece of clothing on page 1. Switch tabs before using it.
  std::string Item(int i) const { return std::string(kShop) + "/SafeAreaGroup/Grid/Item" + std::to_string(i); }

  std::unique_ptr<AppWorld> w_;
};

// The price of item 1 on page 0 is 1500, so the test tries the two balances on either side of the
// limit: 1499 must be refused and 1500 must leave exactly 0.
TEST_F(ShopLevel, ShopPausesBuildsThePageAndBuyingSpendsThePriceOnceAndSaves) {
  OpenLevel();
  StandInServices ads;
  ScopedGameServices installed(&ads);
  game()->SetRoseCount(1500, true);
  OpenShop();
  EXPECT_TRUE(App::instance->isPause()) << "the game pauses while the shop is open";
  EXPECT_EQ(Prefs::GetInt("PanelShop_openCount"), 1);
  EXPECT_EQ(Prefs::GetInt("PanelShop_0_3_adCount"), 3) << "the first opening marks the video items";
  ASSERT_EQ(shop()->currentPageItems().size(), 8u);
  ShopButtonItem* bunny = shop()->currentPageItems()[7].get();
  EXPECT_TRUE(bunny->isAdItem());
  EXPECT_EQ(bunny->m_textAd->text, "2/2");

  // Too few roses: the top-up offer, nothing bought.
  game()->SetRoseCount(1499, true);
  // This tap opens the popup, which stays open behind the top-up offer and takes the second pay
  // press further down without item 1 being tapped again.
  TapOn(Item(1));
  TapOn(std::string(kShop) + "/SafeAreaGroup/ShopItemPopupGroup/Window/ButtonPay");
  EXPECT_TRUE(Object::Find("CanvasLevel/NoMoreMoniesGroup")) << "the top-up offer opens";
  EXPECT_EQ(game()->roseCount(), 1499);
  EXPECT_FALSE(PanelShop::GetLocalShopItemUnLocked(0, 1));
  // The offer is switched off by hand so that the popup's pay button can be the topmost element
  // again for the next tap.
  CanvasChild("NoMoreMoniesGroup")->SetActive(false);
  w_->Frames(1);

  // Exactly the price: bought, saved, worn, the balance at 0; a second pay changes nothing.
  game()->SetRoseCount(1500, true);
  ShopItemPopupGroup* popup = CanvasChild("PanelShop/SafeAreaGroup/ShopItemPopupGroup")->GetComponent<ShopItemPopupGroup>();
  TapOn(std::string(kShop) + "/SafeAreaGroup/ShopItemPopupGroup/Window/ButtonPay");
  EXPECT_EQ(game()->roseCount(), 0);
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), 0);
  EXPECT_TRUE(PanelShop::GetLocalShopItemUnLocked(0, 1));
  EXPECT_EQ(Prefs::GetInt("PlayerSkinManager_headwearId"), 1);
  EXPECT_EQ(playerSkins()->headwearId(), 1) << "the level's character wears it at once";
  // The purchase must have been written out already, not left waiting for a later save.
  EXPECT_FALSE(Prefs::store().dirty());
  EXPECT_TRUE(ads.Marked(AdsBridge::PurchasedGood, 12));
  EXPECT_FALSE(popup->gameObject()->activeSelf());
  game()->SetRoseCount(3000, true);
  // The popup is closed by now, so its handler is called directly. With 3000 roses the price could
  // be paid, so an unchanged balance shows that the unlocked state stopped the payment, not a lack
  // of roses.
  popup->OnClickButtonPay();
  EXPECT_EQ(game()->roseCount(), 3000) << "an unlocked item is never paid for again";
  EXPECT_EQ(Object::Find(Item(1) + "/BottomZone"), nullptr) << "an unlocked button shows no price";

  // Closing resumes the game; reopened, the shop shows the page last viewed with the worn item lit.
  TapOn(std::string(kShop) + "/SafeAreaGroup/Tabs/Tab2");
  EXPECT_EQ(shop()->currentPageIndex(), 2);
  TapOn(std::string(kShop) + "/SafeAreaGroup/Tabs/Tab0");
  TapOn(std::string(kShop) + "/SafeAreaGroup/ButtonClose");
  EXPECT_FALSE(App::instance->isPause());
  OpenShop();
  EXPECT_EQ(shop()->currentPageIndex(), 0);
  EXPECT_TRUE(shop()->currentPageItems()[1]->highlighted());
  EXPECT_FALSE(shop()->currentPageItems()[0]->highlighted());
  EXPECT_EQ(Prefs::GetInt("PanelShop_0_3_adCount"), 3) << "seeded only on the first opening";
}

// Item 3 needs three videos. The count goes 3, 2, 1, 0, and only the step to 0 unlocks the item,
// clears both saved counters and puts it on the character.
TEST_F(ShopLevel, VideoItemCountsDownAndUnlocksAtZeroWhileSkippedVideosGiveNothing) {
  OpenLevel();
  StandInServices ads;
  ScopedGameServices installed(&ads);
  OpenShop();
  // With fill off the service is still asked but has no video to give, so the label must stay at
  // 3/3.
  ads.fill = false;
  TapOn(Item(3));
  EXPECT_EQ(shop()->currentPageItems()[3]->m_textAd->text, "3/3") << "no video, no count";
  ads.fill = true;
  const char* shown[] = {"2/3", "1/3"};
  for (const char* text : shown) {
    TapOn(Item(3));
    EXPECT_EQ(shop()->currentPageItems()[3]->m_textAd->text, text);
  }
  EXPECT_EQ(Prefs::GetInt("PanelShop_0_3_adCount"), 1);
  EXPECT_FALSE(PanelShop::GetLocalShopItemUnLocked(0, 3));
  TapOn(Item(3));
  EXPECT_TRUE(PanelShop::GetLocalShopItemUnLocked(0, 3));
  EXPECT_EQ(Prefs::GetInt("PanelShop_0_3_adCount"), 0);
  EXPECT_EQ(Prefs::GetInt("PanelShop_0_3_adTotal"), 0);
  EXPECT_EQ(playerSkins()->headwearId(), 3) << "unlocked and worn";
  EXPECT_TRUE(ads.Marked(AdsBridge::OnClickAdGood, 14));
  TapOn(Item(3));
  // The asks are one unfilled, two that count down and one that unlocks, 1 + 2 + 1 = 4; the fifth
  // tap must not add another.
  EXPECT_EQ(ads.rewardAsks, 4) << "an unlocked item asks for no more videos";
  EXPECT_TRUE(ads.Marked(AdsBridge::PreviewOrUseUnlockedGood, 14));
}

// Two skin managers are in play, one on the shop's stage model and one on the level's character. A
// preview may change only the first, and the saved id must stay at -1.
TEST_F(ShopLevel, PreviewDressesOnlyTheShopModelAndTheClothesTableSwapsBodyAndClothing) {
  OpenLevel();
  OpenShop();
  PlayerSkinManager* model = Object::Find("ShopStage")->GetComponentInChildren<PlayerSkinManager>(true);
  ASSERT_NE(model, nullptr);
  PlayerSkinManager* player = playerSkins();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->m_bodySkinnedMeshRenderer->mesh(), player->m_clothesTextures[1].asset) << "fresh: body look 1";
  TapOn(std::string(kShop) + "/SafeAreaGroup/Tabs/Tab1");
  TapOn(Item(1));  // priced: previewed, the popup opens
  EXPECT_EQ(model->clothesId(), 1);
  EXPECT_EQ(player->clothesId(), -1) << "the level's character keeps the saved look";
  EXPECT_EQ(Prefs::GetInt("PlayerSkinManager_clothesId", -1), -1);
  struct Row {
    // Clothes id, then the index of the body mesh it needs, then the one clothing object to show,
    // with -1 for none. Clothes 1 takes body mesh 0 and shows object 2; clothes 4 only swaps the
    // body; 9 has the same look as -1, nothing worn.
    int clothes, bodyLook, clothing;
  } rows[] = {{1, 0, 2}, {4, 4, -1}, {3, 3, 0}, {2, 0, 1}, {-1, 1, -1}, {9, 1, -1}};
  for (const auto& r : rows) {
    // The rows run on the same model without a reset, so each one also checks that the clothing of
    // the row before is switched off: after {1, 0, 2}, row {4, 4, -1} must hide object 2.
    model->SetClothesId(r.clothes, false);
    EXPECT_EQ(model->m_bodySkinnedMeshRenderer->mesh(), model->m_clothesTextures[r.bodyLook].asset) << r.clothes;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(model->m_clothes[k]->activeSelf(), k == r.clothing) << r.clothes << " " << k;
  }
  model->SetShoesId(3, false);
  // Left and right shoes are separate lists, and the same index must be on in both with the other
  // six off.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(model->m_leftShoes[k]->activeSelf(), k == 3);
    EXPECT_EQ(model->m_rightShoes[k]->activeSelf(), k == 3);
  }
  model->SetHeadwearId(0, false);
  EXPECT_TRUE(model->m_defaultHeadwear->activeSelf() && model->m_headwears[0]->activeSelf()) << "item 0 keeps the band";
  model->SetHeadwearId(5, false);
  // Any band left on here would show together with headwear 5; only item 0 is worn with it.
  EXPECT_FALSE(model->m_defaultHeadwear->activeSelf());
}

// The icon renderer lays the item models out in a grid of cells and fits each one to its cell: no
// model reaches into a neighbour's icon (the large shoes did), and each fills most of its own.
TEST_F(ShopLevel, IconRendererFitsEveryItemInsideItsOwnCell) {
  OpenLevel();
  Object* stage = Object::Find("ShopStage");
  ASSERT_NE(stage, nullptr);
  Transform* bakerAt = stage->transform().Find("IconBaker");  // it switches itself off once done
  ASSERT_NE(bakerAt, nullptr);
  ShopIconBaker* baker = bakerAt->gameObject()->GetComponent<ShopIconBaker>();
  ASSERT_NE(baker, nullptr);
  Transform& items = baker->m_items->transform();
  const int n = items.childCount();
  ASSERT_EQ(n, 23);
  // Division rounded up, so a part-filled last row counts: with 5 columns, 23 items give (23 + 4)
  // / 5 = 5 rows.
  const int rows = (n + baker->m_columns - 1) / baker->m_columns;
  const float cell = baker->m_cellWorldSize, half = cell * 0.5f;
  const Vector3 origin = items.position();
  for (int i = 0; i < n; ++i) {
    Object* item = items.GetChild(i)->gameObject();
    std::vector<MeshRenderer*> renderers;
    // Inactive objects are included because the baker has switched itself off by now.
    item->GetComponentsInChildren(renderers, true);
    ASSERT_FALSE(renderers.empty()) << item->name();
    // The box starts from a real renderer, because an empty one would pull the origin into the
    // result; this is why the list must not be empty.
    Bounds box = renderers[0]->bounds();
    for (MeshRenderer* r : renderers) box.Encapsulate(r->bounds());
    // Cell centres lie evenly around the origin, rows running from the top down. With 5 columns
    // and 5 rows, item 7 is in column 2 and row 1, so its centre is 0 cells across and (2 - 1) = 1
    // cell up.
    const float cx = origin.x + (static_cast<float>(i % baker->m_columns) - (baker->m_columns - 1) * 0.5f) * cell;
    const float cy = origin.y + ((rows - 1) * 0.5f - static_cast<float>(i / baker->m_columns)) * cell;
    EXPECT_LE(box.max().x, cx + half) << item->name();
    EXPECT_GE(box.min().x, cx - half) << item->name();
    EXPECT_LE(box.max().y, cy + half) << item->name();
    EXPECT_GE(box.min().y, cy - half) << item->name();
    // Extents are half sizes, so they are compared with half a cell: for a cell of 1 the larger
    // one must pass 0.4. Only the larger axis counts, since a flat or tall model cannot fill both.
    EXPECT_GT(std::max(box.extents.x, box.extents.y), 0.8f * half) << item->name() << " is lost in its cell";
  }
}

// The single-item preview fits each model to its camera: turned any way about the up axis, no
// vertex leaves the picture (the wide shoes did as they turned), under the got-item offer's field
// of view and the chest's narrower one, and a tall hat is not cut either.
TEST_F(ShopLevel, ItemPreviewKeepsEveryModelInsideThePictureAsItTurns) {
  OpenLevel();
  Object* stage = Object::Find("ShopStage");
  ASSERT_NE(stage, nullptr);
  Transform* at = stage->transform().Find("ItemPreview");
  ASSERT_NE(at, nullptr);
  ItemModelPreview* preview = at->gameObject()->GetComponent<ItemModelPreview>();
  Camera* cam = preview->cameraPreview();
  ASSERT_NE(cam, nullptr);
  const float restFov = cam->fieldOfView();
  for (float fov : {restFov, 10.0f}) {
    // Set before PreviewItem, so that the model is fitted under the field of view being tested.
    cam->setFieldOfView(fov);
    // Half the picture's height at distance 1 from the eye. At 10 degrees this is tan 5, about
    // 0.087, so at depth 10 the picture reaches 0.87 up and down.
    const float slope = std::tan(glm::radians(fov) * 0.5f);
    for (auto [page, item] : {std::pair{2, 5}, {2, 3}, {0, 6}, {0, 3}, {1, 2}}) {
      preview->PreviewItem(page, item, nullptr);
      // Fetched again after each PreviewItem call, since every item brings its own model.
      Object* child = preview->activeChild();
      ASSERT_NE(child, nullptr);
      float widest = 0;
      for (int step = 0; step < 12; ++step) {
        // Twelve turns of 30 degrees make a full circle, so the model is measured from all round.
        child->transform().Rotate(Vector3(0, 1, 0), 30, Space::World);
        std::vector<MeshRenderer*> renderers;
        child->GetComponentsInChildren(renderers);
        const Transform& eye = *cam->transform();
        for (MeshRenderer* r : renderers)
          for (const Vector3& v : r->mesh()->positions) {
            // Real vertices are measured, not a bounding box, because the corners of a box stick
            // out further than the model as it turns.
            const Vector3 d = MultiplyPoint(r->transform()->localToWorldMatrix(), v) - eye.position();
            const float depth = glm::dot(d, eye.forward());
            // A share of the half picture, where 1 is the edge. The sideways share uses the same
            // slope as the upright one, which fits a square picture.
            const float side = std::fabs(glm::dot(d, eye.right())) / (depth * slope);
            const float up = std::fabs(glm::dot(d, eye.up())) / (depth * slope);
            widest = std::max({widest, side, up});
          }
      }
      EXPECT_LE(widest, 1.0f) << page << "_" << item << " leaves the picture at field of view " << fov;
      // The widest value of the whole turn is used, so a model that looks thin from one side still
      // passes if it fills the picture from another.
      EXPECT_GT(widest, 0.6f) << page << "_" << item << " is lost in the picture at field of view " << fov;
    }
  }
  cam->setFieldOfView(restFov);
}

// Opens the chest panel as the victory sequence does, with a close callback.
PanelTreasureChest* OpenChests(ShopLevel* t, Object* canvasChild, int* closed) {
  PanelTreasureChest* p = canvasChild->GetComponent<PanelTreasureChest>();
  canvasChild->SetActive(true);
  // The panel keeps this callback after the function returns, so the counter behind the pointer
  // must live until the panel has closed.
  p->OnClose([closed] { ++*closed; });
  return p;
}

// Follows the prize from the draw through the first tapped chest and the shop to the character's
// saved look, and the keys and roses alongside it.
TEST_F(ShopLevel, FirstChestOpeningGivesTheItemInTheFirstChestTappedAndPaysRosesFromTheOthers) {
  OpenLevel();
  StandInServices ads;
  ScopedGameServices installed(&ads);
  game()->SetTreasureChestKeyCount(5, true);
  game()->SetRoseCount(0, true);
  int closed = 0;
  PanelTreasureChest* panel = OpenChests(this, CanvasChild("PanelTreasureChest"), &closed);
  w_->Frames(2);
  ASSERT_TRUE(panel->isInited());
  EXPECT_EQ(PanelTreasureChest::GetLocalOpenCount(), 1);
  const ShopItemKey prize = panel->possibleGotItem();
  ASSERT_NE(prize, NoShopItem) << "the first opening always holds an item";
  // Tap a chest other than the one the draw put the item in: the first tap still gets it.
  const int first = (panel->possibleItemTreasureChestIndex() + 4) % 9;
  // Four neighbouring chests are used, none of them the drawn one. If the draw picks 7, the first
  // is (7 + 4) % 9 = 2, then come 3, 4 and the later fourth, 5.
  const int second = (first + 1) % 9, third = (first + 2) % 9;
  const std::string content = std::string(kChests) + "/SafeAreaGroup/RootGroup/Content/Chest";
  auto chest = [&](int i) { return panel->imageTreasureChestItems()[i].get(); };
  TapOn(content + std::to_string(first) + "/ButtonTreasureChest");
  EXPECT_EQ(chest(first)->item(), prize);
  // Only three of the five keys count: 3 - 1 = 2 are left after one tap and 0 after three. The two
  // extra ones are not kept for later.
  EXPECT_EQ(game()->treasureChestKeyCount(), 2) << "the game holds the panel's unused keys";
  TapOn(content + std::to_string(second) + "/ButtonTreasureChest");
  TapOn(content + std::to_string(third) + "/ButtonTreasureChest");
  EXPECT_EQ(game()->treasureChestKeyCount(), 0) << "five keys in, none left after the three";
  EXPECT_EQ(Prefs::GetInt("Game_treasureChestKeyCount"), 0);
  int paid = 0;
  for (int i : {second, third}) {
    EXPECT_FALSE(chest(i)->hasItem());
    EXPECT_GE(chest(i)->moneyCount(), 30);
    EXPECT_LE(chest(i)->moneyCount(), 110);
    paid += chest(i)->moneyCount();
  }
  // A fourth tap spends nothing and opens nothing.
  const int fourth = (first + 3) % 9;
  // Called directly, so the refusal comes from the chest's own handling with no key left, whatever
  // the state of its button.
  chest(fourth)->OnClick();
  EXPECT_FALSE(chest(fourth)->isOpend());
  w_->Seconds(5.5);
  // The balance began at 0 and the first chest held the item, so the sum of the second and third
  // chests is the whole amount, say 40 + 90 = 130. The wait above lets the payment finish.
  EXPECT_EQ(game()->roseCount(), paid) << "the coins paid what the chests showed";
  EXPECT_EQ(Prefs::GetInt("Game_roseCount"), paid);

  // Continue: the shop opens, hands the item over after half a second, and closing it ends the panel.
  TapOn(std::string(kChests) + "/SafeAreaGroup/RootGroup/ButtonContinue");
  EXPECT_EQ(closed, 0) << "not before the shop closes";
  w_->Seconds(0.7);
  EXPECT_EQ(shop()->currentPageIndex(), prize.first);
  EXPECT_TRUE(PanelShop::GetLocalShopItemUnLocked(prize.first, prize.second));
  EXPECT_EQ(PlayerSkinManager::GetLocalPageUseItemId(prize.first), prize.second);
  EXPECT_TRUE(shop()->GetShopButtonItemWith(prize.first, prize.second)->highlighted());
  TapOn(std::string(kShop) + "/SafeAreaGroup/ButtonClose");
  // The callback is held back until the shop closes, so whatever follows the chests cannot start
  // underneath it.
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(App::instance->isPause());
}

// The opposite path to the first opening: no prize, so the panel ends without going through the
// shop.
TEST_F(ShopLevel, LaterOpeningsWithoutAnItemPayRosesFromEveryChestAndContinueClosesAtOnce) {
  OpenLevel();
  StandInServices ads;
  ScopedGameServices installed(&ads);
  // Any count above 0 gets past the first opening, which is sure to hold an item and would never
  // give the empty draw wanted here.
  PanelTreasureChest::SetLocalOpenCount(7, true);
  Object* o = CanvasChild("PanelTreasureChest");
  PanelTreasureChest* panel = o->GetComponent<PanelTreasureChest>();
  // About one opening in five hides an item; open until one has none (the draw is seeded).
  Random::InitState(5);
  int itemOpenings = 0, openings = 0;
  for (; openings < 40; ++openings) {
    o->SetActive(true);
    w_->Frames(2);
    // Leaves the loop with the panel still open on a draw without an item; the rest of the test
    // uses that same opening. Otherwise the panel is switched off for a frame and on again to get
    // a new draw.
    if (panel->possibleGotItem() == NoShopItem) break;
    ++itemOpenings;
    o->SetActive(false);
    w_->Frames(1);
  }
  ASSERT_LT(openings, 40);
  EXPECT_EQ(panel->possibleItemTreasureChestIndex(), -1);
  int closed = 0;
  panel->OnClose([&] { ++closed; });
  game()->SetTreasureChestKeyCount(3, true);
  for (int i = 0; i < 3; ++i) panel->imageTreasureChestItems()[i]->OnClick();
  // Time for the three chests to play out before TapOn looks for the open-all button, which must
  // be showing and uncovered at that moment.
  w_->Seconds(2.2);
  // Open all for a video: every other chest pays roses, none holds an item.
  TapOn(std::string(kChests) + "/SafeAreaGroup/RootGroup/ButtonOpenAll");
  for (const auto& c : panel->imageTreasureChestItems()) {
    EXPECT_TRUE(c->isOpend());
    EXPECT_FALSE(c->hasItem());
    EXPECT_GE(c->moneyCount(), 30);
    EXPECT_LE(c->moneyCount(), 110);
  }
  EXPECT_TRUE(ads.Marked(AdsBridge::OnPanelTreasureChestClickButtonOpenAll, -1));
  w_->Seconds(3.2);
  TapOn(std::string(kChests) + "/SafeAreaGroup/RootGroup/ButtonContinue");
  EXPECT_EQ(closed, 1) << "no item: the victory follows at once";
  EXPECT_FALSE(o->activeSelf());
  // With no item to hand over, the shop must not have been opened on the way.
  EXPECT_FALSE(CanvasChild("PanelShop")->activeSelf());
}

// Goes from the full victory bar to the offer, then the shop, and back to the victory panel.
TEST_F(ShopLevel, FourthVictoryOffersASkinThatOneVideoUnlocksAndEquipsInTheShop) {
  OpenLevel();
  StandInServices ads;
  ScopedGameServices installed(&ads);
  Prefs::SetInt("PanelVictory_VictoryCount", 3);  // this victory completes the cycle of four
  // No run is played here, so the panels are switched by hand to reach the state after a win.
  CanvasChild("PanelStart")->SetActive(false);
  CanvasChild("PanelVictory")->SetActive(true);
  Object* offer = CanvasChild("PanelGotItem");
  // The offer appears by itself once the victory panel has played, so the test waits up to 400
  // frames for it.
  for (int i = 0; i < 400 && !offer->activeSelf(); ++i) w_->Frames(1);
  ASSERT_TRUE(offer->activeSelf()) << "a full bar offers a shop item";
  w_->Frames(2);
  PanelGotItem* got = offer->GetComponent<PanelGotItem>();
  // Copied now, because the item is still needed for the checks after the offer has closed.
  const ShopItemKey item = got->item();
  ASSERT_NE(item, NoShopItem);
  ads.fill = false;
  TapOn("CanvasLevel/PanelGotItem/SafeAreaGroup/Window/ButtonGetItNow");
  EXPECT_TRUE(offer->activeSelf()) << "no video: the offer stays";
  ads.fill = true;
  TapOn("CanvasLevel/PanelGotItem/SafeAreaGroup/Window/ButtonGetItNow");
  EXPECT_FALSE(offer->activeSelf());
  // The shop hands the item over a moment after it opens, so its unlocked and worn state is read
  // only after this wait.
  w_->Seconds(0.7);
  EXPECT_TRUE(PanelShop::GetLocalShopItemUnLocked(item.first, item.second));
  EXPECT_EQ(shop()->currentPageIndex(), item.first);
  EXPECT_TRUE(shop()->GetShopButtonItemWith(item.first, item.second)->highlighted());
  EXPECT_EQ(PlayerSkinManager::GetLocalPageUseItemId(item.first), item.second);
  TapOn(std::string(kShop) + "/SafeAreaGroup/ButtonClose");
  PanelVictory* victory = CanvasChild("PanelVictory")->GetComponent<PanelVictory>();
  EXPECT_NEAR(victory->progressValue(), 0.0f, 1e-4f) << "back on the victory panel, its bar reset";
}

// Covers the offer being shown when every item is already owned: it reports an error and holds no
// item, yet its close callback must still run so that the flow can go on.
TEST_F(ShopLevel, OfferWithNothingLeftLogsAndDecliningStillCloses) {
  ExpectLog("不应该弹出‘获得道具’面板", LogType::Error);
  OpenLevel();
  // Unlocks every item on all three pages, leaving the offer nothing to pick from.
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < PanelShop::ItemsTotalList[p]; ++i) PanelShop::UnlockForGood(p, i);
  Object* offer = CanvasChild("PanelGotItem");
  int closed = 0;
  offer->SetActive(true);
  offer->GetComponent<PanelGotItem>()->OnClose([&] { ++closed; });
  ExpectLog("不能赋值");
  offer->GetComponent<PanelGotItem>()->OnClose([&] { closed += 100; });  // refused: the first one stays
  w_->Frames(2);
  EXPECT_EQ(offer->GetComponent<PanelGotItem>()->item(), NoShopItem);
  TapOn("CanvasLevel/PanelGotItem/SafeAreaGroup/Window/ButtonNoThanks");
  // The value tells the cases apart: 1 means only the first callback ran, 100 that the second
  // replaced it, and 101 that both ran.
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(offer->activeSelf());
}

}  // namespace
}  // namespace game
