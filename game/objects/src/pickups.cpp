#include "game/objects/pickups.h"

#include "engine/render/particles.h"
#include "game/objects/obstacles.h"

namespace game {

void PlayParticleObject::Reflect(engine::TypeBuilder<PlayParticleObject>& t) {
  t.Field("m_particleSystem", &PlayParticleObject::m_particleSystem);
}
void PlayParticleObject::PlayParticleEffect(const engine::Quaternion&, engine::Transform*) {}
void PlayParticleObject::PlayParticleEffectOnPlayer(Player*) {}

void Rose::Reflect(engine::TypeBuilder<Rose>& t) { t.Base<PlayParticleObject>(); }
void Rose::Awake() {}
void Rose::TweenDestroy(Player*) { engine::Object::Destroy(gameObject()); }
void Rose::CreateTweenAddScoreEffect(Player*) {}

void Key::Reflect(engine::TypeBuilder<Key>& t) {
  t.Base<PlayParticleObject>();
  t.Field("m_targetDoor", &Key::m_targetDoor);
}
void Key::SetTargetDoor(Door* target) { m_targetDoor = target; }
void Key::TweenDestroy(Player*) { engine::Object::Destroy(gameObject()); }

void TreasureChestKey::Reflect(engine::TypeBuilder<TreasureChestKey>& t) { t.Base<PlayParticleObject>(); }
void TreasureChestKey::TweenDestroy(Player*) { engine::Object::Destroy(gameObject()); }

void Egg::Reflect(engine::TypeBuilder<Egg>& t) { t.Base<PlayParticleObject>(); }
void Egg::TweenDestroy(Player*) { engine::Object::Destroy(gameObject()); }

void Steak::Reflect(engine::TypeBuilder<Steak>& t) { t.Base<PlayParticleObject>(); }
void Steak::TweenDestroy(Player*) { engine::Object::Destroy(gameObject()); }

void Yaling::Reflect(engine::TypeBuilder<Yaling>& t) { t.Field("m_destroyEffectTemplate", &Yaling::m_destroyEffectTemplate); }
void Yaling::TweenDestroy() { engine::Object::Destroy(gameObject()); }
void Yaling::CreateDestroyEffect() {}

void ItemShield::Reflect(engine::TypeBuilder<ItemShield>&) {}
void ItemShield::TweenDestroy() { engine::Object::Destroy(gameObject()); }

void ItemBall::Reflect(engine::TypeBuilder<ItemBall>&) {}
void ItemBall::DestroySelf() { engine::Object::Destroy(gameObject()); }

void ItemSkate::Reflect(engine::TypeBuilder<ItemSkate>&) {}
void ItemSkate::DestroySelf() { engine::Object::Destroy(gameObject()); }

}  // namespace game
