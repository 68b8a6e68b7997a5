// HTTP GET requests off the main thread.
//
// HttpClient runs libcurl's multi interface on one worker thread; a finished request hands its
// callback to a poster (the engine's main-thread queue in the game, a plain queue in tests), so
// callbacks never run on the worker. Rules every request follows:
//   - only http:// and https:// addresses are accepted (also for redirects, at most 5 of them);
//     anything else fails at once with HttpError::BadUrl;
//   - a body larger than HttpOptions::maxBodyBytes is refused: the transfer is aborted as soon as
//     the announced length or the received bytes pass the limit, and the request fails with
//     HttpError::TooLarge (the partial body is dropped);
//   - a connect timeout and a whole-transfer timeout (HttpError::Timeout);
//   - at most maxConnectionsPerHost connections to one host at a time; more requests queue;
//   - a status outside 200..299 fails with HttpError::Status (the body is still delivered).
// A cancelled request never calls back; requests still running when the client is destroyed
// never call back either.
//
// Http is the static facade the game uses; it forwards to the HttpClient of the NetSystem
// (engine/net/module.h). Without a NetSystem a request fails with HttpError::NoClient, reported
// through the main-thread queue like any other failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/net/image.h"

namespace engine::net {

enum class HttpError : uint8_t { None, BadUrl, Network, Timeout, TooLarge, Status, NoClient };
const char* HttpErrorName(HttpError e);

struct HttpOptions {
  double timeoutSeconds = 20;         // whole transfer, connection included
  double connectTimeoutSeconds = 5;
  size_t maxBodyBytes = 8u << 20;     // refuse bodies larger than this
};

struct HttpResponse {
  std::string url;
  HttpError error = HttpError::None;
  int status = 0;            // HTTP status; 0 when no answer came
  std::string errorText;     // human-readable cause when error != None
  std::string body;          // bytes as received (text or binary)
  bool ok() const { return error == HttpError::None; }
};

using HttpCallback = std::function<void(HttpResponse&)>;
using RequestId = uint64_t;  // 0 is never a valid request

// True for an http:// or https:// address with a host (scheme compared case-insensitively).
bool IsAllowedUrl(std::string_view url);

class HttpClient {
 public:
  using Poster = std::function<void(std::function<void()>)>;
  struct Config {
    int maxConnectionsPerHost = 4;
    int maxConnections = 16;
  };

  explicit HttpClient(Poster poster);
  HttpClient(Poster poster, Config config);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET; the callback runs through the poster when the request ends (also for a bad URL).
  RequestId Get(std::string url, const HttpOptions& options, HttpCallback callback);
  // The same, with `workerStep` run on the worker thread on the finished response before it is
  // posted (heavy work such as decoding a picture stays off the main thread). It must not touch
  // game state.
  using WorkerStep = std::function<void(HttpResponse&)>;
  RequestId Get(std::string url, const HttpOptions& options, HttpCallback callback, WorkerStep workerStep);
  // Drops a request: its transfer stops and its callback is never called.
  void Cancel(RequestId id);
  // Requests started and not yet handed to the poster.
  size_t activeCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Http {
 public:
  // A GET whose body is the answer (text or bytes); the callback runs on the main thread.
  static RequestId Get(std::string url, const HttpOptions& options, HttpCallback callback);
  // A GET whose body is decoded as a picture; `image` is empty when the request failed or the
  // bytes are no picture we can read. `response.body` keeps the raw bytes.
  using ImageCallback = std::function<void(Image& image, HttpResponse& response)>;
  static RequestId GetImage(std::string url, const HttpOptions& options, ImageCallback callback);
  static void Cancel(RequestId id);
  // True when a NetSystem is running.
  static bool available();
};

}  // namespace engine::net
