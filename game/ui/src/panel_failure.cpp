/*
 * Handles the choices offered when a level is lost or money runs out: restart, skip the level for
 * an ad, or take money for an ad. Rewards arrive in callbacks, so each callback holds a weak-style
 * reference and checks the state again before acting. One flag per panel keeps a level exit or a
 * payment from being started twice.
 */
#include "game/ui/panel_failure.h"

#include <string>

#include "engine/core/log.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/ui/canvas_level.h"
#include "game/flow/game_services.h"
#include "ui_util.h"

namespace game {

using framework::App;
namespace ui = engine::ui;

namespace {
using ui_util::TheGame;
}  // namespace

void PanelFailure::Reflect(engine::TypeBuilder<PanelFailure>& t) {
  t.Method("OnClickRestart", &PanelFailure::OnClickRestart).Method("OnClickButtonSkip", &PanelFailure::OnClickButtonSkip);
}

void PanelFailure::OnEnable() { ui_util::VibratePop(); }

void PanelFailure::OnClickRestart() {
  if (leaving_) return;  // the level is already being left
  Game* g = TheGame();
  if (!g) return;
  // Set only once a Game has been found, so a press that finds none can be repeated.
  leaving_ = true;
  g->RestartCurrentLevel(gameObject()->scene());
}

// The click itself does not set leaving_, so restart still works if no reward comes. The flag is
// tested again in the callback, because a restart or another reward may have come first.
void PanelFailure::OnClickButtonSkip() {
  if (leaving_) return;
  AdsBridge::MarkPoint(AdsBridge::OnPanelFailureClickButtonSkip, -1);
  engine::Ref<PanelFailure> self(this);
  AdsBridge::ShowRewardAd([self] {
    PanelFailure* p = self.get();
    if (!p || p->leaving_) return;
    Game* g = TheGame();
    if (!g) return;
    p->leaving_ = true;
    p->gameObject()->SetActive(false);
    g->SkipCurrentLevel(p->gameObject()->scene());
  });
}

// -- NoMoreMoniesGroup --------------------------------------------------------------------------

void NoMoreMoniesGroup::Reflect(engine::TypeBuilder<NoMoreMoniesGroup>& t) {
  t.Field("m_canvasLevel", &NoMoreMoniesGroup::m_canvasLevel)
      .Field("m_rectTransformIconAd", &NoMoreMoniesGroup::m_rectTransformIconAd)
      .Field("m_textMonies", &NoMoreMoniesGroup::m_textMonies);
  t.Method("OnClickButtonGetMonies", &NoMoreMoniesGroup::OnClickButtonGetMonies)
      .Method("OnClickButtonNoThanks", &NoMoreMoniesGroup::OnClickButtonNoThanks);
}

void NoMoreMoniesGroup::Start() {
  if (ui::Text* t = m_textMonies.get()) t->text = "+" + std::to_string(AddMoneyCount);
}

// Each new showing of the group may pay once more.
void NoMoreMoniesGroup::OnEnable() { paying_ = false; }

void NoMoreMoniesGroup::OnClickButtonNoThanks() { gameObject()->SetActive(false); }

void NoMoreMoniesGroup::OnClickButtonGetMonies() {
  engine::Ref<NoMoreMoniesGroup> self(this);
  AdsBridge::ShowRewardAd([self] {
    NoMoreMoniesGroup* g = self.get();
    // Dropped when hidden or gone, and when this showing already pays.
    if (!g || !g->isActiveAndEnabled() || g->paying_) return;
    CanvasLevel* canvas = g->m_canvasLevel.get();
    if (!canvas) {
      engine::Log::Error("NoMoreMoniesGroup: m_canvasLevel 为空");
      return;
    }
    // Set after the canvas check, so a failed attempt does not use up this showing's payment.
    g->paying_ = true;
    canvas->CreateAddMoneysEffect(ui_util::WorldPos(g->m_rectTransformIconAd.get()), canvas->roseCounterIcon(), true,
                                  AddMoneyCount, [self] {
                                    // The group may be gone when this callback runs, so it goes
                                    // through the reference again.
                                    if (NoMoreMoniesGroup* group = self.get()) group->gameObject()->SetActive(false);
                                  });
  });
}

}  // namespace game
