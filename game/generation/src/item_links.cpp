/*
 * Null-tolerant bridges from plain objects to the item components they carry: a missing object or
 * component makes a call do nothing or return a neutral value.
 */
#include "item_links.h"

#include "engine/physics/collider.h"
#include "game/generation/activatable.h"
#include "game/objects/figures.h"
#include "game/objects/obstacles.h"
#include "game/objects/item_woman.h"
#include "game/objects/pickups.h"

namespace game::item_links {

// The marker is an interface, not a component type, so the components are tested one by one and
// the first match wins.
IActivatableObject* Activatable(engine::Object* o) {
  if (!o) return nullptr;
  for (auto& c : o->components())
    if (auto* a = dynamic_cast<IActivatableObject*>(c.get())) return a;
  return nullptr;
}

void SetTargetDoor(engine::Object* key, engine::Object* door) {
  Key* k = key ? key->GetComponent<Key>() : nullptr;
  // A missing door is passed on to the key as null.
  if (k) k->SetTargetDoor(door ? door->GetComponent<Door>() : nullptr);
}

void SetManMove(engine::Object* man) {
  if (Man* m = man ? man->GetComponent<Man>() : nullptr) m->manType = Man::ManType::Move;
}

void SetGear(engine::Object* gear, int groupID, bool move, float moveDistanceLocal) {
  Gear* g = gear ? gear->GetComponent<Gear>() : nullptr;
  if (!g) return;
  g->SetGroupID(groupID);
  if (move) {
    g->SetGearType(Gear::GearType::Move);
    g->moveDistanceLocal = moveDistanceLocal;
  } else {
    // The distance is left as it was, since it is written for moving gears alone.
    g->SetGearType(Gear::GearType::Rotate);
  }
}

bool RollerStartsRight(engine::Object* roller) {
  Roller* r = roller ? roller->GetComponent<Roller>() : nullptr;
  return r && r->initPositionDirection() == static_cast<int>(Roller::InitPosition::Right);
}

engine::Vector3 ObstacleTopPoint(engine::Object* obstacle) {
  // Starts as an empty box at the object's position, which is the answer for other obstacles. A
  // box centred at height 1 with half height 0.5 gives 1.5.
  engine::Bounds b(obstacle ? obstacle->transform().position() : engine::Vector3(0), engine::Vector3(0));
  if (obstacle) {
    if (Box* box = obstacle->GetComponent<Box>()) {
      b = box->bounds();
    } else if (Hurdle* h = obstacle->GetComponent<Hurdle>()) {
      b = h->bounds();
    }
  }
  return b.center + engine::Vector3(0, b.extents.y, 0);
}

void TweenToChair(ItemWoman* woman, Chair* chair) {
  if (woman) woman->TweenToChair(chair);
}

}  // namespace game::item_links
