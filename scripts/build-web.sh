#!/usr/bin/env bash
# Builds the browser page into build/web (index.html, index.js, index.wasm, index.worker.js,
# index.data) with Debian's emscripten, and the core tests for Node into build/wasm.
#   scripts/build-web.sh [targets...]     (default: the page and the core tests)
# The libraries the page links are built once into ${RUNNER_WEB_CACHE:-~/.cache/runner-web}
# (scripts/web/sysroot.sh), outside the clone, so a fresh clone reuses them.
# Open the page locally: python3 web/serve.py build/web, then http://127.0.0.1:8080/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-web-deps.sh
bash scripts/web/sysroot.sh
prefix="${RUNNER_WEB_CACHE:-$HOME/.cache/runner-web}/sysroot"
jobs="${RUNNER_WEB_JOBS:-$(nproc)}"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}" EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-16G}"
# The engine, framework, game, services and the runner; of the tests only what the folders above
# carry (the core tests run under Node).
only="engine/core;engine/math;engine/prefs;engine/tween;engine/physics;engine/render;engine/input;engine/audio"
only="$only;engine/anim;engine/camrig;engine/ui;engine/net;engine/platform;framework;game;services;app"
emcmake cmake -S . -B build/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DRUNNER_ONLY="$only" \
  -DRUNNER_WEB_PAGE_DIR="$(pwd)/build/web" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch" \
  > build-web.configure.log 2>&1 || { cat build-web.configure.log; exit 1; }
rm -f build-web.configure.log
if [ "$#" -eq 0 ]; then set -- runner engine_core_tests; fi
cmake --build build/wasm -j"$jobs" --target "$@"
if [ -f build/web/index.html ]; then
  cp web/serve.py build/web/serve.py
  echo "build-web: page in build/web ($(du -sh build/web | cut -f1)); open it with: python3 web/serve.py build/web"
fi
