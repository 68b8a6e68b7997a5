// levelgen: builds levels headlessly through the real level scene.
//   levelgen --level N [--seed S] [--count K] --json     one JSON line per level (seeds S, S+1, ...)
//   levelgen --level N [--seed S] --png FILE             a top-down map of one level
// Without --json a short line per level is printed. Log lines go to stderr (warnings and errors).
#include <CLI/CLI.hpp>

#include <cstdio>

#include "engine/core/log.h"
#include "levelgen/level_runner.h"

int main(int argc, char** argv) {
  CLI::App cli{"Builds levels through the level scene and prints or draws them"};
  int level = 1, count = 1;
  int64_t seed = 1;
  bool json = false;
  std::string png, content;
  cli.add_option("--level", level, "Level number")->required();
  cli.add_option("--seed", seed, "Seed of the first level (the next ones count up)");
  cli.add_option("--count", count, "Number of levels to build")->check(CLI::Range(1, 100000));
  cli.add_flag("--json", json, "One JSON object per line");
  cli.add_option("--png", png, "Draw the first level's map into this PNG file");
  cli.add_option("--content", content, "Content folder (default: the source tree's)");
  CLI11_PARSE(cli, argc, argv);
  if (seed < 0 || seed > 0xFFFFFFFFll) {
    std::fprintf(stderr, "levelgen: --seed %lld is outside 0..4294967295\n", static_cast<long long>(seed));
    return 2;
  }
  engine::Log::SetEchoLevel(engine::LogType::Warning);
  levelgen::LevelRunner runner(content);
  if (!runner.ok()) return 1;
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t s = static_cast<uint32_t>(seed + i);
    levelgen::LevelBuild b = runner.Build(level, s, i == 0 && !png.empty());
    if (!b.built) {
      std::fprintf(stderr, "levelgen: level %d seed %u could not be built\n", level, s);
      ++failures;
      continue;
    }
    if (json) {
      std::printf("%s\n", levelgen::ToJsonLine(b).c_str());
    } else {
      std::printf("level %d seed %u: %zu lands, %zu items, %zu springs, %.1f of %.1f, %.3f ms\n", level, s,
                  b.record.lands.size(), b.record.items.size(), b.record.springs.size(), b.record.totalDistance,
                  b.record.maxDistance, b.record.buildMs);
    }
    if (i == 0 && !png.empty() && !levelgen::WriteMapPng(b, png)) ++failures;
  }
  std::fflush(stdout);
  return failures ? 1 : 0;
}
