// Player: the end of the run on the end area and the victory sequence (end views, end effect, a
// 2-s wall-clock wait, the interstitial, then the treasure-chest or the victory screen).
#include "engine/camrig/camrig.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/physics/rigidbody.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/flow/game_services.h"
#include "game/flow/level.h"
#include "game/generation/end_area.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "game/ui/canvas_level.h"
#include "game/ui/panel_victory.h"

namespace game {

using engine::Vector3;

// Starts the end sequence once. The guard flag is set only after a block has been found, so
// earlier attempts change nothing and can be repeated.
void Player::OnMovedAllWomenToChair() {
  if (HasFlag(Flag::OnMovedAllWomenToChair)) return;
  EndAreaBlock* b = GetFootMaxMultiplierBlock();
  if (!b) return;  // retried by the per-step update while the arms are empty
  if (engine::Object* w = m_windEffect.get()) w->SetActive(false);
  if (Level* level = m_level.get()) level->SetVictoryMultiplider(b->m_multiplier);
  Vector3 p = transform()->position();
  Vector3 bp = b->transform()->position();
  // Centres the player on the block but keeps the height, so the feet do not sink into it or float
  // above it.
  transform()->setPosition({bp.x, p.y, bp.z});
  transform()->setRotation(engine::Quat::Euler({0, 180, 0}));
  if (engine::Rigidbody* rb = m_rigidbody.get()) rb->setVelocity(Vector3(0));
  // May call Run() while Runing is still set, so the dance state has to be requested after it.
  StopVehicleTimer(true);
  SetAnimationState(PlayerStateFlag::Dance);
  ClearFlag(Flag::Starting | Flag::Runing);
  SetFlag(Flag::OnMovedAllWomenToChair);
  if (engine::VirtualCamera* cam = m_virtualCameraDefault.get()) cam->UpdateCameraState(transform()->up(), 1);
  if (engine::VirtualCamera* cam = m_virtualCameraEndPoint1.get()) cam->gameObject()->SetActive(true);
  // Two seconds to the second view, 0.7 more to Victory, then the two-second wait in Delay: about
  // 4.7 seconds in all at normal time scale.
  Invoke("SwapToVirtualCameraEndPoint2", 2);
}

void Player::SwapToVirtualCameraEndPoint2() {
  if (engine::VirtualCamera* cam = m_virtualCameraEndPoint1.get()) cam->gameObject()->SetActive(false);
  if (engine::VirtualCamera* cam = m_virtualCameraEndPoint2.get()) cam->gameObject()->SetActive(true);
  CreateEndPointEffect();
  Invoke("Victory", 0.7f);
}

void Player::CreateEndPointEffect() {
  if (m_endPointEffectTemplate) {
    engine::InstantiateParams params;
    // The effect becomes a sibling of the player, so it does not follow the player's later
    // movement or rotation.
    params.parent = transform()->parent();
    params.active = false;
    engine::Object* effect = engine::Object::Instantiate(*m_endPointEffectTemplate.get(), params);
    if (effect) {
      effect->SetActive(true);
      effect->transform().setPosition(transform()->position());
    }
  }
  // Outside the check above, so the sound is requested even without an effect template.
  PlayEffectClip(m_endPointEffectAudioClip);
}

void Player::Victory() { StartCoroutine(Delay()); }

engine::Routine Player::Delay() {
  // Measured in real time, so a changed or zero time scale does not stretch the wait.
  co_await engine::WaitForSecondsRealtime(2.0f);
  AdsBridge::ShowInterstitialAd("Player 胜利插屏");
  Game* game = m_game.get();
  Level* level = m_level.get();
  // Three or more keys lead to the chest panel.
  if (game && game->treasureChestKeyCount() > 2) {
    engine::Object* canvasObject = engine::Object::Find("CanvasLevel");
    CanvasLevel* canvas = canvasObject ? canvasObject->GetComponent<CanvasLevel>() : nullptr;
    engine::Object* panel = canvas ? canvas->panelTreasureChest.get() : nullptr;
    IPanelOnClose* closable = nullptr;
    // Takes the first component that offers the close callback; closable stays null if there is
    // none.
    if (panel)
      for (const auto& c : panel->components())
        if ((closable = dynamic_cast<IPanelOnClose*>(c.get()))) break;
    if (panel) {
      panel->SetActive(true);
      // The callback can run long after this coroutine has ended. It therefore holds Refs and
      // tests both before use, in place of raw pointers.
      engine::Ref<Player> self(this);
      engine::Ref<Level> levelRef(level);
      if (closable) {
        closable->OnClose([self, levelRef] {
          if (self && levelRef) levelRef->Victory();
        });
      } else {
        engine::Log::Warning("Player: 宝箱面板没有关闭回调，直接胜利");
        if (level) level->Victory();
      }
      // Ends here so that the level is not also won by the last line while the panel is still
      // open.
      co_return;
    }
    engine::Log::Warning("Player: 找不到宝箱面板 (CanvasLevel.panelTreasureChest)，直接胜利");
  }
  if (level) level->Victory();
}

}  // namespace game
