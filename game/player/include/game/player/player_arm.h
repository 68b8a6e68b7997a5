// One arm of the character: the women it carries sit in slots (children of two reference
// objects: the single sequence below arm scale 1.9, the double sequence from 1.9 on), stacked
// bottom first, in a "WomenContainer" that cancels the arm's scale and sways with the steering.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "framework/util/range.h"

namespace game {

// Forward declarations are enough here because the header only holds these types through Ref and
// pointers; code that calls into them needs their full headers.
class Player;
class PlayerAnimator;
class ItemWoman;

// Player finds its arms among its child components, sorts them by side, and adds up their counts
// to decide the carrying pose and whether any women are left in the end area.
class PlayerArm : public engine::Component {
  ENGINE_COMPONENT(PlayerArm)
 public:
  enum class Side : int { Left = 0, Right = 1 };

  static constexpr float ShakeRadiusDefault = 15;
  static constexpr float ShakeRadiusMax = 25;
  // Lies inside the 1 to 3 range that Player accepts for its start scale, so both layouts can
  // occur: 1.5 uses the single sequence, 1.9 itself already the double.
  static constexpr float DoubleSequenceScale = 1.9f;

  // Serialized (the character template).
  framework::RangeFloat m_foreArmScaleRange{1, 0.6f};
  engine::Vector3 m_itemWomanPivotOffset{0, 0.1f, 0};
  // Left is also the value of an arm whose side was never set, and Player keeps one arm per side,
  // so a right arm must carry Right explicitly.
  Side m_side = Side::Left;
  engine::Ref<engine::Transform> m_womanLocalPositionReferenceParent1;
  engine::Ref<engine::Transform> m_womanLocalPositionReferenceParent2;

  // Found on creation.
  engine::Ref<PlayerAnimator> m_playerAnimator;
  engine::Ref<Player> m_player;
  engine::Ref<engine::Transform> m_foreArm;
  engine::Ref<engine::Transform> m_container;
  std::vector<engine::Vector3> m_womenLocalPositionReferences1;
  std::vector<engine::Vector3> m_womenLocalPositionReferences2;
  // Borrowed pointer, null until a list is chosen; the vector it points to must outlive it.
  const std::vector<engine::Vector3>* m_currentWomenLocalPositionReferences = nullptr;
  bool m_useDoubleSequence = false;
  // The length of this vector is the count Player works with, so an entry counts until it is taken
  // out.
  std::vector<engine::Ref<ItemWoman>> m_itemWomen;
  float m_scale = 1;
  engine::Vector3 m_localScaleInit{1};
  engine::Vector3 m_containerLocalScaleInit{1};
  float m_shakeTime = 0;
  bool m_isShakeSpeeduping = false;
  float m_timeOnShakeSpeedupStart = 0;
  float m_shakeRadius = ShakeRadiusDefault;
  float m_playerVelocityXOnShakeSpeeduping = 0;

  static void Reflect(engine::TypeBuilder<PlayerArm>& t);

  int itemWomanCount() const { return static_cast<int>(m_itemWomen.size()); }
  // Hands out the live vector, not a copy: adding or removing entries while looping over it
  // invalidates the iterators.
  const std::vector<engine::Ref<ItemWoman>>& itemWomen() const { return m_itemWomen; }
  Side side() const { return m_side; }
  float shakeTime() const { return m_shakeTime; }
  float shakeRadius() const { return m_shakeRadius; }
  bool useDoubleSequence() const { return m_useDoubleSequence; }
  float scale() const { return m_scale; }
  engine::Transform* container() const { return m_container.get(); }

  void AddItemWoman(ItemWoman* itemWoman);
  ItemWoman* RemoveLastItemWoman();
  void DropOneItemWoman();
  void DropAllItemWomen();
  bool HasWoman(const ItemWoman* itemWoman) const;
  void SetScale(float value);
  void RearrangeWithPositionReferences(const std::vector<engine::Vector3>& positionReferences);
  int GetWomanLevelIdWithIndex(int index) const;
  void OnPlayerMoveX(float vx);
  engine::Vector3 GetContainerLocalPositionInit() const;

  void Awake() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  engine::Ref<Player> subscribedTo_;
  unsigned moveXEventId_ = 0;
};

}  // namespace game

// The numbers repeat those of the enum by hand, so change both together.
ENGINE_ENUM_NAMES(game::PlayerArm::Side, false, {{"Left", 0}, {"Right", 1}})
