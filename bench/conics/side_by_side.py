#!/usr/bin/python3
"""VeyraMFD's Lambert solver and conic propagation side by side with
poliastro's Izzo solver and Farnocchia propagator.

Both solve the same seeded problems; the answers of both are judged by the
same independent reference (the long-double propagator of conics_driver,
itself cross-checked against a 40-digit mpmath Kepler solver on a sample).
Both are timed in compiled loops: ours in the driver's C++ loop, poliastro's
numba-compiled core functions in a numba-compiled loop; both in processor
time of their process, alternating passes, the best pass of each counting.

Runs outside CI. Needs python3-poliastro (with numba) and python3-mpmath
(scripts/bootstrap installs both) and a built driver:

    cmake --build --preset default --target conics_driver
    /usr/bin/python3 bench/conics/side_by_side.py [--lambert N] [--flights N] [--seed S]

(Debian's python3, where the Debian packages are.) Each Lambert problem is
the short way round, so Izzo is told "prograde" for a positive z component
of r1 x r2.

Prints failures, misses, worst errors and the time ratios.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

MOON_MU = 4.9028e12  # m^3/s^2
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# ---------------------------------------------------------------- problems

def lambert_problems(n, rng):
    """Prograde single-revolution problems around the Moon: radii
    1.75e6..3e6 m, transfer angles 0.1..179 deg, flight times 0.01..5
    periods of the circle at the mean radius, planes in every orientation."""
    u1 = rng.normal(size=(n, 3))
    u1 /= np.linalg.norm(u1, axis=1)[:, None]
    b = rng.normal(size=(n, 3))
    side = b - (b * u1).sum(axis=1)[:, None] * u1
    side /= np.linalg.norm(side, axis=1)[:, None]
    angle = np.radians(rng.uniform(0.1, 179.0, n))
    r1 = rng.uniform(1.75e6, 3.0e6, n)
    r2 = rng.uniform(1.75e6, 3.0e6, n)
    rm = (r1 + r2) / 2
    t = rng.uniform(0.01, 5.0, n) * 2 * np.pi * np.sqrt(rm**3 / MOON_MU)
    p1 = r1[:, None] * u1
    p2 = r2[:, None] * (np.cos(angle)[:, None] * u1 + np.sin(angle)[:, None] * side)
    return p1, p2, t


def flight_problems(n, rng, mu=MOON_MU):
    """States with e 0..3, a fifth within 1e-3 of e = 1 (one in fifty exactly
    1), periapsis 1.75e6..3e6 m, true anomaly over the ellipse or within 90%
    of a hyperbola's asymptote, flights of 0.01..10 time scales either way
    (log-uniform); the time scale is the period of an orbit of semi-major
    axis min(|a|, 100 rp)."""
    rp = rng.uniform(1.75e6, 3.0e6, n)
    kind = rng.uniform(size=n)
    e = np.where(kind < 0.02, 1.0, np.where(kind < 0.2, 0.999 + 0.002 * rng.uniform(size=n), 3 * rng.uniform(size=n)))
    nu_limit = np.where(e < 1, np.pi, 0.9 * np.arccos(-1 / np.maximum(e, 1.0)))
    nu = (2 * rng.uniform(size=n) - 1) * nu_limit
    with np.errstate(divide="ignore"):
        a = np.where(e == 1, np.inf, rp / np.abs(1 - e))
    scale = 2 * np.pi * np.sqrt(np.minimum(a, 100 * rp) ** 3 / mu)
    t = scale * 10 ** rng.uniform(-2, 1, n) * np.where(rng.uniform(size=n) < 0.5, -1, 1)
    p = rp * (1 + e)
    r = p / (1 + e * np.cos(nu))
    r_pf = np.stack([r * np.cos(nu), r * np.sin(nu), np.zeros(n)], axis=1)
    v_pf = np.stack([-np.sqrt(mu / p) * np.sin(nu), np.sqrt(mu / p) * (e + np.cos(nu)), np.zeros(n)], axis=1)
    big_o, inc, w = rng.uniform(0, 2 * np.pi, n), rng.uniform(0, np.pi, n), rng.uniform(0, 2 * np.pi, n)

    def turn(q):
        x1 = np.cos(w) * q[:, 0] - np.sin(w) * q[:, 1]
        y1 = np.sin(w) * q[:, 0] + np.cos(w) * q[:, 1]
        y2, z2 = np.cos(inc) * y1, np.sin(inc) * y1
        return np.stack([np.cos(big_o) * x1 - np.sin(big_o) * y2, np.sin(big_o) * x1 + np.cos(big_o) * y2, z2], axis=1)

    return turn(r_pf), turn(v_pf), t, e


# ---------------------------------------------------------------- our side

def run_driver(driver, mode, a, b, t, mu, repeat, workdir):
    """Rows (a, b, t) through the driver; returns (c, d, ok, ns per call)."""
    rows = np.ascontiguousarray(np.column_stack([a, b, t]), dtype="<f8")
    path_in = os.path.join(workdir, mode + ".in")
    path_out = os.path.join(workdir, mode + ".out")
    rows.tofile(path_in)
    args = [driver, mode, path_in, path_out, repr(mu)] + ([] if mode == "reference" else [str(repeat)])
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    ns = float(out.split(",")[-1].split()[0])
    res = np.fromfile(path_out, dtype="<f8").reshape(-1, 7)
    return res[:, 0:3], res[:, 3:6], res[:, 6] > 0.5, ns


# ---------------------------------------------------------------- poliastro

def poliastro_loops():
    from numba import njit
    from poliastro.core.iod import izzo as izzo_core
    from poliastro.core.propagation.farnocchia import farnocchia_rv

    @njit
    def izzo_all(k, r1, r2, t, v1, v2, at):
        # at[0]: the problem being solved. A raise inside aborts the loop;
        # the caller counts that problem as failed and goes on after it.
        for i in range(at[0], r1.shape[0]):
            at[0] = i
            short_way_prograde = r1[i, 0] * r2[i, 1] - r1[i, 1] * r2[i, 0] >= 0
            a, b = izzo_core(k, r1[i], r2[i], t[i], 0, short_way_prograde, True, 35, 1e-8)
            v1[i, :] = a
            v2[i, :] = b
        at[0] = r1.shape[0]

    @njit
    def farnocchia_all(k, r0, v0, t, r, v, at):
        for i in range(at[0], r0.shape[0]):
            at[0] = i
            a, b = farnocchia_rv(k, r0[i], v0[i], t[i])
            r[i, :] = a
            v[i, :] = b
        at[0] = r0.shape[0]

    return izzo_all, farnocchia_all


class CompiledLoop:
    """One of the numba loops over a problem set: solves it once, recording
    the problems it raised on, then times whole passes."""

    def __init__(self, loop, k, a, b, t):
        self.loop, self.k, self.a, self.b, self.t = loop, k, a, b, t
        n = a.shape[0]
        self.c = np.full((n, 3), np.nan)
        self.d = np.full((n, 3), np.nan)
        self.ok = np.ones(n, dtype=bool)
        self.at = np.zeros(1, dtype=np.int64)
        loop(k, a[:2].copy(), b[:2].copy(), t[:2].copy(), self.c[:2].copy(), self.d[:2].copy(),
             np.zeros(1, dtype=np.int64))  # compile outside the timing
        self.one_pass(record=True)
        self.ok &= np.isfinite(self.c).all(axis=1) & np.isfinite(self.d).all(axis=1)

    def one_pass(self, record=False):
        n = self.a.shape[0]
        self.at[0] = 0
        while self.at[0] < n:
            try:
                self.loop(self.k, self.a, self.b, self.t, self.c, self.d, self.at)
            except Exception:  # a problem the solver refuses: counted as failed
                if record:
                    self.ok[self.at[0]] = False
                self.at[0] += 1

    def ns_per_call(self):
        start = time.process_time()
        self.one_pass()
        return (time.process_time() - start) / self.a.shape[0] * 1e9


def timed_side_by_side(driver, mode, loop, a, b, t, rounds, workdir):
    """Ours and theirs timed in alternating passes; the best pass of each
    counts, so that load from elsewhere on the machine hurts neither."""
    ours = run_driver(driver, mode, a, b, t, MOON_MU, 1, workdir)
    theirs = CompiledLoop(loop, MOON_MU, a, b, t)
    ours_ns, theirs_ns = [ours[3]], [theirs.ns_per_call()]
    for _ in range(rounds - 1):
        ours_ns.append(run_driver(driver, mode, a, b, t, MOON_MU, 1, workdir)[3])
        theirs_ns.append(theirs.ns_per_call())
    return ours[:3] + (min(ours_ns),), (theirs.c, theirs.d, theirs.ok, min(theirs_ns))


# ---------------------------------------------------------------- mpmath judge

def mp_fly(r0, v0, mu, t, digits=40):
    """Classical-anomaly Kepler propagation in `digits` digits."""
    import mpmath as mp

    mp.mp.dps = digits
    r0 = [mp.mpf(float(x)) for x in r0]
    v0 = [mp.mpf(float(x)) for x in v0]
    mu, t = mp.mpf(mu), mp.mpf(float(t))
    dot = lambda a, b: a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    cross = lambda a, b: [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    rl = mp.sqrt(dot(r0, r0))
    v2, rv = dot(v0, v0), dot(r0, v0)
    h = cross(r0, v0)
    ev = [((v2 - mu / rl) * r0[i] - rv * v0[i]) / mu for i in range(3)]
    e = mp.sqrt(dot(ev, ev))
    a = 1 / (2 / rl - v2 / mu)
    P = [x / e for x in ev]
    hl = mp.sqrt(dot(h, h))
    Q = [x / hl for x in cross(h, P)]
    if a > 0:
        n = mp.sqrt(mu / a**3)
        E0 = mp.atan2(rv / mp.sqrt(mu * a), 1 - rl / a)
        M = E0 - e * mp.sin(E0) + n * t
        M = M - 2 * mp.pi * mp.floor((M + mp.pi) / (2 * mp.pi))
        E = mp.pi if M >= 0 else -mp.pi
        for _ in range(500):
            step = (E - e * mp.sin(E) - M) / (1 - e * mp.cos(E))
            E -= step
            if abs(step) < mp.mpf(10) ** (-digits + 3):
                break
        x, y = a * (mp.cos(E) - e), a * mp.sqrt(1 - e * e) * mp.sin(E)
    else:
        n = mp.sqrt(mu / (-a) ** 3)
        H0 = mp.asinh(rv / mp.sqrt(-mu * a) / e)
        M = e * mp.sinh(H0) - H0 + n * t
        m = abs(M)
        H = max(mp.asinh(m / e), mp.log(2 * m / e + 1)) + 1
        for _ in range(1000):
            step = (e * mp.sinh(H) - H - m) / (e * mp.cosh(H) - 1)
            H -= step
            if abs(step) < mp.mpf(10) ** (-digits + 3):
                break
        H = H if M >= 0 else -H
        x, y = -a * (e - mp.cosh(H)), -a * mp.sqrt(e * e - 1) * mp.sinh(H)
    return np.array([float(x * P[i] + y * Q[i]) for i in range(3)])


# ---------------------------------------------------------------- report

def judge_lambert(name, r1, r2, t, v1, ok, ns, driver, workdir):
    arrive, _, _, _ = run_driver(driver, "reference", r1, np.where(ok[:, None], v1, 0.0), t, MOON_MU, 1, workdir)
    miss = np.linalg.norm(arrive - r2, axis=1)
    miss = np.where(ok, miss, np.inf)
    usable = ok & np.isfinite(miss)
    worst = miss[usable].max() if usable.any() else float("nan")
    print(f"  {name:10s} failed {int((~ok).sum()):6d}   missed by >= 1 mm {int((usable & (miss >= 1e-3)).sum()):6d}"
          f"   worst miss {worst:9.3g} m   {ns:8.1f} ns/solve")
    return miss


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", default=os.path.join(ROOT, "build", "default", "bench", "conics_driver"))
    parser.add_argument("--lambert", type=int, default=100000, help="Lambert problems (default 100000)")
    parser.add_argument("--flights", type=int, default=10000, help="propagation states (default 10000)")
    parser.add_argument("--seed", type=int, default=15)
    parser.add_argument("--rounds", type=int, default=5, help="timed passes of each side, best counts (default 5)")
    parser.add_argument("--mpmath", type=int, default=300, help="cases re-judged in 40 digits (default 300)")
    args = parser.parse_args()
    if not os.access(args.driver, os.X_OK):
        sys.exit(f"no driver at {args.driver}: build the conics_driver target first")
    try:
        izzo_all, farnocchia_all = poliastro_loops()
    except ImportError as error:
        sys.exit(f"poliastro or numba missing ({error}): apt-get install python3-poliastro")

    rng = np.random.default_rng(args.seed)
    failed = False
    with tempfile.TemporaryDirectory() as workdir:
        # Lambert.
        r1, r2, t = lambert_problems(args.lambert, rng)
        print(f"Lambert: {args.lambert} prograde problems around the Moon (seed {args.seed})")
        (ours_v1, _, ours_ok, ours_ns), (izzo_v1, _, izzo_ok, izzo_ns) = timed_side_by_side(
            args.driver, "lambert", izzo_all, r1, r2, t, args.rounds, workdir)
        ours_miss = judge_lambert("VeyraMFD", r1, r2, t, ours_v1, ours_ok, ours_ns, args.driver, workdir)
        izzo_miss = judge_lambert("Izzo", r1, r2, t, izzo_v1, izzo_ok, izzo_ns, args.driver, workdir)
        print(f"  time ratio Izzo / VeyraMFD: {izzo_ns / ours_ns:.2f}")
        failed |= bool((~ours_ok).any() or (ours_miss >= 1e-3).any() or izzo_ns / ours_ns < 2)

        # Propagation.
        r0, v0, tf, e = flight_problems(args.flights, rng)
        near = int((np.abs(e - 1) <= 1e-3).sum())
        print(f"Propagation: {args.flights} states, e 0..3, {near} within 1e-3 of e = 1 (seed {args.seed})")
        ref_r, _, _, _ = run_driver(args.driver, "reference", r0, v0, tf, MOON_MU, 1, workdir)
        (ours_r, _, ours_pok, ours_pns), (farn_r, _, farn_ok, farn_ns) = timed_side_by_side(
            args.driver, "propagate", farnocchia_all, r0, v0, tf, args.rounds, workdir)
        scale = np.linalg.norm(ref_r, axis=1)
        for name, r, ok, ns in (("VeyraMFD", ours_r, ours_pok, ours_pns), ("Farnocchia", farn_r, farn_ok, farn_ns)):
            err = np.where(ok, np.linalg.norm(r - ref_r, axis=1) / scale, np.inf)
            usable = ok & np.isfinite(err)
            worst = err[usable].max() if usable.any() else float("nan")
            worst_e = e[usable][np.argmax(err[usable])] if usable.any() else float("nan")
            print(f"  {name:10s} failed {int((~ok).sum()):6d}   off by >= 1e-9 |r| {int((usable & (err >= 1e-9)).sum()):6d}"
                  f"   worst {worst:9.3g} of |r| (e {worst_e:.6f})   {ns:8.1f} ns/call")
            if name == "VeyraMFD":
                failed |= bool((~ok).any() or (err >= 1e-9).any())
        print(f"  time ratio Farnocchia / VeyraMFD: {farn_ns / ours_pns:.2f}")
        failed |= farn_ns / ours_pns < 4

        # The judge itself, against 40 digits on a sample of both sets.
        if args.mpmath > 0:
            pick = rng.choice(args.lambert, size=min(args.mpmath, args.lambert), replace=False)
            pick = pick[ours_ok[pick]]
            ref_l, _, _, _ = run_driver(args.driver, "reference", r1[pick], ours_v1[pick], t[pick], MOON_MU, 1, workdir)
            dl = max(np.linalg.norm(mp_fly(r1[i], ours_v1[i], MOON_MU, t[i]) - ref_l[j]) for j, i in enumerate(pick))
            fpick = rng.choice(args.flights, size=min(args.mpmath, args.flights), replace=False)
            fpick = fpick[np.abs(e[fpick] - 1) > 1e-12]
            df = max(np.linalg.norm(mp_fly(r0[i], v0[i], MOON_MU, tf[i]) - ref_r[i]) / scale[i] for i in fpick)
            print(f"Judge: long-double reference vs 40-digit mpmath: {dl:.3g} m on {len(pick)} Lambert arcs, "
                  f"{df:.3g} of |r| on {len(fpick)} flights")
    print("side by side: " + ("FAILED a target" if failed else "all targets met"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
