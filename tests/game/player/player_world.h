// A headless world for the character: every engine module the controller stands on (physics,
// animation, camera rig, tweens, audio on the silent device, scripted input, the interface),
// the game types registered, content from the source tree, and small builders for hand-placed
// lands so that a test can lay a short track and run the real frame loop over it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/module.h"
#include "engine/audio/module.h"
#include "engine/camrig/module.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "engine/physics/module.h"
#include "engine/physics/physics.h"
#include "engine/prefs/module.h"
#include "engine/render/module.h"
#include "engine/tween/module.h"
#include "engine/ui/module.h"
#include "game/flow/register_game.h"
#include "game/player/player.h"
#include "test_world.h"

namespace engine::test {

class PlayerWorld : public TestWorld {
 public:
  explicit PlayerWorld(TestWorldOptions o = {}) : TestWorld(o) {
    Add<PrefsSystem>(SubsystemSlot::Prefs, dataDir());
    RenderOptions ro;
    ro.headless = true;
    ro.width = 540;
    ro.height = 960;
    Add<RenderSystem>(SubsystemSlot::Render, ro);
    RegisterRenderTypes(engine());
    input = &Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Scripted);
    RegisterInputTypes();
    Input::SetScreenSize(540, 960);
    Add<PhysicsSystem>(SubsystemSlot::Physics);
    RegisterPhysicsTypes();
    Add<AudioSystem>(SubsystemSlot::Audio, true);
    RegisterAudioTypes(engine());
    Add<TweenSystem>(SubsystemSlot::Tween);
    Add<AnimationSystem>(SubsystemSlot::Animation);
    RegisterAnimationTypes(engine());
    Add<CameraRigSystem>(SubsystemSlot::CameraRig);
    RegisterCameraRigTypes();
    Add<ui::UiSystem>(SubsystemSlot::Interface);
    ui::RegisterUiTypes(engine());
    game::RegisterGameTypes(engine());
    Physics::setGravity({0, -15, 0});
  }
  ScriptedInput& scripted() { return *input->scripted(); }
  int64_t frame() const { return input->scripted()->nextFrame(); }

  // A land of `kind` from z0 to z0 + length along +Z, top at y, half width `halfWidth` (walls
  // tagged "WallEdge" on its front face when `wall`).
  static std::string Land(const std::string& name, const std::string& kind, float z0, float length, float y,
                          float halfWidth = 1.7f, const std::string& extraComponents = "") {
    std::ostringstream s;
    s << R"({"name": ")" << name << R"(", "position": [0, )" << y << ", " << z0 << R"(], "components": [)"
      << R"({"type": ")" << (kind == "ParallelBars" || kind == "SlideWay" || kind == "SpringBed" ? kind : "Land")
      << R"(", "m_landType": ")" << kind << R"(", "m_start": "Start", "m_end": "End", "m_trackPath": "Path"})"
      << extraComponents << R"(], "children": [)"
      << R"({"name": "Start"}, {"name": "End", "position": [0, 0, )" << length << "]},"
      << R"({"name": "Path", "components": [{"type": "SmoothPath", "waypoints": [)";
    const int points = 5;
    for (int i = 0; i < points; ++i)
      s << (i ? ", " : "") << R"({"position": [0, 0, )" << length * i / (points - 1) << "]}";
    s << R"(]}]}, {"name": "Top", "components": [{"type": "BoxCollider", "center": [0, -0.25, )" << length * 0.5f
      << "], \"size\": [" << halfWidth * 2 << ", 0.5, " << length << "]}]}]}";
    return s.str();
  }

  // The level: camera, the "Level" root with the lands and the character at `playerZ`.
  game::Player* BuildLevel(const std::vector<std::string>& lands, Vector3 playerPosition = {0, 0.05f, 1},
                           const std::string& extraObjects = "") {
    std::ostringstream s;
    s << R"({"objects": [{"name": "Main Camera", "tag": "MainCamera", "position": [0, 6, -6], "rotation": [30, 0, 0],
          "components": [{"type": "Camera", "fieldOfView": 60}, {"type": "CameraBrain", "defaultBlend": 2}]},
        {"name": "Level", "components": [{"type": "Level"}], "children": [)";
    for (size_t i = 0; i < lands.size(); ++i) s << lands[i] << ", ";
    s << R"({"name": "Player", "template": "Player", "position": [)" << playerPosition.x << ", " << playerPosition.y
      << ", " << playerPosition.z << "]}]}" << extraObjects << "]}";
    Scene* scene = LoadScene(s.str());
    if (!scene) return nullptr;
    Object* o = Object::Find("Level/Player");
    return o ? o->GetComponent<game::Player>() : nullptr;
  }

  // Frames until the character stands on the ground (at most `max`).
  bool Settle(game::Player* p, int max = 100) {
    for (int i = 0; i < max; ++i) {
      Frames(1);
      if (p->m_lastFrameOnGround) return true;
    }
    return false;
  }

  InputSystem* input = nullptr;
};

}  // namespace engine::test
