/*
 * Lets the player switch effects, music and vibration on or off, from a full panel or a small
 * popup group. A click flips the current state, saves the preferences and then redraws the symbols
 * from the state now in force, so the display keeps no copy of its own. Sound goes through the
 * audio manager, while vibration uses static functions of App.
 */
#include "game/ui/panel_settings.h"

#include "engine/prefs/prefs.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "framework/app/audio_manager.h"
#include "framework/app/switchers.h"

namespace game {

using framework::App;
using framework::AudioManager;

namespace {
// Null without an App instance; callers must handle that case.
AudioManager* Audio() { return App::instance ? App::instance->audioManager() : nullptr; }

// The two pictures are opposites: on selects picture 1 and hides the red line, off selects picture
// 0 and shows it. Either may be missing.
void Show(framework::ImageSwitcher* sw, engine::ui::Image* redLine, bool on) {
  if (sw) sw->SwapTo(on ? 1 : 0);
  if (redLine) redLine->gameObject()->SetActive(!on);
}
}  // namespace

void PanelSettings::Reflect(engine::TypeBuilder<PanelSettings>& t) {
  t.Field("m_imageRedLineA", &PanelSettings::m_imageRedLineA)
      .Field("m_imageRedLineB", &PanelSettings::m_imageRedLineB)
      .Field("m_imageRedLineC", &PanelSettings::m_imageRedLineC)
      .Field("m_buttonImageSwitcherA", &PanelSettings::m_buttonImageSwitcherA)
      .Field("m_buttonImageSwitcherB", &PanelSettings::m_buttonImageSwitcherB)
      .Field("m_buttonImageSwitcherC", &PanelSettings::m_buttonImageSwitcherC);
  t.Method("OnClickButtonSwitchA", &PanelSettings::OnClickButtonSwitchA)
      .Method("OnClickButtonSwitchB", &PanelSettings::OnClickButtonSwitchB)
      .Method("OnClickButtonSwitchC", &PanelSettings::OnClickButtonSwitchC)
      .Method("OnClickButtonClose", &PanelSettings::OnClickButtonClose);
}

// Reads the state at each opening, since the popup group can change the same settings while this
// panel is closed.
void PanelSettings::OnEnable() { UpdateStatusWithAudioManager(); }

// Redraws the three switches. Without a manager the locally stored values are shown. Those values
// say muted, so they are inverted for Show, which expects on.
void PanelSettings::UpdateStatusWithAudioManager() {
  AudioManager* a = Audio();
  const bool effectsMute = a ? a->effectsMute() : AudioManager::GetLocalEffectsMute();
  const bool musicMute = a ? a->musicMute() : AudioManager::GetLocalMusicMute();
  Show(m_buttonImageSwitcherA.get(), m_imageRedLineA.get(), !effectsMute);
  Show(m_buttonImageSwitcherB.get(), m_imageRedLineB.get(), !musicMute);
  Show(m_buttonImageSwitcherC.get(), m_imageRedLineC.get(), !App::GetLocalVibrationMute());
}

// Each switch is written to disk at once, so a crash right after keeps the choice.
void PanelSettings::OnClickButtonSwitchA() {
  // Without a manager nothing is flipped or saved, but the switches are still redrawn.
  if (AudioManager* a = Audio()) {
    a->SetEffectsMute(!a->effectsMute());
    engine::Prefs::Save();
  }
  UpdateStatusWithAudioManager();
}

void PanelSettings::OnClickButtonSwitchB() {
  if (AudioManager* a = Audio()) {
    a->SetMusicMute(!a->musicMute());
    engine::Prefs::Save();
  }
  UpdateStatusWithAudioManager();
}

void PanelSettings::OnClickButtonSwitchC() {
  // Needs no App instance, so this switch works even when the two sound switches cannot.
  App::SetLocalVibrationMute(!App::GetLocalVibrationMute());
  engine::Prefs::Save();
  UpdateStatusWithAudioManager();
}

void PanelSettings::OnClickButtonClose() { gameObject()->SetActive(false); }

// -- ButtonSettingsPopupGroup -------------------------------------------------------------------

void ButtonSettingsPopupGroup::Reflect(engine::TypeBuilder<ButtonSettingsPopupGroup>& t) {
  t.Field("m_muteEffectsSymbol", &ButtonSettingsPopupGroup::m_muteEffectsSymbol)
      .Field("m_muteMusicSymbol", &ButtonSettingsPopupGroup::m_muteMusicSymbol);
  t.Method("OnClickButtonMuteEffects", &ButtonSettingsPopupGroup::OnClickButtonMuteEffects)
      .Method("OnClickButtonMuteMusic", &ButtonSettingsPopupGroup::OnClickButtonMuteMusic);
}

// Sets the symbols once, with the stored values as a fallback. After that, each symbol changes
// only through its own click method here.
void ButtonSettingsPopupGroup::Awake() {
  AudioManager* a = Audio();
  if (engine::Object* o = m_muteEffectsSymbol.get()) o->SetActive(a ? a->effectsMute() : AudioManager::GetLocalEffectsMute());
  if (engine::Object* o = m_muteMusicSymbol.get()) o->SetActive(a ? a->musicMute() : AudioManager::GetLocalMusicMute());
}

void ButtonSettingsPopupGroup::OnClickButtonMuteEffects() {
  AudioManager* a = Audio();
  if (!a) return;
  a->SetEffectsMute(!a->effectsMute());
  engine::Prefs::Save();
  // Asks the manager again after the change, so the symbol shows what the manager now reports.
  if (engine::Object* o = m_muteEffectsSymbol.get()) o->SetActive(a->effectsMute());
}

void ButtonSettingsPopupGroup::OnClickButtonMuteMusic() {
  AudioManager* a = Audio();
  if (!a) return;
  a->SetMusicMute(!a->musicMute());
  engine::Prefs::Save();
  if (engine::Object* o = m_muteMusicSymbol.get()) o->SetActive(a->musicMute());
}

}  // namespace game
