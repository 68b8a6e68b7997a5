/*
 * Runs the interface shown during a level: the start panel, the level number, the offer of a car
 * for an ad, the keys bar, the progress bar and the rose counter. The components poll the game and
 * scene objects in Update and write to the screen what they find, instead of being told of
 * changes. Character and end area are reached through level_access, which accepts missing objects.
 * The keys bar also moves in and out on request, with its flags and its tween kept in step by one
 * method.
 */
#include "game/ui/panel_level.h"

#include <algorithm>
#include <string>

#include "framework/util/saturate.h"
#include "engine/core/log.h"
#include "engine/math/math.h"
#include "engine/tween/tween.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "framework/app/input_util.h"
#include "framework/app/switchers.h"
#include "framework/components/ui_layout.h"
#include "game/flow/game.h"
#include "game/ui/panel_settings.h"
#include "game/ui/panel_victory.h"
#include "game/flow/game_services.h"
#include "level_access.h"
#include "ui_util.h"

namespace game {

using engine::Object;
using engine::Vector2;
using engine::Vector3;
using framework::App;
namespace ui = engine::ui;

namespace {
constexpr const char* kPlayerPath = "Level/Player";
constexpr const char* kEndAreaPath = "Level/EndArea";

using ui_util::TheGame;
}  // namespace

// -- PanelStart ---------------------------------------------------------------------------------

void PanelStart::Reflect(engine::TypeBuilder<PanelStart>& t) {
  t.Field("m_buttonFullScreen", &PanelStart::m_buttonFullScreen).Field("m_buttonShop", &PanelStart::m_buttonShop);
  t.Method("StartLevel", &PanelStart::StartLevel);
}

// Starts the run on a press that hits nothing, the panel itself or m_buttonFullScreen. A press on
// another button or on an element outside this panel is ignored.
void PanelStart::Update() {
  Vector3 p;
  int finger = -1;
  if (!framework::InputUtil::GetTouchBeganScreenPoint(false, p, finger)) return;
  // Only a press on this panel starts the run: not one on another of its buttons (the shop), nor
  // one on something drawn over it (the logo screen, an open shop, an ad).
  Object* hit = ui_util::ElementUnderPress(p);
  if (hit && !hit->transform().IsChildOf(transform())) return;
  ui::Button* pressed = hit ? ui_util::ButtonOf(hit) : nullptr;
  if (pressed && pressed != m_buttonFullScreen.get()) return;
  StartLevel();
}

// Called from Update and also registered by name, so one press may arrive by both ways. The panel
// hides itself before the run starts, and a second call then stops at the check above that.
void PanelStart::StartLevel() {
  if (!gameObject()->activeSelf()) return;  // the run has been started already
  gameObject()->SetActive(false);
  level_access::PlayerStartRun(Object::Find(kPlayerPath));
}

// -- ButtonShop ---------------------------------------------------------------------------------

void ButtonShop::Reflect(engine::TypeBuilder<ButtonShop>& t) {
  t.Field("m_circleSymbol", &ButtonShop::m_circleSymbol).Field("m_panelShop", &ButtonShop::m_panelShop);
  t.Method("OnClick", &ButtonShop::OnClick);
}

void ButtonShop::OnClick() {
  if (Object* shop = m_panelShop.get()) shop->SetActive(true);
  else engine::Log::Warning("ButtonShop: m_panelShop 为空");
}

// -- PanelLevel ---------------------------------------------------------------------------------

void PanelLevel::Reflect(engine::TypeBuilder<PanelLevel>& t) {
  t.Field("m_textLevelNumber", &PanelLevel::m_textLevelNumber)
      .Field("m_levelNumberDigits", &PanelLevel::m_levelNumberDigits)
      .Field("m_panelSettings", &PanelLevel::m_panelSettings)
      .Field("m_keysBar", &PanelLevel::m_keysBar)
      .Field("m_buttonLuxuryCar", &PanelLevel::m_buttonLuxuryCar);
  t.Method("OnClickButtonSettings", &PanelLevel::OnClickButtonSettings)
      .Method("OnClickButtonLuxuryCar", &PanelLevel::OnClickButtonLuxuryCar);
}

void PanelLevel::Start() {
  if (Game* g = TheGame()) {
    const std::string number = std::to_string(g->levelNumber());
    if (ui::Text* text = m_textLevelNumber.get()) {
      text->text = number;
      if (m_levelNumberDigits) text->setEnabled(false);  // the pictures show the number
    }
    ui_util::ShowDigits(m_levelNumberDigits.get(), number);
  }
  // Hidden at first; Update shows it once the run is starting.
  if (ui::Button* car = m_buttonLuxuryCar.get()) car->gameObject()->SetActive(false);
}

// The button appears while the character is starting, and it then stays after that state ends.
// Only reaching the end area or using the car hides it again.
void PanelLevel::Update() {
  // The search is repeated until a player is found, so the player may be created after this panel.
  if (!m_player) m_player = Object::Find(kPlayerPath);
  ui::Button* car = m_buttonLuxuryCar.get();
  if (!car) return;
  Object* player = m_player.get();
  // A missing player answers false here and below, which leaves the button as it is.
  const bool onEndArea = level_access::PlayerIsOnEndArea(player);
  if (!car->gameObject()->activeSelf()) {
    if (level_access::PlayerIsStarting(player) && !onEndArea && !m_isUsedLuxuryCar) car->gameObject()->SetActive(true);
  } else if (onEndArea || m_isUsedLuxuryCar) {
    car->gameObject()->SetActive(false);
  }
}

void PanelLevel::OnClickButtonSettings() {
  PanelSettings* s = m_panelSettings.get();
  if (s && !s->gameObject()->activeSelf()) s->gameObject()->SetActive(true);
}

// Asks for an ad and gives the car in the reward callback. The other two callbacks only switch the
// pause: the last one turns it on, while the reward and the middle one turn it off.
void PanelLevel::OnClickButtonLuxuryCar() {
  if (m_isUsedLuxuryCar) return;
  AdsBridge::MarkPoint(AdsBridge::OnPanelLevelClickButtonLuxuryCar, -1);
  engine::Ref<PanelLevel> self(this);
  AdsBridge::ShowRewardAd(
      [self] {
        // Lifts the pause before the checks below, so the game does not stay paused when the panel
        // is gone or the car was already given.
        if (App::instance) App::instance->SetPause(false, true, false);
        PanelLevel* p = self.get();
        if (!p || p->m_isUsedLuxuryCar) return;  // gone, or a second reward for one car
        // Set before the car is given, so Update does not show the button again.
        p->m_isUsedLuxuryCar = true;
        if (ui::Button* car = p->m_buttonLuxuryCar.get()) car->gameObject()->SetActive(false);
        level_access::PlayerGotCar(Object::Find(kPlayerPath));
      },
      [] {
        if (App::instance) App::instance->SetPause(false, true, false);
      },
      [] {
        if (App::instance) App::instance->SetPause(true, true, false);
      });
}

// -- KeysBar ------------------------------------------------------------------------------------

void KeysBar::Reflect(engine::TypeBuilder<KeysBar>& t) {
  t.Field("m_inAnchorPos", &KeysBar::m_inAnchorPos)
      .Field("m_outAnchorPos", &KeysBar::m_outAnchorPos)
      .Field("m_imageSwitchers", &KeysBar::m_imageSwitchers);
  t.Method("FadeIn", &KeysBar::FadeIn).Method("FadeOut", &KeysBar::FadeOut).Method("UpdateKeys", &KeysBar::UpdateKeys);
}

void KeysBar::Start() {
  m_game = TheGame();
  m_rectTransform = GetComponent<ui::RectTransform>();
  // Takes the current count first, so Update does not see a change and redraw the keys on its
  // first run.
  if (Game* g = m_game.get()) m_lastUpdateKeysCount = g->treasureChestKeyCount();
  UpdateKeys();
  SetPositionTo(false);
}

void KeysBar::Update() {
  Game* g = m_game.get();
  if (g && g->treasureChestKeyCount() != m_lastUpdateKeysCount) {
    m_lastUpdateKeysCount = g->treasureChestKeyCount();
    UpdateKeys();
  }
}

void KeysBar::OnDestroy() { engine::Tweens::Kill(this); }

// Shows the first slots as filled, one per key: 2 keys in 3 slots give 1, 1, 0. More keys than
// slots fill them all, and without a Game they are all empty.
void KeysBar::UpdateKeys() {
  Game* g = m_game.get();
  const int keys = g ? g->treasureChestKeyCount() : 0;
  for (size_t i = 0; i < m_imageSwitchers.size(); ++i)
    if (framework::ImageSwitcher* s = m_imageSwitchers[i].get()) s->SwapTo(static_cast<int>(i) < keys ? 1 : 0);
}

// Returns the slot the next key would fill, or null without slots. It relies on the count last
// seen by Start or Update.
ui::RectTransform* KeysBar::GetNextKeyRectTransform() const {
  const int n = static_cast<int>(m_imageSwitchers.size());
  if (n == 0) return nullptr;
  // Wraps the count into 0 to n - 1. With 3 slots, 2 gives slot 2 and 3 gives slot 0. The added n
  // is needed because % keeps the sign in C++: -1 gives (-1 + 3) % 3 = 2.
  const int slot = ((m_lastUpdateKeysCount % n) + n) % n;
  framework::ImageSwitcher* s = m_imageSwitchers[slot].get();
  return s ? s->GetComponent<ui::RectTransform>() : nullptr;
}

// Slides the bar in. A call during a fade in either direction is dropped, not queued. The tween is
// registered under this object so that SetPositionTo and OnDestroy can kill it, and its completion
// calls SetPositionTo to clear m_isFadeing.
void KeysBar::FadeIn() {
  if (m_isComeIn || m_isFadeing) return;
  ui::RectTransform* rt = m_rectTransform.get();
  if (!rt) return;
  m_isFadeing = true;
  engine::Tween::To<Vector2>(this, [rt] { return rt->anchoredPosition(); }, [rt](Vector2 v) { rt->setAnchoredPosition(v); },
                             m_inAnchorPos, DurationOnFade)
      .OnComplete([this] { SetPositionTo(true); });
}

void KeysBar::FadeOut() {
  if (!m_isComeIn || m_isFadeing) return;
  ui::RectTransform* rt = m_rectTransform.get();
  if (!rt) return;
  m_isFadeing = true;
  engine::Tween::To<Vector2>(this, [rt] { return rt->anchoredPosition(); }, [rt](Vector2 v) { rt->setAnchoredPosition(v); },
                             m_outAnchorPos, DurationOnFade)
      .OnComplete([this] { SetPositionTo(false); });
}

// Places the bar at once and is the one place where a fade ends. A running tween is killed first,
// since it would otherwise keep moving the bar away from the position set here.
void KeysBar::SetPositionTo(bool isComeIn) {
  engine::Tweens::Kill(this);
  m_isFadeing = false;
  m_isComeIn = isComeIn;
  if (ui::RectTransform* rt = m_rectTransform.get()) rt->setAnchoredPosition(isComeIn ? m_inAnchorPos : m_outAnchorPos);
}

// Restarts the countdown, so the latest call decides: a call with 2 s followed one second later by
// another with 2 s fades out at 3 s. If the delay ends while a fade is still running, FadeOut
// returns and is not tried again.
void KeysBar::DelayFadeOut(float seconds) {
  CancelInvoke("FadeOut");
  Invoke("FadeOut", seconds);
}

void KeysBar::CancelDelayFadeOut() { CancelInvoke("FadeOut"); }

// -- LevelProgressGroup -------------------------------------------------------------------------

void LevelProgressGroup::Reflect(engine::TypeBuilder<LevelProgressGroup>& t) {
  t.Field("m_progressValueList", &LevelProgressGroup::m_progressValueList)
      .Field("m_imageProgress", &LevelProgressGroup::m_imageProgress)
      .Field("m_textLevels", &LevelProgressGroup::m_textLevels);
}

void LevelProgressGroup::Start() {
  m_player = Object::Find(kPlayerPath);
  m_endArea = Object::Find(kEndAreaPath);
  constexpr int Cycle = PanelVictory::PopupGotItemPanelVictoryCount;
  // The place within the current cycle, kept at 0 or above even for a negative count. If Cycle
  // were 5, a count of 7 would give 2.
  const int a = ((PanelVictory::GetLocalVictoryCount() % Cycle) + Cycle) % Cycle;
  const int n = static_cast<int>(m_progressValueList.size());
  // One level fills the bar from entry a to entry a + 1, so the highest a, Cycle - 1, needs Cycle
  // + 1 entries. A shorter list uses its last entry in place of missing ones, and an empty one
  // fills from 0 to 1.
  if (n < Cycle + 1) {
    engine::Log::Warning("LevelProgressGroup: m_progressValueList 需要 {} 个值, 只有 {}", Cycle + 1, n);
    m_initProgressValue = n > 0 ? m_progressValueList[std::min(a, n - 1)] : 0.0f;
    m_targetProgressValue = n > 0 ? m_progressValueList[std::min(a + 1, n - 1)] : 1.0f;
  } else {
    m_initProgressValue = m_progressValueList[a];
    m_targetProgressValue = m_progressValueList[a + 1];
  }
  if (ui::Image* img = m_imageProgress.get()) img->setFillAmount(m_initProgressValue);
  Game* g = TheGame();
  const int level = g ? g->levelNumber() : 0;
  for (size_t i = 0; i < m_textLevels.size(); ++i)
    if (ui::Text* text = m_textLevels[i].get())
      text->text = std::to_string(framework::SaturatingAdd(level, static_cast<int>(i) - a));  // level numbers reach INT_MAX
}

// Fills the bar by the distance covered along z between the creation point and the end marker. If
// a needed object or position is missing, the bar keeps its fill.
void LevelProgressGroup::Update() {
  Object* player = m_player.get();
  ui::Image* img = m_imageProgress.get();
  float startZ = 0;
  engine::Vector3 init;
  if (!player || !img || !level_access::EndAreaStartZ(m_endArea.get(), startZ) ||
      !level_access::PlayerPositionInit(player, init))
    return;
  const float remaining = startZ - player->transform().position().z;
  const float total = startZ - init.z;
  // Keeps a zero or negative total out of the division. At or past the marker, the last fill
  // stays.
  if (remaining <= 0 || total <= 0) return;
  // With creation at z 0, the marker at 200 and the player at 50, f is 150 / 200 = 0.75. Between
  // fills of 0.2 and 0.4 that gives 0.2 + 0.25 * 0.2 = 0.25. The clamp stops a step back behind
  // the creation point from lowering the bar below its initial value.
  const float f = engine::Mathf::Clamp01(remaining / total);
  img->setFillAmount(engine::Mathf::Clamp01(m_initProgressValue + (1 - f) * (m_targetProgressValue - m_initProgressValue)));
}

// -- ImageRoseCountText -------------------------------------------------------------------------

void ImageRoseCountText::Reflect(engine::TypeBuilder<ImageRoseCountText>& t) {
  t.Field("m_text", &ImageRoseCountText::m_text).Field("m_digits", &ImageRoseCountText::m_digits);
}

// Pads to five digits, so 42 becomes 00042. Longer numbers stay whole, and negative ones are not
// padded. The size check also keeps 5 - s.size(), which is unsigned, from wrapping round.
std::string ImageRoseCountText::Format(int roseCount) {
  std::string s = std::to_string(roseCount);
  if (roseCount >= 0 && s.size() <= 4) s.insert(0, 5 - s.size(), '0');
  return s;
}

void ImageRoseCountText::Start() {
  m_game = TheGame();
  if (m_digits)
    if (ui::Text* text = m_text.get()) text->setEnabled(false);  // the pictures show the count (the text keeps it)
}

void ImageRoseCountText::Update() {
  Game* g = m_game.get();
  if (!g) return;
  const std::string shown = Format(g->roseCount());
  if (ui::Text* text = m_text.get()) text->text = shown;
  // The pictures are rebuilt only when the string differs from the last one shown, while the text
  // is written on each update.
  if (framework::NumberImageText* digits = m_digits.get(); digits && shown != m_digitsShown) {
    m_digitsShown = shown;
    ui_util::ShowDigits(digits, shown[0] == '-' ? std::string("0") : shown);  // a negative balance shows 0
  }
}

// -- MoreGamesStripFrame ------------------------------------------------------------------------

void MoreGamesStripFrame::Reflect(engine::TypeBuilder<MoreGamesStripFrame>& t) {
  t.Field("m_slots", &MoreGamesStripFrame::m_slots).Field("m_title", &MoreGamesStripFrame::m_title);
}

// Shows the frame and the title as long as at least one slot is active. The image component is
// disabled instead of its object, so this update goes on running and can bring the frame back. The
// setters are called only on a change.
void MoreGamesStripFrame::Update() {
  bool any = false;
  for (auto& s : m_slots)
    if (Object* o = s.get(); o && o->activeSelf()) any = true;
  if (auto* img = GetComponent<ui::Image>(); img && img->enabled() != any) img->setEnabled(any);
  if (Object* title = m_title.get(); title && title->activeSelf() != any) title->SetActive(any);
}

}  // namespace game
