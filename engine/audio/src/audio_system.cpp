// The AudioSystem: OpenAL device, context, buffers and voices.
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "al_platform.h"
#include "engine/audio/audio.h"
#include "engine/audio/module.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/json.h"

namespace engine {

namespace {
// Device serials: a clip's buffer made on one device is never used on another (a number, not state).
std::atomic<uint64_t> g_nextSerial{0};
// The listener's state of an engine; a new AudioSystem starts from full volume, unpaused.
struct ListenerState {
  float volume = 1;
  bool pause = false;
};

// OpenLoopback fills these for the whole process. Update calls the render function only when
// loopback_ is set, and that happens only after OpenLoopback found the function non-null.
LPALCLOOPBACKOPENDEVICESOFT p_alcLoopbackOpenDeviceSOFT = nullptr;
LPALCISRENDERFORMATSUPPORTEDSOFT p_alcIsRenderFormatSupportedSOFT = nullptr;
LPALCRENDERSAMPLESSOFT p_alcRenderSamplesSOFT = nullptr;
}  // namespace

AudioSystem* AudioSystem::Current() { return Engine::FindCurrent<AudioSystem>(); }

AudioSystem::AudioSystem(Engine& engine, bool silent) : engine_(engine) {
  // OpenAL Soft reads these variables when it initialises, so they are set before the first OpenAL
  // call. The last argument 0 keeps a value the user has already set.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  if (silent) setenv("ALSOFT_DRIVERS", "null", 0);  // the loopback device needs no driver
  if (!silent) {
    if (audiodetail::NoSoundOutput()) {
      Log::Info("Audio: no sound output device here; sounds play on the silent device");
    } else if (OpenDefault()) {
      ok_ = true;
    } else {
      Log::Info("Audio: the default output device could not be opened; sounds play on the silent device");
    }
  }
  // Reached by a silent system, by a machine without output and by a default device that failed to
  // open.
  if (!ok_) ok_ = OpenLoopback();
  if (!ok_) Log::Error("Audio: no audio device could be opened; sources stay silent and report not playing");
  // Pre-increment makes the first serial 1, so no system has serial 0.
  serial_ = ++g_nextSerial;
  engine_.Context<ListenerState>() = ListenerState{};
  RegisterAudioTypes(engine);
}

AudioSystem::~AudioSystem() {
  // The slot is cleared only while it still holds this system, so one registered in its place
  // stays.
  if (engine_.subsystem(SubsystemSlot::Audio) == this) engine_.SetSubsystem(SubsystemSlot::Audio, nullptr);
  if (context_) {
    UseContext();
    // The order matters: OpenAL refuses to delete a buffer still attached to a source, and
    // alcCloseDevice fails while the device has a context. So sources go first, then buffers, the
    // context and last the device.
    for (auto& v : voices_) alDeleteSources(1, &v.id);
    if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
  }
  if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

// OpenAL calls act on whichever context is current, and another AudioSystem may have switched it.
// Methods here call this before touching sources or buffers.
void AudioSystem::UseContext() const {
  if (context_ && alcGetCurrentContext() != context_) alcMakeContextCurrent(static_cast<ALCcontext*>(context_));
}

bool AudioSystem::TakeDevice(void* device, const int* attrs, bool loopback) {
  // A context on the opened device, made current; the device is closed when that fails.
  ALCdevice* dev = static_cast<ALCdevice*>(device);
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return false;
  }
  // The fields are written only on success, so a failed default device leaves them untouched for
  // the loopback attempt that follows.
  device_ = dev;
  context_ = ctx;
  loopback_ = loopback;
  return true;
}

bool AudioSystem::OpenDefault() {
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) return false;
  return TakeDevice(dev, nullptr, false);
}

bool AudioSystem::OpenLoopback() {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    Log::Error("Audio: OpenAL has no loopback extension (ALC_SOFT_loopback)");
    return false;
  }
  p_alcLoopbackOpenDeviceSOFT =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  p_alcIsRenderFormatSupportedSOFT = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  p_alcRenderSamplesSOFT = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  // The format query is optional and skipped below when absent; opening and rendering cannot be
  // done without.
  if (!p_alcLoopbackOpenDeviceSOFT || !p_alcRenderSamplesSOFT) return false;
  ALCdevice* dev = p_alcLoopbackOpenDeviceSOFT(nullptr);
  if (!dev) return false;
  // Key and value pairs ended by 0. A loopback device has no output format of its own, so the
  // context must be given one. Stereo float has to match scratch_, which holds two floats per
  // frame.
  ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                    ALC_FREQUENCY, kRate, 0};
  if (p_alcIsRenderFormatSupportedSOFT && !p_alcIsRenderFormatSupportedSOFT(dev, kRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(dev);
    return false;
  }
  return TakeDevice(dev, attrs, true);
}

void AudioSystem::Update(float) {
  if (!ok_) return;
  UseContext();
  // Runs for both kinds of device, so it stays above the loopback check. A one-shot that ends
  // during this call's rendering is freed by the next Update.
  ReclaimOneShots();
  if (!loopback_) return;
  // The silent device plays exactly the frame's unscaled duration.
  pendingFrames_ += static_cast<double>(engine_.time().unscaledDeltaTime) * kRate;
  // Only whole frames can be rendered, so the fraction is carried over. With 533.4 frames due per
  // update, the first renders 533 and keeps 0.4, the second 533 and keeps 0.8, the third 534.
  // Without the carry the sound would fall behind game time.
  auto frames = static_cast<uint64_t>(pendingFrames_);
  pendingFrames_ -= static_cast<double>(frames);
  constexpr uint64_t kChunk = 4096;
  scratch_.resize(kChunk * 2);
  float peak = 0;
  // Chunks bound the scratch buffer however long the frame was: 10000 frames go as 4096, 4096 and
  // 1808. The samples are only measured, then overwritten by the next chunk.
  for (uint64_t done = 0; done < frames;) {
    auto n = std::min(kChunk, frames - done);
    p_alcRenderSamplesSOFT(static_cast<ALCdevice*>(device_), scratch_.data(), static_cast<ALCsizei>(n));
    // Samples are interleaved left and right, hence n * 2; the peak covers both channels. An
    // update with no whole frame due reports 0.
    for (size_t i = 0; i < n * 2; ++i) peak = std::max(peak, std::fabs(scratch_[i]));
    done += n;
  }
  lastPeak_ = peak;
  renderedFrames_ += frames;
}

void AudioSystem::ReclaimOneShots() {
  // Only stopped one-shots go. Paused ones stay so they can resume, and so does a voice not yet
  // started, whose state is AL_INITIAL.
  std::erase_if(voices_, [](const Voice& v) {
    if (!v.oneShot) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(v.id, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) return false;
    alDeleteSources(1, &v.id);
    return true;
  });
}

void AudioSystem::OnApplicationPause(bool paused) {
  appPaused_ = paused;
  ApplyGlobalPause();
}

uint32_t AudioSystem::BufferOf(const AudioClip& clip) {
  if (!ok_) return 0;
  // Buffer names belong to one device, so the cached name counts only when the serial matches too.
  // Otherwise the clip is uploaded again for this device.
  if (clip.buffer_ && clip.bufferSerial_ == serial_) return clip.buffer_;
  UseContext();
  ALuint b = 0;
  alGenBuffers(1, &b);
  alBufferData(b, AL_FORMAT_MONO16, clip.samples_.data(), static_cast<ALsizei>(clip.samples_.size() * sizeof(int16_t)),
               clip.frequency_);
  // One check covers both generating and filling the buffer. On failure nothing is cached, so a
  // later call tries again.
  if (alGetError() != AL_NO_ERROR) {
    Log::Error("Audio: clip {} could not be uploaded", clip.name());
    alDeleteBuffers(1, &b);
    return 0;
  }
  // The system owns the buffer until its destructor; the clip only remembers the name.
  buffers_.push_back(b);
  clip.buffer_ = b;
  clip.bufferSerial_ = serial_;
  return b;
}

// Returns a configured voice that has no sound attached and is not started, or 0 without a device
// or when OpenAL gives no more sources.
uint32_t AudioSystem::NewVoice(AudioSource* owner, bool oneShot, float scale) {
  if (!ok_) return 0;
  UseContext();
  ALuint s = 0;
  alGenSources(1, &s);
  if (alGetError() != AL_NO_ERROR || !s) {
    Log::Warning("Audio: out of voices ({} in use); the sound is skipped", voices_.size());
    return 0;
  }
  // Every sound plays at the listener.
  alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s, AL_POSITION, 0, 0, 0);
  // Rolloff 0 switches off distance attenuation, leaving only the gains to set loudness.
  alSourcef(s, AL_ROLLOFF_FACTOR, 0);
  voices_.push_back({s, owner, oneShot, scale});
  return s;
}

// Voices hold a plain pointer to their owner, and ApplyGlobalPause reads through it, so this must
// run before an AudioSource is destroyed. Without a device voices_ is empty and nothing happens.
void AudioSystem::ReleaseVoices(AudioSource* owner) {
  UseContext();
  std::erase_if(voices_, [owner](const Voice& v) {
    if (v.owner != owner) return false;
    alSourceStop(v.id);
    alDeleteSources(1, &v.id);
    return true;
  });
}

bool AudioSystem::HasPlayingOneShot(const AudioSource* owner) const {
  UseContext();
  for (auto& v : voices_) {
    if (v.owner != owner || !v.oneShot) continue;
    ALint state = AL_STOPPED;
    alGetSourcei(v.id, AL_SOURCE_STATE, &state);
    // A one-shot held only by the global pause still counts as playing, since it will resume; one
    // whose own source is paused does not.
    if (state == AL_PLAYING || (state == AL_PAUSED && globallyPaused() && !owner->paused_)) return true;
  }
  return false;
}

void AudioSystem::setMasterVolume(float v) {
  // Stored even without a device. Out-of-range values are clamped, so 1.5 becomes 1.
  masterVolume_ = Mathf::Clamp01(v);
  if (!ok_) return;
  UseContext();
  alListenerf(AL_GAIN, masterVolume_);
}

void AudioSystem::setListenerPaused(bool p) {
  listenerPaused_ = p;
  ApplyGlobalPause();
}

// Pauses every playing voice, or resumes the paused ones whose source was not paused by itself.
void AudioSystem::ApplyGlobalPause() {
  if (!ok_) return;
  UseContext();
  bool pause = globallyPaused();
  // Each voice's actual state is read first, so repeating the call changes nothing and stopped or
  // unstarted voices are never started here.
  for (auto& v : voices_) {
    ALint state = AL_STOPPED;
    alGetSourcei(v.id, AL_SOURCE_STATE, &state);
    if (pause && state == AL_PLAYING) alSourcePause(v.id);
    else if (!pause && state == AL_PAUSED && !v.owner->paused_) alSourcePlay(v.id);
  }
}

// -- AudioListener ------------------------------------------------------------------------------

float AudioListener::volume() {
  // The state lives in the current engine's context rather than in the AudioSystem, so it can be
  // read and set while no system exists. Without a current engine the defaults apply: volume 1,
  // not paused.
  ListenerState* l = Engine::CurrentContext<ListenerState>();
  return l ? l->volume : 1.0f;
}
void AudioListener::setVolume(float v) {
  ListenerState* l = Engine::CurrentContext<ListenerState>();
  if (!l) return;
  l->volume = Mathf::Clamp01(v);
  if (AudioSystem* a = AudioSystem::Current()) a->setMasterVolume(l->volume);
}
bool AudioListener::pause() {
  ListenerState* l = Engine::CurrentContext<ListenerState>();
  return l && l->pause;
}
void AudioListener::setPause(bool p) {
  ListenerState* l = Engine::CurrentContext<ListenerState>();
  if (!l) return;
  l->pause = p;
  if (AudioSystem* a = AudioSystem::Current()) a->setListenerPaused(p);
}

namespace {
// A clip from its recipe file; null with `error` when it cannot be made. Touches nothing of the
// engine, so a warm-up runs it on a worker.
std::shared_ptr<AudioClip> ClipFromFile(const std::string& contentDir, const std::string& name, std::string& error) {
  // The name becomes part of a path. "ui/click" gives <contentDir>/clips/ui/click.json, while
  // "../x", "/x" and even "a..b" are refused.
  if (name.empty() || name.find("..") != std::string::npos || name[0] == '/' || name.find('\\') != std::string::npos) {
    error = "bad clip name \"" + name + "\"";
    return nullptr;
  }
  std::string path = contentDir + "/clips/" + name + ".json";
  Json doc;
  if (!ContentLoader::ReadJsonFile(path, doc, error, 1 << 20)) return nullptr;
  auto clip = AudioClip::FromRecipe(name, doc, error);
  if (!clip) error = path + ": " + error;
  return clip;
}
}  // namespace

// The loader asks the database for the content folder at each load, but the preparer copies it at
// registration so that a worker never touches the database. Set the folder before this runs, or
// the two will read different places.
void RegisterAudioTypes(Engine& engine) {
  TypeRegistry::Register<AudioSource>();
  AssetDatabase* db = &engine.assets();
  db->RegisterLoader<AudioClip>([db](const std::string& name, std::string& error) {
    return ClipFromFile(db->contentDir(), name, error);
  });
  // A failure on the worker is left to the loader, which reports it.
  db->RegisterPreparer<AudioClip>([dir = db->contentDir()](const std::string& name) {
    AssetDatabase::Prepared p;
    std::string error;
    p.value = ClipFromFile(dir, name, error);
    // The clip is fully built here, so the next load can take it as the asset with no further step
    // by the loader.
    p.complete = true;
    return p;
  });
}

}  // namespace engine
