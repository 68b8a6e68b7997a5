/*
 * Registers the framework's components with the engine's type registry in a single call, grouped
 * as timed behaviour, motion, UI and camera layout, camera rigs and input. It also binds one
 * animation event to a component method, which the destroy-on-animation component relies on.
 */
#include "framework/components/register.h"

#include "engine/anim/animator.h"
#include "framework/components/camera_rigs.h"
#include "framework/components/joystick.h"
#include "framework/components/motion.h"
#include "framework/components/simple_pendulum.h"
#include "framework/components/timed.h"
#include "framework/components/ui_layout.h"

namespace framework {

void RegisterFrameworkComponents() {
  using engine::TypeRegistry;
  TypeRegistry::Register<DelayActiver>();
  TypeRegistry::Register<DelayDestroyer>();
  TypeRegistry::Register<DelayDisabler>();
  TypeRegistry::Register<MoveUpDestroy>();
  TypeRegistry::Register<DestroyOnAnimationComplete>();
  TypeRegistry::Register<ParticleSystemSimulationTime>();
  TypeRegistry::Register<AnimationCallbacks>();
  // DestroyOnAnimationComplete::Start adds a clip event whose functionName is "OnComplete" and
  // whose object parameter is the component itself. The string here must match that name, and the
  // lambda unpacks the parameter so that OnComplete can tell its own event from one added by
  // another instance.
  engine::AnimationEventMethods::Register<DestroyOnAnimationComplete>(
      "OnComplete", [](DestroyOnAnimationComplete& self, const engine::AnimationEvent& e) {
        self.OnComplete(e.objectReferenceParameter.get());
      });

  TypeRegistry::Register<TwoPointsMotion>();
  TypeRegistry::Register<PointsMotion>();
  TypeRegistry::Register<EllipseMotion>();
  TypeRegistry::Register<YoyoMove>();
  TypeRegistry::Register<YoyoScale>();
  TypeRegistry::Register<AnimRotate>();
  TypeRegistry::Register<BindPositionMotion>();
  TypeRegistry::Register<SimplePendulum>();

  TypeRegistry::Register<UIPanelFitSafeArea>();
  TypeRegistry::Register<CanvasWidthOrHeightAdapter>();
  TypeRegistry::Register<CameraMatchRect>();
  TypeRegistry::Register<EffectAlignCamera>();
  TypeRegistry::Register<MoveFromOnCanvas>();
  TypeRegistry::Register<MoveToOnCanvas>();
  TypeRegistry::Register<NumberImageText>();
  TypeRegistry::Register<PageScroll>();
  TypeRegistry::Register<ImageHitTestMinAlpha>();
  TypeRegistry::Register<RenderTextureUISetter>();

  TypeRegistry::Register<CameraFollow>();
  TypeRegistry::Register<CameraHandle>();
  TypeRegistry::Register<ManualRotateCameraY>();

  TypeRegistry::Register<DirectionInput>();
  TypeRegistry::Register<KeyInput>();
}

}  // namespace framework
