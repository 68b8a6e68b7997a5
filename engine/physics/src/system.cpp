// The physics world: registration of components, sync with transforms, the step, filtering.
//
// Sections: PhysicsSystem · WorldImpl construction · registration · shapes and rebuilds ·
// push / pull · the step · filtering and settings · type registration.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "engine/physics/module.h"
#include "world_impl.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// PhysicsSystem

PhysicsSystem::PhysicsSystem(Engine& engine)
    : engine_(engine), impl_(std::make_unique<physics_detail::WorldImpl>()) {
  RegisterPhysicsTypes();
}

PhysicsSystem::~PhysicsSystem() {
  if (Engine::TryGet() == &engine_ && engine_.subsystem(SubsystemSlot::Physics) == this)
    engine_.SetSubsystem(SubsystemSlot::Physics, nullptr);
  impl_.reset();
}

PhysicsSystem* PhysicsSystem::Current() { return Engine::FindCurrent<PhysicsSystem>(); }

void PhysicsSystem::PhysicsStep(float dt) { impl_->Step(dt, impl_->autoSimulation); }

int PhysicsSystem::colliderCount() const { return impl_->colliderCount(); }
int PhysicsSystem::bodyCount() const { return impl_->bodyCount(); }
int PhysicsSystem::stepCount() const { return impl_->stepCount(); }

void RegisterPhysicsTypes() {
  TypeRegistry::Register<Collider>();
  TypeRegistry::Register<BoxCollider>();
  TypeRegistry::Register<SphereCollider>();
  TypeRegistry::Register<CapsuleCollider>();
  TypeRegistry::Register<MeshCollider>();
  TypeRegistry::Register<Rigidbody>();
}

namespace physics_detail {

namespace {
constexpr int kGroup = 1;
constexpr int kMask = -1;

struct Filter final : btOverlapFilterCallback {
  WorldImpl* world;
  explicit Filter(WorldImpl* w) : world(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return world->ShouldCollide(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                static_cast<const btCollisionObject*>(p1->m_clientObject));
  }
};

// Bullet's world, with two walks over the bodies cut short:
// - the per-step save of kinematic poses (the velocities Bullet derives for them) walks only the
//   non-static bodies instead of every collision object. Exact here: a body that turns kinematic
//   or dynamic is taken out and added again (ApplyBodySettings), so the non-static list always
//   holds every kinematic body. A body that moved without turning gets Bullet's linear velocity
//   (the move over the step) and no angular velocity, without Bullet's axis-angle extraction
//   (which finds zero there too, up to rounding);
// - the prediction of unconstrained motion skips sleeping bodies: their velocity is zero, and
//   the pose predicted for them is used only once they are awake, when it is predicted afresh;
// - the step's refresh of active objects' bounds skips kinematic ones a query has refreshed since
//   they last moved (marked kFreshBounds by PushTransforms).
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  static constexpr int kFreshBounds = 1;  // user index 3 of a collision object

 protected:
  void updateAabbs() override {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btCollisionObject* o = m_collisionObjects[i];
      if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
      if (o->getUserIndex3() == kFreshBounds && o->isStaticOrKinematicObject()) {
        o->setUserIndex3(0);
        continue;
      }
      updateSingleAabb(o);
    }
  }
  void predictUnconstraintMotion(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->isStaticOrKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) continue;
      body->applyDamping(timeStep);
      body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
  }
  void saveKinematicState(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
      const btTransform& now = body->getWorldTransform();
      const btTransform& before = body->getInterpolationWorldTransform();
      if (timeStep == 0 || body->getMotionState() || !(now.getBasis() == before.getBasis())) {
        body->saveKinematicState(timeStep);
        continue;
      }
      btVector3 v = (now.getOrigin() - before.getOrigin()) / timeStep;
      body->setLinearVelocity(v);
      body->setAngularVelocity(btVector3(0, 0, 0));
      body->setInterpolationLinearVelocity(v);
      body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
      body->setInterpolationWorldTransform(now);
    }
  }
};

// Bullet's contact solver with its work arrays sized for a level's worth of contacts up front.
// They grow by doubling and keep their size, so without this the steps that first see more
// contacts than ever before (crates landing together) also pay for allocating, clearing and
// copying the arrays, and for the fresh memory's page faults.
class ContactSolver final : public btSequentialImpulseConstraintSolver {
 public:
  static constexpr int kBodies = 256, kContacts = 1024;
  ContactSolver() {
    m_tmpSolverBodyPool.reserve(kBodies);
    m_tmpSolverContactConstraintPool.reserve(kContacts);
    m_tmpSolverContactFrictionConstraintPool.reserve(kContacts);
    m_orderTmpConstraintPool.reserve(kContacts);
    m_orderFrictionConstraintPool.reserve(kContacts);
  }
};

btTransform MakeTransform(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

// Where a collider's shape sits in the world: the transform's pose moved by the scaled centre.
btTransform ColliderPose(const Collider& c) {
  const Transform& t = *c.transform();
  Vector3 center(0);
  switch (c.shapeKind()) {
    case ColliderShape::Box: center = static_cast<const BoxCollider&>(c).center(); break;
    case ColliderShape::Sphere: center = static_cast<const SphereCollider&>(c).center(); break;
    case ColliderShape::Capsule: center = static_cast<const CapsuleCollider&>(c).center(); break;
    case ColliderShape::Mesh: break;
  }
  return MakeTransform(t.TransformPoint(center), t.rotation());
}

btTransform BodyPose(const Rigidbody& rb) {
  return MakeTransform(rb.transform()->position(), rb.transform()->rotation());
}

// Bullet's per-second damping factor equivalent to a drag coefficient at a 0.02 s step.
float DampingFor(float drag) {
  if (drag <= 0) return 0;
  const float dt = 0.02f;
  float perStep = 1.0f / (1.0f + drag * dt);
  return Mathf::Clamp01(1.0f - std::pow(perStep, 1.0f / dt));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// construction

WorldImpl::WorldImpl() {
  filter_ = std::make_unique<Filter>(this);
  // The contact bookkeeping likewise, so that a step with many new pairs does not grow it.
  pairs_.reserve(kPairsAhead);
  previous_.reserve(kPairsAhead);
  calls_.reserve(2 * kPairsAhead);
  contactSets_.reserve(kPairsAhead / 4);
  // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms (4.4 MB, made up
  // front for every world); a level meets a few hundred pairs at once. Past the pools' size Bullet
  // allocates from the heap, so a bigger scene still works.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPool;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = kManifoldPool;
  config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<ContactSolver>();
  world_ = std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  // Static objects' bounds are refreshed when we move them, not every step.
  world_->setForceUpdateAllAabbs(false);
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  world_->setGravity(ToBt(gravity_));
  // Bodies at rest (below Bullet's sleeping thresholds) fall asleep after 0.2 s rather than
  // Bullet's 2 s: landed crates and settled debris stop costing solver time sooner. (A
  // process-wide Bullet knob.)
  gDeactivationTime = 0.2f;
  // The contact solver stops once an iteration changed no constraint's velocity by more than
  // about 3 mm/s (the largest squared change below 1e-5) instead of always running all ten
  // iterations: bodies that land and settle converge in a few.
  world_->getSolverInfo().m_leastSquaresResidualThreshold = 1e-5f;
  // A loaded scene's colliders and bodies go into Bullet at once: the load frame pays for them,
  // not the first physics step or query after it.
  if ((engine_ = Engine::TryGet()))
    sceneLoaded_ = SceneManager::sceneLoaded().Add([this](Scene*, LoadSceneMode) {
      if (!dispatching_) Sync();
    });
}

WorldImpl::~WorldImpl() {
  if (engine_ && Engine::TryGet() == engine_) SceneManager::sceneLoaded().Remove(sceneLoaded_);
  for (auto& b : bodies_) {
    if (b->inWorld) world_->removeRigidBody(b->body.get());
    b->rb->slot_ = nullptr;
  }
  for (auto& s : colliders_) {
    if (s->object) world_->removeCollisionObject(s->object.get());
    s->collider->slot_ = nullptr;
  }
  bodies_.clear();
  colliders_.clear();
}

// ---------------------------------------------------------------------------------------------
// registration

ColliderSlot* WorldImpl::SlotOf(const Collider* c) const { return c ? c->slot_ : nullptr; }
BodySlot* WorldImpl::SlotOf(const Rigidbody* rb) const { return rb ? rb->slot_ : nullptr; }

btRigidBody* WorldImpl::BulletBody(const Rigidbody* rb) const {
  BodySlot* b = SlotOf(rb);
  return b ? b->body.get() : nullptr;
}

void WorldImpl::AddCollider(Collider* c) {
  if (c->slot_) return;
  auto s = std::make_unique<ColliderSlot>();
  s->collider = c;
  s->transform = c->transform();
  s->isMesh = c->shapeKind() == ColliderShape::Mesh;
  s->handle = c->handle();
  s->tag.single = s.get();
  c->slot_ = s.get();
  colliders_.push_back(std::move(s));
  anyDirty_ = true;
  watchDirty_ = true;
}

void WorldImpl::RemoveCollider(Collider* c) {
  ColliderSlot* s = SlotOf(c);
  if (!s) return;
  DetachCollider(*s);
  ForgetPairsOf(c);
  c->slot_ = nullptr;
  auto it = std::find_if(colliders_.begin(), colliders_.end(), [s](auto& p) { return p.get() == s; });
  if (it != colliders_.end()) colliders_.erase(it);
  watchDirty_ = true;
}

void WorldImpl::ColliderDestroyed(Collider* c) {
  RemoveCollider(c);
  uint64_t k = c->handle().key();
  std::erase_if(ignoreList_, [k](const IgnorePair& p) { return p.a == k || p.b == k; });
}

void WorldImpl::ShapeChanged(Collider* c) {
  if (ColliderSlot* s = SlotOf(c)) {
    s->shapeDirty = true;
    anyDirty_ = true;
  }
}

void WorldImpl::AddBody(Rigidbody* rb) {
  if (rb->slot_) return;
  auto b = std::make_unique<BodySlot>();
  b->rb = rb;
  b->handle = rb->handle();
  b->tag.body = b.get();
  b->compound = std::make_unique<btCompoundShape>(true, 0);
  rb->slot_ = b.get();
  bodies_.push_back(std::move(b));
  MarkAttachmentsDirty(rb->gameObject());
  anyDirty_ = true;
}

void WorldImpl::RemoveBody(Rigidbody* rb) {
  BodySlot* b = SlotOf(rb);
  if (!b) return;
  for (ColliderSlot* s : b->solids) {
    s->body = nullptr;
    s->childIndex = -1;
    s->shapeDirty = true;
  }
  for (auto& s : colliders_)
    if (s->body == b) DetachCollider(*s);
  b->solids.clear();
  while (b->compound->getNumChildShapes() > 0) b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
  if (b->inWorld) world_->removeRigidBody(b->body.get());
  rb->slot_ = nullptr;
  // Colliders left behind become static (or attach to a body further up).
  MarkAttachmentsDirty(rb->gameObject());
  auto it = std::find_if(bodies_.begin(), bodies_.end(), [b](auto& p) { return p.get() == b; });
  if (it != bodies_.end()) bodies_.erase(it);
  anyDirty_ = true;
}

void WorldImpl::BodyChanged(Rigidbody* rb) {
  if (BodySlot* b = SlotOf(rb)) {
    b->settingsDirty = true;
    anyDirty_ = true;
  }
}

void WorldImpl::MarkAttachmentsDirty(Object* root) {
  for (auto& s : colliders_)
    if (s->collider->transform()->IsChildOf(&root->transform())) s->shapeDirty = true;
}

// ---------------------------------------------------------------------------------------------
// shapes and rebuilds

std::unique_ptr<btCollisionShape> WorldImpl::MakeShape(ColliderSlot& s, const Vector3& scale, bool onBody) {
  const Collider& c = *s.collider;
  s.triangles.reset();
  switch (c.shapeKind()) {
    case ColliderShape::Box: {
      Vector3 half = glm::max(static_cast<const BoxCollider&>(c).size() * scale * 0.5f, Vector3(1e-4f));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
      return box;
    }
    case ColliderShape::Sphere: {
      float r = static_cast<const SphereCollider&>(c).radius() * std::max({scale.x, scale.y, scale.z});
      return std::make_unique<btSphereShape>(std::max(r, 1e-4f));
    }
    case ColliderShape::Capsule: {
      auto& cap = static_cast<const CapsuleCollider&>(c);
      int a = cap.direction(), b = (a + 1) % 3, d = (a + 2) % 3;
      float r = std::max(cap.radius() * std::max(scale[b], scale[d]), 1e-4f);
      float cyl = std::max(0.0f, cap.height() * scale[a] - 2 * r);
      if (a == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
      if (a == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
      return std::make_unique<btCapsuleShape>(r, cyl);
    }
    case ColliderShape::Mesh: {
      const Mesh* m = static_cast<const MeshCollider&>(c).mesh();
      if (!m || !m->EnsureArrays() || m->positions.empty() || (!onBody && m->indices.size() < 3)) {
        Log::Warning("MeshCollider on {}: no mesh (or no triangles); it collides with nothing",
                     c.gameObject()->path());
        return nullptr;
      }
      s.seenMeshVersion = m->version();
      if (onBody) {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const Vector3& p : m->positions) hull->addPoint(ToBt(p * scale), false);
        hull->recalcLocalAabb();
        hull->optimizeConvexHull();
        return hull;
      }
      s.triangles = std::make_unique<btTriangleMesh>(true, false);
      size_t n = m->positions.size();
      for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
        uint32_t i0 = m->indices[i], i1 = m->indices[i + 1], i2 = m->indices[i + 2];
        if (i0 >= n || i1 >= n || i2 >= n) {
          Log::Warning("MeshCollider on {}: triangle {} indexes past the {} vertices; skipped",
                       c.gameObject()->path(), i / 3, n);
          continue;
        }
        s.triangles->addTriangle(ToBt(m->positions[i0] * scale), ToBt(m->positions[i1] * scale),
                                 ToBt(m->positions[i2] * scale), false);
      }
      if (s.triangles->getNumTriangles() == 0) {
        s.triangles.reset();
        return nullptr;
      }
      return std::make_unique<btBvhTriangleMeshShape>(s.triangles.get(), true, true);
    }
  }
  return nullptr;
}

void WorldImpl::DetachCollider(ColliderSlot& s) {
  if (s.object) {
    world_->removeCollisionObject(s.object.get());
    s.object.reset();
  }
  if (s.body) {
    BodySlot* b = s.body;
    if (b->active && b->active == s.shape.get()) {
      // The body collides with this very shape: take it out until RebuildBody gives it another.
      if (b->inWorld) {
        world_->removeRigidBody(b->body.get());
        b->inWorld = false;
      }
      b->active = b->compound.get();
      if (b->body) b->body->setCollisionShape(b->active);
    }
    if (s.childIndex >= 0 && s.shape) b->compound->removeChildShape(s.shape.get());
    std::erase(b->solids, &s);
    for (ColliderSlot* o : b->solids) o->childIndex = -1;  // indices are reassigned by RebuildBody
    b->shapeDirty = true;
    anyDirty_ = true;
    s.body = nullptr;
  }
  s.childIndex = -1;
}

void WorldImpl::RebuildCollider(ColliderSlot& s) {
  watchDirty_ = true;
  DetachCollider(s);
  s.shapeDirty = false;
  Collider& c = *s.collider;
  BodySlot* body = SlotOf(c.attachedRigidbody());
  Vector3 scale = glm::abs(c.transform()->lossyScale());
  s.shape = MakeShape(s, scale, body != nullptr);
  s.seenVersion = c.transform()->version();
  s.seenScale = scale;
  if (!s.shape) return;
  s.body = body;
  if (body && !c.isTrigger()) {
    body->solids.push_back(&s);
    body->shapeDirty = true;
    return;
  }
  auto o = std::make_unique<btCollisionObject>();
  o->setCollisionShape(s.shape.get());
  o->setWorldTransform(ColliderPose(c));
  o->setUserPointer(&s.tag);
  o->setFriction(c.friction());
  o->setRestitution(c.bounciness());
  int flags = 0;
  if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (body) {
    // A body's trigger follows the body like a kinematic volume.
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    o->setActivationState(DISABLE_DEACTIVATION);
  } else {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
    o->setActivationState(ISLAND_SLEEPING);
  }
  o->setCollisionFlags(flags);
  s.object = std::move(o);
  s.object->setUserIndex3(0);  // bounds from Bullet's own add
  world_->addCollisionObject(s.object.get(), kGroup, kMask);
  ++addedSinceTidy_;
}

void WorldImpl::RebuildBody(BodySlot& b) {
  b.shapeDirty = false;
  btCompoundShape& cs = *b.compound;
  while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
  btTransform inv = BodyPose(*b.rb).inverse();
  bool single = false;
  if (b.solids.size() == 1) {
    ColliderSlot* s = b.solids[0];
    btTransform rel = inv * ColliderPose(*s->collider);
    single = s->collider->gameObject() == b.rb->gameObject() && rel.getOrigin().length2() < 1e-12f;
  }
  for (size_t i = 0; i < b.solids.size(); ++i) {
    ColliderSlot* s = b.solids[i];
    if (!single) cs.addChildShape(inv * ColliderPose(*s->collider), s->shape.get());
    s->childIndex = static_cast<int>(i);
    s->seenVersion = s->collider->transform()->version();
  }
  cs.recalculateLocalAabb();
  btCollisionShape* shape = single ? b.solids[0]->shape.get() : static_cast<btCollisionShape*>(&cs);
  if (shape != b.active) {
    b.active = shape;
    if (b.body) {
      // A new shape needs a new broadphase entry.
      if (b.inWorld) world_->removeRigidBody(b.body.get());
      b.body->setCollisionShape(shape);
      if (b.inWorld) {
        b.body->setUserIndex3(0);  // bounds from Bullet's own add
        world_->addRigidBody(b.body.get(), kGroup, kMask);
        if (!b.rb->useGravity()) b.body->setGravity(btVector3(0, 0, 0));
      }
    }
  }
  b.settingsDirty = true;
}

void WorldImpl::ApplyBodySettings(BodySlot& b) {
  b.settingsDirty = false;
  Rigidbody& rb = *b.rb;
  bool kin = rb.isKinematic();
  btVector3 inertia(0, 0, 0);
  if (!b.active) b.active = b.compound.get();
  if (!kin && !b.solids.empty()) b.active->calculateLocalInertia(rb.mass(), inertia);
  bool created = false;
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo info(kin ? 0.0f : rb.mass(), nullptr, b.active, inertia);
    info.m_startWorldTransform = BodyPose(rb);
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b.tag);
    b.writtenVersion = rb.transform()->version();
    created = true;
  }
  btRigidBody& body = *b.body;
  bool wasKinematic = body.isKinematicObject();
  if (b.inWorld && (created || wasKinematic != kin)) {
    world_->removeRigidBody(&body);
    b.inWorld = false;
  }
  if (kin) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(rb.mass(), inertia);
    body.forceActivationState(rb.sleepingAllowed() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    body.activate(true);
  }
  if (!b.solids.empty()) {
    const Collider& first = *b.solids.front()->collider;
    body.setFriction(first.friction());
    body.setRestitution(first.bounciness());
  }
  if (rb.useGravity()) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(ToBt(gravity_));
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  body.setDamping(DampingFor(rb.drag()), DampingFor(rb.angularDrag()));
  auto c = rb.constraints();
  auto freeze = [c](RigidbodyConstraints f) { return Any(c & f) ? 0.0f : 1.0f; };
  body.setLinearFactor(btVector3(freeze(RigidbodyConstraints::FreezePositionX),
                                 freeze(RigidbodyConstraints::FreezePositionY),
                                 freeze(RigidbodyConstraints::FreezePositionZ)));
  body.setAngularFactor(btVector3(freeze(RigidbodyConstraints::FreezeRotationX),
                                  freeze(RigidbodyConstraints::FreezeRotationY),
                                  freeze(RigidbodyConstraints::FreezeRotationZ)));
  if (created && !kin) {  // velocities given before the body existed, frozen axes removed
    body.setLinearVelocity(ToBt(rb.pendingVelocity_) * body.getLinearFactor());
    body.setAngularVelocity(ToBt(rb.pendingAngularVelocity_) * body.getAngularFactor());
  }
  if (rb.collisionDetectionMode() != CollisionDetectionMode::Discrete && !b.solids.empty()) {
    btVector3 mn, mx;
    b.active->getAabb(btTransform::getIdentity(), mn, mx);
    btVector3 half = (mx - mn) * 0.5f;
    float r = std::max(1e-3f, std::min({half.x(), half.y(), half.z()}));
    body.setCcdMotionThreshold(r * 0.5f);
    body.setCcdSweptSphereRadius(r * 0.8f);
  } else {
    body.setCcdMotionThreshold(0);
  }
  body.updateInertiaTensor();
  if (!b.inWorld) {
    body.setUserIndex3(0);  // bounds from Bullet's own add
    world_->addRigidBody(&body, kGroup, kMask);
    if (!rb.useGravity()) body.setGravity(btVector3(0, 0, 0));
    b.inWorld = true;
    ++addedSinceTidy_;
  }
}

void WorldImpl::SyncStructure() {
  if (anyDirty_) {
    anyDirty_ = false;
    // Iterate by index: a rebuild never adds or removes slots.
    for (size_t i = 0; i < colliders_.size(); ++i)
      if (colliders_[i]->shapeDirty) RebuildCollider(*colliders_[i]);
    for (auto& b : bodies_) {
      if (b->shapeDirty) RebuildBody(*b);
      if (b->settingsDirty || !b->inWorld) ApplyBodySettings(*b);
    }
    // Many objects at once (a level built or loaded): the broadphase's trees are rebuilt.
    if (addedSinceTidy_ >= kTidyAfter && addedSinceTidy_ * 4 >= world_->getNumCollisionObjects()) TidyBroadphase();
  }
}

void WorldImpl::TidyBroadphase() {
  addedSinceTidy_ = 0;
  // Bullet's broadphase keeps two trees: new and moving objects in one, objects that stood still
  // for two of its passes in the other. Both grow by insertion, one object at a time, and Bullet
  // rebalances them a leaf or two per step, so after a level is built the trees stay deep for
  // dozens of steps and every query and every moved body walks far more nodes than it needs.
  // Two passes move the still objects over at once (the pairs they find are the ones the step
  // would find), then both trees are built afresh from the top: the same objects and pairs,
  // shallow trees from the first step.
  broadphase_->calculateOverlappingPairs(dispatcher_.get());
  broadphase_->calculateOverlappingPairs(dispatcher_.get());
  for (btDbvt& tree : broadphase_->m_sets) tree.optimizeTopDown(kTopDownLeaves);
}

// ---------------------------------------------------------------------------------------------
// push / pull

void WorldImpl::RebuildWatch() {
  watchDirty_ = false;
  watch_.clear();
  meshSlots_.clear();
  for (auto& s : colliders_) {
    watch_.push_back({s->transform, s->seenVersion, s.get()});
    if (s->isMesh) meshSlots_.push_back(s.get());
  }
}

void WorldImpl::PushTransforms(bool forStep) {
  if (watchDirty_) RebuildWatch();
  for (ColliderSlot* s : meshSlots_) {
    const Mesh* m = static_cast<const MeshCollider*>(s->collider)->mesh();
    if (m && m->version() != s->seenMeshVersion) RebuildCollider(*s);
  }
  // Nothing moved since the last push: the queries of one step after the first, and the step
  // after its queries, find the world as it was left.
  const uint64_t stamp = Transform::changeStamp();
  if (stamp == pushedStamp_ && !watchDirty_ && !anyDirty_) return;
  if (watchDirty_) RebuildWatch();  // a mesh rebuild above
  for (size_t i = 0; i < watch_.size(); ++i) {
    Watch& w = watch_[i];
    uint32_t version = w.transform->version();
    if (version == w.seenVersion) continue;
    w.seenVersion = version;
    ColliderSlot& s = *w.slot;
    if (version == s.seenVersion) continue;  // already pushed by a rebuild
    s.seenVersion = version;
    const Transform& t = *s.transform;
    Vector3 scale = glm::abs(t.lossyScale());
    if (glm::any(glm::greaterThan(glm::abs(scale - s.seenScale), Vector3(1e-6f)))) {
      RebuildCollider(s);  // the shape carries the scale
      continue;
    }
    if (s.object) {
      s.object->setWorldTransform(ColliderPose(*s.collider));
      if (!forStep || !s.body) world_->updateSingleAabb(s.object.get());
      // A body's trigger (kinematic to Bullet): bounds fresh for the step when a query set them.
      if (s.body) s.object->setUserIndex3(forStep ? 0 : DynamicsWorld::kFreshBounds);
    } else if (s.body && s.childIndex >= 0 && s.collider->gameObject() != s.body->rb->gameObject()) {
      // A solid on a child object: keep its pose relative to the body.
      btTransform rel = BodyPose(*s.body->rb).inverse() * ColliderPose(*s.collider);
      const btTransform& cur = s.body->compound->getChildTransform(s.childIndex);
      if ((rel.getOrigin() - cur.getOrigin()).length2() > 1e-10f ||
          std::fabs(std::fabs(rel.getRotation().dot(cur.getRotation())) - 1.0f) > 1e-6f)
        s.body->compound->updateChildTransform(s.childIndex, rel, true);
    }
  }
  if (anyDirty_) {  // a rescaled collider changed a body's compound
    anyDirty_ = false;
    for (auto& b : bodies_) {
      if (b->shapeDirty) RebuildBody(*b);
      if (b->settingsDirty || !b->inWorld) ApplyBodySettings(*b);
    }
  }
  for (auto& bp : bodies_) {
    BodySlot& b = *bp;
    if (!b.inWorld) continue;
    btRigidBody& body = *b.body;
    const Transform& t = *b.rb->transform();
    bool moved = t.version() != b.writtenVersion;
    if (!moved && !b.hasMove && !b.hasRotate) continue;
    btTransform pose = moved ? BodyPose(*b.rb) : body.getWorldTransform();
    if (b.hasMove) pose.setOrigin(ToBt(b.movePosition));
    if (b.hasRotate) pose.setRotation(ToBt(b.moveRotation));
    body.setWorldTransform(pose);
    if (!b.kinematic()) {
      body.setInterpolationWorldTransform(pose);
      body.activate(true);
      b.hasMove = b.hasRotate = false;  // a dynamic body is placed at once
    }
    if (!forStep) world_->updateSingleAabb(&body);
    // A kinematic body's bounds depend on its pose only: fresh for the step when a query set
    // them (a dynamic body's also cover the motion the step predicts).
    body.setUserIndex3(!forStep && b.kinematic() ? DynamicsWorld::kFreshBounds : 0);
    b.writtenVersion = t.version();
  }
  // Pending kinematic moves are applied again on every push until the step has made them.
  bool movesPending = false;
  for (auto& bp : bodies_) movesPending |= bp->inWorld && (bp->hasMove || bp->hasRotate);
  pushedStamp_ = movesPending ? ~0ull : stamp;
}

void WorldImpl::PullBodies() {
  for (auto& bp : bodies_) {
    BodySlot& b = *bp;
    if (!b.inWorld) continue;
    btRigidBody& body = *b.body;
    Transform& t = *b.rb->transform();
    if (b.kinematic()) {
      if (!b.hasMove && !b.hasRotate) continue;
      b.hasMove = b.hasRotate = false;
    } else if (!body.isActive()) {
      continue;
    }
    const btTransform& w = body.getWorldTransform();
    t.SetPositionAndRotation(FromBt(w.getOrigin()), FromBt(w.getRotation()));
    b.writtenVersion = t.version();
  }
}

// ---------------------------------------------------------------------------------------------
// the step

void WorldImpl::Step(float dt, bool simulate) {
  if (dispatching_) {
    Log::Error("Physics::Simulate called from a contact callback; ignored");
    return;
  }
  SyncStructure();
  PushTransforms(simulate && dt > 0);
  if (!simulate || dt <= 0) return;
  for (auto& b : bodies_)
    b->preStepVelocity = b->inWorld ? FromBt(b->body->getLinearVelocity()) : Vector3(0);
  // One fixed step of exactly dt: no substeps, no interpolation.
  world_->stepSimulation(dt, 0, dt);
  ++steps_;
  PullBodies();
  CollectContacts();
  DispatchContacts();
}

// ---------------------------------------------------------------------------------------------
// filtering and settings

Collider* WorldImpl::ColliderOf(const btCollisionObject* o, int childIndex) const {
  auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
  if (!tag) return nullptr;
  if (tag->single) return tag->single->collider;
  if (tag->body) {
    const auto& solids = tag->body->solids;
    if (childIndex < 0) childIndex = 0;
    if (childIndex < static_cast<int>(solids.size())) return solids[childIndex]->collider;
  }
  return nullptr;
}

bool WorldImpl::ShouldCollide(const btCollisionObject* a, const btCollisionObject* b) const {
  auto* ta = static_cast<const ObjectTag*>(a->getUserPointer());
  auto* tb = static_cast<const ObjectTag*>(b->getUserPointer());
  if (!ta || !tb) return true;  // not one of ours (query objects)
  BodySlot* ba = ta->body ? ta->body : ta->single->body;
  BodySlot* bb = tb->body ? tb->body : tb->single->body;
  if (ba && ba == bb) return false;  // parts of one body
  bool trigA = ta->single && ta->single->collider->isTrigger();
  bool trigB = tb->single && tb->single->collider->isTrigger();
  if (trigA || trigB) {
    if (!ba && !bb) return false;
  } else {
    bool dynA = ba && !ba->kinematic(), dynB = bb && !bb->kinematic();
    if (!dynA && !dynB) return false;  // static and kinematic pairs make no contacts
  }
  int la = ta->body ? ta->body->rb->gameObject()->layer() : ta->single->collider->gameObject()->layer();
  int lb = tb->body ? tb->body->rb->gameObject()->layer() : tb->single->collider->gameObject()->layer();
  if ((layerIgnore_[la & 31] >> (lb & 31)) & 1u) return false;
  if (!ignoreList_.empty()) {
    auto keys = [](const ObjectTag* t, uint64_t* out, int cap) {
      int n = 0;
      if (t->single) {
        out[n++] = t->single->handle.key();
      } else {
        for (ColliderSlot* s : t->body->solids)
          if (n < cap) out[n++] = s->handle.key();
      }
      return n;
    };
    uint64_t ka[16], kb[16];
    int na = keys(ta, ka, 16), nb = keys(tb, kb, 16);
    for (const IgnorePair& p : ignoreList_)
      for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
          if ((p.a == ka[i] && p.b == kb[j]) || (p.a == kb[j] && p.b == ka[i])) return false;
  }
  return true;
}

void WorldImpl::CleanPairsOf(btCollisionObject* o) {
  // Re-adding an object drops its pairs and lets the broadphase (and the filter) find them again.
  if (btRigidBody* rb = btRigidBody::upcast(o)) {
    bool noGravity = (rb->getFlags() & BT_DISABLE_WORLD_GRAVITY) != 0;
    world_->removeRigidBody(rb);
    rb->setUserIndex3(0);  // bounds from Bullet's own add
    world_->addRigidBody(rb, kGroup, kMask);
    if (noGravity) rb->setGravity(btVector3(0, 0, 0));
  } else {
    world_->removeCollisionObject(o);
    o->setUserIndex3(0);  // bounds from Bullet's own add
    world_->addCollisionObject(o, kGroup, kMask);
  }
}

void WorldImpl::setGravity(const Vector3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));  // skips bodies with world gravity off
  for (auto& b : bodies_)
    if (b->inWorld && !b->kinematic()) b->body->activate(true);
}

void WorldImpl::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  if (!a || !b || a == b) return;
  uint64_t ka = a->handle().key(), kb = b->handle().key();
  if (ka > kb) std::swap(ka, kb);
  auto it = std::find_if(ignoreList_.begin(), ignoreList_.end(),
                         [&](const IgnorePair& p) { return p.a == ka && p.b == kb; });
  if (ignore == (it != ignoreList_.end())) return;
  if (ignore) ignoreList_.push_back({ka, kb});
  else ignoreList_.erase(it);
  Sync();
  for (Collider* c : {a, b}) {
    ColliderSlot* s = SlotOf(c);
    if (!s) continue;
    if (s->object) CleanPairsOf(s->object.get());
    else if (s->body && s->body->inWorld) CleanPairsOf(s->body->body.get());
  }
}

bool WorldImpl::GetIgnoreCollision(const Collider* a, const Collider* b) const {
  if (!a || !b) return false;
  uint64_t ka = a->handle().key(), kb = b->handle().key();
  if (ka > kb) std::swap(ka, kb);
  return std::any_of(ignoreList_.begin(), ignoreList_.end(), [&](const IgnorePair& p) { return p.a == ka && p.b == kb; });
}

void WorldImpl::IgnoreLayerCollision(int l1, int l2, bool ignore) {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) {
    Log::Error("Physics::IgnoreLayerCollision: layers {} and {} must be 0..31", l1, l2);
    return;
  }
  if (GetIgnoreLayerCollision(l1, l2) == ignore) return;
  if (ignore) {
    layerIgnore_[l1] |= 1u << l2;
    layerIgnore_[l2] |= 1u << l1;
  } else {
    layerIgnore_[l1] &= ~(1u << l2);
    layerIgnore_[l2] &= ~(1u << l1);
  }
  Sync();
  for (auto& s : colliders_)
    if (s->object) CleanPairsOf(s->object.get());
  for (auto& b : bodies_)
    if (b->inWorld) CleanPairsOf(b->body.get());
}

bool WorldImpl::GetIgnoreLayerCollision(int l1, int l2) const {
  if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return false;
  return (layerIgnore_[l1] >> l2) & 1u;
}

}  // namespace physics_detail
}  // namespace engine
