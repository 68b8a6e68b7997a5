/*
 * Breaks objects into flying fragments that were made beforehand. FractureEffect and
 * FragmentCutter cut their source renderers during validation unless the fragments are already
 * there. Each FracturePart keeps its body frozen until FractureEffect throws it, either with all
 * the others in Explosion or in small groups through ExplosionLittle. FractureObject is the
 * breakable's side: it plays the break sound and hands its effect to the breakable's own parent.
 */
#include "game/objects/fracture.h"

#include <algorithm>

#include "engine/core/frame_profile.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "framework/util/random_util.h"
#include "game/flow/level.h"
#include "game/objects/fracture_mesh.h"

namespace game {

// -- FracturePart ------------------------------------------------------------------------------
void FracturePart::Reflect(engine::TypeBuilder<FracturePart>& t) {
  t.Field("gravity", &FracturePart::gravity).Field("m_rigidBody", &FracturePart::m_rigidBody);
}

void FracturePart::Awake() { Init(); }

// Uses the assigned body, else one on the object, else adds one, and then freezes it. The guard
// matters because both Awake and ApplyExplosionForce come here: a second pass would freeze a
// fragment already in flight.
void FracturePart::Init() {
  if (m_isInited) return;
  m_isInited = true;
  engine::Rigidbody* rb = m_rigidBody.get();
  if (!rb) rb = GetComponent<engine::Rigidbody>();
  if (!rb) rb = gameObject()->AddComponent<engine::Rigidbody>();
  m_rigidBody = rb;
  rb->setConstraints(engine::RigidbodyConstraints::FreezeRotation);
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
  // The shrink target is worked out from this x scale, so the fragments are expected to be scaled
  // evenly.
  m_localScaleXOnAwake = transform()->localScale().x;
}

// Throws the fragment once; later calls are ignored, whatever their force.
void FracturePart::ApplyExplosionForce(float explosionForce, const engine::Vector3& explosionPosition,
                                       float explosionRadius, float scaleDuration, float endLocalScaleMultiplier) {
  if (isExplosioning_) return;
  isExplosioning_ = true;
  // Has to come before the body is released, in case Awake has not run yet; Init would otherwise
  // freeze it again afterwards.
  Init();
  engine::Rigidbody* rb = m_rigidBody.get();
  // Thrown fragments pass through everything (mesh or box collider alike).
  if (auto* c = GetComponent<engine::Collider>()) c->setIsTrigger(true);
  // Released before the force is added, since a kinematic body does not react to forces.
  if (rb) {
    rb->setConstraints(engine::RigidbodyConstraints::None);
    rb->setIsKinematic(false);
    rb->AddExplosionForce(explosionForce, explosionPosition, explosionRadius);
  }
  // A duration of zero or less keeps the size. With a starting scale of 2 and a multiplier of 0.1
  // the fragment shrinks to 0.2.
  if (scaleDuration > 0)
    engine::Tween::Scale(transform(), m_localScaleXOnAwake * endLocalScaleMultiplier, scaleDuration);
}

void FracturePart::FixedUpdate() {
  if (!isExplosioning_) return;
  // Stands in for the body's own gravity, which Init turned off. As an acceleration it pulls large
  // and small fragments alike.
  if (engine::Rigidbody* rb = m_rigidBody.get()) rb->AddForce(gravity, engine::ForceMode::Acceleration);
}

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

// Returns true on every path: a failed cut is logged but does not fail validation. A piece count
// of zero or less means nothing is to be cut here.
bool FractureEffect::OnValidate() {
  if (m_cutPieces <= 0) return true;
  std::vector<FracturePart*> existing;
  gameObject()->GetComponentsInChildren<FracturePart>(existing, true);
  if (!existing.empty()) return true;  // a clone: the fragments came with it
  std::vector<engine::MeshRenderer*> sources;
  for (auto& r : m_cutSources)
    if (r.get()) sources.push_back(r.get());
  if (sources.empty()) {
    engine::Log::Error("{}: FractureEffect has no renderer to cut (m_cutSources)", gameObject()->path());
    return true;
  }
  if (CutIntoFragments(gameObject(), sources, m_cutPieces, m_cutSeed, true) == 0)
    engine::Log::Error("{}: FractureEffect: cutting the sources gave no fragment", gameObject()->path());
  return true;
}

// Takes the list of fragments once. ExplosionLittle remembers used fragments by their index in
// m_parts, so the list must not be rebuilt or reordered later.
void FractureEffect::Init() {
  if (m_isInited) return;
  m_isInited = true;
  std::vector<FracturePart*> parts;
  gameObject()->GetComponentsInChildren<FracturePart>(parts, true);
  m_parts.clear();
  for (FracturePart* p : parts) m_parts.emplace_back(p);
}

void FractureEffect::Explosion(engine::Transform* parent, float destroySelfDuration, float scaleDuration,
                               float fragmentEndLocalScaleMultiplier) {
  if (isExplosioning_) return;
  isExplosioning_ = true;
  gameObject()->SetActive(true);
  Init();
  // Moving to the given parent with the world pose kept lets the fragments fly on when the broken
  // object is hidden or destroyed.
  if (parent) transform()->SetParent(parent, true);
  engine::Transform* centreT = explosionCenterTransform.get() ? explosionCenterTransform.get() : transform();
  // The offset is added in world axes and does not turn with the centre transform.
  engine::Vector3 centre = centreT->position() + explosionCenterOffset;
  for (auto& ref : m_parts) {
    FracturePart* p = ref.get();
    if (!p) continue;
    float force = engine::Random::Range(explosionForceRange.min, explosionForceRange.max);
    float radius = engine::Random::Range(explosionRadiusRange.min, explosionRadiusRange.max);
    // Fragments already thrown by ExplosionLittle ignore this call and keep their flight.
    p->ApplyExplosionForce(force, centre, radius, scaleDuration, fragmentEndLocalScaleMultiplier);
  }
  Invoke("DestroySelf", destroySelfDuration);
}

namespace {
// The list is taken by value because the coroutine goes on after ExplosionLittle has returned; a
// reference would dangle. Refs are checked again after the wait, as a fragment may be gone by
// then.
engine::Routine HideLittleBurst(FractureEffect* effect, std::vector<engine::Ref<FracturePart>> thrown) {
  co_await engine::WaitForSeconds(3.0f);
  for (auto& p : thrown)
    if (FracturePart* part = p.get()) part->gameObject()->SetActive(false);
  bool anyActive = false;
  // Looks at all the fragments, not just this burst's, so those still waiting or thrown by a later
  // burst keep the effect alive. The burst that hides the last one destroys it.
  for (auto& p : effect->m_parts)
    if (FracturePart* part = p.get(); part && part->gameObject()->activeSelf()) anyActive = true;
  if (!anyActive) effect->DestroySelf();
}
}  // namespace

// Throws a few fragments that no earlier call has used. Unlike Explosion it can be called
// repeatedly, and does nothing more than activate and reparent once all are used.
void FractureEffect::ExplosionLittle(engine::Transform* parent) {
  Init();
  gameObject()->SetActive(true);
  if (parent) transform()->SetParent(parent, true);
  std::vector<int> candidates;
  for (int i = 0; i < static_cast<int>(m_parts.size()); ++i)
    if (std::find(m_explosionLittleUsedIndices.begin(), m_explosionLittleUsedIndices.end(), i) ==
        m_explosionLittleUsedIndices.end())
      candidates.push_back(i);
  if (candidates.empty()) return;
  int n = engine::Random::Range(2, 4);
  // The count is capped by what is left: with one candidate and n at 2, one is thrown.
  std::vector<int> picks =
      framework::RandomUtil::GetRandomUniqueIntList(0, static_cast<int>(candidates.size()), std::min<int>(n, candidates.size()));
  std::vector<engine::Ref<FracturePart>> thrown;
  engine::Vector3 centre = transform()->position();
  for (int k : picks) {
    // Picks are positions in candidates, not in m_parts. With six parts and 1 and 4 used,
    // candidates are 0, 2, 3, 5, and pick 2 means part 3.
    int index = candidates[k];
    FracturePart* p = m_parts[index].get();
    // Marked before the null check, so a fragment that no longer exists is not drawn again.
    m_explosionLittleUsedIndices.push_back(index);
    if (!p) continue;
    float force = engine::Random::Range(explosionForceRange.min, explosionForceRange.max);
    float radius = engine::Random::Range(explosionRadiusRange.min, explosionRadiusRange.max);
    p->ApplyExplosionForce(force, centre, radius, -1.0f, 1.0f);
    thrown.emplace_back(p);
  }
  StartCoroutine(HideLittleBurst(this, std::move(thrown)));
}

void FractureEffect::DestroySelf() { engine::Object::Destroy(gameObject()); }

// -- FragmentCutter ----------------------------------------------------------------------------
void FragmentCutter::Reflect(engine::TypeBuilder<FragmentCutter>& t) {
  t.Field("m_sources", &FragmentCutter::m_sources).Field("m_pieces", &FragmentCutter::m_pieces).Field("m_seed", &FragmentCutter::m_seed);
}

bool FragmentCutter::OnValidate() {
  // Any child counts as a fragment already made, so an object that is still to be cut must have no
  // children of its own.
  if (m_pieces <= 0 || gameObject()->transform().childCount() > 0) return true;  // a clone has them
  std::vector<engine::MeshRenderer*> sources;
  for (auto& r : m_sources)
    if (r.get()) sources.push_back(r.get());
  // Passing false leaves out the FracturePart: these fragments have no throwing behaviour of their
  // own.
  if (sources.empty() || CutIntoFragments(gameObject(), sources, m_pieces, m_seed, false) == 0)
    engine::Log::Error("{}: FragmentCutter made no fragment (m_sources)", gameObject()->path());
  return true;
}

// -- FractureObject ----------------------------------------------------------------------------
void FractureObject::Reflect(engine::TypeBuilder<FractureObject>& t) {
  t.Field("m_fractureEffect", &FractureObject::m_fractureEffect);
}

void FractureObject::Fracture(Player*) {
  engine::FrameMark("fracture");
  // Looked up on the first break and then kept; while no level is found each break tries again and
  // stays silent.
  if (!m_level.get()) {
    if (engine::Object* o = engine::Object::Find("Level")) m_level = o->GetComponent<Level>();
  }
  if (Level* level = m_level.get()) Level::PlayEffectAtMainCamera(level->breakAudioClip);
}

void FractureObject::ExplodeEffect(FractureEffect* effect) {
  if (!effect) return;
  engine::Transform* parent = transform()->parent();
  // The effect goes to this object's parent, so it does not vanish with the object. The fragments
  // last 3 seconds; the duration of -1 turns shrinking off, so the 0.1 does not come into play.
  effect->Explosion(parent, 3.0f, -1.0f, 0.1f);
}

// Hands back `present` so that callers can test and report in one step. One flag covers all names,
// so only the first missing piece is logged, even when checked every physics step.
bool FractureObject::Require(bool present, const char* what) {
  if (present) return true;
  if (!missingLogged_) {
    missingLogged_ = true;
    engine::Log::Error("{}: {} is missing in the template; the object stays inert", gameObject()->path(), what);
  }
  return false;
}

}  // namespace game
