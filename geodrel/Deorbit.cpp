// De-orbit program: the retrograde burn that puts a vessel in a circular
// orbit on a descent ellipse meeting the entry interface at the chosen
// flight-path angle, early enough to come down at the best pass.
#include <cmath>

#include "GeodrelMFD.h"

void DeorbitSolve(double mu, double r0, double rE, double gamma, double& arc, double& vApo) {
    double s = std::pow(std::sin(PI / 2 - gamma), 2);
    // Descent ellipse with its apoapsis at r0 crossing rE at angle gamma.
    double a = (r0 * r0 - rE * rE * s) / (2 * r0 - 2 * rE * s);
    double e = r0 / a - 1;
    // An entry radius at or above the orbit, or an angle no ellipse from r0
    // can meet, has no descent: not a number.
    if (!(rE < r0) || !(e > 0 && e < 1)) {
        arc = vApo = NAN;
        return;
    }
    vApo = std::sqrt(2 * mu / r0 - mu / a);
    double p = (1 - e * e) * a;
    // True-anomaly arc from the apoapsis down to the entry radius. A cosine a
    // rounding error beyond +-1 (entry right at the periapsis) is clamped;
    // one clearly outside means no such ellipse: not a number.
    double c = (p / rE - 1) / e;
    if (std::fabs(c) > 1 && std::fabs(c) < 1 + 1e-9) c = std::copysign(1.0, c);
    arc = PI - std::acos(c);
}

DeorbitResult ComputeDeorbit(SyncState& state, const SyncUpdate& u) {
    DeorbitResult d;
    double rE = u.planet.radius + 1000 * state.refAltitude;
    DeorbitSolve(u.ship.mu, u.ship.rad, rE, state.reentryAngle, d.arc, d.vApo);
    d.dv = u.ship.vel - d.vApo;
    state.deorbitTrL = Limit(state.bestTrL - state.anticipation - d.arc);
    d.burnTime = BurnTime(d.dv, u.vessel);
    return d;
}

static void Line(HDC hdc, int y, COLORREF colour, const char* text) {
    SetTextColor(hdc, colour);
    TextPair(hdc, 5, y, text, "");
}

void DrawDeorbitLines(HDC hdc, SyncState& state, const SyncUpdate& u, const PageLayout& layout) {
    DeorbitResult d = ComputeDeorbit(state, u);
    int y = layout.topLine;
    int lh = layout.lineHeight;
    Line(hdc, y, colours[10], "DeOrbit Program");
    y += 2 * lh;
    SetTextColor(hdc, colours[3]);
    TextAngle(hdc, 5, y, "ReA ", state.reentryAngle * DEG);
    y += lh;
    TextAngle(hdc, 5, y, "Ant ", state.anticipation * DEG);
    y += lh;
    TextValue(hdc, 5, y, "RAl ", state.refAltitude, "km");
    y += 2 * lh;
    TextAngle(hdc, 5, y, "TrL ", state.deorbitTrL * DEG);
    y += lh;
    TextValue(hdc, 5, y, " dV ", d.dv, "m/s");
    y += lh;
    TextValue(hdc, 5, y, " BT ", d.burnTime, "s");
    y += 2 * lh;
    if (u.ship.e > 0.015) {
        Line(hdc, y, colours[9], "The ship must be on circular");
        y += lh;
        Line(hdc, y, colours[9], "orbit before the de-orbit burn.");
        y += lh;
    }
    Line(hdc, y, colours[3], "Use \"direct\" mode to re-syncronate");
    y += lh;
    Line(hdc, y, colours[3], "the approach after the de-orbit");
}
