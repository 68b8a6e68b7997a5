/*
 * Tracks the enabled cameras and converts points between world space, the 0..1 viewport and target
 * pixels. A camera joins the shared list in OnEnable and leaves it in OnDisable; main() and
 * allCameras() read that list. The conversions meet in two places: pixelRect() relates viewport to
 * pixels, while HalfExtents() and the transform relate viewport to world. The screen functions are
 * chains of the viewport ones, so a change to one direction has to be mirrored in the other or
 * round trips stop matching.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "engine/core/module_state.h"

namespace engine {

namespace {
struct CamerasState {
  std::vector<Camera*> value;
};
std::vector<Camera*>& Cameras() { return ModuleState<CamerasState>().value; }
}  // namespace

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Field("orthographic", &Camera::m_orthographic)
      .Field("fieldOfView", &Camera::m_fieldOfView)
      .Field("orthographicSize", &Camera::m_orthographicSize)
      .Field("nearClipPlane", &Camera::m_nearClipPlane)
      .Field("farClipPlane", &Camera::m_farClipPlane)
      .Field("depth", &Camera::m_depth)
      .Field("clearFlags", &Camera::m_clearFlags)
      .Field("backgroundColor", &Camera::m_backgroundColor)
      .Field("rect", &Camera::m_rect)
      .Field("cullingMask", &Camera::m_cullingMask);
}

Camera* Camera::main() {
  // The list is in enabling order, so with several matching cameras the one enabled first wins;
  // disabling and enabling it again moves it to the end.
  for (Camera* c : Cameras())
    if (c->CompareTag("MainCamera") && c->isActiveAndEnabled()) return c;
  return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() { return Cameras(); }

void Camera::OnEnable() {
  if (std::find(Cameras().begin(), Cameras().end(), this) == Cameras().end()) Cameras().push_back(this);
}

void Camera::OnDisable() {
  auto& c = Cameras();
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

RenderTexture* Camera::targetTexture() const {
  // Only the id is stored, so a destroyed texture gives null here and the size functions fall back
  // to the screen.
  return targetId_ ? dynamic_cast<RenderTexture*>(Texture::Find(targetId_)) : nullptr;
}

void Camera::setTargetTexture(RenderTexture* t) { targetId_ = t ? t->id() : 0; }

int Camera::targetWidth() const {
  RenderTexture* t = targetTexture();
  return t ? t->width() : Screen::width();
}

int Camera::targetHeight() const {
  RenderTexture* t = targetTexture();
  return t ? t->height() : Screen::height();
}

Rect Camera::pixelRect() const {
  float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
  float x0 = std::clamp(m_rect.x, 0.0f, 1.0f), y0 = std::clamp(m_rect.y, 0.0f, 1.0f);
  // The far edges are clamped against the near ones, so the size is never negative. With x 0.5 and
  // width 0.75 the right edge stops at 1, and a 540 pixel wide target gives x 270 and width 270.
  float x1 = std::clamp(m_rect.x + m_rect.width, x0, 1.0f), y1 = std::clamp(m_rect.y + m_rect.height, y0, 1.0f);
  return Rect(x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h);
}

float Camera::aspect() const {
  Rect r = pixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4 Camera::cameraToWorldMatrix() const {
  // The scale is fixed at 1, so a scaled object does not stretch the view of the camera on it.
  return TRS(transform()->position(), transform()->rotation(), Vector3(1));
}

Matrix4 Camera::worldToCameraMatrix() const { return glm::inverse(cameraToWorldMatrix()); }

Matrix4 Camera::projectionMatrix() const {
  // A positive near plane and a far plane beyond it keep the projection from dividing by zero.
  float n = std::max(m_nearClipPlane, 1e-4f), f = std::max(m_farClipPlane, n + 1e-3f);
  float a = aspect();
  if (m_orthographic) {
    float s = m_orthographicSize;
    return glm::orthoLH_NO(-s * a, s * a, -s, s, n, f);
  }
  return glm::perspectiveLH_NO(glm::radians(std::clamp(m_fieldOfView, 0.01f, 179.0f)), a, n, f);
}

// Half extents of the view at distance 1 (perspective) or at any distance (orthographic).
static Vector2 HalfExtents(const Camera& c) {
  if (c.orthographic()) return {c.orthographicSize() * c.aspect(), c.orthographicSize()};
  float t = std::tan(glm::radians(std::clamp(c.fieldOfView(), 0.01f, 179.0f)) * 0.5f);
  return {t * c.aspect(), t};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  Vector3 v = MultiplyPoint(worldToCameraMatrix(), world);
  Vector2 h = HalfExtents(*this);
  float sx, sy;
  if (m_orthographic) {
    sx = v.x / h.x;
    sy = v.y / h.y;
  } else {
    // A point in the plane of the eye gets a tiny distance instead of a division by zero. In
    // front, with a 90 degree field of view and aspect 1, local (1, 0, 2) gives sx = 0.5 and a
    // viewport x of 0.75. The returned z keeps its sign, which is how a caller tells points behind
    // the eye.
    float z = std::abs(v.z) < 1e-7f ? 1e-7f : v.z;
    sx = v.x / (z * h.x);
    sy = v.y / (z * h.y);
  }
  return {(sx + 1) * 0.5f, (sy + 1) * 0.5f, v.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
  Vector2 h = HalfExtents(*this);
  float sx = vp.x * 2 - 1, sy = vp.y * 2 - 1;
  // The perspective extents are for distance 1, so they grow with vp.z; the orthographic ones do
  // not.
  Vector3 local = m_orthographic ? Vector3(sx * h.x, sy * h.y, vp.z) : Vector3(sx * h.x * vp.z, sy * h.y * vp.z, vp.z);
  return MultiplyPoint(cameraToWorldMatrix(), local);
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& vp) const {
  Rect r = pixelRect();
  return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
  Rect r = pixelRect();
  return {r.width > 0 ? (s.x - r.x) / r.width : 0.0f, r.height > 0 ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(const Vector3& vp) const {
  float n = std::max(m_nearClipPlane, 1e-4f);
  Vector3 origin = ViewportToWorldPoint({vp.x, vp.y, n});
  if (m_orthographic) return Ray(origin, transform()->forward());
  return Ray(origin, origin - transform()->position());
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

}  // namespace engine
