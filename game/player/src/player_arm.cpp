/*
 * Carries women on one arm: each gets a numbered slot in a container under the arm, and the last
 * one added is the first to leave. Awake copies the slot positions and creates the container, so
 * it has to run before women are added or the scale is set. SetScale chooses between a single and
 * a double slot layout and moves the carried women when the layout changes. FixedUpdate then keeps
 * the container placed and turned for the current animation state, and advances a sway clock that
 * sideways player movement can hurry along.
 */
#include "game/player/player_arm.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "game/objects/item_woman.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"

namespace game {

using engine::Vector3;

void PlayerArm::Reflect(engine::TypeBuilder<PlayerArm>& t) {
  t.Field("m_foreArmScaleRange", &PlayerArm::m_foreArmScaleRange)
      .Field("m_itemWomanPivotOffset", &PlayerArm::m_itemWomanPivotOffset)
      .Field("m_side", &PlayerArm::m_side)
      .Field("m_womanLocalPositionReferenceParent1", &PlayerArm::m_womanLocalPositionReferenceParent1)
      .Field("m_womanLocalPositionReferenceParent2", &PlayerArm::m_womanLocalPositionReferenceParent2);
}

void PlayerArm::Awake() {
  m_playerAnimator = GetComponentInParent<PlayerAnimator>();
  m_player = GetComponentInParent<Player>();
  if (Player* p = m_player.get()) {
    // The subscription is tagged with this arm as owner and the player is remembered in
    // subscribedTo_, so OnDestroy can remove it from that same player. The callback captures this
    // and must not outlive the arm.
    moveXEventId_ = p->onMoveXEvent.Add([this](float vx) { OnPlayerMoveX(vx); }, this);
    subscribedTo_ = p;
  }
  m_shakeRadius = ShakeRadiusDefault;
  // Taken before the container is created below, so child 0 cannot be the container here.
  m_foreArm = transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr;
  // Slots are copied once as plain local positions, in child order, and that order is the order in
  // which women fill them. Moving a reference child later does not move a slot. A null parent
  // leaves the list empty.
  auto copySlots = [](engine::Transform* parent, std::vector<Vector3>& out) {
    out.clear();
    if (!parent) return;
    for (int i = 0; i < parent->childCount(); ++i) out.push_back(parent->GetChild(i)->localPosition());
  };
  copySlots(m_womanLocalPositionReferenceParent1.get(), m_womenLocalPositionReferences1);
  copySlots(m_womanLocalPositionReferenceParent2.get(), m_womenLocalPositionReferences2);
  if (m_womenLocalPositionReferences1.empty())
    engine::Log::Warning("PlayerArm {}: 没有单列位置参照 (m_womanLocalPositionReferenceParent1)", gameObject()->path());
  m_useDoubleSequence = false;
  // AddItemWoman reads its slots through this pointer. It must change together with
  // m_useDoubleSequence, since the level formula depends on that flag.
  m_currentWomenLocalPositionReferences = &m_womenLocalPositionReferences1;
  engine::Object* container = engine::Object::Create("WomenContainer", transform());
  m_container = &container->transform();
  m_localScaleInit = transform()->localScale();
  m_containerLocalScaleInit = container->transform().localScale();
}

void PlayerArm::OnDestroy() {
  if (Player* p = subscribedTo_.get()) p->onMoveXEvent.RemoveOwner(this);
  subscribedTo_ = nullptr;
}

// Turns a slot index into a level. In the double layout two neighbours share a level: indices 0 to
// 5 give 0, 0, 1, 1, 2, 2. In the single layout levels alternate between one and two women after
// the first: indices 0 to 7 give 0, 1, 2, 2, 3, 4, 4, 5.
int PlayerArm::GetWomanLevelIdWithIndex(int index) const {
  if (m_useDoubleSequence) return static_cast<int>(std::ceil((index + 1) * 0.5)) - 1;
  if (index == 0 || index == 1) return index;
  int x = index - 1;
  // Index 4 gives x = 3, which divides by 3, so the level is 2 * 1 + 1 = 3. Index 5 gives x = 4,
  // and the line below rounds 4 / 3 up to 2 for level 4.
  if (x % 3 == 0) return 2 * (x / 3) + 1;
  return 2 * static_cast<int>(std::ceil(x / 3.0));
}

void PlayerArm::AddItemWoman(ItemWoman* w) {
  if (!w) return;
  const std::vector<Vector3>& refs = *m_currentWomenLocalPositionReferences;
  // Read before the push at the end, so n is the index the new woman will have, for both her slot
  // and her level.
  int n = itemWomanCount();
  // With every slot taken she is left untouched: not reparented, not told about the arm and not
  // stored.
  if (n >= static_cast<int>(refs.size())) {
    engine::Log::Warning("添加女人的数量超出位置参照列表的长度， m_useDoubleSequence：{}", m_useDoubleSequence ? "True" : "False");
    return;
  }
  engine::Transform* wt = w->transform();
  wt->SetParent(m_container.get(), true);
  wt->setLocalRotation(engine::Quat::identity());
  wt->setLocalScale(Vector3(1));
  wt->setLocalPosition(refs[n]);
  // She gets a holder of her own, placed at her slot plus the pivot offset.
  // RearrangeWithPositionReferences later moves this holder with the same formula and reaches it
  // as her parent, so she must stay its direct child while carried.
  engine::Object* holder = engine::Object::Create(w->gameObject()->name() + "_Parent", m_container.get());
  holder->transform().setLocalRotation(wt->localRotation());
  holder->transform().setLocalScale(wt->localScale());
  holder->transform().setLocalPosition(wt->localPosition() + m_itemWomanPivotOffset);
  wt->SetParent(&holder->transform(), true);
  int level = GetWomanLevelIdWithIndex(n);
  w->OnAddToPlayerArm(this);
  w->SetLevelId(level);
  m_itemWomen.push_back(w);
}

// Takes from the back, so the slots of the women who stay do not change. The holder is destroyed
// before she is handed out, and null means that nobody was left.
ItemWoman* PlayerArm::RemoveLastItemWoman() {
  while (!m_itemWomen.empty()) {
    ItemWoman* w = m_itemWomen.back().get();
    m_itemWomen.pop_back();
    if (!w) continue;  // destroyed with her object (scene teardown): nothing to hand out
    w->DestroyParent();
    return w;
  }
  return nullptr;
}

void PlayerArm::DropOneItemWoman() {
  if (ItemWoman* w = RemoveLastItemWoman()) w->Drop();
}

// Ends because each pass pops at least one entry, even when the entry refers to a destroyed woman.
void PlayerArm::DropAllItemWomen() {
  while (!m_itemWomen.empty()) DropOneItemWoman();
}

bool PlayerArm::HasWoman(const ItemWoman* w) const {
  for (const auto& r : m_itemWomen)
    if (r.get() == w) return true;
  return false;
}

void PlayerArm::SetScale(float value) {
  // Written as a negated comparison so that NaN is caught along with zero and negative values.
  // Both m_scale and value are used as divisors.
  if (!(value > 0)) {
    engine::Log::Warning("PlayerArm.SetScale: 缩放值 {} 无效，使用 1", value);
    value = 1;
  }
  m_scale = value;
  transform()->setLocalScale(m_localScaleInit * value);
  const framework::RangeFloat& range = Player::ArmScaleRangeFloat;
  // Player::SetArmScale clamps to this same range, so calls from there give t between 0 and 1: the
  // forearm gets the low end of its own range at the minimum scale and the high end at the
  // maximum.
  float t = (value - range.min) / (range.max - range.min);
  engine::Transform* fore = m_foreArm.get();
  if (!fore && transform()->childCount() > 0) fore = transform()->GetChild(0);
  if (fore) fore->setLocalScale(Vector3(m_foreArmScaleRange.Lerp(t)));
  // Dividing by the scale cancels the arm's growth, so the women keep their size: at 2 the arm
  // doubles and the container halves. It comes after the forearm, so the container's own scale
  // wins if child 0 happened to be the container.
  if (engine::Transform* c = m_container.get()) c->setLocalScale(m_containerLocalScaleInit / value);
  if (m_useDoubleSequence && value < DoubleSequenceScale) {
    // The flag changes before the rearrangement, which recomputes levels through
    // GetWomanLevelIdWithIndex and would otherwise use the old layout. A scale equal to the
    // threshold counts as double.
    m_useDoubleSequence = false;
    m_currentWomenLocalPositionReferences = &m_womenLocalPositionReferences1;
    RearrangeWithPositionReferences(m_womenLocalPositionReferences1);
  } else if (!m_useDoubleSequence && value >= DoubleSequenceScale) {
    m_useDoubleSequence = true;
    m_currentWomenLocalPositionReferences = &m_womenLocalPositionReferences2;
    RearrangeWithPositionReferences(m_womenLocalPositionReferences2);
  }
}

void PlayerArm::RearrangeWithPositionReferences(const std::vector<Vector3>& refs) {
  for (int i = 0; i < itemWomanCount(); ++i) {
    ItemWoman* w = m_itemWomen[i].get();
    if (!w) continue;
    engine::Transform* holder = w->transform()->parent();
    // A slot list shorter than the women carried keeps the extra women where they are.
    if (holder && i < static_cast<int>(refs.size())) holder->setLocalPosition(refs[i] + m_itemWomanPivotOffset);
    w->SetLevelId(GetWomanLevelIdWithIndex(i));
    w->OnRearrange();
  }
}

// Hears the sideways step after SlideScreenTranslate has limited it. Steps up to 0.01 count as
// standing still and only reset the stored speed.
void PlayerArm::OnPlayerMoveX(float vx) {
  if (std::fabs(vx) <= 0.01f) {
    m_playerVelocityXOnShakeSpeeduping = 0;
    return;
  }
  m_playerVelocityXOnShakeSpeeduping = vx;
  // The sway clock runs in cycles of 4. Moving left in the second half or right in the first half
  // starts a speed-up; at exactly 2 neither direction does.
  float a = std::fmod(m_shakeTime, 4.0f);
  if ((vx < 0 && a > 2) || (vx > 0 && a < 2)) {
    m_isShakeSpeeduping = true;
    m_timeOnShakeSpeedupStart = m_shakeTime;
    // Mirrors the phase about the next odd value when the clock is in the first half of a 2-unit
    // span: 0.25 becomes 1.75 and 2.25 becomes 3.75. In the other half the clock is left as it is.
    if (std::fmod(m_shakeTime, 2.0f) < 1) m_shakeTime += 2 * (1 - std::fmod(m_shakeTime, 1.0f));
    m_shakeRadius = ShakeRadiusMax;
  }
}

Vector3 PlayerArm::GetContainerLocalPositionInit() const {
  // Without an animator the arm falls through to the default pose, as it does for every state not
  // listed below.
  PlayerStateFlag s = m_playerAnimator ? m_playerAnimator->state() : PlayerStateFlag::Dance;
  bool left = m_side == Side::Left;
  switch (s) {
    case PlayerStateFlag::Run:
      return left ? Vector3(-0.003f, -0.493f, -0.369f) : Vector3(-0.205f, -0.487f, -0.316f);
    case PlayerStateFlag::JumpUp:
    case PlayerStateFlag::JumpDown:
    case PlayerStateFlag::Cross:
      return left ? Vector3(0.14f, -0.6f, -0.055f) : Vector3(-0.25f, -0.6f, 0.055f);
    case PlayerStateFlag::SitSliding:
    case PlayerStateFlag::parallelBarsSliging:
      return left ? Vector3(0.037f, -0.503f, -0.372f) : Vector3(-0.126f, -0.447f, -0.37f);
    case PlayerStateFlag::Skate:
      return left ? Vector3(-0.302f, -0.428f, 0.359f) : Vector3(-0.078f, -0.575f, 0.152f);
    default:
      return left ? Vector3(-0.126f, -0.643f, 0.019f) : Vector3(0.072f, -0.62f, -0.062f);
  }
}

void PlayerArm::FixedUpdate() {
  engine::Transform* c = m_container.get();
  if (!c) return;
  // The offsets are meant for scale 1, so dividing by m_scale keeps the container at the same
  // distance as the arm grows. SetScale stores only positive values.
  c->setLocalPosition(GetContainerLocalPositionInit() / m_scale);
  float dt = engine::Time::deltaTime();
  if (m_isShakeSpeeduping) {
    // Maps a sideways step of 0.01 to 0.1 onto a factor from 0 to 1, so the clock runs at up to
    // three times normal speed. A step of 0.055 gives 0.5, or one and a half times. A stored speed
    // of zero gives 0 and holds the clock.
    float v = std::clamp(std::fabs(m_playerVelocityXOnShakeSpeeduping), 0.01f, 0.1f);
    float k = (v - 0.01f) / (0.1f - 0.01f);
    m_shakeTime += k * (dt * 3);
    if (m_shakeTime - m_timeOnShakeSpeedupStart > 1) m_isShakeSpeeduping = false;
  } else {
    m_shakeTime += dt;
    Player* p = m_player.get();
    // The wider sway shrinks by 4 percent per step only while the player has almost no sideways
    // velocity, and stops at the default radius.
    if (p && std::fabs(p->velocity().x) <= 0.01f) m_shakeRadius = std::max(m_shakeRadius * 0.96f, ShakeRadiusDefault);
  }
  float yaw = m_player ? m_player->modelEulerAngles().y : 0.0f;
  // A world rotation, set again each step, so the women keep facing opposite to the model's yaw
  // whatever the arm's own animation does.
  c->setRotation(engine::Quat::Euler({0, yaw + 180, 0}));
  transform()->setLocalScale(Vector3(1) * m_scale);
}

}  // namespace game
