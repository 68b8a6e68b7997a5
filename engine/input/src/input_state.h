// The per-frame input state behind the Input facade (one InputSystem at a time installs it).
#pragma once

#include <bitset>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/input/input.h"

namespace engine {

struct InputState {
  static constexpr int kKeys = static_cast<int>(KeyCode::Count);
  static constexpr int kButtons = 3;

  struct Finger {
    Touch touch;
    float sinceChange = 0;
    bool endPending = false;     // lifted in the frame it went down: Ended shows next frame
    bool cancelPending = false;
    bool movedThisFrame = false;
  };
  std::vector<Finger> fingers;   // in the order they went down
  std::vector<Touch> touches;    // what the facade shows this frame
  bool touchSupported = false;
  bool mousePresent = true;

  Vector2 mousePos{0};           // origin lower-left
  Vector2 mouseDelta{0};
  Vector2 scroll{0};
  bool haveMousePos = false;
  std::bitset<kButtons> buttonHeld, buttonDown, buttonUp, buttonReleasePending;
  std::bitset<kKeys> keyHeld, keyDown, keyUp, keyReleasePending;

  Vector2 stick{0};                    // a game controller's left stick as reported, -1..1, y up
  float horizontal = 0, vertical = 0;  // smoothed axes
  int screenW = 540, screenH = 960;
  std::unordered_set<std::string> unknownAxesLogged;
};

// The installed state (null without an InputSystem).
// What the Input facade reads, per engine: the state the engine's InputSystem fills.
struct InputFacade {
  InputState* state = nullptr;
  bool pointerCaptured = false;  // main thread only
};

}  // namespace engine
