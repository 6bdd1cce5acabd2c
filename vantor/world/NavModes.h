// Navigation modes: the holds a pilot switches on by hand. Kill rotation
// stops the vessel turning; level horizon, prograde, retrograde, normal and
// anti-normal hold an attitude; hold altitude keeps the altitude with the
// hover engines. Each host step, before the physics, the world sets the
// attitude thrusters (and the engines of hold altitude) of every vessel with
// an active mode. A module that takes command switches the modes off with
// DeactivateNavmode; the levels they held are released at that moment, so the
// module's own levels set afterwards stand.
//
// Mode numbers are the host's NAVMODE values (1 ... 7).
#pragma once

#include <string>

#include "WorldState.h"

namespace vantor {

bool isNavmode(int mode);
// Kill rotation and the five pointing modes: they drive the rotation
// thrusters, so at most one of them is active at a time.
bool isAttitudeNavmode(int mode);
bool navmodeActive(const Vessel& v, int mode);

// Switches a mode on. An attitude mode replaces the active one; hold altitude
// takes the vessel's current altitude as its target. False for a number that
// names no mode.
bool activateNavmode(Vessel& v, int mode);
// Switches a mode off; true when it was on. An attitude mode leaves the
// rotation thrusters at rest; hold altitude leaves the engine where it was.
bool deactivateNavmode(Vessel& v, int mode);
// Target of hold altitude, m above the body's mean radius.
void setHoldAltitude(Vessel& v, double altM);

// Acts on the active modes of every vessel for the coming step of dtS.
void applyNavmodes(WorldState& w, double dtS);

// Script and report names: killrot, level, prograde, retrograde, normal,
// antinormal, holdalt. navmodeByName gives 0 for an unknown name.
int navmodeByName(const std::string& name);
const char* navmodeName(int mode);

}  // namespace vantor
