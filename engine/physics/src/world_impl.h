// The simulated world behind PhysicsSystem: Bullet objects for colliders and bodies, the sync
// between transforms and the simulation, contact bookkeeping and query helpers.
//
// Sections: slots (one per registered collider / body) · WorldImpl (registration, sync, step,
// contacts, filtering, queries).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace engine::physics_detail {

struct BodySlot;

// What a Bullet collision object stands for (its user pointer).
struct ObjectTag {
  struct ColliderSlot* single = nullptr;  // a static or trigger collider with its own object
  BodySlot* body = nullptr;               // set for a body's compound object
};

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

struct ColliderSlot {
  Collider* collider = nullptr;
  const Transform* transform = nullptr;        // the collider's transform (lives with its object)
  bool isMesh = false;
  Handle handle;
  BodySlot* body = nullptr;                    // attached body (null: static)
  std::unique_ptr<btCollisionShape> shape;     // the collider's own shape (scale baked in)
  std::unique_ptr<btTriangleMesh> triangles;   // backing data of a static triangle mesh
  std::unique_ptr<btCollisionObject> object;   // own object: static solid or trigger
  ObjectTag tag;
  int childIndex = -1;                         // index in the body's compound (solid, attached)
  uint32_t seenVersion = 0;                    // transform version last pushed
  Vector3 seenScale{1};
  uint32_t seenMeshVersion = 0;
  bool shapeDirty = true;                      // shape or attachment must be rebuilt
  bool ownsTrigger() const { return object != nullptr; }
};

struct BodySlot {
  Rigidbody* rb = nullptr;
  Handle handle;
  std::unique_ptr<btCompoundShape> compound;
  // The shape the body uses: the single solid's own shape when there is one solid on the body's
  // object with no centre offset (the common case, cheaper to collide), else the compound.
  btCollisionShape* active = nullptr;
  std::unique_ptr<btRigidBody> body;
  ObjectTag tag;
  std::vector<ColliderSlot*> solids;  // compound children in order
  uint32_t writtenVersion = 0;        // transform version after our last write (or push)
  bool settingsDirty = true;          // mass, kinematic, damping, constraints, ...
  bool shapeDirty = true;             // the solid set or a child changed
  bool inWorld = false;
  bool hasMove = false, hasRotate = false;
  Vector3 movePosition{0};
  Quaternion moveRotation{1, 0, 0, 0};
  Vector3 preStepVelocity{0};
  bool kinematic() const { return rb->isKinematic(); }
};

// A contact pair found after a step: colliders ordered by handle key. Solid pairs keep their
// contact points in the step's contact sets (normals toward `a`).
struct PairRecord {
  uint64_t ka = 0, kb = 0;
  Collider* a = nullptr;
  Collider* b = nullptr;
  bool trigger = false;
  bool resting = false;  // every dynamic body of the pair is asleep: no stay calls
  // A pair at rest whose contact points were not read (one manifold names it): read only if an
  // enter call needs them.
  const btPersistentManifold* unread = nullptr;
  int contactSet = -1;
  bool operator<(const PairRecord& o) const { return ka != o.ka ? ka < o.ka : kb < o.kb; }
};

// This step's pair records by collider pair (open addressing, linear probing): finding the
// record of a contact point costs the same however many pairs there are.
class PairIndex {
 public:
  // Empties the index for about `expected` pairs.
  void Reset(size_t expected);
  // The record index stored for (ka, kb), or -1 after storing `next` for it.
  int FindOrAdd(uint64_t ka, uint64_t kb, int next);

 private:
  struct Entry {
    uint64_t ka, kb;
    int index;  // -1: empty
  };
  size_t Home(uint64_t ka, uint64_t kb) const;
  void Grow();
  std::vector<Entry> table_;
  size_t used_ = 0;
};

struct ContactSet {
  int count;
  ContactPoint points[Collision::kMaxContacts];
};

class WorldImpl {
 public:
  WorldImpl();
  ~WorldImpl();

  // -- registration (components call these) -----------------------------------------------
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void ColliderDestroyed(Collider* c);  // also forgets its ignore pairs
  void ShapeChanged(Collider* c);
  void AddBody(Rigidbody* rb);
  void RemoveBody(Rigidbody* rb);
  void BodyChanged(Rigidbody* rb);
  btRigidBody* BulletBody(const Rigidbody* rb) const;

  // -- the step ------------------------------------------------------------------------------
  void Step(float dt, bool simulate);
  // Brings Bullet up to date with components and transforms (before a step or a query).
  void Sync() {
    SyncStructure();
    PushTransforms(false);
  }

  // -- settings ------------------------------------------------------------------------------
  Vector3 gravity() const { return gravity_; }
  void setGravity(const Vector3& g);
  bool autoSimulation = true;
  bool queriesHitTriggers = true;
  // Axis-aligned box sweeps against axis-aligned boxes in closed form (off: all through Bullet).
  bool closedFormBoxSweeps = true;
  void IgnoreCollision(Collider* a, Collider* b, bool ignore);
  bool GetIgnoreCollision(const Collider* a, const Collider* b) const;
  void IgnoreLayerCollision(int l1, int l2, bool ignore);
  bool GetIgnoreLayerCollision(int l1, int l2) const;

  // -- queries -------------------------------------------------------------------------------
  bool Raycast(const Vector3& origin, const Vector3& dir, float maxDistance, uint32_t mask,
               QueryTriggerInteraction q, RaycastHit* hit);
  int RaycastAll(const Vector3& origin, const Vector3& dir, float maxDistance, uint32_t mask,
                 QueryTriggerInteraction q, std::span<RaycastHit> out);
  int BoxCastAll(const Vector3& center, const Vector3& half, const Vector3& dir, const Quaternion& rot,
                 float maxDistance, uint32_t mask, QueryTriggerInteraction q, std::span<RaycastHit> out);
  int OverlapBox(const Vector3& center, const Vector3& half, const Quaternion& rot, uint32_t mask,
                 QueryTriggerInteraction q, std::span<Collider*> out);
  void DebugDraw(const Physics::LineSink& sink);

  // -- used by the filter and query callbacks ------------------------------------------------
  bool ShouldCollide(const btCollisionObject* a, const btCollisionObject* b) const;
  // The collider behind a collision object and a compound child index (-1: not a compound).
  Collider* ColliderOf(const btCollisionObject* o, int childIndex) const;
  bool QueryAccepts(const Collider* c, uint32_t mask, bool hitTriggers, bool ray) const;
  bool HitTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::UseGlobal ? queriesHitTriggers : q == QueryTriggerInteraction::Collide;
  }

  // Bullet holds every registered collider and body as they are (nothing left for a Sync).
  bool synced() const { return !anyDirty_ && !watchDirty_ && pushedStamp_ == Transform::changeStamp(); }
  int colliderCount() const { return static_cast<int>(colliders_.size()); }
  int bodyCount() const { return static_cast<int>(bodies_.size()); }
  int stepCount() const { return steps_; }
  // The deeper of the broadphase's two trees (levels from the root to the deepest leaf).
  int broadphaseDepth() const {
    return std::max(btDbvt::maxdepth(broadphase_->m_sets[0].m_root), btDbvt::maxdepth(broadphase_->m_sets[1].m_root));
  }

 private:
  void RebuildCollider(ColliderSlot& s);
  void RebuildBody(BodySlot& b);
  void ApplyBodySettings(BodySlot& b);
  void DetachCollider(ColliderSlot& s);  // out of its body or the world
  // `forStep`: Bullet refreshes active objects' bounds in the step itself, so only static ones
  // are refreshed here; a query refreshes everything it moved.
  void PushTransforms(bool forStep);
  void SyncStructure();
  // Rebuilds the broadphase's trees after many objects went in (a level built or loaded).
  void TidyBroadphase();
  static constexpr int kTidyAfter = 16;      // objects added, and a quarter of the world at least
  static constexpr int kTopDownLeaves = 4;   // Bullet's bottom-up merge below this (cubic cost)
  int addedSinceTidy_ = 0;                   // objects put into Bullet since the last rebuild
  void PullBodies();
  void CollectContacts();
  void DispatchContacts();
  void ForgetPairsOf(const Collider* c);
  void MarkAttachmentsDirty(Object* root);
  void CleanPairsOf(btCollisionObject* o);
  ColliderSlot* SlotOf(const Collider* c) const;
  BodySlot* SlotOf(const Rigidbody* rb) const;
  std::unique_ptr<btCollisionShape> MakeShape(ColliderSlot& s, const Vector3& scale, bool onBody);

  Engine* engine_ = nullptr;  // the engine whose scene loads build the world
  EventId sceneLoaded_ = 0;
  std::unique_ptr<btOverlapFilterCallback> filter_;  // outlives the world that points at it
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  std::vector<std::unique_ptr<ColliderSlot>> colliders_;
  // Contiguous copy of what PushTransforms compares every step (and before every query):
  // rebuilt when colliders are added, removed or rebuilt.
  struct Watch {
    const Transform* transform;
    uint32_t seenVersion;
    ColliderSlot* slot;
  };
  std::vector<Watch> watch_;
  std::vector<ColliderSlot*> meshSlots_;
  bool watchDirty_ = true;
  // Transform::changeStamp() after the last push: while it has not moved (and no move, shape or
  // set change is pending) the world is up to date and a push has nothing to walk.
  uint64_t pushedStamp_ = ~0ull;
  void RebuildWatch();
  std::vector<std::unique_ptr<BodySlot>> bodies_;
  bool anyDirty_ = true;

 public:
  // MovePosition / MoveRotation on a body: the next push must apply it.
  void MovePending() { pushedStamp_ = ~0ull; }

 private:
  Vector3 gravity_{0, -9.81f, 0};
  uint32_t layerIgnore_[32] = {};  // bit j of row i: layers i and j do not collide
  struct IgnorePair {  // collider handle keys, a < b
    uint64_t a, b;
  };
  std::vector<IgnorePair> ignoreList_;
  int steps_ = 0;

  static constexpr size_t kPairsAhead = 256;  // contact pairs the lists are sized for up front
  static constexpr int kManifoldPool = 512;    // contact manifolds and pair algorithms pooled by Bullet
  std::vector<PairRecord> pairs_, previous_;
  PairIndex pairIndex_;
  std::vector<uint64_t> forgotten_;  // handle keys of colliders whose pairs are to be dropped
  void DropForgottenPairs();
  // Contact calls of one step, collected before any is made; callbacks may change the pair
  // lists, so a call carries what it needs (contacts stay in contactSets_ until the next step).
  struct PendingCall {
    enum Kind : uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionStay, CollisionExit };
    Kind kind;
    bool flip;        // the receiver is the pair's `b`: normals reversed
    int contactSet;   // -1: none (exits)
    Ref<Collider> receiver, other;
    Vector3 relativeVelocity;
  };
  void QueueCalls(const PairRecord& p, bool enter, bool exit);
  void ReadPoints(const PairRecord& p, const btPersistentManifold& m, bool swapped);
  void Deliver(const PendingCall& call);
  std::vector<PendingCall> calls_;
  std::vector<ContactSet> contactSets_;  // grown on demand, never shrunk
  int usedContactSets_ = 0;
  Collision collision_;                  // reused for every collision call
  bool dispatching_ = false;
};

}  // namespace engine::physics_detail
