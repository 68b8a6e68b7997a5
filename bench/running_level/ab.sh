#!/usr/bin/env bash
# A/B of two bench_running_level builds on one pinned core, interleaved (A B A B ...), so that a
# shared machine's load falls on both alike. Prints every run and the median of each figure.
#   bench/running_level/ab.sh OLD_BINARY NEW_BINARY [PAIRS=11] [CORE=3] [STEPS=3000]
set -euo pipefail
a="$1"; b="$2"; pairs="${3:-11}"; core="${4:-3}"; steps="${5:-3000}"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
tmp="$(mktemp -d)"
for ((i = 0; i < pairs; ++i)); do
  for side in A B; do
    bin="$a"; [ "$side" = B ] && bin="$b"
    taskset -c "$core" "$bin" "$steps" > "$tmp/out"
    med=$(sed -n 's/^step CPU time median \([0-9.]*\) us, p99 \([0-9.]*\) us/\1 \2/p' "$tmp/out")
    wall=$(sed -n 's/^step median \([0-9.]*\) us, p99 \([0-9.]*\) us.*/\1 \2/p' "$tmp/out")
    counts=$(grep -E '^(trigger|character|jumps)' "$tmp/out" | tr '\n' ' ')
    echo "$side $wall $med" >> "$tmp/$side"
    echo "$side wall median/p99 $wall  cpu median/p99 $med  | $counts"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$tmp" <<'PY'
import statistics, sys
for side in "AB":
    rows = [list(map(float, l.split()[1:])) for l in open(f"{sys.argv[1]}/{side}")]
    med = [statistics.median(col) for col in zip(*rows)]
    print(f"{side} median of {len(rows)} runs: wall median {med[0]:.1f} us p99 {med[1]:.1f} us, "
          f"cpu median {med[2]:.1f} us p99 {med[3]:.1f} us")
PY
rm -rf "$tmp"
