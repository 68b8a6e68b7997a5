#include "game/objects/fracture.h"

#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"

namespace game {

// -- FracturePart ------------------------------------------------------------------------------
void FracturePart::Reflect(engine::TypeBuilder<FracturePart>& t) {
  t.Field("gravity", &FracturePart::gravity).Field("m_rigidBody", &FracturePart::m_rigidBody);
}

void FracturePart::Awake() { Init(); }
void FracturePart::Init() { m_isInited = true; }
void FracturePart::ApplyExplosionForce(float, const engine::Vector3&, float, float, float) { isExplosioning_ = true; }
void FracturePart::FixedUpdate() {}

// -- FractureEffect ----------------------------------------------------------------------------
void FractureEffect::Reflect(engine::TypeBuilder<FractureEffect>& t) {
  t.Field("explosionRadiusRange", &FractureEffect::explosionRadiusRange)
      .Field("explosionForceRange", &FractureEffect::explosionForceRange)
      .Field("explosionCenterTransform", &FractureEffect::explosionCenterTransform)
      .Field("explosionCenterOffset", &FractureEffect::explosionCenterOffset)
      .Field("m_cutSources", &FractureEffect::m_cutSources)
      .Field("m_cutPieces", &FractureEffect::m_cutPieces)
      .Field("m_cutSeed", &FractureEffect::m_cutSeed);
  t.Method("DestroySelf", &FractureEffect::DestroySelf);
}

void FractureEffect::Explosion(engine::Transform*, float, float, float) { isExplosioning_ = true; }
void FractureEffect::ExplosionLittle(engine::Transform*) {}
void FractureEffect::Init() { m_isInited = true; }
bool FractureEffect::OnValidate() { return true; }
void FractureEffect::DestroySelf() { engine::Object::Destroy(gameObject()); }

// -- FractureObject ----------------------------------------------------------------------------
void FractureObject::Reflect(engine::TypeBuilder<FractureObject>& t) {
  t.Field("m_fractureEffect", &FractureObject::m_fractureEffect);
}

void FractureObject::Fracture(Player*) {}
void FractureObject::ExplodeEffect(FractureEffect*) {}

bool FractureObject::Require(bool present, const char* what) {
  if (present) return true;
  if (!missingLogged_) {
    missingLogged_ = true;
    engine::Log::Error("{}: {} is missing in the template; the object stays inert", gameObject()->path(), what);
  }
  return false;
}

}  // namespace game
