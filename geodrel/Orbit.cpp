// Conic orbits: elements from state vectors and the questions the pass
// predictions ask of them.
#include "Orbit.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Angles and vectors

double Limit(double x) {
    if (x >= 0 && x <= PI2) return x;
    // The remainder runs from 0 up to, but not including, a full turn, so 4 pi becomes 0, while 2
    // pi itself has already been returned unchanged.
    if (x > PI2) return std::fmod(x, PI2);
    // -1 becomes 5.283; a negative whole turn comes out as 2 pi, not 0.
    if (x < 0) return PI2 - std::fmod(-x, PI2);
    return x;  // not a number stays one
}

VECTOR3 SetLength(const VECTOR3& v, double length) { return Unit(v) * length; }

double ForwardAngle(double from, double to, bool forward) {
    // From 6 to 1 the way forward crosses zero: 2 pi - 5 = 1.283. Equal angles fall into the
    // second branch and give a full turn.
    double angle = (to > from) ? to - from : PI2 - (from - to);
    return forward ? angle : PI2 - angle;
}

double AngleBetween(const VECTOR3& a, const VECTOR3& b) {
    double c = Dot(a, b) / (Length(a) * Length(b));
    return std::acos(std::clamp(c, -1.0, 1.0));
}

double AngleAround(const VECTOR3& x, const VECTOR3& ref, const VECTOR3& axis) {
    // The plane perpendicular to the axis is spanned by ref and side. Both components are scaled
    // by the length of x, which cancels in atan2, so x need not be a unit vector.
    VECTOR3 side = Cross(axis, ref);
    double c = Dot(x, ref) / Length(ref);
    double s = Dot(x, side) / Length(side);
    return Limit(std::atan2(s, c));
}

// acos that tolerates a cosine a rounding error beyond +-1.
static double SafeAcos(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }

// ---------------------------------------------------------------------------
// Anomalies

double TrueToEccentric(double tra, double e) {
    if (e <= 0) return tra;
    // For an ellipse this is the cosine of the eccentric anomaly, for a hyperbola the hyperbolic
    // cosine of its counterpart.
    double c = (e + std::cos(tra)) / (1 + e * std::cos(tra));
    if (e <= 1) {
        double ecc = SafeAcos(c);
        return (tra > PI) ? PI2 - ecc : ecc;
    }
    // Inverse hyperbolic cosine, which yields only the positive root; the sign comes from the half
    // of the orbit, negative before periapsis.
    double hyp = std::log(c + std::sqrt(c * c - 1));
    return (tra > PI) ? -hyp : hyp;
}

double EccentricToMean(double ecc, double e) {
    if (e == 0) return ecc;
    // An open orbit never repeats, so its mean anomaly stays signed and is not wrapped as the
    // closed one is below.
    if (e >= 1) return e * std::sinh(ecc) - ecc;
    return Limit(ecc - e * std::sin(ecc));
}

double TrueToMean(double tra, double e) {
    if (e == 0) return tra;
    return EccentricToMean(TrueToEccentric(tra, e), e);
}

// ---------------------------------------------------------------------------
// Building orbits

void Orbit::SetDefault() {
    mu = 1.327e20;
    a = par = rad = AU;
    e = inc = lan = agp = tra = trl = lpe = mna = 0;
    // Reads mu and a, so both must be set first.
    meanMotion = MeanMotion();
    angMom = std::sqrt(mu * par);
    vel = std::sqrt(mu / a);
    majv = {1, 0, 0};
    minv = {0, 0, 1};
    norv = {0, -1, 0};
    axisA = majv * a;
    axisB = minv * std::sqrt(std::fabs(a * par));
    centre = {0, 0, 0};
    position = majv * a;
    velocity = minv * vel;
    SetOwnPlane();
}

// Components below 1 cm (or 1 cm/s) are noise of the host's frames.
static VECTOR3 DropTinyComponents(VECTOR3 x) {
    if (std::fabs(x.x) < 0.01) x.x = 0;
    if (std::fabs(x.y) < 0.01) x.y = 0;
    if (std::fabs(x.z) < 0.01) x.z = 0;
    return x;
}

void Orbit::SetFromState(VECTOR3 r, VECTOR3 v, double muBody, bool setPlane) {
    // Cleaning comes before any element is derived, so the stored state vectors and the elements
    // agree.
    r = DropTinyComponents(r);
    v = DropTinyComponents(v);
    position = r;
    velocity = v;
    rad = Length(r);
    vel = Length(v);
    mu = muBody;

    // Plane and inclination against the ecliptic normal (0, -1, 0).
    VECTOR3 h = Cross(r, v);
    angMom = Length(h);
    norv = h / angMom;
    inc = SafeAcos(-norv.y);

    // Ascending node; an orbit in the reference plane takes the x axis.
    VECTOR3 nodeLine = Cross(VECTOR3{0, 1, 0}, norv);
    // The node line vanishes when the normal is parallel to y, and Unit would then have no
    // direction to work on.
    VECTOR3 nd = Length(nodeLine) > 0 ? Unit(nodeLine) : VECTOR3{1, 0, 0};

    par = angMom * angMom / mu;

    // Eccentricity vector.
    VECTOR3 ev = r * (vel * vel - mu / rad) - v * Dot(r, v);
    // ev is the eccentricity vector times mu, hence the division; its direction is towards
    // periapsis.
    e = Length(ev) / mu;
    // The branches below compare with exactly 0, so near-circular and near-ecliptic orbits are
    // snapped here to select them.
    if (e < 1e-6) e = 0;
    if (inc < 1e-6) inc = 0;

    // Negative for a hyperbola: par = 3 and e = 2 give a = -1.
    a = par / (1 - e * e);

    if (inc == 0) nd = {1, 0, 0};
    // A circle has no periapsis, so the node stands in for it; agp is then 0 and the true anomaly
    // counts from the node.
    majv = (e == 0) ? nd : Unit(ev);

    // Longitude of the ascending node.
    if (inc == 0 || nd.x >= 1)
        lan = 0;
    else if (nd.x <= -1)
        lan = PI;
    else {
        lan = std::acos(nd.x);
        if (nd.z < 0) lan = PI2 - lan;
    }

    // Argument of periapsis.
    if (e == 0)
        agp = 0;
    else if (inc == 0) {
        agp = SafeAcos(majv.x);
        if (majv.z < 0) agp = PI2 - agp;
    } else {
        agp = SafeAcos(Dot(nd, majv));
        // acos covers only half a turn; a periapsis south of the ecliptic lies in the half after
        // the descending node.
        if (majv.y < 0) agp = PI2 - agp;
    }

    // True anomaly, growing along the motion.
    VECTOR3 rUnit = Unit(r);
    if (e == 0 && inc == 0) {
        tra = SafeAcos(rUnit.x);
        // Moving towards +x means the body is on the returning half of the circle, between pi and
        // 2 pi.
        if (v.x > 0) tra = PI2 - tra;
    } else if (e == 0) {
        tra = SafeAcos(Dot(nd, rUnit));
        if (Dot(nd, v) > 0) tra = PI2 - tra;
    } else {
        double c = Dot(majv, rUnit);
        if (c >= 1)
            tra = 0;
        else if (c <= -1)
            tra = PI;
        else {
            tra = std::acos(c);
            double s = Dot(rUnit, v);
            if (std::fabs(s) < 1e-6) s = 0;
            // s is the radial speed; when negative the body is falling towards periapsis, which is
            // the second half of the orbit.
            if (s < 0) tra = PI2 - tra;
        }
    }

    lpe = Limit(agp + lan);
    trl = Limit(lpe + tra);

    minv = Unit(Cross(norv, majv));
    mna = TrueToMean(tra, e);
    meanMotion = MeanMotion();

    axisA = majv * a;
    // a * par is the square of the semi-minor axis, negative for a hyperbola because a is.
    axisB = minv * std::sqrt(std::fabs(a * par));
    centre = majv * (a * e);
    if (setPlane) SetOwnPlane();
}

void Orbit::SetFromHandles(OBJHANDLE object, OBJHANDLE body) {
    if (!object || !body) return;
    VECTOR3 r{}, v{};
    vapiGetRelativePos(object, body, &r);
    vapiGetRelativeVel(object, body, &v);
    SetFromState(r, v, GRAVITY_CONST * vapiGetMass(body), true);
}

void Orbit::SetEquator(OBJHANDLE body) {
    double obliquity = vapiGetPlanetObliquity(body);
    double period = vapiGetPlanetPeriod(body);
    double theta = vapiGetPlanetTheta(body);
    // Axis and the equator's node direction, as the surface geometry has them.
    VECTOR3 N{std::cos(theta), 0, std::sin(theta)};
    VECTOR3 A{std::sin(obliquity) * std::sin(theta), -std::cos(obliquity), -std::sin(obliquity) * std::cos(theta)};
    VECTOR3 w = Cross(A, N);
    double muBody = GRAVITY_CONST * vapiGetMass(body);
    double R = vapiGetSize(body);
    VECTOR3 r = SetLength(N, R);
    VECTOR3 v = SetLength(w, std::sqrt(muBody / R));
    // r x v equals the direction of A for forward rotation; reversing v turns the orbit normal
    // round for a backward one.
    if (period < 0) v = -v;
    SetFromState(r, v, muBody, true);
}

void Orbit::SetOwnPlane() {
    // PositionAtTrL uses par, e, lpe, majv and minv, so these must be current before the call.
    screenU = Unit(PositionAtTrL(0));
    screenV = Unit(PositionAtTrL(PI / 2));
}

// ---------------------------------------------------------------------------
// Questions

double Orbit::Period() const {
    if (!Valid()) return 0;
    return PI2 * std::sqrt(std::fabs(a * a * a) / mu);
}

double Orbit::MeanMotion() const {
    if (!Valid()) return 0;
    return std::sqrt(mu / std::fabs(a * a * a));
}

double Orbit::PeDistance() const { return (1 - e) * a; }

double Orbit::RadiusAtTrL(double L) const {
    if (e == 0) return par;
    double nu = Limit(L - lpe);
    return std::fabs(par / (1 + e * std::cos(nu)));
}

VECTOR3 Orbit::PositionAtTrL(double L) const {
    double nu = Limit(L - lpe);
    // Past the asymptote of a hyperbola the denominator is negative; the absolute value keeps the
    // direction at nu instead of flipping it.
    double r = std::fabs(par / (1 + e * std::cos(nu)));
    return majv * (r * std::cos(nu)) + minv * (r * std::sin(nu));
}

double Orbit::MeanAtTrL(double L) const { return TrueToMean(Limit(L - lpe), e); }

double Orbit::TimeToTrL(double L) const {
    if (L == trl) return 0;
    double nu = Limit(L - lpe);
    // Mean anomaly grows evenly with time, so the forward angle divided by the rate is the wait:
    // from 6 to 1 is 1.283 rad.
    if (e <= 1) return ForwardAngle(mna, TrueToMean(nu, e), true) / meanMotion;
    double numax = HyperbolicLimit();
    // True anomalies between these bounds lie beyond the distance limit or are never reached.
    if (nu > numax && nu < PI2 - numax) return -1e21;
    return (TrueToMean(nu, e) - mna) / meanMotion;
}

double Orbit::SignedTimeToTrL(double L) const {
    double nu = Limit(L - lpe);
    if (e <= 1) {
        double d = ForwardAngle(mna, TrueToMean(nu, e), true);
        // A forward angle of 5 exceeds pi, so the point counts as passed 1.283 rad ago.
        return (d <= PI) ? d / meanMotion : -(PI2 - d) / meanMotion;
    }
    double numax = HyperbolicLimit();
    if (nu > numax && nu < PI2 - numax) return -1e21;
    return (TrueToMean(nu, e) - mna) / meanMotion;
}

double Orbit::TimeToUnwrappedTrL(double L) const {
    if (L <= trl) return 0;
    double turns = std::floor((L - trl) / PI2);
    // With trl = 1 and L = 8, one whole turn is taken off and Lw = 1.717 remains ahead.
    double Lw = L - PI2 * turns;
    // L is a whole number of turns ahead; ForwardAngle would add one more.
    if (Lw <= trl) return PI2 * turns / meanMotion;
    return (PI2 * turns + ForwardAngle(mna, MeanAtTrL(Lw), true)) / meanMotion;
}

double Orbit::NodeTrL(const VECTOR3& q) const {
    // In-plane axes: X' along the ascending node on the ecliptic, Y' 90 degrees
    // ahead. An orbit in the ecliptic counts its longitudes from the x axis,
    // as SetFromState does.
    VECTOR3 t = Cross(VECTOR3{0, 1, 0}, norv);
    // Tests inc as well because SetFromState may have snapped it to 0, with lan = 0, while norv is
    // still slightly tilted.
    VECTOR3 X = (Length(t) == 0 || inc == 0) ? VECTOR3{1, 0, 0} : Unit(t);
    VECTOR3 Y = Unit(Cross(norv, X));
    // The line shared by both planes. For q = (0, -1, 0) it is the ascending node and the result
    // is lan; for parallel planes it is zero and the result is also lan.
    VECTOR3 d = Cross(norv, q);
    return Limit(std::atan2(Dot(d, Y), Dot(d, X)) + lan);
}

double Orbit::ProjectedTrL(const VECTOR3& x) const { return Limit(std::atan2(Dot(x, minv), Dot(x, majv)) + lpe); }

// Solves r = par / (1 + e cos nu) for nu, with par written as (e^2 - 1)(-a).
double Orbit::HyperbolicLimit() const { return std::acos(((e * e - 1) * (-a)) / (e * HYPERBOLIC_LIMIT_DIST) - 1 / e); }
