// The preference store: values in memory, the JSON file, the crash-safe save.
#include "engine/prefs/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "durable_folder.h"
#include "engine/core/engine.h"
#include "engine/core/clock.h"
#include "engine/core/file_read.h"
#include "engine/core/json_limits.h"
#include "engine/core/log.h"

namespace engine {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// Writes all of `data` to `fd`, retrying short writes and interruptions.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads the whole file unless it is larger than `limit`. Non-blocking, so a FIFO or device in
// place of the file never stalls start-up (refused as "not a regular file"); a link is not
// followed: the store is a plain file.
bool ReadFile(const std::string& path, size_t limit, std::string& out, std::string& reason, bool& missing) {
  return ReadRegularFile(path, limit, out, reason, &missing, LinkPolicy::Refuse);
}

// "20261222-221500-123" from the engine clock (UTC, so names sort by time).
std::string CorruptStamp() {
  int64_t ms = Clock::NowMs();
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm tm {};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}-{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
}

// Removes whatever sits at `path` (file, link, FIFO or folder tree) without following links.
// False, with the reason, when something is still there.
bool RemoveEntry(const std::string& path, std::string& reason) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return true;
  if (fs::is_directory(st)) fs::remove_all(path, ec);
  else fs::remove(path, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  return true;
}

// Copies the bytes of `from` to a new file `to` (never replacing one). Used to keep a file aside
// while its good values stay in use.
bool CopyAside(const std::string& from, const std::string& to, std::string& reason) {
  std::string text, why;
  bool missing = false;
  if (!ReadFile(from, SIZE_MAX, text, why, missing)) {
    reason = why;
    return false;
  }
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = ErrnoText();
    return false;
  }
  bool ok = WriteAll(fd, text.data(), text.size());
  if (!ok) reason = ErrnoText();
  ::close(fd);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
bool PrefsStore::Parse(std::string_view text, std::map<std::string, Value, std::less<>>& out, std::string& reason,
                       std::vector<std::string>* dropped) {
  if (text.size() > kMaxFileBytes) {
    reason = "too large";
    return false;
  }
  if (!JsonDepthWithin(text, reason)) return false;
  json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    reason = text.empty() ? "empty file" : "not valid JSON";
    return false;
  }
  if (!doc.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  auto ver = doc.find("version");
  if (ver == doc.end() || !ver->is_number_integer()) {
    reason = "no integer \"version\"";
    return false;
  }
  if (ver->get<int64_t>() != kVersion) {
    reason = fmt::format("version {} (expected {})", ver->dump(), kVersion);
    return false;
  }
  auto vals = doc.find("values");
  if (vals == doc.end() || !vals->is_object()) {
    reason = "no \"values\" object";
    return false;
  }
  if (vals->size() > kMaxEntries) {
    reason = fmt::format("{} keys, more than the limit of {}", vals->size(), kMaxEntries);
    return false;
  }
  // A bad entry is dropped (and named in `dropped`) while the good ones are kept; without a
  // `dropped` list the first bad entry fails the whole text.
  std::map<std::string, Value, std::less<>> parsed;
  auto keepGoing = [&](std::string what) {
    if (!dropped) {
      reason = std::move(what);
      return false;
    }
    dropped->push_back(std::move(what));
    return true;
  };
  for (auto it = vals->begin(); it != vals->end(); ++it) {
    const std::string& key = it.key();
    if (key.empty() || key.size() > kMaxKeyBytes) {
      if (!keepGoing(fmt::format("a key of {} bytes (allowed 1..{})", key.size(), kMaxKeyBytes))) return false;
      continue;
    }
    const json& entry = it.value();
    if (!entry.is_object() || entry.size() != 1) {
      if (!keepGoing(fmt::format("key \"{}\": expected one of {{\"int\": n}}, {{\"float\": x}}, {{\"string\": s}}", key))) return false;
      continue;
    }
    const std::string& type = entry.begin().key();
    const json& v = entry.begin().value();
    if (type == "int") {
      if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT32_MAX)) ||
          (!v.is_number_unsigned() && (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX))) {
        if (!keepGoing(fmt::format("key \"{}\": \"int\" is not a 32-bit integer", key))) return false;
        continue;
      }
      parsed.emplace(key, static_cast<int>(v.get<int64_t>()));
    } else if (type == "float") {
      if (!v.is_number()) {
        if (!keepGoing(fmt::format("key \"{}\": \"float\" is not a number", key))) return false;
        continue;
      }
      double d = v.get<double>();
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        if (!keepGoing(fmt::format("key \"{}\": \"float\" out of range", key))) return false;
        continue;
      }
      parsed.emplace(key, static_cast<float>(d));
    } else if (type == "string") {
      if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxStringBytes) {
        if (!keepGoing(fmt::format("key \"{}\": \"string\" is not a string of at most {} bytes", key, kMaxStringBytes))) return false;
        continue;
      }
      parsed.emplace(key, v.get<std::string>());
    } else {
      if (!keepGoing(fmt::format("key \"{}\": unknown type \"{}\"", key, type))) return false;
      continue;
    }
  }
  out = std::move(parsed);
  return true;
}

std::string PrefsStore::Serialize() const {
  json vals = json::object();
  for (const auto& [key, v] : values_) {
    if (auto* i = std::get_if<int>(&v)) vals[key] = {{"int", *i}};
    else if (auto* f = std::get_if<float>(&v)) vals[key] = {{"float", *f}};
    else vals[key] = {{"string", std::get<std::string>(v)}};
  }
  json doc = {{"version", kVersion}, {"values", std::move(vals)}};
  // Replace invalid UTF-8 instead of throwing: a string value is arbitrary bytes from the game.
  return doc.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

PrefsStore::LoadResult PrefsStore::Load() {
  values_.clear();
  dirty_ = false;
  keptAside_.clear();
  if (path_.empty()) return LoadResult::Missing;

  // A crash during Save can leave the temporary file; the real file is still the last good one.
  std::string tmp = path_ + ".tmp";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(tmp, ec))) {
    std::string why;
    if (RemoveEntry(tmp, why)) Log::Info("Prefs: removed {} left by an interrupted save", tmp);
    else Log::Error("Prefs: {} is in the way and cannot be removed ({}); saving will fail until it is gone", tmp, why);
  }

  std::string text, reason;
  bool missing = false;
  if (ReadFile(path_, kMaxFileBytes, text, reason, missing)) {
    std::map<std::string, Value, std::less<>> parsed;
    std::vector<std::string> dropped;
    if (Parse(text, parsed, reason, &dropped)) {
      values_ = std::move(parsed);
      if (dropped.empty()) return LoadResult::Loaded;
      // Some entries are bad: keep the good ones, and a copy of the whole file for inspection.
      std::string aside = path_ + ".corrupt-" + CorruptStamp();
      for (int n = 1; fs::exists(fs::symlink_status(aside, ec)) && n < 1000; ++n)
        aside = path_ + ".corrupt-" + CorruptStamp() + "-" + std::to_string(n);
      std::string why;
      if (CopyAside(path_, aside, why)) keptAside_ = aside;
      std::string names;
      for (const std::string& d : dropped) names += (names.empty() ? "" : "; ") + d;
      Log::Error("Prefs: {}: dropped {} bad entr{} ({}); kept the other {} value{}; {}", path_, dropped.size(),
                 dropped.size() == 1 ? "y" : "ies", names, values_.size(), values_.size() == 1 ? "" : "s",
                 keptAside_.empty() ? "the file could not be copied aside (" + why + ")"
                                    : "a copy of the file is kept as " + keptAside_);
      return LoadResult::Partial;
    }
  } else if (missing) {
    return LoadResult::Missing;
  }

  // Bad or unreadable: keep it for inspection under a name that is never read, start empty.
  std::string aside = path_ + ".corrupt-" + CorruptStamp();
  for (int n = 1; fs::exists(fs::symlink_status(aside, ec)) && n < 1000; ++n) aside = path_ + ".corrupt-" + CorruptStamp() + "-" + std::to_string(n);
  if (::rename(path_.c_str(), aside.c_str()) != 0) {
    Log::Error("Prefs: {} is unusable ({}) and could not be moved aside ({}); starting from defaults", path_, reason,
               ErrnoText());
    return LoadResult::Failed;
  }
  keptAside_ = aside;
  Log::Error("Prefs: {} is unusable ({}); kept aside as {}; starting from defaults", path_, reason, aside);
  return LoadResult::KeptAside;
}

namespace {
// The crash-safe write of a whole store's text to `path`; logs and returns false on failure.
bool WriteStoreFile(const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::path dir = fs::path(path).parent_path();
  if (!dir.empty()) fs::create_directories(dir, ec);

  // Temporary file, flushed to the disk, then renamed over the old one: the rename is atomic,
  // so a crash leaves either the old file or the new one. The folder is synced so the rename
  // itself survives a power cut.
  // The temporary file is created exclusively and never through a link: whatever was planted
  // at its name (a link, a FIFO, a folder, a stale file) is removed first, never written through.
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    std::string why;
    if (!RemoveEntry(tmp, why)) {
      Log::Error("Prefs: not saved: {} is in the way and cannot be removed: {}", tmp, why);
      return false;
    }
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    Log::Error("Prefs: not saved: cannot create {}: {}", tmp, ErrnoText());
    return false;
  }
  bool ok = WriteAll(fd, text.data(), text.size());
  std::string err = ok ? "" : "write failed: " + ErrnoText();
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = "fsync failed: " + ErrnoText();
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = "close failed: " + ErrnoText();
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = "rename failed: " + ErrnoText();
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    Log::Error("Prefs: not saved to {}: {}", path, err);
    return false;
  }
  prefsdetail::MakeFolderDurable(path);
  return true;
}
}  // namespace

bool PrefsStore::Save() {
  if (path_.empty()) {
    Log::Warning("Prefs: no file bound (no PrefsSystem); the values stay in memory only");
    return false;
  }
  std::string text = Serialize();
  if (text.size() > kMaxFileBytes) {
    Log::Error("Prefs: not saved: the store would take {} bytes, more than the limit of {}", text.size(), kMaxFileBytes);
    return false;
  }
  if (writer_) {
    writer_->Submit(path_, std::move(text));
    dirty_ = false;
    return true;
  }
  if (!WriteStoreFile(path_, text)) return false;
  dirty_ = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
PrefsWriter::PrefsWriter() : thread_([this] { Run(); }) {}

PrefsWriter::~PrefsWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();  // writes what is pending first
}

void PrefsWriter::Submit(std::string path, std::string text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.emplace(std::move(path), std::move(text));
  }
  wake_.notify_one();
}

bool PrefsWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !pending_ && !busy_; });
  return !failed_.load();
}

void PrefsWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) break;  // stopping with nothing left
    auto job = std::move(*pending_);
    pending_.reset();
    busy_ = true;
    lock.unlock();
    const bool ok = WriteStoreFile(job.first, job.second);
    lock.lock();
    failed_ = !ok;
    busy_ = false;
    if (!pending_) idle_.notify_all();
  }
  idle_.notify_all();
}

// ---------------------------------------------------------------------------------------------
bool PrefsStore::CheckKey(std::string_view key, const char* op) const {
  if (key.empty() || key.size() > kMaxKeyBytes) {
    Log::Warning("Prefs: {} ignored: key of {} bytes (allowed 1..{})", op, key.size(), kMaxKeyBytes);
    return false;
  }
  return true;
}

bool PrefsStore::Put(std::string_view key, Value v) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    if (values_.size() >= kMaxEntries) {
      Log::Warning("Prefs: \"{}\" not stored: the store already holds the limit of {} keys", key, kMaxEntries);
      return false;
    }
    values_.emplace(std::string(key), std::move(v));
    dirty_ = true;
  } else if (it->second != v) {
    it->second = std::move(v);
    dirty_ = true;
  }
  return true;
}

int PrefsStore::GetInt(std::string_view key, int def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  auto* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

float PrefsStore::GetFloat(std::string_view key, float def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  auto* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(def);
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(def);
}

bool PrefsStore::SetInt(std::string_view key, int value) {
  return CheckKey(key, "SetInt") && Put(key, value);
}

bool PrefsStore::SetFloat(std::string_view key, float value) {
  if (!CheckKey(key, "SetFloat")) return false;
  if (!std::isfinite(value)) {
    Log::Warning("Prefs: SetFloat(\"{}\") ignored: the value is not finite", key);
    return false;
  }
  return Put(key, value);
}

bool PrefsStore::SetString(std::string_view key, std::string_view value) {
  if (!CheckKey(key, "SetString")) return false;
  if (value.size() > kMaxStringBytes) {
    Log::Warning("Prefs: SetString(\"{}\") ignored: {} bytes, more than the limit of {}", key, value.size(),
                 kMaxStringBytes);
    return false;
  }
  return Put(key, std::string(value));
}

bool PrefsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void PrefsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void PrefsStore::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

// ---------------------------------------------------------------------------------------------
namespace {
// Per engine: the store its PrefsSystem bound, else one kept in memory.
struct PrefsBinding {
  PrefsStore* bound = nullptr;
  PrefsStore memory;
};
}  // namespace

void Prefs::Bind(PrefsStore* store) {
  if (PrefsBinding* b = Engine::CurrentContext<PrefsBinding>()) b->bound = store;
}
PrefsStore& Prefs::store() {
  PrefsBinding* b = Engine::CurrentContext<PrefsBinding>();
  if (!b) {
    static thread_local PrefsStore detached;  // no engine: a throwaway of this thread, never saved
    return detached;
  }
  return b->bound ? *b->bound : b->memory;
}

int Prefs::GetInt(std::string_view key, int def) { return store().GetInt(key, def); }
void Prefs::SetInt(std::string_view key, int value) { store().SetInt(key, value); }
float Prefs::GetFloat(std::string_view key, float def) { return store().GetFloat(key, def); }
void Prefs::SetFloat(std::string_view key, float value) { store().SetFloat(key, value); }
std::string Prefs::GetString(std::string_view key, std::string_view def) { return store().GetString(key, def); }
void Prefs::SetString(std::string_view key, std::string_view value) { store().SetString(key, value); }
bool Prefs::HasKey(std::string_view key) { return store().HasKey(key); }
void Prefs::DeleteKey(std::string_view key) { store().DeleteKey(key); }
void Prefs::DeleteAll() { store().DeleteAll(); }
bool Prefs::Save() { return store().Save(); }

}  // namespace engine
