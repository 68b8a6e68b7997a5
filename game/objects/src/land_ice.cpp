#include "game/objects/land_ice.h"

#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/render/material.h"

namespace game {

void LandIce::Reflect(engine::TypeBuilder<LandIce>& t) {
  t.Base<Land>();
  t.Field("m_explosionForce", &LandIce::m_explosionForce)
      .Field("m_explosionRadius", &LandIce::m_explosionRadius)
      .Field("m_explosionPosition", &LandIce::m_explosionPosition)
      .Field("m_bodyObject", &LandIce::m_bodyObject)
      .Field("m_crackObject", &LandIce::m_crackObject)
      .Field("m_crackPointObject", &LandIce::m_crackPointObject)
      .Field("m_fragmentsParent", &LandIce::m_fragmentsParent)
      .Field("m_bodyCollider", &LandIce::m_bodyCollider);
  t.Method("DestroySelf", &LandIce::DestroySelf);
}

void LandIce::StartFracture(const engine::Vector3& playerPosition) {
  if (m_isFractured) return;
  m_isFractured = true;
  m_playerPosition = playerPosition;
}
void LandIce::Explosion() { m_isExploded = true; }
void LandIce::DestroySelf() { engine::Object::Destroy(gameObject()); }
void LandIce::Awake() {}
void LandIce::FixedUpdate() {}
void LandIce::OnCollisionEnter(const engine::Collision&) {}

}  // namespace game
