// AdsShowroom: the component behind the ads showroom scene (content/scenes/ShowroomAds.json).
// Its methods request each ad format and the quit dialog; every callback that arrives is added
// to a list of lines (newest last) that the scene's text shows. The setting showroom.ads.auto
// ("RequestRewarded@20,RequestQuitDialog@200") presses the buttons by script, counted in frames
// from the scene's start, for screenshots and soak runs.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

class AdsShowroom : public engine::Component {
  ENGINE_COMPONENT(AdsShowroom)
 public:
  // Start services (analytics and ads) when the scene starts, unless something else did.
  bool m_startServices = true;
  // The object whose Text shows the lines.
  engine::Ref<engine::Object> m_logText;

  void Start() override;
  void Update() override;

  void RequestInterstitial();
  void RequestRewarded();
  void RequestSplash();
  void RequestBanner();
  void RequestQuitDialog();

  const std::vector<std::string>& lines() const { return lines_; }
  void AddLine(std::string line);

  static void Reflect(engine::TypeBuilder<AdsShowroom>& t) {
    t.Field("m_startServices", &AdsShowroom::m_startServices).Field("m_logText", &AdsShowroom::m_logText);
    t.Method("RequestInterstitial", &AdsShowroom::RequestInterstitial)
        .Method("RequestRewarded", &AdsShowroom::RequestRewarded)
        .Method("RequestSplash", &AdsShowroom::RequestSplash)
        .Method("RequestBanner", &AdsShowroom::RequestBanner)
        .Method("RequestQuitDialog", &AdsShowroom::RequestQuitDialog);
  }

 private:
  void ShowLines();
  std::vector<std::string> lines_;
  bool linesChanged_ = true;
  // Scripted presses from the setting showroom.ads.auto: (frame, method).
  std::vector<std::pair<int, std::string>> script_;
  int frames_ = 0;
};
