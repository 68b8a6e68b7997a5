#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/<flavour>.
#   scripts/build.sh release|asan|tsan|clang [targets...]
# clang: the same tree compiled by clang (no optimisation, no benchmarks run), so faults that one
# compiler forgives are caught by the other.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
shift || true
jobs="$(nproc)"
# Compiled objects are shared between checkouts (CI clones main afresh each run).
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
# Five flavours (release, sanitizers, fuzz, clang) share the cache: 5 GB, the default, keeps evicting.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-16G}"
case "$flavour" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DRUNNER_SANITIZE=ON -DRUNNER_BENCH=OFF) ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNNER_TSAN=ON -DRUNNER_BENCH=OFF) ;;
  clang) flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "build.sh: unknown flavour '$flavour' (release, asan, tsan, clang)" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${flags[@]}" -DRUNNER_ONLY= > "build-$flavour.configure.log" 2>&1 || {
  cat "build-$flavour.configure.log"; exit 1; }
rm -f "build-$flavour.configure.log"
if [ "$#" -gt 0 ]; then
  cmake --build "build/$flavour" -j"$jobs" --target "$@"
else
  cmake --build "build/$flavour" -j"$jobs"
fi
