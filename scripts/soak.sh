#!/usr/bin/env bash
# Soak run: the game plays LEVELS levels by itself headless, and the resident memory is sampled
# every 10 levels (the report's rssMiB of every tenth level). Prints the first and the last
# sample and the slope of a least-squares line through the samples, in MiB per 100 levels.
#   scripts/soak.sh LEVELS [release|asan]     (default release; builds the runner if needed)
# The asan flavour runs with leak detection on: a sanitizer report fails the run.
# Not part of the test command (1000 levels take a while).
set -euo pipefail
cd "$(dirname "$0")/.."
levels="${1:-}"
flavour="${2:-release}"
if ! [[ "$levels" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/soak.sh LEVELS [release|asan]  (LEVELS a whole number of 1 or more)" >&2
  exit 2
fi
case "$flavour" in release|asan) ;; *) echo "soak.sh: unknown flavour '$flavour' (release, asan)" >&2; exit 2 ;; esac
runner="build/$flavour/app/runner"
[ -x "$runner" ] || bash scripts/build.sh "$flavour" runner

work="$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")"
trap 'rm -rf "$work"' EXIT
report="$work/report.jsonl"
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
if [ "$flavour" = asan ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
fi
start=$(date +%s)
echo "soak: $levels levels ($flavour), data in $work"
status=0
: > "$work/run.log"
"$runner" --headless --autoplay --levels "$levels" --fixed-dt 0.02 --seed "${SOAK_SEED:-1}" \
  --data-dir "$work/data" --report "$report" > "$work/run.log" 2>&1 &
pid=$!
# A level with no result after four minutes of game time never ends by itself: stop there.
stuck=0
while kill -0 "$pid" 2>/dev/null; do
  if grep -q "without a result" "$work/run.log"; then
    stuck=1
    kill "$pid" 2>/dev/null || true
    break
  fi
  sleep 5
done
wait "$pid" || status=$?
if [ "$stuck" -eq 1 ]; then
  echo "soak: a level was held up and never ended (after $(grep -c '"level"' "$report" || true) reported levels):" >&2
  grep "no headway\|without a result\|level [0-9]*: \(velocity\|land\|spring\|item\)" "$work/run.log" | head -n 40 >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "soak: the runner failed (exit $status); the end of its output:" >&2
  tail -n 40 "$work/run.log" >&2
  exit 1
fi
if grep -q "ERROR: \(Address\|Leak\)Sanitizer\|runtime error:" "$work/run.log"; then
  echo "soak: a sanitizer reported:" >&2
  grep -A20 "ERROR: \(Address\|Leak\)Sanitizer\|runtime error:" "$work/run.log" | head -n 60 >&2
  exit 1
fi
# Every tenth level's resident memory (the first level's too when fewer than ten were played).
awk -v want="$levels" '
  /"summary"/ { summary = $0; next }
  {
    n++
    if (match($0, /"rssMiB":[0-9.]+/)) rss = substr($0, RSTART + 9, RLENGTH - 9); else next
    if (n % 10 == 0 || (want < 10 && n == 1)) { x[++k] = n; y[k] = rss }
  }
  END {
    if (n < want) { printf "soak: only %d of %d levels were reported\n", n, want; exit 1 }
    if (k == 0) { print "soak: no memory samples"; exit 1 }
    sx = sy = sxx = sxy = 0
    for (i = 1; i <= k; i++) { sx += x[i]; sy += y[i]; sxx += x[i] * x[i]; sxy += x[i] * y[i] }
    d = k * sxx - sx * sx
    slope = d > 0 ? (k * sxy - sx * sy) / d : 0
    printf "soak: %d levels, %d samples; resident memory first %.1f MiB (level %d), last %.1f MiB (level %d); slope %+.3f MiB per 100 levels\n", n, k, y[1], x[1], y[k], x[k], slope * 100
    print "soak: " summary
  }' "$report"
# A character that stood still for a while and then went on (the bot tried the other side).
heldUp=$(grep -c "no headway" "$work/run.log" || true)
echo "soak: levels where the character made no headway for 5 s: $heldUp"
grep "no headway" "$work/run.log" | head -n 10 || true
echo "soak: took $(( $(date +%s) - start )) s"
