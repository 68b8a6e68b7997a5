// MoreGamesManager: the cross-promotion strip. A fixed row of slots (scene objects, each with an
// image and a button), each showing one of the maker's other games; a tap opens its store page.
// On start it shows a random choice from the cached list (read off the main thread, so within a
// few frames) and refreshes list and
// pictures from the server at most once per calendar day ("today" from engine::Clock), or when
// the server's list carries a new updateTime.
//
// Preference keys (written without saving the store at once): "loadedImgTime", the local date of
// the last completed refresh in long date form ("Tuesday, December 22, 2026"), and "updateTime",
// the version stamp of the list whose pictures are cached (-1 when absent).
//
// A slot whose game has no cached picture in the current choice is hidden, also when it was
// showing a game of an earlier choice (so a tap never opens a game other than the one shown).
//
// The store page opens through EntryManager.ShowMarket (services/ads) unless a handler is set
// with SetShowMarketHandler (tests, tools). Package names from the server are checked
// (moregames::IsValidPackageName) before either sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"
#include "moregames/sever_manager.h"

class MoreGamesManager : public engine::Component {
  ENGINE_COMPONENT(MoreGamesManager)
 public:
  // Set in the scene: the slots, in order.
  std::vector<engine::Ref<engine::Object>> moreGamesList;

  std::vector<GameItem> list;     // the current list, from the cache or the server
  std::vector<GameItem> ranList;  // the random choice shown: item i belongs to slot i
  int curUpdatTime = 0;           // updateTime of the list just fetched

  void Start() override;
  void OnDestroy() override;
  void OnClick(int id);

  // The picture shown in slot i (null when hidden or out of range); for tests and tools.
  MoreGamesTexture slotTexture(int i) const;

  using ShowMarketHandler = std::function<void(const std::string& packageName)>;
  // Replaces the store-page opener (null restores EntryManager.ShowMarket; a build without
  // services/ads only logs).
  static void SetShowMarketHandler(ShowMarketHandler handler);

  static void Reflect(engine::TypeBuilder<MoreGamesManager>& t) {
    t.Field("moreGamesList", &MoreGamesManager::moreGamesList);
  }

 private:
  void SetListActive(bool value);
  void RandomList();
  void LoadNetJSONCallback(const std::optional<MoreGamesData>& data);
  void LoadLocalJSONCallback(const std::vector<GameItem>& list);
  void LoadImgCallbck(MoreGamesTexture texture2D, bool isDone);
  void updateImgs();
  void ReadImgCallback(MoreGamesTexture texture2D, int index);
  void HideSlot(int index);
  // Wraps a callback so it does nothing once this component is gone.
  template <typename F>
  auto Guard(F f);

  std::vector<MoreGamesTexture> slotTextures_;
  std::vector<uint32_t> clickHandlers_;
  bool newListChosen_ = false;  // a fresh server list made the choice: the cached list comes too late
};

namespace moregames {
constexpr const char* LoadedImgTimeKey = "loadedImgTime";
constexpr const char* UpdateTimeKey = "updateTime";
// Registers SeverManager and MoreGamesManager with the type registry.
void RegisterMoreGamesTypes();
}  // namespace moregames
