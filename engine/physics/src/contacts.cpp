// Contact calls: pairs are read from Bullet's manifolds after a step, compared with the previous
// step's pairs (enter / stay / exit), collected into a call list and then dispatched, so that
// callbacks may deactivate or destroy objects and change bodies while calls are made.
#include <algorithm>

#include "engine/core/object.h"
#include "world_impl.h"

namespace engine::physics_detail {

namespace {
// Solid contacts within this distance count as touching (resting contacts hover around zero).
constexpr float kContactSlop = 0.005f;

bool IsTrigger(const btCollisionObject* o) {
  auto* t = static_cast<const ObjectTag*>(o->getUserPointer());
  return t && t->single && t->single->collider->isTrigger();
}
BodySlot* BodyOfTag(const btCollisionObject* o) {
  auto* t = static_cast<const ObjectTag*>(o->getUserPointer());
  if (!t) return nullptr;
  return t->body ? t->body : (t->single ? t->single->body : nullptr);
}
bool Dynamic(const BodySlot* b) { return b && !b->kinematic(); }
// Every contact point of the object names the same collider.
bool OneCollider(const ObjectTag* t) { return t->single || t->body->solids.size() == 1; }
bool Asleep(const BodySlot* b) { return b->body && !b->body->isActive(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// PairIndex

void PairIndex::Reset(size_t expected) {
  size_t size = 16;
  while (size < expected * 2) size *= 2;
  if (table_.size() != size) table_.assign(size, Entry{0, 0, -1});
  else std::fill(table_.begin(), table_.end(), Entry{0, 0, -1});
  used_ = 0;
}

size_t PairIndex::Home(uint64_t ka, uint64_t kb) const {
  uint64_t h = (ka * 0x9E3779B97F4A7C15ull) ^ (kb + 0x7F4A7C159E3779B9ull + (ka << 6) + (ka >> 2));
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<size_t>(h) & (table_.size() - 1);
}

int PairIndex::FindOrAdd(uint64_t ka, uint64_t kb, int next) {
  if ((used_ + 1) * 2 > table_.size()) Grow();
  size_t mask = table_.size() - 1;
  for (size_t i = Home(ka, kb);; i = (i + 1) & mask) {
    Entry& e = table_[i];
    if (e.index < 0) {
      e = {ka, kb, next};
      ++used_;
      return -1;
    }
    if (e.ka == ka && e.kb == kb) return e.index;
  }
}

void PairIndex::Grow() {
  std::vector<Entry> old;
  old.swap(table_);
  table_.assign(std::max<size_t>(16, old.size() * 2), Entry{0, 0, -1});
  size_t mask = table_.size() - 1;
  for (const Entry& e : old) {
    if (e.index < 0) continue;
    size_t i = Home(e.ka, e.kb);
    while (table_[i].index >= 0) i = (i + 1) & mask;
    table_[i] = e;
  }
}

// ---------------------------------------------------------------------------------------------
// contacts

void WorldImpl::ForgetPairsOf(const Collider* c) {
  // Without exit calls: the collider left the world (deactivated, disabled or destroyed). Its
  // pairs are dropped in one pass before the next comparison, however many colliders leave.
  if (!previous_.empty()) forgotten_.push_back(c->handle().key());
}

void WorldImpl::DropForgottenPairs() {
  if (forgotten_.empty()) return;
  std::sort(forgotten_.begin(), forgotten_.end());
  auto gone = [this](uint64_t k) { return std::binary_search(forgotten_.begin(), forgotten_.end(), k); };
  std::erase_if(previous_, [&](const PairRecord& p) { return gone(p.ka) || gone(p.kb); });
  forgotten_.clear();
}

namespace {
void AddPoint(ContactSet& set, const btManifoldPoint& pt, bool swapped, const PairRecord& rec) {
  if (set.count == Collision::kMaxContacts) return;
  ContactPoint& cp = set.points[set.count++];
  // m_normalWorldOnB points from body1 toward body0; stored toward `a`.
  Vector3 normal0 = FromBt(pt.m_normalWorldOnB);
  cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
  cp.normal = swapped ? -normal0 : normal0;
  cp.separation = pt.getDistance();
  cp.thisCollider = rec.a;
  cp.otherCollider = rec.b;
}
}  // namespace

void WorldImpl::ReadPoints(const PairRecord& p, const btPersistentManifold& m, bool swapped) {
  ContactSet& set = contactSets_[p.contactSet];
  for (int j = 0; j < m.getNumContacts(); ++j) {
    const btManifoldPoint& pt = m.getContactPoint(j);
    if (pt.getDistance() <= kContactSlop) AddPoint(set, pt, swapped, p);
  }
}

void WorldImpl::CollectContacts() {
  pairs_.clear();
  usedContactSets_ = 0;
  int n = dispatcher_->getNumManifolds();
  pairIndex_.Reset(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    int count = m->getNumContacts();
    if (count == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    auto* t0 = static_cast<const ObjectTag*>(o0->getUserPointer());
    auto* t1 = static_cast<const ObjectTag*>(o1->getUserPointer());
    if (!t0 || !t1) continue;
    bool trigger = IsTrigger(o0) || IsTrigger(o1);
    BodySlot* b0 = BodyOfTag(o0);
    BodySlot* b1 = BodyOfTag(o1);
    if (trigger) {
      if (!b0 && !b1) continue;
    } else if (!Dynamic(b0) && !Dynamic(b1)) {
      continue;
    }
    // At rest: a dynamic body on the pair, and every dynamic body on it asleep.
    bool resting = (Dynamic(b0) || Dynamic(b1)) && (!Dynamic(b0) || Asleep(b0)) && (!Dynamic(b1) || Asleep(b1));
    int last = -1;  // points of one manifold mostly belong to one pair
    // One collider on each side: the first point names the pair. A trigger pair needs no
    // points, a pair at rest needs them only for an enter call.
    bool named = OneCollider(t0) && OneCollider(t1) && (trigger || resting);
    for (int j = 0; j < count; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Bullet keeps points for a step or two after bodies part: filter on distance.
      if (pt.getDistance() > (trigger ? 0.0f : kContactSlop)) continue;
      Collider* c0 = ColliderOf(o0, t0->body ? pt.m_index0 : -1);
      Collider* c1 = ColliderOf(o1, t1->body ? pt.m_index1 : -1);
      if (!c0 || !c1 || c0 == c1) continue;
      uint64_t k0 = c0->slot_->handle.key(), k1 = c1->slot_->handle.key();
      bool swapped = k0 > k1;
      uint64_t ka = swapped ? k1 : k0, kb = swapped ? k0 : k1;
      PairRecord* rec = last >= 0 && pairs_[last].ka == ka && pairs_[last].kb == kb ? &pairs_[last] : nullptr;
      if (!rec) {
        int found = pairIndex_.FindOrAdd(ka, kb, static_cast<int>(pairs_.size()));
        if (found >= 0) {
          rec = &pairs_[found];
        } else {
          PairRecord r;
          r.ka = ka;
          r.kb = kb;
          r.a = swapped ? c1 : c0;
          r.b = swapped ? c0 : c1;
          r.trigger = trigger;
          r.resting = resting;
          if (!trigger) {
            if (usedContactSets_ == static_cast<int>(contactSets_.size())) contactSets_.emplace_back();
            r.contactSet = usedContactSets_++;
            contactSets_[r.contactSet].count = 0;
          }
          pairs_.push_back(r);
          rec = &pairs_.back();
        }
      }
      last = static_cast<int>(rec - pairs_.data());
      // A pair met through several manifolds is at rest only when it is at rest in all.
      rec->resting = rec->resting && resting;
      if (trigger) {
        if (named) break;
        continue;
      }
      if (named) {
        rec->unread = contactSets_[rec->contactSet].count == 0 ? m : nullptr;
        break;
      }
      AddPoint(contactSets_[rec->contactSet], pt, swapped, *rec);
    }
  }
  std::sort(pairs_.begin(), pairs_.end());
  DropForgottenPairs();

  // Enter / stay for current pairs, exit for pairs gone since the last step.
  calls_.clear();
  size_t i = 0, j = 0;
  while (i < pairs_.size() || j < previous_.size()) {
    if (j == previous_.size() || (i < pairs_.size() && pairs_[i] < previous_[j])) {
      QueueCalls(pairs_[i++], true, false);
    } else if (i == pairs_.size() || previous_[j] < pairs_[i]) {
      QueueCalls(previous_[j++], false, true);
    } else {
      QueueCalls(pairs_[i++], false, false);
      ++j;
    }
  }
  previous_.swap(pairs_);
}

void WorldImpl::QueueCalls(const PairRecord& p, bool enter, bool exit) {
  using K = PendingCall::Kind;
  if (!enter && !exit && p.resting) return;  // asleep: the pair goes on without stay calls
  if (enter && p.unread) ReadPoints(p, *p.unread, ColliderOf(p.unread->getBody0(), 0) != p.a);
  if (p.trigger) {
    K k = enter ? K::TriggerEnter : exit ? K::TriggerExit : K::TriggerStay;
    calls_.push_back({k, false, -1, Ref<Collider>(p.a), Ref<Collider>(p.b), Vector3(0)});
    calls_.push_back({k, true, -1, Ref<Collider>(p.b), Ref<Collider>(p.a), Vector3(0)});
    return;
  }
  K k = enter ? K::CollisionEnter : exit ? K::CollisionExit : K::CollisionStay;
  auto velocityOf = [](const Collider* c) {
    BodySlot* b = c->slot_ ? c->slot_->body : nullptr;
    return b ? b->preStepVelocity : Vector3(0);
  };
  Vector3 rel = velocityOf(p.a) - velocityOf(p.b);
  int set = exit ? -1 : p.contactSet;
  calls_.push_back({k, false, set, Ref<Collider>(p.a), Ref<Collider>(p.b), rel});
  calls_.push_back({k, true, set, Ref<Collider>(p.b), Ref<Collider>(p.a), -rel});
}

void WorldImpl::DispatchContacts() {
  if (dispatching_) return;
  dispatching_ = true;
  for (const PendingCall& call : calls_) Deliver(call);
  dispatching_ = false;
}

void WorldImpl::Deliver(const PendingCall& call) {
  using K = PendingCall::Kind;
  Collider* self = call.receiver.get();
  Collider* other = call.other.get();
  // The receiver must still be in the world (an earlier call may have deactivated, disabled or
  // destroyed it); the other side only has to exist: it may have left during this step's calls.
  if (!self || !other || !self->slot_) return;
  Object* selfObject = self->gameObject();

  Collision& collision = collision_;
  if (call.kind >= K::CollisionEnter) {
    collision.collider = other;
    // The slot knows the body once its attachment is up to date (static: none), without a
    // walk up the parents.
    const ColliderSlot* os = other->slot_;
    collision.rigidbody = os && !os->shapeDirty ? (os->body ? os->body->rb : nullptr) : other->attachedRigidbody();
    collision.gameObject = other->gameObject();
    collision.transform = other->transform();
    collision.relativeVelocity = call.relativeVelocity;
    collision.contactCount = 0;
    if (call.contactSet >= 0) {
      const ContactSet& set = contactSets_[call.contactSet];
      collision.contactCount = set.count;
      for (int i = 0; i < set.count; ++i) {
        ContactPoint& cp = collision.contacts[i];
        cp = set.points[i];
        if (call.flip) {
          cp.normal = -cp.normal;
          std::swap(cp.thisCollider, cp.otherCollider);
        }
      }
    }
  }
  // The collider's object and, when the body sits on a parent, the body's object.
  Object* targets[2] = {selfObject, nullptr};
  if (BodySlot* b = self->slot_->body; b && b->rb->gameObject() != selfObject) targets[1] = b->rb->gameObject();
  for (Object* target : targets) {
    if (!target) continue;
    // Index loop: a callback may add components to the object.
    for (size_t i = 0; i < target->components().size(); ++i) {
      Component* c = target->components()[i].get();
      switch (call.kind) {
        case K::TriggerEnter: c->OnTriggerEnter(other); break;
        case K::TriggerStay: c->OnTriggerStay(other); break;
        case K::TriggerExit: c->OnTriggerExit(other); break;
        case K::CollisionEnter: c->OnCollisionEnter(collision); break;
        case K::CollisionStay: c->OnCollisionStay(collision); break;
        case K::CollisionExit: c->OnCollisionExit(collision); break;
      }
      // Stop when a call took the receiver out of the world.
      if (!call.receiver.get() || !self->slot_ || !call.other.get()) return;
    }
  }
}

}  // namespace engine::physics_detail
