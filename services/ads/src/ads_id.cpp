/*
 * Reads the app id and the ad unit ids from the engine's settings, each with a built-in default.
 */
#include "services/ads/ads_id.h"

#include "engine/core/engine.h"
#include "engine/core/settings.h"

namespace {
std::string Setting(const char* key, const char* def) {
  engine::Engine* e = engine::Engine::TryGet();
  // With no engine running the default is returned; settings are read anew on each call, so a
  // changed id applies to the next load.
  return e ? e->settings().GetString(key, def) : std::string(def);
}
}  // namespace

std::string AdsId::AND_ADS_APPID() { return Setting("ads.ids.appId", "sim-app-0000000001"); }
std::string AdsId::AND_ADS_SPLASH() { return Setting("ads.ids.splash", "sim-unit/app-open"); }
std::string AdsId::AND_ADS_INTERSTITIAL() { return Setting("ads.ids.interstitial", "sim-unit/interstitial"); }
std::string AdsId::AND_ADS_REWARD() { return Setting("ads.ids.reward", "sim-unit/rewarded"); }
std::string AdsId::AND_ADS_BANNER() { return Setting("ads.ids.banner", ""); }
