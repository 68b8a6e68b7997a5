// The render system: one Render() per frame draws every camera, then the overlay passes, takes
// the screenshot that was asked for and presents. The same code runs with the null device, where
// only the bookkeeping (screen size, render textures, overlay passes) happens.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "device.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/draw2d.h"
#include "engine/render/lighting.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/module.h"
#include "engine/render/particles.h"
#include "engine/render/screen.h"

namespace engine {

using renderdetail::Device;
using renderdetail::MeshDraw;

// State that lasts between frames. The lists are members so that Render can clear and refill them
// without allocating each time; the raw pointers in them are gathered again before every use.
struct RenderSystem::Impl {
  // Null when headless or when the window could not be made; Render then works through whatever
  // CurrentDevice returns.
  std::unique_ptr<Device> gl;
  std::vector<MeshDraw> opaque, transparent;
  std::vector<renderdetail::ParticleVertex> quads;
  std::vector<Camera*> cameras;
  // One future per picture handed to a worker. FlushScreenshots waits for them and empties the
  // list, because a future's result can be taken only once.
  std::vector<std::future<bool>> writes;
  // An empty path means that no picture is wanted. There is a single slot, so a new request
  // replaces one that is still waiting.
  std::string shotPath;
  int64_t shotFrame = -1;
  bool warnedHeadlessShot = false;
  std::chrono::steady_clock::time_point lastPresent = std::chrono::steady_clock::now();
};

namespace {

// Frustum test of a bounding sphere against the six planes of a view-projection matrix.
bool Visible(const Matrix4& vp, const Bounds& b) {
  // glm stores columns, so the transpose makes m[i] the i-th row. A visible point has -w <= x <= w
  // in clip space, and likewise for y and z, so each plane is the w row plus or minus another row.
  glm::mat4 m = glm::transpose(vp);
  Vector4 planes[6] = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
  float r = glm::length(b.extents);
  for (auto& p : planes) {
    float len = glm::length(Vector3(p));
    // A plane without a direction cannot reject anything, and dividing by its length would give no
    // usable distance.
    if (len <= 0) continue;
    // Rejects only when the whole sphere lies behind one plane. A sphere beyond a corner of the
    // frustum may still pass, which costs a draw but never drops a visible mesh.
    if ((glm::dot(Vector3(p), b.center) + p.w) / len < -r) return false;
  }
  return true;
}

// Screen pixels per unit of a mesh drawn with `model` whose nearest point is `depth` in front of
// the camera (infinite at or behind the eye: such a mesh is drawn as it is).
float PixelsPerUnit(const Matrix4& proj, float viewHeight, const Matrix4& model, float depth) {
  // The columns of the model matrix are its scaled axes, so a mesh scaled by (1, 3, 2) counts as 3
  // and its detail is judged by the most stretched axis.
  float scale = std::max({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])), glm::length(Vector3(model[2]))});
  // Clip space is two units high, hence the half. With proj[1][1] = 1, a scale of 1 and a view 960
  // pixels high this is 480 pixels per unit at depth 1, and 240 at depth 2.
  float perUnit = scale * std::abs(proj[1][1]) * viewHeight * 0.5f;
  // This element carries view depth into clip w. It is zero in an orthographic projection, where
  // size does not change with distance.
  bool orthographic = proj[2][3] == 0;
  if (orthographic) return perUnit;
  return depth > 1e-4f ? perUnit / depth : std::numeric_limits<float>::infinity();
}

// Runs on a worker thread, so it takes its own path and pixels and touches nothing of the render
// system. Expects four bytes per pixel; the result reaches FlushScreenshots through the future.
bool WritePng(std::string path, std::vector<uint8_t> rgba, int w, int h) {
  // Opaque output: the alpha of the back buffer is not part of the picture.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
    rgb[i * 3] = rgba[i * 4];
    rgb[i * 3 + 1] = rgba[i * 4 + 1];
    rgb[i * 3 + 2] = rgba[i * 4 + 2];
  }
  // Encoded in memory, then written with every write and the close checked: the PNG writer's own
  // file output ignores write errors (a full disk would be reported as written).
  std::string png;
  stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size); },
                         &png, w, h, 3, rgb.data(), w * 3);
  std::string why;
  // The encoder does not call the function above when it fails, so an empty buffer is the sign of
  // failure.
  bool ok = !png.empty();
  if (!ok) why = "the picture could not be encoded";
  FILE* f = ok ? std::fopen(path.c_str(), "wb") : nullptr;
  if (ok && !f) {
    ok = false;
    why = std::strerror(errno);
  }
  if (f) {
    // The flush pushes buffered bytes out here, while errno still tells why a write failed.
    if (std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fflush(f) != 0) {
      ok = false;
      why = std::strerror(errno);
    }
    // The file is closed even after a failed write; testing ok second keeps the first reason
    // instead of overwriting it.
    if (std::fclose(f) != 0 && ok) {
      ok = false;
      why = std::strerror(errno);
    }
  }
  if (ok) Log::Info("Render: screenshot written to {} ({}x{})", path, w, h);
  else Log::Error("Render: could not write the screenshot {}: {}", path, why);
  return ok;
}

}  // namespace

// Settles the screen size first, then tries for a window whose real size replaces it, and only
// then applies the safe area and registers the asset types. A failed window clears ok_ but leaves
// the object usable without drawing.
RenderSystem::RenderSystem(Engine& engine, const RenderOptions& options)
    : engine_(engine), options_(options), impl_(std::make_unique<Impl>()) {
  impl_->shotPath = options.screenshotPath;
  impl_->shotFrame = options.screenshotFrame;
  // Each side falls back on its own: 0x720 becomes 540x720.
  int w = options.width > 0 ? options.width : 540, h = options.height > 0 ? options.height : 960;
  if (w != options.width || h != options.height)
    Log::Warning("Render: window size {}x{} is not valid; using {}x{}", options.width, options.height, w, h);
  Screen::SetSize(w, h);
  if (!options.headless) {
    renderdetail::WindowOptions wo;
    wo.width = w;
    wo.height = h;
    wo.vsync = options.vsync;
    wo.title = options.title;
    wo.msaa = std::clamp(engine.settings().GetInt("render.msaa", 4), 0, 8);
    wo.fxaa = engine.settings().GetBool("render.fxaa", false);
    wo.msaaOnSoftware = engine.settings().GetBool("render.msaaOnSoftware", false);
    wo.countFragments = engine.settings().GetBool("render.countFragments", false);
    // A fallback for slow devices: the 3D scene at a fraction of the screen's resolution.
    float scale = engine.settings().GetFloat("render.sceneScale", 1.0f);
    // Written as a negated range so that NaN, which fails every comparison, also lands here. 0.1
    // becomes 0.25, 3 becomes 1, and NaN becomes 1 because clamp would pass it through.
    if (!(scale >= 0.25f && scale <= 1.0f)) {
      Log::Warning("Render: render.sceneScale {} is outside 0.25..1; using {}", scale, std::isnan(scale) ? 1.0f : std::clamp(scale, 0.25f, 1.0f));
      scale = std::isnan(scale) ? 1.0f : std::clamp(scale, 0.25f, 1.0f);
    }
    wo.sceneScale = scale;
    std::string error;
    impl_->gl = renderdetail::CreateGlDevice(wo, error);
    if (!impl_->gl) {
      Log::Error("Render: no window or OpenGL 3.3 context ({}); running without drawing", error);
      ok_ = false;
    } else {
      // Targets made by the null device have no GPU storage: they count as lost.
      RenderTexture::MarkAllLost();
      // The current device is a borrowed pointer; impl_ keeps ownership, so the destructor must
      // unset it before freeing the device.
      renderdetail::SetCurrentDevice(impl_->gl.get());
      int dw, dh;
      float dpi;
      if (renderdetail::QueryWindow(*impl_->gl, dw, dh, dpi)) {
        Screen::SetSize(dw, dh);
        Screen::setDpi(dpi);
      }
    }
  }
  Screen::ApplySafeAreaSetting();
  RegisterRenderTypes(engine);
}

RenderSystem::~RenderSystem() {
  FlushScreenshots();
  // Clears the slot only if it still holds this object, so a render system that has taken its
  // place stays registered.
  if (engine_.subsystem(SubsystemSlot::Render) == this) engine_.SetSubsystem(SubsystemSlot::Render, nullptr);
  if (impl_->gl) {
    RenderTexture::MarkAllLost();  // their GPU storage goes with the context
    renderdetail::SetCurrentDevice(nullptr);
    impl_->gl.reset();
  }
}

bool RenderSystem::drawing() const { return impl_->gl != nullptr; }

void RenderSystem::OnQuit() { FlushScreenshots(); }

// A negative frame means the current one. Render compares with >=, so a frame already past, such
// as 100 asked for at frame 250, is taken at the next Render.
void RenderSystem::RequestScreenshot(const std::string& path, int64_t frame) {
  impl_->shotPath = path;
  impl_->shotFrame = frame < 0 ? engine_.time().frameCount : frame;
}

bool RenderSystem::FlushScreenshots() {
  bool ok = true;
  // get() comes first so that every write is waited for; with ok in front, one failure would skip
  // the rest.
  for (auto& f : impl_->writes) ok = f.get() && ok;
  impl_->writes.clear();
  // Stays set once any write has failed, even if later flushes succeed.
  if (!ok) screenshotFailed_ = true;
  return ok;
}

bool RenderSystem::ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height) {
  return impl_->gl && impl_->gl->ReadScreen(rgba, width, height);
}

// The order matters: the window size is settled before BeginFrame, overlays go over the finished
// scene, and the screenshot is read after them but before Present, so that it contains the
// interface.
void RenderSystem::Render() {
  Impl& im = *impl_;
  Device& dev = renderdetail::CurrentDevice();
  renderdetail::ResetDraw2DStats();
  stats_ = {};

  if (im.gl) {
    int w, h;
    float dpi;
    // A window may report a zero size, for instance when minimised; the last usable size is then
    // kept.
    if (renderdetail::QueryWindow(*im.gl, w, h, dpi) && w > 0 && h > 0 &&
        (w != Screen::width() || h != Screen::height())) {
      Screen::SetSize(w, h);
      Screen::setDpi(dpi);
    }
  }
  dev.BeginFrame(Screen::width(), Screen::height());

  // Cameras with a target texture first (their pictures may be shown by later cameras or the
  // interface), each group in ascending depth.
  im.cameras.clear();
  for (Camera* c : Camera::allCameras())
    if (c->isActiveAndEnabled()) im.cameras.push_back(c);
  // Stable, so cameras of equal depth keep their order in allCameras. A texture camera at depth 5
  // still draws before a screen camera at depth 0.
  std::stable_sort(im.cameras.begin(), im.cameras.end(), [](Camera* a, Camera* b) {
    bool ta = a->targetTexture() != nullptr, tb = b->targetTexture() != nullptr;
    if (ta != tb) return ta;
    return a->depth() < b->depth();
  });
  stats_.cameras = static_cast<int>(im.cameras.size());

  if (dev.gpu()) {
    // Filled once for all cameras; only cameraPosition changes from one to the next. Without a
    // main light its direction and colour keep their defaults.
    renderdetail::Lighting light;
    if (Light* l = Light::main()) {
      light.lightDirection = l->direction();
      light.lightColor = l->color() * l->intensity();
    }
    light.ambient = RenderSettings::ambientLight();
    light.ambientGround = RenderSettings::ambientGroundColor();
    light.rim = RenderSettings::rimLight();
    light.fog = RenderSettings::fog();
    light.fogColor = RenderSettings::fogColor();
    light.fogDensity = RenderSettings::fogDensity();
    auto sky = RenderSettings::skybox();

    // Clearing is otherwise done by the cameras, so without one the overlays would be drawn over
    // leftover pixels.
    if (im.cameras.empty()) {
      dev.SetTarget(nullptr, Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())));
      dev.Clear(true, Color::Black(), true);
    }
    for (Camera* cam : im.cameras) {
      RenderTexture* target = cam->targetTexture();
      if (target && !target->IsCreated()) target->Create();
      Rect vp = cam->pixelRect();
      if (vp.width < 1 || vp.height < 1) continue;
      dev.SetTarget(target, vp);
      Matrix4 view = cam->worldToCameraMatrix();
      Matrix4 proj = cam->projectionMatrix();
      Matrix4 viewProj = proj * view;
      Vector3 camPos = cam->transform()->position();
      light.cameraPosition = camPos;
      switch (cam->clearFlags()) {
        case CameraClearFlags::Skybox:
          dev.Clear(true, light.fog ? light.fogColor : cam->backgroundColor(), true);
          break;
        case CameraClearFlags::SolidColor:
          dev.Clear(true, cam->backgroundColor(), true);
          break;
        case CameraClearFlags::Depth:
          // Keeps the colours and resets depth, so this camera draws on top of what earlier ones
          // left.
          dev.Clear(false, {}, true);
          break;
        case CameraClearFlags::Nothing:
          break;
      }

      im.opaque.clear();
      im.transparent.clear();
      Vector3 fwd = cam->transform()->forward();
      uint32_t mask = cam->cullingMask();
      for (MeshRenderer* r : MeshRenderer::all()) {
        if (!r->isActiveAndEnabled() || !r->mesh()) continue;
        // The & 31 keeps the shift within the mask's 32 bits, since a larger shift is undefined.
        // Layer 3 tests the bit of value 8.
        if (!(mask & (1u << (r->gameObject()->layer() & 31)))) continue;
        Bounds b = r->bounds();
        if (!Visible(viewProj, b)) continue;
        MeshDraw d;
        d.model = r->transform()->localToWorldMatrix();
        // Distance along the view direction, not in a straight line; it may be negative for a
        // large mesh whose centre is behind the camera.
        d.distance = glm::dot(b.center - camPos, fwd);
        // Taking off the sphere's radius gives the nearest point: 10 away with radius 3 counts as
        // 7. At zero or less in a perspective view the pixel density is infinite.
        const std::shared_ptr<Mesh>& drawn = r->meshToDraw(PixelsPerUnit(proj, vp.height, d.model, d.distance - glm::length(b.extents)));
        d.mesh = drawn.get();
        // Keeps the address of the shared pointer itself, so that pointer must stay in place until
        // both DrawMeshes calls below are done.
        d.owner = &drawn;
        d.material = r->drawnMaterial();
        (d.material && d.material->transparent() ? im.transparent : im.opaque).push_back(d);
      }
      // Front to back for early depth rejection; transparent ones back to front.
      std::sort(im.opaque.begin(), im.opaque.end(), [](const MeshDraw& a, const MeshDraw& b) { return a.distance < b.distance; });
      // The render queue outranks distance. The materials need no null check, as only draws that
      // have one are put in this list.
      std::sort(im.transparent.begin(), im.transparent.end(), [](const MeshDraw& a, const MeshDraw& b) {
        int qa = a.material->renderQueue(), qb = b.material->renderQueue();
        if (qa != qb) return qa < qb;
        return a.distance > b.distance;
      });
      dev.DrawMeshes(im.opaque, viewProj, light, false);
      // The sky after the opaque meshes: it fills only what they left at the far plane.
      if (cam->clearFlags() == CameraClearFlags::Skybox && sky && sky->shader() == ShaderKind::Sky)
        dev.DrawSky(*sky, glm::inverse(viewProj), camPos);
      dev.DrawMeshes(im.transparent, viewProj, light, true);

      // Particles as camera-facing quads.
      Vector3 right = cam->transform()->right(), up = cam->transform()->up();
      for (ParticleSystem* ps : ParticleSystem::all()) {
        if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
        if (!(mask & (1u << (ps->gameObject()->layer() & 31)))) continue;
        // Emptied for each system, because each is drawn in its own call with its own material.
        im.quads.clear();
        for (const Particle& p : ps->particles()) {
          Vector3 rx = right * (p.size * 0.5f), uy = up * (p.size * 0.5f);
          uint32_t c = PackRgba(p.color);
          // Corners run bottom left, top left, top right, bottom right, in step with uv below. A
          // size of 2 reaches 1 unit to each side of the particle's position.
          Vector3 q[4] = {p.position - rx - uy, p.position - rx + uy, p.position + rx + uy, p.position + rx - uy};
          const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
          for (int k = 0; k < 4; ++k) im.quads.push_back({q[k].x, q[k].y, q[k].z, uv[k][0], uv[k][1], c});
        }
        // Added once per camera that draws the system: 100 particles seen by two cameras count as
        // 200.
        stats_.particles += ps->particleCount();
        dev.DrawParticles(im.quads, ps->m_material.get(), viewProj, light);
      }
    }
    // Back to the whole screen, since the last camera may have left a texture or a smaller
    // rectangle as the target.
    dev.SetTarget(nullptr, Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())));
    dev.FinishScene();
  } else {
    for (ParticleSystem* ps : ParticleSystem::all()) stats_.particles += ps->particleCount();
  }

  renderdetail::RunOverlayPasses();

  int64_t frame = engine_.time().frameCount;
  if (!im.shotPath.empty() && im.shotFrame >= 0 && frame >= im.shotFrame) {
    if (im.gl) {
      std::vector<uint8_t> rgba;
      int w = 0, h = 0;
      // The pixels are read here, on the thread that draws; only the encoding and the file writing
      // go to the worker.
      if (im.gl->ReadScreen(rgba, w, h))
        im.writes.push_back(std::async(std::launch::async, WritePng, im.shotPath, std::move(rgba), w, h));
    } else if (!im.warnedHeadlessShot) {
      Log::Warning("Render: a screenshot needs a window and OpenGL; none written for {}", im.shotPath);
      im.warnedHeadlessShot = true;
    }
    // Makes the request good for one picture; otherwise the >= test would take another every
    // frame.
    im.shotPath.clear();
  }

  dev.EndFrame();
  // Copied only after the overlays and EndFrame, so the interface's draws are included.
  stats_.drawCalls = dev.stats.drawCalls;
  stats_.triangles = dev.stats.triangles;
  using renderdetail::FragmentPass;
  auto frags = [&dev](FragmentPass p) { return dev.stats.fragments[static_cast<int>(p)]; };
  stats_.skyFragments = frags(FragmentPass::Sky);
  stats_.opaqueFragments = frags(FragmentPass::Opaque);
  stats_.transparentFragments = frags(FragmentPass::Transparent);
  stats_.particleFragments = frags(FragmentPass::Particles);
  stats_.interfaceFragments = frags(FragmentPass::Interface);
  stats_.postFragments = frags(FragmentPass::Post);
  if (im.gl) {
    dev.Present();
    // Hold the target frame rate when the swap does not wait (no vsync), unless frames are
    // fixed (reproducible runs never sleep).
    int fps = engine_.time().targetFrameRate;
    if (fps > 0 && !options_.vsync && engine_.config().fixedFrameDt <= 0) {
      // Whole microseconds: 60 frames per second gives 16666.
      auto slot = std::chrono::microseconds(1000000 / fps);
      auto next = im.lastPresent + slot;
      auto now = std::chrono::steady_clock::now();
      // Sleeps only for what is left of the slot: at 60 frames per second, a frame ready 10 ms
      // after the last one waits about 6.7 ms.
      if (next > now) std::this_thread::sleep_for(next - now);
    }
    // Taken after the sleep, so a slow frame starts a new slot and later frames do not rush to
    // catch up.
    im.lastPresent = std::chrono::steady_clock::now();
  }
}

}  // namespace engine
