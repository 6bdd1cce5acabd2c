/*
 * Moves a state along its two-body conic, builds states from elements, and reads orbit figures
 * back from states. propagateKepler solves one universal-variable equation for ellipse, parabola
 * and hyperbola alike, and stumpff absorbs the difference between them through the sign of z. For
 * an ellipse given by its mean anomaly, trueAnomalyFromMean supplies the angle that
 * stateFromElements takes as taRad. The functions keep no state between calls.
 */
#include "Kepler.h"

#include <cmath>
#include <limits>

#include "Geometry.h"

namespace vantor {
namespace {

// Stumpff functions C(z) and S(z), with series near zero.
void stumpff(double z, double& c, double& s) {
    // z = alpha x^2 is positive on an ellipse and negative on a hyperbola. Near zero both closed
    // forms subtract nearly equal numbers and end in 0/0, hence the series.
    if (z > 1e-3) {
        double sz = std::sqrt(z);
        c = (1 - std::cos(sz)) / z;
        s = (sz - std::sin(sz)) / (sz * z);
    } else if (z < -1e-3) {
        double sz = std::sqrt(-z);
        c = (std::cosh(sz) - 1) / (-z);
        s = (std::sinh(sz) - sz) / (sz * -z);
    } else {
        // Series to z^4: the next terms are below 1e-16 relative for |z| < 1e-3.
        c = 1.0 / 2 - z / 24 + z * z / 720 - z * z * z / 40320 + z * z * z * z / 3628800;
        s = 1.0 / 6 - z / 120 + z * z / 5040 - z * z * z / 362880 + z * z * z * z / 39916800;
    }
}

}  // namespace

StateVector propagateKepler(const StateVector& s0, double mu, double dtS) {
    if (dtS == 0 || !(mu > 0)) return s0;
    const double r0 = Length(s0.rM);
    if (!(r0 > 0)) return s0;
    const double v0sq = Dot(s0.vMps, s0.vMps);
    const double sqrtMu = std::sqrt(mu);
    // Working with 1/a keeps the parabola finite: with mu = 1 and r0 = 1, v0sq = 1 gives 1
    // (ellipse), 2 gives 0 and 3 gives -1 (hyperbola).
    const double alpha = 2.0 / r0 - v0sq / mu;  // 1/a
    const double rv = Dot(s0.rM, s0.vMps) / sqrtMu;

    // Whole periods of an ellipse change nothing: keep the solve short.
    double dt = dtS;
    if (alpha > 0) {
        double period = kTwoPi / (sqrtMu * alpha * std::sqrt(alpha));
        // fmod keeps the sign, so a backward step stays backward: dt = -250 with a period of 100
        // leaves -50.
        if (std::fabs(dt) > period) dt = std::fmod(dt, period);
    }

    // Kepler's equation in the universal variable x: F(x) = sqrt(mu) dt,
    // F increasing (dF/dx = r > 0), solved by Newton inside a bracket.
    auto evaluate = [&](double x, double& f, double& r) {
        double z = alpha * x * x, c, s;
        stumpff(z, c, s);
        f = rv * x * x * c + (1 - alpha * r0) * x * x * x * s + r0 * x - sqrtMu * dt;
        r = x * x * c + rv * x * (1 - z * s) + r0 * (1 - z * c);
    };
    double x = alpha > 0 ? sqrtMu * dt * alpha : sqrtMu * dt / r0;
    // Bracket the root.
    double lo = 0, hi = 0, f, r;
    evaluate(0, f, r);  // f(0) = -sqrt(mu) dt
    double step = std::fabs(x) > 0 ? std::fabs(x) : 1.0;
    if (dt > 0) {
        lo = 0;
        hi = step;
        for (int k = 0; k < 200; ++k) {
            evaluate(hi, f, r);
            if (f >= 0) break;
            lo = hi;
            hi *= 2;
        }
    } else {
        hi = 0;
        lo = -step;
        for (int k = 0; k < 200; ++k) {
            evaluate(lo, f, r);
            if (f <= 0) break;
            hi = lo;
            lo *= 2;
        }
    }
    // The guess was an end of the first interval, so it now lies on or outside the bracket and
    // Newton starts from the midpoint; the guess only sets the scale.
    if (x <= lo || x >= hi) x = 0.5 * (lo + hi);
    for (int k = 0; k < 100; ++k) {
        evaluate(x, f, r);
        if (f > 0)
            hi = x;
        else
            lo = x;
        double next = x - f / r;
        // A Newton step that leaves the bracket, or is NaN, fails this negated test and becomes a
        // bisection, so the root stays enclosed.
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - x) <= 1e-15 * std::max(1.0, std::fabs(x))) {
            x = next;
            break;
        }
        x = next;
    }

    double z = alpha * x * x, c, s;
    stumpff(z, c, s);
    const double fL = 1 - x * x / r0 * c;
    // This needs the reduced dt that x was solved for; dtS would add whole periods of drift along
    // the velocity.
    const double gL = dt - x * x * x / sqrtMu * s;
    StateVector out;
    out.rM = s0.rM * fL + s0.vMps * gL;
    const double rn = Length(out.rM);
    const double fdot = sqrtMu / (rn * r0) * (alpha * x * x * x * s - x);
    const double gdot = 1 - x * x / rn * c;
    out.vMps = s0.rM * fdot + s0.vMps * gdot;
    return out;
}

double trueAnomalyFromMean(double meanAnomalyRad, double e) {
    double m = wrapTwoPi(meanAnomalyRad);
    // ecc - m = e sin(ecc), so the root lies above m in the first half turn and below it in the
    // second.
    double ecc = m + (m < kPi ? e / 2 : -e / 2);
    for (int k = 0; k < 50; ++k) {
        double d = (ecc - e * std::sin(ecc) - m) / (1 - e * std::cos(ecc));
        ecc -= d;
        if (std::fabs(d) < 1e-15) break;
    }
    // Half angles with atan2 keep the quadrant past pi. For e = 0.6 and ecc = pi/2 this is 2 atan
    // 2, about 2.214 rad.
    return 2 * std::atan2(std::sqrt(1 + e) * std::sin(ecc / 2), std::sqrt(1 - e) * std::cos(ecc / 2));
}

StateVector stateFromElements(double mu, double aM, double e, double iRad, double lanRad, double aopRad, double taRad,
                              const VECTOR3& xAxis, const VECTOR3& northAxis, const VECTOR3& zAxis) {
    const VECTOR3 node = xAxis * std::cos(lanRad) + zAxis * std::sin(lanRad);
    const VECTOR3 eastOfNode = xAxis * -std::sin(lanRad) + zAxis * std::cos(lanRad);
    const VECTOR3 ahead = eastOfNode * std::cos(iRad) + northAxis * std::sin(iRad);
    const VECTOR3 peri = node * std::cos(aopRad) + ahead * std::sin(aopRad);
    const VECTOR3 q = node * -std::sin(aopRad) + ahead * std::cos(aopRad);
    double p;
    if (e == 1.0) {
        p = 2 * std::fabs(aM);
    } else if (e > 1.0) {
        p = std::fabs(aM) * (e * e - 1);
    } else {
        p = aM * (1 - e * e);
    }
    // On an open orbit taRad must stay short of the angle where this denominator reaches zero.
    const double r = p / (1 + e * std::cos(taRad));
    const double vf = std::sqrt(mu / p);
    StateVector s;
    s.rM = (peri * std::cos(taRad) + q * std::sin(taRad)) * r;
    s.vMps = (peri * -std::sin(taRad) + q * (e + std::cos(taRad))) * vf;
    return s;
}

OrbitFigures orbitFigures(const StateVector& s, double mu) {
    OrbitFigures o;
    const double r = Length(s.rM);
    const double v2 = Dot(s.vMps, s.vMps);
    const VECTOR3 h = Cross(s.rM, s.vMps);
    const VECTOR3 eVec = (s.rM * (v2 - mu / r) - s.vMps * Dot(s.rM, s.vMps)) / mu;
    o.eccentricity = Length(eVec);
    const double energy = v2 / 2 - mu / r;
    // Taken from the angular momentum rather than the semi-major axis, so the periapsis also comes
    // out for a parabola.
    const double p = Dot(h, h) / mu;
    o.periapsisM = p / (1 + o.eccentricity);
    const double inf = std::numeric_limits<double>::infinity();
    if (energy < 0 && o.eccentricity < 1) {
        o.semiMajorAxisM = -mu / (2 * energy);
        o.apoapsisM = 2 * o.semiMajorAxisM - o.periapsisM;
        o.periodS = kTwoPi * std::sqrt(o.semiMajorAxisM * o.semiMajorAxisM * o.semiMajorAxisM / mu);
    } else {
        o.semiMajorAxisM = energy == 0 ? inf : -mu / (2 * energy);
        o.apoapsisM = inf;
        o.periodS = inf;
    }
    return o;
}

double inclinationAgainst(const StateVector& s, const VECTOR3& northAxis) {
    const VECTOR3 h = Cross(s.rM, s.vMps);
    const double hn = Length(h);
    if (!(hn > 0)) return 0;
    double c = -Dot(h, northAxis) / (hn * Length(northAxis));
    // Rounding can push the cosine just past 1, and acos would then give NaN.
    c = std::fmax(-1.0, std::fmin(1.0, c));
    return std::acos(c);
}

}  // namespace vantor
