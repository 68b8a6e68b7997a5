/*
 * Carries out the taking of a collectable: a particle burst, a reward where there is one, and the
 * removal of the object. For everything except the shield and vehicle items a take must first pass
 * Takeable, and the Object::Destroy that ends it makes later contacts fail that test. Roses and
 * chest keys fly to the HUD first, so their counters change in a callback given to the canvas, or
 * directly when part of the HUD is missing. Effects and positions are dealt with while the pickup
 * still exists, because the flight can finish after it is gone.
 */
#include "game/objects/pickups.h"

#include "engine/core/log.h"
#include "engine/render/particles.h"
#include "engine/ui/components.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/flow/level.h"
#include "game/objects/obstacles.h"
#include "game/ui/canvas_level.h"
#include "game/ui/panel_level.h"
#include "player_lookup.h"

namespace game {

namespace {
// These paths must match the names in the scene. A mismatch raises no error: the lookup gives null
// and the pickup is counted without a flight.
constexpr const char* RoseIconPath = "CanvasLevel/PanelLevel/SafeAreaGroup/ImageRoseCountText/Image";
constexpr const char* KeysBarPath = "CanvasLevel/PanelLevel/SafeAreaGroup/KeysBar";

Game* TheGame() { return framework::App::instance ? framework::App::instance->GetGame<Game>() : nullptr; }
Level* TheLevel() {
  engine::Object* o = engine::Object::Find("Level");
  return o ? o->GetComponent<Level>() : nullptr;
}
CanvasLevel* TheCanvas() {
  engine::Object* o = engine::Object::Find("CanvasLevel");
  return o ? o->GetComponent<CanvasLevel>() : nullptr;
}
// A pickup counts once: a second contact in the same frame (two colliders of the character)
// finds it already on its way out.
bool Takeable(const engine::Component* c) { return c->isActiveAndEnabled() && !c->gameObject()->isDestroying(); }

// One rose arrived at the HUD: saved at once, and counted for the level.
void AddOneRose() {
  // The two counters are independent, so without a Level the game total still rises. With a total
  // of 41 and 3 in the level, one rose gives 42 and 4.
  if (Game* g = TheGame()) g->SetRoseCount(g->roseCount() + 1, true);
  if (Level* l = TheLevel()) l->SetRoseCount(l->roseCount() + 1);
}
}  // namespace

// -- PlayParticleObject ------------------------------------------------------------------------
void PlayParticleObject::Reflect(engine::TypeBuilder<PlayParticleObject>& t) {
  t.Field("m_particleSystem", &PlayParticleObject::m_particleSystem);
}

// Without a bindParent the effect stays where it is in the hierarchy and gets no timed removal.
// With one it is moved to the new parent, and only then is the rotation set, so the change of
// parent cannot disturb it.
void PlayParticleObject::PlayParticleEffect(const engine::Quaternion& rotation, engine::Transform* bindParent) {
  engine::ParticleSystem* ps = m_particleSystem.get();
  if (!ps) return;
  engine::Object* o = ps->gameObject();
  if (bindParent) {
    o->transform().SetParent(bindParent, true);
    // Bound to the character it outlives the pickup; it goes once played out.
    engine::Object::Destroy(o, 2.0f);
  }
  o->transform().setRotation(rotation);
  o->SetActive(true);
  ps->Play();
}

void PlayParticleObject::PlayParticleEffectOnPlayer(Player* player) {
  if (!player) {
    PlayParticleEffect(transform()->rotation(), nullptr);
    return;
  }
  // The burst points against the character's heading: a forward of (0, 0, 1) gives (0, 0, -1).
  engine::Vector3 back = -player->transform()->forward();
  PlayParticleEffect(engine::Quat::LookRotation(back), player->transform());
}

// -- Rose --------------------------------------------------------------------------------------
void Rose::Reflect(engine::TypeBuilder<Rose>& t) { t.Base<PlayParticleObject>(); }
// Looked up once, for the pickup sound only. If there is no Level yet, the sound is skipped, but
// AddOneRose searches again and still counts the rose.
void Rose::Awake() { m_level = TheLevel(); }

void Rose::TweenDestroy(Player* player) {
  if (!Takeable(this)) return;
  if (Level* level = m_level.get()) Level::PlayEffectAtMainCamera(level->getItemAudioClip);
  CreateTweenAddScoreEffect(player);
  engine::Object::Destroy(gameObject());
}

void Rose::CreateTweenAddScoreEffect(Player* player) {
  // Captures nothing of the rose, which is already destroyed by TweenDestroy while the flight may
  // still be running.
  static const CanvasLevel::Callback onArrived = [] { AddOneRose(); };
  CanvasLevel* canvas = TheCanvas();
  engine::Object* icon = engine::Object::Find(RoseIconPath);
  engine::ui::RectTransform* target = icon ? icon->GetComponent<engine::ui::RectTransform>() : nullptr;
  if (canvas && target)
    canvas->CreateFadeDiamondsToTargetEffect(transform()->position(), target, onArrived);
  else
    onArrived();  // no HUD to fly to: the rose counts at once
  PlayParticleEffectOnPlayer(player);
  if (framework::App::instance) framework::App::instance->VibratePop();
}

// -- Key ---------------------------------------------------------------------------------------
void Key::Reflect(engine::TypeBuilder<Key>& t) {
  t.Base<PlayParticleObject>();
  t.Field("m_targetDoor", &Key::m_targetDoor);
}
void Key::SetTargetDoor(Door* target) { m_targetDoor = target; }
void Key::TweenDestroy(Player* player) {
  if (!Takeable(this)) return;
  PlayParticleEffectOnPlayer(player);
  // The door is optional: a key whose door is unset or gone is still used up.
  if (Door* door = m_targetDoor.get()) door->Open();
  engine::Object::Destroy(gameObject());
}

// -- TreasureChestKey --------------------------------------------------------------------------
void TreasureChestKey::Reflect(engine::TypeBuilder<TreasureChestKey>& t) { t.Base<PlayParticleObject>(); }
void TreasureChestKey::TweenDestroy(Player* player) {
  if (!Takeable(this)) return;
  PlayParticleEffectOnPlayer(player);
  // Copied before Destroy because the flight at the end of this method starts from it.
  engine::Vector3 from = transform()->position();
  engine::Object::Destroy(gameObject());

  CanvasLevel* canvas = TheCanvas();
  engine::Object* barObject = engine::Object::Find(KeysBarPath);
  KeysBar* bar = barObject ? barObject->GetComponent<KeysBar>() : nullptr;
  // The callback keeps a handle and asks it again on arrival, so the key is counted even if the
  // bar has gone by then.
  engine::Ref<KeysBar> barRef = bar;
  auto onArrived = [barRef] {
    if (Game* g = TheGame()) g->SetTreasureChestKeyCount(g->treasureChestKeyCount() + 1, true);
    if (KeysBar* b = barRef.get()) {
      b->SetPositionTo(true);
      b->DelayFadeOut(1.0f);
    }
  };
  engine::ui::RectTransform* target = bar ? bar->GetNextKeyRectTransform() : nullptr;
  // If the bar exists but the canvas or target does not, the direct call still moves the bar and
  // schedules its fade.
  if (!canvas || !bar || !target) {
    onArrived();  // no HUD to fly to: the key counts at once
    return;
  }
  // Drops the fade left by an earlier key, so the bar cannot vanish under this one. If a second
  // key is taken 0.5 seconds after the first arrived, the fade due in another 0.5 seconds is
  // cancelled, and the second arrival starts a new full second.
  bar->CancelDelayFadeOut();
  bar->FadeIn();
  canvas->CreateFadeTreasureChestKeyToTargetEffect(from, target, onArrived);
}

// -- food --------------------------------------------------------------------------------------
void Egg::Reflect(engine::TypeBuilder<Egg>& t) { t.Base<PlayParticleObject>(); }
// Changes no counter and no player state here; beyond the effect it only removes the object. Steak
// works the same way.
void Egg::TweenDestroy(Player* player) {
  if (!Takeable(this)) return;
  PlayParticleEffectOnPlayer(player);
  engine::Object::Destroy(gameObject());
}

void Steak::Reflect(engine::TypeBuilder<Steak>& t) { t.Base<PlayParticleObject>(); }
void Steak::TweenDestroy(Player* player) {
  if (!Takeable(this)) return;
  PlayParticleEffectOnPlayer(player);
  engine::Object::Destroy(gameObject());
}

// -- Yaling ------------------------------------------------------------------------------------
void Yaling::Reflect(engine::TypeBuilder<Yaling>& t) { t.Field("m_destroyEffectTemplate", &Yaling::m_destroyEffectTemplate); }
void Yaling::TweenDestroy() {
  if (!Takeable(this)) return;
  CreateDestroyEffect();
  engine::Object::Destroy(gameObject());
}
// The effect is a new object under the pickup's own parent, not under the pickup, so destroying
// the pickup leaves it alone. Without a template the pickup just disappears.
void Yaling::CreateDestroyEffect() {
  engine::Template* t = m_destroyEffectTemplate.get();
  if (!t) return;
  engine::InstantiateParams params;
  params.parent = transform()->parent();
  engine::Object* effect = engine::Object::Instantiate(*t, params);
  effect->SetActive(true);
  // World position, one unit above the pickup: a pickup at height 0.5 gives an effect at 1.5.
  effect->transform().setPosition(transform()->position() + engine::Vec3::up);
}

// -- shield and vehicles -----------------------------------------------------------------------
void ItemShield::Reflect(engine::TypeBuilder<ItemShield>&) {}
// Only removes the object, with no effect, reward or Takeable test; the two vehicle items below do
// the same.
void ItemShield::TweenDestroy() { engine::Object::Destroy(gameObject()); }

void ItemBall::Reflect(engine::TypeBuilder<ItemBall>&) {}
void ItemBall::DestroySelf() { engine::Object::Destroy(gameObject()); }

void ItemSkate::Reflect(engine::TypeBuilder<ItemSkate>&) {}
void ItemSkate::DestroySelf() { engine::Object::Destroy(gameObject()); }

}  // namespace game
