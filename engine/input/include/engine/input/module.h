// The input module: the InputSystem that refreshes the Input facade once per frame, with one of
// two backends.
//   Sdl       owns SDL's event pump (SDL_PollEvent): mouse, keyboard, touch (scaled to pixels),
//             game controllers (opened as they are plugged in; the left stick) and window events. The window close request calls Engine::Quit(); losing focus or
//             being minimised calls Engine::SetApplicationPaused(true) and onFocusChanged(false),
//             regaining focus or being restored the opposite (each only on a change).
//   Scripted  replays a queue of presses, moves and releases at given frames, or takes "this
//             frame the state is X" directly; used by tests, the autoplay and headless runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/input/replay.h"

namespace engine {

struct InputState;

// Scripted input. Frames are Time::frameCount() values (the first frame an engine runs is 1): an
// action at frame N takes effect in frame N's input phase, so components see it in that frame;
// an action for a frame already past applies in the next frame. Actions of one frame apply in
// the order they were added.
class ScriptedInput {
 public:
  int64_t currentFrame() const { return frame_; }
  // The frame that the next PollInput will produce.
  int64_t nextFrame() const { return frame_ + 1; }

  // -- queued actions -----------------------------------------------------------------------
  void PressFinger(int64_t frame, int fingerId, Vector2 position);
  void MoveFinger(int64_t frame, int fingerId, Vector2 position);
  void ReleaseFinger(int64_t frame, int fingerId);
  void CancelFinger(int64_t frame, int fingerId);
  // Press at `frame`, release `holdFrames` later at the same place.
  void Tap(int64_t frame, Vector2 position, int holdFrames = 1, int fingerId = 0);

  void MoveMouse(int64_t frame, Vector2 position);
  void PressMouse(int64_t frame, int button, Vector2 position);
  void ReleaseMouse(int64_t frame, int button);
  void ScrollMouse(int64_t frame, Vector2 delta);

  void PressKey(int64_t frame, KeyCode key);
  void ReleaseKey(int64_t frame, KeyCode key);
  // A game controller's left stick moved to `position` (-1..1 each way, y up; (0, 0) at rest).
  void MoveStick(int64_t frame, Vector2 position);
  // Window focus and minimising, as the device would report them.
  void SetFocus(int64_t frame, bool focused);
  void SetMinimised(int64_t frame, bool minimised);
  // Queues a recorded event at its frame (a replay plays back through this).
  void Queue(const InputEvent& e) { Add(e.frame, e.kind, e.id, e.value); }

  // -- direct state ---------------------------------------------------------------------------
  // The next poll shows exactly these touches (phases and deltas as given), replacing the
  // tracked fingers; later polls continue from them (Ended/Canceled ones are dropped).
  void SetTouchesNextFrame(std::vector<Touch> touches);
  void setTouchSupported(bool supported);
  void setMousePresent(bool present);

  size_t pendingCount() const { return queue_.size(); }
  void Clear() { queue_.clear(); }

 private:
  friend class InputSystem;
  using Kind = InputEventKind;
  struct Action {
    int64_t frame;
    uint64_t order;
    Kind kind;
    int id;         // finger id, mouse button, key code or stick axis
    Vector2 value;  // position or scroll
  };
  void Add(int64_t frame, Kind kind, int id, Vector2 value);
  int64_t frame_ = -1;
  uint64_t order_ = 0;
  std::vector<Action> queue_;
  std::vector<Touch> direct_;
  bool hasDirect_ = false;
  int touchSupported_ = -1;  // -1: unchanged
  int mousePresent_ = -1;
};

class InputSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Input;
  enum class Backend { Sdl, Scripted };
  // Installs itself in the Input slot and as the source of the Input facade.
  InputSystem(Engine& engine, Backend backend);
  ~InputSystem() override;
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  void PollInput() override;
  // Recording: every device event applied from now on (from either backend) is passed to `sink`
  // with the frame it was applied in; an empty sink stops. SetTouchesNextFrame's direct state is
  // a test tool and is not recorded.
  void SetRecorder(std::function<void(const InputEvent&)> sink) { recorder_ = std::move(sink); }
  // The scripted backend; null for the SDL backend.
  ScriptedInput* scripted() { return scripted_.get(); }
  Backend backend() const { return backend_; }
  // False when the SDL backend could not start SDL's event subsystem (logged).
  bool ok() const { return ok_; }

 private:
  void BeginFrame();
  void EndFrame(float dt);
  void PumpSdl();
  void ApplyScripted();
  void FingerDown(int id, Vector2 pos);
  void FingerMove(int id, Vector2 pos);
  void FingerUp(int id, bool canceled);
  void MouseMove(Vector2 pos);
  void MouseButton(int button, bool down);
  void Key(int key, bool down);
  void Scroll(Vector2 delta);
  void StickAxis(int axis, float value);
  void FocusChanged(bool focused);
  void Minimised(bool minimised);
  void Record(InputEventKind kind, int id, Vector2 value = Vector2(0));

  Engine& engine_;
  Backend backend_;
  bool ok_ = true;
  bool focused_ = true;
  bool minimised_ = false;
  std::unique_ptr<InputState> state_;
  std::unique_ptr<ScriptedInput> scripted_;
  std::function<void(const InputEvent&)> recorder_;
};

void RegisterInputTypes();

}  // namespace engine
