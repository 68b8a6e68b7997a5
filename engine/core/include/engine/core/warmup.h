// AssetWarmup: loads ahead what a scene file will need, in small steps, so that the frame that
// builds the scene finds its templates, sprites, sounds and meshes in the asset cache.
//
// Each asset with a preparer (AssetDatabase::RegisterPreparer) is read and decoded on a worker;
// its file's references are followed the same way. Once everything named is prepared, the
// assets are loaded on the main thread a few per Step, the ones referred to before the ones that
// refer to them, so that no Step builds much. With a fixed frame time (the frames are the clock)
// a Step waits for the workers it needs, so the number of Steps does not depend on this machine.
//   AssetWarmup w(engine.assets());
//   w.StartFromFile(path);
//   while (!w.Step()) co_await NextFrame();   // w.progress() for a loading bar
// What cannot be loaded ahead is logged and left to the scene's own load, which reports it as it
// always does; a warm-up never changes what gets loaded.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/routine.h"

namespace engine {

class AssetWarmup {
 public:
  // Loads on the main thread per Step (a template's objects, a material); assets a worker made
  // whole only go into the cache and do not count.
  static constexpr int kLoadsPerStep = 1;

  explicit AssetWarmup(AssetDatabase& assets, bool framesAreTheClock = false);
  ~AssetWarmup();
  AssetWarmup(const AssetWarmup&) = delete;
  AssetWarmup& operator=(const AssetWarmup&) = delete;

  // Starts with the references found in a scene or template file (read on a worker).
  void StartFromFile(const std::string& path);
  // Starts with "kind:name" references.
  void Start(const std::vector<std::string>& refs);
  // One frame's share; true once everything named is loaded (or given up on).
  bool Step();
  bool done() const { return done_; }
  // 0..1: prepared and loaded assets over all found so far (never goes back).
  float progress() const { return progress_; }
  // Assets loaded so far by the warm-up, and those that could not be loaded ahead.
  int loaded() const { return loaded_; }
  int failed() const { return failed_; }

 private:
  struct Job;
  struct Node {
    std::type_index type;
    std::string kind, name;
    std::vector<std::string> refs;
    bool prepared = false, loaded = false, visiting = false;
  };
  void Add(const std::string& ref);
  void Collect();
  void Order(const std::string& key, std::vector<std::string>& out);

  AssetDatabase& assets_;
  bool framesAreTheClock_;
  std::vector<std::shared_ptr<Job>> jobs_;
  std::map<std::string, Node> nodes_;    // by "kind:name"
  std::vector<std::string> roots_;
  std::vector<std::string> loadOrder_;   // made once everything is prepared
  size_t nextLoad_ = 0;
  bool ordered_ = false, done_ = false, started_ = false;
  int loaded_ = 0, failed_ = 0;
  float progress_ = 0;
};

}  // namespace engine
