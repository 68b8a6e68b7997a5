// Cameras.
//
// Conventions (pixels and viewports):
//  - Screen points are pixels of the camera's target (the screen, or its targetTexture) with the
//    origin at the lower-left corner, y up; z is the distance in world units in front of the
//    camera, measured along its forward axis.
//  - Viewport points are 0..1 across the camera's viewport rect (rect(), itself in 0..1 of the
//    target); z as above.
//  - ScreenPointToRay / ViewportPointToRay start on the near plane; with a perspective camera the
//    ray goes through the eye, with an orthographic one it runs along forward.
//  - The camera looks along its transform's +Z with +Y up; scale is ignored.
//  - Camera::main() is the first enabled camera (in enabling order) whose object is tagged
//    "MainCamera" and active; null when there is none.
//  - Cameras draw in ascending depth(); those with a targetTexture draw into it, the others into
//    the screen. Objects whose layer is not in cullingMask() are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine {

class RenderTexture;

enum class CameraClearFlags : uint8_t { Skybox, SolidColor, Depth, Nothing };

class Camera final : public Component {
  ENGINE_COMPONENT(Camera)

 public:
  static void Reflect(TypeBuilder<Camera>& t);

  static Camera* main();
  static const std::vector<Camera*>& allCameras();  // enabled cameras, enabling order

  bool orthographic() const { return m_orthographic; }
  void setOrthographic(bool o) { m_orthographic = o; }
  float fieldOfView() const { return m_fieldOfView; }  // vertical, degrees
  void setFieldOfView(float f) { m_fieldOfView = f; }
  float orthographicSize() const { return m_orthographicSize; }  // half the view height
  void setOrthographicSize(float s) { m_orthographicSize = s; }
  float nearClipPlane() const { return m_nearClipPlane; }
  void setNearClipPlane(float n) { m_nearClipPlane = n; }
  float farClipPlane() const { return m_farClipPlane; }
  void setFarClipPlane(float f) { m_farClipPlane = f; }
  float depth() const { return m_depth; }
  void setDepth(float d) { m_depth = d; }
  CameraClearFlags clearFlags() const { return m_clearFlags; }
  void setClearFlags(CameraClearFlags f) { m_clearFlags = f; }
  const Color& backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const Color& c) { m_backgroundColor = c; }
  const Rect& rect() const { return m_rect; }
  void setRect(const Rect& r) { m_rect = r; }
  uint32_t cullingMask() const { return m_cullingMask; }
  void setCullingMask(uint32_t m) { m_cullingMask = m; }
  RenderTexture* targetTexture() const;
  void setTargetTexture(RenderTexture* t);

  // Size of the target in pixels, and the viewport in pixels (lower-left origin).
  int targetWidth() const;
  int targetHeight() const;
  Rect pixelRect() const;
  int pixelWidth() const { return static_cast<int>(pixelRect().width); }
  int pixelHeight() const { return static_cast<int>(pixelRect().height); }
  float aspect() const;

  Matrix4 worldToCameraMatrix() const;
  Matrix4 cameraToWorldMatrix() const;
  // OpenGL clip space (z in -1..1).
  Matrix4 projectionMatrix() const;

  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Vector3 ScreenToViewportPoint(const Vector3& screen) const;
  Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
  Ray ScreenPointToRay(const Vector3& screen) const;
  Ray ViewportPointToRay(const Vector3& viewport) const;

  void OnEnable() override;
  void OnDisable() override;

  bool m_orthographic = false;
  float m_fieldOfView = 60;
  float m_orthographicSize = 5;
  float m_nearClipPlane = 0.3f;
  float m_farClipPlane = 1000;
  float m_depth = 0;
  CameraClearFlags m_clearFlags = CameraClearFlags::Skybox;
  Color m_backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
  Rect m_rect{0, 0, 1, 1};
  uint32_t m_cullingMask = 0xffffffffu;

 private:
  uint64_t targetId_ = 0;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::CameraClearFlags, false,
                  {{"Skybox", 0}, {"SolidColor", 1}, {"Depth", 2}, {"Nothing", 3}})
