// ShowroomObjects: the level objects' showroom ("--scene ShowroomObjects"). Every object kind
// stands on one long track, grouped into stations with a floating name each, all in motion
// (blades swing and gloves punch at once, since no character comes near). The camera glides
// between stations (Prev / Next); one button per breakable of the station breaks it.
//
// Settings for pictures and tools: "objects.showroom.station" (the station shown first) and
// "objects.showroom.breakAtFrame" (break every breakable of that station at this frame).
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine::ui {
class Text;
}

namespace game {

class ShowroomObjects : public engine::Component {
  ENGINE_COMPONENT(ShowroomObjects)
 public:
  static constexpr float StationSpacing = 9.0f;

  engine::Ref<engine::Transform> m_camera;
  engine::Ref<engine::ui::Text> m_title;
  std::vector<engine::Ref<engine::Object>> m_breakButtons;  // each with a Text among its children

  int station() const { return station_; }
  int stationCount() const;
  // Names of the breakables of the current station, in button order.
  std::vector<std::string> BreakableNames() const;

  void Prev();
  void Next();
  void Break0();
  void Break1();
  void Break2();
  void BreakAll();
  void ShowStation(int index);

  void Start() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<ShowroomObjects>& t);

 private:
  struct Item {
    std::string name;
    engine::Ref<engine::Object> object;
    bool breakable = false;
  };
  struct Station {
    std::string title;
    float z = 0;
    engine::Vector3 cameraOffset{0, 5.4f, -7.2f};  // from the station's centre on the track
    float cameraPitch = 30;                        // degrees down
    std::vector<Item> items;
  };
  void Build();
  void BreakIndex(int k);
  void RefreshButtons();

  std::vector<Station> stations_;
  int station_ = 0;
  int breakAtFrame_ = -1;
  int frame_ = 0;
};

}  // namespace game
