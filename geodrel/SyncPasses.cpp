// Passes of the focus vessel over the target: latitude crossings, closest
// approaches to the rotating target, apsis passes; the best of them and the
// plane change that puts the ground track over the target.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "GeodrelMFD.h"

// ---------------------------------------------------------------------------
// Setup: reference body, target, ship and equator orbits, latitude crossings

static OBJHANDLE ReferenceBody(const SyncState& state) {
    // Only a celestial body can be the reference; any other text means the
    // vessel's own surface reference.
    OBJHANDLE body = vapiGetGbodyByName(state.refName);
    if (!body && focusVessel) body = focusVessel->GetSurfaceRef();
    return body;
}

bool LatitudeOutOfReach(double lat, double relInc) {
    // The ground track reaches latitudes up to the inclination (or, for a
    // retrograde orbit, its supplement) north and south alike.
    return std::fabs(std::sin(lat)) > std::sin(relInc);
}

static void SetTarget(SyncState& state, OBJHANDLE body) {
    OBJHANDLE base = vapiGetBaseByName(body, state.baseName);
    if (base) {
        char name[NAME_LENGTH] = "";
        vapiGetObjectName(base, name, NAME_LENGTH);
        CopyName(state.targetShown, name);
        double lng = 0, lat = 0;
        vapiGetBaseEquPos(base, &lng, &lat);
        state.targetLng = lng;
        state.targetLat = lat;
    } else {
        CopyName(state.targetShown, "Surface");
    }
}

static void LatitudeCrossings(const SyncState& state, SyncUpdate& u) {
    u.node = u.ship.NodeTrL(u.equator.norv);
    u.relInc = AngleBetween(u.equator.norv, u.ship.norv);
    // Argument of latitude of the crossings; not a number when out of reach.
    double x = std::sin(state.targetLat) / std::sin(u.relInc);
    double arg = (std::fabs(x) <= 1) ? std::asin(x) : NAN;
    u.L1 = Limit(u.node + arg);
    u.L2 = Limit(u.node + PI - arg);
    u.t1 = u.ship.TimeToTrL(u.L1);
    u.t2 = u.ship.TimeToTrL(u.L2);
}

bool SyncSetup(SyncState& state, SyncUpdate& u) {
    state.orbitCount = std::clamp(state.orbitCount, 1, MAX_PASSES);
    state.directMode = std::clamp(state.directMode, 0, 1);
    if (state.encounterMode < 0 || state.encounterMode > 3) state.encounterMode = ENC_LATITUDE;

    u.vessel = focusVessel;
    u.body = ReferenceBody(state);
    if (!u.body || !u.vessel) return false;

    char name[NAME_LENGTH] = "";
    vapiGetObjectName(u.body, name, NAME_LENGTH);
    CopyName(state.refShown, name);

    u.ship.SetFromHandles(u.vessel->GetHandle(), u.body);
    u.planet = RotatingBody::FromHost(u.body);
    u.equator.SetEquator(u.body);
    SetTarget(state, u.body);
    LatitudeCrossings(state, u);
    u.outOfRange = state.encounterMode == ENC_LATITUDE && LatitudeOutOfReach(state.targetLat, u.relInc);
    return true;
}

// ---------------------------------------------------------------------------
// Passes

// Longitude difference of the ground point at true longitude L, time t ahead.
static double LongitudeDifference(const SyncState& state, const SyncUpdate& u, double L, double t) {
    VECTOR3 A{}, M{};
    PlanetAxes(u.planet, t / DAY, A, M);
    double lng = 0, lat = 0;
    GroundPoint(u.ship.PositionAtTrL(L), A, M, lng, lat);
    return lng - state.targetLng;
}

struct Best {
    double value;
};

static void TakeIfBest(SyncState& state, Best& best, double value, double time, double trl, int k) {
    if (value < best.value) {
        best.value = value;
        state.bestTime = time;
        state.bestTrL = trl;
        state.bestIndex = k;
    }
}

static void LatitudePasses(SyncState& state, SyncUpdate& u) {
    Best best{1000};
    double period = u.ship.Period();
    double first = std::min(u.t1, u.t2), second = std::max(u.t1, u.t2);
    for (int k = 0; k < state.orbitCount; ++k) {
        double t = (k % 2 == 0) ? first : second;
        double L = (t == u.t1) ? u.L1 : u.L2;
        t += std::floor(k / 2) * period;
        double value = LongitudeDifference(state, u, L, t);
        TakeIfBest(state, best, std::fabs(value), t, L, k);
        u.rows[k].time = t;
        u.rows[k].value = value;
    }
}

static void ClosestPasses(SyncState& state, SyncUpdate& u) {
    Best best{1e10};
    double start = u.ship.trl;
    for (int k = 0; k < state.orbitCount; ++k) {
        double d = 0, t = 0, h = 0, end = 0;
        ClosestPassage(u.planet, u.ship, state.targetLng, state.targetLat, start, d, t, h, end);
        start = end + PI / 2;
        if (d > 0) TakeIfBest(state, best, d, t, Limit(end), k);
        u.rows[k] = {t, d, h};
    }
}

static void ApsisPasses(SyncState& state, SyncUpdate& u) {
    Best best{1e10};
    state.apsisTrL = (state.encounterMode == ENC_APOAPSIS) ? Limit(u.ship.lpe + PI) : Limit(u.ship.lpe);
    double period = u.ship.Period();
    for (int k = 0; k < state.orbitCount; ++k) {
        double t = u.ship.TimeToTrL(state.apsisTrL) + k * period;
        VECTOR3 A{}, M{};
        PlanetAxes(u.planet, t / DAY, A, M);
        VECTOR3 T = SurfacePoint(A, M, state.targetLng, state.targetLat);
        VECTOR3 p = u.ship.PositionAtTrL(state.apsisTrL);
        double d = AngleBetween(p, T);
        double h = AngleAround(p - T, A, T);
        double Lt = u.ship.ProjectedTrL(T);
        if (d > 0) TakeIfBest(state, best, d, t, Limit(Lt), k);
        u.rows[k] = {(t == 0) ? 0.1 : t, d, h};
    }
}

// An open orbit: at most the two coming crossings of the target latitude.
static void EscapePasses(SyncState& state, SyncUpdate& u) {
    Best best{1e10};
    for (int k = 0; k < 2; ++k) {
        double t;
        if (u.t1 > 0 && u.t2 > 0)
            t = (k == 0) ? std::min(u.t1, u.t2) : std::max(u.t1, u.t2);
        else
            t = (u.t1 > 0) ? u.t1 : u.t2;
        double L = (t == u.t1) ? u.L1 : u.L2;
        double value = LongitudeDifference(state, u, L, t);
        TakeIfBest(state, best, std::fabs(value), t, L, k);
        u.rows[k].time = t;
        u.rows[k].value = value;
        if (u.t1 < 0 || u.t2 < 0) break;
    }
}

void ComputePasses(SyncState& state, SyncUpdate& u) {
    for (PassRow& row : u.rows) row = PassRow{};
    if (u.outOfRange) return;
    // A degenerate orbit (no angular momentum, no finite size) has no passes.
    if (!u.ship.Valid() || !std::isfinite(u.ship.a) || !(u.ship.meanMotion > 0)) return;

    // The second crossing is the first one ahead when it lies ahead and the
    // first does not come before it.
    const bool firstAhead = 0 < u.t1 && u.t1 < u.t2;
    state.firstCrossing = !firstAhead && u.t2 > 0 ? 1 : 0;

    if (u.ship.e < 1) {
        if (state.encounterMode == ENC_LATITUDE)
            LatitudePasses(state, u);
        else if (state.encounterMode == ENC_CLOSEST)
            ClosestPasses(state, u);
        else
            ApsisPasses(state, u);
    } else if (u.t1 > 0 || u.t2 > 0) {
        state.encounterMode = ENC_LATITUDE;
        EscapePasses(state, u);
    }
    state.firstCrossing += state.bestIndex;
}

// ---------------------------------------------------------------------------
// Closest passage

// Range rate of the pass point at true longitude L against the target, with
// the vectors the results are taken from.
struct PassSample {
    double time = 0;
    double rangeRate = 0;  // negative while closing in
    VECTOR3 p{}, T{}, Tv{};
};

static PassSample SamplePass(const RotatingBody& body, const Orbit& ship, double lng, double lat, double L) {
    PassSample s;
    double R = body.radius;
    s.time = ship.TimeToUnwrappedTrL(L);
    VECTOR3 A{}, M{};
    PlanetAxes(body, s.time / DAY, A, M);
    // Pass point brought down to the surface, and its ground speed.
    VECTOR3 p = ship.PositionAtTrL(L);
    double r2 = Dot(p, p);
    p = SetLength(p, R);
    VECTOR3 w = SetLength(Cross(ship.norv, p), R * ship.angMom / r2);
    // Target and its rotation velocity.
    VECTOR3 T = SurfacePoint(A, M, lng, lat) * R;
    double spin = (body.period != 0) ? std::cos(lat) * PI2 * R / body.period : 0;
    VECTOR3 Tv = Unit(Cross(A, Unit(T))) * spin;
    s.rangeRate = Dot(w - Tv, p - T);
    s.p = p;
    s.T = T;
    s.Tv = Tv;
    return s;
}

bool ClosestPassage(const RotatingBody& body, const Orbit& ship, double lng, double lat, double start, double& distance,
                    double& time, double& heading, double& end) {
    double step = PI2 / 16.01;
    double stop = start + PI2 + step / 2;
    double L = start;
    double previous = 0;
    bool found = false;
    for (bool firstSample = true; L < stop; L += step, firstSample = false) {
        PassSample s = SamplePass(body, ship, lng, lat, L);
        if (!firstSample && previous < 0 && s.rangeRate > 0 && AngleBetween(s.T, s.p) < PI / 2) {
            L -= step;
            found = true;
            break;
        }
        previous = s.rangeRate;
    }
    if (!found) {
        distance = time = heading = 0;
        end = start + PI2 - PI / 2;
        return false;
    }
    // Bisection on the sign of the range rate.
    PassSample s;
    for (int i = 0; i < 24; ++i) {
        step /= 2;
        s = SamplePass(body, ship, lng, lat, L);
        if (s.rangeRate == 0) {
            BugReport("Inter Exact");
            break;
        }
        if (s.rangeRate > 0)
            L -= step;
        else
            L += step;
    }
    distance = AngleBetween(s.T, s.p);
    time = s.time;
    heading = AngleAround(s.p - s.T, Cross(s.p, s.Tv), s.p);
    end = L;
    return true;
}

// ---------------------------------------------------------------------------
// Plane change

static void DirectPlaneChange(SyncState& state, const SyncUpdate& u) {
    VECTOR3 A{}, M{};
    if (state.encounterMode == ENC_LATITUDE && u.outOfRange) {
        // No pass reaches the target: aim at the point of the orbit beside it now.
        PlanetAxes(u.planet, 0, A, M);
        VECTOR3 T = SurfacePoint(A, M, state.targetLng, state.targetLat);
        double Lt = u.ship.ProjectedTrL(T);
        state.bestTime = u.ship.TimeToTrL(Lt);
        state.bestTrL = Lt;
    }
    state.passTime = state.bestTime;
    PlanetAxes(u.planet, state.passTime / DAY, A, M);
    VECTOR3 p = u.ship.PositionAtTrL(state.bestTrL);
    VECTOR3 T = SurfacePoint(A, M, state.targetLng, state.targetLat);
    VECTOR3 n = Cross(T, p);
    state.nodeTrL = u.ship.ProjectedTrL(n);
    state.planeChange = std::fabs(std::asin(std::clamp(Dot(T, u.ship.norv), -1.0, 1.0)));
}

static void EquatorPlaneChange(SyncState& state, const SyncUpdate& u) {
    state.nodeTrL = u.node;
    // Highest latitude the ground track reaches now.
    double reach = std::min(u.relInc, PI - u.relInc);
    state.planeChange = std::max(std::fabs(state.targetLat) - reach, 0.0);
}

void ComputePlaneChange(SyncState& state, SyncUpdate& u) {
    if (state.directMode == 1)
        DirectPlaneChange(state, u);
    else
        EquatorPlaneChange(state, u);

    double tA = u.ship.SignedTimeToTrL(state.nodeTrL);
    double tB = u.ship.SignedTimeToTrL(Limit(PI + state.nodeTrL));
    if (tA < tB) {
        state.nodeTime = tA;
        state.nodeAhead = true;
    } else {
        state.nodeTime = tB;
        state.nodeAhead = false;
    }
    double dv = u.ship.angMom * state.planeChange / u.ship.RadiusAtTrL(state.nodeTrL);
    state.planeBurnTime = BurnTime(dv, u.vessel);
}
