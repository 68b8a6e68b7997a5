// LandIce: the land piece of kind Ice. A sheet of ice that cracks the moment the character
// touches it and shatters on the third physics step after, so that the character breaks through
// onto the land the builder put 8 units below it. Only a collision with an object that has a
// Player among its parents cracks it.
//
// Intact -> cracked (first contact: impact mark placed fully on the ice, crack overlay at alpha
// 0.5, break sound) -> exploded (alpha reached 1: fragments thrown) -> destroyed 0.7 s later.
#pragma once

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "game/generation/land.h"

namespace engine {
class Material;
class MeshCollider;
}  // namespace engine

namespace game {

class LandIce : public Land {
  ENGINE_COMPONENT(LandIce)
 public:
  float m_explosionForce = 300.0f;
  float m_explosionRadius = 5.0f;
  engine::Ref<engine::Transform> m_explosionPosition;
  engine::Ref<engine::Object> m_bodyObject;
  engine::Ref<engine::Object> m_crackObject;       // renderer with a "_Color" material property
  engine::Ref<engine::Object> m_crackPointObject;  // the impact mark
  engine::Ref<engine::Object> m_fragmentsParent;   // inactive; its children are the fragments
  engine::Ref<engine::MeshCollider> m_bodyCollider;
  engine::Vector3 m_playerPosition{0.0f};
  bool m_isFractured = false;
  bool m_isExploded = false;
  engine::Material* m_crackMaterial = nullptr;  // the overlay renderer's own instance once cracking

  bool isFractured() const { return m_isFractured; }
  bool isExploded() const { return m_isExploded; }

  // Once: cracks the ice where the character touched it.
  void StartFracture(const engine::Vector3& playerPosition);
  // Once: hides the intact ice and throws the fragments; the land goes 0.7 s later.
  void Explosion();
  void DestroySelf();

  void Awake() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  static void Reflect(engine::TypeBuilder<LandIce>& t);

 private:
  bool inert_ = false;
};

}  // namespace game
