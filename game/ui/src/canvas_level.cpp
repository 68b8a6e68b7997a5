/*
 * Drives the level interface's root canvas: it spawns the effects that carry roses and keys to
 * their counters, credits the roses as coins land, clicks on button presses and pauses the app
 * while focus is away. Both burst creators clone a template, position the clone and subscribe to
 * its landings. Each landing goes through Pay, which raises the balance at once but writes it to
 * the store with the last share. The balance and the record of unsaved shares are state common to
 * every burst, so OnDestroy must settle them, along with any pause the canvas still holds.
 */
#include "game/ui/canvas_level.h"

#include "game/shop/panel_shop.h"

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "framework/app/app.h"
#include "framework/app/input_util.h"
#include "framework/components/joystick.h"
#include "game/flow/game.h"
#include "game/ui/effects.h"
#include "game/ui/panel_failure.h"
#include "game/ui/panel_level.h"
#include "game/ui/panel_victory.h"
#include "ui_util.h"

namespace game {

using engine::Object;
using engine::Transform;
using engine::Vector3;
using framework::App;
namespace ui = engine::ui;

namespace {
constexpr const char* kRoseIconPath = "CanvasLevel/PanelLevel/SafeAreaGroup/ImageRoseCountText/Image";

// The clone joins its template's parent, so it shares the template's coordinate space and canvas.
// Callers here pass active = false, place the clone, and only then switch it on, so it does not
// appear at the template's position first.
Object* CloneUnder(const Object* tmpl, bool active) {
  engine::InstantiateParams p;
  p.parent = tmpl->transform().parent();
  p.active = active;
  return Object::Instantiate(*tmpl, p);
}

// Puts a clone directly after its template in the sibling order (drawn above it).
void AfterTemplate(Object* clone, const Object* tmpl) {
  // With the template at index 3 the clone goes to 4, beneath siblings that already stood after
  // the template.
  clone->transform().SetSiblingIndex(tmpl->transform().GetSiblingIndex() + 1);
}
}  // namespace

void CanvasLevel::Reflect(engine::TypeBuilder<CanvasLevel>& t) {
  // Only the references set up in the scene are listed. The game reference, the focus subscription
  // and the pause and unsaved-share flags are run-time state and start fresh with each canvas.
  t.Field("directionInput", &CanvasLevel::directionInput)
      .Field("keyInput", &CanvasLevel::keyInput)
      .Field("panelLevel", &CanvasLevel::panelLevel)
      .Field("panelVictory", &CanvasLevel::panelVictory)
      .Field("panelFailure", &CanvasLevel::panelFailure)
      .Field("panelTreasureChest", &CanvasLevel::panelTreasureChest)
      .Field("m_clickAudioClip", &CanvasLevel::m_clickAudioClip)
      .Field("m_getRoseAudioClip", &CanvasLevel::m_getRoseAudioClip)
      .Field("m_addMoneysEffectTemplate", &CanvasLevel::m_addMoneysEffectTemplate)
      .Field("m_getCoinsEffectTemplate", &CanvasLevel::m_getCoinsEffectTemplate)
      .Field("m_fadeOutRoseTemplate", &CanvasLevel::m_fadeOutRoseTemplate)
      .Field("m_fadeOutTreasureChestKeyTemplate", &CanvasLevel::m_fadeOutTreasureChestKeyTemplate);
}

void CanvasLevel::Start() {
  // Without an app m_game stays null; Pay then changes no balance but still runs its completion
  // callback.
  if (App::instance) m_game = App::instance->GetGame<Game>();
  if (engine::Engine* e = engine::Engine::TryGet()) {
    // Registered with this canvas as owner, which is the key OnDestroy uses to remove it; a
    // subscription left behind would call into a destroyed canvas.
    focusId_ = e->onFocusChanged().Add([this](bool focused) { OnFocusChanged(focused); }, this);
    OpenPanelForReview(e->settings().GetString("ui.openPanel"));
  }
}

// The setting "ui.openPanel" opens one panel as the level appears, to look at it (screenshots):
// "hud" (the run started, as by the first tap), "settings", "victory", "failure", "topup" (the
// rose top-up offer the shop opens), "shop" ("shop1", "shop2": on the clothes or shoes page), "chest"
// (the treasure chests), "gotitem" (the offer), "unlockskin" (the unlock-skin panel).
void CanvasLevel::OpenPanelForReview(const std::string& which) {
  if (which.empty()) return;
  // Paths are relative to this canvas, and a child that does not exist is skipped silently.
  auto show = [this](const char* path) {
    if (Transform* t = transform()->Find(path)) t->gameObject()->SetActive(true);
  };
  auto hideStart = [this] {
    if (Transform* t = transform()->Find("PanelStart")) t->gameObject()->SetActive(false);
  };
  if (which == "hud") {
    // The run itself starts, as after the first tap.
    Transform* t = transform()->Find("PanelStart");
    // StartLevel hides the start panel itself, so this branch does not call hideStart.
    PanelStart* start = t ? t->gameObject()->GetComponent<PanelStart>() : nullptr;
    if (start) start->StartLevel();
  } else if (which == "settings") {
    hideStart();
    show("PanelLevel/SafeAreaGroup/PanelSettings");
  } else if (which == "victory") {
    hideStart();
    if (PanelVictory* v = panelVictory.get()) v->gameObject()->SetActive(true);
  } else if (which == "failure") {
    hideStart();
    if (PanelFailure* f = panelFailure.get()) f->gameObject()->SetActive(true);
  } else if (which == "topup") {
    hideStart();
    show("NoMoreMoniesGroup");
  } else if (which == "shop" || which == "shop1" || which == "shop2" || which == "chest" || which == "gotitem" ||
             which == "unlockskin") {
    hideStart();
    const bool shop = which.rfind("shop", 0) == 0;
    show(shop                  ? "PanelShop"
         : which == "chest"    ? "PanelTreasureChest"
         : which == "gotitem"  ? "PanelGotItem"
                               : "PanelUnlockSkin");
    // Five characters means a page digit follows "shop": for "shop2", which[4] - '0' gives page 2.
    // Plain "shop" has four and leaves the page as it is. The branch condition admits only 1 and 2
    // as digits.
    if (shop && which.size() == 5)
      if (Transform* t = transform()->Find("PanelShop"))
        if (PanelShop* p = t->gameObject()->GetComponent<PanelShop>()) p->SwapToPage(which[4] - '0');
  } else {
    engine::Log::Warning("ui.openPanel = \"{}\" is not one of hud, settings, victory, failure, topup, shop, shop1, shop2, chest, gotitem, unlockskin; ignored",
                         which.substr(0, 40));
  }
}

void CanvasLevel::OnDestroy() {
  if (engine::Engine* e = engine::Engine::TryGet()) e->onFocusChanged().RemoveOwner(this);
  focusId_ = 0;
  // Releases only a pause taken by this canvas on focus loss. Without it the app would stay
  // paused, since the handler that would undo it was just removed.
  if (pausedByFocus_ && App::instance) App::instance->SetPause(false, true, true);
  pausedByFocus_ = false;
  // Shares of a burst still flying were added to the balance shown; store what is shown.
  if (unsavedShares_) {
    // For example, when 7 of 20 coins of a 600-rose burst have landed, the balance has grown by 7
    // * 30 = 210, and that balance is stored.
    if (Game* g = m_game.get()) Game::SetLocalRoseCount(g->roseCount(), true);
    unsavedShares_ = false;
  }
}

void CanvasLevel::Update() {
  Vector3 p;
  int finger = -1;
  if (framework::InputUtil::GetTouchBeganScreenPoint(false, p, finger)) OnClick(p);
}

// A press counts only over a button. The clip is checked first, so no hit test runs when there is
// nothing to play.
void CanvasLevel::OnClick(const Vector3& screenPoint) {
  if (!m_clickAudioClip) return;
  if (ui_util::ButtonUnderPress(screenPoint)) ui_util::PlayEffectAtCamera(m_clickAudioClip.asset);
}

// Pause and focus notices share one handler, with the flag inverted. Getting both for one switch
// is harmless: the second loss finds the app already paused, and the second return finds
// pausedByFocus_ already cleared.
void CanvasLevel::OnApplicationPause(bool paused) { OnFocusChanged(!paused); }

void CanvasLevel::OnFocusChanged(bool focused) {
  App* app = App::instance;
  if (!app) return;
  if (!focused) {
    // pausedByFocus_ stays false here, so the later return of focus does not lift the other
    // holder's pause.
    if (app->isPause()) return;  // someone else (an ad, the shop) holds the pause
    app->SetPause(true, true, true);
    pausedByFocus_ = true;
  } else if (pausedByFocus_) {
    pausedByFocus_ = false;
    app->SetPause(false, true, true);
  }
}

// Searches the scene on every call and keeps nothing. The result is null when the path is not
// found or the object has no RectTransform.
ui::RectTransform* CanvasLevel::roseCounterIcon() const {
  Object* o = Object::Find(kRoseIconPath);
  return o ? o->GetComponent<ui::RectTransform>() : nullptr;
}

// Credits one landed share. For 103 roses in 20 coins, 19 calls add 5 and the last adds 8 with
// progress 20 / 20, exactly 1, which triggers the store and the callback.
void CanvasLevel::Pay(float progress, int addCount, bool playSound, const Callback& onComplete) {
  Game* g = m_game.get();
  if (g) {
    g->setRoseCount(g->roseCount() + addCount);
    // One flag is enough for overlapping bursts: a finishing burst stores the whole balance,
    // including the other's shares so far, and the other's next partial share sets the flag again.
    unsavedShares_ = progress < 1;
    if (progress >= 1) Game::SetLocalRoseCount(g->roseCount(), true);
    if (playSound) {
      const float now = engine::Time::time();
      // Coins can land in quick succession, so sound and vibration are skipped until more than
      // GetRoseAudioInterval has passed since the last one played. The roses are added regardless.
      if (now - m_lastPlayGetRoseAudioTime > GetRoseAudioInterval) {
        ui_util::PlayEffectAtCamera(m_getRoseAudioClip.asset);
        ui_util::VibratePop();
        m_lastPlayGetRoseAudioTime = now;
      }
    }
  }
  // Runs after the balance is stored, so a callback that leaves the level finds the full reward
  // saved.
  if (progress >= 1 && onComplete) onComplete();
}

AddMoneysEffect* CanvasLevel::CreateAddMoneysEffect(const Vector3& originPos, ui::RectTransform* targetPointRectTransform,
                                                    bool allowRaycast, int addRoseCount, Callback onComplete) {
  AddMoneysEffect* tmpl = m_addMoneysEffectTemplate.get();
  if (!tmpl) {
    // No burst to show: pay at once so the reward is not lost.
    engine::Log::Error("CanvasLevel: m_addMoneysEffectTemplate 为空, 直接发放 {}", addRoseCount);
    // Progress 1 makes the whole amount a final share: it is stored and onComplete runs before
    // this function returns null.
    Pay(1, addRoseCount, false, onComplete);
    return nullptr;
  }
  Object* o = CloneUnder(tmpl->gameObject(), false);
  AfterTemplate(o, tmpl->gameObject());
  auto* effect = o->GetComponent<AddMoneysEffect>();
  ui_util::SetWorldPos(o->GetComponent<ui::RectTransform>(), originPos);
  o->SetActive(true);
  effect->targetPointRectTransform = targetPointRectTransform;
  effect->SetAddCount(addRoseCount);
  effect->allowRaycast = allowRaycast;
  // The lambda holds a Ref rather than this because the canvas may be gone when a coin lands; the
  // share and the callback are then both skipped.
  engine::Ref<CanvasLevel> self(this);
  effect->onCompleteEvent.Add([self, onComplete](AddMoneysEffect*, float progress, int addCount) {
    if (CanvasLevel* c = self.get()) c->Pay(progress, addCount, false, onComplete);
  });
  return effect;
}

// Works like CreateAddMoneysEffect, but its landings play the rose sound, and the caller may
// adjust the coin template through onInitCoinImage.
GetCoinsEffect* CanvasLevel::CreateGetCoinsEffect(const Vector3& originPos, ui::RectTransform* targetPointRectTransform,
                                                  bool allowRaycast, int addRoseCount,
                                                  std::function<void(CoinImage*)> onInitCoinImage, Callback onComplete) {
  GetCoinsEffect* tmpl = m_getCoinsEffectTemplate.get();
  if (!tmpl) {
    engine::Log::Error("CanvasLevel: m_getCoinsEffectTemplate 为空, 直接发放 {}", addRoseCount);
    Pay(1, addRoseCount, false, onComplete);
    return nullptr;
  }
  Object* o = CloneUnder(tmpl->gameObject(), false);
  AfterTemplate(o, tmpl->gameObject());
  ui_util::SetWorldPos(o->GetComponent<ui::RectTransform>(), originPos);
  auto* effect = o->GetComponent<GetCoinsEffect>();
  // Runs while the clone is inactive, so the adjustments are in place before the effect wakes.
  // They touch this clone's coin, not the shared template's. If the reference is empty, the first
  // CoinImage among the children is used, inactive ones included.
  if (onInitCoinImage) {
    CoinImage* coin = effect->coinImageTemplate.get();
    if (!coin) coin = o->GetComponentInChildren<CoinImage>(true);
    if (coin) onInitCoinImage(coin);
  }
  o->SetActive(true);
  effect->targetPointRectTransform = targetPointRectTransform;
  effect->SetAddCount(addRoseCount);
  effect->allowRaycast = allowRaycast;
  engine::Ref<CanvasLevel> self(this);
  effect->onCompleteEvent.Add([self, onComplete](GetCoinsEffect*, float progress, int addCount) {
    if (CanvasLevel* c = self.get()) c->Pay(progress, addCount, true, onComplete);
  });
  return effect;
}

// Unlike the bursts, originWorld is a point in the 3D scene, so it is projected through the main
// camera to screen pixels first. Without a template onComplete runs inside this call, so a caller
// must be ready for it before the function returns.
FadeToTarget* CanvasLevel::CreateFade(FadeToTarget* tmpl, const Vector3& originWorld, ui::RectTransform* target,
                                      Callback onComplete) {
  if (!tmpl) {
    // No icon to fly: the pickup arrives at once.
    engine::Log::Error("CanvasLevel: 飞入图标模板为空");
    if (onComplete) onComplete();
    return nullptr;
  }
  engine::Camera* cam = engine::Camera::main();
  // Without a main camera the icon starts from the screen origin (0, 0) and still flies to the
  // target.
  Vector3 screen = cam ? cam->WorldToScreenPoint(originWorld) : Vector3(0);
  Object* o = CloneUnder(tmpl->gameObject(), false);
  // Overrides the template's scale before activation, so the icon wakes with a scale of 1.
  o->transform().setLocalScale(Vector3(1));
  // Drops the projected depth, leaving z at 0 for the interface element.
  ui_util::SetWorldPos(o->GetComponent<ui::RectTransform>(), Vector3(screen.x, screen.y, 0));
  o->SetActive(true);
  auto* fade = o->GetComponent<FadeToTarget>();
  fade->targetRectTransform = target;
  fade->OnComplete(std::move(onComplete));
  return fade;
}

FadeToTarget* CanvasLevel::CreateFadeDiamondsToTargetEffect(const Vector3& originWorld, ui::RectTransform* target,
                                                            Callback onComplete) {
  // An unset template passes through as null and is handled in CreateFade, as it is for the key
  // variant below.
  return CreateFade(m_fadeOutRoseTemplate.get(), originWorld, target, std::move(onComplete));
}

FadeToTarget* CanvasLevel::CreateFadeTreasureChestKeyToTargetEffect(const Vector3& originWorld, ui::RectTransform* target,
                                                                    Callback onComplete) {
  return CreateFade(m_fadeOutTreasureChestKeyTemplate.get(), originWorld, target, std::move(onComplete));
}

}  // namespace game
