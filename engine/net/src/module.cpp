// NetSystem (the HTTP worker in the engine's loop) and the static Http facade.
#include <atomic>
#include <memory>

#include "engine/core/log.h"
#include "engine/net/module.h"

namespace engine {

NetSystem::NetSystem(engine::Engine& engine) : NetSystem(engine, net::HttpClient::Config{}) {}

NetSystem::NetSystem(engine::Engine& engine, net::HttpClient::Config config) : engine_(engine) {
  // Results go through the engine's main-thread queue; the engine outlives this subsystem.
  Engine* e = &engine_;
  client_ = std::make_unique<net::HttpClient>([e](std::function<void()> fn) { e->Post(std::move(fn)); }, config);
}

NetSystem::~NetSystem() {
  if (engine_.subsystem(SubsystemSlot::Net) == this) engine_.SetSubsystem(SubsystemSlot::Net, nullptr);
  client_.reset();
}

NetSystem* NetSystem::Current() { return Engine::FindCurrent<NetSystem>(); }

void NetSystem::OnQuit() {}

}  // namespace engine

namespace engine::net {

namespace {
// Reports a failure without a client through the main-thread queue (never inside the caller).
RequestId FailWithoutClient(std::string url, HttpCallback callback) {
  Engine* e = Engine::TryGet();
  if (!e) {
    Log::Warning("net: no engine running; request dropped: {}", url.substr(0, 200));
    return 0;
  }
  Log::Warning("net: no NetSystem installed; request fails: {}", url.substr(0, 200));
  e->Post([url = std::move(url), cb = std::move(callback)]() mutable {
    HttpResponse r;
    r.url = std::move(url);
    r.error = HttpError::NoClient;
    r.errorText = "no NetSystem";
    if (cb) cb(r);
  });
  return 0;
}
}  // namespace

RequestId Http::Get(std::string url, const HttpOptions& options, HttpCallback callback) {
  NetSystem* net = NetSystem::Current();
  if (!net) return FailWithoutClient(std::move(url), std::move(callback));
  return net->client().Get(std::move(url), options, std::move(callback));
}

RequestId Http::GetImage(std::string url, const HttpOptions& options, ImageCallback callback) {
  // The picture is decoded on the worker; the callback gets it on the main thread.
  auto image = std::make_shared<Image>();
  auto onDone = [image, cb = std::move(callback)](HttpResponse& r) {
    if (cb) cb(*image, r);
  };
  NetSystem* net = NetSystem::Current();
  if (!net) return FailWithoutClient(std::move(url), std::move(onDone));
  return net->client().Get(std::move(url), options, std::move(onDone), [image](HttpResponse& r) {
    if (r.ok()) *image = DecodeImage(r.body, r.url);
  });
}

void Http::Cancel(RequestId id) {
  if (NetSystem* net = NetSystem::Current()) net->client().Cancel(id);
}

bool Http::available() { return NetSystem::Current() != nullptr; }

}  // namespace engine::net
