/*
 * Lays out a row of stations along +z, each showing a few game objects with captions, and lets the
 * user step between them and break what can be broken. Start builds all stations from the table in
 * Defs, then picks one and puts the camera there; Update glides the camera to whichever station is
 * current. The station index and the breakable mark of each item are the shared state: the title,
 * the buttons and the break methods all work from them.
 */
#include "game/objects/showroom_objects.h"

#include "engine/core/assets.h"
#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/ui/graphics.h"
#include "game/objects/figures.h"
#include "game/objects/land_ice.h"
#include "game/objects/obstacles.h"

namespace game {

namespace {
// The offset is relative to the station: x and y are used as they are, z is added to the station's
// z. The label is the caption and the button name, and Build also compares it to pick out the
// moving gear.
struct Placement {
  const char* templateName;
  const char* label;
  engine::Vector3 offset;
  // Degrees about the vertical axis. The figures use 180, which turns their forward axis to -z,
  // where the camera stands.
  float yaw = 0;
};
struct StationDef {
  const char* title;
  std::vector<Placement> items;
  // Where the camera looks from: the default is high and close; the hammers hang from a frame
  // 4.5 tall, so their camera stands lower and further back to see a whole swing under the bar.
  engine::Vector3 cameraOffset{0, 5.4f, -7.2f};
  // Degrees downward. By default the line of sight passes about 1.2 above the station's origin
  // (5.4 - 7.2 * tan 30); for the hammers it is about 2.3 (4.4 - 8.6 * tan 14), roughly half the
  // height of the frame.
  float cameraPitch = 30;
};

// Heights are the level builder's: the item's origin above the track top.
const std::vector<StationDef>& Defs() {
  // The order of this list sets both the station numbers and their places along z, so inserting an
  // entry shifts the stations after it.
  static const std::vector<StationDef> defs = {
      {"Pickups 拾取物", {{"Rose", "Rose", {-1.8f, 0.7f, 0}}, {"Key", "Key", {-0.6f, 0.82f, 0}},
                         {"TreasureChestKey", "Chest key", {0.6f, 0.7f, 0}}, {"Egg", "Egg", {1.8f, 0.7f, 0}}}},
      {"Power-ups 道具", {{"Steak", "Steak", {-1.8f, 0.7f, 0}}, {"ItemShield", "Shield", {-0.6f, 0.7f, 0}},
                          {"ItemBall", "Ball", {0.6f, 0.7f, 0}}, {"ItemSkate", "Skate", {1.8f, 0.7f, 0}}}},
      {"Women 女孩", {{"ItemWoman", "ItemWoman", {-1.6f, 0, 0}, 180}, {"ItemWoman1", "ItemWoman1", {0, 0, 0}, 180},
                      {"ItemWoman2", "ItemWoman2", {1.6f, 0, 0}, 180}}},
      {"Men 男人", {{"Man", "Man", {-1.2f, 0, 0}, 180}, {"Woman", "Woman", {1.2f, 0, 0}, 180}, {"Yaling", "Dumbbell", {0, 0.5f, 1.5f}}}},
      {"Hop over 跨越", {{"Box", "Box", {-1.2f, 0.245f, 0}}, {"HurdleShort", "HurdleShort", {1.0f, 0.12f, 0}},
                         {"HurdleLong", "HurdleLong", {0, 0.12f, 2.2f}}}},
      {"Roller 滚木", {{"Roller", "Roller", {0, 0.22f, 0}}, {"RotateStick", "RotateStick", {0, 0.35f, 3.0f}}}},
      {"Blades 刀", {{"KnifeLeft", "Knife", {-0.8f, -1.1f, 0}}, {"BoxingGlove", "BoxingGlove", {0.4f, -1.76f, 2.2f}}}},
      {"Gears 齿轮", {{"Gear", "Gear", {-0.8f, 0, 0}, 90}, {"Gear", "Gear", {-0.267f, 0, 0}, 90}, {"Gear", "Gear", {0.267f, 0, 0}, 90},
                      {"Gear", "Gear (move)", {0.8f, 0, 2.0f}, 90}}},
      {"Hammers 锤", {{"PendulumHammer", "PendulumHammer", {0, 3.52f, 0}}, {"PendulumHammer", "PendulumHammer", {0, 3.52f, 3.0f}}},
       {0, 4.4f, -8.6f}, 14},
      {"Door 门", {{"Door", "Door", {0, 0.82f, 0}}, {"Key", "Key", {0, 0.82f, -2.2f}}}},
      {"Ice 冰面", {{"LandIce", "LandIce", {0, 0.001f, 0}}}},
  };
  return defs;
}

// Must accept the same component types that BreakIndex handles, or a button would appear that
// breaks nothing. Null gives false.
bool IsBreakable(engine::Object* o) {
  return o && (o->GetComponent<FractureObject>() || o->GetComponent<LandIce>());
}
}  // namespace

void ShowroomObjects::Reflect(engine::TypeBuilder<ShowroomObjects>& t) {
  t.Field("m_camera", &ShowroomObjects::m_camera)
      .Field("m_title", &ShowroomObjects::m_title)
      .Field("m_breakButtons", &ShowroomObjects::m_breakButtons);
  t.Method("Prev", &ShowroomObjects::Prev)
      .Method("Next", &ShowroomObjects::Next)
      .Method("Break0", &ShowroomObjects::Break0)
      .Method("Break1", &ShowroomObjects::Break1)
      .Method("Break2", &ShowroomObjects::Break2)
      .Method("BreakAll", &ShowroomObjects::BreakAll);
}

int ShowroomObjects::stationCount() const { return static_cast<int>(stations_.size()); }

// A template that fails to load costs only its own item: the station is still added, so the
// numbering holds. Without the label template the items appear with no captions.
void ShowroomObjects::Build() {
  auto& assets = engine::Engine::Get().assets();
  std::shared_ptr<engine::Template> label = assets.Load<engine::Template>("ShowroomLabel");
  const auto& defs = Defs();
  for (size_t s = 0; s < defs.size(); ++s) {
    Station st;
    st.title = defs[s].title;
    st.z = static_cast<float>(s) * StationSpacing;
    st.cameraOffset = defs[s].cameraOffset;
    st.cameraPitch = defs[s].cameraPitch;
    for (const Placement& p : defs[s].items) {
      std::string error;
      std::shared_ptr<engine::Template> t = assets.Load<engine::Template>(p.templateName, &error);
      if (!t) {
        engine::Log::Error("ShowroomObjects: template {} cannot be loaded: {}", p.templateName, error);
        continue;
      }
      engine::Vector3 pos{p.offset.x, p.offset.y, st.z + p.offset.z};
      engine::Quaternion rot = engine::Quat::Euler(0, p.yaw, 0);
      engine::InstantiateParams params;
      params.parent = transform();
      params.position = &pos;
      params.rotation = &rot;
      // Created inactive so that the man and gear settings below are in place before the object
      // comes alive.
      params.active = false;
      engine::Object* o = engine::Object::Instantiate(*t, params);
      // The side decides the type: the Man at x = -1.2 becomes a moving one.
      if (auto* man = o->GetComponent<Man>(); man && p.offset.x < 0) man->manType = Man::ManType::Move;
      // The gears share one template, so only the label tells the moving one apart.
      if (auto* gear = o->GetComponent<Gear>(); gear && std::string(p.label) == "Gear (move)") {
        gear->SetGearType(Gear::GearType::Move);
        gear->moveDistanceLocal = 1.0f;
      }
      // Activation follows the type settings and precedes the EnableMotion calls.
      o->SetActive(true);
      // No character comes near: what waits for one starts at once.
      if (auto* k = o->GetComponent<Knife>()) k->EnableMotion();
      if (auto* g = o->GetComponent<BoxingGlove>()) g->EnableMotion();
      if (auto* r = o->GetComponent<Roller>()) r->EnableMotion();
      st.items.push_back({p.label, o, IsBreakable(o)});
      if (label) {
        // Captions float at 2.3, or at 4.4 over the tall hammers and doors. The ice caption
        // ignores the item's offset and hangs 2 units nearer the camera than the station's origin.
        engine::Vector3 lp{p.offset.x, 2.3f, st.z + p.offset.z};
        if (o->GetComponent<PendulumHammer>() || o->GetComponent<Door>()) lp.y = 4.4f;
        if (o->GetComponent<LandIce>()) lp = {0, 1.2f, st.z - 2.0f};
        engine::InstantiateParams lparams;
        lparams.parent = transform();
        lparams.position = &lp;
        engine::Object* l = engine::Object::Instantiate(*label, lparams);
        if (auto* text = l->GetComponentInChildren<engine::ui::Text>()) text->text = p.label;
      }
    }
    stations_.push_back(std::move(st));
  }
}

// Build has to come first, since ShowStation does nothing while there are no stations.
void ShowroomObjects::Start() {
  Build();
  auto& settings = engine::Engine::Get().settings();
  breakAtFrame_ = settings.GetInt("objects.showroom.breakAtFrame", -1);
  ShowStation(settings.GetInt("objects.showroom.station", 0));
  if (engine::Transform* cam = m_camera.get()) {
    // Start in place (no glide on the first frame).
    if (!stations_.empty()) {
      const Station& st = stations_[station_];
      cam->setPosition(st.cameraOffset + engine::Vector3(0, 0, st.z));
      cam->setRotation(engine::Quat::Euler(st.cameraPitch, 0, 0));
    }
  }
}

void ShowroomObjects::ShowStation(int index) {
  if (stations_.empty()) return;
  int n = stationCount();
  // Wraps in both directions, including negative input, where % alone would stay negative. With 11
  // stations, -1 gives (-1 + 11) % 11 = 10, the last one, and 11 gives 0.
  station_ = ((index % n) + n) % n;
  if (engine::ui::Text* t = m_title.get())
    t->text = stations_[station_].title + "  (" + std::to_string(station_ + 1) + "/" + std::to_string(n) + ")";
  RefreshButtons();
}

// Lists the unbroken items of the current station in the order BreakIndex counts them, so that
// name i and button i mean the same object. Both skip items whose object is gone.
std::vector<std::string> ShowroomObjects::BreakableNames() const {
  std::vector<std::string> names;
  if (stations_.empty()) return names;
  for (const Item& it : stations_[station_].items)
    if (it.breakable && it.object.get()) names.push_back(it.name);
  return names;
}

// With two names and three buttons, the first two are shown and labelled and the third is hidden.
// Names beyond the last button get none, but BreakAll still reaches them.
void ShowroomObjects::RefreshButtons() {
  std::vector<std::string> names = BreakableNames();
  for (size_t i = 0; i < m_breakButtons.size(); ++i) {
    engine::Object* b = m_breakButtons[i].get();
    if (!b) continue;
    b->SetActive(i < names.size());
    if (i < names.size())
      if (auto* text = b->GetComponentInChildren<engine::ui::Text>()) text->text = "Break " + names[i];
  }
}

// Here k counts only items that can still be broken, not positions in the station. If the first
// item is already broken, k = 0 means the second.
void ShowroomObjects::BreakIndex(int k) {
  if (stations_.empty()) return;
  int seen = 0;
  for (Item& it : stations_[station_].items) {
    engine::Object* o = it.object.get();
    if (!it.breakable || !o) continue;
    // The counter rises for each candidate passed: for k = 1 the first compares 0 and is skipped,
    // the second compares 1 and is broken.
    if (seen++ != k) continue;
    if (auto* f = o->GetComponent<FractureObject>()) f->Fracture(nullptr);
    if (auto* ice = o->GetComponent<LandIce>()) ice->StartFracture(o->transform().position());
    // Takes the item out of BreakableNames, which moves later items down one button and lets the
    // loop in BreakAll end.
    it.breakable = false;
    break;
  }
  RefreshButtons();
}

void ShowroomObjects::Prev() { ShowStation(station_ - 1); }
void ShowroomObjects::Next() { ShowStation(station_ + 1); }
void ShowroomObjects::Break0() { BreakIndex(0); }
void ShowroomObjects::Break1() { BreakIndex(1); }
void ShowroomObjects::Break2() { BreakIndex(2); }
// Index 0 is right every time because each break shortens the list by one: three names take three
// rounds.
void ShowroomObjects::BreakAll() {
  while (!BreakableNames().empty()) BreakIndex(0);
}

void ShowroomObjects::Update() {
  ++frame_;
  // Compared for equality, so this fires on one frame only and breaks the station shown at that
  // moment. It comes before the camera check and so works without a camera.
  if (frame_ == breakAtFrame_) BreakAll();
  engine::Transform* cam = m_camera.get();
  if (!cam || stations_.empty()) return;
  const Station& st = stations_[station_];
  const engine::Vector3 target = st.cameraOffset + engine::Vector3(0, 0, st.z);
  // The share of the remaining distance covered this frame: about 0.06 at 0.016 seconds and 0.33
  // at 0.1. It stays below 1, so a long frame cannot overshoot, and the glide takes the same time
  // at different frame rates.
  float k = 1.0f - std::exp(-4.0f * engine::Time::deltaTime());
  cam->setPosition(cam->position() + (target - cam->position()) * k);
  cam->setRotation(engine::Quat::Slerp(cam->rotation(), engine::Quat::Euler(st.cameraPitch, 0, 0), k));
}

}  // namespace game
