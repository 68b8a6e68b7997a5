// Plays every sound of the game and keeps the two user switches (music muted, effects muted) in
// the preference store. A looping source is music, a non-looping one an effect; each sound gets a
// scene object of its own, and effects remove theirs when the clip has played out.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace framework {

class AudioManager : public engine::Component {
  ENGINE_COMPONENT(AudioManager)
 public:
  bool musicMute() const { return musicMute_; }
  bool effectsMute() const { return effectsMute_; }

  void SetMusicMute(bool value);
  void SetEffectsMute(bool value);

  engine::AudioSource* PlayMusic(const std::shared_ptr<engine::AudioClip>& clip, engine::Transform* positionTransform,
                                 float volume = 1.0f);
  engine::AudioSource* PlayMusic(const std::shared_ptr<engine::AudioClip>& clip, const engine::Vector3& position,
                                 float volume = 1.0f);
  engine::AudioSource* PlayEffect(const std::shared_ptr<engine::AudioClip>& clip, engine::Transform* positionTransform,
                                  float volume = 1.0f);
  engine::AudioSource* PlayEffect(const std::shared_ptr<engine::AudioClip>& clip, const engine::Vector3& position,
                                  float volume = 1.0f);

  void Awake() override;

  static bool GetLocalMusicMute();
  static void SetLocalMusicMute(bool value);
  static bool GetLocalEffectsMute();
  static void SetLocalEffectsMute(bool value);

 private:
  engine::AudioSource* Play(const char* objectName, const std::shared_ptr<engine::AudioClip>& clip,
                            engine::Transform* parent, const engine::Vector3* position, float volume, bool loop);
  engine::Routine DestroyAudioSourceOnComplete(engine::Ref<engine::AudioSource> audioSource);
  void Sweep(bool loops, bool value);
  bool musicMute_ = false;
  bool effectsMute_ = false;
};

}  // namespace framework
