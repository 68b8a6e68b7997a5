// The ShowroomMoreGames scene with the interface, scripted input and the sample catalogue served
// from content/moregames: the strip fills, each slot's image shows its game's picture, and a tap
// through the input path opens the store page of the game in that slot.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "engine/net/module.h"
#include "engine/prefs/module.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "engine/ui/module.h"
#include "moregames/more_games_manager.h"
#include "moregames_server/server.h"
#include "test_world.h"

namespace {

// Follows one game through the whole path: scene, list and picture download, sprite on the slot's
// image, then a tap that goes through layout and input to the market handler.
TEST(MoreGamesShowroom, StripFillsFromTheServerAndATapOpensThatGame) {
  moregames_server::Server server(std::string(RUNNER_SOURCE_DIR) + "/content/moregames");
  ASSERT_GT(server.Start(0), 0);
  engine::test::TestWorldOptions o;
  o.settings = {"moregames.serverUrl=" + server.origin() + "/app/"};
  engine::test::TestWorld w(o);
  w.Add<engine::NetSystem>(engine::SubsystemSlot::Net);
  w.Add<engine::PrefsSystem>(engine::SubsystemSlot::Prefs, w.dataDir());
  // With the scripted backend the input comes from the Tap calls below, so a real mouse or touch
  // device does not disturb the result.
  auto& input = w.Add<engine::InputSystem>(engine::SubsystemSlot::Input, engine::InputSystem::Backend::Scripted);
  engine::RegisterInputTypes();
  engine::ui::RegisterUiTypes(w.engine());
  auto& ui = w.Add<engine::ui::UiSystem>(engine::SubsystemSlot::Interface);
  ui.SetScreen({540, 960});
  // Same size as the interface screen above. Tap points are taken from the layout, so different
  // sizes would make them land on another spot.
  engine::Input::SetScreenSize(540, 960);
  moregames::RegisterMoreGamesTypes();
  std::vector<std::string> opened;
  MoreGamesManager::SetShowMarketHandler([&](const std::string& p) { opened.push_back(p); });

  ASSERT_NE(engine::SceneManager::LoadScene("ShowroomMoreGames", engine::LoadSceneMode::Additive), nullptr);
  w.Frames(1);  // Start: the slots hide until their pictures are in
  engine::Object* stripObject = engine::Object::Find("CanvasMoreGames/MoreGames");
  ASSERT_NE(stripObject, nullptr);
  auto* strip = stripObject->GetComponent<MoreGamesManager>();
  ASSERT_NE(strip, nullptr);
  auto activeSlots = [&] {
    int n = 0;
    for (auto& s : strip->moreGamesList) n += s.get() && s.get()->activeSelf();
    return n;
  };
  EXPECT_EQ(activeSlots(), 0);
  // The loop below ends at four slots or after 30 seconds; on a timeout the assertion after it
  // reports how many slots were filled.
  auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (activeSlots() < 4 && std::chrono::steady_clock::now() < cap) {
    w.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(activeSlots(), 4);
  EXPECT_EQ(server.HitCount("/app/img/game1.png"), 1) << "the ?v=2 query is sent, the path is the file's";

  for (int i = 0; i < 4; ++i) {
    auto* image = strip->moreGamesList[i].get()->GetComponent<engine::ui::Image>();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->overrideSprite(), nullptr) << "slot " << i;
    EXPECT_EQ(image->overrideSprite()->bitmap.width, 160);
    // Comparing all pixels with the strip's texture of the same index ties the visible sprite to
    // the game in that slot, not merely to some loaded picture.
    EXPECT_EQ(image->overrideSprite()->bitmap.pixels, strip->slotTexture(i)->rgba);
  }

  auto centreOf = [&](engine::Object* o) {
    return o->GetComponent<engine::ui::RectTransform>()->worldRect().center();
  };
  auto tap = [&](engine::Vector2 at) {
    // The tap is scheduled for the next frame, since the current one is already over. Four frames
    // leave room for press, release and the resulting click.
    input.scripted()->Tap(w.engine().time().frameCount + 1, at);
    w.Frames(4);
  };
  engine::Vector2 slot1 = centreOf(strip->moreGamesList[1].get());
  engine::Vector2 slot2 = centreOf(strip->moreGamesList[2].get());
  // The middle of two centres: 100 and 200 would give 150. This miss comes first, so a tap that
  // counts anywhere is caught before the real one.
  tap((slot1 + slot2) * 0.5f);  // the gap between two slots
  EXPECT_TRUE(opened.empty());
  tap(slot1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], strip->ranList[1].packageName);
  // The handler refers to the local vector, so it has to be removed before the function returns.
  MoreGamesManager::SetShowMarketHandler(nullptr);
}

}  // namespace
