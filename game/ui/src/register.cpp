#include "game/ui/register.h"

#include "engine/core/reflect.h"

namespace game {

// One line per component type of this folder: TypeRegistry::Register<T>();
void RegisterUiTypes() {}

}  // namespace game
