// Pickups: what the character collects by touching their trigger. The character's contact
// dispatch decides what a pickup means for it (arm scale, shield, vehicle, sounds); the pickup
// plays its particle burst, sends its reward flying to the HUD where there is one, and removes
// itself.
//
//   PlayParticleObject  base of Rose, Key, TreasureChestKey, Egg and Steak: the burst, moved onto
//                       the character so it outlives the pickup and sprays back toward the camera
//   Rose                counts one rose (saved, and in the level) when its icon reaches the HUD
//   Key                 opens its door (set by the builder)
//   TreasureChestKey    flies to the keys bar and counts one chest key when it arrives
//   Egg, Steak          food: the character's arms grow
//   Yaling              the dumbbell: leaves a break effect, nothing else
//   ItemShield, ItemBall, ItemSkate  remove themselves; the character takes shield or vehicle
#pragma once

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/content.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "game/generation/activatable.h"

namespace engine {
class ParticleSystem;
}

namespace game {

class Door;
class Level;
class Player;

class PlayParticleObject : public engine::Component {
  ENGINE_COMPONENT(PlayParticleObject)
 public:
  engine::Ref<engine::ParticleSystem> m_particleSystem;  // a child of the pickup

  // Moves the burst under `bindParent` (world pose kept) when given, turns it to `rotation` and
  // plays it.
  void PlayParticleEffect(const engine::Quaternion& rotation, engine::Transform* bindParent);
  // The burst as every pickup plays it: bound to the character, looking along its backward
  // direction. Nothing without a character.
  void PlayParticleEffectOnPlayer(Player* player);

  static void Reflect(engine::TypeBuilder<PlayParticleObject>& t);
};

class Rose : public PlayParticleObject, public IActivatableObject {
  ENGINE_COMPONENT(Rose)
  GAME_ACTIVATABLE()
 public:
  engine::Ref<Level> m_level;  // found at "Level" on creation

  void TweenDestroy(Player* player);
  void CreateTweenAddScoreEffect(Player* player);

  void Awake() override;
  static void Reflect(engine::TypeBuilder<Rose>& t);
};

class Key : public PlayParticleObject, public IActivatableObject {
  ENGINE_COMPONENT(Key)
  GAME_ACTIVATABLE()
 public:
  engine::Ref<Door> m_targetDoor;

  void TweenDestroy(Player* player);
  void SetTargetDoor(Door* target);

  static void Reflect(engine::TypeBuilder<Key>& t);
};

class TreasureChestKey : public PlayParticleObject, public IActivatableObject {
  ENGINE_COMPONENT(TreasureChestKey)
  GAME_ACTIVATABLE()
 public:
  void TweenDestroy(Player* player);
  static void Reflect(engine::TypeBuilder<TreasureChestKey>& t);
};

class Egg : public PlayParticleObject, public IActivatableObject {
  ENGINE_COMPONENT(Egg)
  GAME_ACTIVATABLE()
 public:
  void TweenDestroy(Player* player);
  static void Reflect(engine::TypeBuilder<Egg>& t);
};

class Steak : public PlayParticleObject, public IActivatableObject {
  ENGINE_COMPONENT(Steak)
  GAME_ACTIVATABLE()
 public:
  void TweenDestroy(Player* player);
  static void Reflect(engine::TypeBuilder<Steak>& t);
};

class Yaling : public engine::Component {
  ENGINE_COMPONENT(Yaling)
 public:
  engine::AssetRef<engine::Template> m_destroyEffectTemplate;

  void TweenDestroy();
  void CreateDestroyEffect();
  static void Reflect(engine::TypeBuilder<Yaling>& t);
};

class ItemShield : public engine::Component, public IActivatableObject {
  ENGINE_COMPONENT(ItemShield)
  GAME_ACTIVATABLE()
 public:
  void TweenDestroy();
  static void Reflect(engine::TypeBuilder<ItemShield>& t);
};

class ItemBall : public engine::Component, public IActivatableObject {
  ENGINE_COMPONENT(ItemBall)
  GAME_ACTIVATABLE()
 public:
  void DestroySelf();
  static void Reflect(engine::TypeBuilder<ItemBall>& t);
};

class ItemSkate : public engine::Component, public IActivatableObject {
  ENGINE_COMPONENT(ItemSkate)
  GAME_ACTIVATABLE()
 public:
  void DestroySelf();
  static void Reflect(engine::TypeBuilder<ItemSkate>& t);
};

}  // namespace game
