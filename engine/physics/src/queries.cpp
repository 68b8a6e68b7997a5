// Queries (rays, box sweeps, box overlaps), the Physics facade and debug outlines.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/core/object.h"
#include "engine/physics/module.h"
#include "engine/physics/physics.h"
#include "box_sweep.h"
#include "world_impl.h"

namespace engine {
namespace physics_detail {

namespace {
// Child index of a compound hit (Bullet reports it as the triangle index of the local info).
int ChildIndex(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) {
  // -1 stands for an object that carries a single collider, where no child has to be chosen. A
  // compound hit without shape info falls back to child 0.
  auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
  if (!tag || !tag->body) return -1;
  return info ? info->m_triangleIndex : 0;
}

// Keeps one hit per collider (the nearest) in a caller buffer.
struct HitSink {
  // The buffer belongs to the caller and its size limits the number of hits. Entries stay in the
  // order in which colliders were first met, not sorted by distance.
  std::span<RaycastHit> out;
  int count = 0;
  void Add(const RaycastHit& h) {
    for (int i = 0; i < count; ++i)
      if (out[i].collider == h.collider) {
        // Replaced in place, so a nearer hit on a known collider is taken even when the buffer is
        // full.
        if (h.distance < out[i].distance) out[i] = h;
        return;
      }
    // Once the buffer is full, further colliders are dropped whatever their distance. With two
    // places holding A at 5 and B at 7, a hit on C at 1 is lost, but a hit on A at 3 still
    // replaces the 5.
    if (count < static_cast<int>(out.size())) out[count++] = h;
  }
};

// Broadphase-level filter: skips objects that cannot pass the mask and trigger rules before any
// narrowphase work (exact per-collider checks follow in addSingleResult).
bool MayAccept(const WorldImpl* world, const btCollisionObject* o, uint32_t mask, bool triggers, bool ray) {
  // Objects without a tag have no collider to report and are skipped.
  auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
  if (!tag) return false;
  if (tag->single) return world->QueryAccepts(tag->single->collider, mask, triggers, ray);
  // One acceptable collider is enough to let the whole compound through, which is why the result
  // callbacks must test the collider that was actually hit.
  for (const ColliderSlot* s : tag->body->solids)
    if (world->QueryAccepts(s->collider, mask, triggers, ray)) return true;
  return false;
}

struct RayBase : btCollisionWorld::RayResultCallback {
  const WorldImpl* world;
  uint32_t mask;
  bool triggers;
  btVector3 from, to;
  float length;
  // The length is taken from the two end points, so that hit fractions from 0 to 1 can be turned
  // into distances.
  RayBase(const WorldImpl* w, uint32_t m, bool t, const btVector3& f, const btVector3& e)
      : world(w), mask(m), triggers(t), from(f), to(e), length((e - f).length()) {}
  // This replaces Bullet's own group and mask test, so the layer mask and the trigger rule alone
  // decide what the ray may meet.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return MayAccept(world, static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers, true);
  }
  bool Accept(btCollisionWorld::LocalRayResult& r, RaycastHit& hit, bool normalInWorldSpace) {
    Collider* c = world->ColliderOf(r.m_collisionObject, ChildIndex(r.m_collisionObject, r.m_localShapeInfo));
    // Needed although needsCollision has passed the object: another child of the same compound may
    // have been the acceptable one.
    if (!c || !world->QueryAccepts(c, mask, triggers, true)) return false;
    // Bullet may report the normal in the object's space; the object's basis then turns it into
    // world space.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // The fraction runs along from..to: on a ray of length 20 a fraction of 0.25 gives a distance
    // of 5.
    hit.point = FromBt(from.lerp(to, r.m_hitFraction));
    hit.normal = Vec3::Normalized(FromBt(n));
    hit.distance = r.m_hitFraction * length;
    hit.collider = c;
    hit.transform = c->transform();
    return true;
  }
};

// Keeps a single hit and shortens the search each time a nearer one is accepted.
struct ClosestRay final : RayBase {
  RaycastHit hit;
  bool found = false;
  using RayBase::RayBase;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    RaycastHit h;
    // A refused hit leaves the fraction as it was, so a trigger or a collider on a masked layer
    // does not hide what lies behind it. The comparison lets an equally distant later hit replace
    // the earlier one.
    if (r.m_hitFraction > m_closestHitFraction || !Accept(r, h, normalInWorldSpace)) return m_closestHitFraction;
    // Bullet ignores candidates beyond this fraction from here on, which is what makes the last
    // accepted hit the closest.
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    hit = h;
    found = true;
    return r.m_hitFraction;
  }
};

struct AllRay final : RayBase {
  HitSink* sink;
  AllRay(const WorldImpl* w, uint32_t m, bool t, const btVector3& f, const btVector3& e, HitSink* s)
      : RayBase(w, m, t, f, e), sink(s) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    RaycastHit h;
    if (Accept(r, h, normalInWorldSpace)) {
      // A collider can be reported several times, for example once per triangle of a mesh; the
      // sink keeps its nearest hit.
      sink->Add(h);
      m_collisionObject = r.m_collisionObject;
    }
    return m_closestHitFraction;  // unchanged: keep finding hits
  }
};

// For a rotation matrix, a diagonal of ones forces the other entries to about zero, so three tests
// suffice. The tolerance allows about 0.08 degrees. A quarter turn has zeros on the diagonal and
// fails, although such a box still lies along the axes.
bool AxisAligned(const btMatrix3x3& m) {
  return std::fabs(m[0][0] - 1) < 1e-6f && std::fabs(m[1][1] - 1) < 1e-6f && std::fabs(m[2][2] - 1) < 1e-6f;
}

// Hits come from two sources, the closed form during the broadphase walk and Bullet's sweep
// afterwards. Both go through Add into the same sink, so they follow the same conventions.
struct AllSweep final : btCollisionWorld::ConvexResultCallback {
  const WorldImpl* world;
  uint32_t mask;
  bool triggers;
  Vector3 dir;
  float length;
  HitSink* sink;
  // An axis-aligned query box meets axis-aligned boxes in closed form (box_sweep.h), decided
  // while the broadphase walks; Bullet's sweep (GJK) takes every other shape and pose.
  bool aligned = false;
  AlignedBox box;
  AllSweep(const WorldImpl* w, uint32_t m, bool t, const Vector3& d, float len, HitSink* s)
      : world(w), mask(m), triggers(t), dir(d), length(len), sink(s) {}
  // With aligned set this does more than filter: it may write a hit to the sink and then return
  // false, so that Bullet does not sweep the same box again. It can be const because the sink is
  // reached through a pointer.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!MayAccept(world, o, mask, triggers, false)) return false;
    return !(aligned && SweptInClosedForm(o));
  }
  // True when `o` is an axis-aligned box: its hit (if any) is in the sink, Bullet need not look.
  bool SweptInClosedForm(const btCollisionObject* o) const {
    const btCollisionShape* shape = o->getCollisionShape();
    // False hands the object over to Bullet's sweep. A compound fails the shape test, even when
    // its children are boxes.
    if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE || !AxisAligned(o->getWorldTransform().getBasis())) return false;
    Collider* c = world->ColliderOf(o, 0);
    // A refused collider is settled too: returning true keeps Bullet from sweeping it.
    if (!c || !world->QueryAccepts(c, mask, triggers, false)) return true;
    auto* target = static_cast<const btBoxShape*>(shape);
    // The half extents must include the margin, because SweepAlignedBox subtracts it to find the
    // inner box.
    AlignedBox b{FromBt(o->getWorldTransform().getOrigin()), FromBt(target->getHalfExtentsWithMargin()),
                 target->getMargin()};
    BoxSweepHit found;
    // A miss is a final answer as well, hence true without a hit.
    if (!SweepAlignedBox(box, dir, length, b, &found)) return true;
    // Turned into a fraction because Add expects Bullet's measure. The division relies on
    // BoxCastAll never passing a length of zero.
    Add(c, found.distance / length, found.point, found.normal);
    return true;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_hitCollisionObject;
    Collider* c = world->ColliderOf(o, ChildIndex(o, r.m_localShapeInfo));
    // The object passed as a whole; this checks the child that was hit.
    if (!c || !world->QueryAccepts(c, mask, triggers, false)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Despite its name, m_hitPointLocal holds a world position in convex sweep results, so unlike
    // the normal it is not transformed.
    Add(c, r.m_hitFraction, FromBt(r.m_hitPointLocal), FromBt(n));
    return m_closestHitFraction;  // unchanged: keep finding hits
  }
  // Shared by both sweep paths. It is const because needsCollision, a const override, reaches it
  // through SweptInClosedForm.
  void Add(Collider* c, float fraction, const Vector3& point, const Vector3& normal) const {
    RaycastHit h;
    h.collider = c;
    h.transform = c->transform();
    // The limit is a fraction, so it grows with the sweep: at length 10 a hit within 0.00001 units
    // counts as a start overlap.
    if (fraction <= 1e-6f) {
      // Overlapping at the start: Bullet's normal means nothing there.
      h.distance = 0;
      // The zero point is a placeholder, not a position; a caller should look at distance == 0
      // before using it.
      h.point = Vector3(0);
      h.normal = -dir;
    } else {
      h.distance = fraction * length;
      h.point = point;
      h.normal = Vec3::Normalized(normal);
    }
    sink->Add(h);
  }
};

// Gathers each touching collider once. Bullet reports contact points, often several per pair, so
// they have to be reduced to colliders.
struct OverlapSink final : btCollisionWorld::ContactResultCallback {
  const WorldImpl* world;
  const btCollisionObject* query;
  uint32_t mask;
  bool triggers;
  std::span<Collider*> out;
  int count = 0;
  OverlapSink(const WorldImpl* w, const btCollisionObject* q, uint32_t m, bool t, std::span<Collider*> o)
      : world(w), query(q), mask(m), triggers(t), out(o) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // The probe must not find itself.
    return o != query && MayAccept(world, o, mask, triggers, false);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // contactTest also reports near misses with a positive distance.
    if (cp.getDistance() > 0) return 0;
    // Bullet may put the probe on either side of the pair, so the other object and its child index
    // have to be taken from the same, opposite side.
    bool firstIsQuery = w0->getCollisionObject() == query;
    const btCollisionObject* o = firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject();
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    // As in ChildIndex, -1 marks an object with a single collider; only a compound needs the
    // index.
    int child = tag && tag->body ? (firstIsQuery ? index1 : index0) : -1;
    Collider* c = world->ColliderOf(o, child);
    if (!c || !world->QueryAccepts(c, mask, triggers, false)) return 0;
    // Further points on a collider already listed add nothing.
    for (int i = 0; i < count; ++i)
      if (out[i] == c) return 0;
    // When the buffer is full, remaining colliders are left out, so a count equal to the buffer
    // size may mean there were more.
    if (count < static_cast<int>(out.size())) out[count++] = c;
    return 0;
  }
};

// Adapts Bullet's debug drawing to a line callback. It holds only a pointer to the sink, which
// must outlive the drawer.
struct LineDrawer final : btIDebugDraw {
  const Physics::LineSink* sink;
  explicit LineDrawer(const Physics::LineSink* s) : sink(s) {}
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
    (*sink)(FromBt(from), FromBt(to), Color(color.x(), color.y(), color.z(), 1));
  }
  void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
  void reportErrorWarning(const char* text) override { Log::Warning("physics debug draw: {}", text); }
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int) override {}
  // Fixed to wireframe, since setDebugMode ignores its argument; shapes are drawn as lines, and
  // contact points and text are discarded.
  int getDebugMode() const override { return DBG_DrawWireframe; }
};

// Infinity and NaN become the maximum, so an unlimited query still has a finite end point. A
// negative distance becomes 0.
float ClampDistance(float d) { return std::isfinite(d) ? std::clamp(d, 0.0f, Physics::MaxQueryDistance) : Physics::MaxQueryDistance; }
}  // namespace

bool WorldImpl::QueryAccepts(const Collider* c, uint32_t mask, bool hitTriggers, bool ray) const {
  // The mask keeps the shift below within 0 to 31. Layer 8, for instance, is tested against bit 8
  // of the query mask, value 256.
  int layer = c->gameObject()->layer() & 31;
  if (!((mask >> layer) & 1u)) return false;
  // Applies to rays only; box casts and overlaps pass ray = false and do find this layer when the
  // mask includes it.
  if (ray && layer == Layers::IgnoreRaycast) return false;
  if (c->isTrigger() && !hitTriggers) return false;
  return true;
}

bool WorldImpl::Raycast(const Vector3& origin, const Vector3& dir, float maxDistance, uint32_t mask,
                        QueryTriggerInteraction q, RaycastHit* hit) {
  Vector3 d = Vec3::Normalized(dir);
  // A direction without length defines no ray, so the query reports nothing.
  if (d == Vector3(0)) return false;
  Sync();
  btVector3 from = ToBt(origin), to = ToBt(origin + d * ClampDistance(maxDistance));
  ClosestRay cb(this, mask, HitTriggers(q), from, to);
  world_->rayTest(from, to, cb);
  // hit may be null when the caller only wants a yes or no. On a miss it is left untouched.
  if (cb.found && hit) *hit = cb.hit;
  return cb.found;
}

int WorldImpl::RaycastAll(const Vector3& origin, const Vector3& dir, float maxDistance, uint32_t mask,
                          QueryTriggerInteraction q, std::span<RaycastHit> out) {
  Vector3 d = Vec3::Normalized(dir);
  // An empty buffer could not receive a hit, so the work is skipped.
  if (d == Vector3(0) || out.empty()) return 0;
  Sync();
  btVector3 from = ToBt(origin), to = ToBt(origin + d * ClampDistance(maxDistance));
  HitSink sink{out};
  AllRay cb(this, mask, HitTriggers(q), from, to, &sink);
  world_->rayTest(from, to, cb);
  // The number of entries filled, at most out.size(); the rest of the buffer is not written.
  return sink.count;
}

// The box moves from start to end without turning. Both sweep paths get the same outer size and
// margin, so the choice between them does not change the shape being swept.
int WorldImpl::BoxCastAll(const Vector3& center, const Vector3& half, const Vector3& dir, const Quaternion& rot,
                          float maxDistance, uint32_t mask, QueryTriggerInteraction q, std::span<RaycastHit> out) {
  Vector3 d = Vec3::Normalized(dir);
  if (d == Vector3(0) || out.empty()) return 0;
  Sync();
  float length = ClampDistance(maxDistance);
  // A zero-length cast still needs distinct end points, and the closed form divides by this
  // length. The tiny sweep lets such a cast report what the box already overlaps.
  if (length <= 0) length = 1e-4f;
  // Negative half extents count as positive, and a flat box gets a minimal thickness.
  Vector3 h = glm::max(glm::abs(half), Vector3(1e-4f));
  btBoxShape box(ToBt(h));
  // The margin is at most a fifth of the smallest half extent, so a thin box is not mostly
  // rounding: 0.1 gives 0.02, and from 0.2 upwards the cap of 0.04 holds. btBoxShape keeps its
  // outer size when the margin changes.
  box.setMargin(std::min(0.04f, 0.2f * std::min({h.x, h.y, h.z})));
  btQuaternion r = ToBt(glm::normalize(rot));
  btTransform start(r, ToBt(center)), end(r, ToBt(center + d * length));
  HitSink sink{out};
  AllSweep cb(this, mask, HitTriggers(q), d, length, &sink);
  // Has to be set before convexSweepTest, because needsCollision reads aligned and box while the
  // sweep is running. A turned query box leaves aligned false, and Bullet handles every target.
  if (closedFormBoxSweeps && AxisAligned(start.getBasis())) {
    cb.aligned = true;
    cb.box = {center, h, box.getMargin()};
  }
  world_->convexSweepTest(&box, start, end, cb, 0);
  return sink.count;
}

int WorldImpl::OverlapBox(const Vector3& center, const Vector3& half, const Quaternion& rot, uint32_t mask,
                          QueryTriggerInteraction q, std::span<Collider*> out) {
  if (out.empty()) return 0;
  Sync();
  // The same size and margin rules as in BoxCastAll, so a cast and an overlap with equal arguments
  // test the same box.
  Vector3 h = glm::max(glm::abs(half), Vector3(1e-4f));
  btBoxShape box(ToBt(h));
  box.setMargin(std::min(0.04f, 0.2f * std::min({h.x, h.y, h.z})));
  // A temporary object that is never added to the world. It refers to the box by pointer, so both
  // have to live until contactTest returns.
  btCollisionObject probe;
  probe.setCollisionShape(&box);
  probe.setWorldTransform(btTransform(ToBt(glm::normalize(rot)), ToBt(center)));
  OverlapSink cb(this, &probe, mask, HitTriggers(q), out);
  world_->contactTest(&probe, cb);
  return cb.count;
}

void WorldImpl::DebugDraw(const Physics::LineSink& sink) {
  Sync();
  LineDrawer drawer(&sink);
  // The drawer lives on this stack frame, so the world's pointer to it must be cleared before
  // returning.
  world_->setDebugDrawer(&drawer);
  world_->debugDrawWorld();
  world_->setDebugDrawer(nullptr);
}

}  // namespace physics_detail

// ---------------------------------------------------------------------------------------------
// The facade

namespace {
// Gives the facade functions their world, or null, in which case each falls back to a default or
// does nothing.
physics_detail::WorldImpl* FacadeWorld(const char* what) {
  if (PhysicsSystem* s = PhysicsSystem::Current()) return &s->impl();
  struct Logged {
    bool logged = false;
  };
  // One flag serves all facade functions, so the message names only the first call made without a
  // system and later ones stay silent.
  if (bool& logged = ModuleState<Logged>().logged; !logged) {
    logged = true;
    Log::Error("Physics::{}: no PhysicsSystem exists; nothing is simulated or found", what);
  }
  return nullptr;
}
}  // namespace

Vector3 Physics::gravity() {
  auto* w = FacadeWorld("gravity");
  // Without a world the getters answer with fixed defaults, and the setters drop their value; it
  // is not kept for a system created later.
  return w ? w->gravity() : Vector3(0, -9.81f, 0);
}
void Physics::setGravity(const Vector3& g) {
  if (auto* w = FacadeWorld("setGravity")) w->setGravity(g);
}
bool Physics::autoSimulation() {
  auto* w = FacadeWorld("autoSimulation");
  return w ? w->autoSimulation : true;
}
void Physics::setAutoSimulation(bool on) {
  if (auto* w = FacadeWorld("setAutoSimulation")) w->autoSimulation = on;
}
bool Physics::queriesHitTriggers() {
  auto* w = FacadeWorld("queriesHitTriggers");
  return w ? w->queriesHitTriggers : true;
}
void Physics::setQueriesHitTriggers(bool on) {
  if (auto* w = FacadeWorld("setQueriesHitTriggers")) w->queriesHitTriggers = on;
}
void Physics::Simulate(float step) {
  if (auto* w = FacadeWorld("Simulate")) w->Step(step, true);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction triggers) {
  auto* w = FacadeWorld("Raycast");
  // hit is written only when the result is true, so its former content survives a miss.
  return w && w->Raycast(origin, direction, maxDistance, layerMask, triggers, &hit);
}
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
  auto* w = FacadeWorld("Raycast");
  // The null pointer asks for the yes or no alone.
  return w && w->Raycast(origin, direction, maxDistance, layerMask, triggers, nullptr);
}
int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, uint32_t layerMask,
                             QueryTriggerInteraction triggers) {
  auto* w = FacadeWorld("RaycastNonAlloc");
  // Returns how many entries of results are valid; they are not sorted by distance.
  return w ? w->RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers, results) : 0;
}
int Physics::BoxCastNonAlloc(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                             std::span<RaycastHit> results, const Quaternion& orientation, float maxDistance,
                             uint32_t layerMask, QueryTriggerInteraction triggers) {
  auto* w = FacadeWorld("BoxCastNonAlloc");
  // The order of arguments differs from BoxCastAll, which takes the direction before the rotation
  // and the buffer last.
  return w ? w->BoxCastAll(center, halfExtents, direction, orientation, maxDistance, layerMask, triggers, results) : 0;
}
int Physics::OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                                const Quaternion& orientation, uint32_t layerMask, QueryTriggerInteraction triggers) {
  auto* w = FacadeWorld("OverlapBoxNonAlloc");
  // With no world the count is 0 and results stays as it was.
  return w ? w->OverlapBox(center, halfExtents, orientation, layerMask, triggers, results) : 0;
}

void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  if (auto* w = FacadeWorld("IgnoreCollision")) w->IgnoreCollision(a, b, ignore);
}
bool Physics::GetIgnoreCollision(const Collider* a, const Collider* b) {
  auto* w = FacadeWorld("GetIgnoreCollision");
  // Without a world no pair counts as ignored.
  return w && w->GetIgnoreCollision(a, b);
}
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (auto* w = FacadeWorld("IgnoreLayerCollision")) w->IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  auto* w = FacadeWorld("GetIgnoreLayerCollision");
  return w && w->GetIgnoreLayerCollision(layer1, layer2);
}
void Physics::EnumerateColliderOutlines(const LineSink& line) {
  // The callback is used only during this call, so a sink that captures local variables is fine.
  if (auto* w = FacadeWorld("EnumerateColliderOutlines")) w->DebugDraw(line);
}

}  // namespace engine
