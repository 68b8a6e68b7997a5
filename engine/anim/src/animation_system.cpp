// AnimationSystem: steps the enabled animators once per frame.
#include "engine/anim/animator.h"
#include "engine/anim/module.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/json.h"

namespace engine {

namespace {
// Every enabled animator of an engine, whether or not its system exists; removed entries are null
// until the end of an update.
struct AnimatorList {
  std::vector<Animator*> animators;
  bool updating = false;
};
AnimatorList* Animators() { return Engine::CurrentContext<AnimatorList>(); }
}  // namespace

AnimationSystem* AnimationSystem::Current() { return Engine::FindCurrent<AnimationSystem>(); }

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
  RegisterAnimationTypes(engine);
}

AnimationSystem::~AnimationSystem() {
  if (engine_.subsystem(SubsystemSlot::Animation) == this) engine_.SetSubsystem(SubsystemSlot::Animation, nullptr);
}

size_t AnimationSystem::animatorCount() const {
  size_t n = 0;
  for (Animator* a : engine_.Context<AnimatorList>().animators) n += a ? 1 : 0;
  return n;
}

void AnimationSystem::Add(Animator* a) {
  AnimatorList* l = Animators();
  if (!l || a->systemIndex_ >= 0) return;
  a->systemIndex_ = static_cast<int>(l->animators.size());
  l->animators.push_back(a);
}

void AnimationSystem::Remove(Animator* a) {
  AnimatorList* l = Animators();
  if (!l) return;
  auto& list = l->animators;
  if (a->systemIndex_ < 0 || a->systemIndex_ >= static_cast<int>(list.size()) || list[a->systemIndex_] != a) return;
  list[a->systemIndex_] = nullptr;
  a->systemIndex_ = -1;
  if (l->updating) return;  // compacted at the end of the update
  std::erase(list, nullptr);
  for (size_t i = 0; i < list.size(); ++i) list[i]->systemIndex_ = static_cast<int>(i);
}

void AnimationSystem::Update(float) {
  float scaled = engine_.time().deltaTime, unscaled = engine_.time().unscaledDeltaTime;
  AnimatorList& l = engine_.Context<AnimatorList>();
  auto& list = l.animators;
  l.updating = true;
  // Animators enabled by an event during this loop join at the end and step from the next frame.
  size_t n = list.size();
  for (size_t i = 0; i < n; ++i)
    if (Animator* a = list[i]) a->Step(a->updateMode == Animator::UpdateMode::UnscaledTime ? unscaled : scaled);
  l.updating = false;
  std::erase(list, nullptr);
  for (size_t i = 0; i < list.size(); ++i) list[i]->systemIndex_ = static_cast<int>(i);
}

void RegisterAnimationTypes(Engine& engine) {
  TypeRegistry::Register<Animator>();
  AssetDatabase* db = &engine.assets();
  db->RegisterLoader<AnimatorController>([db](const std::string& name, std::string& error) -> std::shared_ptr<AnimatorController> {
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '/' || name.find('\\') != std::string::npos) {
      error = "bad controller name \"" + name + "\"";
      return nullptr;
    }
    std::string path = db->ContentPath("anims/" + name + ".json");
    Json doc;
    if (!ContentLoader::ReadJsonFile(path, doc, error, 4 << 20)) return nullptr;
    auto c = AnimatorController::FromJson(name, doc, error);
    if (!c) error = path + ": " + error;
    return c;
  });
}

}  // namespace engine
