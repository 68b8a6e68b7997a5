/*
 * Turns the frames of a run into one result per level and writes the results as JSON lines. After
 * each frame the watcher compares the game's current level with the one it holds, starts a new
 * tally when they differ, and hands a result to its callback when a panel opens. The report side
 * knows nothing of the watcher: the caller joins them in that callback, and must open the report
 * first for a line to be written. Two diagnostics, each given once per level, go to the log
 * instead.
 */
#include "level_report.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/flow/level.h"
#include "game/generation/level_generator.h"
#include "game/player/player.h"
#include "game/ui/canvas_level.h"
#include "game/ui/panel_failure.h"
#include "game/ui/panel_victory.h"

namespace app {

namespace {

// JSON has no form for NaN or infinity, so such a value is written as 0 to keep the line
// parseable.
std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

bool PanelOpen(const engine::Component* panel) { return panel && panel->gameObject()->activeInHierarchy(); }

game::Game* TheGame() { return framework::App::instance ? framework::App::instance->GetGame<game::Game>() : nullptr; }

}  // namespace

std::string FormatLevelLine(const LevelResult& r) {
  std::string s = "{\"level\":" + std::to_string(r.level) + ",\"seed\":" + std::to_string(r.seed) +
                  ",\"outcome\":\"" + (r.victory ? "victory" : "failure") + "\",\"roses\":" + std::to_string(r.roses) +
                  ",\"multiplier\":" + std::to_string(r.multiplier) +
                  ",\"womenAtEndArea\":" + std::to_string(r.womenAtEndArea) + ",\"keys\":" + std::to_string(r.keys) +
                  ",\"seconds\":" + Fixed(r.seconds, 3) + ",\"frames\":" + std::to_string(r.frames) +
                  ",\"buildMs\":" + Fixed(r.buildMs, 3) + ",\"frameMsP50\":" + Fixed(r.frameMsP50, 3) +
                  ",\"frameMsP99\":" + Fixed(r.frameMsP99, 3) + ",\"rssMiB\":" + Fixed(r.rssMiB, 1) + "}";
  return s;
}

std::string FormatSummaryLine(const RunSummary& s) {
  return "{\"summary\":{\"levels\":" + std::to_string(s.levels) + ",\"victories\":" + std::to_string(s.victories) +
         ",\"failures\":" + std::to_string(s.failures) + ",\"roseBalance\":" + std::to_string(s.roseBalance) +
         ",\"victoryLevelNumber\":" + std::to_string(s.victoryLevelNumber) + "}}";
}

// The kernel gives these counts in pages, so they are scaled by the page size: 25600 pages of 4096
// bytes come to 100 MiB. Both outputs are zeroed before the read is checked, so a failed read
// leaves 0 in each.
void ResidentSplitMiB(double& resident, double& fileBacked) {
  std::ifstream in("/proc/self/statm");
  long long size = 0, res = 0, shared = 0;
  resident = fileBacked = 0;
  if (!(in >> size >> res >> shared)) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  const double mib = static_cast<double>(page > 0 ? page : 4096) / (1024.0 * 1024.0);
  resident = static_cast<double>(res) * mib;
  fileBacked = static_cast<double>(shared) * mib;
}

double ResidentMiB() {
  double resident = 0, fileBacked = 0;
  ResidentSplitMiB(resident, fileBacked);
  return resident;
}

// Selects the one ranked element without a full sort. For ten values, p 50 gives rank 5 and index
// 4, and p 99 gives rank ceil(9.9) = 10 and index 9, the largest.
double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  p = std::clamp(p, 0.0, 100.0);
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  // Ranks count from 1; p = 0 gives rank 0, which must not wrap around in an unsigned type and so
  // means the smallest value.
  size_t index = rank == 0 ? 0 : rank - 1;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
  return values[index];
}

// -- LevelWatcher -------------------------------------------------------------------------------

void LevelWatcher::AfterFrame(engine::Engine& e) {
  game::Game* g = TheGame();
  game::Level* current = g ? g->currentLevel() : nullptr;
  // A finished level stays in level_, so while its panel is still shown it does not begin a second
  // time. A new level that replaces an unfinished one drops the old tally without a result.
  if (current && current != level_.get()) Begin(e, current);
  if (!inLevel_) return;
  game::Level* level = level_.get();
  if (!level) {  // the scene went away without a result (a quit, a title scene)
    inLevel_ = false;
    return;
  }
  // The frame in which the level was first seen is sampled too: a level begun at frame 100 and
  // finished at 600 reports 500 frames but has 501 samples.
  frameMs_.push_back(e.time().lastFrameMs);
  // Keys are counted as they arrive; the chest panel spends them, so only rises count.
  const int keyCount = g ? g->treasureChestKeyCount() : 0;
  // A count going 2, 3, 0, 1 adds 1, nothing, then 1: two keys.
  if (keyCount > lastKeyCount_) keys_ += keyCount - lastKeyCount_;
  lastKeyCount_ = keyCount;
  engine::Object* po = engine::Object::Find("Level/Player");
  game::Player* p = po ? po->GetComponent<game::Player>() : nullptr;
  if (!reachedEndArea_) {
    if (p && p->isOnEndArea()) {
      reachedEndArea_ = true;
      womenAtEndArea_ = p->itemWomanCount();
    }
  }
  WatchHeadway(e, p);
  // A level that goes on far longer than any track takes says where the character is, once.
  if (!longLevelSaid_ && e.time().time - startTime_ > kLongLevelSeconds) {
    longLevelSaid_ = true;
    const engine::Vector3 at = p ? p->transform()->position() : engine::Vector3(0);
    // What the character touches, by object path.
    std::string near;
    std::array<engine::Collider*, 16> found{};
    const int n = engine::Physics::OverlapBoxNonAlloc(at + engine::Vector3(0, 0.6f, 0), engine::Vector3(0.6f, 0.8f, 0.6f),
                                                     found, engine::Quat::identity(), engine::Physics::AllLayers,
                                                     engine::QueryTriggerInteraction::Collide);
    for (int i = 0; i < n; ++i) {
      const engine::Collider* c = found[static_cast<size_t>(i)];
      if (!c || c->gameObject()->GetComponentInParent<game::Player>()) continue;
      std::string path;
      for (const engine::Object* o = c->gameObject(); o; o = o->parentObject()) path = o->name() + (path.empty() ? "" : "/") + path;
      near += (near.empty() ? "" : ", ") + path + (c->isTrigger() ? " (trigger)" : "");
    }
    engine::Log::Warning("level {} has gone on for {:.0f} s without a result: character at ({:.2f}, {:.2f}, {:.2f}), flags {:#x}, touching: {}",
                         levelNumber_, e.time().time - startTime_, at.x, at.y, at.z, p ? p->flags() : 0,
                         near.empty() ? "nothing" : near);
    if (p) {
      const engine::Vector3 v = p->rigidbody() ? p->rigidbody()->velocity() : engine::Vector3(0);
      const engine::Vector3 f = p->transform()->forward();
      engine::Log::Warning("level {}: velocity ({:.2f}, {:.2f}, {:.2f}), facing ({:.2f}, {:.2f}, {:.2f}), arm scale {:.1f}, women {}",
                           levelNumber_, v.x, v.y, v.z, f.x, f.y, f.z, p->armScale(), p->itemWomanCount());
    }
    // The pieces of track and the items around it, as they were built.
    if (engine::Object* lo = level->gameObject())
      if (auto* gen = lo->GetComponent<game::LevelGenerator>()) {
        const game::LevelBuildRecord& rec = gen->record();
        for (const auto& l : rec.lands)
          if (std::fabs(l.start.z - at.z) < 40 || std::fabs(l.end.z - at.z) < 40)
            engine::Log::Warning("level {}: land {} {} from ({:.2f}, {:.2f}, {:.2f}) to ({:.2f}, {:.2f}, {:.2f}) yaw {:.1f}",
                                 levelNumber_, l.index, LandTypeName(l.kind), l.start.x, l.start.y, l.start.z, l.end.x,
                                 l.end.y, l.end.z, l.yaw);
        for (const auto& sp : rec.springs)
          if (std::fabs(sp.position.z - at.z) < 40)
            engine::Log::Warning("level {}: spring {} at ({:.2f}, {:.2f}, {:.2f})", levelNumber_, sp.isLong ? "long" : "short",
                                 sp.position.x, sp.position.y, sp.position.z);
        for (const auto& it : rec.items)
          if (std::fabs(it.position.z - at.z) < 12)
            engine::Log::Warning("level {}: item {} {} on land {} at ({:.2f}, {:.2f}, {:.2f}) side {}", levelNumber_,
                                 ItemTypeName(it.kind), it.variant, it.land, it.position.x, it.position.y, it.position.z,
                                 it.side);
      }
  }
  game::CanvasLevel* canvas = level->canvasLevel();
  if (!canvas) return;
  // Victory is tested first, so it wins if both panels are open. Finish clears inLevel_, and the
  // early return above then keeps later frames from reporting the same panel again.
  if (PanelOpen(canvas->panelVictory.get())) Finish(e, true);
  else if (PanelOpen(canvas->panelFailure.get())) Finish(e, false);
}

// Keeps a reference point and the time it was set; both are renewed whenever the character gets
// more than 0.5 away or is not meant to be running. The age of that time is therefore how long the
// character has been held up.
void LevelWatcher::WatchHeadway(engine::Engine& e, game::Player* p) {
  using Flag = game::Player::Flag;
  const double t = e.time().time;
  if (!p) return;
  const engine::Vector3 at = p->transform()->position();
  constexpr size_t kTrail = 400;
  if (trail_.size() < kTrail) trail_.resize(kTrail);
  trail_[trailNext_ % kTrail] = {t, at, p->flags()};
  ++trailNext_;
  const bool running = p->isStarting() && !p->HasFlag(Flag::Dead | Flag::OnMovedAllWomenToChair | Flag::StopMoving);
  // Height is left out, so bouncing on the spot is no headway. Slow progress adds up, because the
  // point stays put until the distance passes 0.5.
  if (!running || std::hypot(at.x - headwayAt_.x, at.z - headwayAt_.z) > 0.5f) {
    headwayAt_ = at;
    headwayTime_ = t;
    return;
  }
  if (heldUpSaid_ || t - headwayTime_ < kHeldUpSeconds) return;
  heldUpSaid_ = true;
  engine::Log::Warning("level {}: the character has made no headway for {:.0f} s at ({:.2f}, {:.2f}, {:.2f}), flags {:#x}; "
                       "its trail over the last frames follows",
                       levelNumber_, t - headwayTime_, at.x, at.y, at.z, p->flags());
  const size_t n = std::min(trailNext_, kTrail);
  for (size_t i = 0; i < n; i += 10) {  // every fifth of a second at 50 frames per second
    // Starts at the oldest sample kept: after 950 frames n is 400, the first index is 550 and its
    // slot 150, the very one the next write would replace.
    const Sample& s = trail_[(trailNext_ - n + i) % kTrail];
    engine::Log::Info("level {}: trail {:.2f} s ({:.3f}, {:.3f}, {:.3f}) flags {:#x}", levelNumber_, s.time - t, s.position.x,
                      s.position.y, s.position.z, s.flags);
  }
}

// Resets the per-level tallies; a field added to them needs its reset here, or the last level's
// value leaks into the next result.
void LevelWatcher::Begin(engine::Engine& e, game::Level* level) {
  game::Game* g = TheGame();
  level_ = level;
  inLevel_ = true;
  levelNumber_ = g ? g->levelNumber() : 0;
  startFrame_ = e.time().frameCount;
  startTime_ = e.time().time;
  buildMs_ = 0;
  if (engine::Object* lo = level->gameObject())
    if (auto* gen = lo->GetComponent<game::LevelGenerator>()) buildMs_ = gen->record().buildMs;
  keys_ = 0;
  // Keys already held at the start become the baseline and are not counted as picked up in this
  // level.
  lastKeyCount_ = g ? g->treasureChestKeyCount() : 0;
  womenAtEndArea_ = 0;
  reachedEndArea_ = false;
  longLevelSaid_ = false;
  heldUpSaid_ = false;
  headwayTime_ = startTime_;
  trailNext_ = 0;
  frameMs_.clear();
}

// Clears inLevel_ but keeps level_, which AfterFrame needs to tell this level from the next.
void LevelWatcher::Finish(engine::Engine& e, bool victory) {
  inLevel_ = false;
  game::Level* level = level_.get();
  LevelResult r;
  r.level = levelNumber_;
  r.seed = seed_;
  r.victory = victory;
  r.roses = level ? level->roseCount() : 0;
  r.multiplier = victory && level ? level->victoryMultiplier() : 0;
  r.womenAtEndArea = womenAtEndArea_;
  r.keys = keys_;
  r.seconds = e.time().time - startTime_;
  r.frames = e.time().frameCount - startFrame_;
  r.buildMs = buildMs_;
  r.frameMsP50 = Percentile(frameMs_, 50);
  r.frameMsP99 = Percentile(frameMs_, 99);
  r.rssMiB = ResidentMiB();
  ++summary_.levels;
  ++(victory ? summary_.victories : summary_.failures);
  // Called after the counts are raised, so a callback that asks for finishedLevels() already finds
  // this level included.
  if (onLevelFinished) onLevelFinished(r);
}

RunSummary LevelWatcher::summary() const {
  RunSummary s = summary_;
  s.roseBalance = game::Game::GetLocalRoseCount();
  s.victoryLevelNumber = game::Game::GetLocalVictoryLevelNumber();
  return s;
}

// -- LevelReport --------------------------------------------------------------------------------

LevelReport::~LevelReport() { Close(); }

// Ends a report that is still open, then clears the failure mark so that the earlier file's
// trouble does not count against the new one.
bool LevelReport::Open(const std::string& path, std::string& error) {
  Close();
  failed_ = false;
  if (path == kStandardOutput) {
    // The process's own stream: its lines keep their place among whatever else goes there
    // (opening /dev/stdout anew would truncate a file it is redirected to and write over it).
    file_ = stdout;
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// Does nothing while no file is open. A failure is logged once and remembered for Close; later
// lines are still tried.
void LevelReport::Line(const std::string& text) {
  if (!file_) return;
  // The flush is part of the test because a full disk often shows only when buffered text is
  // handed to the system.
  if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
    if (!failed_) engine::Log::Error("report: a line could not be written ({})", std::strerror(errno));
    failed_ = true;
  }
}

void LevelReport::Write(const LevelResult& r) { Line(FormatLevelLine(r)); }
void LevelReport::WriteSummary(const RunSummary& s) { Line(FormatSummaryLine(s)); }

// Can be called again: with no file open it only repeats the remembered outcome, so the destructor
// does no harm after an explicit close.
bool LevelReport::Close() {
  if (!file_) return !failed_;
  // Standard output is flushed but not closed, since the process may still print to it.
  if (file_ == stdout ? std::fflush(file_) != 0 : std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace app
