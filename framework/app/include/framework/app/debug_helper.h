// The developer overlay (frame-rate readout, a copy of the log, buttons to pause or clear the
// copy, wipe saved data, grant currency and set the level-unlock switch), drawn with the
// immediate-mode overlay, and Debug2, which writes a list of values to the log as one line.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"

namespace framework {

class DebugHelper : public engine::Component {
  ENGINE_COMPONENT(DebugHelper)
 public:
  engine::Event<> onAddMoneysEvent;
  bool m_isMinimized = true;
  std::string m_output;
  engine::Vector2 m_scrollPos{0};
  bool m_isPause = false;
  bool m_isStackTrace = false;
  bool m_isUnlockLevel = false;
  bool m_isSingleLine = false;
  float m_time = 0;
  std::string m_fpsString;

  static void Reflect(engine::TypeBuilder<DebugHelper>& t);
  bool isUnlockLevel() const { return m_isUnlockLevel; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // Log lines of any thread land here under the lock; Update moves them into m_output.
  void LogHandler(const std::string& logString, const std::string& stackTrace, engine::LogType type);
  // The overlay's buttons, also callable from tests.
  void ClearLocalData();
  void AddMoneys() { onAddMoneysEvent.Invoke(); }
  void Draw();
  // "{0} FPS ({1}ms)" for a smoothed frame time in seconds.
  static std::string FormatFps(float frameTime);

 private:
  void DrainPending();
  int listenerId_ = 0;
  int overlayId_ = 0;
  // Shared with the log listener, which may still be running on another thread while this
  // component goes away: the listener holds the inbox, never the component.
  struct Inbox {
    std::mutex mutex;
    bool paused = false, stackTrace = false, singleLine = false;
    std::string text;      // lines not yet moved into m_output
    bool clearFirst = false;  // single-line mode saw a message: m_output empties first
  };
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

// A value Debug2 can print: numbers, text, vectors, null and nested lists.
struct Debug2Value {
  using List = std::vector<Debug2Value>;
  std::variant<std::nullptr_t, int, float, double, bool, std::string, engine::Vector2, engine::Vector3, engine::Vector4,
               List>
      v;
  Debug2Value(std::nullptr_t) : v(nullptr) {}
  Debug2Value(int x) : v(x) {}
  Debug2Value(float x) : v(x) {}
  Debug2Value(double x) : v(x) {}
  Debug2Value(bool x) : v(x) {}
  Debug2Value(const char* s) : v(std::string(s ? s : "Null")) {}
  Debug2Value(std::string s) : v(std::move(s)) {}
  Debug2Value(engine::Vector2 x) : v(x) {}
  Debug2Value(engine::Vector3 x) : v(x) {}
  Debug2Value(engine::Vector4 x) : v(x) {}
  Debug2Value(List l) : v(std::move(l)) {}
};

class Debug2 {
 public:
  static void Log(std::initializer_list<Debug2Value> args);
  static std::string Format(std::initializer_list<Debug2Value> args);
  static std::string GetObjectString(const Debug2Value& obj);
  static std::string GetListString(const Debug2Value::List& list);
  // The default text form of a float: shortest round-trip form ("1.5", "2", "0.1").
  static std::string FloatText(double f);
};

}  // namespace framework
