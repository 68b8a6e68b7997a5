// The development cross-promotion server (see server.h).
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "moregames_server/server.h"

namespace moregames_server {

namespace {
// Answers GET requests from in-memory files or a root folder, bending the reply for paths that
// have a Switch. An httplib worker enters Handle, which counts the request, and Answer then logs
// it, copies its Switch and picks the reply. One mutex guards the files, switches, log, counters
// and stopping flag shared by the workers and the public methods. Start binds, launches the
// listening thread and waits until it runs; Stop wakes delayed requests before it joins that
// thread.
struct Switch {
  int failStatus = 0;
  double slowSeconds = 0;
  bool malformed = false;
  size_t hugeBytes = 0;
  bool hugeAnnounce = true;
  bool truncate = false;
  size_t keepBytes = 0;
};

std::string ContentType(const std::string& path) {
  auto ends = [&](const char* ext) {
    std::string e = ext;
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  return "application/octet-stream";
}

// A request path maps into the root only when no segment is empty, "." or "..".
bool SafeRelative(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::stringstream ss(path.substr(1));
  std::string seg;
  while (std::getline(ss, seg, '/'))
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string::npos) return false;
  // getline yields no empty segment after a final '/', so "/app/" and "/" get through the loop and
  // are turned down here.
  return path.back() != '/';
}
}  // namespace

struct Server::Impl {
  std::string root;
  httplib::Server http;
  std::thread thread;
  int port = -1;
  mutable std::mutex mutex;
  // Used with mutex and stopping; it lets Stop cut short the waits in Answer.
  std::condition_variable stopSignal;
  bool stopping = false;
  std::map<std::string, std::string> files;
  std::map<std::string, Switch> switches;
  std::vector<std::string> log;
  int inFlight = 0;
  int maxInFlight = 0;

  // The lock covers only the lookup and copy of an in-memory file, so disk reads do not hold up
  // other requests. With an empty root only in-memory files can be found.
  bool ReadFile(const std::string& path, std::string& out) {
    {
      std::lock_guard lock(mutex);
      auto it = files.find(path);
      if (it != files.end()) {
        out = it->second;
        return true;
      }
    }
    if (root.empty() || !SafeRelative(path)) return false;
    std::ifstream in(root + path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      // Counts this request before taking the maximum, so a single request gives 1. The slow wait
      // happens inside Answer, so delayed requests overlap in this count.
      maxInFlight = std::max(maxInFlight, ++inFlight);
    }
    Answer(req, res);
    std::lock_guard lock(mutex);
    --inFlight;
  }

  // The order of the tests sets which switch wins: the delay comes first and combines with the
  // others, then failure, malformed, huge, and last the file with optional truncation.
  void Answer(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    Switch sw;
    {
      std::lock_guard lock(mutex);
      // Logged before any delay or failure, so HitCount sees a request that is still waiting and
      // one that ends in 404.
      log.push_back(path);
      auto it = switches.find(path);
      // A copy lets the rest run without the lock; a switch changed during the delay affects later
      // requests only.
      if (it != switches.end()) sw = it->second;
    }
    if (sw.slowSeconds > 0) {
      std::unique_lock lock(mutex);
      // wait_for releases the mutex while it sleeps, so other requests and setters go on. The
      // predicate ignores spurious wakeups and returns at once if Stop has already set stopping.
      // After an early wakeup the request still gets its normal answer.
      stopSignal.wait_for(lock, std::chrono::duration<double>(sw.slowSeconds), [&] { return stopping; });
    }
    if (sw.failStatus) {
      res.status = sw.failStatus;
      return;
    }
    if (sw.malformed) {
      res.set_content("{\"updateTime\": 7, \"list\": [{\"appid\": \"x\", \"packageName\": ", "application/json");
      return;
    }
    if (sw.hugeBytes) {
      size_t total = sw.hugeBytes;
      // The providers run after Answer has returned, so they share ownership of the block. Reusing
      // 64 KiB keeps memory use small whatever the total.
      auto chunk = std::make_shared<std::string>(64 * 1024, 'x');
      if (sw.hugeAnnounce) {
        res.set_content_provider(total, ContentType(path), [chunk](size_t offset, size_t length, httplib::DataSink& sink) {
          // httplib calls again with a new offset until total bytes are written. For 100000 bytes
          // the calls write 65536 and then 34464.
          sink.write(chunk->data(), std::min(length, chunk->size()));
          return true;
        });
      } else {
        // A chunked provider is not told how much remains, so the count must survive between
        // calls; done() ends the body once total is reached.
        auto sent = std::make_shared<size_t>(0);
        res.set_chunked_content_provider(ContentType(path), [chunk, sent, total](size_t, httplib::DataSink& sink) {
          if (*sent >= total) {
            sink.done();
            return true;
          }
          size_t n = std::min(chunk->size(), total - *sent);
          *sent += n;
          return sink.write(chunk->data(), n);
        });
      }
      return;
    }
    std::string body;
    if (!ReadFile(path, body)) {
      res.status = 404;
      return;
    }
    // The min matters because resize would pad a shorter body with zero bytes: a 10-byte file with
    // keepBytes 50 stays at 10, and with 4 becomes 4. The length sent is that of the cut body, so
    // the client sees a complete, shorter reply.
    if (sw.truncate) body.resize(std::min(body.size(), sw.keepBytes));
    res.set_content(body, ContentType(path));
  }
};

Server::Server(std::string root) : impl_(std::make_unique<Impl>()) {
  // Request paths begin with '/', so trailing slashes are dropped before joining: "data//" becomes
  // "data". A lone "/" is kept.
  impl_->root = std::move(root);
  while (impl_->root.size() > 1 && impl_->root.back() == '/') impl_->root.pop_back();
  // Short keep-alive so idle connections do not hold server threads long.
  impl_->http.set_keep_alive_timeout(1);
  // httplib takes ownership of the pool. A delayed request occupies one of the 16 workers for its
  // whole wait.
  impl_->http.new_task_queue = [] { return new httplib::ThreadPool(16); };
  impl_->http.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
}

Server::~Server() { Stop(); }

int Server::Start(int port) {
  // A second Start while running keeps the current port and ignores the argument.
  if (impl_->port > 0) return impl_->port;
  {
    std::lock_guard lock(impl_->mutex);
    // Reset so that slow switches wait again after an earlier Stop.
    impl_->stopping = false;
  }
  int bound = port > 0 ? (impl_->http.bind_to_port("127.0.0.1", port) ? port : -1)
                       : impl_->http.bind_to_any_port("127.0.0.1");
  if (bound <= 0) return -1;
  impl_->port = bound;
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
  // Stop() before the accept loop runs would be lost (httplib ignores it), so wait for the loop.
  while (!impl_->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

// Does nothing when not started or already stopped, so the destructor can call it after an
// explicit Stop.
void Server::Stop() {
  if (impl_->port <= 0) return;
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so a worker cannot test the predicate, miss the notify and then sleep
    // its full delay, which would hold up the join below.
    impl_->stopping = true;
  }
  impl_->stopSignal.notify_all();
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->port = -1;
}

int Server::port() const { return impl_->port; }
std::string Server::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void Server::SetFile(const std::string& path, std::string bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->files[path] = std::move(bytes);
}
void Server::RemoveFile(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->files.erase(path);
}
void Server::SetFailure(const std::string& path, int status) {
  std::lock_guard lock(impl_->mutex);
  // operator[] creates the entry when needed and leaves its other fields alone, so a path can be
  // both slow and failing. Status 0 turns the failure off.
  impl_->switches[path].failStatus = status;
}
void Server::SetSlow(const std::string& path, double seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->switches[path].slowSeconds = seconds;
}
void Server::SetMalformed(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->switches[path].malformed = true;
}
void Server::SetHuge(const std::string& path, size_t bytes, bool announceLength) {
  std::lock_guard lock(impl_->mutex);
  impl_->switches[path].hugeBytes = bytes;
  impl_->switches[path].hugeAnnounce = announceLength;
}
void Server::SetTruncated(const std::string& path, size_t keepBytes) {
  std::lock_guard lock(impl_->mutex);
  // A separate flag lets keepBytes 0 mean an empty body rather than no truncation.
  impl_->switches[path].truncate = true;
  impl_->switches[path].keepBytes = keepBytes;
}
void Server::ClearSwitches() {
  std::lock_guard lock(impl_->mutex);
  impl_->switches.clear();
}

std::vector<std::string> Server::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}
int Server::HitCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(std::count(impl_->log.begin(), impl_->log.end(), path));
}
int Server::maxConcurrent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->maxInFlight;
}
void Server::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  // Requests still running count towards the new period: with 3 in flight the maximum restarts at
  // 3, not 0.
  impl_->maxInFlight = impl_->inFlight;
}

bool SplitSwitch(const std::string& arg, std::string& path, std::string& value) {
  // Splits at the last '=', so a path may contain one: "/a=b=404" gives "/a=b" and "404". An empty
  // value is accepted here, and the outputs stay untouched on failure.
  auto eq = arg.rfind('=');
  if (eq == std::string::npos || eq == 0) return false;
  path = arg.substr(0, eq);
  value = arg.substr(eq + 1);
  return true;
}

}  // namespace moregames_server
