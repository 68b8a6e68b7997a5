#include "game/objects/item_woman.h"

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"

namespace game {

void ItemWoman::Reflect(engine::TypeBuilder<ItemWoman>& t) {
  t.Field("m_levelId", &ItemWoman::m_levelId);
  t.Method("DestroySelf", &ItemWoman::DestroySelf);
}
PlayerArm* ItemWoman::playerArm() const { return nullptr; }
void ItemWoman::OnAddToPlayerArm(PlayerArm*) {}
void ItemWoman::SetStateFlag(StateFlag) {}
void ItemWoman::ShakeUpdate() {}
void ItemWoman::OnRearrange() {}
void ItemWoman::Drop() { m_isDroped = true; }
void ItemWoman::DestroyParent() {}
void ItemWoman::DestroySelf() { engine::Object::Destroy(gameObject()); }
void ItemWoman::TweenToChair(Chair*) { m_isTweeningToChair = true; }
void ItemWoman::Start() {}
void ItemWoman::FixedUpdate() {}
void ItemWoman::OnDisable() { m_isDisable = true; }

}  // namespace game
