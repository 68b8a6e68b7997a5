// What the audio system needs from the platform: the OpenAL headers, the loopback extension's
// names, and whether the machine clearly has no sound output. On the desktop OpenAL Soft
// provides the extension and the output check looks for a sound server or a sound card. In the
// browser OpenAL plays through Web Audio, which is always there; its OpenAL has no loopback
// extension, so the names are declared here and the extension is reported missing at run time.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#else
#ifndef ALC_APIENTRY
#define ALC_APIENTRY
#endif
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_STEREO_SOFT 0x1501
#define ALC_FLOAT_SOFT 0x1406
typedef ALCdevice*(ALC_APIENTRY* LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar* deviceName);
typedef ALCboolean(ALC_APIENTRY* LPALCISRENDERFORMATSUPPORTEDSOFT)(ALCdevice* device, ALCsizei freq, ALCenum channels,
                                                                   ALCenum type);
typedef void(ALC_APIENTRY* LPALCRENDERSAMPLESSOFT)(ALCdevice* device, ALCvoid* buffer, ALCsizei samples);
#endif

#ifndef __EMSCRIPTEN__
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#endif

namespace engine::audiodetail {

// True when the machine clearly has no output: no ALSA card and no sound server. Probing a
// missing device only fills the log with driver noise, so the fallback is taken at once.
inline bool NoSoundOutput() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  if (std::getenv("PULSE_SERVER")) return false;
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR")) {
    if (std::ifstream(std::string(rt) + "/pulse/native").good()) return false;
    if (std::ifstream(std::string(rt) + "/pipewire-0").good()) return false;
  }
  std::ifstream cards("/proc/asound/cards");
  if (!cards) return true;
  std::stringstream ss;
  ss << cards.rdbuf();
  return ss.str().find("no soundcards") != std::string::npos || ss.str().empty();
#endif
}

}  // namespace engine::audiodetail
