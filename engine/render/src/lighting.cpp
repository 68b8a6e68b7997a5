/*
 * Keeps the render module's lighting state in two module-wide objects: the list of enabled lights
 * and one set of ambient, rim, fog and skybox settings. Lights join and leave the list through
 * OnEnable and OnDisable, and Light::main picks from it. SceneRenderSettings carries reflected
 * values and pushes them into the global set when it is enabled, so the component enabled last
 * decides what the RenderSettings getters return.
 */
#include "engine/render/lighting.h"
#include "engine/core/module_state.h"

#include <algorithm>

namespace engine {

namespace {
struct LightsState {
  std::vector<Light*> value;
};
std::vector<Light*>& Lights() { return ModuleState<LightsState>().value; }
struct SettingsState {
  Color ambient{0.45f, 0.47f, 0.52f, 1.0f};
  // Zero alpha means no ground colour was chosen; ambientGroundColor then derives one from the
  // ambient colour.
  Color ground{0, 0, 0, 0};
  Color rim{0, 0, 0, 1};
  bool fog = false;
  Color fogColor{0.75f, 0.85f, 0.95f, 1.0f};
  float fogDensity = 0.01f;
  std::shared_ptr<Material> skybox;
};
SettingsState& RS() { return ModuleState<SettingsState>(); }
}  // namespace

void Light::Reflect(TypeBuilder<Light>& t) {
  t.Field("color", &Light::m_color).Field("intensity", &Light::m_intensity);
}

Light* Light::main() {
  // The list is in enabling order, so the light enabled earliest wins, and null means none is
  // active.
  for (Light* l : Lights())
    if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

Vector3 Light::direction() const { return transform()->forward(); }

void Light::OnEnable() {
  // The search keeps a light from being listed twice if OnEnable runs again.
  if (std::find(Lights().begin(), Lights().end(), this) == Lights().end()) Lights().push_back(this);
}

void Light::OnDisable() {
  auto& l = Lights();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

Color RenderSettings::ambientLight() { return RS().ambient; }
void RenderSettings::setAmbientLight(const Color& c) { RS().ambient = c; }
Color RenderSettings::ambientGroundColor() {
  const SettingsState& s = RS();
  // Alpha only acts as the switch here and is returned as 1. With the defaults the result is 0.6
  // times ambient: (0.27, 0.282, 0.312, 1).
  if (s.ground.a > 0) return Color(s.ground.r, s.ground.g, s.ground.b, 1);
  return Color(s.ambient.r * 0.6f, s.ambient.g * 0.6f, s.ambient.b * 0.6f, 1);
}
void RenderSettings::setAmbientGroundColor(const Color& c) { RS().ground = c; }
Color RenderSettings::rimLight() { return RS().rim; }
void RenderSettings::setRimLight(const Color& c) { RS().rim = c; }
bool RenderSettings::fog() { return RS().fog; }
void RenderSettings::setFog(bool on) { RS().fog = on; }
Color RenderSettings::fogColor() { return RS().fogColor; }
void RenderSettings::setFogColor(const Color& c) { RS().fogColor = c; }
float RenderSettings::fogDensity() { return RS().fogDensity; }
void RenderSettings::setFogDensity(float d) { RS().fogDensity = std::max(d, 0.0f); }
std::shared_ptr<Material> RenderSettings::skybox() { return RS().skybox; }
void RenderSettings::setSkybox(std::shared_ptr<Material> m) { RS().skybox = std::move(m); }
// Restores the defaults and releases the skybox reference; the list of lights is separate and
// stays.
void RenderSettings::Reset() { RS() = SettingsState(); }

void SceneRenderSettings::Reflect(TypeBuilder<SceneRenderSettings>& t) {
  t.Field("ambientLight", &SceneRenderSettings::m_ambientLight)
      .Field("ambientGroundColor", &SceneRenderSettings::m_ambientGroundColor)
      .Field("rimLight", &SceneRenderSettings::m_rimLight)
      .Field("fog", &SceneRenderSettings::m_fog)
      .Field("fogColor", &SceneRenderSettings::m_fogColor)
      .Field("fogDensity", &SceneRenderSettings::m_fogDensity)
      .Field("skybox", &SceneRenderSettings::m_skybox);
}

void SceneRenderSettings::OnEnable() {
  RenderSettings::setAmbientLight(m_ambientLight);
  RenderSettings::setAmbientGroundColor(m_ambientGroundColor);
  RenderSettings::setRimLight(m_rimLight);
  RenderSettings::setFog(m_fog);
  RenderSettings::setFogColor(m_fogColor);
  RenderSettings::setFogDensity(m_fogDensity);
  // A null asset clears whatever skybox was set before.
  RenderSettings::setSkybox(m_skybox.asset);
}

}  // namespace engine
