// Small device services: vibration, the system language, network reachability.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace engine {
class Settings;
}

namespace engine::platform {

// Counts and logs each request; rumbles a connected game controller in a window session.
class Vibration {
 public:
  void Init();
  void Vibrate(int milliseconds = 400);
  int count() const { return count_.load(); }
  bool initialized() const { return initialized_; }
  void setRumble(bool rumble) { rumble_ = rumble; }

 private:
  std::atomic<int> count_{0};
  bool initialized_ = false;
  bool rumble_ = false;
};

// "zh_CN.UTF-8" -> "zh"; "C", "POSIX" and empty give "". Lower-case ISO 639 code.
std::string LanguageCodeFromLocale(std::string_view locale);
// The user's language from the environment, in the precedence of the C library for messages:
// LANGUAGE (first entry), LC_ALL, LC_MESSAGES, LANG; "en" when none names a language.
std::string SystemLanguageCode();
enum class SystemLanguage { English, ChineseSimplified, ChineseTraditional, Other };
// zh with TW/HK/MO regions (or a Hant script) is traditional Chinese.
SystemLanguage SystemLanguageFromLocale(std::string_view locale);
SystemLanguage CurrentSystemLanguage();

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
// Setting platform.network: "none", "carrier" or "wifi" (default); bad values log and give wifi.
NetworkReachability ReachabilityFromSettings(const Settings& s);

}  // namespace engine::platform
