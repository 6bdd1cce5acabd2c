// The vessels docked to the own vessel: ports 0, 1, ... up to the first free
// one, each port's docked vessel found through its dock handle.
#pragma once

#include "VantorAPI.h"

// Mass of the vessel and of every vessel docked to it; `docked` tells
// whether anything was found.
double AssemblyMass(const VESSEL* v, bool& docked);
