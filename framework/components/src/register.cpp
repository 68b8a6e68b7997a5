#include "framework/components/register.h"

#include "engine/anim/animator.h"
#include "framework/components/motion.h"
#include "framework/components/timed.h"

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
}

}  // namespace framework
