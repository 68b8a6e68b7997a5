// The marker every item placed by the level builder carries, so that LevelObjectsActiver can switch
// it on near the player and destroy it behind. Implementers are also components:
//   class Rose : public engine::Component, public game::IActivatableObject { ... };
// The activator reaches the component (and so its object) through `component()`.
#pragma once

#include "engine/core/component.h"

namespace game {

class IActivatableObject {
 public:
  virtual ~IActivatableObject() = default;
  // The component that implements the marker (its object is the one switched and destroyed).
  virtual engine::Component* component() = 0;
};

// Implements `component()` for a component class that derives from IActivatableObject.
#define GAME_ACTIVATABLE()                                         \
  engine::Component* component() override { return this; }

}  // namespace game
