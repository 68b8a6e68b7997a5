/*
 * Shows the level's reward after a win, moves a progress bar on by a quarter and pays out before
 * asking the game for the next level. Update drives it: the first frame after enabling runs Init,
 * a one-second Invoke then sets Entered, and the bar moves frame by frame until
 * ProgressAnimationFinish. A full bar can bring up an item offer that hides the panel until it
 * closes. The bits in m_flags keep these stages in order and gate both buttons, while ProgressBox
 * polls the same progress to animate its own object.
 */
#include "game/ui/panel_victory.h"

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/math/math.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/ui/canvas_level.h"
#include "game/flow/game_services.h"
#include "level_access.h"
#include "ui_util.h"

namespace game {

using engine::Object;
using framework::App;
namespace ui = engine::ui;

namespace {
constexpr const char* kVictoryCountKey = "PanelVictory_VictoryCount";
constexpr float ProgressSpeed = 0.2f;  // bar fill per second
}  // namespace

void PanelVictory::Reflect(engine::TypeBuilder<PanelVictory>& t) {
  // m_game, m_canvasGroup and m_level are absent because TakeReferences looks them up at run time.
  t.Field("m_canvasLevel", &PanelVictory::m_canvasLevel)
      .Field("m_textDoubleMultiplier", &PanelVictory::m_textDoubleMultiplier)
      .Field("m_textDoubleCount", &PanelVictory::m_textDoubleCount)
      .Field("m_textMultiplier", &PanelVictory::m_textMultiplier)
      .Field("m_textCount", &PanelVictory::m_textCount)
      .Field("m_imageProgress", &PanelVictory::m_imageProgress)
      .Field("m_textProgress", &PanelVictory::m_textProgress)
      .Field("m_panelGotItem", &PanelVictory::m_panelGotItem)
      .Field("m_getCoinsEffectTemplate", &PanelVictory::m_getCoinsEffectTemplate)
      .Field("m_addMoneysEffectTemplate", &PanelVictory::m_addMoneysEffectTemplate)
      .Field("m_rectTransformIconAd", &PanelVictory::m_rectTransformIconAd)
      .Field("m_rectTransformIcon", &PanelVictory::m_rectTransformIcon);
  t.Method("OnClickButtonGot", &PanelVictory::OnClickButtonGot)
      .Method("OnClickButtonMultipleGet", &PanelVictory::OnClickButtonMultipleGet)
      .Method("OnEnter", &PanelVictory::OnEnter)
      .Method("Init", &PanelVictory::Init);
}

int PanelVictory::GetLocalVictoryCount() { return engine::Prefs::GetInt(kVictoryCountKey, 0); }
void PanelVictory::SetLocalVictoryCount(int value) { engine::Prefs::SetInt(kVictoryCountKey, value); }

// Returned by reference so that it can be assigned from outside; while it is empty, a full bar
// ends without an offer.
PanelVictory::RandomItemSource& PanelVictory::randomLockedItemSource() {
  // Set once with the shop's types (the type registry is the process's too); it holds no state.
  static RandomItemSource source;
  return source;
}

// The cast drops the fraction, so 3 gives 4 (from 4.5), while 1 stays 1 and the ad button then
// pays no more than the plain one.
int PanelVictory::DoubleMultiplier(int multiplier) { return static_cast<int>(static_cast<float>(multiplier) * 1.5f); }

// Both buttons stay dead through the entry delay, the bar's movement and a running coin burst, so
// one victory can't be paid twice by quick clicks.
bool PanelVictory::AllowUserInteractive() const {
  return (m_flags & Entered) && (m_flags & ProgressAnimationFinish) && !(m_flags & AddMoneysEffectPlaying);
}

// Fills only the references that are still empty, so it can be called repeatedly; Init calls it
// again in case something was not there at Start.
void PanelVictory::TakeReferences() {
  if (!m_game && App::instance) m_game = App::instance->GetGame<Game>();
  if (!m_canvasGroup) m_canvasGroup = GetComponent<ui::CanvasGroup>();
  if (!m_level) m_level = Object::Find("Level");
}

void PanelVictory::Start() { TakeReferences(); }

void PanelVictory::OnEnable() { ui_util::VibratePop(); }

// Clearing the flags also clears Inited, so the next enable runs Init afresh and counts another
// victory. The pending OnEnter is cancelled, or it could set Entered early in that next run.
void PanelVictory::OnDisable() {
  m_flags = 0;
  CancelInvoke("OnEnter");
}

void PanelVictory::Update() {
  if (!(m_flags & Inited)) Init();
  UpdateProgressAnimation();
}

// Must run once per showing, since each call adds one to the stored victory count; Update relies
// on the Inited bit for that.
void PanelVictory::Init() {
  TakeReferences();
  m_flags |= Inited;
  Object* level = m_level.get();
  // With 5 roses and a multiplier of 3, d is 4, so the plain button pays 15 and the ad button 20.
  const int r = level_access::LevelRoseCount(level);
  const int m = level_access::LevelVictoryMultiplier(level);
  const int d = DoubleMultiplier(m);
  m_count = m * r;
  m_doubleCount = r * d;
  if (ui::Text* t = m_textMultiplier.get()) t->text = "x" + std::to_string(m);
  if (ui::Text* t = m_textCount.get()) t->text = "+" + std::to_string(m_count);
  if (ui::Text* t = m_textDoubleMultiplier.get()) t->text = "x" + std::to_string(d);
  if (ui::Text* t = m_textDoubleCount.get()) t->text = "+" + std::to_string(m_doubleCount);

  const int c = GetLocalVictoryCount() + 1;
  SetLocalVictoryCount(c);
  // The second modulo keeps the remainder non-negative even if the stored count is negative.
  const int v = ((c % PopupGotItemPanelVictoryCount) + PopupGotItemPanelVictoryCount) % PopupGotItemPanelVictoryCount;
  // A remainder of 0 means the round is complete and gives a full bar. A remainder of 3 gives a
  // target of 0.75 and a start of 0.5, so the bar always has one quarter to travel.
  const float target = v == 0 ? 1.0f : static_cast<float>(v) * 0.25f;
  m_targetProgressValue = engine::Mathf::Clamp01(target);
  m_initProgressValue = engine::Mathf::Clamp01(target - 0.25f);
  UpdateProgress(m_initProgressValue);
  Invoke("OnEnter", 1.0f);
}

void PanelVictory::OnEnter() { m_flags |= Entered; }

void PanelVictory::UpdateProgress(float value) {
  progressValue_ = value;
  if (ui::Image* img = m_imageProgress.get()) img->setFillAmount(value);
  // Rounds up to whole percent; the small subtraction absorbs float error, so 75.00001 reads 75%
  // and not 76%.
  if (ui::Text* t = m_textProgress.get()) t->text = std::to_string(static_cast<int>(std::ceil(value * 100 - 1e-4f))) + "%";
}

void PanelVictory::UpdateProgressAnimation() {
  if (!(m_flags & Entered) || (m_flags & ProgressAnimationFinish)) return;
  // Capping at the target makes the last value equal it exactly, which the comparisons below
  // depend on. A quarter at 0.2 per second takes about 1.25 seconds.
  const float value = std::min(m_targetProgressValue, progressValue_ + engine::Time::deltaTime() * ProgressSpeed);
  UpdateProgress(value);
  if (value < m_targetProgressValue) {
    m_flags |= ProgressAnimationPlaying;
    return;
  }
  m_flags &= ~ProgressAnimationPlaying;
  // Set before the offer is handled, so the item is drawn at most once per showing.
  m_flags |= ProgressAnimationFinish;
  if (value < 1) return;
  std::pair<int, int> item{-1, -1};
  if (randomLockedItemSource()) item = randomLockedItemSource()();
  // The pair keeps its -1 values when there is no source, and a negative part means there is
  // nothing to offer.
  if (item.first < 0 || item.second < 0) return;
  Object* gotItem = m_panelGotItem.get();
  if (!gotItem) {
    engine::Log::Warning("PanelVictory: m_panelGotItem 为空");
    return;
  }
  // Hidden through the canvas group because deactivating the panel would run OnDisable, clear the
  // flags and count another victory on return.
  if (ui::CanvasGroup* g = m_canvasGroup.get()) {
    g->alpha = 0;
    g->interactable = false;
    g->blocksRaycasts = false;
  }
  gotItem->SetActive(true);
  IPanelOnClose* closable = nullptr;
  for (auto& c : gotItem->components())
    if ((closable = dynamic_cast<IPanelOnClose*>(c.get()))) break;
  // The offer may close after this panel is destroyed, so the callback holds a reference and
  // checks it.
  engine::Ref<PanelVictory> self(this);
  auto restore = [self] {
    PanelVictory* p = self.get();
    if (!p) return;
    if (ui::CanvasGroup* g = p->m_canvasGroup.get()) {
      g->alpha = 1;
      g->interactable = true;
      g->blocksRaycasts = true;
    }
    // Empties the bar for the next round. ProgressAnimationFinish stays set, so the bar doesn't
    // move again and the buttons work.
    p->UpdateProgress(0);
  };
  if (closable) closable->OnClose(restore);
  else restore();  // an offer that cannot report its close must not hide the victory for good
}

void PanelVictory::CreateAddMoneysEffect(const engine::Vector3& originPos, int addRoseCount,
                                         std::function<void()> onComplete) {
  m_flags |= AddMoneysEffectPlaying;
  CanvasLevel* canvas = m_canvasLevel.get();
  if (!canvas) {
    engine::Log::Error("PanelVictory: m_canvasLevel 为空");
    return;
  }
  engine::Ref<PanelVictory> self(this);
  canvas->CreateAddMoneysEffect(originPos, canvas->roseCounterIcon(), true, addRoseCount,
                                [self, onComplete = std::move(onComplete)] {
                                  // Cleared before onComplete runs, so the panel is no longer
                                  // marked as paying when the next level is requested.
                                  if (PanelVictory* p = self.get()) p->m_flags &= ~AddMoneysEffectPlaying;
                                  if (onComplete) onComplete();
                                });
}

void PanelVictory::OnClickButtonGot() {
  if (!AllowUserInteractive()) return;
  engine::Ref<Game> game = m_game;
  engine::Scene* scene = gameObject()->scene();
  // The callback captures the game and scene rather than the panel, so moving on doesn't depend on
  // the panel still existing.
  CreateAddMoneysEffect(ui_util::WorldPos(m_rectTransformIcon.get()), m_count, [game, scene] {
    if (Game* g = game.get()) g->NextLevel(scene);
  });
}

void PanelVictory::OnClickButtonMultipleGet() {
  if (!AllowUserInteractive()) return;
  engine::Ref<PanelVictory> self(this);
  // Only the reward callback is passed, so an ad that ends without a reward pays nothing and
  // leaves the plain button usable.
  AdsBridge::ShowRewardAd([self] {
    PanelVictory* p = self.get();
    // Dropped when the panel is gone or hidden, and when a burst already pays (a second reward).
    if (!p || !p->isActiveAndEnabled() || !p->AllowUserInteractive()) return;
    engine::Ref<Game> game = p->m_game;
    engine::Scene* scene = p->gameObject()->scene();
    p->CreateAddMoneysEffect(ui_util::WorldPos(p->m_rectTransformIconAd.get()), p->m_doubleCount, [game, scene] {
      if (Game* g = game.get()) g->NextLevel(scene);
    });
  });
}

// -- ProgressBox --------------------------------------------------------------------------------

void ProgressBox::Reflect(engine::TypeBuilder<ProgressBox>& t) { t.Field("m_panelVictory", &ProgressBox::m_panelVictory); }

void ProgressBox::Awake() { m_animator = GetComponent<engine::Animator>(); }

void ProgressBox::Update() {
  PanelVictory* v = m_panelVictory.get();
  engine::Animator* a = m_animator.get();
  // Animates while the bar moves and keeps going once it ends full; a bar that stops at 0.5 goes
  // to the rest pose.
  const bool animate = v && (v->progressAnimationPlaying() || (v->progressAnimationFinish() && v->progressValue() >= 1));
  if (animate) {
    if (a) {
      a->setEnabled(true);
      a->SetFloat("ProgressValue", v->progressValue());
    }
  } else {
    // The animator is switched off before the pose is reset, so the object doesn't stay frozen in
    // a half-played frame.
    if (a) a->setEnabled(false);
    transform()->setLocalScale(engine::Vector3(1));
    transform()->setLocalRotation(engine::Quaternion(1, 0, 0, 0));
  }
}

}  // namespace game
