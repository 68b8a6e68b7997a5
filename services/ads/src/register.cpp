/*
 * Makes the ads components known to engine::TypeRegistry, with one Register call per type and no
 * state of its own.
 */
#include "services/ads/register.h"

#include "engine/core/reflect.h"
#include "services/ads/ads_bridge.h"
#include "services/ads/entry_manager.h"
#include "services/ads/showroom.h"

void RegisterAdsTypes() {
  engine::TypeRegistry::Register<AdMovieIconVisibleCtrl>();
  engine::TypeRegistry::Register<AppUpdateMan>();
  engine::TypeRegistry::Register<AdsShowroom>();
}
