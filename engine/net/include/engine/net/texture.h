// Decoded pictures as render textures (engine/render's Texture2D). Built when engine/render is
// part of the build; ENGINE_NET_HAS_TEXTURE is then defined for users of engine_net.
#pragma once

#include <memory>

#include "engine/net/image.h"

namespace engine {
class Texture2D;
}

namespace engine::net {

// A texture holding the picture's pixels (rows top first, as decoded); null for an empty picture,
// so a failed download or decode gives an empty texture.
std::shared_ptr<Texture2D> MakeTexture(const Image& image);

}  // namespace engine::net
