/*
 * Builds and runs the finishing stretch: a chain of stretched blocks, each showing its number and
 * holding that many chair places. Waking, the end area clones its block templates one behind the
 * other and switches the clones off; from then on its frame update shows and hides them by the
 * character's Z position. A block has to be given its number before its length, because the length
 * step lays out the chairs and takes their count from the number. Each chair watches the character
 * on its own and takes one woman off the arms when the character comes close.
 */
#include "game/generation/end_area.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/player/player.h"
#include "item_links.h"

namespace game {

// -- EndPoint -----------------------------------------------------------------------------------

void EndPoint::Reflect(engine::TypeBuilder<EndPoint>& t) {
  t.Field("m_start", &EndPoint::m_start).Field("m_end", &EndPoint::m_end);
}

// Falls back to the component's own position when the marker is unset, so with neither marker set
// start and end coincide and the length is 0.
engine::Vector3 EndPoint::start() const {
  engine::Transform* s = m_start.get();
  return s ? s->position() : transform()->position();
}

engine::Vector3 EndPoint::end() const {
  engine::Transform* e = m_end.get();
  return e ? e->position() : transform()->position();
}

// Measured along world Z and signed: an end marker at z 12 and a start at z 2 give 10, swapped
// they give -10.
float EndPoint::length() const { return end().z - start().z; }

// Turns the world Z length into a vector in this transform's own axes and keeps its z part.
float EndPoint::localLength() const { return transform()->InverseTransformVector({0, 0, length()}).z; }

// -- EndAreaMultiplier --------------------------------------------------------------------------

void EndAreaMultiplier::Reflect(engine::TypeBuilder<EndAreaMultiplier>& t) {
  t.Field("m_multiplySign", &EndAreaMultiplier::m_multiplySign)
      .Field("m_numberTemplates", &EndAreaMultiplier::m_numberTemplates);
}

// Rebuilds the display from nothing: old digits go, one clone per digit is made, then the sign and
// the digits are laid out in a row. The template's index in the list is the digit it shows, so 12
// uses entries 1 and 2.
void EndAreaMultiplier::SetNumber(int value) {
  for (auto& d : m_numberTemplates)
    if (engine::Object* o = d.get()) o->SetActive(false);
  m_number = value;
  for (auto it = m_numberInstances.rbegin(); it != m_numberInstances.rend(); ++it)
    if (engine::Object* o = it->get()) engine::Object::Destroy(o);
  // Emptied at once because the layout below counts this list and must see the new digits alone.
  m_numberInstances.clear();

  std::string text = std::to_string(value);
  for (char ch : text) {
    if (ch < '0' || ch > '9') continue;  // the sign of a negative number has no digit template
    size_t digit = static_cast<size_t>(ch - '0');
    engine::Object* tmpl = digit < m_numberTemplates.size() ? m_numberTemplates[digit].get() : nullptr;
    if (!tmpl) {
      engine::Log::Warning("EndAreaMultiplier \"{}\": no template for the digit {}", name(), digit);
      continue;
    }
    engine::InstantiateParams params;
    params.parent = transform();
    engine::Object* d = engine::Object::Instantiate(*tmpl, params);
    // The templates were switched off at the top, so a clone is switched on explicitly.
    d->SetActive(true);
    m_numberInstances.emplace_back(d);
  }

  // k counts the digits really cloned, so a skipped digit leaves no hole. The sign takes the first
  // place and each digit stands one CharWidth further right; heights are kept and z is set to 0.
  float k = static_cast<float>(m_numberInstances.size());
  float x = -(k * WordSpaceing + (k + 1) * CharWidth) / 2 + CharWidth / 2;
  if (engine::Transform* sign = m_multiplySign.get()) sign->setLocalPosition({x, sign->localPosition().y, 0});
  for (auto& ref : m_numberInstances) {
    x += CharWidth;
    engine::Transform& t = ref.get()->transform();
    t.setLocalPosition({x, t.localPosition().y, 0});
  }
}

// -- Chair --------------------------------------------------------------------------------------

void Chair::Reflect(engine::TypeBuilder<Chair>& t) {
  t.Field("m_womanPose", &Chair::m_womanPose).Field("m_hasWoman", &Chair::m_hasWoman);
}

// The character is looked up by the path "Level/Player", which depends on the name the level
// builder gives it. If nothing is found here, the chair stays idle. The seated pose is hidden
// until SetWomanPosActive(true).
void Chair::Start() {
  if (engine::Object* o = engine::Object::Find("Level/Player")) m_player = o->GetComponent<Player>();
  if (engine::Object* pose = m_womanPose.get()) pose->SetActive(false);
}

void Chair::FixedUpdate() {
  if (m_hasWoman) return;
  Player* player = m_player.get();
  if (!player) return;
  float d = transform()->position().z - player->transform()->position().z;
  // Reacts while the chair is level with the character or ahead by less than EnableDistancePlayer;
  // a chair already passed is ignored.
  if (d < 0 || d >= EnableDistancePlayer) return;
  // Set before the arms are checked, so a chair makes one attempt: reaching it with empty arms
  // uses it up as well.
  m_hasWoman = true;
  if (player->itemWomanCount() <= 0) return;
  ItemWoman* woman = player->RemoveLastItemWomanFromArm();
  if (!woman) return;
  item_links::TweenToChair(woman, this);
  // The count is read again after the removal, so the character is told when this chair took the
  // last woman.
  if (player->itemWomanCount() <= 0) player->OnMovedAllWomenToChair();
}

void Chair::SetWomanPosActive(bool isActive) {
  engine::Object* pose = m_womanPose.get();
  if (!pose) return;
  pose->SetActive(isActive);
  if (!isActive) return;
  // Reached after the pose was switched on; hiding the pose returns earlier and leaves the
  // animator's state alone.
  if (auto* animator = pose->GetComponentInChildren<engine::Animator>(true)) animator->SetInteger("StateFlag", 1);
}

// -- EndAreaBlock -------------------------------------------------------------------------------

void EndAreaBlock::Reflect(engine::TypeBuilder<EndAreaBlock>& t) {
  t.Field("m_multiplierTemplate", &EndAreaBlock::m_multiplierTemplate)
      .Field("m_chairLeftTemplate", &EndAreaBlock::m_chairLeftTemplate)
      .Field("m_chairRightTemplate", &EndAreaBlock::m_chairRightTemplate);
}

void EndAreaBlock::Awake() { Init(); }

// Runs once, from Awake or from the first setter, whichever comes first. The guard matters because
// the length and scale noted here are the unstretched base for SetLength; measuring again after a
// stretch would change that base.
void EndAreaBlock::Init() {
  if (m_inited) return;
  m_inited = true;
  m_startPoint = transform()->Find("StartPoint");
  m_endPoint = transform()->Find("EndPoint");
  if (!m_startPoint || !m_endPoint)
    engine::Log::Error("EndAreaBlock \"{}\": the children \"StartPoint\" and \"EndPoint\" are missing", name());
  m_lengthOnInit = m_length =
      (m_startPoint && m_endPoint) ? m_endPoint->position().z - m_startPoint->position().z : 0.0f;
  m_localScaleZOnInit = transform()->localScale().z;
  if (engine::Object* o = m_chairLeftTemplate.get()) o->SetActive(false);
  if (engine::Object* o = m_chairRightTemplate.get()) o->SetActive(false);
  if (engine::Object* tmpl = m_multiplierTemplate.get()) {
    tmpl->SetActive(false);
    engine::InstantiateParams params;
    params.parent = transform();
    // The number display stays off until SetMultiplier gives it something to show.
    params.active = false;
    engine::Object* display = engine::Object::Instantiate(*tmpl, params);
    m_endAreaMultiplier = display->GetComponent<EndAreaMultiplier>();
    display->transform().setLocalPosition({0, 1.89f, 0});
  }
}

// Stores the number that CreateChairs later uses as the chair count. Existing chairs are not
// touched here; SetLength rebuilds them.
void EndAreaBlock::SetMultiplier(int value) {
  Init();
  m_multiplier = value;
  if (EndAreaMultiplier* m = m_endAreaMultiplier.get()) {
    m->gameObject()->SetActive(true);
    m->SetNumber(value);
  }
}

void EndAreaBlock::SetLength(float value) {
  Init();
  m_length = value;
  // Scales in proportion to the length first measured: a block measured 10 long at scale 1 and
  // asked for 6 gets scale 0.6. A measured length of 0, as with missing markers, keeps the initial
  // scale.
  float s = m_lengthOnInit > 0 ? value / m_lengthOnInit * m_localScaleZOnInit : m_localScaleZOnInit;
  engine::Vector3 scale = transform()->localScale();
  transform()->setLocalScale({scale.x, scale.y, s});
  if (EndAreaMultiplier* m = m_endAreaMultiplier.get()) {
    engine::Vector3 ms = m->transform()->localScale();
    // Dividing by s cancels the block's stretch for the number: with s 0.6 a z scale of 1 becomes
    // about 1.67, and 1.67 times 0.6 is 1 again.
    if (s != 0) m->transform()->setLocalScale({ms.x, ms.y, ms.z / s});
  }
  ClearAllChairs();
  CreateChairs(s);
}

void EndAreaBlock::ClearAllChairs() {
  for (auto& c : m_chairs)
    if (Chair* chair = c.get()) engine::Object::Destroy(chair->gameObject());
  m_chairs.clear();
}

void EndAreaBlock::CreateChairs(float scaleZ) {
  if (!m_startPoint || !m_endPoint || scaleZ == 0) return;
  // The row is inset by 1/scaleZ in local units, which the block's own z scale turns back into one
  // unit: at scale 0.6 that is about 1.67 local. A scale of 0 was refused above because of this
  // division.
  float from = m_startPoint->localPosition().z + 1 / scaleZ;
  float to = m_endPoint->localPosition().z - 1 / scaleZ;
  for (int i = 0; i < m_multiplier; ++i) {
    // Even places take the left chair, odd ones the right, so the sides alternate starting left.
    engine::Object* tmpl = (i % 2 == 0 ? m_chairLeftTemplate : m_chairRightTemplate).get();
    if (!tmpl) continue;
    float worldY = tmpl->transform().position().y;
    engine::InstantiateParams params;
    params.position = nullptr;
    params.scene = gameObject()->scene();
    params.active = false;
    engine::Object* chair = engine::Object::Instantiate(*tmpl, params);
    engine::Vector3 wp = tmpl->transform().position();
    engine::Quaternion wr = tmpl->transform().rotation();
    // The clone is made without a parent, takes the template's world pose and size, and is then
    // attached with its world pose kept. Cloned straight under the block it would be given its
    // pose in the block's stretched space.
    chair->transform().SetPositionAndRotation(wp, wr);
    chair->transform().setLocalScale(tmpl->transform().lossyScale());
    chair->transform().SetParent(transform(), true);
    engine::Vector3 p = chair->transform().position();
    chair->transform().setPosition({p.x, worldY, p.z});
    // Share of the way from the first to the last place: four chairs stand at 0, 0.25, 0.5 and
    // 0.75, while a single chair stands at 0.8 instead of at the very front.
    float f = m_multiplier == 1 ? 0.8f : static_cast<float>(i) / static_cast<float>(m_multiplier);
    engine::Vector3 lp = chair->transform().localPosition();
    chair->transform().setLocalPosition({lp.x, lp.y, from + (to - from) * f});
    chair->SetActive(true);
    if (Chair* c = chair->GetComponent<Chair>()) m_chairs.emplace_back(c);
  }
}

// Without a collider the result is a box of zero size at the block's position.
engine::Bounds EndAreaBlock::bounds() const {
  if (auto* c = GetComponent<engine::Collider>()) return c->bounds();
  return engine::Bounds(transform()->position(), engine::Vector3(0));
}

// -- EndArea ------------------------------------------------------------------------------------

void EndArea::Reflect(engine::TypeBuilder<EndArea>& t) {
  t.Field("m_generateBlockCount", &EndArea::m_generateBlockCount)
      .Field("m_endPoint", &EndArea::m_endPoint)
      .Field("m_blockTemplates", &EndArea::m_blockTemplates)
      .Field("m_parallelBarsTemplate", &EndArea::m_parallelBarsTemplate);
}

// Templates are hidden first so that just their clones can appear. The finished blocks are then
// hidden too, and CheckSetEndAreaBlocksActive shows them as the character approaches.
void EndArea::Awake() {
  for (auto& b : m_blockTemplates)
    if (engine::Object* o = b.get()) o->SetActive(false);
  if (engine::Object* o = m_parallelBarsTemplate.get()) o->SetActive(false);
  GenerateBlocks(m_endPoint.get());
  for (auto& b : m_endAreaBlocks)
    if (EndAreaBlock* block = b.get()) block->gameObject()->SetActive(false);
}

void EndArea::Update() {
  // Looked up here, not in Awake, because the level builder creates the end area before the
  // character; the search repeats each frame until it succeeds.
  if (!m_player)
    if (engine::Object* o = engine::Object::Find("Level/Player")) m_player = o->GetComponent<Player>();
  CheckSetEndAreaBlocksActive();
}

void EndArea::GenerateBlocks(EndPoint* endPoint) {
  m_endAreaBlocks.clear();
  if (m_blockTemplates.empty() || !m_blockTemplates[0]) {
    engine::Log::Error("EndArea \"{}\": no block templates", name());
    return;
  }
  if (!endPoint) {
    engine::Log::Error("EndArea \"{}\": no EndPoint", name());
    return;
  }
  float y0 = m_blockTemplates[0]->transform().localPosition().y;
  engine::Transform* self = transform();
  EndAreaBlock* prev = nullptr;
  for (int n = 1; static_cast<float>(n - 1) < m_generateBlockCount; ++n) {
    // Templates are used in rotation: with two of them, block 3 takes entry 0 again. An empty
    // entry ends the row.
    engine::Object* tmpl = m_blockTemplates[(n - 1) % m_blockTemplates.size()].get();
    if (!tmpl) break;
    engine::InstantiateParams params;
    params.parent = self;
    params.active = false;
    engine::Object* o = engine::Object::Instantiate(*tmpl, params);
    o->SetActive(true);
    EndAreaBlock* block = o->GetComponent<EndAreaBlock>();
    if (!block) {
      engine::Log::Error("EndArea \"{}\": block template \"{}\" has no EndAreaBlock", name(), tmpl->name());
      engine::Object::DestroyImmediate(o);
      break;
    }
    // Number first, length second: SetLength creates the chairs. Block 1 is 10 long, later ones
    // twice their number, so blocks 2, 3 and 4 are 4, 6 and 8 long.
    block->SetMultiplier(n);
    block->SetLength(n == 1 ? 10.0f : 2.0f * n);
    float half = block->length() / 2;
    engine::Vector3 local;
    if (n == 1 || !prev || !prev->endPoint()) {
      // A block is positioned by its middle, hence the half length: the first one, 10 long, is
      // centred 5 beyond the end point. Later blocks start from the previous block's end marker.
      engine::Vector3 entry = endPoint->end() + engine::Vector3(0, 0, half);
      local = self->InverseTransformPoint(entry);
    } else {
      local = self->InverseTransformPoint(prev->endPoint()->position()) + engine::Vector3(0, 0, half);
    }
    // All blocks share the height of the first template, whatever height the conversion gave.
    local.y = y0;
    o->transform().setLocalPosition(local);
    m_endAreaBlocks.emplace_back(block);
    prev = block;
    if (!(static_cast<float>(n) < m_generateBlockCount)) break;
  }
}

// Hides a block once its end is more than 10 behind and shows it when its start is at most 40
// ahead. A block from z 130 to 140 appears once the character reaches z 90 and goes when z exceeds
// 150. A hidden block whose start has been passed stays hidden.
void EndArea::CheckSetEndAreaBlocksActive() {
  Player* player = m_player.get();
  if (!player) return;
  float z = player->transform()->position().z;
  for (auto& ref : m_endAreaBlocks) {
    EndAreaBlock* block = ref.get();
    if (!block || !block->startPoint() || !block->endPoint()) continue;
    engine::Object* o = block->gameObject();
    if (o->activeSelf()) {
      if (z - block->endPoint()->position().z > 10) o->SetActive(false);
    } else {
      float ahead = block->startPoint()->position().z - z;
      if (ahead > 0 && ahead <= 40) o->SetActive(true);
    }
  }
}

}  // namespace game
