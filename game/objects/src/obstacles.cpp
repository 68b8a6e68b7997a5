#include "game/objects/obstacles.h"

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "framework/components/simple_pendulum.h"

namespace game {

int PendulumHammer::s_randomSign = 1;

void Box::Reflect(engine::TypeBuilder<Box>& t) {
  t.Base<FractureObject>();
  t.Field("m_crossVelocityUp", &Box::m_crossVelocityUp).Field("m_collider", &Box::m_collider);
}
engine::Bounds Box::bounds() const {
  if (auto* c = m_collider.get()) return c->bounds();
  return engine::Bounds(transform()->position(), engine::Vector3{0.0f});
}
void Box::Start() {}
void Box::FixedUpdate() {}
void Box::Fracture(Player* player) { FractureObject::Fracture(player); }

void Hurdle::Reflect(engine::TypeBuilder<Hurdle>& t) {
  t.Base<FractureObject>();
  t.Field("m_distancePlayerCross", &Hurdle::m_distancePlayerCross)
      .Field("m_crossVelocityUp", &Hurdle::m_crossVelocityUp)
      .Field("m_collider", &Hurdle::m_collider);
}
engine::Bounds Hurdle::bounds() const {
  if (auto* c = m_collider.get()) return c->bounds();
  return engine::Bounds(transform()->position(), engine::Vector3{0.0f});
}
float Hurdle::GetSignDistanceZPlayer() const { return 0.0f; }
void Hurdle::Start() {}
void Hurdle::FixedUpdate() {}
void Hurdle::Fracture(Player* player) { FractureObject::Fracture(player); }

void Knife::Reflect(engine::TypeBuilder<Knife>& t) {
  t.Base<FractureObject>();
  t.Field("m_bladeTransform", &Knife::m_bladeTransform);
}
bool Knife::isPowerful() const { return false; }
void Knife::Start() {}
void Knife::FixedUpdate() {}
void Knife::Fracture(Player* player) { FractureObject::Fracture(player); }

void BoxingGlove::Reflect(engine::TypeBuilder<BoxingGlove>& t) { t.Base<FractureObject>(); }
bool BoxingGlove::isPowerful() const { return false; }
void BoxingGlove::Start() {}
void BoxingGlove::FixedUpdate() {}
void BoxingGlove::Fracture(Player* player) { FractureObject::Fracture(player); }

void Gear::Reflect(engine::TypeBuilder<Gear>& t) {
  t.Base<FractureObject>();
  t.Field("moveDistanceLocal", &Gear::moveDistanceLocal)
      .Field("m_startupDistanceZPlayer", &Gear::m_startupDistanceZPlayer)
      .Field("m_gearType", &Gear::m_gearType)
      .Field("m_meshCollider", &Gear::m_meshCollider)
      .Field("m_groupID", &Gear::m_groupID);
}
void Gear::SetTargetIndex(int value) {
  int last = static_cast<int>(m_localPath.size()) - 1;
  m_targetIndex = value < 0 ? 0 : (value > last ? (last < 0 ? 0 : last) : value);
}
void Gear::Init() { m_isInited = true; }
float Gear::GetSignDistanceZPlayer() const { return 0.0f; }
void Gear::FixedUpdate() {}
void Gear::Fracture(Player* player) { FractureObject::Fracture(player); }

void Roller::Reflect(engine::TypeBuilder<Roller>& t) {
  t.Base<FractureObject>();
  t.Field("m_initPosition", &Roller::m_initPosition).Field("m_min", &Roller::m_min).Field("m_max", &Roller::m_max);
}
int Roller::initPositionDirection() { return initPositionDirection_; }
void Roller::DecideInitPosition() { decided_ = true; }
void Roller::UpdateWithAngle() {}
void Roller::Start() {}
void Roller::FixedUpdate() {}
void Roller::Fracture(Player* player) { FractureObject::Fracture(player); }

void RotateStick::Reflect(engine::TypeBuilder<RotateStick>& t) {
  t.Base<FractureObject>();
  t.Field("m_angularVelocityY", &RotateStick::m_angularVelocityY);
}
void RotateStick::FixedUpdate() {}
void RotateStick::Fracture(Player* player) { FractureObject::Fracture(player); }

void PendulumHammer::Reflect(engine::TypeBuilder<PendulumHammer>& t) {
  t.Base<FractureObject>();
  t.Field("m_target", &PendulumHammer::m_target);
}
void PendulumHammer::Awake() {}
void PendulumHammer::Fracture(Player* player) { FractureObject::Fracture(player); }

void Door::Reflect(engine::TypeBuilder<Door>& t) {
  t.Base<FractureObject>();
  t.Field("m_fractureEffect2", &Door::m_fractureEffect2);
}
void Door::Open() { m_isOpend = true; }
void Door::Start() {}
void Door::Fracture(Player* player) { FractureObject::Fracture(player); }

}  // namespace game
