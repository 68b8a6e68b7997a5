// The drawing back end behind the render module: the GL device (window + OpenGL) or the null
// device (headless). Everything above it (cameras, culling, sorting, particles, Draw2D batching)
// is shared, so headless runs exercise the same code up to the point of issuing GL calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"  // first: assets.h needs Object complete
#include "engine/core/mesh.h"
#include "engine/math/math.h"
#include "engine/render/draw2d.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace engine::renderdetail {

struct Lighting {
  Vector3 lightDirection{0, -1, 0};  // travel direction, unit
  Color lightColor{0, 0, 0, 1};      // colour x intensity (0 when there is no light)
  Color ambient{0.4f, 0.4f, 0.4f, 1};        // faces looking up
  Color ambientGround{0.24f, 0.24f, 0.24f, 1};  // faces looking down
  Color rim{0, 0, 0, 1};
  bool fog = false;
  Color fogColor;
  float fogDensity = 0;
  Vector3 cameraPosition{0};
};

struct MeshDraw {
  const Mesh* mesh = nullptr;
  const std::shared_ptr<Mesh>* owner = nullptr;  // for the upload cache's liveness check
  Matrix4 model{1};
  const Material* material = nullptr;
  float distance = 0;  // from the camera, for sorting
};

struct ParticleVertex {
  float x, y, z;
  float u, v;
  uint32_t rgba;
};

// What a frame's fragments went to, for the overdraw figures (counted only when asked for).
enum class FragmentPass : uint8_t { Sky, Opaque, Transparent, Particles, Interface, Post, Count };

struct DeviceStats {
  int drawCalls = 0;
  int triangles = 0;
  // Fragments that passed the depth test, per pass (with "render.countFragments").
  int64_t fragments[static_cast<int>(FragmentPass::Count)] = {};
};

class Device {
 public:
  virtual ~Device() = default;
  virtual bool gpu() const = 0;

  // Textures and targets.
  virtual void ForgetTexture(TextureId id) {}
  virtual bool CreateTarget(RenderTexture& t) = 0;
  virtual void ReleaseTarget(RenderTexture& t) = 0;
  virtual bool ReadTarget(const RenderTexture& t, std::vector<uint8_t>& rgba) = 0;

  // One frame.
  virtual void BeginFrame(int screenWidth, int screenHeight) {}
  // null: the screen. `viewport` in pixels of the target, lower-left origin.
  virtual void SetTarget(RenderTexture* target, const Rect& viewport) {}
  virtual void Clear(bool color, const Color& c, bool depth) {}
  virtual void DrawSky(const Material& sky, const Matrix4& inverseViewProjection, const Vector3& cameraPosition) {}
  virtual void DrawMeshes(const std::vector<MeshDraw>& draws, const Matrix4& viewProjection, const Lighting& lighting,
                          bool transparent) {}
  virtual void DrawParticles(const std::vector<ParticleVertex>& quads, const Material* material,
                             const Matrix4& viewProjection, const Lighting& lighting) {}
  // A 2D batch in a width x height pixel pass.
  virtual void Draw2D(const std::vector<Vertex2D>& vertices, const std::vector<uint32_t>& indices, TextureId texture,
                      const Rect* clip, int passWidth, int passHeight) {}
  // The cameras are done: from here on drawing goes to the screen unfiltered (the FXAA pass runs
  // here when it is on).
  virtual void FinishScene() {}
  virtual void EndFrame() {}
  virtual void Present() {}
  // The screen's contents now, RGBA rows top first.
  virtual bool ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height) { return false; }

  DeviceStats stats;
};

// Headless: render textures keep a CPU buffer; nothing is drawn.
class NullDevice final : public Device {
 public:
  bool gpu() const override { return false; }
  bool CreateTarget(RenderTexture& t) override;
  void ReleaseTarget(RenderTexture& t) override;
  bool ReadTarget(const RenderTexture& t, std::vector<uint8_t>& rgba) override;
};

// The current engine's device: its running RenderSystem's, or a null device of its own
// (texture.cpp).
Device& CurrentDevice();
void SetCurrentDevice(Device* device);  // null: back to the null device

// Runs the overlay passes in order (draw2d.cpp).
void RunOverlayPasses();
void ResetDraw2DStats();

// The GL device: opens the window and context. Null (with `error`) when that fails.
struct WindowOptions {
  int width = 540, height = 960;
  bool vsync = true;
  std::string title = "Runner";
  int msaa = 4;       // samples of the window's framebuffer (0 or 1: no anti-aliasing)
  bool fxaa = false;  // with msaa > 1: filter with FXAA instead (also the fallback without samples)
  bool msaaOnSoftware = false;  // keep the samples on a software rasteriser (FXAA there otherwise)
  bool countFragments = false;  // occlusion queries fill DeviceStats::fragments (costs a stall a frame)
  float sceneScale = 1.0f;  // 0.25..1: the cameras draw at this fraction of the screen's size, stretched up
};
std::unique_ptr<Device> CreateGlDevice(const WindowOptions& options, std::string& error);
// Drawable size and DPI of the GL device's window (false for other devices).
bool QueryWindow(Device& device, int& width, int& height, float& dpi);

}  // namespace engine::renderdetail
