#include "services/ads/showroom.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "services/ads/ad_network_adapter.h"
#include "services/ads/ads_bridge.h"
#include "services/ads/ads_manager.h"
#include "services/ads/entry_manager.h"
#include "services/ads/game_hooks.h"

void AdsShowroom::Start() {
  if (m_startServices && !AdsManager::instance().adNetwork()) GameServiceHooks::StartServices();
  AddLine("services started; requests below");
}

void AdsShowroom::Update() {}

void AdsShowroom::AddLine(std::string line) {
  engine::Log::Info("showroom: " + line);
  lines_.push_back(std::move(line));
  if (lines_.size() > 14) lines_.erase(lines_.begin());
}

void AdsShowroom::RequestInterstitial() {
  AddLine("interstitial requested");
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
