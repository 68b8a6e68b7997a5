// Land pieces: the common track description (Land) and its special kinds, the springs that launch
// the character onto raised and ice lands, and the background that follows the character.
//
// A land carries its kind, a start marker (put on the previous land's end marker by the builder),
// an end marker (whose world pose places the next land, spring or end area) and a track path, the
// running line from start to end that the character follows. A land has no behaviour of its own;
// the shapes (meshes, colliders, marker and path positions) are the templates'.
//
// Sections: Land · LandC_2 · ParallelBars · SlideWay · SpringBed · Spring · BgBuild.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "game/generation/activatable.h"
#include "game/generation/types.h"

namespace engine {
class SmoothPath;
class Animator;
}  // namespace engine

namespace game {

class Player;

// -- Land ---------------------------------------------------------------------------------------
class Land : public engine::Component {
  ENGINE_COMPONENT(Land)
 public:
  LandType m_landType = LandType::A;        // exactly one bit
  engine::Ref<engine::Transform> m_start;   // only its position matters
  engine::Ref<engine::Transform> m_end;     // position and rotation place what follows
  engine::Ref<engine::SmoothPath> m_trackPath;

  static void Reflect(engine::TypeBuilder<Land>& t);
  bool OnValidate() override;

  LandType landType() const { return m_landType; }
  engine::SmoothPath* trackPath() const;
  engine::Transform* start() const { return m_start.get(); }
  engine::Transform* end() const { return m_end.get(); }
};

// -- LandC_2: a narrow land with two running lines that split and join --------------------------
class LandC_2 : public Land {
  ENGINE_COMPONENT(LandC_2)
 public:
  engine::Ref<engine::SmoothPath> m_trackPath2;

  static void Reflect(engine::TypeBuilder<LandC_2>& t);
  engine::SmoothPath* trackPath2() const;
};

// -- ParallelBars: two bars the character slides along, hanging by its arms --------------------
class ParallelBars : public Land {
  ENGINE_COMPONENT(ParallelBars)
 public:
  static constexpr float DefaultLocalDistanceX = 0.6f;  // half the bar spacing at scale 1

  engine::Ref<engine::Transform> m_leftSection;
  engine::Ref<engine::Transform> m_rightSection;
  float m_distanceScaleX = 1;
  float m_length = 0;  // world Z from start marker to end marker (Init)
  float m_width = 0;   // world X between the bars (SetDistanceScaleX)
  bool m_inited = false;

  static void Reflect(engine::TypeBuilder<ParallelBars>& t);
  void Awake() override;

  // Once only: applies the spread and measures the length.
  void Init();
  // Puts the bars at local X -/+ 0.6 * value (Y and Z kept) and measures the width.
  void SetDistanceScaleX(float value);

  float width() const { return m_width; }
  float length() const { return m_length; }
  float distanceScaleX() const { return m_distanceScaleX; }
  engine::Transform* leftSection() const { return m_leftSection.get(); }
  engine::Transform* rightSection() const { return m_rightSection.get(); }
  float minX() const;  // own world X - width / 2
  float maxX() const;  // own world X + width / 2
};

// -- SlideWay: a chute the character slides down; its side rails show only while sliding -------
class SlideWay : public Land {
  ENGINE_COMPONENT(SlideWay)
 public:
  engine::Ref<engine::Object> m_edges;

  static void Reflect(engine::TypeBuilder<SlideWay>& t);
  void Awake() override;
  void SetActiveEdges(bool value);
};

// -- SpringBed: a trampoline; Regenerate clones it into a rising zig-zag row -------------------
class SpringBed : public Land {
  ENGINE_COMPONENT(SpringBed)
 public:
  float m_velocityUp = 10.5f;
  int32_t m_regenerateCount = 5;
  engine::Vector3 m_regenerateSpacing{1.5f, 1, 4};  // X: max sideways offset; Y, Z: rise and advance
  std::vector<engine::Ref<engine::Object>> m_regenerateInstances;
  engine::Ref<engine::Animator> m_animator;  // the own animator when not set

  static void Reflect(engine::TypeBuilder<SpringBed>& t);
  void Awake() override;

  float velocityUp() const { return m_velocityUp; }
  void PlaySpringAnimation();
  // Clears the previous row, then clones this bed m_regenerateCount times, each spacing.y higher
  // and spacing.z further, alternating right (even) and left (odd) by 20-100 % of spacing.x.
  // The clones are placed in the hierarchy right after this bed, in order.
  std::vector<SpringBed*> Regenerate();
  // Destroys the extra beds at once, last first.
  void Clear();
};

// -- Spring: launches the character onto a raised land or an ice land --------------------------
class Spring : public engine::Component, public IActivatableObject {
  ENGINE_COMPONENT(Spring)
 public:
  GAME_ACTIVATABLE()
  float m_velocityUp = 8;
  engine::Ref<engine::Transform> m_topPoint;
  engine::Ref<engine::Animator> m_animator;  // the own animator when not set

  static void Reflect(engine::TypeBuilder<Spring>& t);
  void Awake() override;

  void Play();
  engine::Vector3 topPointPosition() const;
  float velocityUp() const { return m_velocityUp; }
};

// -- BgBuild: the background, following the character on the ground plane ----------------------
class BgBuild : public engine::Component {
  ENGINE_COMPONENT(BgBuild)
 public:
  engine::Ref<Player> player;  // set by the level builder

  static void Reflect(engine::TypeBuilder<BgBuild>& t);
  void Start() override;
  void FixedUpdate() override;

 private:
  engine::Ref<engine::Transform> m_transform;
};

}  // namespace game
