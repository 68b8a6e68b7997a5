// Textures: CPU-side pixels plus, when a GL renderer runs, their GPU copy.
//
//  - Texture2D holds RGBA8 pixels, rows top first (as image files store them). It is made from
//    pixels, from a PNG/JPEG file or from encoded bytes. UpdateRegion changes a sub-rectangle
//    (a glyph atlas grows glyph by glyph); only changed rows are uploaded again. A texture made
//    as Alpha8 (font coverage) holds one byte per pixel and samples as white with that alpha.
//    Mesh texture coordinates have v = 0 at the bottom of the picture; Draw2D's v = 0 is the top.
//  - RenderTexture is a colour (+ optional depth) target that cameras draw into and that Draw2D
//    or the interface can show. GetTemporary/ReleaseTemporary pool them by (width, height,
//    depth bits, format): a released texture is handed out again for the same key. IsCreated()
//    turns false when the GPU copy is lost (the context went away, or Release() was called);
//    Create() makes it again (contents undefined). Headless, render textures are CPU objects:
//    Create() allocates, nothing is drawn into them.
//  - id() is a process-unique number (never 0) that Draw2D, the interface and cameras use. The
//    textures, their ids and the pool belong to the engine current when they are made (two
//    engines share none); Find and the pool answer for the current engine.
//    Destroying a texture makes its id dangle harmlessly: draws with it sample white and a
//    camera whose target is gone draws to the screen.
//  - Main thread only (decode pixels elsewhere, then hand them over).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"  // before assets.h, which needs Object complete
#include "engine/core/assets.h"
#include "engine/math/math.h"

namespace engine {

namespace renderdetail {
struct TextureState;
class Device;
}  // namespace renderdetail

using TextureId = uint64_t;

enum class FilterMode : uint8_t { Point, Bilinear };
enum class WrapMode : uint8_t { Clamp, Repeat };

class Texture {
 public:
  virtual ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  TextureId id() const { return id_; }
  FilterMode filterMode() const { return filter_; }
  void setFilterMode(FilterMode f) { filter_ = f; ++samplerVersion_; }
  WrapMode wrapMode() const { return wrap_; }
  void setWrapMode(WrapMode w) { wrap_ = w; ++samplerVersion_; }
  uint32_t samplerVersion() const { return samplerVersion_; }

  // The live texture with this id, or null.
  static Texture* Find(TextureId id);

 protected:
  Texture(int width, int height);
  // The device of the engine that made it (the current one once that engine is gone).
  renderdetail::Device& device() const;
  int width_, height_;
  renderdetail::TextureState* state_;  // null once its engine is gone

 private:
  friend struct renderdetail::TextureState;
  TextureId id_;
  FilterMode filter_ = FilterMode::Bilinear;
  WrapMode wrap_ = WrapMode::Clamp;
  uint32_t samplerVersion_ = 0;
};

enum class TextureFormat : uint8_t {
  RGBA32,  // 4 bytes per pixel, straight alpha
  Alpha8,  // 1 byte per pixel: white with this alpha (font coverage)
};

class Texture2D final : public Texture {
 public:
  // Transparent black pixels; sizes are clamped to 1..8192.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32);
  // `rgba` holds width * height * 4 bytes, rows top first.
  Texture2D(int width, int height, const uint8_t* rgba);

  // How the pixels are stored: RGBA32, or Alpha8 (one byte each; reads as white with that alpha).
  TextureFormat format() const { return format_; }
  int bytesPerPixel() const { return format_ == TextureFormat::RGBA32 ? 4 : 1; }

  // PNG or JPEG through stb_image; null with `error` on a missing, corrupt or oversized file.
  static std::shared_ptr<Texture2D> LoadFile(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<Texture2D> LoadMemory(const uint8_t* data, size_t size, std::string* error = nullptr);

  // Replaces all pixels (width * height * bytesPerPixel() bytes, in the texture's format).
  void SetPixels(const uint8_t* pixels);
  // The same, taking over the buffer instead of copying it; a buffer of another size is refused.
  void SetPixels(std::vector<uint8_t>&& pixels);
  // Writes a w x h block at (x, y) (top-left origin, rows top first); `stride` in bytes per
  // source row (0: tightly packed). Parts outside the texture are clipped. `format` is the
  // data's: coverage written to an RGBA texture becomes white with that alpha; RGBA written to an
  // Alpha8 texture keeps its alpha.
  void UpdateRegion(int x, int y, int w, int h, const uint8_t* data, TextureFormat format = TextureFormat::RGBA32,
                    int stride = 0);
  // Pixel (x, y) with y counted from the top row (an Alpha8 pixel reads as white with its alpha).
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, const Color& c);
  // Rows top first, bytesPerPixel() bytes a pixel.
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // Grows on every change of the pixels.
  uint32_t version() const { return version_; }

  // Pixels whose colour is already multiplied by their alpha (sprites): filtered and blended as
  // such, so a soft edge never darkens. Straight alpha (the default) is multiplied when drawn.
  bool premultiplied() const { return premultiplied_; }
  void setPremultiplied(bool p) { premultiplied_ = p; }
  // A chain of halved copies for pictures drawn smaller than they are (sprites).
  bool mipmaps() const { return mipmaps_; }
  void setMipmaps(bool m) { mipmaps_ = m; setFilterMode(filterMode()); }

  // Whether the pixels stay in memory after the renderer has copied them to the GPU (true, the
  // default). A texture that lets them go (pictures that are only drawn) reads as transparent
  // black afterwards and must then be written whole again (SetPixels, or UpdateRegion over every
  // pixel); headless, nothing is uploaded and the pixels stay.
  bool keepsPixels() const { return keepsPixels_; }
  void setKeepsPixels(bool keep) { keepsPixels_ = keep; }
  // Called by the renderer once the GPU holds the pixels; frees them unless they are kept.
  void PixelsUploaded();
  bool hasPixels() const { return !pixels_.empty(); }

  // Rows changed since the last upload (the renderer reads and clears them).
  int dirtyTop() const { return dirtyTop_; }
  int dirtyBottom() const { return dirtyBottom_; }  // exclusive; dirtyTop == dirtyBottom: clean
  void ClearDirty() { dirtyTop_ = dirtyBottom_ = 0; }

 private:
  void MarkRows(int top, int bottom);
  void EnsurePixels();
  std::vector<uint8_t> pixels_;
  TextureFormat format_ = TextureFormat::RGBA32;
  bool keepsPixels_ = true;
  uint32_t version_ = 1;
  int dirtyTop_ = 0, dirtyBottom_ = 0;
  bool premultiplied_ = false, mipmaps_ = false;
};

// The next level of a mip chain of `w` x `h` RGBA8 pixels (rows top first): max(1, w / 2) x
// max(1, h / 2) pixels, each the rounded mean of the 2 x 2 block under it (a side of one pixel is
// averaged along the other side only; an odd side's last row or column is left out, as a halving
// blit does). Colours multiplied by their alpha stay so. `channels` bytes a pixel (1: Alpha8).
std::vector<uint8_t> HalveRgba8(const uint8_t* rgba, int w, int h, int channels = 4);

enum class RenderTextureFormat : uint8_t { ARGB32, Default = ARGB32 };

class RenderTexture final : public Texture {
 public:
  // `depth`: 0 (no depth buffer), 16 or 24 bits. Not created until Create() or first use.
  RenderTexture(int width, int height, int depth = 24, RenderTextureFormat format = RenderTextureFormat::Default);
  ~RenderTexture() override;

  // Pooled textures: the same key gives back a released texture; otherwise a new, created one.
  // The pool owns them; ReleaseTemporary hands one back (null is ignored).
  static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                     RenderTextureFormat format = RenderTextureFormat::Default);
  static void ReleaseTemporary(RenderTexture* texture);
  // Frees pooled textures that are not in use; returns how many were freed.
  static int FreeUnusedTemporaries();
  // Pool counts (tests): textures held, and of those the ones handed out.
  static int temporaryCount();
  static int temporaryInUse();

  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }

  bool Create();
  bool IsCreated() const { return created_; }
  // Frees the GPU (or CPU) storage; the object stays usable and Create() makes it again.
  void Release();

  // The colour contents as RGBA rows top first (GL: read back; headless: transparent black).
  bool ReadPixels(std::vector<uint8_t>& rgba) const;

  // -- renderer side -------------------------------------------------------------------------
  // Marks every render texture lost (the GPU context went away).
  static void MarkAllLost();

 private:
  int depth_;
  RenderTextureFormat format_;
  bool created_ = false;
};

template <>
struct AssetTraits<Texture2D> {
  static constexpr const char* kind = "texture";
};

}  // namespace engine
