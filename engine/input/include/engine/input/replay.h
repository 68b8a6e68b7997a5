// Input recording and replay: every device event the InputSystem applies (fingers, mouse, keys,
// focus), with the frame it was applied in, written to a file that plays back instead of the
// device so that a run can be reproduced.
//
// The file is JSON lines:
//   {"replay": "runner-input", "format": 1, "version": "<game version>", "meta": {...}}
//   [frame, "Kind", id, x, y]                       one line per event, frames never decreasing
//   {"end": {"frames": N, "events": M}}             written when the run ends
// `meta` is what the run started from (seed, level, fixed frame time, settings, ...), kept as
// given by the caller. Reading refuses (with a reason naming the line) a file that is not a
// replay, one of another format or game version, a bad or out-of-order event, and a file
// without its end line (truncated). Limits: kMaxFileBytes, kMaxEvents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/math.h"

namespace engine {

enum class InputEventKind : uint8_t {
  FingerDown, FingerMove, FingerUp, FingerCancel, MouseMove, MouseDown, MouseUp, Scroll, KeyDown, KeyUp,
  Focus,     // id 1: focused, 0: lost
  Minimise,  // id 1: minimised, 0: restored
  Stick,     // a game controller's left stick: id 0 x, 1 y; value.x the position, -1..1 (y up)
};
const char* InputEventKindName(InputEventKind k);

struct InputEvent {
  int64_t frame = 0;
  InputEventKind kind = InputEventKind::FingerDown;
  int id = 0;         // finger id, mouse button, key code, stick axis, or the flag of Focus / Minimise
  Vector2 value{0};   // position (pixels, origin lower-left) or scroll
  bool operator==(const InputEvent&) const = default;
};

struct Replay {
  static constexpr int kFormat = 1;
  static constexpr size_t kMaxFileBytes = 256u << 20;
  static constexpr size_t kMaxEvents = 5'000'000;

  std::string version;        // the game version that recorded it
  std::unique_ptr<nlohmann::json> meta;  // what the run started from
  std::vector<InputEvent> events;
  int64_t frames = 0;         // frames the recorded run lasted

  Replay();
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;
  nlohmann::json& metaJson() { return *meta; }
  const nlohmann::json& metaJson() const { return *meta; }

  // Reads and checks `path`; false with `error` naming the reason and the line.
  bool Load(const std::string& path, const std::string& expectedVersion, std::string& error);
  // The same checks on text already read.
  bool Parse(std::string_view text, const std::string& expectedVersion, std::string& error);
};

// Writes a replay as the run goes: the header at Open, each event line as it comes (flushed once
// per frame by Flush), the end line at Close.
class ReplayWriter {
 public:
  ~ReplayWriter();
  bool Open(const std::string& path, const std::string& version, const nlohmann::json& meta, std::string& error);
  void Add(const InputEvent& e);
  void Flush();
  // Writes the end line; false when any write failed.
  bool Close(int64_t frames);
  bool isOpen() const { return file_ != nullptr; }
  size_t count() const { return count_; }

 private:
  FILE* file_ = nullptr;
  size_t count_ = 0;
  bool failed_ = false;
};

}  // namespace engine
