// The item pass of LevelGenerator: sample points along each track land, the kind rules (allowed
// kinds, distance margins, key-door and shield-man pairs, the one treasure-chest key, the one
// vehicle or shield), the side placement with its ground probes, and the creation of each kind
// with its companion item.
#include <cmath>

#include "engine/camrig/path.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "framework/util/random_util.h"
#include "framework/util/weight_objects_util.h"
#include "game/generation/activatable.h"
#include "game/generation/land.h"
#include "game/generation/level_generator.h"
#include "game/generation/level_objects_activer.h"
#include "item_links.h"

namespace game {

using engine::Log;
using engine::Object;
using engine::Quaternion;
using engine::Random;
using engine::Vector3;
using framework::RandomUtil;
using framework::WeightObjectsUtil;

namespace {

// Measures across the ground only, so a key and its door on lands of different height are not
// counted as far apart just because of the height.
float GroundDistance(Vector3 a, Vector3 b) {
  a.y = 0;
  b.y = 0;
  return engine::Vec3::Distance(a, b);
}

// A null land matches no mask, so callers can pass an optional neighbour without testing it first.
bool IsKind(const Land* land, LandType mask) { return land && HasAny(land->landType(), mask); }

// These are lands on which CreateItemsWithLands places nothing, so a chest key assigned to one of
// them would never appear.
constexpr LandType kNotForTreasureChestKey = LandType::Ice | LandType::SpringBed;
// On these lands a Man skips the sideways shift, and CreateItemWithType calls SetManMove for one
// standing in the middle.
constexpr LandType kManOnCentre = LandType::A | LandType::D | LandType::Ladder;

}  // namespace

// -- the pass over the lands --------------------------------------------------------------------

void LevelGenerator::CreateItemsWithLands(const std::vector<Land*>& lands) {
  auto table = LevelGeneratorConfig::GetAllItemTypeWeightObjects(m_levelNumber);
  m_allItemTypeWeightObjects.assign(table.begin(), table.end());
  // Chosen before the loop because the index is compared with m_createItemLandIndex as each land
  // comes up. It may later be moved forward, but not back to a land already done.
  m_createTreasureChestKeyLandIndex = GetCreateTreasureChestKeyLandIndex(lands, {});
  for (size_t i = 0; i < lands.size(); ++i) {
    Land* land = lands[i];
    // The neighbours feed the height rules and the ignore-first test; they are null at the two
    // ends of the list.
    m_prevCreateItemsLand = i > 0 ? lands[i - 1] : nullptr;
    m_nextCreateItemsLand = i + 1 < lands.size() ? lands[i + 1] : nullptr;
    m_createItemLandIndex = static_cast<int32_t>(i);
    switch (land->landType()) {
      case LandType::A: CreateLandItems(land, {5, 10}, 1, false); break;
      // B is the only kind that asks for ground probes, so its land is woken and each sideways
      // position must have a collider under it.
      case LandType::B: CreateLandItems(land, {5, 10}, 1, true); break;
      case LandType::C_1:
      case LandType::C_3: CreateLandItems(land, {5, 10}, 0, false); break;
      case LandType::C_2: CreateLandC_2Items(land, {5, 10}); break;
      case LandType::D: CreateLandItems(land, {10, 20}, 1, false); break;
      case LandType::Ladder: CreateLandItems(land, {5, 10}, 1, false); break;
      case LandType::ParallelBars: CreateLandItems(land, {3, 5}, 0, false); break;
      case LandType::SlideWay: CreateLandItems(land, {5, 10}, 0.5f, false); break;
      default: break;  // Ice, SpringBed: none
    }
  }
}

void LevelGenerator::CreateLandItems(Land* land, framework::RangeInteger evaluteRange, float offsetX,
                                     bool isCheckPointOnGround) {
  bool ignoreFirst = GetLandIgnoreFirstItem(land, m_prevCreateItemsLand.get());
  // The cast drops any fraction, so the number of sample points is rounded down.
  int count = static_cast<int>(evaluteRange.Lerp(m_placeDensity));
  CreateItemsWithPointObjects(land, GetPointsWithTrackPath(land->trackPath(), count), ignoreFirst, offsetX,
                              isCheckPointOnGround);
}

// Runs the point pass once for each of the two paths under the same land index. The first run
// clears the chest-key index, so the second cannot place another chest key, while a key or shield
// still waiting for its partner carries over to the second path.
void LevelGenerator::CreateLandC_2Items(Land* land, framework::RangeInteger evaluteRange) {
  bool ignoreFirst = GetLandIgnoreFirstItem(land, m_prevCreateItemsLand.get());
  int count = static_cast<int>(evaluteRange.Lerp(m_placeDensity));
  CreateItemsWithPointObjects(land, GetPointsWithTrackPath(land->trackPath(), count), ignoreFirst, 0, false);
  auto* c2 = dynamic_cast<LandC_2*>(land);
  if (!c2 || !c2->trackPath2()) {
    Log::Warning("LevelGenerator: land \"{}\" has no second path; its items lie on one line", land->name());
    return;
  }
  CreateItemsWithPointObjects(land, GetPointsWithTrackPath(c2->trackPath2(), count), ignoreFirst, 0, false);
}

// Samples the path at even steps that stop short of its end: a count of 5 gives t = 0, 0.2, 0.4,
// 0.6 and 0.8. Distances to the end are therefore measured later to the last sample, not to the
// end of the track. A missing path gives no points, and the caller then places nothing.
std::vector<LevelGenerator::PointObject> LevelGenerator::GetPointsWithTrackPath(const engine::SmoothPath* trackPath,
                                                                                int evaluteCount) {
  std::vector<PointObject> points;
  if (!trackPath || evaluteCount <= 0) return points;
  points.reserve(evaluteCount);
  for (int i = 0; i < evaluteCount; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(evaluteCount);
    float native = trackPath->ToNativePathUnits(t, engine::PathPositionUnits::Normalized);
    points.push_back({trackPath->EvaluateOrientation(native), trackPath->EvaluatePosition(native)});
  }
  return points;
}

// Only a climb counts: going from height 1 to 3.5 is 2.5 > 2 and drops the first item, while the
// same fall keeps it. A previous land of a listed kind drops it at any height, and the first land
// of the level never does.
bool LevelGenerator::GetLandIgnoreFirstItem(const Land* land, const Land* prevLand) {
  if (!prevLand) return false;
  if (IsKind(prevLand, static_cast<LandType>(LevelGeneratorConfig::IgnoreFirstItemPrevLandTypes))) return true;
  return land->transform()->position().y - prevLand->transform()->position().y > 2;
}

int LevelGenerator::GetCreateTreasureChestKeyLandIndex(const std::vector<Land*>& lands,
                                                       const std::vector<int>& exclusives) {
  std::vector<int> indices;
  for (size_t i = 0; i < lands.size(); ++i) {
    if (IsKind(lands[i], kNotForTreasureChestKey)) continue;
    bool excluded = false;
    for (int e : exclusives) excluded = excluded || e == static_cast<int>(i);
    if (!excluded) indices.push_back(static_cast<int>(i));
  }
  // The -1 returned here matches no land index, so the level is then built without a chest key.
  if (indices.empty()) {
    Log::Warning("indices.Count <= 0 ");
    for (Land* l : lands) Log::Warning("{}", l->name());
    return -1;
  }
  // The upper bound must be exclusive, as it is the size of the list being indexed.
  return indices[Random::Range(0, static_cast<int>(indices.size()))];
}

// Finds the first later land that can hold the chest key, for when a door or a Man has taken the
// last point of the current one. Past the end it returns the land count, which no land in m_lands
// has as index. The scan uses m_lands, so its order must agree with the list given to
// CreateItemsWithLands.
int LevelGenerator::GetCreateTreasureChestKeyLandIndexWithNext(int current) {
  int i = current + 1;
  int count = static_cast<int>(m_lands.size());
  while (i < count && IsKind(m_lands[i].get(), kNotForTreasureChestKey)) ++i;
  if (i >= count) Log::Warning("获取下一个创建宝箱钥匙的地形块索引时超出范围");
  return i;
}

// -- one land's points --------------------------------------------------------------------------

void LevelGenerator::CreateItemsWithPointObjects(Land* land, const std::vector<PointObject>& pointObjects,
                                                 bool ignoreFirstItem, float offsetX, bool isCheckPointOnGround) {
  if (pointObjects.empty()) return;
  // Set only when this call adds the body. The end of the method uses it to tell whether the body
  // and the active state have to be undone.
  engine::Rigidbody* addedBody = nullptr;
  if (isCheckPointOnGround) {
    // The probes must see this land's colliders: awake and in the physics world this frame.
    land->gameObject()->SetActive(true);
    engine::Rigidbody* body = land->GetComponent<engine::Rigidbody>();
    if (!body) body = addedBody = land->gameObject()->AddComponent<engine::Rigidbody>();
    // Kinematic, so that gravity and contacts do not move the land while it is being probed.
    if (body) body->setIsKinematic(true);
  }

  ItemType landAllow = LevelGeneratorConfig::GetLandAllowItemTypes(land->landType());
  const Vector3 p0 = pointObjects.front().position;
  const Vector3 pn = pointObjects.back().position;
  const int last = static_cast<int>(pointObjects.size()) - 1;

  // -1 equals no loop index, so on lands not chosen for the chest key the i == k tests below stay
  // false.
  int k = -1;
  if (m_createTreasureChestKeyLandIndex == m_createItemLandIndex) {
    // Starts at 1, so the first point of a land is not drawn for the chest key.
    k = Random::Range(1, static_cast<int>(pointObjects.size()));
    // Cleared before the loop, because the loop may assign a later land to the same member;
    // clearing it afterwards would lose that.
    m_createTreasureChestKeyLandIndex = -1;
  }

  Land* prev = m_prevCreateItemsLand.get();
  Land* next = m_nextCreateItemsLand.get();
  const float y = land->transform()->position().y;
  const bool stepRules = !IsKind(land, LandType::ParallelBars | LandType::SpringBed);

  for (int i = 0; i <= last; ++i) {
    if (i == 0 && ignoreFirstItem) continue;
    const Quaternion& q = pointObjects[i].rotation;
    const Vector3& p = pointObjects[i].position;
    Vector3 e = engine::Quat::ToEuler(q);
    // Pitch is dropped and yaw and roll are kept, so items face along the path without leaning
    // forward or back on slopes.
    Quaternion r = engine::Quat::Euler(0, e.y, e.z);
    float distanceStart = engine::Vec3::Distance(p, p0);
    float distanceEnd = engine::Vec3::Distance(p, pn);

    // Keeps the first 3.5 units of the level free of items.
    if (m_createItemLandIndex == 0 && distanceStart <= 3.5f) continue;
    if (stepRules) {
      if (next) {
        float ny = next->transform()->position().y;
        // Leaves the last 2.5 units clear before a step up of more than 1.5 or a drop of more than
        // 7. From height 0, a next land at 2 clears them, while one at -5 does not.
        if ((ny - y > 1.5f || y - ny > 7) && distanceEnd <= 2.5f) continue;
      }
      // The same clearance after climbing onto this land; coming down onto it needs none.
      if (prev && m_createItemLandIndex >= 1 && y - prev->transform()->position().y > 1.5f && distanceStart <= 2.5f)
        continue;
    }

    ItemType mask = landAllow;
    // The mask limits just the weighted draw further down. Doors, paired Men and the chest key are
    // chosen without looking at it.
    CheckAndDisableItemTypes(mask, land, distanceStart, distanceEnd);

    ItemType kind = ItemType::None;
    // The order of these branches is a priority: an open key is paired first, then an open shield,
    // then comes the chest key, and only then a free draw. While a partner is awaited and the
    // point is nearer than 3 units, kind stays None and the point is left empty. The wait can run
    // on into the next land.
    if (m_createdKey) {
      if (GroundDistance(p, m_createdKey->transform().position()) >= 3) {
        kind = ItemType::Door;
      } else if (i == last) {
        Log::Warning("警告：pointObjects 的最后一个点的距离小于需要创建门的距离，强制创建门让其和钥匙配对");
        kind = ItemType::Door;
      }
      // A door on the chest key's point pushes the chest key one point on, and past the last point
      // to a later land. With last = 9 and k = 9, k becomes 10 and the search starts at the next
      // land. The increment runs only when i == k, so the order of the tests matters.
      if (kind == ItemType::Door && i == k && ++k > last)
        m_createTreasureChestKeyLandIndex = GetCreateTreasureChestKeyLandIndexWithNext(m_createItemLandIndex);
    } else if (m_createdItemShield) {
      if (GroundDistance(p, m_createdItemShield->transform().position()) >= 3) {
        kind = ItemType::Man;
      } else if (i == last) {
        Log::Warning("警告：pointObjects 的最后一个点的距离小于需要创建 Man 的距离，强制创建 Man 让其和盾配对");
        kind = ItemType::Man;
      }
      // The paired Man displaces the chest key in the same way as a door does.
      if (kind == ItemType::Man && i == k && ++k > last)
        m_createTreasureChestKeyLandIndex = GetCreateTreasureChestKeyLandIndexWithNext(m_createItemLandIndex);
    } else if (i == k) {
      kind = ItemType::TreasureChestKey;
    } else {
      auto weights = LevelGeneratorConfig::GetAllowItemTypesWeightObjects(m_allItemTypeWeightObjects, mask,
                                                                          m_levelNumber);
      // None is the fallback when the mask leaves nothing to draw; CreateItemWithType then creates
      // nothing.
      kind = WeightObjectsUtil::GetLandTypeWithWeightList<ItemType>(weights, ItemType::None);
    }

    Vector3 itemPos = p;
    // 0 stands for the middle of the path, -1 and 1 for the two sides along the rotated x axis.
    int signLR = 0;
    // These kinds stay on the path line here; hurdles and gears may still shift themselves when
    // they are created.
    bool onCentre = offsetX == 0 ||
                    HasAny(kind, ItemType::Door | ItemType::Hurdle | ItemType::Roller | ItemType::Knife |
                                     ItemType::BoxingGlove | ItemType::Gear) ||
                    (kind == ItemType::Man && IsKind(land, kManOnCentre));
    // About 70% of the draws go to a side. The rest stay in the middle, but with ground probing
    // only if the middle has ground. For example, v = 0.8 over a gap in the middle still tries the
    // sides. If both sides fail too, the item is placed in the middle anyway.
    if (!onCentre) {
      float v = Random::value();
      if (v <= 0.7f || !isCheckPointOnGround) {
        if (v <= 0.7f) GetLandOffsetPosition(p, land, r, offsetX, isCheckPointOnGround, itemPos, signLR);
      } else if (!GetPointOnLand(p, r, land)) {
        GetLandOffsetPosition(p, land, r, offsetX, isCheckPointOnGround, itemPos, signLR);
      }
    }
    // The unshifted point p goes along as the middle, since companions are placed relative to the
    // path and not to the shifted item.
    CreateItemWithType(land, kind, r, itemPos, p, offsetX, isCheckPointOnGround, signLR, true);
  }

  // Undoes the wake-up from the start of the method. A land that already had its own body keeps it
  // and stays active.
  if (isCheckPointOnGround && addedBody) {
    Object::Destroy(addedBody);
    land->gameObject()->SetActive(false);
  }
}

// Clears kinds from the caller's mask by position on the land. Keys are kept out of the last 4
// units, which leaves room for a door that wants 3 units of distance. D has extra closed
// stretches: at 15 units a key, a roller and a gear are all ruled out, while at 20 a key is
// possible again but roller and gear are not.
void LevelGenerator::CheckAndDisableItemTypes(ItemType& mask, const Land* land, float distanceStart,
                                              float distanceEnd) const {
  if (distanceStart <= 2) mask &= ~ItemType::Hurdle;
  if (IsKind(land, LandType::D)) {
    if (distanceEnd <= 4 || distanceStart <= 2 || (distanceStart >= 7.6f && distanceStart <= 16.6f) ||
        (distanceStart >= 28 && distanceStart <= 32))
      mask &= ~ItemType::Key;
    if (distanceStart <= 1 || (distanceStart >= 13.6f && distanceStart <= 31))
      mask &= ~(ItemType::Roller | ItemType::Gear);
  } else {
    if (distanceEnd <= 4 || distanceStart <= 2) mask &= ~ItemType::Key;
    if (distanceStart <= 1) mask &= ~(ItemType::Roller | ItemType::Gear);
  }
  // Once a skate, ball or shield has been placed, all three leave the free draw.
  if (m_isCreatedItemBallOrSkateOrShield) mask &= ~(ItemType::ItemShield | ItemType::ItemSkate | ItemType::ItemBall);
}

// Picks a random side and, when probing, tries the other side if the first has no ground. With
// offsetX 1 and sign 1 it tests +1, then -1. If both fail, point is the middle, signLR is 0 and
// the result is false, so the outputs are usable either way.
bool LevelGenerator::GetLandOffsetPosition(const Vector3& middlePos, const Land* land, const Quaternion& rotation,
                                           float offsetX, bool isCheckPointOnGround, Vector3& point, int& signLR) {
  signLR = static_cast<int>(RandomUtil::sign());
  point = middlePos + rotation * Vector3(signLR * offsetX, 0, 0);
  if (!isCheckPointOnGround) return true;
  if (GetPointOnLand(point, rotation, land)) return true;
  signLR = -signLR;
  point = middlePos + rotation * Vector3(signLR * offsetX, 0, 0);
  if (GetPointOnLand(point, rotation, land)) return true;
  point = middlePos;
  signLR = 0;
  return false;
}

// Casts four rays down from 2 units above, each half a unit from the point, and a single miss
// rejects it, so a spot at an edge fails. Any collider on the default layers counts as ground, so
// the colliders have to be active before this is called.
bool LevelGenerator::GetPointOnLand(const Vector3& point, const Quaternion& rotation, const Land*) {
  static const Vector3 offsets[4] = {{-0.5f, 2, 0}, {0.5f, 2, 0}, {0, 2, 0.5f}, {0, 2, -0.5f}};
  for (const Vector3& o : offsets) {
    engine::Ray ray(point + rotation * o, engine::Vec3::down);
    if (engine::Physics::RaycastNonAlloc(ray, m_tempRaycastHits, 5, engine::Physics::DefaultRaycastLayers) == 0)
      return false;
  }
  return true;
}

// -- items by kind ------------------------------------------------------------------------------

void LevelGenerator::RecordItem(Object* o, ItemType kind, const std::string& variant, const Vector3& position,
                                int side) {
  LevelBuildRecord::ItemEntry e;
  e.kind = kind;
  e.variant = variant;
  // The land index and the companion flag come from members that CreateItemWithType sets before it
  // places anything.
  e.land = m_recordItemLand;
  e.position = o ? o->transform().position() : position;
  e.side = side;
  e.companion = m_recordCompanion;
  m_record.items.push_back(e);
}

// Clones a template, registers it for activation and records it, or returns null with nothing
// recorded. On success the new entry is m_record.items.back(), which callers use at once to add
// pair or group numbers; they must test the result first, or they would mark the previous item.
Object* LevelGenerator::PlaceItem(const TemplateRef& tmpl, const char* field, ItemType kind,
                                  const std::string& variant, const Quaternion& rotation, const Vector3& position,
                                  int side) {
  Object* o = Clone(tmpl, field, position, rotation);
  if (!o) return nullptr;
  IActivatableObject* item = item_links::Activatable(o);
  if (!item) {
    Log::Error("LevelGenerator: template \"{}\" ({}) has no placed-item component; the item is left out", tmpl.name,
               field);
    // Destroyed before it is registered, so the activer never holds a pointer to a rejected
    // object.
    Object::DestroyImmediate(o);
    return nullptr;
  }
  if (m_levelObjectsActiver) m_levelObjectsActiver->AddItem(item);
  RecordItem(o, kind, variant, position, side);
  return o;
}

void LevelGenerator::CreateItemWithType(Land* land, ItemType itemType, const Quaternion& rotation,
                                        const Vector3& itemPos, const Vector3& middlePos, float offsetX,
                                        bool isCheckPointOnGround, int signLR, bool allowCreateAdditionalItem) {
  m_recordItemLand = LandRecordIndex(land);
  // Reset at the end of the method, so each case has to leave by break and not by return. A
  // companion made by the nested call is recorded after its parent, so the flag does not reach the
  // parent's entry.
  m_recordCompanion = !allowCreateAdditionalItem;
  const float x = itemPos.x, y = itemPos.y, z = itemPos.z;
  const bool onBars = IsKind(land, LandType::ParallelBars);
  const bool onSlide = IsKind(land, LandType::SlideWay);
  auto turned = [](const Quaternion& q) {
    Vector3 e = engine::Quat::ToEuler(q);
    return engine::Quat::Euler(e.x, e.y + 180, e.z);
  };
  // Offers the positions other than filterSide, so that the companion does not land on the
  // obstacle's side. If none of them has ground, no companion is made.
  auto companionBeside = [&](int filterSide, ItemType mask) {
    auto points = GetRemainOnGroundPoints(middlePos, land, rotation, offsetX, isCheckPointOnGround, filterSide, true);
    if (!points.empty())
      CreateAdditionalItem(mask, points, middlePos, land, rotation, offsetX, isCheckPointOnGround, signLR);
  };
  constexpr ItemType kWithWoman = static_cast<ItemType>(193);
  constexpr ItemType kNoWoman = static_cast<ItemType>(192);

  switch (itemType) {
    case ItemType::ItemWoman: {
      // Tested before the draw, which would otherwise index into an empty list.
      if (m_itemWomanTemplates.empty()) {
        Log::Error("LevelGenerator: m_itemWomanTemplates is empty; no woman is placed");
        break;
      }
      const TemplateRef& t = m_itemWomanTemplates[Random::Range(0, static_cast<int>(m_itemWomanTemplates.size()))];
      PlaceItem(t, "m_itemWomanTemplates", itemType, t.name, rotation, {x, y, z}, signLR);
      break;
    }
    case ItemType::Man: {
      Object* o = PlaceItem(m_manTemplate, "m_manTemplate", itemType, "", rotation, {x, y, z}, signLR);
      if (o && signLR == 0 && IsKind(land, kManOnCentre)) item_links::SetManMove(o);
      if (o && m_createdItemShield) m_record.items.back().pair = m_pendingShieldPair;
      // The wait for a Man ends even if the clone failed; otherwise later points would go on
      // trying to pair this shield.
      m_createdItemShield = nullptr;
      m_pendingShieldPair = 0;
      break;
    }
    case ItemType::Door: {
      Object* o = PlaceItem(m_doorTemplate, "m_doorTemplate", itemType, "", rotation, {x, y + 0.82f, z}, signLR);
      if (o && m_createdKey) {
        // Links the waiting key to this door and gives both record entries the same pair number.
        // The wait is then cleared whether or not the door was placed.
        item_links::SetTargetDoor(m_createdKey.get(), o);
        m_record.items.back().pair = m_pendingKeyPair;
      }
      m_createdKey = nullptr;
      m_pendingKeyPair = 0;
      break;
    }
    case ItemType::Key: {
      Object* o = PlaceItem(m_keyTemplate, "m_keyTemplate", itemType, "", rotation,
                            {x, y + (onBars ? 0.62f : 0.82f), z}, signLR);
      if (o) {
        // From here on the point loop looks for a place for the door. Keys and shields draw from
        // one counter, so their pair numbers never coincide.
        m_createdKey = o;
        m_pendingKeyPair = ++m_pairCounter;
        m_record.items.back().pair = m_pendingKeyPair;
      }
      break;
    }
    case ItemType::RotateStick: {
      Object* o = PlaceItem(m_rotateStickTemplate, "m_rotateStickTemplate", itemType, "", rotation,
                            {x, y + 0.35f, z}, signLR);
      if (o && allowCreateAdditionalItem) companionBeside(signLR, kWithWoman);
      break;
    }
    case ItemType::PendulumHammer: {
      Object* o = PlaceItem(m_pendulumHammerTemplate, "m_pendulumHammerTemplate", itemType, "", rotation,
                            {x, y + 3.52f, z}, signLR);
      if (o && allowCreateAdditionalItem) companionBeside(signLR, kWithWoman);
      break;
    }
    case ItemType::Rose:
      PlaceItem(m_roseTemplate, "m_roseTemplate", itemType, "", rotation,
                {x, y + (onBars ? 0.5f : onSlide ? 0.3f : 0.7f), z}, signLR);
      break;
    case ItemType::ItemFood: {
      bool egg = Random::value() <= 0.5f;
      size_t index = egg ? 0 : 1;
      // Checks just the drawn entry: with a single template, index 0 can still be placed while
      // index 1 is reported and left out.
      if (m_itemFoodTemplates.size() <= index) {
        Log::Error("LevelGenerator: m_itemFoodTemplates needs the egg and the steak; no food is placed");
        break;
      }
      PlaceItem(m_itemFoodTemplates[index], "m_itemFoodTemplates", itemType, egg ? "Egg" : "Steak", rotation,
                {x, y + (onBars ? 0.5f : onSlide ? 0.3f : 0.7f), z}, signLR);
      break;
    }
    case ItemType::ItemShield: {
      Object* o = PlaceItem(m_itemShieldTemplate, "m_itemShieldTemplate", itemType, "", rotation,
                            {x, y + (onBars || onSlide ? 0.5f : 0.7f), z}, signLR);
      if (o) {
        // Opens the wait for a Man and closes skate, ball and shield for later draws. Both happen
        // only if the shield was really placed.
        m_createdItemShield = o;
        m_pendingShieldPair = ++m_pairCounter;
        m_record.items.back().pair = m_pendingShieldPair;
        m_isCreatedItemBallOrSkateOrShield = true;
      }
      break;
    }
    case ItemType::TreasureChestKey:
      PlaceItem(m_treasureChestKeyTemplate, "m_treasureChestKeyTemplate", itemType, "", rotation,
                {x, y + (onBars ? 0.5f : onSlide ? 0.2f : 0.7f), z}, signLR);
      break;
    case ItemType::Box: {
      Object* o = PlaceItem(m_boxTemplate, "m_boxTemplate", itemType, "", rotation, {x, y + 0.245f, z}, signLR);
      if (o && allowCreateAdditionalItem) {
        // Half of the boxes get a companion beside them, the other half one at the box's top
        // point, which uses the narrower mask.
        if (Random::value() <= 0.5f) {
          companionBeside(signLR, kWithWoman);
        } else {
          CreateAdditionalItem(kNoWoman, {item_links::ObstacleTopPoint(o)}, middlePos, land, rotation, offsetX,
                               isCheckPointOnGround, signLR);
        }
      }
      break;
    }
    case ItemType::Hurdle: {
      Object* o = nullptr;
      if (IsKind(land, LandType::B)) {
        o = PlaceItem(m_hurdleShortTemplate, "m_hurdleShortTemplate", itemType, "Short", rotation,
                      Vector3(x, y + 0.12f, z) + rotation * Vector3(static_cast<float>(signLR), 0, 0), signLR);
      } else if (Random::value() <= 0.5f) {
        // Off B, half of the hurdles are short and shifted one unit to a random side. The recorded
        // position includes this shift, but the recorded side stays the caller's signLR.
        float s = RandomUtil::sign();
        o = PlaceItem(m_hurdleShortTemplate, "m_hurdleShortTemplate", itemType, "Short", rotation,
                      Vector3(x, y + 0.12f, z) + rotation * Vector3(s, 0, 0), signLR);
      } else {
        o = PlaceItem(m_hurdleLongTemplate, "m_hurdleLongTemplate", itemType, "Long", rotation, {x, y + 0.12f, z},
                      signLR);
      }
      if (o && allowCreateAdditionalItem)
        CreateAdditionalItem(kNoWoman, {item_links::ObstacleTopPoint(o)}, middlePos, land, rotation, offsetX,
                             isCheckPointOnGround, signLR);
      break;
    }
    case ItemType::Roller: {
      Object* o = PlaceItem(m_rollerTemplate, "m_rollerTemplate", itemType, "", rotation, {x, y + 0.22f, z}, signLR);
      // Excludes the side on which the roller starts, so the companion is placed in the middle or
      // on the opposite side.
      if (o && allowCreateAdditionalItem) companionBeside(item_links::RollerStartsRight(o) ? 1 : -1, kWithWoman);
      break;
    }
    case ItemType::Knife:
    case ItemType::BoxingGlove: {
      bool knife = itemType == ItemType::Knife;
      bool asTemplate = Random::value() <= 0.5f;
      // v <= 0.5: the knife as its template, the glove turned, the companion on the right; else the
      // knife turned, the glove as its template, the companion on the left.
      float f = asTemplate ? 1.0f : -1.0f;
      // Knife and glove turn on opposite draws, so one value of f gives the companion's side for
      // both.
      bool turn = knife ? !asTemplate : asTemplate;
      Quaternion rot = turn ? turned(rotation) : rotation;
      Object* o = knife ? PlaceItem(m_knifeLeftTemplate, "m_knifeLeftTemplate", itemType, "", rot, {x, y - 1.1f, z},
                                    signLR)
                        : PlaceItem(m_boxingGloveTemplate, "m_boxingGloveTemplate", itemType, "", rot,
                                    {x, y - 1.76f, z}, signLR);
      if (o && allowCreateAdditionalItem) {
        Vector3 c = middlePos + rotation * Vector3(f * offsetX, 0, 0);
        // There is one fixed candidate here and no alternative side, so without ground under it
        // the companion is dropped.
        if (!(isCheckPointOnGround && !GetPointOnLand(c, rotation, land)))
          CreateAdditionalItem(kWithWoman, {c}, middlePos, land, rotation, offsetX, isCheckPointOnGround, signLR);
      }
      break;
    }
    case ItemType::Gear: CreateGear(land, rotation, itemPos); break;
    case ItemType::ItemSkate: {
      if (PlaceItem(m_itemSkateTemplate, "m_itemSkateTemplate", itemType, "", rotation, {x, y + 0.7f, z}, signLR))
        m_isCreatedItemBallOrSkateOrShield = true;
      break;
    }
    case ItemType::ItemBall: {
      if (PlaceItem(m_itemBallTemplate, "m_itemBallTemplate", itemType, "", rotation, {x, y + 0.7f, z}, signLR))
        m_isCreatedItemBallOrSkateOrShield = true;
      break;
    }
    default: break;  // None (and masks) create nothing
  }
  m_recordCompanion = false;
}

// Draws one companion and puts it on a random one of the given positions. Only the passed mask
// filters the level's weights; the land's own allowed kinds are not consulted. Rose is the
// fallback kind.
void LevelGenerator::CreateAdditionalItem(ItemType itemTypes, const std::vector<Vector3>& positions,
                                          const Vector3& middlePos, Land* land, const Quaternion& rotation,
                                          float offsetX, bool isCheckPointOnGround, int signLR) {
  if (positions.empty()) return;
  auto weights = LevelGeneratorConfig::GetAllowItemTypesWeightObjects(m_allItemTypeWeightObjects, itemTypes,
                                                                      m_levelNumber);
  ItemType kind = WeightObjectsUtil::GetLandTypeWithWeightList<ItemType>(weights, ItemType::Rose);
  const Vector3& pos = positions[Random::Range(0, static_cast<int>(positions.size()))];
  // The final false stops the companion from creating a companion of its own, which limits the
  // recursion to one step.
  CreateItemWithType(land, kind, rotation, pos, middlePos, offsetX, isCheckPointOnGround, signLR, false);
}

// Lists the left, middle and right positions that are still free. With signLR 1 filtered and
// offsetX 1, the offsets -1 and 0 remain. With signLR 0 the two sides remain. With offsetX 0 the
// candidates all fall on the middle.
std::vector<Vector3> LevelGenerator::GetRemainOnGroundPoints(const Vector3& middlePos, Land* land,
                                                             const Quaternion& rotation, float offsetX,
                                                             bool isCheckPointOnGround, int signLR,
                                                             bool isFilterSignLR) {
  std::vector<Vector3> points;
  for (int s = -1; s <= 1; ++s) {
    if (isFilterSignLR && s == signLR) continue;
    Vector3 c = middlePos + rotation * Vector3(s * offsetX, 0, 0);
    if (isCheckPointOnGround && !GetPointOnLand(c, rotation, land)) continue;
    points.push_back(c);
  }
  return points;
}

// Builds one of three gear layouts, chosen with equal chance, and gives all its gears one new
// group number. The position is a copy, so shifting it here does not affect the caller. Gears get
// no companion.
void LevelGenerator::CreateGear(Land* land, const Quaternion& rotation, Vector3 pos) {
  m_gearGroupID += 1;
  const int group = m_gearGroupID;
  Vector3 e = engine::Quat::ToEuler(rotation);
  // Yaw is replaced by a fixed 90 or 0 and not added to the path's heading, while the offsets
  // below do follow the path's rotation.
  Quaternion r90 = engine::Quat::Euler(e.x, 90, e.z);
  Quaternion r0 = engine::Quat::Euler(e.x, 0, e.z);
  auto gear = [&](const Vector3& at, const Quaternion& rot, bool move) {
    Object* o = PlaceItem(m_gearTemplate, "m_gearTemplate", ItemType::Gear, "", rot, at, 0);
    // Leaving here keeps the group number from being written to the entry of an earlier item.
    if (!o) return;
    m_record.items.back().gearGroup = group;
    item_links::SetGear(o, group, move, 1);
  };
  switch (Random::Range(0, 3)) {
    case 0: {
      // A single moving gear, shifted one unit to a random side in about 70% of cases.
      if (Random::value() <= 0.7f) pos += rotation * Vector3(RandomUtil::sign(), 0, 0);
      gear(pos, r90, true);
      break;
    }
    case 1: {
      if (Random::value() <= 0.7f) pos += rotation * Vector3(RandomUtil::sign(), 0, 0);
      Vector3 l = pos + rotation * Vector3(-0.8f, 0, 0);
      Vector3 rr = pos + rotation * Vector3(0.8f, 0, 0);
      // Four still gears across the path, from -0.8 to 0.8 at steps of about 0.53: -0.8, -0.27,
      // 0.27 and 0.8.
      for (float f : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}) gear(engine::Vec3::Lerp(l, rr, f), r90, false);
      break;
    }
    default: {
      // Nine still gears: three in a line along the path, half a unit to side s, then a row of
      // three across the path at each end of that line.
      float s = RandomUtil::sign();
      Vector3 c = pos + rotation * Vector3(0.5f * s, 0, 0);
      Vector3 a = c + rotation * Vector3(0, 0, -0.5f);
      Vector3 b = c + rotation * Vector3(0, 0, 0.5f);
      for (float f : {0.0f, 0.5f, 1.0f}) gear(engine::Vec3::Lerp(a, b, f), r0, false);
      // Row limits relative to the line's ends, which already lie 0.5 to the side. For s = 1 the
      // rows run from 0.5 + 0.3 = 0.8 to 0.5 + 1.3 = 1.8, away from the middle.
      float a1 = s > 0 ? 0.3f : -1.0f, a2 = s > 0 ? 1.3f : -0.3f;
      Vector3 aFrom = a + rotation * Vector3(a1, 0, 0), aTo = a + rotation * Vector3(a2, 0, 0);
      Vector3 bFrom = b + rotation * Vector3(a1, 0, 0), bTo = b + rotation * Vector3(a2, 0, 0);
      for (float f : {0.0f, 0.5f, 1.0f}) {
        gear(engine::Vec3::Lerp(aFrom, aTo, f), r90, false);
        gear(engine::Vec3::Lerp(bFrom, bTo, f), r90, false);
      }
      break;
    }
  }
}

}  // namespace game
