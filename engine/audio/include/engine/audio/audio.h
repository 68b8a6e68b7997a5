// Audio: clips, sources and the listener.
//
// Rules (a mature component engine's, written down here):
//   - A source plays one clip at a time (Play restarts it) plus any number of one-shots
//     (PlayOneShot) that mix on top; Stop stops both, Pause/UnPause pause and resume both.
//   - isPlaying is true from Play until the clip ends (never for a looping clip), Stop or Pause;
//     the listener's global pause does not change it. time is the play position in seconds; a
//     looping clip's time wraps; once a clip has played to its end, time reads its length (so
//     "wait while time < length" ends), until the next Play; never played or stopped, it reads 0.
//   - playOnAwake plays the clip when the component is enabled (at creation and on every
//     re-enable); disabling the component or deactivating its object stops it.
//   - volume (0..1) times the listener's volume (the master volume, 0..1) is the gain; mute
//     silences without stopping; pitch scales speed and tone (0 freezes, at most 3).
//   - Sources are not positioned: every sound plays at the listener (the game plays its effects
//     at the camera).
//   - The play position advances with frames of unscaled time on the silent device (headless
//     runs and tests), so it is exact and reproducible there.
//
// Clip recipes: content/clips/<name>.json, loaded by "clip:<name>" and synthesised to 16-bit mono
// PCM at load (see clip_recipe.md in this folder for the format).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"  // before reflect.h/assets.h, which need Object complete
#include "engine/core/assets.h"
#include "engine/core/reflect.h"

namespace engine {

class AudioClip {
 public:
  // A clip from 16-bit mono samples at `frequency` samples per second.
  static std::shared_ptr<AudioClip> Create(std::string name, std::vector<int16_t> samples, int frequency);
  // Synthesises a clip from a parsed recipe; null (and `error` set) when the recipe is refused.
  static std::shared_ptr<AudioClip> FromRecipe(std::string name, const Json& recipe, std::string& error);

  const std::string& name() const { return name_; }
  float length() const { return frequency_ > 0 ? static_cast<float>(samples_.size()) / frequency_ : 0.0f; }
  int samples() const { return static_cast<int>(samples_.size()); }
  int frequency() const { return frequency_; }
  int channels() const { return 1; }
  const std::vector<int16_t>& data() const { return samples_; }

 private:
  friend class AudioSystem;
  std::string name_;
  std::vector<int16_t> samples_;
  int frequency_ = 44100;
  // The device buffer, valid while bufferSerial_ matches the device that made it.
  mutable uint32_t buffer_ = 0;
  mutable uint64_t bufferSerial_ = 0;
};

template <>
struct AssetTraits<AudioClip> {
  static constexpr const char* kind = "clip";
};

class AudioSource : public Component {
  ENGINE_COMPONENT(AudioSource)
 public:
  ~AudioSource() override;

  AssetRef<AudioClip> clip;
  bool loop = false;
  bool mute = false;
  float volume = 1;
  float pitch = 1;
  bool playOnAwake = true;

  static void Reflect(TypeBuilder<AudioSource>& t);

  void setClip(std::shared_ptr<AudioClip> c);
  void setLoop(bool l);
  void setMute(bool m);
  void setVolume(float v);
  void setPitch(float p);

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
  void PlayOneShot(const AssetRef<AudioClip>& clip, float volumeScale = 1.0f) { PlayOneShot(clip.asset, volumeScale); }
  void setClip(const AssetRef<AudioClip>& c) { clip = c; }
  bool isPlaying() const;
  bool isPaused() const { return paused_; }  // Pause() called and not yet UnPause() (or Play, Stop)
  float time() const;
  void setTime(float seconds);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AudioSystem;
  void ApplyParams();
  uint32_t voice_ = 0;                 // the device source of the main clip (0: none yet)
  bool paused_ = false;                // Pause() called and not yet UnPause()
  bool stopped_ = true;                // Stop() called, or never played
  uint64_t serial_ = 0;                // the device serial voice_ belongs to
};

// The listener: master volume and global pause for every source.
class AudioListener {
 public:
  static float volume();
  static void setVolume(float v);  // clamped to 0..1
  static bool pause();
  static void setPause(bool paused);
};

}  // namespace engine
