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
echo "play: no display found; running the game headless (20 s of game time, the game plays itself)"
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
exec build/release/app/runner --headless --autoplay --fixed-dt 0.0166667 --seconds 20 "$@"
