#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build/fuzz and runs each for SECONDS (default 60) from the seed corpus in fuzz/corpus/<name>.
# New inputs the fuzzer finds go to a scratch corpus outside the tree; a crash leaves its input
# in build/fuzz/findings/ and fails the script.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(content settings prefs moregames replay)
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
# Five flavours (release, sanitizers, fuzz, clang) share the cache: 5 GB, the default, keeps evicting.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-16G}"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$san -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DRUNNER_FUZZ=ON -DRUNNER_TESTS=OFF -DRUNNER_BENCH=OFF \
  -DRUNNER_ONLY= \
  > build-fuzz.configure.log 2>&1 || { cat build-fuzz.configure.log; exit 1; }
rm -f build-fuzz.configure.log
cmake --build build/fuzz -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")
mkdir -p build/fuzz/findings
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  start=$(date +%s)
  if ./build/fuzz/fuzz/fuzz_"$t" "$scratch/$t" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=1048576 -artifact_prefix="build/fuzz/findings/$t-" -print_final_stats=1 > "build/fuzz/$t.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$t.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $t: ${seconds} s, $runs runs, no crash ($(( $(date +%s) - start )) s)"
  else
    echo "fuzz $t: FAILED (see build/fuzz/$t.log and build/fuzz/findings/)"
    tail -40 "build/fuzz/$t.log"
    failed=1
  fi
done
exit $failed
