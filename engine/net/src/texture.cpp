/*
 * Turns a decoded image into a shared texture, or null when its pixel buffer is too small for its
 * dimensions.
 */
#include "engine/net/texture.h"

#include "engine/render/texture.h"

namespace engine::net {

std::shared_ptr<Texture2D> MakeTexture(const Image& image) {
  if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return nullptr;
  return std::make_shared<Texture2D>(image.width, image.height, image.rgba.data());
}

}  // namespace engine::net
