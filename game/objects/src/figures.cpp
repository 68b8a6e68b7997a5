#include "game/objects/figures.h"

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace game {

void Man::Reflect(engine::TypeBuilder<Man>& t) {
  t.Field("manType", &Man::manType)
      .Field("m_bodyCollider", &Man::m_bodyCollider)
      .Field("m_distancePlayerAttack", &Man::m_distancePlayerAttack)
      .Field("m_fallBackForceLength", &Man::m_fallBackForceLength);
  t.Method("DestroySelf", &Man::DestroySelf);
}
void Man::SetBodyColliderTrigger(bool isTrigger) {
  if (auto* c = m_bodyCollider.get()) c->setIsTrigger(isTrigger);
}
void Man::Hinder() { m_flags |= Hindering; }
void Man::FallBack() { m_flags |= Dead; }
void Man::DestroySelf() { engine::Object::Destroy(gameObject()); }
float Man::GetSignDistanceZPlayer() const { return 0.0f; }
void Man::Start() {}
void Man::FixedUpdate() {}

void Woman::Reflect(engine::TypeBuilder<Woman>& t) {
  t.Field("m_distancePlayerAttack", &Woman::m_distancePlayerAttack)
      .Field("m_distancePlayerFallback", &Woman::m_distancePlayerFallback)
      .Field("m_fallBackForceLength", &Woman::m_fallBackForceLength);
  t.Method("DestroySelf", &Woman::DestroySelf);
}
void Woman::FallBack() { m_flags |= FlagDead; }
void Woman::DestroySelf() { engine::Object::Destroy(gameObject()); }
float Woman::GetSignDistanceZPlayer() const { return 0.0f; }
void Woman::Awake() {}
void Woman::FixedUpdate() {}

}  // namespace game
