// The net module in the frame loop: owns the HTTP worker (engine/net/http.h) and posts finished
// requests to the engine's main-thread queue. Install one per Engine, in SubsystemSlot::Net;
// destroying it stops the worker and drops requests still running (their callbacks never run).
#pragma once

#include <memory>

#include "engine/core/engine.h"
#include "engine/net/http.h"

namespace engine {

class NetSystem : public engine::Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Net;
  explicit NetSystem(engine::Engine& engine);
  NetSystem(engine::Engine& engine, net::HttpClient::Config config);
  ~NetSystem() override;

  net::HttpClient& client() { return *client_; }
  // The NetSystem of the running engine, or null.
  static NetSystem* Current();

  void OnQuit() override;

 private:
  engine::Engine& engine_;
  std::unique_ptr<net::HttpClient> client_;
};

}  // namespace engine
