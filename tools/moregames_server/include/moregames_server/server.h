// A small cross-promotion server for development and tests.
//
// Serves files from a folder (GET /app/json/moregamesandroid.json reads <root>/app/json/...),
// bound to 127.0.0.1 only, on a given or an ephemeral port. Paths are exact request paths without
// the query. Switches make one path misbehave the way a real server might:
//   fail      answer with a status code (e.g. 404, 500) and no body
//   slow      wait this many seconds before answering (interrupted by Stop)
//   malformed answer with text that is not a valid list document
//   huge      answer with a body of this many bytes, with or without a Content-Length
//   truncate  answer with only the first N bytes of the file
// In-memory files (SetFile) take precedence over the folder, so tests build their own catalogue.
// Thread-safe: switches may change while the server runs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace moregames_server {

class Server {
 public:
  explicit Server(std::string root = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and serves on a thread; returns the port or -1.
  int Start(int port = 0);
  void Stop();
  int port() const;
  // "http://127.0.0.1:<port>"
  std::string origin() const;

  void SetFile(const std::string& path, std::string bytes);
  void RemoveFile(const std::string& path);

  void SetFailure(const std::string& path, int status);
  void SetSlow(const std::string& path, double seconds);
  void SetMalformed(const std::string& path);
  void SetHuge(const std::string& path, size_t bytes, bool announceLength = true);
  void SetTruncated(const std::string& path, size_t keepBytes);
  void ClearSwitches();

  // Requests seen (paths without query), in arrival order.
  std::vector<std::string> requests() const;
  int HitCount(const std::string& path) const;
  // The most requests that were being answered at the same moment since the last ClearRequests.
  int maxConcurrent() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses "PATH=VALUE"; false when there is no '=' or the path is empty.
bool SplitSwitch(const std::string& arg, std::string& path, std::string& value);

}  // namespace moregames_server
