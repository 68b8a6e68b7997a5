// The headless level runner's runtime with stand-in item templates: each placed-item kind gets
// a small template carrying its component (and, for the box and hurdles, the collider whose top
// takes a companion), plus a flat ice land, so that the builder's rules can be checked over many
// seeds whatever the items look like. The real land, end-area and character templates are used.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "levelgen/level_runner.h"

namespace gentest {

// `onlyMissing`: leave the templates that exist in the content folder alone.
inline bool g_onlyMissing = false;

inline void AddStandIn(const std::string& name, const std::string& root) {
  if (g_onlyMissing && std::filesystem::exists(engine::Engine::Get().assets().ContentPath("templates/" + name + ".json")))
    return;
  auto doc = engine::Json::parse("{\"root\": " + root + "}");
  auto t = engine::ContentLoader::BuildTemplate(name, doc, "stand-in " + name);
  if (t) engine::Engine::Get().assets().Add<engine::Template>(name, t);
}

inline void AddStandIns(bool onlyMissing = false) {
  g_onlyMissing = onlyMissing;
  const char* simple[][2] = {{"ItemWoman", "ItemWoman"}, {"ItemWoman1", "ItemWoman"}, {"ItemWoman2", "ItemWoman"},
                             {"Man", "Man"},           {"Door", "Door"},           {"Key", "Key"},
                             {"RotateStick", "RotateStick"}, {"PendulumHammer", "PendulumHammer"},
                             {"Rose", "Rose"},         {"Egg", "Egg"},             {"Steak", "Steak"},
                             {"ItemShield", "ItemShield"}, {"TreasureChestKey", "TreasureChestKey"},
                             {"ItemSkate", "ItemSkate"}, {"ItemBall", "ItemBall"},   {"Gear", "Gear"},
                             {"Roller", "Roller"},     {"KnifeLeft", "Knife"},     {"BoxingGlove", "BoxingGlove"}};
  for (auto& s : simple)
    AddStandIn(s[0], std::string("{\"name\": \"") + s[0] + "\", \"components\": [{\"type\": \"" + s[1] + "\"}]}");
  for (const char* n : {"Box", "HurdleLong", "HurdleShort"}) {
    std::string type = std::string(n) == "Box" ? "Box" : "Hurdle";
    std::string size = type == "Box" ? "[0.5, 0.49, 0.5]" : "[1.2, 0.24, 0.1]";
    AddStandIn(n, std::string("{\"name\": \"") + n + "\", \"components\": [{\"type\": \"" + type +
                      "\", \"m_collider\": \".\"}, {\"type\": \"BoxCollider\", \"isTrigger\": true, \"size\": " + size + "}]}");
  }
  AddStandIn("LandIce", R"({"name": "LandIce", "components": [{"type": "LandIce", "m_landType": "Ice", "m_start": "Start",
      "m_end": "End", "m_trackPath": "Path"}, {"type": "BoxCollider", "center": [0, -0.1, 0], "size": [3.4, 0.2, 12]}],
      "children": [{"name": "Start", "position": [0, 0, -6]}, {"name": "End", "position": [0, 0, 6]},
                   {"name": "Path", "components": [{"type": "SmoothPath", "waypoints": [{"position": [0, 0, -6]}, {"position": [0, 0, 6]}]}]}]})");
  g_onlyMissing = false;
}

// Collects warning and error lines while alive (and keeps them off stderr).
class LogCapture {
 public:
  LogCapture() {
    id_ = engine::Log::AddListener([this](const std::string& m, const std::string&, engine::LogType t) {
      if (t != engine::LogType::Info) lines.push_back(m);
    });
    engine::Log::SetEcho(false);
  }
  ~LogCapture() {
    engine::Log::RemoveListener(id_);
    engine::Log::SetEcho(true);
  }
  std::vector<std::string> lines;

 private:
  int id_ = 0;
};

}  // namespace gentest
