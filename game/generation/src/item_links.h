// The few calls the level builder makes on the items it places (a key's door, a man's walking
// mode, a gear's group and type, the side a roller starts on, the top of an obstacle), kept in one
// place so that the builder itself only deals in objects and kinds.
#pragma once

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace game {

class IActivatableObject;
class ItemWoman;
class Chair;

namespace item_links {
// The placed item's marker on `o` (null when the object carries none).
IActivatableObject* Activatable(engine::Object* o);
void SetTargetDoor(engine::Object* key, engine::Object* door);
void SetManMove(engine::Object* man);
// A gear: its group, and either the moving type with `moveDistanceLocal` or the rotating type.
void SetGear(engine::Object* gear, int groupID, bool move, float moveDistanceLocal);
// True when the roller's initPositionDirection reads Right at this moment.
bool RollerStartsRight(engine::Object* roller);
// The centre of the world bounds of a box's or hurdle's collider raised by their half height.
engine::Vector3 ObstacleTopPoint(engine::Object* obstacle);
// Moves a woman taken off the arms onto a chair.
void TweenToChair(ItemWoman* woman, Chair* chair);
}  // namespace item_links

}  // namespace game
