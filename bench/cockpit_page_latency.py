#!/usr/bin/env python3
"""Click-to-display latency and the server's CPU with one real page open:
headless Chromium on `vantor serve` with the demo landing (VeyraMFD's orbit
menu on the left display), the world at x1. Each press of DN or UP moves the
menu's cursor; the figure is the time from the press to the paint of the new
picture, over CLICKS presses. Then the server's CPU time (user + system, from
/proc/PID/stat) over --cpu-s seconds with the page open, the world paused and
then running at x1, as a share of one core.

    VANTOR_MODULES=build/default/modules \\
      python3 bench/cockpit_page_latency.py build/default/vantor/vantor [CLICKS] [--cpu-s S] [--json FILE]

Prints the figures with the machine's load average (the browser and the
server share the machine's cores)."""
import argparse
import json
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))

from cockpit_session import Browser, Served, click_to_paint_ms, display_text  # noqa: E402


def percentile(values, p):
    """Nearest-rank percentile of a non-empty list."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * p // 100))
    return ordered[int(rank) - 1]


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def cpu_seconds(pid):
    """User + system CPU time of a process so far, s."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of stat (utime, stime), counted from the state field (3).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(browser, pid, paused, seconds):
    """The server's CPU over seconds of wall time as a share of one core, the
    page open and the world paused or running at x1."""
    browser.driver.execute_script("window.cockpit.send({cmd: 'warp', warp: 1})")
    browser.driver.execute_script(f"window.cockpit.send({{cmd: 'pause', paused: {'true' if paused else 'false'}}})")
    browser.wait("the world " + ("paused" if paused else "running"), lambda s: s["paused"] == paused and s["warp"] == 1)
    time.sleep(1)
    load = load_average()
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    share = (cpu_seconds(pid) - c0) / (time.monotonic() - t0)
    return {"cpu_percent_of_one_core": 100 * share, "seconds": seconds, "loadavg_before": load,
            "loadavg_after": load_average()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vantor")
    parser.add_argument("clicks", nargs="?", type=int, default=50)
    parser.add_argument("--cpu-s", type=float, default=30, help="seconds of each CPU measurement (0: none)")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    if args.clicks < 1:
        parser.error("CLICKS must be at least 1")

    served = Served(os.path.abspath(args.vantor), os.path.join(HERE, "..", "tests", "browser", "cockpit_demo.yaml"))
    browser = None
    try:
        with tempfile.TemporaryDirectory(prefix="vantor-latency-") as shots:
            browser = Browser(shots)
            browser.driver.get(served.url)
            browser.wait("the orbit menu", lambda s: s["displays"] and "Land at Base" in display_text(s, "left")
                         and browser.driver.execute_script("return window.cockpit.stats.imageLoads") > 0)
            load_before = load_average()
            labels = ["DN" if i % 2 == 0 else "UP" for i in range(args.clicks)]
            figures = click_to_paint_ms(browser.driver, "left", labels)
            load_after = load_average()
            cpu = {}
            if args.cpu_s > 0:
                cpu["paused"] = cpu_share(browser, served.proc.pid, True, args.cpu_s)
                cpu["x1"] = cpu_share(browser, served.proc.pid, False, args.cpu_s)
    finally:
        if browser:
            browser.quit()
        served.stop()

    painted = [f["painted"] for f in figures if f]
    missed = sum(1 for f in figures if not f)
    if not painted:
        sys.exit("no press changed the display")
    result = {
        "clicks": args.clicks,
        "missed": missed,
        "median_ms": statistics.median(painted),
        "p95_ms": percentile(painted, 95),
        "min_ms": min(painted),
        "max_ms": max(painted),
        "loadavg_before": load_before,
        "loadavg_after": load_after,
        "painted_ms": painted,
        "server_cpu": cpu,
    }
    print(f"click to painted display over {len(painted)} presses ({missed} missed): "
          f"median {result['median_ms']:.1f} ms, p95 {result['p95_ms']:.1f} ms, "
          f"min {result['min_ms']:.1f} ms, max {result['max_ms']:.1f} ms; "
          f"load average {load_before} -> {load_after}")
    for how, c in cpu.items():
        print(f"server CPU with one page open, world {how}: {c['cpu_percent_of_one_core']:.2f} % of one core "
              f"over {c['seconds']:.0f} s; load average {c['loadavg_before']} -> {c['loadavg_after']}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)
    return 0 if missed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
