// AnimationSystem: steps the enabled animators once per frame.
#include "engine/anim/animator.h"
#include "engine/anim/module.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/json.h"

namespace engine {

namespace {
AnimationSystem* g_current = nullptr;
// Every enabled animator, whether or not a system exists; removed entries are null until the end
// of an update.
std::vector<Animator*> g_animators;
bool g_updating = false;
}

AnimationSystem* AnimationSystem::Current() { return g_current; }

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
  g_current = this;
  engine_.SetSubsystem(SubsystemSlot::Animation, this);
}

AnimationSystem::~AnimationSystem() {
  if (engine_.subsystem(SubsystemSlot::Animation) == this) engine_.SetSubsystem(SubsystemSlot::Animation, nullptr);
  if (g_current == this) g_current = nullptr;
}

size_t AnimationSystem::animatorCount() const {
  size_t n = 0;
  for (Animator* a : g_animators) n += a ? 1 : 0;
  return n;
}

void AnimationSystem::Add(Animator* a) {
  if (a->systemIndex_ >= 0) return;
  a->systemIndex_ = static_cast<int>(g_animators.size());
  g_animators.push_back(a);
}

void AnimationSystem::Remove(Animator* a) {
  if (a->systemIndex_ < 0 || a->systemIndex_ >= static_cast<int>(g_animators.size()) || g_animators[a->systemIndex_] != a) return;
  g_animators[a->systemIndex_] = nullptr;
  a->systemIndex_ = -1;
  if (g_updating) return;  // compacted at the end of the update
  std::erase(g_animators, nullptr);
  for (size_t i = 0; i < g_animators.size(); ++i) g_animators[i]->systemIndex_ = static_cast<int>(i);
}

void AnimationSystem::Update(float) {
  float scaled = engine_.time().deltaTime, unscaled = engine_.time().unscaledDeltaTime;
  g_updating = true;
  // Animators enabled by an event during this loop join at the end and step from the next frame.
  size_t n = g_animators.size();
  for (size_t i = 0; i < n; ++i)
    if (Animator* a = g_animators[i]) a->Step(a->updateMode == Animator::UpdateMode::UnscaledTime ? unscaled : scaled);
  g_updating = false;
  std::erase(g_animators, nullptr);
  for (size_t i = 0; i < g_animators.size(); ++i) g_animators[i]->systemIndex_ = static_cast<int>(i);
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
