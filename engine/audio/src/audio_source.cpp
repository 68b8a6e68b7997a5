// AudioSource: a component that plays clips through the AudioSystem's voices.
#include <AL/al.h>

#include "engine/audio/audio.h"
#include "engine/audio/module.h"
#include "engine/core/log.h"

namespace engine {

namespace {
// The current engine's system, its context current, when it plays.
AudioSystem* Sys() {
  AudioSystem* s = AudioSystem::Current();
  if (!s || !s->ok()) return nullptr;
  // OpenAL calls act on the process's current context, so each method goes through Sys before it
  // touches a voice.
  s->UseContext();
  return s;
}
// Voice 0 reads as AL_INITIAL, so a source without a voice looks like one that has not played yet.
ALint StateOf(uint32_t voice) {
  ALint state = AL_INITIAL;
  if (voice) alGetSourcei(voice, AL_SOURCE_STATE, &state);
  return state;
}
}  // namespace

// The fields are bound directly to the members and bypass the setters, so values written this way
// are first clamped in ApplyParams.
void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip)
      .Field("loop", &AudioSource::loop)
      .Field("mute", &AudioSource::mute)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("playOnAwake", &AudioSource::playOnAwake);
  t.Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause);
}

AudioSource::~AudioSource() {
  // Voice ids mean something only to the device that made them. The serial check keeps a source
  // from an earlier device from releasing voices on the current one.
  if (AudioSystem* s = Sys(); s && s->serial() == serial_) s->ReleaseVoices(this);
}

void AudioSource::setClip(std::shared_ptr<AudioClip> c) {
  // The name is read before c is moved from. A voice already playing keeps its buffer; the new
  // clip is heard from the next Play.
  clip.name = c ? c->name() : std::string();
  clip.asset = std::move(c);
}
void AudioSource::setLoop(bool l) {
  loop = l;
  ApplyParams();
}
void AudioSource::setMute(bool m) {
  mute = m;
  ApplyParams();
}
void AudioSource::setVolume(float v) {
  volume = Mathf::Clamp01(v);
  ApplyParams();
}
void AudioSource::setPitch(float p) {
  pitch = Mathf::Clamp(p, 0.0f, 3.0f);
  ApplyParams();
}

// Pushes the fields to the main voice and the running one-shots. Looping goes to the main voice
// only, so one-shots still end.
void AudioSource::ApplyParams() {
  AudioSystem* s = Sys();
  if (!s || s->serial() != serial_) return;
  float gain = mute ? 0.0f : Mathf::Clamp01(volume);
  float p = Mathf::Clamp(pitch, 0.0f, 3.0f);
  if (voice_) {
    alSourcef(voice_, AL_GAIN, gain);
    alSourcef(voice_, AL_PITCH, p);
    alSourcei(voice_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }
  s->ForEachOneShot(this, [&](uint32_t v, float scale) {
    // The source's volume and the shot's own scale multiply: 0.5 with a scale of 0.8 gives 0.4.
    alSourcef(v, AL_GAIN, gain * scale);
    alSourcef(v, AL_PITCH, p);
  });
}

void AudioSource::Play() {
  AudioSystem* s = Sys();
  if (!s) return;
  if (!clip) {
    Log::Warning("AudioSource.Play on {}: no clip", gameObject() ? gameObject()->path() : std::string("?"));
    return;
  }
  // The voice is kept between plays and replaced only when there is none or the device has
  // changed. If NewVoice fails, voice_ stays 0 and the next Play tries again.
  if (!voice_ || serial_ != s->serial()) {
    serial_ = s->serial();
    voice_ = s->NewVoice(this, false, 1);
    if (!voice_) return;
  }
  uint32_t buffer = s->BufferOf(*clip.asset);
  if (!buffer) return;
  // OpenAL refuses a new buffer on a playing or paused source, so the stop comes first. It also
  // makes Play restart from the beginning.
  alSourceStop(voice_);
  alSourcei(voice_, AL_BUFFER, static_cast<ALint>(buffer));
  paused_ = false;
  stopped_ = false;
  ApplyParams();
  alSourcePlay(voice_);
  // Starting and then pausing leaves the voice in AL_PAUSED with paused_ false, which isPlaying
  // counts as playing under a global pause.
  if (s->globallyPaused()) alSourcePause(voice_);
}

void AudioSource::Stop() {
  AudioSystem* s = Sys();
  // The flags are set before the device check, so they are right even when there is no device to
  // stop.
  paused_ = false;
  stopped_ = true;
  if (!s || serial_ != s->serial()) return;
  if (voice_) alSourceStop(voice_);
  s->ForEachOneShot(this, [](uint32_t v, float) { alSourceStop(v); });
}

void AudioSource::Pause() {
  AudioSystem* s = Sys();
  if (!s || serial_ != s->serial()) return;
  paused_ = true;
  if (voice_ && StateOf(voice_) == AL_PLAYING) alSourcePause(voice_);
  s->ForEachOneShot(this, [](uint32_t v, float) {
    if (StateOf(v) == AL_PLAYING) alSourcePause(v);
  });
}

void AudioSource::UnPause() {
  AudioSystem* s = Sys();
  if (!paused_ || !s || serial_ != s->serial()) return;
  paused_ = false;
  if (s->globallyPaused()) return;  // the listener resumes it later
  // Only a paused voice is resumed; alSourcePlay on a stopped one would start it again from the
  // beginning.
  if (voice_ && StateOf(voice_) == AL_PAUSED) alSourcePlay(voice_);
  s->ForEachOneShot(this, [](uint32_t v, float) {
    if (StateOf(v) == AL_PAUSED) alSourcePlay(v);
  });
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
  AudioSystem* s = Sys();
  if (!s) return;
  if (!c) {
    Log::Warning("AudioSource.PlayOneShot on {}: no clip", gameObject() ? gameObject()->path() : std::string("?"));
    return;
  }
  if (serial_ != s->serial()) {
    serial_ = s->serial();
    // serial_ covers voice_ too. If the old id stayed while the serial was updated, Play would
    // take it for a voice of the new device.
    voice_ = 0;
  }
  uint32_t buffer = s->BufferOf(*c);
  // A negative scale becomes 0, but a scale above 1 is kept: 2 at volume 0.5 gives a gain of 1.
  uint32_t v = buffer ? s->NewVoice(this, true, std::max(volumeScale, 0.0f)) : 0;
  if (!v) return;
  alSourcei(v, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcef(v, AL_GAIN, mute ? 0.0f : Mathf::Clamp01(volume) * std::max(volumeScale, 0.0f));
  alSourcef(v, AL_PITCH, Mathf::Clamp(pitch, 0.0f, 3.0f));
  alSourcePlay(v);
  if (s->globallyPaused()) alSourcePause(v);
}

bool AudioSource::isPlaying() const {
  AudioSystem* s = Sys();
  if (!s || serial_ != s->serial()) return false;
  ALint state = StateOf(voice_);
  // A voice held by the global pause still counts as playing; one held by its own Pause does not.
  // A playing one-shot also counts.
  if (state == AL_PLAYING || (state == AL_PAUSED && !paused_ && s->globallyPaused())) return true;
  return s->HasPlayingOneShot(this);
}

float AudioSource::time() const {
  AudioSystem* s = Sys();
  if (!s || serial_ != s->serial() || !voice_) return 0;
  ALint state = StateOf(voice_);
  // AL_STOPPED follows both Stop and a natural end, and stopped_ tells them apart.
  if (state == AL_STOPPED && !stopped_ && clip && !loop) return clip->length();  // played to its end
  if (state != AL_PLAYING && state != AL_PAUSED) return 0;
  ALfloat t = 0;
  alGetSourcef(voice_, AL_SEC_OFFSET, &t);
  return t;
}

void AudioSource::setTime(float seconds) {
  AudioSystem* s = Sys();
  if (!s || serial_ != s->serial() || !voice_ || !clip) return;
  alSourcef(voice_, AL_SEC_OFFSET, Mathf::Clamp(seconds, 0.0f, clip->length()));
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

// Stop also clears paused_, so a source disabled while paused does not come back paused.
void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
