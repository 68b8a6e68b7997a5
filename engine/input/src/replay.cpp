/*
 * Stores recorded input as text with one JSON value per line: a header object, one array per
 * event, then a closing object with the totals. Loading reads the whole file under a size limit
 * and parses it row by row, stopping at the first bad row with a message that gives its line
 * number. Writing goes in the order Open, Add for each event, Close. A failed write does not stop
 * the recording: it sets a flag that Close turns into its result.
 */
#include "engine/input/replay.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/file_read.h"
#include "engine/core/json_limits.h"

namespace engine {

using Json = nlohmann::json;

namespace {
constexpr const char* kMagic = "runner-input";
// The position of a name is its InputEventKind value, since both lookups cast between index and
// enum: "Scroll" at index 7 is kind 7. Reordering the names or the enum alone would make files
// load as other kinds.
constexpr const char* kKindNames[] = {"FingerDown", "FingerMove", "FingerUp", "FingerCancel", "MouseMove", "MouseDown",
                                      "MouseUp",    "Scroll",     "KeyDown",  "KeyUp",        "Focus",     "Minimise",
                                      "Stick"};
constexpr int kKindCount = static_cast<int>(sizeof kKindNames / sizeof kKindNames[0]);

bool KindFromName(std::string_view name, InputEventKind& out) {
  for (int i = 0; i < kKindCount; ++i)
    if (name == kKindNames[i]) {
      out = static_cast<InputEventKind>(i);
      return true;
    }
  return false;
}

}  // namespace

const char* InputEventKindName(InputEventKind k) {
  int i = static_cast<int>(k);
  return i >= 0 && i < kKindCount ? kKindNames[i] : "?";
}

Replay::Replay() : meta(std::make_unique<Json>(Json::object())) {}
Replay::~Replay() = default;

bool Replay::Load(const std::string& path, const std::string& expectedVersion, std::string& error) {
  // Non-blocking and checked with fstat: a FIFO or other special file is refused at once.
  std::string text;
  if (!ReadRegularFile(path, kMaxFileBytes, text, error)) return false;
  return Parse(text, expectedVersion, error);
}

bool Replay::Parse(std::string_view text, const std::string& expectedVersion, std::string& error) {
  if (text.size() > kMaxFileBytes) {
    error = fmt::format("{} bytes, more than the limit of {}", text.size(), kMaxFileBytes);
    return false;
  }
  // A parse that fails later leaves the events read so far, so the contents count only when the
  // result is true.
  events.clear();
  frames = 0;
  size_t pos = 0;
  int line = 0;
  bool ended = false;
  int64_t lastFrame = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view row(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    // Blank rows are counted before they are skipped, so messages match the file's own numbering.
    // It also means the header must be on the very first line.
    ++line;
    if (row.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = fmt::format("line {}: {}", line, why);
      return false;
    };
    if (ended) return fail("text after the end line");
    // Lines are flat (the header's meta a little deeper): anything deep is not ours.
    if (JsonNestingDepth(row, 16) > 16) return fail("nested too deeply");
    Json j = Json::parse(row.begin(), row.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return fail(line == 1 ? "not a replay file (not JSON)" : "not valid JSON (truncated?)");
    if (line == 1) {
      if (!j.is_object() || !j.contains("replay") || j["replay"] != kMagic) return fail("not a replay file");
      // The type is tested before get, because get throws on a mismatched type and this parser
      // reports errors by return value.
      if (!j.contains("format") || !j["format"].is_number_integer() || j["format"].get<int64_t>() != kFormat)
        return fail(fmt::format("replay format {} (this game reads format {})", j.value("format", Json()).dump(), kFormat));
      if (!j.contains("version") || !j["version"].is_string()) return fail("no game version");
      version = j["version"].get<std::string>();
      if (version != expectedVersion)
        return fail(fmt::format("recorded by game version {}, this is version {}", version, expectedVersion));
      *meta = j.contains("meta") && j["meta"].is_object() ? j["meta"] : Json::object();
      continue;
    }
    // After the header, an object can only be the end line, as events are arrays.
    if (j.is_object()) {
      const Json* end = j.contains("end") ? &j["end"] : nullptr;
      if (!end || !end->is_object() || !end->contains("frames") || !(*end)["frames"].is_number_integer() ||
          !end->contains("events") || !(*end)["events"].is_number_unsigned())
        return fail("expected an event or the end line");
      frames = (*end)["frames"].get<int64_t>();
      // A matching count shows that no event row was lost or added in the middle; the header is
      // not counted.
      if ((*end)["events"].get<uint64_t>() != events.size())
        return fail(fmt::format("the end line counts {} events, the file holds {}", (*end)["events"].dump(), events.size()));
      if (frames < lastFrame) return fail("the end line comes before the last event's frame");
      ended = true;
      continue;
    }
    if (!j.is_array() || j.size() != 5 || !j[0].is_number_integer() || !j[1].is_string() || !j[2].is_number_integer() ||
        !j[3].is_number() || !j[4].is_number())
      return fail("an event is [frame, \"Kind\", id, x, y]");
    InputEvent e;
    e.frame = j[0].get<int64_t>();
    if (!KindFromName(j[1].get<std::string>(), e.kind)) return fail("unknown event kind " + j[1].dump());
    // The range is checked in 64 bits, before the narrowing to int could change the value.
    int64_t id = j[2].get<int64_t>();
    if (id < -1'000'000 || id > 1'000'000) return fail("event id out of range");
    e.id = static_cast<int>(id);
    double x = j[3].get<double>(), y = j[4].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e7 || std::fabs(y) > 1e7)
      return fail("event position out of range");
    e.value = Vector2(static_cast<float>(x), static_cast<float>(y));
    // Equal frames are allowed, as one frame can hold several events: 5, 5, 7 passes and 5, 4
    // fails.
    if (e.frame < 0 || e.frame < lastFrame) return fail("event frames go backwards");
    lastFrame = e.frame;
    if (events.size() >= kMaxEvents) return fail(fmt::format("more than {} events", kMaxEvents));
    events.push_back(e);
  }
  // Only zero-length text gets here with no lines; a file of blank lines is reported as truncated
  // below.
  if (line == 0) {
    error = "empty file: not a replay";
    return false;
  }
  if (!ended) {
    error = "truncated: no end line (the recording run did not finish)";
    return false;
  }
  return true;
}

// Closing here writes no end line, so Parse rejects a recording that was abandoned before Close.
ReplayWriter::~ReplayWriter() {
  if (file_) std::fclose(file_);
}

bool ReplayWriter::Open(const std::string& path, const std::string& version, const Json& meta, std::string& error) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = std::strerror(errno);
    return false;
  }
  Json header = {{"replay", kMagic}, {"format", Replay::kFormat}, {"version", version}, {"meta", meta}};
  // Compact output keeps the header on one line, as Parse needs, and invalid UTF-8 is replaced
  // where dump would otherwise throw.
  std::string h = header.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // Assigning also clears a failure left from an earlier recording. A short header write still
  // lets Open succeed and shows up in Close.
  failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
  count_ = 0;
  return true;
}

void ReplayWriter::Add(const InputEvent& e) {
  if (!file_) return;
  std::string row = fmt::format("[{},\"{}\",{},{},{}]\n", e.frame, InputEventKindName(e.kind), e.id,
                                Json(e.value.x).dump(), Json(e.value.y).dump());
  if (std::fwrite(row.data(), 1, row.size(), file_) != row.size()) failed_ = true;
  ++count_;
}

void ReplayWriter::Flush() {
  if (file_ && std::fflush(file_) != 0) failed_ = true;
}

bool ReplayWriter::Close(int64_t frames) {
  if (!file_) return false;
  std::string end = fmt::format("{{\"end\":{{\"frames\":{},\"events\":{}}}}}\n", frames, count_);
  if (std::fwrite(end.data(), 1, end.size(), file_) != end.size()) failed_ = true;
  // Buffered data may reach the disk only now, so the result of fclose counts too.
  if (std::fclose(file_) != 0) failed_ = true;
  // Keeps the destructor from closing the file again and makes later calls to Add do nothing.
  file_ = nullptr;
  return !failed_;
}

}  // namespace engine
