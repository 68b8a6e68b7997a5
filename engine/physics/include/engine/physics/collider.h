// Colliders: box, sphere, capsule and mesh shapes on an object.
//
// Rules (the engine's physics behaviour):
//   - A collider takes part in the world while its component is enabled and its object is active
//     in the hierarchy; disabling or deactivating removes it silently (no exit calls).
//   - attachedRigidbody() is the Rigidbody on the object or the nearest parent. Colliders without
//     one are static; moving their transform moves them (noticed through Transform::version()).
//   - Solid colliders of a body form one compound shape at their pose relative to the body;
//     trigger colliders of a body follow it as separate volumes.
//   - center/size/radius/height/direction may change at run time; the shape is rebuilt before the
//     next step or query. Shapes take the object's lossy scale (absolute values).
//   - MeshCollider: a triangle mesh when static, a convex hull of the vertices on a rigid body.
#pragma once

#include <memory>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/mesh.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
struct ColliderSlot;
class WorldImpl;
}  // namespace physics_detail

enum class ColliderShape : uint8_t { Box, Sphere, Capsule, Mesh };

class Collider : public Component {
  ENGINE_COMPONENT(Collider)
 public:
  ~Collider() override;

  virtual ColliderShape shapeKind() const = 0;

  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool t);
  // Surface response; the solver multiplies the two sides' values. A body uses the values of its
  // first solid collider.
  float friction() const { return friction_; }
  void setFriction(float f);
  float bounciness() const { return bounciness_; }
  void setBounciness(float b);

  // World axis-aligned bounds of the shape at the transform's current pose (zero size when empty).
  virtual Bounds bounds() const = 0;
  // The Rigidbody on this object or the nearest parent (null: a static collider).
  Rigidbody* attachedRigidbody() const;
  // The closest point on the collider's bounds to `p` (p itself when inside).
  Vector3 ClosestPointOnBounds(const Vector3& p) const { return bounds().ClosestPoint(p); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  static void Reflect(TypeBuilder<Collider>& t);

 protected:
  // Tells the physics world that the shape changed (rebuilt before the next step or query).
  void MarkShapeChanged();

  bool isTrigger_ = false;
  float friction_ = 0.6f;
  float bounciness_ = 0.0f;

 private:
  friend class physics_detail::WorldImpl;
  physics_detail::ColliderSlot* slot_ = nullptr;  // set while registered with the world
};

class BoxCollider final : public Collider {
  ENGINE_COMPONENT(BoxCollider)
 public:
  ColliderShape shapeKind() const override { return ColliderShape::Box; }
  const Vector3& center() const { return center_; }
  void setCenter(const Vector3& c);
  const Vector3& size() const { return size_; }
  void setSize(const Vector3& s);
  Bounds bounds() const override;
  bool OnValidate() override;
  static void Reflect(TypeBuilder<BoxCollider>& t);

 private:
  Vector3 center_{0};
  Vector3 size_{1};
};

class SphereCollider final : public Collider {
  ENGINE_COMPONENT(SphereCollider)
 public:
  ColliderShape shapeKind() const override { return ColliderShape::Sphere; }
  const Vector3& center() const { return center_; }
  void setCenter(const Vector3& c);
  float radius() const { return radius_; }
  void setRadius(float r);
  Bounds bounds() const override;
  bool OnValidate() override;
  static void Reflect(TypeBuilder<SphereCollider>& t);

 private:
  Vector3 center_{0};
  float radius_ = 0.5f;
};

// A capsule along a local axis: direction 0 = X, 1 = Y, 2 = Z; height is the total height
// (hemispheres included), never less than twice the radius.
class CapsuleCollider final : public Collider {
  ENGINE_COMPONENT(CapsuleCollider)
 public:
  ColliderShape shapeKind() const override { return ColliderShape::Capsule; }
  const Vector3& center() const { return center_; }
  void setCenter(const Vector3& c);
  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }
  void setHeight(float h);
  int direction() const { return direction_; }
  void setDirection(int d);
  Bounds bounds() const override;
  bool OnValidate() override;
  static void Reflect(TypeBuilder<CapsuleCollider>& t);

 private:
  Vector3 center_{0};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

class MeshCollider final : public Collider {
  ENGINE_COMPONENT(MeshCollider)
 public:
  ColliderShape shapeKind() const override { return ColliderShape::Mesh; }
  const Mesh* mesh() const { return m_mesh.get(); }
  void setMesh(std::shared_ptr<Mesh> mesh);
  Bounds bounds() const override;
  static void Reflect(TypeBuilder<MeshCollider>& t);

  AssetRef<Mesh> m_mesh;
};

}  // namespace engine
