// The render module as the app wires it: a RenderSystem in SubsystemSlot::Render and the
// registration of the component types and asset loaders.
//
// RenderSystem with headless = false opens an SDL window (portrait 540 x 960 by default,
// resizable, high-DPI aware) with an OpenGL 3.3 core context used within the GLES 3 subset;
// when that fails ok() is false (with a log line) and it runs the null renderer instead, so the
// app can carry on headless. With headless = true it is the null renderer from the start:
// cameras, conversions, render textures (CPU objects), particles and overlay passes all work,
// nothing is drawn.
//
// Each Render(): refresh the Screen from the drawable size, draw every enabled camera in depth
// order (targets first), then the overlay passes, take the screenshot when its frame has come
// (PNG encoded on a worker thread, off the frame path), present, and hold the target frame rate
// when vsync does not.
//
// Settings read: "screen.safeArea" (see screen.h), "render.msaa" (samples of the window's
// framebuffer, 4 by default; 0 or 1 turns anti-aliasing off) and "render.fxaa" (true: filter the
// scene with FXAA instead of multisampling). When the window gets no samples the FXAA pass is used,
// and also on a software rasteriser (llvmpipe), where 4 samples cost about twice the frame, unless
// "render.msaaOnSoftware" is true. "render.countFragments" (false by default) counts the
// fragments of each pass into lastFrame() (measurement only: it waits for the GPU every frame).
// "render.sceneScale" (0.25..1, 1 by default) is a fallback for slow devices: the cameras draw the
// 3D scene at that fraction of the screen's size and it is stretched over the screen with
// bilinear filtering (no FXAA then); the interface is drawn at full size over it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace engine {

struct RenderOptions {
  bool headless = true;
  int width = 540, height = 960;
  bool vsync = true;
  std::string title = "Runner";
  std::string screenshotPath;
  int64_t screenshotFrame = -1;
};

class RenderSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Render;
  // Installs itself in the Render slot; removes itself on destruction.
  RenderSystem(Engine& engine, const RenderOptions& options);
  ~RenderSystem() override;
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;

  // False (and logged) when a window or GL context was asked for and could not be made.
  bool ok() const { return ok_; }
  // True when frames are drawn with GL.
  bool drawing() const;
  void Render() override;
  void OnQuit() override;

  // Reads back the last presented frame as RGBA rows top first (GL only).
  bool ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height);
  // Asks for a screenshot of the frame being drawn now or later (frame < 0: the next one).
  void RequestScreenshot(const std::string& path, int64_t frame = -1);
  // Waits for pending PNG writes; true when every one succeeded.
  bool FlushScreenshots();
  // Whether a screenshot that was asked for failed to be written (after the writes are flushed).
  bool screenshotFailed() { FlushScreenshots(); return screenshotFailed_; }

  struct FrameStats {
    int cameras = 0;
    int drawCalls = 0;
    int triangles = 0;
    int particles = 0;
    // Fragments drawn, per pass, when the setting "render.countFragments" is true (0 otherwise):
    // divided by the screen's pixels they give the overdraw.
    int64_t skyFragments = 0, opaqueFragments = 0, transparentFragments = 0, particleFragments = 0,
            interfaceFragments = 0, postFragments = 0;
  };
  const FrameStats& lastFrame() const { return stats_; }

  struct Impl;

 private:
  bool screenshotFailed_ = false;
  Engine& engine_;
  RenderOptions options_;
  bool ok_ = true;
  FrameStats stats_;
  std::unique_ptr<Impl> impl_;
};

// Component types (Camera, MeshRenderer, Light, ParticleSystem, SceneRenderSettings) and the
// "mesh:", "material:" and "texture:" asset loaders.
void RegisterRenderTypes(Engine& engine);

}  // namespace engine
