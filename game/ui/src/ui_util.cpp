/*
 * Gives the level interface shared helpers for placing rectangles, playing effects, finding what a
 * press hits and showing digits. Most take references that may be empty and then do nothing or
 * return null or zero. The press helpers build on each other: ButtonUnderPress asks
 * ElementUnderPress for the topmost graphic, then ButtonOf for its button.
 */
#include "ui_util.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/render/camera.h"
#include "engine/ui/components.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "framework/app/audio_manager.h"
#include "framework/components/ui_layout.h"
#include "engine/ui/graphics.h"

namespace game::ui_util {

Game* TheGame() { return framework::App::instance ? framework::App::instance->GetGame<Game>() : nullptr; }

void Show(const engine::Ref<engine::Object>& o, bool visible) {
  if (engine::Object* obj = o.get()) obj->SetActive(visible);
}

engine::Vector3 WorldPos(const engine::ui::RectTransform* rt) {
  if (!rt) return engine::Vector3(0);
  engine::Vector3 c[4];
  rt->GetWorldCorners(c);
  // The pivot inside the rect, from the corners (valid before the next layout pass too).
  const engine::Vector2 pv = rt->pivot();
  // Corners run bottom-left, top-left, top-right, bottom-right. Blending along both horizontal
  // edges and then between them also holds for a rotated rectangle; a pivot of (0.5, 0.5) gives
  // the centre.
  const engine::Vector3 bottom = c[0] + (c[3] - c[0]) * pv.x;
  const engine::Vector3 top = c[1] + (c[2] - c[1]) * pv.x;
  return bottom + (top - bottom) * pv.y;
}

void SetWorldPos(engine::ui::RectTransform* rt, const engine::Vector3& world) {
  if (!rt) return;
  engine::Transform* t = rt->transform();
  engine::Vector3 local = world;
  if (engine::Transform* p = t->parent())
    local = engine::MultiplyPoint(glm::inverse(p->localToWorldMatrix()), world);
  // What the anchors alone contribute. With the pivot at 120 and an anchored position of 20 the
  // base is 100, so a target of 150 needs an anchored position of 50.
  const engine::Vector2 base = rt->localPivotPosition() - rt->anchoredPosition();
  rt->setAnchoredPosition(engine::Vector2(local.x, local.y) - base);
  rt->Apply();
}

void PlayEffectAtCamera(const std::shared_ptr<engine::AudioClip>& clip) {
  if (!clip) return;
  framework::App* app = framework::App::instance;
  if (!app || !app->audioManager()) return;
  engine::Camera* cam = engine::Camera::main();
  // Without a main camera the clip still plays, at the origin.
  engine::Vector3 at = cam ? cam->transform()->position() : engine::Vector3(0);
  app->audioManager()->PlayEffect(clip, at);
}

void VibratePop() {
  if (framework::App* app = framework::App::instance) app->VibratePop();
}

}  // namespace game::ui_util

#include "engine/core/log.h"
#include "engine/ui/controls.h"
#include "engine/ui/module.h"

namespace game::ui_util {

engine::Object* ElementUnderPress(const engine::Vector3& screenPoint) {
  engine::ui::UiSystem* ui = engine::ui::UiSystem::current();
  engine::ui::Graphic* g = ui ? ui->RaycastTop({screenPoint.x, screenPoint.y}) : nullptr;
  return g ? g->gameObject() : nullptr;
}

engine::ui::Button* ButtonUnderPress(const engine::Vector3& screenPoint) {
  engine::Object* hit = ElementUnderPress(screenPoint);
  return hit ? ButtonOf(hit) : nullptr;
}

engine::ui::Button* ButtonOf(engine::Object* hit) {
  engine::Object* g = hit;
  for (engine::Object* o = g; o; o = o->parentObject()) {
    // The nearest button upwards decides: if it is disabled the result is null, and buttons
    // further up are not tried.
    if (auto* b = o->GetComponent<engine::ui::Button>()) return b->IsInteractable() && b->isActiveAndEnabled() ? b : nullptr;
  }
  return nullptr;
}

void ShowDigits(framework::NumberImageText* row, const std::string& digits) {
  if (!row) return;
  uint32_t number = 0;
  for (char c : digits) number = number * 10u + static_cast<uint32_t>(c >= '0' && c <= '9' ? c - '0' : 0);
  row->number = number;
  row->Refresh();
  const size_t n = row->images.size();
  // At least one image stays visible, even for an empty string. For "042" on five images, shown is
  // 3, so indexes 2 to 4 are on.
  const size_t shown = std::min(n, std::max<size_t>(digits.size(), 1));
  for (size_t i = 0; i < n; ++i)
    if (engine::ui::Image* image = row->images[i].get()) {
      const bool on = i >= n - shown;
      if (image->gameObject()->activeSelf() != on) image->gameObject()->SetActive(on);
    }
}

}  // namespace game::ui_util
