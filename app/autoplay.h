// The autoplay: a player that plays the game through the scripted input backend, as a person
// would with one finger. It reads what is on the screen and in the level (the interface's
// buttons, the ad overlay, the character, the track and the items ahead of it) and answers with
// touches only: it never calls into the game, so a recording of its run replays without it.
//
// What it does, by what it sees:
//   - a full-screen ad: waits until its close button works (a rewarded video: until the reward
//     is earned) and taps the close button;
//   - the start panel: taps it;
//   - running: holds a finger down and slides it so that the character heads for the best lane
//     ahead (women, food, roses, keys, springs, shields and vehicles draw it; blades, gears,
//     rollers, sticks, hammers, men it cannot beat and holes in the ground push it away);
//   - the victory panel: the video reward first when videos are wanted, the plain one if no
//     video came; the failure panel: the skip video first, a restart if no video came;
//   - the treasure chests: a closed chest per key, then the open-all video, then continue; the
//     got-item offer and the rose top-up: their video, declined if no video came;
//   - the start panel with roses enough for a shop price: the shop first; in the shop it buys
//     what the balance covers (page by page, in item order), watches a few videos toward the
//     video-marked items and the shop's rose video, and closes it;
//   - any other panel with a close or next button that it knows: presses it.
// Every choice is a function of the scene, so the same seed and frame time give the same play.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/math.h"

namespace engine {
class Engine;
class ScriptedInput;
namespace ui {
class Button;
}
}  // namespace engine

namespace app {

struct AutoplayOptions {
  bool watchVideos = true;  // take the rewarded-video offers
  int fingerId = 0;
};

class Autoplay {
 public:
  Autoplay(engine::Engine& engine, engine::ScriptedInput& input, AutoplayOptions options = {});
  // Looks at the scene as the last frame left it and queues the touches of the next frame.
  void BeforeFrame();
  // Lifts the finger (the run ends or the bot stops acting).
  void Release();
  // What the bot did last, for logs and tests ("start", "steer", "victory:got", ...).
  const std::string& lastAction() const { return lastAction_; }
  int taps() const { return taps_; }

 private:
  bool HandleAdOverlay();
  bool HandlePanels();
  // The panel in front changed to `name` (true) or is still the one it was.
  bool EnterPanel(const std::string& name);
  // An offer of one rewarded video: the video once (when videos are wanted), else `decline`.
  bool HandleOffer(const char* name, const char* video, const char* decline, double settle);
  bool HandleChests();
  bool HandleShop();
  bool WantsToShop() const;
  bool TapButton(const char* path);
  bool Steer();
  float ChooseLane(float centerLateral, float halfWidth, const engine::Vector3& pos, const engine::Vector3& fwd,
                   const engine::Vector3& right);
  void Tap(engine::Vector2 screen);
  void Act(std::string_view what);
  double now() const;

  engine::Engine& engine_;
  engine::ScriptedInput& input_;
  AutoplayOptions options_;
  int64_t next_ = 0;             // the frame the queued actions go to
  bool fingerDown_ = false;      // held for steering
  engine::Vector2 finger_{0};
  bool moveFrame_ = false;       // steering moves on every other frame (see Steer)
  double busyUntil_ = 0;         // game time until which no new tap is made
  int64_t releaseAt_ = -1;       // frame at which a tap's finger lifts
  // The result panel in front: when it appeared and which offer was tried.
  std::string panel_;
  double panelSince_ = 0;
  bool videoTried_ = false;
  double videoTriedAt_ = 0;
  double lastAdAt_ = -1e9;       // game time an ad overlay was last seen
  // The shop: whether this start panel already led to it, what this visit has looked at, and
  // whether a whole visit found nothing left to buy with roses (items never lock again).
  bool shopVisited_ = false;
  bool shopSoldOut_ = false;
  int shopPagesChecked_ = 0;     // bit per page looked through since the balance last changed
  bool shopPricedSeen_ = false;  // a locked priced item was seen this visit
  long long shopBalance_ = -1;
  int shopVideos_ = 0;           // videos asked for this visit (video-marked items)
  bool shopRoseVideoTried_ = false;
  float lane_ = 0;               // the lane chosen (offset from the track's centre)
  engine::Vector3 progressAt_{0};  // where the character was when it last made headway
  double progressTime_ = 0;
  double unstickUntil_ = -1;     // trying the far side until then
  float unstickSide_ = 1;
  std::string lastAction_;
  int taps_ = 0;
};

}  // namespace app
