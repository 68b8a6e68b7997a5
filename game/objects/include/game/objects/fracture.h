// Breaking: the shared base of every breakable obstacle and its pre-cut copy.
//
//   FractureObject  base of Box, Hurdle, Knife, BoxingGlove, Gear, Roller, RotateStick,
//                   PendulumHammer and Door. Fracture(player) plays the level's break sound; each
//                   obstacle then throws its pre-cut copy apart and removes itself.
//   FractureEffect  the inactive pre-cut copy of an obstacle (a child of its template): fragment
//                   children, thrown apart once by Explosion, destroyed after a delay.
//   FracturePart    one fragment: kinematic with frozen rotation until thrown, then dynamic with
//                   its own gravity (mass-independent acceleration every physics step).
//
// The fragments of a template are cut once when the content loads (see fracture_mesh.h): a clone
// copies them with the template, so a break never builds geometry.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "framework/util/range.h"

namespace engine {
class MeshRenderer;
class Rigidbody;
}

namespace game {

class Level;
class Player;

class FracturePart : public engine::Component {
  ENGINE_COMPONENT(FracturePart)
 public:
  engine::Vector3 gravity{0.0f, -9.81f, 0.0f};
  engine::Ref<engine::Rigidbody> m_rigidBody;  // added on Init when missing
  float m_localScaleXOnAwake = 1.0f;
  bool m_isInited = false;

  bool isExplosioning() const { return isExplosioning_; }

  // Once: a kinematic body with frozen rotation and no engine gravity; records the x scale.
  void Init();
  // Once: frees the body, makes a mesh collider a trigger, applies the explosion force and, when
  // scaleDuration > 0, shrinks the fragment to m_localScaleXOnAwake x endLocalScaleMultiplier.
  void ApplyExplosionForce(float explosionForce, const engine::Vector3& explosionPosition, float explosionRadius,
                           float scaleDuration, float endLocalScaleMultiplier);

  void Awake() override;
  void FixedUpdate() override;
  static void Reflect(engine::TypeBuilder<FracturePart>& t);

 private:
  bool isExplosioning_ = false;
};

class FractureEffect : public engine::Component {
  ENGINE_COMPONENT(FractureEffect)
 public:
  framework::RangeFloat explosionRadiusRange{3.0f, 10.0f};
  framework::RangeFloat explosionForceRange{100.0f, 300.0f};
  engine::Ref<engine::Transform> explosionCenterTransform;  // empty: the effect's own object
  engine::Vector3 explosionCenterOffset{0.0f, -0.5f, 0.0f};
  std::vector<engine::Ref<FracturePart>> m_parts;            // gathered once by Init
  // Pre-cutting (done once, when the template or scene that holds the effect loads): the meshes
  // of these renderers are cut into m_cutPieces fragment children (FracturePart + renderer +
  // mesh collider). 0 pieces: the fragments are the children the file lists.
  std::vector<engine::Ref<engine::MeshRenderer>> m_cutSources;
  int m_cutPieces = 0;
  int m_cutSeed = 1;
  std::vector<int> m_explosionLittleUsedIndices;
  bool m_isInited = false;

  bool isExplosioning() const { return isExplosioning_; }

  // Once: activates the effect, moves it under `parent` (world pose kept) when given, throws
  // every fragment and destroys the effect after destroySelfDuration seconds.
  void Explosion(engine::Transform* parent, float destroySelfDuration, float scaleDuration,
                 float fragmentEndLocalScaleMultiplier);
  // Throws 2 or 3 fragments not thrown before; they vanish 3 s later, the effect with the last.
  void ExplosionLittle(engine::Transform* parent);
  void Init();
  void DestroySelf();

  // Cuts the sources when the file loads (not when cloned: a clone copies the fragments).
  bool OnValidate() override;
  static void Reflect(engine::TypeBuilder<FractureEffect>& t);

 private:
  bool isExplosioning_ = false;
};

// Pre-cuts the meshes of m_sources into plain fragment children (renderer + mesh collider, no
// FracturePart) of its own object when the file loads: for sets that their owner throws itself
// (the ice land's fragments).
class FragmentCutter : public engine::Component {
  ENGINE_COMPONENT(FragmentCutter)
 public:
  std::vector<engine::Ref<engine::MeshRenderer>> m_sources;
  int m_pieces = 8;
  int m_seed = 1;

  bool OnValidate() override;
  static void Reflect(engine::TypeBuilder<FragmentCutter>& t);
};

class FractureObject : public engine::Component {
  ENGINE_COMPONENT(FractureObject)
 public:
  engine::Ref<FractureEffect> m_fractureEffect;
  engine::Ref<Level> m_level;  // found at "Level" on first use

  // Plays the level's break sound at the main camera. Obstacles override it to also throw their
  // pre-cut copy apart and destroy themselves; `player` may be null (a showroom button).
  virtual void Fracture(Player* player);

  static void Reflect(engine::TypeBuilder<FractureObject>& t);

 protected:
  // Explosion(parent of this object, 3, -1, 0.1) on `effect`.
  void ExplodeEffect(FractureEffect* effect);
  // Logs once, with the object's path, that a referenced child is missing; returns false.
  bool Require(bool present, const char* what);

 private:
  bool missingLogged_ = false;
};

}  // namespace game
