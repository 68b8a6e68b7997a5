/*
 * Implements CPU-side textures and render targets on top of a per-engine registry. Each texture
 * takes an id from the shared state and enters its id map; render textures also join a list of
 * targets. Pixel writes land in a CPU buffer and widen a range of dirty rows, while render
 * textures ask the current device to create, read and release their storage. Temporary render
 * textures are owned by a keyed pool that lends them out and takes them back. The state's
 * destructor clears the back-pointer of textures that outlive it, which is why destructors test
 * that pointer first.
 */
#include "engine/render/texture.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <unordered_map>

#include "device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "texture_state.h"

namespace engine {

namespace renderdetail {
TextureState::TextureState() {
  Engine* e = Engine::TryGet();
  // The serial sits above bit 40 and the counter below it: serial 3 starts at (3 << 40) | 1, and
  // with serial 0 or no engine the first id is 1, so counting doesn't begin at 0.
  nextId = ((e ? e->serial() : 0) << 40) | 1;
}

TextureState::~TextureState() {
  // The pool must go first. Destroying its textures runs their destructors, which still need the
  // state to release storage and which erase themselves from the containers walked below.
  pool.clear();
  for (auto& [id, t] : textures) t->state_ = nullptr;
  for (RenderTexture* t : targets) t->state_ = nullptr;
}

TextureState& Textures() { return ModuleState<TextureState>(); }

Device& CurrentDevice() { return Textures().device(); }
// Passing null makes device() fall back to the null device.
void SetCurrentDevice(Device* device) { Textures().device_ = device; }
}  // namespace renderdetail

namespace {
int ClampSize(int v) { return std::clamp(v, 1, 8192); }
}  // namespace

Texture::Texture(int width, int height)
    : width_(ClampSize(width)), height_(ClampSize(height)), state_(&renderdetail::Textures()), id_(state_->nextId++) {
  state_->textures[id_] = this;
}

Texture::~Texture() {
  if (!state_) return;  // its engine is gone, and its device with it
  state_->textures.erase(id_);
  state_->device().ForgetTexture(id_);
}

renderdetail::Device& Texture::device() const {
  return state_ ? state_->device() : renderdetail::CurrentDevice();
}

// Looks only in the current engine's map, so the id of a texture registered with another engine's
// state gives null.
Texture* Texture::Find(TextureId id) {
  auto& textures = renderdetail::Textures().textures;
  auto it = textures.find(id);
  return it == textures.end() ? nullptr : it->second;
}

// -- Texture2D ----------------------------------------------------------------------------------
Texture2D::Texture2D(int width, int height, TextureFormat format) : Texture(width, height), format_(format) {
  // Sized from the clamped members, not the arguments: a width of 0 still gets one column.
  pixels_.assign(static_cast<size_t>(width_) * height_ * bytesPerPixel(), 0);
  MarkRows(0, height_);
}

// The copy happens only if clamping changed neither dimension, since otherwise the source rows
// would not line up with the buffer; the texture then stays zeroed.
Texture2D::Texture2D(int width, int height, const uint8_t* rgba) : Texture2D(width, height) {
  if (rgba && width == width_ && height == height_) std::memcpy(pixels_.data(), rgba, pixels_.size());
}

std::shared_ptr<Texture2D> Texture2D::LoadMemory(const uint8_t* data, size_t size, std::string* error) {
  constexpr size_t kMaxBytes = 64u << 20;
  if (!data || size == 0 || size > kMaxBytes) {
    if (error) *error = "empty or oversized image data";
    return nullptr;
  }
  int w = 0, h = 0, n = 0;
  // Reads just the header, so oversized dimensions are turned down before any pixels are decoded.
  // The byte limit above also keeps the cast to int lossless.
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &n) || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
    if (error) *error = std::string("not a readable PNG/JPEG image or larger than 8192 pixels: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return nullptr;
  }
  // The final 4 forces RGBA output whatever the file holds; n still reports the file's own channel
  // count.
  unsigned char* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
  if (!px) {
    if (error) *error = std::string("image decode failed: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return nullptr;
  }
  auto t = std::make_shared<Texture2D>(w, h, px);
  stbi_image_free(px);
  return t;
}

std::shared_ptr<Texture2D> Texture2D::LoadFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::string err;
  auto t = LoadMemory(bytes.data(), bytes.size(), &err);
  if (!t && error) *error = path + ": " + err;
  return t;
}

// Rows form a half-open range, and equal ends mean nothing is pending. Marking 2 to 4 and then 10
// to 12 leaves 2 to 12, including the untouched rows between. The version rises on every call,
// even if the range doesn't grow.
void Texture2D::MarkRows(int top, int bottom) {
  if (dirtyTop_ == dirtyBottom_) {
    dirtyTop_ = top;
    dirtyBottom_ = bottom;
  } else {
    dirtyTop_ = std::min(dirtyTop_, top);
    dirtyBottom_ = std::max(dirtyBottom_, bottom);
  }
  ++version_;
}

void Texture2D::EnsurePixels() {
  if (pixels_.empty()) pixels_.assign(static_cast<size_t>(width_) * height_ * bytesPerPixel(), 0);
}

// Averages 2x2 blocks. Odd sizes drop the last column or row (width 5 gives 2, from columns 0 to
// 3), and a dimension of 1 stays 1 by sampling the same texel twice. Adding 2 rounds to nearest: a
// sum of 6 gives 2, a sum of 5 gives 1.
std::vector<uint8_t> HalveRgba8(const uint8_t* rgba, int w, int h, int channels) {
  if (!rgba || w <= 0 || h <= 0 || channels <= 0) return {};
  const int n = channels;
  const int dw = std::max(1, w / 2), dh = std::max(1, h / 2);
  const int sx = w > 1 ? 1 : 0, sy = h > 1 ? 1 : 0;  // the second column / row of a block
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * n);
  const size_t row = static_cast<size_t>(w) * n;
  for (int y = 0; y < dh; ++y) {
    const uint8_t* r0 = rgba + static_cast<size_t>(y * (1 + sy)) * row;
    const uint8_t* r1 = r0 + sy * row;
    uint8_t* o = out.data() + static_cast<size_t>(y) * dw * n;
    for (int x = 0; x < dw; ++x) {
      const size_t a = static_cast<size_t>(x * (1 + sx)) * n, b = a + sx * n;
      for (int c = 0; c < n; ++c)
        o[x * n + c] = static_cast<uint8_t>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
    }
  }
  return out;
}

void Texture2D::PixelsUploaded() {
  if (keepsPixels_) return;
  // Swapping with an empty vector frees the memory, whereas clear() would keep the capacity.
  std::vector<uint8_t>().swap(pixels_);
}

void Texture2D::SetPixels(const uint8_t* pixels) {
  if (!pixels) return;
  EnsurePixels();
  std::memcpy(pixels_.data(), pixels, pixels_.size());
  MarkRows(0, height_);
}

// On a size mismatch the caller's vector is not moved from.
void Texture2D::SetPixels(std::vector<uint8_t>&& pixels) {
  if (pixels.size() != static_cast<size_t>(width_) * height_ * bytesPerPixel()) {
    Log::Error("Texture2D: {} bytes of pixels for a {}x{} texture; left unchanged", pixels.size(), width_, height_);
    return;
  }
  pixels_ = std::move(pixels);
  MarkRows(0, height_);
}

// A stride of 0 or less means tightly packed rows; otherwise it counts bytes. The rectangle is
// clipped to the texture.
void Texture2D::UpdateRegion(int x, int y, int w, int h, const uint8_t* data, TextureFormat format, int stride) {
  if (!data || w <= 0 || h <= 0) return;
  const int bpp = format == TextureFormat::RGBA32 ? 4 : 1, own = bytesPerPixel();
  if (stride <= 0) stride = w * bpp;
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
  if (x0 >= x1 || y0 >= y1) return;
  EnsurePixels();
  const int n = x1 - x0;
  for (int row = y0; row < y1; ++row) {
    // Skips the clipped part of the source: with x = -2 and w = 5, x0 is 0, so copying starts at
    // the third source pixel and covers 3.
    const uint8_t* src = data + static_cast<size_t>(row - y) * stride + static_cast<size_t>(x0 - x) * bpp;
    uint8_t* dst = pixels_.data() + (static_cast<size_t>(row) * width_ + x0) * own;
    if (bpp == own) {
      std::memcpy(dst, src, static_cast<size_t>(n) * own);
    } else if (own == 4) {  // coverage into RGBA: white with that alpha
      for (int i = 0; i < n; ++i) {
        dst[i * 4 + 0] = dst[i * 4 + 1] = dst[i * 4 + 2] = 255;
        dst[i * 4 + 3] = src[i];
      }
    } else {  // RGBA into coverage: its alpha
      for (int i = 0; i < n; ++i) dst[i] = src[i * 4 + 3];
    }
  }
  MarkRows(y0, y1);
}

// Coordinates outside read the nearest edge pixel, unlike SetPixel, which ignores them. Once the
// CPU copy has been dropped, the result is transparent black.
Color Texture2D::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  if (pixels_.empty()) return {0, 0, 0, 0};
  const size_t i = static_cast<size_t>(y) * width_ + x;
  if (format_ == TextureFormat::Alpha8) return {1, 1, 1, pixels_[i] / 255.0f};
  const uint8_t* p = pixels_.data() + i * 4;
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t px[4];
  uint32_t packed = PackRgba(c);
  std::memcpy(px, &packed, 4);
  UpdateRegion(x, y, 1, 1, px);
}

// -- RenderTexture ------------------------------------------------------------------------------
namespace {
using PoolKey = renderdetail::TextureState::PoolKey;
using PoolEntry = renderdetail::TextureState::PoolEntry;
std::multimap<PoolKey, PoolEntry>& Pool() { return renderdetail::Textures().pool; }
}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture(width, height), depth_(depth <= 0 ? 0 : (depth <= 16 ? 16 : 24)), format_(format) {
  state_->targets.push_back(this);
}

RenderTexture::~RenderTexture() {
  Release();
  if (!state_) return;
  auto& all = state_->targets;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
  // Built with the constructor's own clamping and depth steps, so requests that would yield equal
  // textures share a key: depth 10 becomes 16, and 17 becomes 24.
  PoolKey key{ClampSize(width), ClampSize(height), depth <= 0 ? 0 : (depth <= 16 ? 16 : 24), static_cast<int>(format)};
  auto range = Pool().equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (!it->second.inUse) {
      it->second.inUse = true;
      // A pooled texture may have lost its storage through MarkAllLost or a failed Create while
      // idle.
      if (!it->second.texture->IsCreated()) it->second.texture->Create();
      return it->second.texture.get();
    }
  }
  PoolEntry e;
  e.texture = std::make_unique<RenderTexture>(width, height, depth, format);
  e.texture->Create();
  e.inUse = true;
  RenderTexture* t = e.texture.get();
  Pool().emplace(key, std::move(e));
  return t;
}

// Only clears the flag; the texture and its storage stay pooled for reuse until
// FreeUnusedTemporaries.
void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
  if (!texture) return;
  for (auto& [key, e] : Pool()) {
    if (e.texture.get() == texture) {
      if (!e.inUse) Log::Warning("RenderTexture::ReleaseTemporary: texture {} was already released", texture->id());
      e.inUse = false;
      return;
    }
  }
  Log::Warning("RenderTexture::ReleaseTemporary: texture {} did not come from GetTemporary", texture->id());
}

int RenderTexture::FreeUnusedTemporaries() {
  int n = 0;
  for (auto it = Pool().begin(); it != Pool().end();) {
    if (!it->second.inUse) {
      it = Pool().erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

int RenderTexture::temporaryCount() { return static_cast<int>(Pool().size()); }

int RenderTexture::temporaryInUse() {
  int n = 0;
  for (auto& [k, e] : Pool()) n += e.inUse ? 1 : 0;
  return n;
}

// Does nothing when storage exists. After a failure created_ stays false, so a later call tries
// again.
bool RenderTexture::Create() {
  if (created_) return true;
  created_ = device().CreateTarget(*this);
  if (!created_) Log::Error("RenderTexture {}x{}: could not be created", width_, height_);
  return created_;
}

void RenderTexture::Release() {
  if (!created_) return;
  if (state_) state_->device().ReleaseTarget(*this);  // with its engine gone, so is its storage
  created_ = false;
}

bool RenderTexture::ReadPixels(std::vector<uint8_t>& rgba) const {
  if (!created_) return false;
  return device().ReadTarget(*this, rgba);
}

// Drops the flags without calling the device, so Release has nothing to free and the next Create
// allocates anew.
void RenderTexture::MarkAllLost() {
  for (RenderTexture* t : renderdetail::Textures().targets) t->created_ = false;
}

}  // namespace engine
