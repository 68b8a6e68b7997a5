#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it: in a window where there is a display,
# otherwise headless for a few seconds of game time with a summary of what happened.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release runner
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/app/runner "$@"
fi
echo "play: no display found; the game plays itself headless for 3 levels (one report line per level, then the summary)"
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
exec build/release/app/runner --headless --autoplay --levels 3 --fixed-dt 0.02 --report - "$@"
