// What the game root calls to start and answer the ads and host services:
//   GameServiceHooks::StartServices()        once on start, after the first level load was asked
//                                            for: analytics, then ads.
//   GameServiceHooks::OnBackKeyReleased()    every frame in which the back key (escape) was
//                                            released: the host's quit dialog (OK quits the
//                                            application, Cancel does nothing).
//   GameServiceHooks::OnApplicationPause(p)  from the game root's pause notification; coming back
//                                            (p == false) asks the ads manager for its resume check.
#pragma once

class GameServiceHooks {
 public:
  static void StartServices();
  static void OnBackKeyReleased();
  static void OnApplicationPause(bool paused);
};

// Registers the component types of services/ads (AdMovieIconVisibleCtrl, AppUpdateMan,
// AdsShowroom) with the engine's type registry. The app and tests call it once.
void RegisterAdsTypes();
