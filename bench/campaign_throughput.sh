#!/usr/bin/env bash
# Campaign throughput: runs per minute at -j 1 and -j 2, and the overhead of
# the campaign runner over the runs themselves.
#
#   bench/campaign_throughput.sh [BUILD_DIR] [RUNS] [CAMPAIGN]
#
# The overhead is given twice: the runner's own time at -j 1 (campaign wall
# time minus the time its worker processes ran, over the latter), which does
# not move with other load; and the -j 1 campaign against the same runs'
# scenarios flown one after another by `vantor run` directly, which does. Defaults: build/default,
# 10 runs of the lunar-and-moons landing campaign. Run it on a quiet machine:
# other load moves both figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
runs=${2:-10}
campaign=${3:-$root/campaigns/landing_orbit.yaml}
vantor=$build/vantor/vantor
export VANTOR_MODULES=${VANTOR_MODULES:-$build/modules}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
figure() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['timing'][sys.argv[2]])" "$1" "$2"; }

"$vantor" campaign "$campaign" --runs "$runs" -j 1 --no-plots --quiet --out "$work/j1" >/dev/null || true
"$vantor" campaign "$campaign" --runs "$runs" -j 2 --no-plots --quiet --out "$work/j2" >/dev/null || true
wall1=$(figure "$work/j1/summary.json" campaign_wall_s)
inruns1=$(figure "$work/j1/summary.json" runs_wall_s)
wall2=$(figure "$work/j2/summary.json" campaign_wall_s)

start=$(now)
for scenario in "$work"/j1/runs/*/scenario.yaml; do
  "$vantor" run "$scenario" --quiet --report "$work/direct.json" >/dev/null 2>&1 || true
done
direct=$(python3 -c "print($(now) - $start)")

python3 - "$runs" "$wall1" "$wall2" "$direct" "$inruns1" <<'PY'
import sys
runs, wall1, wall2, direct, inruns1 = int(sys.argv[1]), *map(float, sys.argv[2:])
print(f"campaign throughput over {runs} runs")
print(f"  -j 1: {60 * runs / wall1:7.1f} runs/min  ({wall1:.2f} s)")
print(f"  -j 2: {60 * runs / wall2:7.1f} runs/min  ({wall2:.2f} s)")
print(f"  the same runs flown directly one after another: {direct:.2f} s")
print(f"  runner overhead at -j 1, own time outside the runs: {100 * (wall1 - inruns1) / inruns1:+.2f} %")
print(f"  runner overhead at -j 1 against the direct runs: {100 * (wall1 - direct) / direct:+.1f} %")
PY
