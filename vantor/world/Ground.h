// Ground contact: touchdown events, landed vessels carried by the body's
// rotation, ground roll and lift-off, pad occupancy.
#pragma once

#include "WorldState.h"

namespace vantor {

// The vessel (a root in flight, at the touchdown moment simt) touches down.
void touchdown(WorldState& w, Vessel& v, double simt);
// A landed root from simt over dt: ground roll, lift-off, carried by rotation.
void advanceLanded(WorldState& w, Vessel& v, double simt, double dt);
// A root in flight from simt over dt (Flight.cpp).
void advanceFlight(WorldState& w, Vessel& v, double simt, double dt);
// Sets a root landed at a surface point, standing on its landing axis.
void setLanded(WorldState& w, Vessel& v, Body* body, double lngRad, double latRad, double headingRad, double simt);

}  // namespace vantor
