// Engines of the ascent to a rendezvous.
#pragma once

#include "VantorAPI.h"

// True when the first main thruster of the vessel pushes along its +y axis
// (the direction hover engines push in).
bool MainThrustAlongY(VESSEL* v);
