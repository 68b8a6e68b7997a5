// The directional light and the scene-wide render settings (ambient light, fog, sky).
//
//  - Light: a directional light shining along its object's forward (+Z) axis, with a colour and
//    an intensity. Shading is a soft (wrapped) lambert term plus a two-tone ambient plus an
//    optional rim; no shadows. The first enabled light is used; with none the scene is lit by
//    ambient light only.
//  - Light budget: ambient + sun should sum to about 1 on a face turned to both (the showrooms use
//    sky ambient ~0.5 and a sun of ~0.8). Whatever the sum, lit colours pass a tone curve that
//    compresses the brightest channel above 0.88 smoothly towards 1 and scales the other two by the
//    same factor, so no channel clips and a material keeps its hue in full sun.
//  - RenderSettings: ambientLight (reaches faces that look up: the sky's share), ambientGroundColor
//    (faces that look down; alpha 0 means 0.6 x ambientLight), in between blended by the normal's
//    y; rimLight (a colour x strength added where a face turns away from the camera, keeping the
//    material's hue; black: none), fog on/off, fogColor, fogDensity (exponential squared:
//    visibility = exp(-(density * distance)^2)), skybox (a material with the sky shader; null:
//    cameras that clear to the sky clear to the fog colour). Reset() restores the defaults;
//    loading a scene does not reset them by itself — a scene carries a SceneRenderSettings
//    component that applies its values when it becomes enabled.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/object.h"  // first: assets.h and reflect.h need Object complete
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "engine/render/material.h"

namespace engine {

class Light final : public Component {
  ENGINE_COMPONENT(Light)

 public:
  static void Reflect(TypeBuilder<Light>& t);
  static Light* main();  // the first enabled light, or null

  const Color& color() const { return m_color; }
  void setColor(const Color& c) { m_color = c; }
  float intensity() const { return m_intensity; }
  void setIntensity(float i) { m_intensity = i; }
  // Unit direction the light travels in (world space).
  Vector3 direction() const;

  void OnEnable() override;
  void OnDisable() override;

  Color m_color{1.0f, 0.96f, 0.9f, 1.0f};
  float m_intensity = 1.0f;
};

class RenderSettings {
 public:
  static Color ambientLight();
  static void setAmbientLight(const Color& c);
  // Resolved: never alpha 0 (0.6 x ambientLight when no ground colour was given).
  static Color ambientGroundColor();
  static void setAmbientGroundColor(const Color& c);  // alpha 0: follow ambientLight
  static Color rimLight();
  static void setRimLight(const Color& c);
  static bool fog();
  static void setFog(bool on);
  static Color fogColor();
  static void setFogColor(const Color& c);
  static float fogDensity();
  static void setFogDensity(float d);
  static std::shared_ptr<Material> skybox();
  static void setSkybox(std::shared_ptr<Material> m);
  static void Reset();
};

// Applies its fields to RenderSettings when enabled.
class SceneRenderSettings final : public Component {
  ENGINE_COMPONENT(SceneRenderSettings)

 public:
  static void Reflect(TypeBuilder<SceneRenderSettings>& t);
  void OnEnable() override;

  Color m_ambientLight{0.45f, 0.47f, 0.52f, 1.0f};
  Color m_ambientGroundColor{0, 0, 0, 0};  // alpha 0: 0.6 x m_ambientLight
  Color m_rimLight{0, 0, 0, 1};
  bool m_fog = false;
  Color m_fogColor{0.75f, 0.85f, 0.95f, 1.0f};
  float m_fogDensity = 0.01f;
  AssetRef<Material> m_skybox;
};

}  // namespace engine
