// runner: the game. Without flags it opens the window and plays; --headless runs without a
// window, audio device or drawing (tests, soak runs). See the README for every flag.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "engine/input/replay.h"
#include "engine/render/module.h"
#include "autoplay.h"
#include "frame_loop.h"
#include "level_report.h"
#include "runtime.h"

namespace {

// Accepts only a width, an x and a height: the spare %c at the end catches trailing text, so
// "540x960" converts 3 items and passes while "540x960p" converts 4 and is refused. The outputs
// are written only on success.
bool ParseWindow(const std::string& text, int& w, int& h) {
  int a = 0, b = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (a < 64 || b < 64 || a > 8192 || b > 8192) return false;
  w = a;
  h = b;
  return true;
}

// A bad flag ends the run before anything starts: one clear line and exit code 2.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "runner: %s\n", message.c_str());
  return 2;
}

// A file the run will write at its end (a screenshot, a report) is tried now, so a long run
// does not end in a failure to write. Creates it (and its folder) when missing; an existing file
// is kept as is.
bool CanWrite(const std::string& path, std::string& why) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      why = ec.message();
      return false;
    }
  }
  if (std::filesystem::is_directory(path, ec)) {
    why = "it is a folder";
    return false;
  }
  // Without O_TRUNC an existing file keeps its contents. O_NONBLOCK makes opening a named pipe
  // that has no reader fail at once instead of hanging the start.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

// Works in stages: flags, replay values and output paths are checked first, then the runtime is
// built, then recording, replay, report and bot are attached, and last the first scene loads and
// the frames run. The handlers come before the first scene so that they also see what happens
// while it loads. Refuse gives exit code 2; a first scene that does not load, or an output that
// could not be written, gives 1.
int main(int argc, char** argv) {
  CLI::App cli{"runner: a portrait 3D runner"};
  bool headless = false, autoplay = false;
  std::string window = "540x960", dataDir, scene, report, contentDir, recordPath, replayPath;
  std::vector<std::string> screenshots;
  std::vector<int64_t> atFrames;
  std::vector<std::string> sets;
  // For the numeric limits, the level and the seed, -1 means not given. The range checks below
  // therefore ask cli.count() first, which tells a typed -1 from the untouched default.
  int64_t frames = -1, seedValue = -1;
  double seconds = -1, fixedDt = 0;
  int level = -1, levels = -1;
  cli.add_flag("--headless", headless, "No window, no audio device, no drawing");
  cli.add_option("--window", window, "Window size WxH (default 540x960)");
  cli.add_option("--data-dir", dataDir, "Persistent data folder");
  cli.add_option("--content", contentDir, "Content folder (default: found from the working folder)");
  cli.add_option("--seed", seedValue, "Seed of the shared random source");
  cli.add_option("--level", level, "Start at this level (debug)");
  cli.add_option("--fixed-dt", fixedDt, "Fixed frame duration in seconds (reproducible runs)");
  cli.add_option("--frames", frames, "Quit after this many frames");
  cli.add_option("--seconds", seconds, "Quit after this much game time");
  cli.add_flag("--autoplay", autoplay, "The game plays itself");
  cli.add_option("--levels", levels, "Stop after this many finished levels");
  cli.add_option("--report", report, "JSON lines report, one per finished level (- for standard output)");
  cli.add_option("--screenshot", screenshots, "Write a PNG of the frame given by --at-frame (repeatable: one per --at-frame)");
  cli.add_option("--at-frame", atFrames, "Frame of the screenshot of the same position (default 1)");
  cli.add_option("--set", sets, "Override a setting: KEY=VALUE (repeatable)");
  cli.add_option("--scene", scene, "Open this scene instead of the first scene");
  cli.add_option("--record", recordPath, "Write every input event (and what the run started from) to this file");
  cli.add_option("--replay", replayPath, "Play a recorded file back instead of the device");
  CLI11_PARSE(cli, argc, argv);
  int checkW = 0, checkH = 0;
  bool seedSet = cli.count("--seed") > 0;

  // Every number is range-checked: a value outside its range is an error, never a silent default
  // (a NaN or tiny frame time, or a negative limit, would run for ever).
  if (cli.count("--fixed-dt") && !(fixedDt == 0 || (std::isfinite(fixedDt) && fixedDt >= 1e-4 && fixedDt <= 1)))
    return Refuse("--fixed-dt " + std::to_string(fixedDt) + " must be 0 (real time) or between 0.0001 and 1 seconds");
  if (cli.count("--frames") && frames < 0) return Refuse("--frames must be 0 or more");
  if (cli.count("--seconds") && !(std::isfinite(seconds) && seconds >= 0)) return Refuse("--seconds must be 0 or more");
  // Held in 64 bits so that 4294967296 or a negative number is caught here instead of wrapping
  // into a valid 32-bit seed.
  if (cli.count("--seed") && (seedValue < 0 || seedValue > int64_t(UINT32_MAX)))
    return Refuse("--seed must be between 0 and 4294967295");
  if (cli.count("--level") && level < 1) return Refuse("--level " + std::to_string(level) + " is not a level number (1 or more)");
  if (cli.count("--levels") && levels < 1) return Refuse("--levels must be 1 or more");
  for (int64_t f : atFrames)
    if (f < 0) return Refuse("--at-frame must be 0 or more");
  // One --at-frame is let through even without a screenshot; it then has no effect. Two frames for
  // one screenshot are refused, while a screenshot without a frame of its own falls back to frame
  // 1.
  if (atFrames.size() > std::max<size_t>(1, screenshots.size()))
    return Refuse("--at-frame is given " + std::to_string(atFrames.size()) + " times for " +
                  std::to_string(screenshots.size()) + " --screenshot");
  if (cli.count("--window") && !ParseWindow(window, checkW, checkH))
    return Refuse("--window \"" + window + "\" is not WxH with each side 64..8192");
  if (!dataDir.empty()) {
    std::error_code ec;
    // Resolves dots and links first, so a path such as "/tmp/.." is recognised as the root; the
    // folder itself need not exist yet.
    std::filesystem::path canon = std::filesystem::weakly_canonical(dataDir, ec);
    if (ec || canon == canon.root_path())
      return Refuse("--data-dir \"" + dataDir + "\" is not usable as the data folder (the file system root is refused)");
    if (std::filesystem::exists(canon, ec) && !std::filesystem::is_directory(canon, ec))
      return Refuse("--data-dir \"" + dataDir + "\" exists and is not a folder");
  }
  if (!recordPath.empty() && !replayPath.empty()) return Refuse("--record and --replay cannot be used together");

  // A replay carries what its run started from; those values replace the command line's.
  engine::Replay replay;
  if (!replayPath.empty()) {
    std::string error;
    if (!replay.Load(replayPath, RUNNER_VERSION, error)) return Refuse("--replay " + replayPath + ": " + error);
    const nlohmann::json& m = replay.metaJson();
    // Copies a number into its option and leaves the option alone when the key is missing or of
    // another type, so the command line's value then stays. The resulting values are range-checked
    // again below.
    auto num = [&](const char* key, auto& out) {
      if (m.contains(key) && m[key].is_number()) out = m[key].get<std::decay_t<decltype(out)>>();
    };
    num("seed", seedValue);
    num("fixedDt", fixedDt);
    num("level", level);
    if (m.contains("window") && m["window"].is_string()) window = m["window"].get<std::string>();
    if (m.contains("scene") && m["scene"].is_string()) scene = m["scene"].get<std::string>();
    if (m.contains("settings") && m["settings"].is_array())
      for (const auto& v : m["settings"])
        if (v.is_string()) sets.push_back(v.get<std::string>());
    // An explicit --frames can cut a replay short or carry it past its recorded length; otherwise
    // that length ends the run.
    if (!cli.count("--frames")) frames = replay.frames;
    // With a real-time clock the events would meet different game states on each run, so a frame
    // time of 0 is refused here although the command line allows it.
    if (!(std::isfinite(fixedDt) && fixedDt >= 1e-4 && fixedDt <= 1))
      return Refuse("--replay " + replayPath + ": recorded without a usable --fixed-dt, so it cannot be replayed exactly");
    if (seedValue < 0 || seedValue > int64_t(UINT32_MAX)) return Refuse("--replay " + replayPath + ": no usable seed in the file");
    // A recording made without --level holds -1, so that passes; 0 and anything below -1 do not.
    if (level < -1 || level == 0) return Refuse("--replay " + replayPath + ": bad level in the file");
    if (frames < 0) return Refuse("--replay " + replayPath + ": bad frame count in the file");
    if (!ParseWindow(window, checkW, checkH)) return Refuse("--replay " + replayPath + ": bad window size in the file");
    autoplay = false;  // the recorded events already hold what the player (or the bot) did
    seedSet = true;
  }
  // The mask keeps 31 bits, so the drawn seed fits the range that --seed accepts and can be passed
  // back by hand.
  if ((!recordPath.empty() || !report.empty() || autoplay) && !seedSet) {
    // A recording, a report and the bot's play name the seed that reproduces them.
    seedValue = std::random_device{}() & 0x7fffffff;
    seedSet = true;
  }

  std::string why;
  if (!recordPath.empty() && !CanWrite(recordPath, why)) return Refuse("--record " + recordPath + ": cannot write: " + why);
  for (const std::string& shot : screenshots)
    if (!CanWrite(shot, why)) return Refuse("--screenshot " + shot + ": cannot write: " + why);
  auto shotFrame = [&](size_t i) { return i < atFrames.size() ? atFrames[i] : int64_t{1}; };
  // The name for standard output is skipped, or the check would create a file called "-".
  if (!report.empty() && report != app::LevelReport::kStandardOutput && !CanWrite(report, why))
    return Refuse("--report " + report + ": cannot write: " + why);

  app::RuntimeOptions o;
  o.engine.headless = headless;
  o.engine.dataDir = dataDir;
  o.engine.contentDir = contentDir;
  o.engine.settingOverrides = sets;
  // Copied before game.debugLevel is appended: the recording stores the level under its own key
  // and a replay adds the setting again from that, so it would otherwise appear twice.
  const std::vector<std::string> recordedSets = sets;
  o.engine.fixedFrameDt = fixedDt;
  if (seedSet) o.engine.seed = static_cast<uint32_t>(seedValue);
  ParseWindow(window, o.width, o.height);  // checked above
  if (!screenshots.empty()) {
    o.screenshotPath = screenshots[0];
    o.screenshotFrame = shotFrame(0);
    int64_t last = 0;
    for (size_t i = 0; i < screenshots.size(); ++i) last = std::max(last, shotFrame(i));
    // With no --frames the run ends one past the last screenshot: frames 1 and 300 give a limit of
    // 301. A bot run with --levels gets no such limit, since the finished levels decide its end.
    if (frames < 0 && !(autoplay && levels > 0)) frames = last + 1;
  }
  if (level >= 1) o.engine.settingOverrides.push_back("game.debugLevel=" + std::to_string(level));
  // Both the bot and a replay feed their events through the scripted backend, which has to be
  // asked for before the runtime is built.
  o.scriptedInput = autoplay || !replayPath.empty();
  // The bot plays as on a phone (touches, no mouse); its replay must see the same device.
  bool touchDevice = autoplay;
  // The recorded flag replaces the default; without it a replay runs as a device with no touch,
  // because autoplay was switched off above.
  if (!replayPath.empty() && replay.metaJson().contains("touch") && replay.metaJson()["touch"].is_boolean())
    touchDevice = replay.metaJson()["touch"].get<bool>();

  app::Runtime rt(o);
  engine::Engine& e = rt.engine();
  // The renderer holds one request at a time: the further screenshots are asked for as their
  // frames come.
  auto* render = static_cast<engine::RenderSystem*>(e.subsystem(engine::SubsystemSlot::Render));
  std::string mods;
  for (auto& m : rt.modules()) mods += (mods.empty() ? "" : " ") + m;
  engine::Log::Info("runner: {} mode, data {}, modules: {}", rt.windowed() ? "window" : "headless", e.dataDir(), mods);

  // Recording and replay sit at the input system: every device or scripted event passes there.
  auto* input = static_cast<engine::InputSystem*>(e.subsystem(engine::SubsystemSlot::Input));
  engine::ReplayWriter recorder;
  if (!recordPath.empty()) {
    // Holds the keys that the replay branch above reads back; renaming one here but not there
    // would make a replay fall back on the command line's value.
    nlohmann::json meta = {{"seed", seedValue}, {"fixedDt", fixedDt}, {"level", level}, {"window", window},
                           {"scene", scene}, {"settings", recordedSets}, {"autoplay", autoplay},
                           {"touch", touchDevice}};
    std::string error;
    if (!input || !recorder.Open(recordPath, RUNNER_VERSION, meta, error))
      return Refuse("--record " + recordPath + ": " + (input ? error : "no input system"));
    // The recorder is held by reference, so finish detaches this callback before closing it.
    input->SetRecorder([&recorder](const engine::InputEvent& ev) { recorder.Add(ev); });
    engine::Log::Info("runner: recording input to {} (seed {})", recordPath, seedValue);
  }
  if (!replayPath.empty()) {
    if (!input || !input->scripted()) return Refuse("--replay needs the scripted input backend");
    for (const engine::InputEvent& ev : replay.events) input->scripted()->Queue(ev);
    engine::Log::Info("runner: replaying {} ({} events, {} frames)", replayPath, replay.events.size(), replay.frames);
  }

  if (touchDevice && input && input->scripted()) input->scripted()->setTouchSupported(true);

  // The levels of the run: the report lines, the stop after --levels, and the bot.
  app::LevelReport reportFile;
  if (!report.empty()) {
    std::string error;
    if (!reportFile.Open(report, error)) return Refuse("--report " + report + ": cannot write: " + error);
  }
  // The 0 can only stand where no report is written, since asking for a report fixes a seed above.
  app::LevelWatcher watcher(o.engine.seed.value_or(0));
  int64_t stopAtFrame = -1;  // set once the last level asked for has finished
  watcher.onLevelFinished = [&](const app::LevelResult& r) {
    if (reportFile.isOpen()) reportFile.Write(r);
    engine::Log::Info("runner: level {} {} ({} roses, x{})", r.level, r.victory ? "won" : "lost", r.roses, r.multiplier);
  };
  std::unique_ptr<app::Autoplay> bot;
  if (autoplay && input && input->scripted()) bot = std::make_unique<app::Autoplay>(e, *input->scripted());

  std::map<std::string, int> loads;
  // Added before LoadFirstScene so that the first scene is counted too.
  engine::SceneManager::sceneLoaded().Add([&](engine::Scene* s, engine::LoadSceneMode) { loads[s->path()]++; });
  if (!rt.LoadFirstScene(scene)) return 1;

  engine::RunLimits limits;
  limits.maxFrames = frames;
  limits.maxSeconds = seconds;
  double totalMs = 0, worstMs = 0;
  int64_t ran = 0;
  // Runs one frame and returns whether to go on. The limits are tested before the frame, so
  // --frames 0 runs none and finish still prints its closing line.
  auto frame = [&] {
    if (e.quitRequested()) return false;
    if (limits.maxFrames >= 0 && ran >= limits.maxFrames) return false;
    // The small slack absorbs rounding: many added steps of 0.02 can end just under the limit and
    // would otherwise cost one more frame.
    if (limits.maxSeconds >= 0 && e.time().unscaledTime >= limits.maxSeconds - 1e-9) return false;
    // Starts at 1 because screenshot 0 was given to the runtime in its options. The frame about to
    // run is numbered frameCount + 1, so each request is made just ahead of its frame.
    if (render)
      for (size_t i = 1; i < screenshots.size(); ++i)
        if (shotFrame(i) == e.time().frameCount + 1) render->RequestScreenshot(screenshots[i], shotFrame(i));
    if (bot) bot->BeforeFrame();
    app::RunOneFrame(e);
    ++ran;
    watcher.AfterFrame(e);
    // After the last level asked for, the bot still presses its result (the reward lands, the
    // next level is asked for), then the run ends once the next level has begun.
    if (levels > 0 && watcher.finishedLevels() >= levels) {
      // Set once, as a limit on waiting for the next level: 60 seconds of game time turned into
      // frames, so 3000 frames at 0.02 s each. A step of zero counts as 0.02, and the 0.001 floor
      // holds the wait to 60000 frames.
      if (stopAtFrame < 0) stopAtFrame = e.time().frameCount + static_cast<int64_t>(60.0 / std::max(1e-3, e.time().unscaledDeltaTime > 0 ? e.time().unscaledDeltaTime : 0.02));
      // inLevel() is false in the frame that finishes the last level, so true here means the next
      // one has begun.
      if (watcher.inLevel() || e.time().frameCount >= stopAtFrame) return false;
    }
    if (recorder.isOpen()) recorder.Flush();
    totalMs += e.time().lastFrameMs;
    worstMs = std::max<double>(worstMs, e.time().lastFrameMs);
    return true;
  };
  auto finish = [&] {
    if (bot) bot->Release();
    if (reportFile.isOpen()) {
      reportFile.WriteSummary(watcher.summary());
      if (!reportFile.Close()) {
        std::fprintf(stderr, "runner: the report %s could not be written completely\n", report.c_str());
        return 1;
      }
    }
    e.NotifyQuit();
    if (input) input->SetRecorder(nullptr);
    if (recorder.isOpen() && !recorder.Close(e.time().frameCount)) {
      std::fprintf(stderr, "runner: the recording %s could not be written completely\n", recordPath.c_str());
      return 1;
    }
    // Only noted here, so the closing line is still printed before the failure is reported.
    const bool shotFailed = !screenshots.empty() && rt.screenshotFailed();
    std::string scenes;
    for (auto& [name, n] : loads) scenes += (scenes.empty() ? "" : ", ") + name + (n > 1 ? " x" + std::to_string(n) : "");
    // A run of no frames prints a mean of 0 instead of dividing by zero.
    std::printf("runner: %lld frames, %.2f s of game time, frame time mean %.3f ms, worst %.3f ms; scenes loaded: %s\n",
                static_cast<long long>(ran), e.time().unscaledTime, ran ? totalMs / ran : 0.0, worstMs,
                scenes.empty() ? "none" : scenes.c_str());
    if (shotFailed) {
      std::fprintf(stderr, "runner: a screenshot was not written\n");
      return 1;
    }
    return 0;
  };
  // A fixed frame time above 0 makes the loop unpaced; 0 keeps real time and the normal pacing.
  return app::RunFrameLoop(frame, finish, fixedDt > 0);
}
