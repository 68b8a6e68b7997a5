/*
 * Fills the slots of the cross-promotion panel with a random choice of games and opens a game's
 * store page on a click. When an earlier download left a date, Start reads the cached list, and it
 * asks the server for a newer one unless that date is today. A list with a new version stamp has
 * all its pictures requested; after the last one the stamp and date are stored and the slots are
 * filled from the picture cache. A position in ranList is also the slot's index in moreGamesList
 * and slotTextures_, so the three must keep the same order.
 */
#include "moregames/more_games_manager.h"

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "moregames/prefs_seam.h"
#include "services/ads/entry_manager.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/sprite.h"

using engine::Log;

namespace moregames {

void RegisterMoreGamesTypes() {
  engine::TypeRegistry::Register<SeverManager>();
  engine::TypeRegistry::Register<MoreGamesManager>();
}

}  // namespace moregames

namespace {
struct Market {
  MoreGamesManager::ShowMarketHandler handler;  // the current engine's
};
MoreGamesManager::ShowMarketHandler& MarketHandler() { return engine::ModuleState<Market>().handler; }

// Counts days as LocalDayOfLongDate does, so Start can compare the two numbers directly.
int64_t Today() { return engine::Clock::LocalDay(engine::Clock::NowMs()); }
}  // namespace

// An empty handler puts OnClick back on EntryManager::ShowMarket.
void MoreGamesManager::SetShowMarketHandler(ShowMarketHandler handler) { MarketHandler() = std::move(handler); }

// The return type is deduced, so this definition has to stand above its first use in Start. The
// wrapper holds a Ref instead of a bare pointer: an answer that arrives after the panel is
// destroyed is dropped.
template <typename F>
auto MoreGamesManager::Guard(F f) {
  engine::Ref<MoreGamesManager> self(this);
  return [self, f](auto&&... args) {
    if (MoreGamesManager* m = self.get()) (m->*f)(std::forward<decltype(args)>(args)...);
  };
}

void MoreGamesManager::Start() {
  slotTextures_.assign(moreGamesList.size(), nullptr);
  // Each slot's button calls OnClick with the slot's index.
  for (size_t i = 0; i < moreGamesList.size(); ++i) {
    engine::Object* slot = moreGamesList[i].get();
    if (!slot) continue;
    if (auto* button = slot->GetComponentInChildren<engine::ui::Button>(true)) {
      engine::Ref<MoreGamesManager> self(this);
      int id = static_cast<int>(i);
      button->onClick().Add([self, id] {
        if (MoreGamesManager* m = self.get()) m->OnClick(id);
      }, this);
    }
  }
  SetListActive(false);
  moregames::PrefStore& prefs = moregames::Prefs();
  std::string loaded = prefs.GetString(moregames::LoadedImgTimeKey, "");
  // A stored date means an earlier download ran to its end, so a cached list is worth reading.
  // With yesterday's date the cache is read and the server is asked too; with today's date the
  // method stops at the cache.
  if (!loaded.empty()) {
    SeverManager::GetInstance()->LoadMoreGamesListFromLocal(Guard(&MoreGamesManager::LoadLocalJSONCallback));
    std::optional<int64_t> day = moregames::LocalDayOfLongDate(loaded);
    if (!day) Log::Warning("moregames: stored {} \"{}\" is not a date; refreshing", moregames::LoadedImgTimeKey, loaded.substr(0, 64));
    if (day && *day == Today()) return;
  }
  SeverManager::GetInstance()->LoadMoreGamesListFromNet(Guard(&MoreGamesManager::LoadNetJSONCallback));
}

void MoreGamesManager::OnDestroy() {
  for (auto& ref : moreGamesList)
    if (engine::Object* slot = ref.get())
      if (auto* button = slot->GetComponentInChildren<engine::ui::Button>(true)) button->onClick().RemoveOwner(this);
}

void MoreGamesManager::SetListActive(bool value) {
  for (auto& ref : moreGamesList)
    if (engine::Object* slot = ref.get()) slot->SetActive(value);
}

// The index must be valid for moreGamesList; both callers make sure of it.
void MoreGamesManager::HideSlot(int index) {
  if (engine::Object* slot = moreGamesList[index].get()) slot->SetActive(false);
  if (static_cast<size_t>(index) < slotTextures_.size()) slotTextures_[index] = nullptr;
}

void MoreGamesManager::RandomList() {
  ranList.clear();
  // Drawing from a copy without putting back keeps one entry from filling two slots. With 5 games
  // and 3 slots the pool shrinks from 5 to 2 and two games stay out; with 2 games and 3 slots
  // ranList ends with 2 entries.
  std::vector<GameItem> pool = list;
  while (!pool.empty() && ranList.size() < moreGamesList.size()) {
    int i = engine::Random::Range(0, static_cast<int>(pool.size()));
    ranList.push_back(pool[i]);
    pool.erase(pool.begin() + i);
  }
}

void MoreGamesManager::updateImgs() {
  // Slots past the current choice would still show an older choice's game: hide them.
  for (size_t i = ranList.size(); i < moreGamesList.size(); ++i) HideSlot(static_cast<int>(i));
  SeverManager::GetInstance()->LoadMoreGamesImgsRandomFromLocal(ranList, Guard(&MoreGamesManager::ReadImgCallback));
}

void MoreGamesManager::LoadLocalJSONCallback(const std::vector<GameItem>& items) {
  // The cache is read on a worker; a newer list from the server may already have been chosen from.
  if (newListChosen_) return;
  list = items;
  RandomList();
  updateImgs();
}

void MoreGamesManager::LoadNetJSONCallback(const std::optional<MoreGamesData>& data) {
  if (!data) return;
  list = data->list;
  // Held until LoadImgCallbck stores it: saving it now would mark the list as done before its
  // pictures have been fetched.
  curUpdatTime = data->updateTime;
  moregames::PrefStore& prefs = moregames::Prefs();
  // Same stamp as stored, for example 7 and 7: the download for this list has already run, so only
  // the date moves to today. The date is checked too because an unset stamp reads as -1, which a
  // list could also carry.
  if (!prefs.GetString(moregames::LoadedImgTimeKey, "").empty() &&
      prefs.GetInt(moregames::UpdateTimeKey, -1) == data->updateTime) {
    prefs.SetString(moregames::LoadedImgTimeKey, moregames::LongDateString(engine::Clock::NowMs()));
    return;
  }
  newListChosen_ = true;
  RandomList();
  // Asks for the whole list, not only ranList, so later random choices can find their pictures in
  // the cache too.
  SeverManager::GetInstance()->LoadMoreGamesImgFromNet(list, Guard(&MoreGamesManager::LoadImgCallbck));
}

void MoreGamesManager::LoadImgCallbck(MoreGamesTexture texture2D, bool isDone) {
  Log::Info("====================isdone:{}", isDone ? "True" : "False");
  if (!isDone) return;
  moregames::PrefStore& prefs = moregames::Prefs();
  prefs.SetInt(moregames::UpdateTimeKey, curUpdatTime);
  prefs.SetString(moregames::LoadedImgTimeKey, moregames::LongDateString(engine::Clock::NowMs()));
  updateImgs();
}

void MoreGamesManager::ReadImgCallback(MoreGamesTexture texture2D, int index) {
  Log::Info("{},{}", texture2D && !texture2D->empty() ? fmt::format("Texture2D {}x{}", texture2D->width, texture2D->height) : std::string("null"), index);
  if (index < 0 || index >= static_cast<int>(moreGamesList.size())) return;
  if (!texture2D || texture2D->empty()) {
    // A slot shown for an earlier choice must not keep another game's picture.
    HideSlot(index);
    return;
  }
  engine::Object* slot = moreGamesList[index].get();
  if (!slot) return;
  slot->SetActive(true);
  if (static_cast<size_t>(index) < slotTextures_.size()) slotTextures_[index] = texture2D;
  if (auto* image = slot->GetComponentInChildren<engine::ui::Image>(true)) {
    // A sprite of the whole picture, pivot at its centre.
    auto sprite = std::make_shared<engine::ui::Sprite>();
    sprite->name = "moregames:" + std::to_string(index);
    sprite->bitmap.width = texture2D->width;
    sprite->bitmap.height = texture2D->height;
    sprite->bitmap.channels = 4;
    sprite->bitmap.pixels = texture2D->rgba;
    // A new bitmap has an id of its own, so the renderer uploads it without a version bump.
    image->setOverrideSprite(std::move(sprite));
  }
  // The game's name under its tile (a child "Name" with a Text, when the slot has one).
  if (engine::Transform* name = slot->transform().Find("Name"))
    if (auto* text = name->gameObject()->GetComponent<engine::ui::Text>())
      if (static_cast<size_t>(index) < ranList.size()) text->text = DisplayName(ranList[index]);
}

void MoreGamesManager::OnClick(int id) {
  // ranList can be shorter than the row of slots, so the bound is the choice and not the slot
  // count.
  if (id < 0 || id >= static_cast<int>(ranList.size())) return;
  const std::string& packageName = ranList[id].packageName;
  Log::Info(packageName);
  if (!moregames::IsValidPackageName(packageName)) {
    Log::Warning("moregames: package name \"{}\" is not valid; store page not opened",
                 packageName.size() > 80 ? packageName.substr(0, 80) + "..." : packageName);
    return;
  }
  if (MarketHandler()) {
    MarketHandler()(packageName);
    return;
  }
  EntryManager::ShowMarket(packageName);
}

MoreGamesTexture MoreGamesManager::slotTexture(int i) const {
  // slotTextures_ is empty until Start, so an early call gives null before moreGamesList is
  // touched.
  if (i < 0 || i >= static_cast<int>(slotTextures_.size())) return nullptr;
  engine::Object* slot = moreGamesList[i].get();
  if (!slot || !slot->activeSelf()) return nullptr;
  return slotTextures_[i];
}
