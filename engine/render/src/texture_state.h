// The render module's per-engine texture state: the live textures by id, the pool of temporary
// render textures, every render texture, and the device that draws (the running renderer's GL
// device, else a null device of this engine).
#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "device.h"

namespace engine::renderdetail {

struct TextureState {
  TextureState();
  // Pooled textures go; textures still held elsewhere (past their engine) are told that their
  // state is gone, so that they no longer reach it.
  ~TextureState();

  Device& device() { return device_ ? *device_ : null_; }

  struct PoolEntry {
    std::unique_ptr<RenderTexture> texture;
    bool inUse = false;
  };
  using PoolKey = std::tuple<int, int, int, int>;

  std::unordered_map<TextureId, Texture*> textures;
  TextureId nextId;  // the engine's number in the top bits: ids of two engines never meet
  std::multimap<PoolKey, PoolEntry> pool;
  std::vector<RenderTexture*> targets;
  Device* device_ = nullptr;  // the running renderer's; null: null_
  NullDevice null_;
};

// The current engine's (or, with no engine, the calling thread's).
TextureState& Textures();

}  // namespace engine::renderdetail
