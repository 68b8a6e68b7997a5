// The preference store: integer, float and string values by key, kept in memory until saved.
//
// Rules:
// - One value per key; setting a key with another type replaces the old value. A getter asked
//   for a key that holds another type returns its default.
// - Save() writes the whole store crash-safely: "<file>.tmp" is written, flushed and fsync'ed,
//   renamed over the old file, and the folder is fsync'ed. A crash at any moment leaves either
//   the old or the new file, never a mix.
// - The file is "<dataDir>/prefs.json":
//     {"version": 1, "values": {"Game_roseCount": {"int": 12}, "volume": {"float": 0.5},
//                               "loadedImgTime": {"string": "20261222"}}}
//   An entry that does not match the schema (a wrong type, a bad key) is dropped with a log line
//   naming it; the other values load and a copy of the file is kept aside (LoadResult::Partial).
//   A file that cannot be read or whose whole shape is wrong (bad JSON, no version, too large,
//   not a regular file: a FIFO or link is refused without blocking) is kept aside as
//   "<file>.corrupt-<YYYYMMDD-HHMMSS-mmm>" (engine clock), the reason is logged, and the store
//   starts empty (every getter returns its default). A stray "<file>.tmp" left by a crash is
//   never read; it is removed at load (or the log says it could not be). The temporary file is
//   created exclusively (O_EXCL | O_NOFOLLOW): whatever was planted at its name is removed
//   first, never written through.
// - Limits (bad input is logged and ignored, never a crash): file <= kMaxFileBytes, keys
//   1..kMaxKeyBytes bytes, strings <= kMaxStringBytes, at most kMaxEntries keys; floats must be
//   finite. A Set that breaks a limit logs a warning and leaves the store unchanged.
// - The facade works on the store bound by PrefsSystem (module.h); with no system bound it
//   works on an in-memory store that Save() cannot write (it logs a warning and returns false).
// - With a writer (PrefsWriter, which PrefsSystem sets on desktop builds) Save() serialises the
//   store and returns; the file is written, just as crash-safely, on the writer's thread, a save
//   not yet begun being replaced by a newer one. Flush() waits for the disk. A write that fails
//   is logged and leaves the store dirty, so the next save (or the one at pause and quit) writes
//   it again.
// - Main thread only (the writer's thread touches nothing but the text it was handed).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// Writes saves of a store on a thread of its own, newest first: a save handed over while another
// is being written replaces any that has not begun. Destroying it writes what is pending first.
class PrefsWriter {
 public:
  PrefsWriter();
  ~PrefsWriter();
  PrefsWriter(const PrefsWriter&) = delete;
  PrefsWriter& operator=(const PrefsWriter&) = delete;
  void Submit(std::string path, std::string text);
  // Waits until nothing is pending or being written; false when the last write failed.
  bool Wait();
  // The last write failed (until a later one succeeds).
  bool failed() const { return failed_.load(); }

 private:
  void Run();
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<std::pair<std::string, std::string>> pending_;  // (path, text)
  bool busy_ = false, stop_ = false;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// A store with its file. Usable on its own (tools, tests); the game uses the Prefs facade.
class PrefsStore {
 public:
  static constexpr size_t kMaxFileBytes = 4u << 20;
  static constexpr size_t kMaxKeyBytes = 256;
  static constexpr size_t kMaxStringBytes = 64u << 10;
  static constexpr size_t kMaxEntries = 10000;
  static constexpr int kVersion = 1;

  using Value = std::variant<int, float, std::string>;

  enum class LoadResult {
    Loaded,      // the file was read
    Missing,     // no file yet: empty store
    Partial,     // some entries were bad: they were dropped (logged by name), the rest loaded, and a
                 // copy of the whole file kept aside
    KeptAside,   // bad or unreadable file moved aside: empty store
    Failed       // bad file that could not be moved aside either: empty store
  };

  PrefsStore() = default;
  // A store bound to `path` (not loaded yet).
  explicit PrefsStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  void setPath(std::string path) { path_ = std::move(path); }

  // Replaces the contents with the file's. See the header comment for bad files.
  LoadResult Load();
  // Writes the whole store crash-safely; false (logged) when it could not, the old file intact.
  // With a writer: hands a snapshot to it and returns (false only for a store too large).
  bool Save();
  // Saves go through `writer` (owned by the caller, alive while set); null: Save writes itself.
  void setWriter(PrefsWriter* writer) { writer_ = writer; }
  // Waits until the saves handed to the writer are on disk; false when the last one failed.
  bool Flush() { return writer_ ? writer_->Wait() : true; }
  // Changed since the last Load or successful Save (a save whose background write failed counts
  // as not made).
  bool dirty() const { return dirty_ || (writer_ && writer_->failed()); }
  // Where the last bad file was moved (empty if none).
  const std::string& keptAsidePath() const { return keptAside_; }

  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view def = {}) const;
  bool SetInt(std::string_view key, int value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  size_t size() const { return values_.size(); }

  // The file text for the current contents, and the parser for it (false and a reason on bad
  // input; `out` is untouched then).
  std::string Serialize() const;
  // With `dropped`, bad entries are skipped and described there instead of failing the text.
  static bool Parse(std::string_view text, std::map<std::string, Value, std::less<>>& out, std::string& reason,
                    std::vector<std::string>* dropped = nullptr);

 private:
  bool CheckKey(std::string_view key, const char* op) const;
  bool Put(std::string_view key, Value v);

  std::string path_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  std::string keptAside_;
  PrefsWriter* writer_ = nullptr;
};

// The facade the game uses.
class Prefs {
 public:
  static int GetInt(std::string_view key, int def = 0);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float def = 0.0f);
  static void SetFloat(std::string_view key, float value);
  static std::string GetString(std::string_view key, std::string_view def = {});
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Writes the store to disk now (with PrefsSystem's writer: starts writing it); false (logged)
  // when it could not.
  static bool Save();

  // The store the facade works on; PrefsSystem binds its own. Null restores the in-memory one.
  static void Bind(PrefsStore* store);
  static PrefsStore& store();
};

}  // namespace engine
