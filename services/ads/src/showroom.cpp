/*
 * Drives the ads services by button or by script and shows what comes back. Start brings the
 * services up if needed and parses the scripted presses; Update counts frames, calls the methods
 * that are due through the reflected method table and refreshes the text. The request methods and
 * their callbacks report through AddLine, which marks the list as changed so that ShowLines
 * rewrites the text only then.
 */
#include "services/ads/showroom.h"

#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "services/ads/ad_network_adapter.h"
#include "services/ads/ads_bridge.h"
#include "services/ads/ads_manager.h"
#include "services/ads/entry_manager.h"

#include "engine/ui/graphics.h"

void AdsShowroom::Start() {
  // Init creates the network adapter, so a non-null one means the ads already run; a second Init
  // would replace it along with its loaded ads.
  if (m_startServices && !AdsManager::instance().adNetwork()) {
    AnalyticsManager::init();
    AdsManager::instance().Init();
  }
  AddLine("services started; press a button");
  if (engine::Engine* e = engine::Engine::TryGet()) {
    std::string script = e->settings().GetString("showroom.ads.auto", "");
    size_t start = 0;
    while (start < script.size() && script_.size() < 64) {
      size_t comma = script.find(',', start);
      std::string item = script.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      start = comma == std::string::npos ? script.size() : comma + 1;
      // "RequestRewarded@20" splits at index 15 into the method and frame 20; without an '@' the
      // frame becomes -1 and the item is skipped.
      size_t at = item.find('@');
      int frame = at == std::string::npos ? -1 : std::atoi(item.c_str() + at + 1);
      std::string method = item.substr(0, at);
      if (frame < 0 || !type().methods.count(method)) {
        engine::Log::Warning("showroom.ads.auto: \"{}\" is not Method@frame with a showroom method; skipped",
                             item.substr(0, 60));
        continue;
      }
      script_.emplace_back(frame, method);
    }
  }
}

void AdsShowroom::Update() {
  ++frames_;
  // Start kept only names found in the method table, so at() finds each one. The counter was
  // raised first, so the first Update is frame 1.
  for (auto& [frame, method] : script_)
    if (frame == frames_) type().methods.at(method)(this);
  ShowLines();
}

void AdsShowroom::ShowLines() {
  if (!linesChanged_) return;
  linesChanged_ = false;
  engine::Object* o = m_logText.get();
  auto* text = o ? o->GetComponent<engine::ui::Text>() : nullptr;
  if (!text) return;
  std::string all;
  for (const std::string& l : lines_) all += l + "\n";
  text->text = all;
}

void AdsShowroom::AddLine(std::string line) {
  engine::Log::Info("showroom: " + line);
  lines_.push_back(std::move(line));
  if (lines_.size() > 14) lines_.erase(lines_.begin());
  linesChanged_ = true;
}

void AdsShowroom::RequestInterstitial() {
  AddLine("interstitial requested");
  // The component may be gone before the ad closes, so the callbacks test this reference before
  // they touch it.
  engine::Ref<AdsShowroom> self(this);
  AdsManager::instance().ShowInterstitial([self] { if (self) self->AddLine("interstitial: on show"); },
                                          [self] { if (self) self->AddLine("interstitial: on close"); }, 20);
}

void AdsShowroom::RequestRewarded() {
  AddLine("rewarded video requested");
  engine::Ref<AdsShowroom> self(this);
  AdsBridge::ShowRewardAd([self] { if (self) self->AddLine("rewarded: reward earned"); },
                          [self] { if (self) self->AddLine("rewarded: on close"); },
                          [self] { if (self) self->AddLine("rewarded: on show"); });
}

void AdsShowroom::RequestSplash() {
  AddLine("splash requested");
  // Goes straight to the adapters, past the isAdShowing and isInit_ checks made by OnAppActive.
  AdsManager::instance().ShowSplashAd();
}

void AdsShowroom::RequestBanner() {
  // The game configures no banner network; the showroom asks the network adapter itself.
  AddLine("banner requested");
  if (auto* a = AdsManager::instance().adNetwork()) a->ShowBanner();
}

void AdsShowroom::RequestQuitDialog() {
  AddLine("quit dialog requested");
  engine::Ref<AdsShowroom> self(this);
  EntryManager::OnQuit([self] { if (self) self->AddLine("quit dialog: OK"); },
                       [self] { if (self) self->AddLine("quit dialog: Cancel"); });
}
