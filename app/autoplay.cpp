#include "autoplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/camrig/path.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/input/module.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/platform/module.h"
#include "engine/render/camera.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/module.h"
#include "framework/app/app.h"
#include "game/generation/land.h"
#include "game/flow/game.h"
#include "game/objects/obstacles.h"
#include "game/player/player.h"
#include "game/shop/panel_shop.h"
#include "game/shop/panel_treasure_chest.h"

namespace app {

using engine::Object;
using engine::Vector2;
using engine::Vector3;

namespace {

// Buttons of the level's interface, by what they are for.
constexpr const char* kStartButton = "CanvasLevel/PanelStart/ButtonFullScreen";
constexpr const char* kVictoryPanel = "CanvasLevel/PanelVictory";
constexpr const char* kVictoryVideo = "CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonMultipleGet";
constexpr const char* kVictoryGot = "CanvasLevel/PanelVictory/SafeAreaGroup/Window/ButtonGot";
constexpr const char* kFailurePanel = "CanvasLevel/PanelFailure";
constexpr const char* kFailureSkip = "CanvasLevel/PanelFailure/SafeAreaGroup/Window/ButtonSkip";
constexpr const char* kFailureRestart = "CanvasLevel/PanelFailure/SafeAreaGroup/Window/ButtonRestart";
// The treasure chests after a victory with three keys, the got-item offer of a full victory bar,
// the unlock-skin panel and the shop (opened from the start panel, or to hand over a won item).
constexpr const char* kChestPanel = "CanvasLevel/PanelTreasureChest";
constexpr const char* kChestContinue = "CanvasLevel/PanelTreasureChest/SafeAreaGroup/RootGroup/ButtonContinue";
constexpr const char* kChestOpenAll = "CanvasLevel/PanelTreasureChest/SafeAreaGroup/RootGroup/ButtonOpenAll";
constexpr const char* kChestContent = "CanvasLevel/PanelTreasureChest/SafeAreaGroup/RootGroup/Content/Chest";
constexpr int kChestCount = 9;
constexpr const char* kGotItemPanel = "CanvasLevel/PanelGotItem";
constexpr const char* kGotItemGet = "CanvasLevel/PanelGotItem/SafeAreaGroup/Window/ButtonGetItNow";
constexpr const char* kGotItemNoThanks = "CanvasLevel/PanelGotItem/SafeAreaGroup/Window/ButtonNoThanks";
constexpr const char* kUnlockSkinPanel = "CanvasLevel/PanelUnlockSkin";
constexpr const char* kUnlockSkinNoThanks = "CanvasLevel/PanelUnlockSkin/SafeAreaGroup/Window/ButtonNoThanks";
constexpr const char* kShopPanel = "CanvasLevel/PanelShop";
constexpr const char* kShopButton = "CanvasLevel/PanelStart/SafeAreaGroup/ButtonShop";
constexpr const char* kShopClose = "CanvasLevel/PanelShop/SafeAreaGroup/ButtonClose";
constexpr const char* kShopTab = "CanvasLevel/PanelShop/SafeAreaGroup/Tabs/Tab";
constexpr const char* kShopItem = "CanvasLevel/PanelShop/SafeAreaGroup/Grid/Item";
constexpr const char* kShopPopup = "CanvasLevel/PanelShop/SafeAreaGroup/ShopItemPopupGroup";
constexpr const char* kShopPay = "CanvasLevel/PanelShop/SafeAreaGroup/ShopItemPopupGroup/Window/ButtonPay";
constexpr const char* kShopPopupNoThanks =
    "CanvasLevel/PanelShop/SafeAreaGroup/ShopItemPopupGroup/Window/ButtonNoThanks";
constexpr const char* kShopPopupPrice = "CanvasLevel/PanelShop/SafeAreaGroup/ShopItemPopupGroup/Window/Price/Text";
constexpr const char* kShopRoseVideo = "CanvasLevel/PanelShop/SafeAreaGroup/ButtonAddMoneys";
constexpr const char* kTopUp = "CanvasLevel/NoMoreMoniesGroup";
constexpr const char* kTopUpVideo = "CanvasLevel/NoMoreMoniesGroup/SafeAreaGroup/Window/ButtonGetMonies";
constexpr const char* kTopUpNoThanks = "CanvasLevel/NoMoreMoniesGroup/SafeAreaGroup/Window/ButtonNoThanks";
constexpr int kShopItemsPerPage = 8;
constexpr int kShopVideosPerVisit = 3;  // videos toward video-marked items in one visit of the shop
constexpr const char* kSettingsClose = "CanvasLevel/PanelLevel/SafeAreaGroup/PanelSettings/Window/ButtonClose";
constexpr const char* kPlayer = "Level/Player";

// Seconds a result panel is left to settle (its entrance and the progress bar) before a press,
// and how long an offer is given to bring up its video before the plain choice is taken.
constexpr double kPanelSettle = 2.6;
constexpr double kVideoWait = 1.5;
constexpr double kAfterAd = 3.0;  // an earned reward reaches the game a little after the close
constexpr double kTapGap = 0.5;   // between two taps
constexpr double kShopSettle = 1.0;  // the shop builds its page and hands a won item over in this time

// What the bot thinks of a thing ahead of the character.
struct Worth {
  float value = 0;
  bool harmful = false;  // touched by the body; otherwise gathered by the arms
};

bool Active(const Object* o) { return o && o->activeInHierarchy(); }

// The first tag met from the collider's object up to the level root.
std::string_view TagOf(const engine::Collider* c) {
  for (const Object* o = c->gameObject(); o; o = o->parentObject()) {
    const std::string& t = o->tag();
    if (!t.empty() && t != "Untagged") return t;
    if (o->name() == "Level") break;
  }
  return {};
}

Worth Judge(std::string_view tag, const game::Player& p, const engine::Collider* c) {
  const bool strong = p.hasShield() || p.isRotateAttacking() || p.hasCar();
  if (tag == "ItemWoman") return {10, false};
  if (tag == "Rose") return {4, false};
  if (tag == "Egg" || tag == "Steak") return {5, false};
  if (tag == "TreasureChestKey") return {6, false};
  if (tag == "Key") return {30, false};  // a door further on kills without it
  if (tag == "Spring") return {25, false};  // the way onto a raised land
  if (tag == "ItemShield") return {8, false};
  if (tag == "ItemBall" || tag == "ItemSkate") return {5, false};
  if (tag == "Yaling") return {2, false};
  if (tag == "Gear" || tag == "Knife" || tag == "BoxingGlove" || tag == "Roller" || tag == "RotateStick" ||
      tag == "PendulumHammer")
    return {p.hasShield() ? 1.0f : -20.0f, true};
  if (tag == "Man") return {strong ? 2.0f : -20.0f, true};
  if (tag == "Door") {
    const game::Door* d = c->gameObject()->GetComponentInParent<game::Door>();
    return {(d && d->isOpend()) || p.hasShield() ? 0.0f : -40.0f, true};
  }
  if (tag == "Box") return {-0.5f, true};  // hopped over; a clear lane is still better
  return {0, false};
}

Vector3 Flat(Vector3 v) {
  v.y = 0;
  float l = std::sqrt(v.x * v.x + v.z * v.z);
  return l > 1e-5f ? v / l : Vector3(0, 0, 1);
}

bool IsPlayerCollider(const engine::Collider* c) {
  return c && c->gameObject()->GetComponentInParent<game::Player>() != nullptr;
}

// Ground (a solid, non-trigger collider that is not the character) under a point.
bool GroundBelow(const Vector3& from, float depth) {
  std::array<engine::RaycastHit, 16> hits;
  int n = engine::Physics::RaycastNonAlloc(engine::Ray(from, Vector3(0, -1, 0)), hits, depth,
                                           engine::Physics::DefaultRaycastLayers, engine::QueryTriggerInteraction::Ignore);
  for (int i = 0; i < n; ++i)
    if (hits[static_cast<size_t>(i)].collider && !IsPlayerCollider(hits[static_cast<size_t>(i)].collider)) return true;
  return false;
}

// The land under the character and its running line's closest point.
game::Land* LandBelow(const Vector3& pos) {
  std::array<engine::RaycastHit, 16> hits;
  int n = engine::Physics::RaycastNonAlloc(engine::Ray(pos + Vector3(0, 0.5f, 0), Vector3(0, -1, 0)), hits, 8.0f,
                                           engine::Physics::DefaultRaycastLayers, engine::QueryTriggerInteraction::Ignore);
  game::Land* best = nullptr;
  float bestDistance = 1e9f;
  for (int i = 0; i < n; ++i) {
    const engine::RaycastHit& h = hits[static_cast<size_t>(i)];
    if (!h.collider || IsPlayerCollider(h.collider)) continue;
    game::Land* land = h.collider->gameObject()->GetComponentInParent<game::Land>();
    if (land && h.distance < bestDistance) {
      best = land;
      bestDistance = h.distance;
    }
  }
  return best;
}

// The parallel bars the character is on or runs toward: the nearest whose far end is still
// ahead, within `lookAhead`. The arms must reach past both bars to catch them, so a player lines
// the character up with the middle of the pair before it gets there.
game::ParallelBars* BarsAhead(const Vector3& pos, const Vector3& fwd, float lookAhead) {
  std::array<engine::Collider*, 128> found{};
  const Vector3 center = pos + fwd * (lookAhead * 0.5f - 1.0f);
  const int n = engine::Physics::OverlapBoxNonAlloc(center, Vector3(2.4f, 4.0f, lookAhead * 0.5f + 1.0f), found,
                                                   engine::Quat::LookRotation(fwd), engine::Physics::AllLayers,
                                                   engine::QueryTriggerInteraction::Collide);
  game::ParallelBars* best = nullptr;
  float bestAhead = 1e9f;
  for (int k = 0; k < n; ++k) {
    const engine::Collider* c = found[static_cast<size_t>(k)];
    if (!c || c->gameObject()->tag() != "ParallelBars") continue;
    auto* bars = c->gameObject()->GetComponentInParent<game::ParallelBars>();
    if (!bars || !bars->start() || !bars->end()) continue;
    const Vector3 s = bars->start()->position() - pos, e = bars->end()->position() - pos;
    if (e.x * fwd.x + e.z * fwd.z < 0) continue;  // passed
    const float ahead = s.x * fwd.x + s.z * fwd.z;
    if (ahead < bestAhead) {
      best = bars;
      bestAhead = ahead;
    }
  }
  return best;
}

}  // namespace

Autoplay::Autoplay(engine::Engine& engine, engine::ScriptedInput& input, AutoplayOptions options)
    : engine_(engine), input_(input), options_(options) {}

double Autoplay::now() const { return engine_.time().unscaledTime; }

void Autoplay::Act(std::string_view what) {
  if (lastAction_ != what) engine::Log::Info("autoplay: {}", what);
  lastAction_ = what;
}

void Autoplay::Release() {
  if (fingerDown_) input_.ReleaseFinger(engine_.time().frameCount + 1, options_.fingerId);
  fingerDown_ = false;
}

void Autoplay::BeforeFrame() {
  next_ = engine_.time().frameCount + 1;
  if (releaseAt_ >= 0) {
    if (next_ <= releaseAt_) return;  // a tap is under way
    releaseAt_ = -1;
  }
  if (HandleAdOverlay()) return;
  if (HandlePanels()) return;
  if (Steer()) return;
  Release();
  Act("wait");
}

void Autoplay::Tap(Vector2 screen) {
  int64_t at = next_;
  if (fingerDown_) {
    input_.ReleaseFinger(at, options_.fingerId);
    fingerDown_ = false;
    ++at;
  }
  input_.Tap(at, screen, 2, options_.fingerId);
  releaseAt_ = at + 2;
  busyUntil_ = now() + kTapGap;
  ++taps_;
}

bool Autoplay::HandleAdOverlay() {
  auto* platform = engine::platform::PlatformSystem::TryGet();
  if (!platform) return false;
  const engine::Vector2Int in = engine::Input::screenSize();
  const float sx = in.x > 0 ? static_cast<float>(in.x) / platform->screenWidth() : 1.0f;
  const float sy = in.y > 0 ? static_cast<float>(in.y) / platform->screenHeight() : 1.0f;
  auto toInput = [&](const engine::platform::PixelRect& r) {
    return Vector2((r.x + r.w * 0.5f) * sx, static_cast<float>(in.y) - (r.y + r.h * 0.5f) * sy);
  };
  if (platform->host().dialogVisible()) {  // the quit dialog: play on
    if (now() >= busyUntil_)
      Tap(toInput(engine::platform::DialogButtonRect(platform->screenWidth(), platform->screenHeight(), false)));
    Act("dialog:cancel");
    return true;
  }
  const engine::platform::AdOverlayState o = platform->ads().overlay();
  if (!o.visible) return false;
  lastAdAt_ = now();
  Release();
  // A rewarded video is watched to its reward, like a player who wants it.
  const bool done = o.canClose && (o.format != engine::platform::AdFormat::Rewarded || o.rewardEarned);
  if (done && now() >= busyUntil_) {
    Tap(toInput(engine::platform::OverlayCloseButtonRect(platform->screenWidth(), platform->screenHeight())));
    Act("ad:close");
  } else {
    Act("ad:watch");
  }
  return true;
}

bool Autoplay::TapButton(const char* path) {
  Object* o = Object::Find(path);
  if (!Active(o)) return false;
  auto* button = o->GetComponent<engine::ui::Button>();
  auto* rect = o->GetComponent<engine::ui::RectTransform>();
  if (!button || !rect || !button->IsInteractable()) return false;
  const engine::Rect r = rect->worldRect();
  const Vector2 c(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  // Only what a finger would reach: the button must be the top of what lies under its centre.
  if (auto* ui = engine::ui::UiSystem::current()) {
    engine::ui::Graphic* top = ui->RaycastTop(c);
    if (!top || !top->transform()->IsChildOf(&o->transform())) return false;
  }
  if (now() < busyUntil_) return true;
  Tap(c);
  return true;
}

// The balance as the game holds it (shown by the rose counters).
namespace {
long long RoseBalance() {
  const framework::App* app = framework::App::instance;
  const game::Game* g = app ? app->GetGame<game::Game>() : nullptr;
  return g ? g->roseCount() : 0;
}

int CheapestShopPrice() {
  int cheapest = 0;
  for (const auto& page : game::PanelShop::s_priceList)
    for (int price : page)
      if (price > 0 && (cheapest == 0 || price < cheapest)) cheapest = price;
  return cheapest;
}
}  // namespace

bool Autoplay::EnterPanel(const std::string& name) {
  if (name == panel_) return false;
  panel_ = name;
  panelSince_ = now();
  videoTried_ = false;
  return true;
}

bool Autoplay::HandleOffer(const char* name, const char* video, const char* decline, double settle) {
  Release();
  EnterPanel(name);
  const double t = now();
  if (t < busyUntil_) return true;  // the last tap is still taking effect
  if (t - panelSince_ < settle || t - lastAdAt_ < kAfterAd) {
    Act(std::string(name) + ":wait");
    return true;
  }
  if (options_.watchVideos && !videoTried_ && TapButton(video)) {
    videoTried_ = true;
    videoTriedAt_ = t;
    Act(std::string(name) + ":video");
    return true;
  }
  if (videoTried_ && t - videoTriedAt_ < kVideoWait) return true;  // the video is on its way
  if (TapButton(decline)) Act(std::string(name) + ":decline");
  return true;
}

bool Autoplay::HandleChests() {
  Release();
  EnterPanel("chest");
  const double t = now();
  if (t < busyUntil_) return true;  // the last tap is still taking effect
  Object* panel = Object::Find(kChestPanel);
  const game::PanelTreasureChest* chests = panel ? panel->GetComponent<game::PanelTreasureChest>() : nullptr;
  // A closed chest for every key left.
  if (chests && chests->keyCountUnused() > 0) {
    for (int i = 0; i < kChestCount; ++i) {
      const std::string chest = kChestContent + std::to_string(i) + "/ButtonTreasureChest";
      if (TapButton(chest.c_str())) {
        Act("chest:open");
        return true;
      }
    }
  }
  // The keys spent: the video that opens the rest, then continue once its roses have landed.
  if (options_.watchVideos && !videoTried_ && TapButton(kChestOpenAll)) {
    videoTried_ = true;
    videoTriedAt_ = t;
    Act("chest:open-all");
    return true;
  }
  if (videoTried_ && (t - videoTriedAt_ < kVideoWait || t - lastAdAt_ < kAfterAd)) {
    Act("chest:wait");
    return true;
  }
  if (TapButton(kChestContinue)) {
    Act("chest:continue");
    return true;
  }
  Act("chest:wait");
  return true;
}

bool Autoplay::WantsToShop() const {
  const int cheapest = CheapestShopPrice();
  return !shopSoldOut_ && cheapest > 0 && RoseBalance() >= cheapest;
}

bool Autoplay::HandleShop() {
  Release();
  if (EnterPanel("shop")) {
    shopPagesChecked_ = 0;
    shopPricedSeen_ = false;
    shopBalance_ = -1;
    shopVideos_ = 0;
    shopRoseVideoTried_ = false;
  }
  const double t = now();
  if (t < busyUntil_) return true;  // the last tap is still taking effect
  if (t - panelSince_ < kShopSettle || t - lastAdAt_ < kAfterAd || (videoTried_ && t - videoTriedAt_ < kVideoWait)) {
    Act("shop:wait");
    return true;
  }
  const long long balance = RoseBalance();
  if (balance != shopBalance_) {  // bought or paid: every page is worth another look
    shopBalance_ = balance;
    shopPagesChecked_ = 0;
  }
  // The purchase popup: pay when the balance covers the price it shows, else decline.
  if (Active(Object::Find(kShopPopup))) {
    Object* priceText = Object::Find(kShopPopupPrice);
    const engine::ui::Text* text = priceText ? priceText->GetComponent<engine::ui::Text>() : nullptr;
    const long long price = text ? std::atoll(text->text.c_str()) : 0;
    if (price > 0 && balance >= price) {
      if (TapButton(kShopPay)) Act("shop:pay");
      return true;
    }
    if (TapButton(kShopPopupNoThanks)) Act("shop:no-thanks");
    return true;
  }
  Object* panel = Object::Find(kShopPanel);
  const game::PanelShop* shop = panel ? panel->GetComponent<game::PanelShop>() : nullptr;
  const int page = shop ? shop->currentPageIndex() : -1;
  if (page >= 0 && page < game::PanelShop::PageTotal && !(shopPagesChecked_ & (1 << page))) {
    // The page's buttons in item order: a priced item the balance covers, then the videos toward
    // the video-marked ones.
    for (int i = 0; i < kShopItemsPerPage; ++i) {
      const std::string path = kShopItem + std::to_string(i);
      Object* o = Object::Find(path);
      const game::ShopButtonItem* item = Active(o) ? o->GetComponent<game::ShopButtonItem>() : nullptr;
      if (!item || item->isUnlocked() || item->isAdItem()) continue;
      shopPricedSeen_ = true;
      if (balance >= item->price() && TapButton(path.c_str())) {
        Act("shop:item");
        return true;
      }
    }
    if (options_.watchVideos && shopVideos_ < kShopVideosPerVisit) {
      for (int i = 0; i < kShopItemsPerPage; ++i) {
        const std::string path = kShopItem + std::to_string(i);
        Object* o = Object::Find(path);
        const game::ShopButtonItem* item = Active(o) ? o->GetComponent<game::ShopButtonItem>() : nullptr;
        if (!item || item->isUnlocked() || !item->isAdItem()) continue;
        if (TapButton(path.c_str())) {
          ++shopVideos_;
          videoTried_ = true;
          videoTriedAt_ = t;
          Act("shop:item-video");
          return true;
        }
      }
    }
    shopPagesChecked_ |= 1 << page;
  }
  for (int p = 0; p < game::PanelShop::PageTotal; ++p) {
    if (shopPagesChecked_ & (1 << p)) continue;
    const std::string tab = kShopTab + std::to_string(p);
    if (TapButton(tab.c_str())) {
      Act("shop:page");
      return true;
    }
    shopPagesChecked_ |= 1 << p;  // a tab that cannot be pressed is not looked through
  }
  if (options_.watchVideos && !shopRoseVideoTried_ && TapButton(kShopRoseVideo)) {
    shopRoseVideoTried_ = true;
    videoTried_ = true;
    videoTriedAt_ = t;
    Act("shop:rose-video");
    return true;
  }
  if (TapButton(kShopClose)) {
    // Every page looked through without one item left to buy with roses: no more visits.
    if (shopPagesChecked_ == (1 << game::PanelShop::PageTotal) - 1 && !shopPricedSeen_) shopSoldOut_ = true;
    Act("shop:close");
  }
  return true;
}

bool Autoplay::HandlePanels() {
  // Front to back: the rose top-up lies over the shop, the shop over the panels that open it.
  if (Active(Object::Find(kTopUp))) return HandleOffer("topup", kTopUpVideo, kTopUpNoThanks, 1.0);
  if (Active(Object::Find(kShopPanel))) return HandleShop();
  if (Active(Object::Find(kChestPanel))) return HandleChests();
  if (Active(Object::Find(kGotItemPanel))) return HandleOffer("gotitem", kGotItemGet, kGotItemNoThanks, 1.0);
  if (Active(Object::Find(kUnlockSkinPanel))) {
    Release();
    EnterPanel("unlockskin");
    if (TapButton(kUnlockSkinNoThanks)) Act("unlockskin:close");
    return true;
  }
  std::string panel;
  if (Active(Object::Find(kVictoryPanel))) panel = "victory";
  else if (Active(Object::Find(kFailurePanel))) panel = "failure";
  EnterPanel(panel);
  if (!panel.empty()) {
    Release();
    const double t = now();
    if (t < busyUntil_) return true;  // the last tap is still taking effect
    if (t - panelSince_ < kPanelSettle || t - lastAdAt_ < kAfterAd) {
      Act("result:wait");
      return true;
    }
    const bool victory = panel == "victory";
    if (options_.watchVideos && !videoTried_) {
      if (TapButton(victory ? kVictoryVideo : kFailureSkip)) {
        videoTried_ = true;
        videoTriedAt_ = t;
        Act(victory ? "victory:video" : "failure:skip");
        return true;
      }
    }
    if (videoTried_ && t - videoTriedAt_ < kVideoWait) return true;
    if (TapButton(victory ? kVictoryGot : kFailureRestart)) Act(victory ? "victory:got" : "failure:restart");
    return true;
  }
  if (TapButton(kSettingsClose)) {
    Act("settings:close");
    return true;
  }
  // Before a run: the shop first when the balance covers a price, once per start panel.
  if (Active(Object::Find(kStartButton))) {
    if (!shopVisited_ && WantsToShop() && TapButton(kShopButton)) {
      shopVisited_ = true;
      Act("shop:open");
      return true;
    }
  } else {
    shopVisited_ = false;
  }
  if (TapButton(kStartButton)) {
    Act("start");
    return true;
  }
  return false;
}

bool Autoplay::Steer() {
  Object* po = Object::Find(kPlayer);
  game::Player* p = po ? po->GetComponent<game::Player>() : nullptr;
  if (!p || !p->isStarting() || p->isDead() || p->HasFlag(game::Player::Flag::OnMovedAllWomenToChair)) return false;
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return false;
  const Vector3 pos = p->transform()->position();
  const Vector3 fwd = Flat(p->transform()->forward());
  const Vector3 right = Flat(cam->transform()->right());

  // Where the character is across its land.
  float centerLateral = 0, halfWidth = 1.6f;
  if (game::Land* land = LandBelow(pos)) {
    if (HasAny(land->landType(), LandType::C_1 | LandType::C_2 | LandType::C_3)) halfWidth = 0.3f;
    if (engine::SmoothPath* path = land->trackPath()) {
      float u = path->FindClosestPoint(pos, 0, -1, 4);
      u = std::clamp(u, path->MinPos(), path->MaxPos());
      const Vector3 c = path->EvaluatePosition(u);
      centerLateral = (pos.x - c.x) * right.x + (pos.z - c.z) * right.z;
    }
  }
  lane_ = ChooseLane(centerLateral, halfWidth, pos, fwd, right);
  // Parallel bars ahead (or under the hands): the middle of the pair, whatever lies on the way.
  // The arms are measured against the bars along world X, so the aim is the pair's world X (a
  // slide of the finger moves the character along the camera's right).
  if (game::ParallelBars* bars = BarsAhead(pos, fwd, 9.0f); bars && std::fabs(right.x) > 0.3f)
    lane_ = centerLateral + (bars->transform()->position().x - pos.x) / right.x;
  // Held up against something without being hurt (a deck's corner, a step): like a person, try
  // the far side of the land for a moment.
  const double t = now();
  if (glm::length(Vector3(pos.x - progressAt_.x, 0, pos.z - progressAt_.z)) > 0.5f) {
    progressAt_ = pos;
    progressTime_ = t;
  } else if (t - progressTime_ > 3.0 && !p->HasFlag(game::Player::Flag::StopMoving) && t >= unstickUntil_) {
    unstickSide_ = centerLateral > 0 ? -1.0f : 1.0f;
    unstickUntil_ = t + 2.0;
    progressTime_ = t;
    Act("unstick");
  }
  if (t < unstickUntil_) lane_ = unstickSide_ * std::max(0.0f, halfWidth - 0.3f);
  const float error = lane_ - centerLateral;

  // Pixels per world unit across the screen at the character's depth.
  const Vector3 s0 = cam->WorldToScreenPoint(pos);
  const Vector3 s1 = cam->WorldToScreenPoint(pos + right);
  const float ppu = std::max(1.0f, std::fabs(s1.x - s0.x));
  const engine::Vector2Int in = engine::Input::screenSize();
  const float w = static_cast<float>(in.x), h = static_cast<float>(in.y);
  const Vector2 home(w * 0.5f, h * 0.3f);

  if (!fingerDown_) {
    input_.PressFinger(next_, options_.fingerId, home);
    fingerDown_ = true;
    finger_ = home;
    moveFrame_ = false;
    Act("steer");
    return true;
  }
  // The character follows the finger's slide one to one, measured from where the finger last
  // rested: moves alternate with still frames so that each move counts once.
  moveFrame_ = !moveFrame_;
  if (!moveFrame_ || std::fabs(error) < 0.06f) {
    Act("steer");
    return true;
  }
  const float step = std::clamp(error, -0.12f, 0.12f) * ppu;
  Vector2 to(finger_.x + step, finger_.y);
  if (to.x < w * 0.08f || to.x > w * 0.92f) {  // out of room: lift and put the finger down again
    input_.ReleaseFinger(next_, options_.fingerId);
    fingerDown_ = false;
    return true;
  }
  input_.MoveFinger(next_, options_.fingerId, to);
  finger_ = to;
  Act("steer");
  return true;
}

float Autoplay::ChooseLane(float centerLateral, float halfWidth, const Vector3& pos, const Vector3& fwd,
                           const Vector3& right) {
  constexpr int kLanes = 7;
  constexpr float kLookAhead = 9.0f;
  const float reach = std::max(0.0f, halfWidth - 0.3f);
  std::array<float, kLanes> offset{}, score{};
  for (int i = 0; i < kLanes; ++i) {
    offset[static_cast<size_t>(i)] = reach * (static_cast<float>(i) - (kLanes - 1) * 0.5f) / ((kLanes - 1) * 0.5f);
    const float rel = offset[static_cast<size_t>(i)] - centerLateral;
    // Less travel and the middle of the land are a little better; staying put avoids dithering.
    score[static_cast<size_t>(i)] =
        -0.4f * std::fabs(rel) - 0.1f * std::fabs(offset[static_cast<size_t>(i)]) - 0.2f * std::fabs(offset[static_cast<size_t>(i)] - lane_);
  }
  if (reach <= 0.001f) return 0;

  Object* po = Object::Find(kPlayer);
  const game::Player* p = po ? po->GetComponent<game::Player>() : nullptr;
  if (!p) return 0;
  const float armHalf = 0.39f * p->armScale() + 0.1f;
  const float bodyHalf = 0.35f;

  std::array<engine::Collider*, 128> found{};
  const Vector3 center = pos + fwd * (kLookAhead * 0.5f + 0.2f) + Vector3(0, 1.0f, 0);
  const int n = engine::Physics::OverlapBoxNonAlloc(center, Vector3(2.4f, 1.6f, kLookAhead * 0.5f), found,
                                                   engine::Quat::LookRotation(fwd), engine::Physics::AllLayers,
                                                   engine::QueryTriggerInteraction::Collide);
  for (int k = 0; k < n; ++k) {
    engine::Collider* c = found[static_cast<size_t>(k)];
    if (!c || IsPlayerCollider(c)) continue;
    const std::string_view tag = TagOf(c);
    if (tag.empty()) continue;
    const Worth worth = Judge(tag, *p, c);
    if (worth.value == 0) continue;
    const engine::Bounds b = c->bounds();
    const Vector3 d = b.center - pos;
    const float ahead = d.x * fwd.x + d.z * fwd.z;
    const float depth = std::fabs(fwd.x) * b.extents.x + std::fabs(fwd.z) * b.extents.z;
    const float near = ahead - depth;
    if (ahead + depth < -0.2f) continue;  // behind
    const float lat = d.x * right.x + d.z * right.z;
    const float halfLat = std::fabs(right.x) * b.extents.x + std::fabs(right.z) * b.extents.z;
    const float weight = 1.0f / (1.0f + std::max(0.0f, near) / 3.0f);
    for (int i = 0; i < kLanes; ++i) {
      const float rel = offset[static_cast<size_t>(i)] - centerLateral;
      // A pickup too close to reach sideways in time is not worth swerving for.
      if (!worth.harmful && std::fabs(rel) > std::max(0.0f, near) * 1.2f + 0.3f) continue;
      const float half = worth.harmful ? bodyHalf : armHalf;
      if (std::fabs(lat - rel) < halfLat + half) score[static_cast<size_t>(i)] += worth.value * weight;
    }
  }
  // Holes: lanes without ground a little ahead.
  for (int i = 0; i < kLanes; ++i) {
    const float rel = offset[static_cast<size_t>(i)] - centerLateral;
    for (float a : {1.2f, 2.5f, 4.0f}) {
      if (!GroundBelow(pos + fwd * a + right * rel + Vector3(0, 1.5f, 0), 4.0f))
        score[static_cast<size_t>(i)] -= 30.0f / (1.0f + a / 3.0f);
    }
  }
  int best = 0;
  for (int i = 1; i < kLanes; ++i)
    if (score[static_cast<size_t>(i)] > score[static_cast<size_t>(best)] + 1e-4f) best = i;
  return offset[static_cast<size_t>(best)];
}

}  // namespace app
