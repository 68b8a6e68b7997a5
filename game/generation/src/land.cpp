/*
 * Implements the kinds of track piece and the two helpers around them, springs and the moving
 * background. The level builder chains pieces by their start and end markers, so those markers
 * carry the track's geometry, while each kind adds its own setup: bars space their two sections,
 * slides hide their edges, and spring beds clone themselves into a row. Animated pieces wake with
 * their animator stopped and start when told to.
 */
#include "game/generation/land.h"

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/camrig/path.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/player/player.h"

namespace game {

// -- Land ---------------------------------------------------------------------------------------

void Land::Reflect(engine::TypeBuilder<Land>& t) {
  t.Field("m_landType", &Land::m_landType)
      .Field("m_start", &Land::m_start)
      .Field("m_end", &Land::m_end)
      .Field("m_trackPath", &Land::m_trackPath);
}

engine::SmoothPath* Land::trackPath() const { return m_trackPath.get(); }

bool Land::OnValidate() {
  int bits = static_cast<int>(m_landType);
  // Clearing the lowest set bit must leave nothing: 8 & 7 is 0 and passes, while 12 & 11 is 8, a
  // mix of two kinds, and is refused.
  if (bits == 0 || (bits & (bits - 1)) != 0) {
    engine::Log::Error("Land \"{}\": m_landType must be exactly one kind, not {}", name(), bits);
    return false;
  }
  return true;
}

// -- LandC_2 ------------------------------------------------------------------------------------

void LandC_2::Reflect(engine::TypeBuilder<LandC_2>& t) {
  t.Base<Land>();
  t.Field("m_trackPath2", &LandC_2::m_trackPath2);
}

engine::SmoothPath* LandC_2::trackPath2() const { return m_trackPath2.get(); }

// -- ParallelBars -------------------------------------------------------------------------------

void ParallelBars::Reflect(engine::TypeBuilder<ParallelBars>& t) {
  t.Base<Land>();
  t.Field("m_leftSection", &ParallelBars::m_leftSection)
      .Field("m_rightSection", &ParallelBars::m_rightSection)
      .Field("m_distanceScaleX", &ParallelBars::m_distanceScaleX);
}

void ParallelBars::Awake() { Init(); }

// Runs once. The length is taken along Z between the markers; if one is missing, m_length keeps
// its previous value.
void ParallelBars::Init() {
  if (m_inited) return;
  m_inited = true;
  SetDistanceScaleX(m_distanceScaleX);
  if (start() && end()) m_length = end()->position().z - start()->position().z;
}

// Places the two sections mirror-wise around the local centre, keeping their height and depth. The
// width is then measured between their world positions, so it must follow the moves and includes
// the scale of the parents.
void ParallelBars::SetDistanceScaleX(float value) {
  m_distanceScaleX = value;
  engine::Transform* l = m_leftSection.get();
  engine::Transform* r = m_rightSection.get();
  if (l) {
    engine::Vector3 p = l->localPosition();
    l->setLocalPosition({-DefaultLocalDistanceX * value, p.y, p.z});
  }
  if (r) {
    engine::Vector3 p = r->localPosition();
    r->setLocalPosition({DefaultLocalDistanceX * value, p.y, p.z});
  }
  if (l && r) m_width = std::fabs(r->position().x - l->position().x);
}

// Limits in world X around the piece's own position: a width of 4 centred at x 1 gives -1 to 3.
float ParallelBars::minX() const { return transform()->position().x - m_width * 0.5f; }
float ParallelBars::maxX() const { return transform()->position().x + m_width * 0.5f; }

// -- SlideWay -----------------------------------------------------------------------------------

void SlideWay::Reflect(engine::TypeBuilder<SlideWay>& t) {
  t.Base<Land>();
  t.Field("m_edges", &SlideWay::m_edges);
}

// The edges stay hidden until something calls SetActiveEdges(true).
void SlideWay::Awake() { SetActiveEdges(false); }

void SlideWay::SetActiveEdges(bool value) {
  if (engine::Object* e = m_edges.get()) e->SetActive(value);
}

// -- SpringBed ----------------------------------------------------------------------------------

void SpringBed::Reflect(engine::TypeBuilder<SpringBed>& t) {
  t.Base<Land>();
  t.Field("m_velocityUp", &SpringBed::m_velocityUp)
      .Field("m_regenerateCount", &SpringBed::m_regenerateCount)
      .Field("m_regenerateSpacing", &SpringBed::m_regenerateSpacing)
      .Field("m_animator", &SpringBed::m_animator);
}

void SpringBed::Awake() {
  if (!m_animator) m_animator = GetComponent<engine::Animator>();
  // Speed 0 holds the animation still until PlaySpringAnimation.
  if (engine::Animator* a = m_animator.get()) a->setSpeed(0);
}

void SpringBed::PlaySpringAnimation() {
  engine::Animator* a = m_animator.get();
  if (!a) return;
  a->setSpeed(1);
  // Restarts the state from its beginning, so a second bounce plays in full even if the first has
  // not finished.
  a->Play("SpringBed", 0, 0);
}

// Replaces the row of extra beds and returns the new ones in track order. Height and depth add up
// from bed to bed, while x is taken from this bed each time, giving a zigzag. With this bed at the
// origin and spacing (2, 1, 5), the first clone lies at x 0.4 to 2, y 1, z 5 and the second at x
// -2 to -0.4, y 2, z 10.
std::vector<SpringBed*> SpringBed::Regenerate() {
  Clear();
  std::vector<SpringBed*> result;
  std::vector<engine::Ref<engine::Object>> instances;
  engine::Vector3 p = transform()->position();
  float y = p.y, z = p.z;
  engine::Transform* parent = transform()->parent();
  engine::Transform* after = transform();
  for (int i = 0; i < m_regenerateCount; ++i) {
    engine::InstantiateParams params;
    params.parent = parent;
    params.scene = gameObject()->scene();
    engine::Object* clone = engine::Object::Instantiate(*gameObject(), params);
    if (!clone) break;
    float s = engine::Random::Range(0.2f * m_regenerateSpacing.x, m_regenerateSpacing.x);
    y += m_regenerateSpacing.y;
    z += m_regenerateSpacing.z;
    clone->transform().setPosition({i % 2 == 0 ? p.x + s : p.x - s, y, z});
    // Each clone goes right behind the one before it, so the sibling order matches the track
    // order.
    if (parent) clone->transform().SetSiblingIndex(after->GetSiblingIndex() + 1);
    after = &clone->transform();
    instances.emplace_back(clone);
    if (SpringBed* bed = clone->GetComponent<SpringBed>()) result.push_back(bed);
  }
  m_regenerateInstances = std::move(instances);
  return result;
}

// Removes the clones at once, newest first, so that Regenerate does not build beside old ones.
void SpringBed::Clear() {
  for (auto it = m_regenerateInstances.rbegin(); it != m_regenerateInstances.rend(); ++it)
    if (engine::Object* o = it->get()) engine::Object::DestroyImmediate(o);
  m_regenerateInstances.clear();
}

// -- Spring -------------------------------------------------------------------------------------

void Spring::Reflect(engine::TypeBuilder<Spring>& t) {
  t.Field("m_velocityUp", &Spring::m_velocityUp)
      .Field("m_topPoint", &Spring::m_topPoint)
      .Field("m_animator", &Spring::m_animator);
}

void Spring::Awake() {
  if (!m_animator) m_animator = GetComponent<engine::Animator>();
  if (engine::Animator* a = m_animator.get()) a->setSpeed(0);
}

void Spring::Play() {
  // Lets the animation run on from where it stands, without rewinding.
  if (engine::Animator* a = m_animator.get()) a->setSpeed(1);
}

engine::Vector3 Spring::topPointPosition() const {
  engine::Transform* t = m_topPoint.get();
  return t ? t->position() : transform()->position();
}

// -- BgBuild ------------------------------------------------------------------------------------

void BgBuild::Reflect(engine::TypeBuilder<BgBuild>&) {}

void BgBuild::Start() { m_transform = transform(); }

// Keeps the background under the character in x and z at its own height. Without a character it
// stays where it was placed.
void BgBuild::FixedUpdate() {
  Player* p = player.get();
  engine::Transform* self = m_transform.get();
  if (!p || !self) return;
  engine::Vector3 pp = p->transform()->position();
  self->setPosition({pp.x, self->position().y, pp.z});
}

}  // namespace game
