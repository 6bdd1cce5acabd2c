// Orbit adjustment: from the present orbit to a new coplanar one given by
// its apoapsis, periapsis and phase offset, one planned burn at a time.
#include "orbital/OrbitAdjust.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Conics.h"

namespace {

// Tied to SEARCH_STEPS: 36 steps of 10 degrees cover exactly one turn, so changing one means
// changing the other.
constexpr double SEARCH_STEP = 10.0 * RAD;
constexpr int SEARCH_STEPS = 36;
// Halving a 10 degree bracket 32 times leaves about 4e-11 rad, under a millimetre of arc at a
// radius of 7000 km.
constexpr int REFINE_HALVINGS = 32;
constexpr double REFINE_TOLERANCE = 0.001;  // m

}  // namespace

bool ApsisOrbitOf(double A, double P, double R, double rLength, double rDotV, double mu, ApsisOrbit& orbit) {
    orbit = ApsisOrbit{};
    const double sum = A + P + 2.0 * R;
    // The negated comparisons also turn away NaN, which would pass a plain <= test.
    if (!(sum > 0) || !(mu > 0) || !(rLength > 0) || !(P + R > 0)) return false;
    ApsisOrbit o;
    // Apoapsis radius over semi-major axis is 1 + e. With A = 300, P = 100 and R = 1700 km this
    // gives 4000 / 3800 - 1 = 0.053. Apsides given in reverse order count as e = 0.
    o.e = std::max(0.0, 2.0 * (A + R) / sum - 1.0);
    o.a = (A + P) / 2.0 + R;
    o.p = (1.0 - o.e * o.e) * o.a;
    o.period = 2.0 * PI * std::sqrt(o.a * o.a * o.a / mu);
    if (!(o.e < 1.0) || !std::isfinite(o.period)) return false;
    o.circular = o.e < CIRCULAR_ECCENTRICITY;
    if (o.circular) {
        o.nu = 0;  // the vessel is at the orbit's periapsis now
    } else {
        // A measured distance slightly outside the apsides would make acos return NaN, hence the
        // clamp. acos covers only the outbound half, so the sign of r.v picks the side.
        o.nu = std::acos(ClampToUnit((o.p / rLength - 1.0) / o.e));
        if (rDotV < 0) o.nu = -o.nu;
    }
    // Needs nu and period already set. At nu = 0 the result is a full period, not zero.
    o.timeToPeriapsis = o.period - TimeSincePeriapsis(o, o.nu, mu);
    orbit = o;
    return true;
}

double OutboundTime(const ApsisOrbit& orbit, double x, double mu) {
    const double folded = std::fabs(WrapAngle(x));
    const double c = std::cos(folded);
    // Eccentric anomaly, then Kepler's equation. For e = 0.5 and x = 90 degrees, E is 60 degrees
    // and the time about 0.098 of a period.
    const double E = std::acos(ClampToUnit((c + orbit.e) / (1.0 + orbit.e * c)));
    return std::sqrt(orbit.a * orbit.a * orbit.a / mu) * (E - orbit.e * std::sin(E));
}

double TimeSincePeriapsis(const ApsisOrbit& orbit, double x, double mu) {
    const double t = OutboundTime(orbit, x, mu);
    return WrapAngle(x) >= 0 ? t : orbit.period - t;
}

double TimeAhead(const ApsisOrbit& orbit, double x, double mu) {
    double dt = TimeSincePeriapsis(orbit, x, mu) - TimeSincePeriapsis(orbit, orbit.nu, mu);
    // A point already passed is met on the next turn: 1000 s against the vessel's 4000 s in a 6000
    // s period gives 3000 s.
    if (dt < 0) dt += orbit.period;
    return dt;
}

double AnomalyAtRadius(const ApsisOrbit& orbit, double radius) {
    if (orbit.circular || !(radius > 0)) return 0;
    return std::acos(ClampToUnit((orbit.p / radius - 1.0) / orbit.e));
}

double CircularBurnDelay(const ApsisOrbit& orbit, double tc, double tNu, double minLead) {
    const double tpe = orbit.timeToPeriapsis;
    double tb;
    if (tpe < tc) {
        tb = tpe + tc;  // between the inbound point and periapsis: the outbound one is next
    } else {
        tb = tpe - tc;  // the inbound point
        // For an inbound vessel tNu equals tpe, which is not below tc here, so this holds only on
        // the outbound half. With period 6000, tNu 400 and tc 1000 the delay is 600 s; a minLead
        // of 900 moves it to the inbound point at 4600 s.
        if (tNu < tc) {
            tb = tc - tNu;  // still before the outbound point
            if (tb < minLead) tb = tpe - tc;
        }
    }
    if (tb < minLead) tb = tpe + tc;
    return tb;
}

NewOrbit NewOrbitOf(double rA, double rP, double phase) {
    NewOrbit o;
    o.rA = rA;
    o.rP = rP;
    // Not clamped: if rA is below rP, e turns negative and new anomaly 0 still lies at radius rP.
    o.e = rA + rP > 0 ? 2.0 * rA / (rA + rP) - 1.0 : 0.0;
    o.a = (rA + rP) / 2.0;
    o.p = (1.0 - o.e * o.e) * o.a;
    o.phase = phase;
    return o;
}

double NewRadiusAt(const NewOrbit& orbit, double x) { return orbit.p / (1.0 + orbit.e * std::cos(x + orbit.phase)); }

namespace {

double PresentRadiusAt(const ApsisOrbit& orbit, double x) { return orbit.p / (1.0 + orbit.e * std::cos(x)); }

}  // namespace

bool FindCrossing(const ApsisOrbit& present, const NewOrbit& next, double start, double startRadius, double& x) {
    x = start;
    const bool above = startRadius > NewRadiusAt(next, start);
    double lo = start, hi = start;
    bool found = false;
    for (int step = 1; step <= SEARCH_STEPS && !found; ++step) {
        lo = hi;
        // Measured from start each time, so rounding does not add up over the steps.
        hi = start + step * SEARCH_STEP;
        found = (PresentRadiusAt(present, hi) > NewRadiusAt(next, hi)) != above;
    }
    if (!found) return false;
    // Halving: keep the half in which the order changes.
    double mid = hi;
    for (int halving = 0; halving < REFINE_HALVINGS; ++halving) {
        mid = (lo + hi) / 2.0;
        const double difference = PresentRadiusAt(present, mid) - NewRadiusAt(next, mid);
        if (std::fabs(difference) < REFINE_TOLERANCE) break;
        // lo keeps the starting order and hi the changed one, so the crossing stays between them.
        if ((difference > 0) == above) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    x = mid;
    return true;
}

VECTOR3 NewOrbitVelocity(const NewOrbit& orbit, double nuNew, const VECTOR3& r1, const VECTOR3& u1, double mu) {
    const double r1Length = Length(r1);
    const VECTOR3 rHat = r1 / r1Length;
    // u1 needs a part across r1: their cross product sets the plane and the direction of travel.
    const VECTOR3 nHat = Unit(Cross(r1, u1));
    const VECTOR3 tHat = Unit(Cross(nHat, rHat));
    // Flight-path angle of the new orbit at that anomaly.
    const double h = std::sqrt(mu * orbit.a * (1.0 - orbit.e * orbit.e));
    const double sinGamma =
        orbit.e * std::sin(nuNew) / std::sqrt(1.0 + 2.0 * orbit.e * std::cos(nuNew) + orbit.e * orbit.e);
    const double cosGamma = std::sqrt(std::max(0.0, 1.0 - sinGamma * sinGamma));
    const double horizontal = h / r1Length;
    // Radial speed is horizontal speed times the tangent of the flight-path angle: half of it for
    // e = 0.5 at 90 degrees.
    const double radial = cosGamma > 0 ? sinGamma / cosGamma * horizontal : 0.0;
    return radial * rHat + horizontal * tHat;
}

double TrueAnomalyOf(const VECTOR3& r, const VECTOR3& v, double mu) {
    const double rLength = Length(r);
    if (!(rLength > 0) || !(mu > 0)) return 0;
    // This vector points to periapsis and its length is the eccentricity.
    const VECTOR3 eVec = ((Dot(v, v) - mu / rLength) * r - Dot(r, v) * v) / mu;
    const double e = Length(eVec);
    if (!(e >= CIRCULAR_ECCENTRICITY)) return 0;
    const double nu = std::acos(ClampToUnit(Dot(eVec, r) / (e * rLength)));
    return Dot(r, v) < 0 ? -nu : nu;
}

bool FullThrustBurnTime(double dv, double m, double F, double ce, double& time) {
    time = 0;
    if (!(F > 0) || !(m > 0) || !(dv >= 0) || !std::isfinite(dv) || !std::isfinite(F) || !std::isfinite(m)) {
        return false;
    }
    double t;
    if (ce > 0 && std::isfinite(ce)) {
        // Fuel burned over the flow F / ce. For 10000 kg, 20000 N, ce 3000 and dv 300 m/s: 952 kg
        // in 143 s, against 150 s at constant mass.
        const double fuel = (1.0 - std::exp(-dv / ce)) * m;
        t = fuel / (F / ce);
    } else {
        t = m * dv / F;
    }
    if (!std::isfinite(t)) return false;
    time = t;
    return true;
}
