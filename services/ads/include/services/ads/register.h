#pragma once

// Registers the component types of services/ads (AdMovieIconVisibleCtrl, AppUpdateMan,
// AdsShowroom) with the engine's type registry. The app and tests call it once.
void RegisterAdsTypes();
