// A whole generated level through the real frame loop with the application core: the start tap,
// the run along the built track, and the end (victory or failure); run twice with the same seed
// and a fixed frame time, the end state is the same.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app_world.h"
#include "test_log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/flow/level.h"
#include "game/player/player.h"
#include "game/ui/canvas_level.h"
#include "game/ui/panel_failure.h"
#include "game/ui/panel_victory.h"

using namespace engine;
using namespace engine::test;
using framework::App;

namespace {

// What one play of a level came to, kept as plain values so that it outlives the world it was read
// from. The defaults describe a play that never got going.
struct EndState {
  bool started = false;
  bool victory = false;
  bool dead = false;
  int frames = 0;
  int multiplier = 0;
  int roses = 0;
  int women = 0;
  std::string position;
  std::string Describe() const {
    std::ostringstream s;
    s << "started " << started << " victory " << victory << " dead " << dead << " frames " << frames << " multiplier "
      << multiplier << " roses " << roses << " women " << women << " at " << position;
    return s.str();
  }
  // The comparison is member by member, so a single differing counter fails it. The position is
  // text with four decimals, so a smaller drift still counts as equal.
  bool operator==(const EndState&) const = default;
};

game::Game* TheGame() { return App::instance ? App::instance->GetGame<game::Game>() : nullptr; }

// Steps one frame at a time until the scene, the character and the current level are there and the
// logo panel is gone, and gives up with false after 900 frames.
bool WaitForLevel(AppWorld& w) {
  for (int i = 0; i < 900; ++i) {
    w.Frames(1);
    Scene* s = SceneManager::GetSceneByName("Scenes/Level_0");
    if (s && s->isLoaded() && Object::Find("Level/Player") && TheGame() && TheGame()->currentLevel() &&
        !Object::Find("CanvasApp/PanelLogoScreen")) {
      w.Frames(2);
      return true;
    }
    // Game time advances by a fixed step however fast the frames run, so the sleep lets real time
    // pass between two polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Builds a world of its own, plays one level without steering and reports the end. Each early
// return leaves `started` false, which the test checks first, so two plays that both failed to
// load cannot pass as reproducible.
EndState PlayOneLevel(int level) {
  EndState e;
  TestWorldOptions o;
  o.frameDt = 0.02;
  o.seed = 777;
  AppWorld w(o);
  w.scripted().setTouchSupported(true);
  Prefs::SetInt("Game_victoryLevelNumber", level - 1);
  if (!SceneManager::LoadScene("Scenes/Start", LoadSceneMode::Single)) return e;
  if (!WaitForLevel(w)) return e;
  Object* po = Object::Find("Level/Player");
  game::Player* p = po ? po->GetComponent<game::Player>() : nullptr;
  if (!p) return e;
  w.scripted().Tap(Time::frameCount() + 1, {270, 600});
  w.Frames(3);
  e.started = p->isStarting();
  game::Level* lv = TheGame()->currentLevel();
  game::CanvasLevel* canvas = lv ? lv->canvasLevel() : nullptr;
  int64_t start = Time::frameCount();
  // 6000 frames of 0.02 s are 120 s of game time. A play that has not ended by then keeps
  // `victory` and `dead` false and fails the test.
  for (int i = 0; i < 50 * 120; ++i) {
    w.Frames(1);
    bool victoryOpen = canvas && canvas->panelVictory && canvas->panelVictory->gameObject()->activeInHierarchy();
    bool failureOpen = canvas && canvas->panelFailure && canvas->panelFailure->gameObject()->activeInHierarchy();
    if (victoryOpen || failureOpen || p->isDead()) {
      e.victory = victoryOpen;
      e.dead = p->isDead();
      break;
    }
  }
  e.frames = static_cast<int>(Time::frameCount() - start);
  e.multiplier = lv ? lv->victoryMultiplier() : -1;
  e.roses = lv ? lv->roseCount() : -1;
  e.women = p->itemWomanCount();
  Vector3 pos = p->transform()->position();
  std::ostringstream s;
  s.precision(4);
  s << std::fixed << pos.x << "," << pos.y << "," << pos.z;
  e.position = s.str();
  return e;
}

TEST(PlayerLevel, AWholeGeneratedLevelFromTheStartTapToItsEndIsReproducible) {
  // Item templates that are not in the content yet leave their pieces out, saying so.
  test::ExpectLog("that piece is left out", LogType::Error);
  test::ExpectLog("those pieces are left out", LogType::Error);
  EndState a = PlayOneLevel(1);
  EXPECT_TRUE(a.started) << "the tap on the start panel starts the run";
  EXPECT_TRUE(a.victory || a.dead) << a.Describe();
  // The first world is destroyed when its call returns, so the second play also shows that nothing
  // left over in the process changes the outcome.
  EndState b = PlayOneLevel(1);
  EXPECT_EQ(a, b) << a.Describe() << "\n" << b.Describe();
  std::printf("level 1 end: %s\n", a.Describe().c_str());
}

}  // namespace
