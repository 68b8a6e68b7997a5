// The JSON library for files that read or write JSON values themselves (loaders, settings,
// type registrations that inspect raw values). Headers include only reflect.h, which needs the
// library's forward declarations alone.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/core/reflect.h"
