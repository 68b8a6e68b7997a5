/*
 * Lets a slab crack and burst after the player touches it. The first contact runs StartFracture,
 * which places the crack mark, shows the crack and stores its material; that stored material is
 * what makes FixedUpdate start fading. When the crack is opaque, Explosion swaps the body for its
 * fragments and schedules the object's destruction. Both steps happen once, guarded by
 * m_isFractured and m_isExploded.
 */
#include "game/objects/land_ice.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/flow/level.h"
#include "game/player/player.h"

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
  // Must match the string that Explosion passes to Invoke.
  t.Method("DestroySelf", &LandIce::DestroySelf);
}

void LandIce::Awake() {
  engine::Object* crack = m_crackObject.get();
  engine::Object* point = m_crackPointObject.get();
  if (!crack || !point || !m_bodyObject.get() || !m_fragmentsParent.get() || !m_bodyCollider.get() ||
      !crack->GetComponent<engine::MeshRenderer>() || !point->GetComponent<engine::MeshRenderer>()) {
    engine::Log::Error("{}: LandIce needs m_bodyObject, m_crackObject and m_crackPointObject (with renderers), "
                       "m_fragmentsParent and m_bodyCollider; it stays unbreakable", gameObject()->path());
    // StartFracture and Explosion test this flag, and that is what lets them use the references
    // without checking them again.
    inert_ = true;
  }
  if (point) point->SetActive(false);
  if (crack) crack->SetActive(false);
}

void LandIce::OnCollisionEnter(const engine::Collision& collision) {
  if (m_isFractured || !collision.gameObject) return;
  // The search goes up the hierarchy, so contact with a child of the player counts as well.
  if (Player* player = collision.gameObject->GetComponentInParent<Player>()) StartFracture(player->transform()->position());
}

void LandIce::StartFracture(const engine::Vector3& p) {
  if (m_isFractured || inert_) return;
  m_isFractured = true;
  m_playerPosition = p;
  engine::Object* point = m_crackPointObject.get();
  engine::Bounds b = m_bodyCollider->bounds();
  engine::Bounds c = point->GetComponent<engine::MeshRenderer>()->bounds();
  engine::Vector3 mark = point->transform().position();
  // Keeps the whole mark on the body: with x from 0 to 10 and a half width of 1, a player at 9.8
  // gives 9. For a mark wider than the body lo exceeds hi, which std::clamp does not allow, so the
  // middle is used.
  auto clamp = [](float v, float lo, float hi) { return lo <= hi ? std::clamp(v, lo, hi) : (lo + hi) * 0.5f; };
  mark.x = clamp(p.x, b.min().x + c.extents.x, b.max().x - c.extents.x);
  mark.z = clamp(p.z, b.min().z + c.extents.z, b.max().z - c.extents.z);
  point->transform().setPosition(mark);
  point->SetActive(true);
  m_crackObject->SetActive(true);
  m_crackMaterial = m_crackObject->GetComponent<engine::MeshRenderer>()->material();
  m_crackMaterial->SetColor("_Color", engine::Color{1.0f, 1.0f, 1.0f, 0.5f});
  if (Game* g = framework::App::instance ? framework::App::instance->GetGame<Game>() : nullptr)
    if (Level* level = g->currentLevel()) Level::PlayEffectAtMainCamera(level->breakAudioClip);
}

void LandIce::FixedUpdate() {
  if (m_isExploded || !m_crackMaterial) return;
  engine::Color c = m_crackMaterial->GetColor("_Color");
  if (c.a < 1.0f) {
    // From 0.5 alpha goes to 0.8 and then 1.0, and the third step explodes.
    c.a = std::min(c.a + 0.3f, 1.0f);
    m_crackMaterial->SetColor("_Color", c);
  } else {
    Explosion();
  }
}

void LandIce::Explosion() {
  if (m_isExploded || inert_) return;
  m_isExploded = true;
  m_crackObject->SetActive(false);
  m_crackPointObject->SetActive(false);
  m_bodyObject->SetActive(false);
  if (auto* rb = GetComponent<engine::Rigidbody>()) engine::Object::Destroy(rb);
  engine::Object* fragments = m_fragmentsParent.get();
  fragments->SetActive(true);
  // m_explosionPosition is optional and falls back to the object's own position.
  engine::Vector3 centre = m_explosionPosition.get() ? m_explosionPosition->position() : transform()->position();
  engine::Transform& ft = fragments->transform();
  for (int i = 0; i < ft.childCount(); ++i) {
    engine::Object* f = ft.GetChild(i)->gameObject();
    // The bodies are added here, at the break, and the force needs one to act on.
    auto* rb = f->AddComponent<engine::Rigidbody>();
    rb->AddExplosionForce(m_explosionForce, centre, m_explosionRadius);
  }
  Invoke("DestroySelf", 0.7f);
}

void LandIce::DestroySelf() { engine::Object::Destroy(gameObject()); }

}  // namespace game
