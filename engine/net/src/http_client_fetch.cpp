// HttpClient in the browser: the same interface and limits as the libcurl transport, over
// emscripten's fetch (the browser's XMLHttpRequest). Everything runs on the main thread: the
// browser does the transfer in the background and calls back between frames; finished requests
// still go through the poster, so callbacks run where they run on the desktop.
//
// Limits, as on the desktop: only http:// and https:// addresses (the final address after
// redirects is checked again); a body larger than maxBodyBytes is refused as soon as the
// announced length or the received bytes pass it (TooLarge); the whole-transfer timeout
// (the browser has no separate connect timeout: the shorter of the two bounds the transfer
// until the first bytes arrive, the whole timeout after); at most maxConnectionsPerHost
// requests to one host and maxConnections in all, the rest queue. The browser follows
// redirects itself and caps them at 20, only to http and https.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/core/log.h"
#include "engine/net/http.h"
#include "http_rules.h"

namespace engine::net {

namespace {

struct Transfer {
  RequestId id = 0;
  std::string url;
  std::string host;
  HttpOptions options;
  HttpCallback callback;
  HttpClient::WorkerStep workerStep;
  emscripten_fetch_t* fetch = nullptr;
  bool tooLarge = false;
  void* owner = nullptr;  // the HttpClient::Impl that started it
};

std::string HostOf(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

struct HttpClient::Impl {
  Poster poster;
  Config config;
  std::mutex mutex;  // the interface may be called from any thread; the browser calls back on this one
  uint64_t nextId = 1;
  std::unordered_set<RequestId> live;  // started, not yet delivered, not cancelled
  std::deque<std::unique_ptr<Transfer>> waiting;
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> running;
  std::unordered_map<std::string, int> perHost;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void Deliver(RequestId id, HttpCallback callback, HttpResponse response) {
    std::weak_ptr<bool> weak = alive;
    poster([this, weak, id, cb = std::move(callback), r = std::move(response)]() mutable {
      if (weak.expired()) return;
      {
        std::lock_guard lock(mutex);
        if (live.erase(id) == 0) return;
      }
      if (cb) cb(r);
    });
  }

  // Starts queued requests while the connection limits allow. Called with the mutex held.
  void Pump() {
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (static_cast<int>(running.size()) >= std::max(1, config.maxConnections)) break;
      Transfer& t = **it;
      if (perHost[t.host] >= std::max(1, config.maxConnectionsPerHost)) {
        ++it;
        continue;
      }
      std::unique_ptr<Transfer> owned = std::move(*it);
      it = waiting.erase(it);
      Start(std::move(owned));
    }
  }

  void Start(std::unique_ptr<Transfer> t) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(t->options.timeoutSeconds, 0.001) * 1000.0);
    attr.userData = t.get();
    attr.onsuccess = &OnDone;
    attr.onerror = &OnDone;
    attr.onprogress = &OnProgress;
    t->owner = this;
    perHost[t->host]++;
    Transfer* raw = t.get();
    running.emplace(t->id, std::move(t));
    raw->fetch = emscripten_fetch(&attr, raw->url.c_str());
  }

  // Stops a transfer without a callback: the fetch forgets its request first, so the error
  // handler that closing a running fetch calls finds nothing to do.
  static void Abort(emscripten_fetch_t* f) {
    if (!f) return;
    f->userData = nullptr;
    emscripten_fetch_close(f);
  }

  void Finish(Transfer* raw, emscripten_fetch_t* f) {
    std::unique_ptr<Transfer> t = std::move(running[raw->id]);
    running.erase(raw->id);
    perHost[t->host]--;
    HttpResponse r;
    r.url = t->url;
    r.status = f->status;
    if (t->tooLarge || f->numBytes > t->options.maxBodyBytes) {
      r.error = HttpError::TooLarge;
      r.errorText = "body larger than " + std::to_string(t->options.maxBodyBytes) + " bytes";
    } else if (f->readyState < 4) {
      r.error = HttpError::Timeout;
      r.errorText = "no complete answer within " + std::to_string(t->options.timeoutSeconds) + " s";
    } else if (f->status == 0) {
      r.error = HttpError::Network;
      r.errorText = f->statusText[0] ? f->statusText : "no answer";
    } else {
      r.body.assign(f->data ? f->data : "", static_cast<size_t>(f->numBytes));
      if (f->status < 200 || f->status > 299) {
        r.error = HttpError::Status;
        r.errorText = "HTTP status " + std::to_string(f->status);
      }
    }
    t->fetch = nullptr;
    Abort(f);
    if (t->workerStep) t->workerStep(r);
    Deliver(t->id, std::move(t->callback), std::move(r));
    Pump();
  }

  static void OnDone(emscripten_fetch_t* f) {
    auto* t = static_cast<Transfer*>(f->userData);
    if (!t) return;  // being aborted
    auto* self = static_cast<Impl*>(t->owner);
    std::lock_guard lock(self->mutex);
    self->Finish(t, f);
  }

  static void OnProgress(emscripten_fetch_t* f) {
    auto* t = static_cast<Transfer*>(f->userData);
    if (!t) return;
    auto* self = static_cast<Impl*>(t->owner);
    std::lock_guard lock(self->mutex);
    uint64_t max = t->options.maxBodyBytes;
    if (f->totalBytes > max || f->dataOffset + f->numBytes > max) {
      t->tooLarge = true;
      self->Finish(t, f);  // closing the fetch aborts the transfer
    }
  }

  void CloseAll() {
    for (auto& [id, t] : running) Abort(t->fetch);
    running.clear();
    waiting.clear();
    live.clear();
  }
};

HttpClient::HttpClient(Poster poster) : HttpClient(std::move(poster), Config{}) {}

HttpClient::HttpClient(Poster poster, Config config) : impl_(std::make_unique<Impl>()) {
  impl_->poster = std::move(poster);
  impl_->config = config;
}

HttpClient::~HttpClient() {
  std::lock_guard lock(impl_->mutex);
  impl_->alive.reset();
  impl_->CloseAll();
}

RequestId HttpClient::Get(std::string url, const HttpOptions& options, HttpCallback callback) {
  return Get(std::move(url), options, std::move(callback), {});
}

RequestId HttpClient::Get(std::string url, const HttpOptions& options, HttpCallback callback, WorkerStep workerStep) {
  std::lock_guard lock(impl_->mutex);
  RequestId id = impl_->nextId++;
  impl_->live.insert(id);
  if (!IsAllowedUrl(url)) {
    impl_->Deliver(id, std::move(callback), detail::RefusedUrlResponse(std::move(url)));
    return id;
  }
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->host = HostOf(url);
  t->url = std::move(url);
  t->options = options;
  t->callback = std::move(callback);
  t->workerStep = std::move(workerStep);
  impl_->waiting.push_back(std::move(t));
  impl_->Pump();
  return id;
}

void HttpClient::Cancel(RequestId id) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->live.erase(id) == 0) return;
  auto it = impl_->running.find(id);
  if (it != impl_->running.end()) {
    Impl::Abort(it->second->fetch);
    impl_->perHost[it->second->host]--;
    impl_->running.erase(it);
    impl_->Pump();
    return;
  }
  impl_->waiting.erase(std::remove_if(impl_->waiting.begin(), impl_->waiting.end(),
                                      [id](const std::unique_ptr<Transfer>& t) { return t->id == id; }),
                       impl_->waiting.end());
}

size_t HttpClient::activeCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live.size();
}

}  // namespace engine::net
