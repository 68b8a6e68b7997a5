/*
 * Gives each sound its own object and routes it by its loop flag to the music or the effects
 * switch. A switch works in two ways: the cached flag sets the mute state of sounds created later,
 * and Sweep updates the sources that exist now. Effects are followed by a coroutine that destroys
 * their object, while music objects are left to the caller.
 */
#include "framework/app/audio_manager.h"

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager_impl.h"
#include "engine/prefs/prefs.h"

namespace framework {

// A key that was never saved reads as 0, so sound starts unmuted.
bool AudioManager::GetLocalMusicMute() { return engine::Prefs::GetInt("AudioManager_musicMute", 0) > 0; }
void AudioManager::SetLocalMusicMute(bool v) { engine::Prefs::SetInt("AudioManager_musicMute", v ? 1 : 0); }
bool AudioManager::GetLocalEffectsMute() { return engine::Prefs::GetInt("AudioManager_EffectsMute", 0) > 0; }
void AudioManager::SetLocalEffectsMute(bool v) { engine::Prefs::SetInt("AudioManager_EffectsMute", v ? 1 : 0); }

// Goes through the setters so that sources already in the loaded scenes get the saved state too;
// the same values are written back.
void AudioManager::Awake() {
  SetMusicMute(GetLocalMusicMute());
  SetEffectsMute(GetLocalEffectsMute());
}

// Sources are sorted by their current loop flag, so one that changed its flag since creation
// follows the other switch from then on.
void AudioManager::Sweep(bool loops, bool value) {
  // Every source on an active object of the loaded scenes, whoever created it.
  for (engine::Scene* s : engine::Engine::Get().scenes().AllScenes()) {
    if (!s->isLoaded()) continue;
    for (auto& root : s->rootObjects()) {
      std::vector<engine::AudioSource*> sources;
      root->GetComponentsInChildren<engine::AudioSource>(sources);
      for (engine::AudioSource* src : sources)
        if (src->loop == loops) src->setMute(value);
    }
  }
}

// The field is set for sounds still to come, the preference for the next Awake, and the sweep
// covers sounds that already exist; leaving one out would let them disagree.
void AudioManager::SetMusicMute(bool value) {
  musicMute_ = value;
  SetLocalMusicMute(value);
  Sweep(true, value);
}

void AudioManager::SetEffectsMute(bool value) {
  effectsMute_ = value;
  SetLocalEffectsMute(value);
  Sweep(false, value);
}

// Callers pass either a parent or a position. With a null parent and no position the object simply
// stays without a parent.
engine::AudioSource* AudioManager::Play(const char* objectName, const std::shared_ptr<engine::AudioClip>& clip,
                                        engine::Transform* parent, const engine::Vector3* position, float volume,
                                        bool loop) {
  engine::Object* o = engine::Object::Create(objectName);
  if (position) o->transform().setPosition(*position);
  if (parent) o->transform().SetParent(parent, true);
  // Configure before the source first runs so it starts with the right mute state.
  o->SetActive(false);
  auto* src = o->AddComponent<engine::AudioSource>();
  src->setMute(loop ? musicMute_ : effectsMute_);
  src->setVolume(volume);
  src->setLoop(loop);
  src->setClip(clip);
  src->playOnAwake = true;
  o->SetActive(true);
  // Activation normally starts the source through playOnAwake; this covers the case where it did
  // not, and the check avoids a second start.
  if (!src->isPlaying()) src->Play();
  return src;
}

engine::AudioSource* AudioManager::PlayMusic(const std::shared_ptr<engine::AudioClip>& clip,
                                             engine::Transform* positionTransform, float volume) {
  return Play("Play music (AudioManager)", clip, positionTransform, nullptr, volume, true);
}
engine::AudioSource* AudioManager::PlayMusic(const std::shared_ptr<engine::AudioClip>& clip,
                                             const engine::Vector3& position, float volume) {
  return Play("Play music at point (AudioManager)", clip, nullptr, &position, volume, true);
}
engine::AudioSource* AudioManager::PlayEffect(const std::shared_ptr<engine::AudioClip>& clip,
                                              engine::Transform* positionTransform, float volume) {
  // The returned source is destroyed with its object after playback, so a caller that keeps it
  // longer needs a Ref, not the raw pointer.
  auto* src = Play("Play effect (AudioManager)", clip, positionTransform, nullptr, volume, false);
  StartCoroutine(DestroyAudioSourceOnComplete(src));
  return src;
}
engine::AudioSource* AudioManager::PlayEffect(const std::shared_ptr<engine::AudioClip>& clip,
                                              const engine::Vector3& position, float volume) {
  auto* src = Play("Play effect at point (AudioManager)", clip, nullptr, &position, volume, false);
  StartCoroutine(DestroyAudioSourceOnComplete(src));
  return src;
}

// Holds a Ref across frames because other code may destroy the source while this waits; the loop
// then ends and nothing is left to destroy. A source without a clip skips the loop and is removed
// right away. A 2 second effect stopped at 0.5 seconds also goes, since it is neither playing nor
// paused.
engine::Routine AudioManager::DestroyAudioSourceOnComplete(engine::Ref<engine::AudioSource> audioSource) {
  // Until the clip has played out; a paused effect waits for its resume, a stopped one is done.
  while (audioSource && audioSource->clip && audioSource->time() < audioSource->clip->length() &&
         (audioSource->isPlaying() || audioSource->isPaused()))
    co_await engine::NextFrame();
  if (audioSource) engine::Object::Destroy(audioSource->gameObject());
}

}  // namespace framework
