/*
 * Connects app events to the services: start-up runs analytics before ads, a released back key
 * opens the host's quit dialog, where only the confirm answer quits, and a resume reaches the ads
 * manager.
 */
#include "services/ads/game_hooks.h"

#include "engine/core/time.h"
#include "services/ads/ads_bridge.h"
#include "services/ads/ads_manager.h"
#include "services/ads/entry_manager.h"
#include "services/ads/showroom.h"

void GameServiceHooks::StartServices() {
  AnalyticsManager::init();
  AdsManager::instance().Init();
}

void GameServiceHooks::OnBackKeyReleased() {
  // Made once and reused for every press.
  static const EntryManager::Action confirm = [] { engine::Application::Quit(); };
  static const EntryManager::Action cancel = [] {};
  EntryManager::OnQuit(confirm, cancel);
}

void GameServiceHooks::OnApplicationPause(bool paused) {
  // Pausing needs no work here; resuming may bring up a splash ad.
  if (!paused) AdsManager::instance().OnAppActive();
}

void RegisterAdsTypes() {
  engine::TypeRegistry::Register<AdMovieIconVisibleCtrl>();
  engine::TypeRegistry::Register<AppUpdateMan>();
  engine::TypeRegistry::Register<AdsShowroom>();
}
