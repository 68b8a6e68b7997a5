// The audio module: the AudioSystem owns the OpenAL device and context.
//   silent = true (headless runs, tests): a loopback device that renders into memory once per
//   frame for the frame's unscaled duration, so play positions advance exactly with frames.
//   silent = false: the default output device; when there is none (no sound card) it falls back
//   to the silent device and says so once in the log.
// It also registers the "clip:" asset loader (content/clips/<name>.json).
//
// OpenAL's current context belongs to the process, not to an engine: with two engines (tests)
// each audio system makes its own context current before it talks to OpenAL (UseContext), so the
// newer one going away (which leaves no context current) does not silence the older one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

class AudioClip;
class AudioSource;

class AudioSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Audio;
  AudioSystem(Engine& engine, bool silent);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // A device and context are open (sources play).
  bool ok() const { return ok_; }
  // The silent (loopback) device is in use.
  bool silent() const { return loopback_; }
  static AudioSystem* Current();

  void Update(float dt) override;
  void OnApplicationPause(bool paused) override;

  // -- used by AudioSource / AudioListener -----------------------------------------------------
  uint64_t serial() const { return serial_; }
  // Makes this system's context the current one (if another one is); every caller of OpenAL
  // does this first.
  void UseContext() const;
  uint32_t BufferOf(const AudioClip& clip);
  // Device sources ("voices") belong to an AudioSource: its main clip or a one-shot.
  uint32_t NewVoice(AudioSource* owner, bool oneShot, float volumeScale);
  // Stops and frees every voice of `owner` (main and one-shots).
  void ReleaseVoices(AudioSource* owner);
  // Calls fn(voice, volumeScale) for each one-shot of `owner`.
  template <typename F>
  void ForEachOneShot(const AudioSource* owner, F&& fn) {
    for (auto& v : voices_)
      if (v.owner == owner && v.oneShot) fn(v.id, v.scale);
  }
  bool HasPlayingOneShot(const AudioSource* owner) const;
  float masterVolume() const { return masterVolume_; }
  void setMasterVolume(float v);
  bool listenerPaused() const { return listenerPaused_; }
  void setListenerPaused(bool p);
  bool globallyPaused() const { return listenerPaused_ || appPaused_; }
  // The largest absolute sample the silent device rendered in the last frame (0..1 and more
  // when clipping); how tests measure gains and silence.
  float lastPeak() const { return lastPeak_; }
  // Seconds rendered by the silent device so far.
  double renderedSeconds() const { return static_cast<double>(renderedFrames_) / kRate; }

 private:
  bool OpenDefault();
  bool OpenLoopback();
  // Adopts an opened device (an ALCdevice*) with a current context made from `attrs`.
  bool TakeDevice(void* device, const int* attrs, bool loopback);
  void ApplyGlobalPause();
  void ReclaimOneShots();

  static constexpr int kRate = 44100;
  Engine& engine_;
  bool ok_ = false;
  bool loopback_ = false;
  void* device_ = nullptr;
  void* context_ = nullptr;
  uint64_t serial_ = 0;
  float masterVolume_ = 1;
  bool listenerPaused_ = false;
  bool appPaused_ = false;
  double pendingFrames_ = 0;
  uint64_t renderedFrames_ = 0;
  float lastPeak_ = 0;
  std::vector<float> scratch_;
  std::vector<uint32_t> buffers_;    // every buffer made, deleted with the device
  struct Voice {
    uint32_t id;
    AudioSource* owner;
    bool oneShot;
    float scale;
  };
  std::vector<Voice> voices_;
};

// Registers AudioSource and the clip loader with the engine's assets.
void RegisterAudioTypes(Engine& engine);

}  // namespace engine
