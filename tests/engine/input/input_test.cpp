// Input: scripted phases frame by frame, one-frame edges, axes, and the SDL event pump fed with
// pushed events (no window needed).
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/module.h"
#include "test_world.h"
#include "test_log.h"
#include "engine/core/json.h"

using namespace engine;

namespace {

// Members initialise in declaration order, and this order matters: the world must exist before Add
// puts the input system in it, and script is a reference taken from that system.
struct ScriptedWorld {
  test::TestWorld w;
  InputSystem& input = w.Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Scripted);
  ScriptedInput& script = *input.scripted();
  // The frame number the next RunFrame will have.
  int64_t next() const { return script.nextFrame(); }
};

// The whole gesture is queued up front, keyed by frame number, then played back one frame per
// table row, starting at f. Finger 3 goes down at f, moves at f + 1, rests at f + 2, lifts at f +
// 3 and is gone at f + 4.
TEST(Input, FingerPhasesAcrossFrames) {
  ScriptedWorld s;
  int64_t f = s.next();
  s.script.PressFinger(f, 3, {10, 20});
  s.script.MoveFinger(f + 1, 3, {15, 26});
  s.script.ReleaseFinger(f + 3, 3);
  // A quick tap by a second finger: down and up within one frame.
  s.script.PressFinger(f + 1, 4, {50, 60});
  // Queued for the same frame as its press, yet the release must show one frame later: Began at f
  // + 1, Ended at f + 2. Otherwise code that polls once a frame would miss the tap.
  s.script.ReleaseFinger(f + 1, 4);
  struct Row {
    int count;
    TouchPhase phase;  // of finger 3
    Vector2 delta;
    const char* why;
  } rows[] = {
      {1, TouchPhase::Began, {0, 0}, "the frame the finger went down"},
      {2, TouchPhase::Moved, {5, 6}, "moved: delta since the previous frame; the tap shows Began"},
      {2, TouchPhase::Stationary, {0, 0}, "no movement; the tap shows Ended one frame after its Began"},
      {1, TouchPhase::Ended, {0, 0}, "lifted; the tap is gone"},
      {0, TouchPhase::Ended, {0, 0}, "the touch is gone the frame after it ended"},
  };
  for (const Row& r : rows) {
    s.w.Frames(1);
    ASSERT_EQ(Input::touchCount(), r.count) << r.why;
    // With no touches there is no index 0 to read, so the phase in the last row is only a filler
    // and is not compared.
    if (r.count == 0) continue;
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 3) << r.why;
    EXPECT_EQ(t.phase, r.phase) << r.why << ": got " << TouchPhaseName(t.phase);
    EXPECT_EQ(t.deltaPosition, r.delta) << r.why;
    // Both fingers are present only at f + 1 and f + 2, so finger 3's phase is enough to tell
    // which of the two frames this is. The tap sits at index 1 because it went down second.
    if (r.count == 2) {
      EXPECT_EQ(Input::GetTouch(1).fingerId, 4);
      EXPECT_EQ(Input::GetTouch(1).phase, r.phase == TouchPhase::Moved ? TouchPhase::Began : TouchPhase::Ended) << r.why;
    }
  }
  // The tap's release that was held over a frame must also have been used up, not left in the
  // queue.
  EXPECT_EQ(s.script.pendingCount(), 0u);
}

// The first row is frame f, before anything is pressed, so it also checks the idle state. The left
// button and Space share the same columns because they follow the same timing: down at f + 1, held
// through f + 2, up at f + 3. Held is already false on the frame that reports up.
TEST(Input, MouseAndKeyEdgesLastExactlyOneFrame) {
  ScriptedWorld s;
  int64_t f = s.next();
  s.script.PressMouse(f + 1, 0, {100, 200});
  s.script.ReleaseMouse(f + 3, 0);
  s.script.PressKey(f + 1, KeyCode::Space);
  s.script.ReleaseKey(f + 3, KeyCode::Space);
  // Right button: pressed and released in the same frame still gives one down and one up frame.
  s.script.PressMouse(f + 1, 1, {100, 200});
  // The right button's up edge is expected at f + 2, one frame after the press, so down and up do
  // not fall in the same frame.
  s.script.ReleaseMouse(f + 1, 1);
  struct Row {
    bool down, held, up, rightDown, rightHeld, rightUp;
  } rows[] = {
      {false, false, false, false, false, false},
      {true, true, false, true, true, false},
      {false, true, false, false, false, true},
      {false, false, true, false, false, false},
      {false, false, false, false, false, false},
  };
  int frame = 0;
  for (const Row& r : rows) {
    s.w.Frames(1);
    // The rows carry no text of their own, so the trace adds the row's number to any failure
    // message.
    SCOPED_TRACE("frame " + std::to_string(frame++));
    EXPECT_EQ(Input::GetMouseButtonDown(0), r.down);
    EXPECT_EQ(Input::GetMouseButton(0), r.held);
    EXPECT_EQ(Input::GetMouseButtonUp(0), r.up);
    EXPECT_EQ(Input::GetKeyDown(KeyCode::Space), r.down);
    EXPECT_EQ(Input::GetKey(KeyCode::Space), r.held);
    EXPECT_EQ(Input::GetKeyUp(KeyCode::Space), r.up);
    EXPECT_EQ(Input::GetMouseButtonDown(1), r.rightDown);
    EXPECT_EQ(Input::GetMouseButton(1), r.rightHeld);
    EXPECT_EQ(Input::GetMouseButtonUp(1), r.rightUp);
  }
  // The position given with the press outlives the release; z is 0.
  EXPECT_EQ(Input::mousePosition(), Vector3(100, 200, 0));
  EXPECT_FALSE(Input::GetMouseButton(7)) << "an unknown button reads false";
}

TEST(Input, AxesFromKeysWithSmoothing) {
  engine::test::ExpectLog("Input.GetAxis: unknown axis \"Jump\" (known: Horizontal, Vertical, Mouse X, Mouse Y, Mouse ScrollWheel)");
  ScriptedWorld s;  // 0.02 s frames: the smoothed axis moves 0.06 a frame
  int64_t f = s.next();
  s.script.PressKey(f, KeyCode::RightArrow);
  s.script.PressKey(f, KeyCode::W);
  // Five frames of 0.06 bring the smoothed value to 0.3, while the raw value is 1 at once.
  s.w.Frames(5);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1.0f);
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-4f);
  // Twenty-five frames at 0.06 would give 1.5 without the clamp.
  s.w.Frames(20);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f) << "clamped at the raw value";
  // Reversing snaps through 0, then moves toward -1.
  s.script.ReleaseKey(s.next(), KeyCode::RightArrow);
  // A is the other direction of the same axis and goes down in the frame the right arrow comes up.
  // Starting from 1, the smoothed value restarts at 0 and takes one step, to -0.06; without the
  // snap it would read 0.94.
  s.script.PressKey(s.next(), KeyCode::A);
  s.w.Frames(1);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
  EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.06f, 1e-4f);
  // Both directions held cancel out; the smoothed value falls back toward 0.
  s.script.PressKey(s.next(), KeyCode::D);
  // A is still held, so D brings the raw value to 1 - 1 = 0, and one step of 0.06 takes the
  // smoothed value from -0.06 back to 0.
  s.w.Frames(1);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.0f, 1e-4f);

  // Clears what was counted so far, so that the check below sees just the two calls that follow.
  Log::ResetCounts();
  EXPECT_EQ(Input::GetAxis("Jump"), 0.0f);
  EXPECT_EQ(Input::GetAxis("Jump"), 0.0f);
  EXPECT_EQ(Log::Count(LogType::Error), 1) << "an unknown axis is reported once";
}

// A game controller's left stick drives "Horizontal" and "Vertical" outside its dead zone,
// rescaled to reach 1 at full tilt; a held key of the axis wins over the stick; losing focus lets
// go of the stick as it does of keys.
TEST(Input, StickDrivesTheAxesOutsideItsDeadZoneAndKeysWin) {
  // The expected numbers follow (|v| - 0.2) / 0.8 with the sign put back: 0.6 gives 0.4 / 0.8 =
  // 0.5. The dead zone applies to each axis by itself, as the row {-1, 0.6} shows: its vertical
  // part still reads 0.5 whatever the horizontal part is.
  ScriptedWorld s;
  struct Row {
    Vector2 stick;
    float horizontal, vertical;
    const char* why;
  } rows[] = {
      {{0.1f, -0.15f}, 0, 0, "resting drift inside the dead zone reads 0"},
      {{0.2f, 0}, 0, 0, "the edge of the dead zone is still 0"},
      {{0.6f, 0}, 0.5f, 0, "half way between the dead zone and full tilt"},
      {{1, 0}, 1, 0, "full tilt right"},
      {{-1, 0.6f}, -1, 0.5f, "left, and pushed half up (y up)"},
      {{-3, 0}, -1, 0, "a value past the end is held at full tilt"},
  };
  for (const Row& r : rows) {
    s.script.MoveStick(s.next(), r.stick);
    s.w.Frames(1);
    EXPECT_NEAR(Input::GetAxisRaw("Horizontal"), r.horizontal, 1e-5f) << r.why;
    EXPECT_NEAR(Input::GetAxisRaw("Vertical"), r.vertical, 1e-5f) << r.why;
  }
  s.script.MoveStick(s.next(), {-1, 0});
  // The stick stays at full left while D is held. Adding the two would give 0, so a reading of 1
  // shows that the key replaces the stick.
  s.script.PressKey(s.next(), KeyCode::D);
  s.w.Frames(1);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f) << "a held key wins over the stick";
  s.script.ReleaseKey(s.next(), KeyCode::D);
  // No new stick motion is queued here: the stick keeps its last position until it is moved or
  // focus is lost.
  s.w.Frames(2);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f) << "the stick again once the key is up";
  EXPECT_LT(Input::GetAxis("Horizontal"), 0.0f) << "the smoothed axis follows the stick";
  s.script.SetFocus(s.next(), false);
  s.w.Frames(1);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f) << "losing focus lets go of the stick";
  EXPECT_EQ(Input::stickPosition(), Vector2(0));
}

TEST(Input, MouseAxesAndScroll) {
  ScriptedWorld s;
  int64_t f = s.next();
  // The first position has nothing before it to compare with. The second is (30, -20) pixels away
  // and is expected as 3 and -2 on the axes, a tenth per pixel.
  s.script.MoveMouse(f, {100, 100});
  s.script.MoveMouse(f + 1, {130, 80});
  s.script.ScrollMouse(f + 1, {0, 2});
  s.w.Frames(1);
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f) << "the first position is no movement";
  s.w.Frames(1);
  EXPECT_NEAR(Input::GetAxis("Mouse X"), 3.0f, 1e-5f);
  EXPECT_NEAR(Input::GetAxis("Mouse Y"), -2.0f, 1e-5f);
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 2));
  // Nothing is scripted for this frame. Movement and scroll belong to a single frame, so both must
  // fall back to 0 without an event to reset them.
  s.w.Frames(1);
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0));
}

TEST(Input, DirectStateReplacesTouchesForOneFrame) {
  engine::test::ExpectLog("Input.GetTouch: index 5 out of range (touchCount 1)");
  ScriptedWorld s;
  s.script.setTouchSupported(true);
  // The touch is handed over with phase and delta already filled in, and it starts as Moved with
  // no Began before it. The first frame must report it just as given; after that the system
  // carries the finger on as Stationary.
  Touch a;
  a.fingerId = 1;
  a.position = {5, 5};
  a.phase = TouchPhase::Moved;
  a.deltaPosition = {1, 0};
  s.script.SetTouchesNextFrame({a});
  s.w.Frames(1);
  EXPECT_TRUE(Input::touchSupported());
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(1, 0));
  s.w.Frames(1);
  ASSERT_EQ(Input::touchCount(), 1) << "the finger stays down";
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  // Reading past the end returns a touch with fingerId 0 and logs one error, which the reset lets
  // the test count on its own.
  Log::ResetCounts();
  EXPECT_EQ(Input::GetTouch(5).fingerId, 0);
  EXPECT_EQ(Log::Count(LogType::Error), 1);
}

TEST(Input, KeyNamesRoundTrip) {
  for (KeyCode k : {KeyCode::A, KeyCode::Z, KeyCode::Alpha0, KeyCode::Alpha9, KeyCode::Escape, KeyCode::Space,
                    KeyCode::Return, KeyCode::LeftArrow, KeyCode::F12, KeyCode::Keypad3})
    EXPECT_EQ(KeyCodeFromName(KeyCodeName(k)), k) << KeyCodeName(k);
  // An unknown name gives None, so callers can tell it from a real key.
  EXPECT_EQ(KeyCodeFromName("NoSuchKey"), KeyCode::None);
  // Content fields of type KeyCode read names or numbers.
  struct Row {
    Json value;
    bool ok;
    KeyCode expected;
  } rows[] = {{"J", true, KeyCode::J}, {"Escape", true, KeyCode::Escape}, {32, true, KeyCode::Space}, {"Jay", false, KeyCode::None}};
  // The number 32 stands for the key whose enum value it is, Space. For a rejected value only the
  // false result is checked, not what is left in k.
  for (const Row& r : rows) {
    ReadContext ctx;
    KeyCode k = KeyCode::None;
    EXPECT_EQ(FieldTraits<KeyCode>::Read(r.value, k, ctx), r.ok) << r.value.dump();
    if (r.ok) { EXPECT_EQ(k, r.expected) << r.value.dump(); }
  }
}

// The SDL backend, fed with events pushed into SDL's queue (no window: SDL's events subsystem only).
TEST(InputSdl, WindowKeyboardAndTouchEvents) {
  test::TestWorld w;
  auto& input = w.Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Sdl);
  ASSERT_TRUE(input.ok());
  // SDL gives finger positions as fractions of the window with y down. On this 400 by 800 screen
  // (0.25, 0.25) becomes x = 0.25 * 400 = 100 and y = (1 - 0.25) * 800 = 600.
  Input::SetScreenSize(400, 800);
  std::vector<bool> focus;
  w.engine().onFocusChanged().Add([&](bool f) { focus.push_back(f); });

  // SDL_PushEvent copies the event into its queue, so passing the address of the by-value
  // parameter is enough. It returns 1 when the event was queued and 0 when a filter dropped it.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_AC_BACK;
  push(e);
  // SDL_Event is a union: clearing it keeps bytes of the key event from being read as fields of
  // the finger event.
  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.touchId = 7;
  e.tfinger.fingerId = 123456789;
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.25f;
  push(e);
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(e);
  // All three events are handled in this one frame. The key's down edge must survive the focus
  // loss that follows it, although the key no longer counts as held.
  w.Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape)) << "the phone's back key is Escape";
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0) << "fingers are numbered from 0";
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(100, 600)) << "scaled to pixels, origin lower-left";
  EXPECT_TRUE(w.engine().applicationPaused());
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape)) << "losing focus releases held keys";

  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(e);
  e = {};
  e.type = SDL_QUIT;
  push(e);
  w.Frames(1);
  EXPECT_FALSE(w.engine().applicationPaused());
  // One call for each change, lost and then gained.
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
  EXPECT_TRUE(w.engine().quitRequested());
}

// Controller stick motion from SDL's event pump: full range either way, y flipped to point up, the
// right stick left out.
TEST(InputSdl, ControllerLeftStickFromEvents) {
  test::TestWorld w;
  auto& input = w.Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Sdl);
  ASSERT_TRUE(input.ok());
  // The parameter picks the axis; the event's own which field is the controller's id, here an
  // arbitrary 3.
  auto axis = [](Uint8 which, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 3;
    e.caxis.axis = which;
    e.caxis.value = value;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  // A signed 16-bit axis reaches -32768 but only 32767, and both ends must come out as exactly 1
  // in size. SDL's y points down, so the negative end is up.
  axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);  // the right stick does not steer
  w.Frames(1);
  EXPECT_EQ(Input::stickPosition(), Vector2(1, 1));
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1.0f) << "pushed away from the player is up";
  // -16384 is half of the negative range, so the stick reads about -0.5 before the dead zone is
  // taken off.
  axis(SDL_CONTROLLER_AXIS_LEFTX, -16384);
  w.Frames(1);
  EXPECT_NEAR(Input::stickPosition().x, -0.5f, 1e-4f);
  EXPECT_NEAR(Input::GetAxisRaw("Horizontal"), -0.375f, 1e-4f) << "(0.5 - 0.2) / 0.8";
}

// Mouse positions from a real (offscreen) window: pixels, y flipped, screen size from the window.
TEST(InputSdl, MouseInWindowPixels) {
  // Must come before the video subsystem starts, since SDL picks its driver then. The last
  // argument 0 keeps a driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video here: " << SDL_GetError();
  SDL_Window* win = SDL_CreateWindow("input", 0, 0, 300, 500, SDL_WINDOW_HIDDEN);
  if (!win) {
    // GTEST_SKIP returns from the test, so the subsystem started above has to be closed first.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GTEST_SKIP() << "no window: " << SDL_GetError();
  }
  {
    // The inner scope destroys the world and its input system before the window and the video
    // subsystem go away.
    test::TestWorld w;
    w.Add<InputSystem>(SubsystemSlot::Input, InputSystem::Backend::Sdl);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(win);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 30;
    // SDL counts y from the top: 100 in a window 500 high is 500 - 100 = 400 from the bottom.
    e.button.y = 100;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    w.Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::screenSize(), Vector2Int(300, 500));
    EXPECT_EQ(Input::mousePosition(), Vector3(30, 400, 0)) << "origin at the lower-left corner";
  }
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
