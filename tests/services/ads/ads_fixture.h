// A headless engine with the simulated platform and a fresh AdsManager, on a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/platform/module.h"
#include "services/ads/ad_network_adapter.h"
#include "services/ads/ads_manager.h"
#include "test_world.h"

#ifdef RUNNER_ADS_HAS_AUDIO
#include "engine/audio/audio.h"
#endif

class AdsFixture : public ::testing::Test {
 protected:
  explicit AdsFixture(std::vector<std::string> settings = {})
      : w({0.02, 12345, "", Settings(std::move(settings))}),
        p(w.Add<engine::platform::PlatformSystem>(engine::SubsystemSlot::Platform)) {
    AdsManager::ResetInstance();
  }
  ~AdsFixture() override { AdsManager::ResetInstance(); }

  static std::vector<std::string> Settings(std::vector<std::string> extra) {
    std::vector<std::string> s = {"ads.sim.loadDelay=1", "ads.sim.watchTime=5", "ads.sim.skipDelay=3",
                                  "ads.sim.fillRate=1", "ads.sim.failNext=0", "ads.sim.autoClose=-1",
                                  "ads.sim.failNextShow=0", "ads.ids.banner=\"\""};
    s.insert(s.end(), extra.begin(), extra.end());
    return s;
  }

  AdsManager& ads() { return AdsManager::instance(); }
  AdNetworkAdapter& adapter() { return *ads().adNetwork(); }
  engine::platform::AdsSdk& sdk() { return p.ads(); }

  // Lets every SDK event due by now reach the main thread and run there.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      p.SyncSdks();
      w.engine().RunFrame(0);
    }
  }
  // Moves the engine clock on (no game frames in between), then settles.
  void Advance(double seconds) {
    engine::Clock::Advance(seconds);
    Settle();
  }
  // An interstitial shown and closed through the real path; returns when the close has landed.
  void ShowAndCloseInterstitial() {
    ads().ShowInterstitial(20);  // starts the load if none
    Advance(1.0);
    ads().ShowInterstitial(20);
    Settle();
    ASSERT_TRUE(sdk().overlay().visible);
    engine::Clock::Advance(3.0);
    ASSERT_TRUE(p.PressAdClose());
    Settle();
  }
  float masterVolume() const {
#ifdef RUNNER_ADS_HAS_AUDIO
    return engine::AudioListener::volume();
#else
    return AdsManager::instance().masterVolume();
#endif
  }

  engine::test::TestWorld w;
  engine::platform::PlatformSystem& p;
};
