/*
 * Loads assets ahead of use: background jobs prepare them and report what they refer to, which
 * grows a graph of nodes. Once no job is left, that graph is loaded with referenced assets ahead
 * of those that refer to them. StartFromFile or Start supplies the roots, then Step is called
 * repeatedly until it returns true. A job writes only to its own Job; the nodes, roots and load
 * order change only on the calling thread.
 */
#include "engine/core/warmup.h"

#include <algorithm>

#include "engine/core/content.h"
#include "engine/core/json.h"
#include "engine/core/log.h"

namespace engine {

// One preparation on a worker; the main thread reads `result` once `handle` is done.
struct AssetWarmup::Job {
  std::string key;  // the node's "kind:name"; empty for a starting file
  AssetDatabase::Prepared result;
  JobHandle handle;
};

AssetWarmup::AssetWarmup(AssetDatabase& assets, bool framesAreTheClock)
    : assets_(assets), framesAreTheClock_(framesAreTheClock) {}

AssetWarmup::~AssetWarmup() = default;  // a job still running keeps its own state alive

void AssetWarmup::StartFromFile(const std::string& path) {
  started_ = true;
  auto job = std::make_shared<Job>();
  job->handle = RunInBackground([job, path] {
    Json doc;
    std::string error;
    if (!ContentLoader::ReadJsonFile(path, doc, error)) {
      Log::Warning("Warm-up: {} not read ahead ({}); its assets load with it", path, error);
      return;
    }
    // The key stays empty, so Collect takes these refs as roots.
    detail::CollectAssetRefs(doc, job->result.refs);
  });
  jobs_.push_back(std::move(job));
}

void AssetWarmup::Start(const std::vector<std::string>& refs) {
  started_ = true;
  for (const auto& r : refs) {
    roots_.push_back(r);
    Add(r);
  }
}

void AssetWarmup::Add(const std::string& ref) {
  // Besides dropping duplicates, this stops assets that refer to each other from being added
  // forever.
  if (nodes_.count(ref)) return;
  const size_t colon = ref.find(':');
  if (colon == std::string::npos) return;
  const std::string kind = ref.substr(0, colon), name = ref.substr(colon + 1);
  const auto type = assets_.TypeOfKind(kind);
  if (!type || !AssetDatabase::SafeName(name)) return;  // not an asset reference, or one the load refuses
  Node& node = nodes_.emplace(ref, Node{*type, kind, name, {}}).first->second;
  if (assets_.IsCached(*type, name)) {
    // Counts as finished for progress; its own references are not followed.
    node.prepared = node.loaded = true;
    return;
  }
  const AssetDatabase::AnyPreparer* prepare = assets_.PreparerOf(*type);
  if (!prepare) {
    node.prepared = true;  // loaded on the main thread in its turn
    return;
  }
  auto job = std::make_shared<Job>();
  job->key = ref;
  job->handle = RunInBackground([job, prepare = *prepare, name] { job->result = prepare(name); });
  jobs_.push_back(std::move(job));
}

void AssetWarmup::Collect() {
  // Waiting here keeps the step in which a result arrives independent of thread timing.
  if (framesAreTheClock_)
    for (auto& j : jobs_)
      j->handle->done.wait(false);
  // Finished jobs leave jobs_ before they are handled, because Add below may append to it.
  std::vector<std::shared_ptr<Job>> finished;
  std::erase_if(jobs_, [&](const std::shared_ptr<Job>& j) {
    if (!j->handle->done.load()) return false;
    finished.push_back(j);
    return true;
  });
  for (auto& j : finished) {
    // Taken out first: the result is moved away below, but the refs are still needed for Add.
    std::vector<std::string> refs = std::move(j->result.refs);
    if (j->key.empty()) {
      for (const auto& r : refs) roots_.push_back(r);
    } else if (auto it = nodes_.find(j->key); it != nodes_.end()) {
      Node& node = it->second;
      node.prepared = true;
      node.refs = refs;
      assets_.AddPrepared(node.type, node.name, std::move(j->result));
    }
    for (const auto& r : refs) Add(r);
  }
}

void AssetWarmup::Order(const std::string& key, std::vector<std::string>& out) {
  auto it = nodes_.find(key);
  if (it == nodes_.end() || it->second.visiting || it->second.loaded) return;
  // Never reset, so it also ends cycles: if A and B refer to each other, starting at A lists B,
  // then A.
  it->second.visiting = true;
  for (const auto& r : it->second.refs) Order(r, out);
  out.push_back(key);  // a node is visited once, so it is listed once
}

bool AssetWarmup::Step() {
  if (done_ || !started_) return done_;
  Collect();
  int prepared = 0, loaded = 0;
  for (auto& [key, n] : nodes_) {
    prepared += n.prepared;
    loaded += n.loaded;
  }
  // Collect has already queued jobs for newly found refs, so an empty list means the graph is
  // complete.
  if (jobs_.empty()) {
    if (!ordered_) {
      for (const auto& r : roots_) Order(r, loadOrder_);
      ordered_ = true;
    }
    int loads = 0;
    while (nextLoad_ < loadOrder_.size() && loads < kLoadsPerStep) {
      Node& node = nodes_.at(loadOrder_[nextLoad_++]);
      if (node.loaded) continue;
      // Set before the attempt, so a failed load is not retried and still counts as progress.
      node.loaded = true;
      ++loaded;
      if (assets_.IsCached(node.type, node.name)) continue;  // loaded with an asset that refers to it
      const bool costly = !assets_.HasCompletePrepared(node.type, node.name);
      std::string error;
      if (assets_.LoadByType(node.type, node.kind.c_str(), node.name, error)) {
        ++loaded_;
      } else {
        ++failed_;
        Log::Warning("Warm-up: {}:{} not loaded ahead ({}); left to the scene's own load", node.kind, node.name, error);
      }
      // Only loads without a complete preparation use up the step's allowance.
      loads += costly;
    }
    done_ = nextLoad_ >= loadOrder_.size();
  }
  const float total = 2.0f * static_cast<float>(std::max<size_t>(nodes_.size(), 1));
  // Newly found nodes raise the total, so the maximum keeps progress from falling: 4 of 8 gives
  // 0.5, and 4 of 16 afterwards still shows 0.5.
  progress_ = done_ ? 1.0f : std::max(progress_, std::min(0.99f, static_cast<float>(prepared + loaded) / total));
  return done_;
}

}  // namespace engine
