/*
 * Log messages travel from any thread into a locked inbox, and the main thread moves them into
 * m_output, from where Draw shows them. DrainPending is the one meeting point: it copies the
 * overlay's switches into the inbox and takes the waiting text out, so a changed switch takes
 * effect at the next drain. Update also smooths the frame time for the readout. Debug2 is separate
 * and turns values into text by their type, recursing into lists.
 */
#include "framework/app/debug_helper.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "engine/core/clock.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/overlay.h"

namespace framework {

namespace {
// Runs on whichever thread logs, so it uses localtime_r with its own tm instead of the static
// buffer that localtime shares.
std::string LocalTimeHms() {
  int64_t ms = engine::Clock::NowMs();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}
}  // namespace

void DebugHelper::Reflect(engine::TypeBuilder<DebugHelper>& t) {
  t.Field("m_isMinimized", &DebugHelper::m_isMinimized)
      .Field("m_isStackTrace", &DebugHelper::m_isStackTrace)
      .Field("m_isSingleLine", &DebugHelper::m_isSingleLine);
}

// The drain comes before the listener is added, so the first message already meets the current
// switches. The overlay callback holds this, so OnDisable has to remove it.
void DebugHelper::OnEnable() {
  auto inbox = inbox_;
  DrainPending();  // copies the switches into the inbox
  listenerId_ = engine::Log::AddListener([inbox](const std::string& msg, const std::string& stack, engine::LogType) {
    std::lock_guard<std::mutex> lock(inbox->mutex);
    if (inbox->paused) return;
    if (inbox->singleLine) {
      inbox->text.clear();
      inbox->clearFirst = true;
    }
    inbox->text += "[" + LocalTimeHms() + "] " + msg + "\n";
    if (inbox->stackTrace) inbox->text += stack + "\n";
  });
  overlayId_ = engine::ui::ImmediateOverlay::Add("Debug", [this] { Draw(); });
}

void DebugHelper::OnDisable() {
  engine::Log::RemoveListener(listenerId_);
  engine::ui::ImmediateOverlay::Remove(overlayId_);
  listenerId_ = overlayId_ = 0;
}

// Takes the same steps as the listener in OnEnable; keep the two alike. Messages that arrive while
// paused are dropped, not queued.
void DebugHelper::LogHandler(const std::string& logString, const std::string& stackTrace, engine::LogType) {
  // Any thread: only the inbox is touched, with the switches the main thread copied into it.
  std::lock_guard<std::mutex> lock(inbox_->mutex);
  if (inbox_->paused) return;
  if (inbox_->singleLine) {
    inbox_->text.clear();
    inbox_->clearFirst = true;
  }
  inbox_->text += "[" + LocalTimeHms() + "] " + logString + "\n";
  if (inbox_->stackTrace) inbox_->text += stackTrace + "\n";
}

void DebugHelper::DrainPending() {
  std::lock_guard<std::mutex> lock(inbox_->mutex);
  inbox_->paused = m_isPause;
  inbox_->stackTrace = m_isStackTrace;
  inbox_->singleLine = m_isSingleLine;
  // The clear has to come before the append. In single-line mode with A on show, B and then C
  // arriving leave only C in the inbox, and this clear removes A, so C alone remains.
  if (inbox_->clearFirst) m_output.clear();
  inbox_->clearFirst = false;
  m_output += inbox_->text;
  inbox_->text.clear();
}

std::string DebugHelper::FormatFps(float t) {
  if (t <= 0) return "0 FPS (0ms)";
  // A hair of tolerance: a steady 60 fps frame time in float reads 59.9999 frames per second.
  int fps = static_cast<int>(std::floor(1.0 / t + 1e-3));
  // Milliseconds are rounded up to a tenth: a frame time of 1/60 second is 16.67 ms and gives "60
  // FPS (16.7ms)".
  double ms = std::ceil(t * 1000.0 * 10.0 - 1e-6) / 10.0;
  return std::to_string(fps) + " FPS (" + Debug2::FloatText(ms) + "ms)";
}

void DebugHelper::Update() {
  // Moves a tenth of the way to the newest frame time, unscaled so that slow motion does not
  // change the readout. It starts from 0, so the first values are high: one 16 ms frame gives 1.6
  // ms, or 625 FPS, before it settles.
  m_time += (engine::Time::unscaledDeltaTime() - m_time) * 0.1f;
  m_fpsString = FormatFps(m_time);
  DrainPending();
}

// Deletes every preference, including the opening count and the mute switches. Values already read
// into fields stay in use until they are read again.
void DebugHelper::ClearLocalData() {
  engine::Prefs::DeleteAll();
  engine::Prefs::Save();
}

void DebugHelper::Draw() {
  namespace O = engine::ui::Overlay;
  DrainPending();
  // Sizes follow the screen: U is a tenth of the mean of its sides.
  const engine::Vector2 screen = O::ScreenSize();
  // On a 1920 by 1080 screen this is 150.
  const float u = (screen.x + screen.y) * 0.5f * 0.1f;
  if (m_isMinimized) {
    if (O::Button(" > ", {u, u})) m_isMinimized = false;
    O::SameLine();
    O::Label(m_fpsString, std::ceil((screen.x + screen.y) * 0.5f * 0.03f), engine::Color::White(), {0, u});
    return;
  }
  // The log view takes what the three rows of buttons leave of the screen's height, at most half
  // its width. Only the newest part of a long log is laid out.
  constexpr float kRowGap = 8;  // between rows, as the overlay's spacing
  const float viewWidth = screen.x * 0.5f;
  // With 1080 remaining and u at 150, the rows take 3 * 158 = 474 and leave 606. The floor of u
  // keeps the view visible on a short screen.
  const float viewHeight = std::max(u, O::RemainingHeight() - 3 * (u + kRowGap));
  O::BeginScrollView("log", &m_scrollPos, {viewWidth, viewHeight});
  O::TextArea(m_output.size() > 8000 ? m_output.substr(m_output.size() - 8000) : m_output, viewWidth - 24);
  O::EndScrollView();
  if (O::Button(" < ", {u, u})) m_isMinimized = true;
  O::SameLine();
  if (O::Button(m_isPause ? "Resume" : "Pause", {0, u})) m_isPause = !m_isPause;
  O::SameLine();
  // Empties only what was already drained; lines that reached the inbox since the drain above
  // still appear.
  if (O::Button("Clear", {0, u})) m_output.clear();
  if (O::Button("ClearLocalData", {0, u})) ClearLocalData();
  O::SameLine();
  if (O::Button("AddMoneys", {0, u})) AddMoneys();
  O::Checkbox("UnlockLevel", &m_isUnlockLevel, u);
  O::SameLine();
  O::Checkbox("StackTrace", &m_isStackTrace, u);
  O::SameLine();
  O::Checkbox("SingleLine", &m_isSingleLine, u);
}

// -- Debug2 -------------------------------------------------------------------------------------

std::string Debug2::FloatText(double f) {
  char buf[64];
  // Shortest form that reads back as the same float.
  for (int prec = 1; prec <= 9; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, f);
    if (static_cast<float>(std::strtod(buf, nullptr)) == static_cast<float>(f)) break;
  }
  return buf;
}

// The last branch returns the value itself and so serves std::string; a new type in the variant
// needs its own branch unless it converts to a string. Booleans are tested apart because
// std::to_string would print 1 or 0.
std::string Debug2::GetObjectString(const Debug2Value& obj) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, engine::Vector3>)
          return "(" + FloatText(x.x) + "," + FloatText(x.y) + "," + FloatText(x.z) + ")";
        else if constexpr (std::is_same_v<T, engine::Vector2>)
          return "(" + FloatText(x.x) + "," + FloatText(x.y) + ")";
        else if constexpr (std::is_same_v<T, Debug2Value::List>)
          return GetListString(x);
        else if constexpr (std::is_same_v<T, std::nullptr_t>)
          return "Null";
        else if constexpr (std::is_same_v<T, engine::Vector4>)
          return "(" + FloatText(x.x) + "," + FloatText(x.y) + "," + FloatText(x.z) + "," + FloatText(x.w) + ")";
        else if constexpr (std::is_same_v<T, bool>)
          return x ? "True" : "False";
        else if constexpr (std::is_same_v<T, int>)
          return std::to_string(x);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          return FloatText(x);
        else
          return x;
      },
      obj.v);
}

// Adds no brackets, so nesting does not show: a list of 1 and the list 2, 3 reads "1, 2, 3". An
// empty list gives an empty string.
std::string Debug2::GetListString(const Debug2Value::List& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + GetObjectString(list[i]);
  return out;
}

// Arguments are parted by a space, list elements by a comma: "hp", 3 and nullptr give "hp 3 Null".
std::string Debug2::Format(std::initializer_list<Debug2Value> args) {
  std::string out;
  bool first = true;
  for (auto& a : args) {
    out += (first ? "" : " ") + GetObjectString(a);
    first = false;
  }
  return out;
}

void Debug2::Log(std::initializer_list<Debug2Value> args) { engine::Log::Info(Format(args)); }

}  // namespace framework
