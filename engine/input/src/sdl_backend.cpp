// The SDL backend: SDL's event pump. The render module owns SDL_Init(VIDEO) and the window; this
// file only starts the events and game-controller subsystems (reference-counted by SDL).
#include <SDL.h>

#include <map>

#include "engine/core/log.h"
#include "engine/input/module.h"
#include "input_state.h"

namespace engine {

bool StartSdlEvents() {
  // Touches also move the mouse (SDL's default), so mouse-only code works on a phone; mouse
  // clicks do not become touches.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    Log::Error("Input: SDL events could not start: {}", SDL_GetError());
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    Log::Warning("Input: no game-controller support: {}", SDL_GetError());
  return true;
}

namespace {
// What the event pump keeps between frames, in the engine of the input system that pumps.
struct SdlEventState {
  // SDL finger ids are arbitrary 64-bit values; phones number fingers 0, 1, 2, ... by the lowest
  // free number, which is what game code expects.
  std::map<SDL_FingerID, int> fingers;
  // Game controllers open as SDL reports them (the ones present at start come as "added" events
  // too), by instance id; the left stick of whichever moved last drives the stick axes.
  std::map<SDL_JoystickID, SDL_GameController*> controllers;
};
}  // namespace

void StopSdlEvents(Engine& engine) {
  auto& open = engine.Context<SdlEventState>().controllers;
  for (auto& [id, c] : open) SDL_GameControllerClose(c);
  open.clear();
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

namespace {

int MapKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<int>(KeyCode::A) + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<int>(KeyCode::F1) + (k - SDLK_F1);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<int>(KeyCode::Keypad1) + (k - SDLK_KP_1);
  switch (k) {
    case SDLK_BACKSPACE: return static_cast<int>(KeyCode::Backspace);
    case SDLK_TAB: return static_cast<int>(KeyCode::Tab);
    case SDLK_RETURN: return static_cast<int>(KeyCode::Return);
    case SDLK_PAUSE: return static_cast<int>(KeyCode::Pause);
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return static_cast<int>(KeyCode::Escape);  // the phone's back key
    case SDLK_SPACE: return static_cast<int>(KeyCode::Space);
    case SDLK_DELETE: return static_cast<int>(KeyCode::Delete);
    case SDLK_KP_0: return static_cast<int>(KeyCode::Keypad0);
    case SDLK_KP_ENTER: return static_cast<int>(KeyCode::KeypadEnter);
    case SDLK_UP: return static_cast<int>(KeyCode::UpArrow);
    case SDLK_DOWN: return static_cast<int>(KeyCode::DownArrow);
    case SDLK_RIGHT: return static_cast<int>(KeyCode::RightArrow);
    case SDLK_LEFT: return static_cast<int>(KeyCode::LeftArrow);
    case SDLK_INSERT: return static_cast<int>(KeyCode::Insert);
    case SDLK_HOME: return static_cast<int>(KeyCode::Home);
    case SDLK_END: return static_cast<int>(KeyCode::End);
    case SDLK_PAGEUP: return static_cast<int>(KeyCode::PageUp);
    case SDLK_PAGEDOWN: return static_cast<int>(KeyCode::PageDown);
    case SDLK_RSHIFT: return static_cast<int>(KeyCode::RightShift);
    case SDLK_LSHIFT: return static_cast<int>(KeyCode::LeftShift);
    case SDLK_RCTRL: return static_cast<int>(KeyCode::RightControl);
    case SDLK_LCTRL: return static_cast<int>(KeyCode::LeftControl);
    case SDLK_RALT: return static_cast<int>(KeyCode::RightAlt);
    case SDLK_LALT: return static_cast<int>(KeyCode::LeftAlt);
    case SDLK_MENU: return static_cast<int>(KeyCode::Menu);
    default: return 0;
  }
}

// Window points to screen pixels (high-DPI windows have more pixels than points), y flipped so
// the origin is the lower-left corner. Updates the screen size from the window.
Vector2 WindowToScreen(InputState& s, Uint32 windowId, float x, float y) {
  float sx = 1, sy = 1;
  if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    if (ww > 0 && wh > 0 && pw > 0 && ph > 0) {
      s.screenW = pw;
      s.screenH = ph;
      sx = static_cast<float>(pw) / ww;
      sy = static_cast<float>(ph) / wh;
    }
  }
  return {x * sx, static_cast<float>(s.screenH) - y * sy};
}

int FingerNumber(std::map<SDL_FingerID, int>& ids, SDL_FingerID f, bool allocate) {
  auto it = ids.find(f);
  if (it != ids.end()) return it->second;
  if (!allocate) return -1;
  int n = 0;
  for (bool used = true; used; ++n) {
    used = false;
    for (auto& [k, v] : ids) used = used || v == n;
    if (!used) break;
  }
  ids[f] = n;
  return n;
}

float StickValue(Sint16 v) { return v < 0 ? v / 32768.0f : v / 32767.0f; }

}  // namespace

void InputSystem::PumpSdl() {
  InputState& s = *state_;
  SdlEventState& sdl = engine_.Context<SdlEventState>();
  s.touchSupported = SDL_GetNumTouchDevices() > 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: engine_.Quit(); break;
      case SDL_APP_WILLENTERBACKGROUND: Minimised(true); break;
      case SDL_APP_DIDENTERFOREGROUND: Minimised(false); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST: FocusChanged(false); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: FocusChanged(true); break;
          case SDL_WINDOWEVENT_MINIMIZED: Minimised(true); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED: Minimised(false); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: WindowToScreen(s, e.window.windowID, 0, 0); break;
          case SDL_WINDOWEVENT_CLOSE: engine_.Quit(); break;
          default: break;
        }
        break;
      case SDL_MOUSEMOTION: {
        Vector2 p = WindowToScreen(s, e.motion.windowID, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        if (e.motion.which == SDL_TOUCH_MOUSEID) {  // made from a touch: the finger already moves the pointer
          s.mousePos = p;
          s.haveMousePos = true;
        } else {
          MouseMove(p);
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        Vector2 p = WindowToScreen(s, e.button.windowID, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.button.which == SDL_TOUCH_MOUSEID) {
          s.mousePos = p;
          s.haveMousePos = true;
        } else {
          MouseMove(p);
        }
        MouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      }
      case SDL_MOUSEWHEEL: {
        float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        Scroll(Vector2(e.wheel.preciseX, e.wheel.preciseY) * dir);
        break;
      }
      case SDL_KEYDOWN:
        if (!e.key.repeat) Key(MapKey(e.key.keysym.sym), true);
        break;
      case SDL_KEYUP: Key(MapKey(e.key.keysym.sym), false); break;
      case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
        if (!c) {
          Log::Warning("Input: game controller {} could not be opened: {}", e.cdevice.which, SDL_GetError());
          break;
        }
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (sdl.controllers.count(id)) {
          SDL_GameControllerClose(c);  // already open (reported twice): keep one reference
          break;
        }
        sdl.controllers[id] = c;
        const char* name = SDL_GameControllerName(c);
        Log::Info("Input: game controller \"{}\" connected", name ? name : "?");
        break;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = sdl.controllers.find(e.cdevice.which);
        if (it == sdl.controllers.end()) break;
        SDL_GameControllerClose(it->second);
        sdl.controllers.erase(it);
        // The stick of a controller pulled out mid-tilt must not keep steering.
        StickAxis(0, 0);
        StickAxis(1, 0);
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) StickAxis(0, StickValue(e.caxis.value));
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) StickAxis(1, -StickValue(e.caxis.value));  // SDL's y points down
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        // Touch coordinates are normalised to the window: scale them to the screen in pixels.
        if (e.tfinger.windowID) WindowToScreen(s, e.tfinger.windowID, 0, 0);
        Vector2 p(e.tfinger.x * s.screenW, (1.0f - e.tfinger.y) * s.screenH);
        int id = FingerNumber(sdl.fingers, e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (id < 0) break;
        if (e.type == SDL_FINGERDOWN) FingerDown(id, p);
        else if (e.type == SDL_FINGERMOTION) FingerMove(id, p);
        else {
          FingerMove(id, p);
          FingerUp(id, false);
          sdl.fingers.erase(e.tfinger.fingerId);
        }
        break;
      }
      default: break;
    }
  }
}

}  // namespace engine
