// HttpClient: libcurl's multi interface on one worker thread.
//
// The worker owns every CURL handle. The main thread talks to it through `Shared` under a mutex:
// new requests and cancellations go in, and curl_multi_wakeup interrupts the worker's poll.
// A finished request is posted as a closure that first asks `Shared` whether the request is still
// wanted (not cancelled, client not destroyed); only then does the callback run. `Shared` is
// reference-counted so a closure that outlives the client still finds it.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/net/http.h"
#include "http_rules.h"

namespace engine::net {

namespace {

// curl_global_init must run before the first handle exists; call_once keeps several clients, even
// ones built on different threads, from running it twice.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on the heap for the whole transfer because curl holds raw pointers to the object and its
// errorBuffer; moving the unique_ptr between containers leaves those addresses unchanged.
struct Transfer {
  RequestId id = 0;
  std::string url;
  HttpOptions options;
  HttpCallback callback;
  HttpClient::WorkerStep workerStep;
  CURL* easy = nullptr;
  std::string body;
  bool tooLarge = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Catches bodies whose length was not announced. With a limit of 100 and 90 bytes held, a chunk of
// 20 makes 110 and aborts; a body of exactly 100 passes.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > t->options.maxBodyBytes) {
    // Finish reads this flag to report TooLarge; the curl code alone would map to Network.
    t->tooLarge = true;
    return 0;  // makes curl abort the transfer with CURLE_WRITE_ERROR
  }
  t->body.append(data, n);
  return n;
}

}  // namespace

struct HttpClient::Impl {
  // State shared between the main thread, the worker and posted closures.
  struct Shared {
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<RequestId> cancels;
    // Decides whether a callback may still run: Get adds the id, and whichever of Claim, Cancel or
    // the destructor removes it first wins.
    std::unordered_set<RequestId> live;  // started, not yet delivered, not cancelled
    bool stopping = false;

    // True once for a request that is still wanted; removes it.
    bool Claim(RequestId id) {
      std::lock_guard lock(mutex);
      return live.erase(id) > 0;
    }
  };

  Poster poster;
  Config config;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::atomic<RequestId> nextId{1};
  CURLM* multi = nullptr;
  std::thread worker;
  // Worker-only.
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> running;

  // The closure captures only a weak reference to Shared, not this, so it may run after the client
  // is gone. Claim releases the mutex before the callback runs, so the callback can call Get or
  // Cancel without deadlocking.
  void Deliver(RequestId id, HttpCallback callback, HttpResponse response) {
    std::weak_ptr<Shared> weak = shared;
    poster([weak, id, cb = std::move(callback), r = std::move(response)]() mutable {
      auto s = weak.lock();
      if (!s || !s->Claim(id)) return;
      if (cb) cb(r);
    });
  }

  void Start(std::unique_ptr<Transfer> t) {
    CURL* e = curl_easy_init();
    if (!e) {
      HttpResponse r;
      r.url = t->url;
      r.error = HttpError::Network;
      r.errorText = "curl_easy_init failed";
      Deliver(t->id, std::move(t->callback), std::move(r));
      return;
    }
    t->easy = e;
    // Curl reads 0 as "use the default", which for the whole transfer means no limit, so values
    // are raised to at least 1 ms: 20 s gives 20000, 0 s gives 1.
    auto ms = [](double s) { return static_cast<long>(std::max(1.0, s * 1000.0)); };
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for timeouts, which is not safe in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms(t->options.timeoutSeconds));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms(t->options.connectTimeoutSeconds));
    // Refuses by announced length before the body is read; WriteBody covers the answers that
    // announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->options.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "runner-net/1");
    // The id travels inside the pointer value itself, so Finish can look the transfer up in
    // running without dereferencing anything.
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(t->id)));
    curl_multi_add_handle(multi, e);
    running.emplace(t->id, std::move(t));
  }

  void Drop(Transfer& t) {
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }

  // Turns a completed transfer into a response. Everything needed from the easy handle is read
  // before Drop frees it, and workerStep runs before Deliver, so it can still run for a request
  // cancelled in the meantime.
  void Finish(CURL* easy, CURLcode code) {
    void* priv = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
    auto id = static_cast<RequestId>(reinterpret_cast<uintptr_t>(priv));
    auto it = running.find(id);
    if (it == running.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    running.erase(it);

    HttpResponse r;
    r.url = t->url;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    // Curl reports CURLE_OK for any complete answer, so a 404 arrives here and becomes a Status
    // error that keeps its body. The branches below leave the body empty.
    if (code == CURLE_OK) {
      if (status < 200 || status > 299) {
        r.error = HttpError::Status;
        r.errorText = "HTTP status " + std::to_string(status);
      }
      r.body = std::move(t->body);
    } else if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      r.error = HttpError::TooLarge;
      r.errorText = "body larger than " + std::to_string(t->options.maxBodyBytes) + " bytes";
    } else {
      r.error = code == CURLE_OPERATION_TIMEDOUT  ? HttpError::Timeout
                : code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT ? HttpError::BadUrl
                                                                                     : HttpError::Network;
      r.errorText = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code);
    }
    Drop(*t);
    if (t->workerStep) t->workerStep(r);
    Deliver(id, std::move(t->callback), std::move(r));
  }

  void Run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> fresh;
      std::vector<RequestId> cancels;
      {
        // The lock covers only the swaps, so callers of Get and Cancel never wait for network
        // work.
        std::lock_guard lock(shared->mutex);
        if (shared->stopping) break;
        fresh.swap(shared->incoming);
        cancels.swap(shared->cancels);
      }
      // New transfers start before cancellations are applied, so a request started and cancelled
      // within one pass is found in running and dropped.
      for (auto& t : fresh) Start(std::move(t));
      for (RequestId id : cancels) {
        auto it = running.find(id);
        if (it != running.end()) {
          Drop(*it->second);
          running.erase(it);
        }
      }

      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int left = 0;
      // Finish removes the handle, which invalidates msg; its two values are therefore passed by
      // copy.
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
      // Returns early on socket activity or curl_multi_wakeup; the 50 ms or 1000 ms is only the
      // longest wait.
      curl_multi_poll(multi, nullptr, 0, running.empty() ? 1000 : 50, nullptr);
    }
    // Easy handles must leave the multi handle before the destructor cleans that up.
    for (auto& [id, t] : running) Drop(*t);
    running.clear();
  }
};

HttpClient::HttpClient(Poster poster) : HttpClient(std::move(poster), Config{}) {}

HttpClient::HttpClient(Poster poster, Config config) : impl_(std::make_unique<Impl>()) {
  GlobalInitOnce();
  impl_->poster = std::move(poster);
  impl_->config = config;
  impl_->multi = curl_multi_init();
  // Curl treats 0 as unlimited, so zero or negative settings become 1. Curl itself queues
  // transfers above the limits.
  curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(std::max(1, config.maxConnectionsPerHost)));
  curl_multi_setopt(impl_->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(std::max(1, config.maxConnections)));
  // Started last, because Run uses multi at once.
  impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(impl_->shared->mutex);
    impl_->shared->stopping = true;
    // Closures already posted but not yet run now fail Claim, so their callbacks stay silent.
    impl_->shared->live.clear();
  }
  curl_multi_wakeup(impl_->multi);
  // The worker uses multi until it exits, so the join has to come before the cleanup.
  impl_->worker.join();
  curl_multi_cleanup(impl_->multi);
}

RequestId HttpClient::Get(std::string url, const HttpOptions& options, HttpCallback callback) {
  return Get(std::move(url), options, std::move(callback), {});
}

RequestId HttpClient::Get(std::string url, const HttpOptions& options, HttpCallback callback, WorkerStep workerStep) {
  RequestId id = impl_->nextId.fetch_add(1);
  {
    std::lock_guard lock(impl_->shared->mutex);
    // The id must be live before anything can be delivered, or Claim would discard the result,
    // including that of a refused address.
    impl_->shared->live.insert(id);
  }
  if (!IsAllowedUrl(url)) {
    impl_->Deliver(id, std::move(callback), detail::RefusedUrlResponse(std::move(url)));
    return id;
  }
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->url = std::move(url);
  t->options = options;
  t->callback = std::move(callback);
  t->workerStep = std::move(workerStep);
  {
    std::lock_guard lock(impl_->shared->mutex);
    impl_->shared->incoming.push_back(std::move(t));
  }
  curl_multi_wakeup(impl_->multi);
  return id;
}

void HttpClient::Cancel(RequestId id) {
  {
    std::lock_guard lock(impl_->shared->mutex);
    // An unknown, delivered or already cancelled id stops here and never reaches the worker.
    if (impl_->shared->live.erase(id) == 0) return;
    impl_->shared->cancels.push_back(id);
  }
  curl_multi_wakeup(impl_->multi);
}

size_t HttpClient::activeCount() const {
  std::lock_guard lock(impl_->shared->mutex);
  // Counts a finished request until its posted closure claims it.
  return impl_->shared->live.size();
}

}  // namespace engine::net
