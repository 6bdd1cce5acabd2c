#!/usr/bin/env bash
# Campaign throughput: runs per minute at -j 1 and -j 2, the CPU time of a
# run, and the overhead of the campaign runner over the runs themselves.
#
#   bench/campaign_throughput.sh [BUILD_DIR] [RUNS] [CAMPAIGN]
#
# The overhead is given twice: the runner's own time at -j 1 (campaign wall
# time minus the time its worker processes ran, over the latter), which does
# not move with other load; and the -j 1 campaign against the same runs'
# scenarios flown one after another by `vantor run` directly, which does.
# The CPU time per run (user + system of the campaign and all its runs,
# over the runs) moves little with other load either: on a busy machine it
# is the figure to compare. The load average is printed before and after.
# Defaults: build/default, 10 runs of the lunar-and-moons landing campaign.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
runs=${2:-10}
campaign=${3:-$root/campaigns/landing_orbit.yaml}
vantor=$build/vantor/vantor
export VANTOR_MODULES=${VANTOR_MODULES:-$build/modules}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$vantor" "$campaign" "$runs" "$work" <<'PY'
import glob, json, os, resource, subprocess, sys, time

vantor, campaign, runs, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def timed(args):
    """Wall time and CPU time (user + system, the command and everything it waited for)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

def campaign_run(jobs):
    out = os.path.join(work, f"j{jobs}")
    wall, cpu = timed([vantor, "campaign", campaign, "--runs", str(runs), "-j", str(jobs), "--no-plots", "--quiet",
                       "--out", out])
    timing = json.load(open(os.path.join(out, "summary.json")))["timing"]
    return timing["campaign_wall_s"], timing["runs_wall_s"], cpu

wall1, inruns1, cpu1 = campaign_run(1)
wall2, _, cpu2 = campaign_run(2)
direct = 0.0
for scenario in sorted(glob.glob(os.path.join(work, "j1", "runs", "*", "scenario.yaml"))):
    wall, _ = timed([vantor, "run", scenario, "--quiet", "--report", os.path.join(work, "direct.json")])
    direct += wall

print(f"campaign throughput over {runs} runs")
print(f"  -j 1: {60 * runs / wall1:7.1f} runs/min  ({wall1:.2f} s)")
print(f"  -j 2: {60 * runs / wall2:7.1f} runs/min  ({wall2:.2f} s)  {wall1 / wall2:.2f}x -j 1")
print(f"  CPU time per run (user + system): {1000 * cpu1 / runs:.1f} ms at -j 1, {1000 * cpu2 / runs:.1f} ms at -j 2")
print(f"  the same runs flown directly one after another: {direct:.2f} s")
print(f"  runner overhead at -j 1, own time outside the runs: {100 * (wall1 - inruns1) / inruns1:+.2f} %")
print(f"  runner overhead at -j 1 against the direct runs: {100 * (wall1 - direct) / direct:+.1f} %")
PY
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
