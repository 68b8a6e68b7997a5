/*
 * Covers small device services: vibration requests, the system language and the configured network
 * kind. Vibration is logged and counted, and with SDL it can rumble a game controller. Language
 * detection picks a usable locale from the environment, then reduces it to a lowercase code or an
 * enum value.
 */
#include "engine/platform/device.h"

#include <cctype>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/settings.h"

#ifdef RUNNER_PLATFORM_HAS_SDL
#include <SDL.h>
#endif

namespace engine::platform {

void Vibration::Init() {
  initialized_ = true;
  Log::Info("vibration: ready");
}

void Vibration::Vibrate(int milliseconds) {
  int n = ++count_;
  Log::Info("vibration: request {} ({} ms)", n, milliseconds);
#ifdef RUNNER_PLATFORM_HAS_SDL
  // Without rumble enabled or the controller subsystem running, the request is still counted and
  // logged.
  if (!rumble_ || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    // Controllers that fail to open are skipped; the first that opens gets the rumble.
    if (SDL_GameController* pad = SDL_GameControllerOpen(i)) {
      SDL_GameControllerRumble(pad, 0xC000, 0xC000, static_cast<Uint32>(milliseconds));
      break;  // kept open: closing stops the rumble
    }
  }
#endif
}

std::string LanguageCodeFromLocale(std::string_view locale) {
  // Cuts at the first separator, so "pt_BR.UTF-8" gives "pt" and "C.UTF-8" gives "C", which the
  // next check rejects. Without a separator the whole string is kept.
  size_t end = locale.find_first_of("_.@-");
  std::string_view lang = locale.substr(0, end);
  if (lang.empty() || lang == "C" || lang == "POSIX" || lang.size() > 8) return "";
  std::string out;
  for (char c : lang) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return "";
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

static std::string EnvLocale() {
  if (const char* l = std::getenv("LANGUAGE"); l && *l) {
    std::string_view v(l);
    // LANGUAGE may hold a colon-separated list; only its first entry is considered, so "de:en"
    // yields "de". If that entry has no usable code, the other variables are tried.
    std::string first(v.substr(0, v.find(':')));
    if (!LanguageCodeFromLocale(first).empty()) return first;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v && !LanguageCodeFromLocale(v).empty()) return v;
  return "en_US";
}

std::string SystemLanguageCode() { return LanguageCodeFromLocale(EnvLocale()); }

SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
  std::string code = LanguageCodeFromLocale(locale);
  if (code == "en" || code.empty()) return SystemLanguage::English;
  if (code != "zh") return SystemLanguage::Other;
  // The whole locale is searched, not just the code: "zh_TW.UTF-8" and "zh-Hant" are Traditional,
  // while "zh_CN" and plain "zh" fall through to Simplified.
  for (std::string_view t : {"TW", "HK", "MO", "Hant", "tw", "hk", "mo"})
    if (locale.find(t) != std::string_view::npos) return SystemLanguage::ChineseTraditional;
  return SystemLanguage::ChineseSimplified;
}

SystemLanguage CurrentSystemLanguage() { return SystemLanguageFromLocale(EnvLocale()); }

NetworkReachability ReachabilityFromSettings(const Settings& s) {
  std::string v = s.GetString("platform.network", "wifi");
  if (v == "wifi") return NetworkReachability::ReachableViaLocalAreaNetwork;
  if (v == "carrier") return NetworkReachability::ReachableViaCarrierDataNetwork;
  if (v == "none") return NetworkReachability::NotReachable;
  Log::Warning("platform.network = \"{}\" is not one of none, carrier, wifi; using wifi", v.substr(0, 40));
  return NetworkReachability::ReachableViaLocalAreaNetwork;
}

}  // namespace engine::platform
