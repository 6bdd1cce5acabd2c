// Seeded problems shared by the toolkit's benchmarks and checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "VantorTypes.h"

namespace seeded {

constexpr double MOON_MU = 4.9028e12;  // m^3/s^2

struct LambertProblem {
    VECTOR3 r1, r2;  // m
    double t;        // s
};

struct FlightProblem {
    VECTOR3 r0, v0;  // m, m/s
    double t;        // s
    double e;        // eccentricity it was drawn with
};

// Prograde single-revolution problems around the Moon: radii 1.75e6..3e6 m,
// transfer angles 0.1..179 degrees, flight times 0.01..5 periods of the
// circle at the mean radius, planes in every orientation.
inline std::vector<LambertProblem> LambertProblems(int count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> radius(1.75e6, 3.0e6);
    std::uniform_real_distribution<double> angleDeg(0.1, 179.0);
    std::uniform_real_distribution<double> periods(0.01, 5.0);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<LambertProblem> problems;
    problems.reserve(count);
    while (int(problems.size()) < count) {
        const VECTOR3 a = {unit(random), unit(random), unit(random)};
        const VECTOR3 b = {unit(random), unit(random), unit(random)};
        const double angle = angleDeg(random) * M_PI / 180.0;
        const double r1 = radius(random), r2 = radius(random);
        const double fraction = periods(random);
        if (!(Length(a) > 1e-3) || !(Length(Cross(a, b)) > 1e-3)) continue;
        const VECTOR3 u1 = Unit(a);
        const VECTOR3 side = Unit(Cross(Cross(u1, b), u1));
        const double rm = (r1 + r2) / 2;
        problems.push_back({r1 * u1, r2 * (std::cos(angle) * u1 + std::sin(angle) * side),
                            fraction * 2 * M_PI * std::sqrt(rm * rm * rm / MOON_MU)});
    }
    return problems;
}

// States on conics with e from 0 to 3, a fifth of them within 1e-3 of e = 1
// (one in fifty exactly 1), periapsis radii 1.75e6..3e6 m, true anomalies
// over the ellipse or within 90% of a hyperbola's asymptote, flights of
// 0.01..10 time scales forwards or backwards (log-uniform). The time scale
// is the period of an orbit of semi-major axis min(|a|, 100 rp): an
// ellipse's own period, and a finite one for open and near-parabolic conics.
inline std::vector<FlightProblem> FlightProblems(int count, std::uint64_t seed, double mu = MOON_MU) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<FlightProblem> problems;
    problems.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double rp = 1.75e6 + 1.25e6 * unit(random);
        const double kind = unit(random);
        const double e = kind < 0.02 ? 1.0 : kind < 0.2 ? 0.999 + 0.002 * unit(random) : 3 * unit(random);
        const double nuLimit = e < 1 ? M_PI : 0.9 * std::acos(-1 / e);
        const double nu = (2 * unit(random) - 1) * nuLimit;
        const double a = e == 1 ? 1e300 : rp / std::fabs(1 - e);
        const double scale = 2 * M_PI * std::sqrt(std::pow(std::min(a, 100 * rp), 3) / mu);
        const double t = scale * std::pow(10.0, -2 + 3 * unit(random)) * (unit(random) < 0.5 ? -1 : 1);
        // Perifocal state, then turned by random Euler angles.
        const double p = rp * (1 + e);
        const double rLength = p / (1 + e * std::cos(nu));
        const VECTOR3 rPf = {rLength * std::cos(nu), rLength * std::sin(nu), 0};
        const VECTOR3 vPf = {-std::sqrt(mu / p) * std::sin(nu), std::sqrt(mu / p) * (e + std::cos(nu)), 0};
        const double O = 2 * M_PI * unit(random), inc = M_PI * unit(random), w = 2 * M_PI * unit(random);
        auto turn = [&](const VECTOR3& q) {
            const double x1 = std::cos(w) * q.x - std::sin(w) * q.y, y1 = std::sin(w) * q.x + std::cos(w) * q.y;
            const double y2 = std::cos(inc) * y1, z2 = std::sin(inc) * y1;
            return VECTOR3{std::cos(O) * x1 - std::sin(O) * y2, std::sin(O) * x1 + std::cos(O) * y2, z2};
        };
        problems.push_back({turn(rPf), turn(vPf), t, e});
    }
    return problems;
}

}  // namespace seeded
