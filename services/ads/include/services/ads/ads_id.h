// AdsId: the ad-network identifiers. The values are settings (ads.ids.*) so that each build can
// carry its own ads account; the defaults are the simulated network's units, and the banner unit
// is empty (no banner is configured). Only the mobile ads network's identifiers for our phone
// platform are kept; the game reads no other network's.
#pragma once

#include <string>

class AdsId {
 public:
  static std::string AND_ADS_APPID();         // ads.ids.appId — read by no operation
  static std::string AND_ADS_SPLASH();        // ads.ids.splash
  static std::string AND_ADS_INTERSTITIAL();  // ads.ids.interstitial
  static std::string AND_ADS_REWARD();        // ads.ids.reward
  static std::string AND_ADS_BANNER();        // ads.ids.banner (empty)
};
