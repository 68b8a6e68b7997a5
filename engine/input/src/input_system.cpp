// InputSystem: the per-frame refresh of the input state and the scripted backend. The SDL event
// pump lives in sdl_backend.cpp.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/module.h"
#include "input_state.h"

namespace engine {

// Defined in sdl_backend.cpp.
bool StartSdlEvents();
// Turns device or scripted events into the per-frame InputState that the Input facade reads.
// PollInput runs a fixed order: BeginFrame drops last frame's edges and shows the releases held
// over from it, the backend feeds events to handlers such as FingerDown and Key, and EndFrame
// publishes the touches and smooths the axes. A release in the same frame as its press is kept
// pending, so the two show on separate frames. ScriptedInput is a queue that is sorted by frame
// and drained up to the current one.
void StopSdlEvents(Engine& engine);

// -- ScriptedInput -------------------------------------------------------------------------------
void ScriptedInput::Add(int64_t frame, Kind kind, int id, Vector2 value) {
  // order_ grows with each action, so actions queued for the same frame keep the order in which
  // they were added.
  queue_.push_back({frame, order_++, kind, id, value});
}
void ScriptedInput::PressFinger(int64_t f, int id, Vector2 p) { Add(f, Kind::FingerDown, id, p); }
void ScriptedInput::MoveFinger(int64_t f, int id, Vector2 p) { Add(f, Kind::FingerMove, id, p); }
void ScriptedInput::ReleaseFinger(int64_t f, int id) { Add(f, Kind::FingerUp, id, {}); }
void ScriptedInput::CancelFinger(int64_t f, int id) { Add(f, Kind::FingerCancel, id, {}); }
void ScriptedInput::Tap(int64_t f, Vector2 p, int holdFrames, int id) {
  PressFinger(f, id, p);
  // Holding for 0 or 1 frames looks the same: Tap(10, p, 0) lifts in frame 10 and the pending end
  // shows in frame 11, while a hold of 1 lifts in frame 11 directly. Negative values count as 0.
  ReleaseFinger(f + std::max(holdFrames, 0), id);
}
void ScriptedInput::MoveMouse(int64_t f, Vector2 p) { Add(f, Kind::MouseMove, 0, p); }
void ScriptedInput::PressMouse(int64_t f, int b, Vector2 p) {
  // The move is queued first so that the pointer is already in place when the button goes down;
  // the MouseDown case in ApplyScripted ignores the position.
  MoveMouse(f, p);
  Add(f, Kind::MouseDown, b, p);
}
void ScriptedInput::ReleaseMouse(int64_t f, int b) { Add(f, Kind::MouseUp, b, {}); }
void ScriptedInput::ScrollMouse(int64_t f, Vector2 d) { Add(f, Kind::Scroll, 0, d); }
void ScriptedInput::PressKey(int64_t f, KeyCode k) { Add(f, Kind::KeyDown, static_cast<int>(k), {}); }
void ScriptedInput::ReleaseKey(int64_t f, KeyCode k) { Add(f, Kind::KeyUp, static_cast<int>(k), {}); }
void ScriptedInput::MoveStick(int64_t f, Vector2 p) {
  // A stick event carries one axis, chosen by the id, with its position in value.x, so one move
  // takes two events.
  Add(f, Kind::Stick, 0, {p.x, 0});
  Add(f, Kind::Stick, 1, {p.y, 0});
}
void ScriptedInput::SetFocus(int64_t f, bool focused) { Add(f, Kind::Focus, focused ? 1 : 0, {}); }
void ScriptedInput::SetMinimised(int64_t f, bool minimised) { Add(f, Kind::Minimise, minimised ? 1 : 0, {}); }
void ScriptedInput::SetTouchesNextFrame(std::vector<Touch> touches) {
  direct_ = std::move(touches);
  hasDirect_ = true;
}
void ScriptedInput::setTouchSupported(bool s) { touchSupported_ = s ? 1 : 0; }
void ScriptedInput::setMousePresent(bool p) { mousePresent_ = p ? 1 : 0; }

// -- InputSystem -----------------------------------------------------------------------------------
InputSystem::InputSystem(Engine& engine, Backend backend)
    : engine_(engine), backend_(backend), state_(std::make_unique<InputState>()) {
  if (backend == Backend::Scripted) {
    scripted_ = std::make_unique<ScriptedInput>();
    scripted_->frame_ = engine.time().frameCount;
  } else {
    ok_ = StartSdlEvents();
  }
  engine_.Context<InputFacade>().state = state_.get();
  RegisterInputTypes();
}

InputSystem::~InputSystem() {
  // Another InputSystem may have taken over the slot or the facade since, so each is cleared just
  // if it still refers to this one.
  if (engine_.subsystem(SubsystemSlot::Input) == this) engine_.SetSubsystem(SubsystemSlot::Input, nullptr);
  if (engine_.Context<InputFacade>().state == state_.get()) engine_.Context<InputFacade>().state = nullptr;
  if (backend_ == Backend::Sdl && ok_) StopSdlEvents(engine_);
}

void InputSystem::PollInput() {
  engine_.Context<InputFacade>().state = state_.get();
  float dt = engine_.time().unscaledDeltaTime;
  // A zero step would stop the axes from moving and the touch times from growing, so the
  // configured fixed step or 1/60 s stands in.
  if (dt <= 0) dt = engine_.config().fixedFrameDt > 0 ? static_cast<float>(engine_.config().fixedFrameDt) : 1.0f / 60;
  BeginFrame();
  if (backend_ == Backend::Sdl) {
    if (ok_) PumpSdl();
  } else {
    ApplyScripted();
  }
  EndFrame(dt);
}

void InputSystem::BeginFrame() {
  InputState& s = *state_;
  s.buttonDown.reset();
  // A release held over from last frame becomes an up now, and its held bit goes off in the same
  // frame. The pending bits are cleared last because both steps read them.
  s.buttonUp = s.buttonReleasePending;
  s.buttonHeld &= ~s.buttonReleasePending;
  s.buttonReleasePending.reset();
  s.keyDown.reset();
  s.keyUp = s.keyReleasePending;
  s.keyHeld &= ~s.keyReleasePending;
  s.keyReleasePending.reset();
  s.scroll = Vector2(0);
  s.mouseDelta = Vector2(0);

  // Removal comes before pending ends are turned into Ended below; the other way round they would
  // be erased before any frame showed them.
  std::erase_if(s.fingers, [](const InputState::Finger& f) {
    return f.touch.phase == TouchPhase::Ended || f.touch.phase == TouchPhase::Canceled;
  });
  for (auto& f : s.fingers) {
    f.touch.deltaPosition = Vector2(0);
    f.movedThisFrame = false;
    if (f.endPending || f.cancelPending) {
      f.touch.phase = f.cancelPending ? TouchPhase::Canceled : TouchPhase::Ended;
      f.endPending = f.cancelPending = false;
    } else {
      f.touch.phase = TouchPhase::Stationary;
    }
  }
}

void InputSystem::EndFrame(float dt) {
  InputState& s = *state_;
  // The first finger on the screen moves the pointer, as on a phone: the pointer axes ("Mouse X",
  // "Mouse Y") read the same for a finger as for a dragged mouse.
  if (!s.fingers.empty()) s.mouseDelta += s.fingers.front().touch.deltaPosition;
  s.touches.clear();
  for (auto& f : s.fingers) {
    bool changed = f.touch.phase != TouchPhase::Stationary;
    // The current frame counts too: at 60 frames a second, a finger that rests for two frames and
    // moves on the third reports 3/60 = 0.05 s, then counts from 0 again.
    f.sinceChange += dt;
    f.touch.deltaTime = f.sinceChange;
    if (changed) f.sinceChange = 0;
    s.touches.push_back(f.touch);
  }

  // Axis smoothing: toward the raw value at 3/s, back to 0 at 3/s, snapping through 0 on reversal.
  auto smooth = [dt](float value, float raw) {
    constexpr float kSensitivity = 3, kGravity = 3;
    if (raw != 0) {
      // With a step of 3/60, a value of 0.8 and a raw -1 restart at 0 and end the frame at -0.05.
      // From 0, full deflection takes about 20 such frames.
      if (value * raw < 0) value = 0;
      return Mathf::MoveTowards(value, raw, kSensitivity * dt);
    }
    return Mathf::MoveTowards(value, 0.0f, kGravity * dt);
  };
  // The raw value comes through the facade, so the current engine must be the one whose state
  // PollInput installed.
  s.horizontal = smooth(s.horizontal, Input::GetAxisRaw("Horizontal"));
  s.vertical = smooth(s.vertical, Input::GetAxisRaw("Vertical"));
}

void InputSystem::ApplyScripted() {
  ScriptedInput& q = *scripted_;
  InputState& s = *state_;
  q.frame_ = engine_.time().frameCount;
  if (q.touchSupported_ >= 0) s.touchSupported = q.touchSupported_ == 1;
  if (q.mousePresent_ >= 0) s.mousePresent = q.mousePresent_ == 1;
  if (q.hasDirect_) {
    // BeginFrame has already run, so the given phases are not overwritten; deltaTime is still set
    // by EndFrame. Queued actions of this frame apply on top of these fingers.
    s.fingers.clear();
    for (const Touch& t : q.direct_) s.fingers.push_back({t});
    q.direct_.clear();
    q.hasDirect_ = false;
  }
  std::stable_sort(q.queue_.begin(), q.queue_.end(),
                   [](const auto& a, const auto& b) { return a.frame != b.frame ? a.frame < b.frame : a.order < b.order; });
  size_t n = 0;
  for (; n < q.queue_.size() && q.queue_[n].frame <= q.frame_; ++n) {
    const auto& a = q.queue_[n];
    using K = ScriptedInput::Kind;
    switch (a.kind) {
      case K::FingerDown: FingerDown(a.id, a.value); break;
      case K::FingerMove: FingerMove(a.id, a.value); break;
      case K::FingerUp: FingerUp(a.id, false); break;
      case K::FingerCancel: FingerUp(a.id, true); break;
      case K::MouseMove: MouseMove(a.value); break;
      case K::MouseDown: MouseButton(a.id, true); break;
      case K::MouseUp: MouseButton(a.id, false); break;
      case K::Scroll: Scroll(a.value); break;
      case K::KeyDown: Key(a.id, true); break;
      case K::KeyUp: Key(a.id, false); break;
      case K::Focus: FocusChanged(a.id != 0); break;
      case K::Minimise: Minimised(a.id != 0); break;
      case K::Stick: StickAxis(a.id, a.value.x); break;
    }
  }
  q.queue_.erase(q.queue_.begin(), q.queue_.begin() + static_cast<long>(n));
}

namespace {
// A lifted finger no longer matches, even while its end is pending, so the same id going down
// again in that frame starts a second entry instead of reviving the old one.
InputState::Finger* FindFinger(InputState& s, int id) {
  for (auto& f : s.fingers)
    if (f.touch.fingerId == id && f.touch.phase != TouchPhase::Ended && f.touch.phase != TouchPhase::Canceled &&
        !f.endPending && !f.cancelPending)
      return &f;
  return nullptr;
}
}  // namespace

// The handlers call this before their own checks, so events they then ignore are recorded as well,
// and a replay goes through the same checks.
void InputSystem::Record(InputEventKind kind, int id, Vector2 value) {
  if (recorder_) recorder_({engine_.time().frameCount, kind, id, value});
}

void InputSystem::FingerDown(int id, Vector2 pos) {
  Record(InputEventKind::FingerDown, id, pos);
  InputState& s = *state_;
  if (FindFinger(s, id)) {  // a second down for a finger already down: treat it as a move
    FingerMove(id, pos);
    return;
  }
  InputState::Finger f;
  f.touch.fingerId = id;
  f.touch.position = f.touch.rawPosition = pos;
  f.touch.phase = TouchPhase::Began;
  s.fingers.push_back(f);
}

void InputSystem::FingerMove(int id, Vector2 pos) {
  Record(InputEventKind::FingerMove, id, pos);
  InputState::Finger* f = FindFinger(*state_, id);
  if (!f) return;
  // Moves within a frame add up: 100 to 110 to 125 gives a delta of 25.
  f->touch.deltaPosition += pos - f->touch.position;
  f->touch.position = pos;
  if (f->touch.phase != TouchPhase::Began) f->touch.phase = TouchPhase::Moved;
}

void InputSystem::FingerUp(int id, bool canceled) {
  Record(canceled ? InputEventKind::FingerCancel : InputEventKind::FingerUp, id);
  InputState::Finger* f = FindFinger(*state_, id);
  if (!f) return;
  // A touch shows one phase per frame, so Began stays and BeginFrame turns the pending flag into
  // the end phase next frame.
  if (f->touch.phase == TouchPhase::Began) {
    (canceled ? f->cancelPending : f->endPending) = true;
  } else {
    f->touch.phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
  }
}

void InputSystem::MouseMove(Vector2 pos) {
  Record(InputEventKind::MouseMove, 0, pos);
  InputState& s = *state_;
  // The first position has no predecessor; without the flag it would show as a jump from (0, 0).
  if (s.haveMousePos) s.mouseDelta += pos - s.mousePos;
  s.mousePos = pos;
  s.haveMousePos = true;
}

void InputSystem::MouseButton(int b, bool down) {
  Record(down ? InputEventKind::MouseDown : InputEventKind::MouseUp, b);
  InputState& s = *state_;
  if (b < 0 || b >= InputState::kButtons) return;
  if (down) {
    // A repeated down for a held button is no new press. If a release is pending, the button went
    // down and up earlier this frame, and pressing again cancels that release and leaves it held.
    if (s.buttonHeld[b] && !s.buttonReleasePending[b]) return;
    s.buttonReleasePending[b] = false;
    s.buttonHeld[b] = true;
    s.buttonDown[b] = true;
  } else if (s.buttonHeld[b]) {
    if (s.buttonDown[b]) s.buttonReleasePending[b] = true;  // up shows next frame
    else {
      s.buttonHeld[b] = false;
      s.buttonUp[b] = true;
    }
  }
}

void InputSystem::Key(int k, bool down) {
  Record(down ? InputEventKind::KeyDown : InputEventKind::KeyUp, k);
  InputState& s = *state_;
  if (k <= 0 || k >= InputState::kKeys) return;
  if (down) {
    if (s.keyHeld[k] && !s.keyReleasePending[k]) return;
    s.keyReleasePending[k] = false;
    s.keyHeld[k] = true;
    s.keyDown[k] = true;
  } else if (s.keyHeld[k]) {
    // As with mouse buttons, an up in the frame of the down waits, so GetKey is true for that
    // frame.
    if (s.keyDown[k]) s.keyReleasePending[k] = true;
    else {
      s.keyHeld[k] = false;
      s.keyUp[k] = true;
    }
  }
}

void InputSystem::Scroll(Vector2 delta) {
  Record(InputEventKind::Scroll, 0, delta);
  state_->scroll += delta;
}

void InputSystem::StickAxis(int axis, float value) {
  Record(InputEventKind::Stick, axis, {value, 0});
  if (axis != 0 && axis != 1) return;
  // std::clamp would let a NaN through, and it would then stay in the stick state.
  if (!std::isfinite(value)) value = 0;
  state_->stick[axis] = std::clamp(value, -1.0f, 1.0f);
}

void InputSystem::FocusChanged(bool focused) {
  Record(InputEventKind::Focus, focused ? 1 : 0);
  if (focused == focused_) return;
  focused_ = focused;
  if (!focused) Input::ResetInputAxes();  // no key stays stuck while another window has the keyboard
  engine_.onFocusChanged().Invoke(focused);
  // Focus and minimising share one pause flag: regaining focus while still minimised leaves the
  // engine paused. Comparing with the engine's own flag skips the call when the other cause has
  // already set it.
  bool paused = !focused_ || minimised_;
  if (paused != engine_.applicationPaused()) engine_.SetApplicationPaused(paused);
}

void InputSystem::Minimised(bool minimised) {
  Record(InputEventKind::Minimise, minimised ? 1 : 0);
  if (minimised == minimised_) return;
  minimised_ = minimised;
  bool paused = !focused_ || minimised_;
  if (paused != engine_.applicationPaused()) engine_.SetApplicationPaused(paused);
}

void RegisterInputTypes() {}  // no components yet; kept so the app wires every module alike

}  // namespace engine
