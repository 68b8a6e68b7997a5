#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build; the same tree built by
# clang (compile check, core tests only); the browser page, its end-to-end test in headless
# Chromium and the core tests under Node; then the whole suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer, then the threaded tests under ThreadSanitizer. Window tests run
# under Xvfb with Mesa's software renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
root="$(pwd)"
jobs="$(nproc)"
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0 LP_NUM_THREADS=2
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")

start=$(date +%s)
echo "== release build"
bash scripts/build.sh release
echo "== release tests"
"${xvfb[@]}" ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 600

echo "== clang build (every target compiled; the core tests run)"
bash scripts/build.sh clang
build/clang/tests/engine/core/engine_core_tests --gtest_brief=1

echo "== browser build"
web_start=$(date +%s)
bash scripts/build-web.sh
echo "== browser build took $(( $(date +%s) - web_start )) s"
echo "== core tests under Node"
node --no-experimental-fetch build/wasm/tests/engine/core/engine_core_tests.js --gtest_brief=1
echo "== browser page in headless Chromium"
python3 web/e2e_test.py

echo "== sanitizer build (address + undefined)"
bash scripts/build.sh asan
echo "== sanitizer tests"
# Tests that draw through Mesa: the GL driver is unloaded at exit, so LeakSanitizer sees its
# allocations without a module name and no suppression can match them. They run with leak
# detection off (address and undefined-behaviour checks stay on); everything else runs with it.
# Such tests are named *DrawsThroughTheRenderer or belong to a suite ending in E2E. Tests labelled
# no-sanitizer (the windowed autoplay: software GL in a debug build is too slow) run in release only.
gl_tests='E2E\.|DrawsThroughTheRenderer'
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
  "${xvfb[@]}" ctest --test-dir build/asan --output-on-failure -j"$jobs" --timeout 900 -LE "no-sanitizer" -E "$gl_tests"
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
  "${xvfb[@]}" ctest --test-dir build/asan --output-on-failure -j"$jobs" --timeout 900 -LE "no-sanitizer" -R "$gl_tests"

if ctest --test-dir build/release -N -L tsan 2>/dev/null | grep -q "Total Tests: [1-9]"; then
  echo "== thread sanitizer build (the test programs that carry the label)"
  tsan_targets=$(ctest --test-dir build/release -L tsan --show-only=json-v1 | python3 -c '
import json, os, sys
print(" ".join(sorted({os.path.basename(t["command"][0]) for t in json.load(sys.stdin)["tests"]})))')
  # shellcheck disable=SC2086
  bash scripts/build.sh tsan $tsan_targets
  echo "== thread sanitizer tests (label tsan)"
  TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build/tsan --output-on-failure -j"$jobs" --timeout 900 -L tsan
fi
echo "== fuzz targets (a few seconds each over the seed corpus in fuzz/corpus)"
bash scripts/fuzz.sh 5
echo "== all tests passed in $(( $(date +%s) - start )) s"
