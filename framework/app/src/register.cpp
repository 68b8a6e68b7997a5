/*
 * Enters the app layer's component types in the engine's type registry, in one function.
 */
#include "framework/app/register.h"

#include "framework/app/app.h"
#include "framework/app/audio_manager.h"
#include "framework/app/debug_helper.h"
#include "framework/app/loading.h"
#include "framework/app/switchers.h"

namespace framework {

// ImageSwitcher is entered ahead of ButtonImageSwitcher, whose Reflect names it as its base. A new
// component of this layer that should be found through the registry needs its own line here.
void RegisterAppTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Register<BaseGame>();
  TypeRegistry::Register<App>();
  TypeRegistry::Register<Delayer>();
  TypeRegistry::Register<PanelProgressbar>();
  TypeRegistry::Register<SceneLoader>();
  TypeRegistry::Register<FileLoader>();
  TypeRegistry::Register<PanelLogoScreen>();
  TypeRegistry::Register<AudioManager>();
  TypeRegistry::Register<ImageSpriteFitSwitcher>();
  TypeRegistry::Register<LanguageSwapImage>();
  TypeRegistry::Register<LanguageSwapTextString>();
  TypeRegistry::Register<LanguageSwitcher>();
  TypeRegistry::Register<ImageSwitcher>();
  TypeRegistry::Register<ButtonImageSwitcher>();
  TypeRegistry::Register<ButtonMute>();
  TypeRegistry::Register<DebugHelper>();
}

}  // namespace framework
