/*
 * Drives the real level scene and turns each result into plain data that outlives the scene. The
 * constructor starts the runtime and loads the two roots once; Build then loads, reads and unloads
 * one level per call, and ToJsonLine works on the copied record alone. App::instance, the random
 * source and the scene manager are shared by the whole process, so builds run one after another,
 * and each must set the level number and the seed before it loads the scene.
 */
#include "levelgen/level_runner.h"

#include <unistd.h>

#include <filesystem>

#include "engine/camrig/path.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/generation/end_area.h"
#include "game/generation/land.h"
#include "runtime.h"
#include "engine/core/json.h"

namespace levelgen {

using engine::Json;

namespace {

// The application root in debug mode (so the game root loads no level itself) and the game root.
const char* kRootsScene = R"({"objects": [
  {"name": "App", "components": [{"type": "App", "m_isDebug": true, "m_games": ["/Game"]}]},
  {"name": "Game", "components": [{"type": "Game"}]}]})";

// Widths for drawing only, in world units. Kinds not listed, Ice among them, take 1.7, the default
// of LandShape too.
float HalfWidthOf(LandType kind) {
  switch (kind) {
    case LandType::C_1:
    case LandType::C_2:
    case LandType::C_3: return 0.36f;
    case LandType::SlideWay: return 1.2f;
    case LandType::ParallelBars: return 0.7f;
    case LandType::SpringBed: return 1.1f;
    default: return 1.7f;
  }
}

// Gives n + 1 points, both ends included: n = 16 yields 17 points at 0, 1/16, ... 1. A null path
// gives an empty line, which the map skips. n must be at least 1, because it is the divisor.
std::vector<engine::Vector3> Sample(const engine::SmoothPath* path, int n) {
  std::vector<engine::Vector3> out;
  if (!path) return out;
  for (int i = 0; i <= n; ++i)
    out.push_back(path->EvaluatePositionAtUnit(static_cast<float>(i) / n, engine::PathPositionUnits::Normalized));
  return out;
}

Json Vec(const engine::Vector3& v) { return Json::array({v.x, v.y, v.z}); }

}  // namespace

LevelRunner::LevelRunner(std::string contentDir) {
  static int counter = 0;
  // Process id plus counter keeps runners apart, both within one process and across processes
  // running at once, as each destructor deletes its whole folder.
  dataDir_ = (std::filesystem::temp_directory_path() /
              ("levelgen-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                 .string();
  app::RuntimeOptions o;
  o.engine.headless = true;
  o.engine.fixedFrameDt = 0.02;
  o.engine.writeLogFile = false;
  o.engine.dataDir = dataDir_;
  o.engine.contentDir = contentDir;
  o.engine.seed = 1;
  // The level canvas's more-games strip asks no server: the runner works offline.
  o.engine.settingOverrides.push_back("platform.network=none");
  runtime_ = std::make_unique<app::Runtime>(o);
  engine::Scene* roots = engine::SceneManager::LoadSceneFromText("LevelgenRoots", kRootsScene);
  // The pointers are tested before GetGame is called on them. Build relies on ok_ and uses
  // App::instance without testing it again.
  ok_ = roots && framework::App::instance && framework::App::instance->GetGame<game::Game>();
  if (!ok_) engine::Log::Error("levelgen: the application and game roots could not be made");
}

LevelRunner::~LevelRunner() {
  // The runtime goes first, so that it is gone before its data folder is deleted. The error_code
  // overload reports failure without throwing, which a destructor must not do.
  runtime_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dataDir_, ec);
}

// Level and seed are filled in even when the build fails; built turns true only once the generator
// has been found.
LevelBuild LevelRunner::Build(int level, uint32_t seed, bool withShapes) {
  LevelBuild b;
  b.level = level;
  b.seed = seed;
  if (!ok_) return b;
  framework::App::instance->GetGame<game::Game>()->setLevelNumber(level);
  // Seeded right before the load, so random numbers drawn by earlier builds or frames do not shift
  // this level's sequence.
  engine::Random::InitState(seed);
  engine::Scene* scene = engine::SceneManager::LoadScene(game::Game::LevelSceneName, engine::LoadSceneMode::Additive);
  if (!scene) return b;
  engine::Object* levelObject = scene->FindRoot("Level");
  game::LevelGenerator* gen = levelObject ? levelObject->GetComponent<game::LevelGenerator>() : nullptr;
  if (gen) {
    // Copied by value, since the generator goes away with the scene below.
    b.record = gen->record();
    b.built = true;
    if (withShapes) {
      for (auto& child : levelObject->children()) {
        if (auto* land = child->GetComponent<game::Land>()) {
          LandShape s;
          s.kind = land->landType();
          s.halfWidth = HalfWidthOf(s.kind);
          s.lines.push_back(Sample(land->trackPath(), 16));
          // This kind has a second running line; both go into one LandShape and share its kind and
          // width.
          if (auto* c2 = dynamic_cast<game::LandC_2*>(land)) s.lines.push_back(Sample(c2->trackPath2(), 16));
          b.lands.push_back(std::move(s));
        } else if (auto* area = child->GetComponent<game::EndArea>()) {
          for (auto& ref : area->endAreaBlocks()) {
            game::EndAreaBlock* block = ref.get();
            // Without both end points the block has no extent along z to draw, so it is left out.
            if (!block || !block->startPoint() || !block->endPoint()) continue;
            b.blocks.push_back({block->multiplier(), block->startPoint()->position().z,
                                block->endPoint()->position().z, block->transform()->position().x,
                                block->bounds().extents.x > 0 ? block->bounds().extents.x : 1.8f});
          }
        }
      }
    }
  }
  // Also reached when no generator was found, so a failed build does not leave its scene loaded.
  // Unloading needs frames to finish; the limit of 100 keeps one that never completes from hanging
  // the runner.
  auto op = engine::SceneManager::UnloadSceneAsync(scene);
  for (int i = 0; op && !op->isDone() && i < 100; ++i) runtime_->engine().RunFrame(0.02);
  return b;
}

std::string ToJsonLine(const LevelBuild& b) {
  const game::LevelBuildRecord& r = b.record;
  Json j;
  j["level"] = b.level;
  j["seed"] = b.seed;
  j["landTable"] = r.landTable;
  j["itemTable"] = r.itemTable;
  j["maxDistance"] = r.maxDistance;
  j["totalDistance"] = r.totalDistance;
  j["buildMs"] = r.buildMs;
  Json lands = Json::array();
  for (const auto& l : r.lands)
    lands.push_back({{"index", l.index}, {"kind", LandTypeName(l.kind)}, {"inTrack", l.inTrack},
                     {"start", Vec(l.start)}, {"end", Vec(l.end)}, {"yaw", l.yaw}});
  j["lands"] = std::move(lands);
  Json springs = Json::array();
  for (const auto& s : r.springs) springs.push_back({{"kind", s.isLong ? "Long" : "Short"}, {"position", Vec(s.position)}});
  j["springs"] = std::move(springs);
  Json items = Json::array();
  for (const auto& i : r.items)
    items.push_back({{"kind", ItemTypeName(i.kind)}, {"variant", i.variant}, {"land", i.land},
                     {"position", Vec(i.position)}, {"side", i.side}, {"companion", i.companion},
                     {"pair", i.pair}, {"gearGroup", i.gearGroup}});
  j["items"] = std::move(items);
  // Taken from the record, not from the map shapes, so the JSON is complete without withShapes.
  Json blocks = Json::array();
  for (const auto& bl : r.blocks) blocks.push_back({{"multiplier", bl.multiplier}, {"length", bl.length}, {"chairs", bl.chairs}});
  // A missing end area or player is written as null, so both keys are present in every line.
  j["endArea"] = r.hasEndArea ? Json{{"position", Vec(r.endAreaPosition)}, {"blocks", std::move(blocks)}} : Json(nullptr);
  j["player"] = r.hasPlayer ? Json{{"position", Vec(r.playerPosition)}} : Json(nullptr);
  return j.dump();
}

}  // namespace levelgen
