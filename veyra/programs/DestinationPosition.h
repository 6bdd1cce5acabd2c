// Where a destination base or pad lies, as the host's base list gives it.
// Angles in radians, radius in metres.
#pragma once

#include "VantorAPI.h"

// Surface position of base `baseIndex` of `body`: the pad `padIndex` (from 0)
// or, for padIndex -1, the base's own position. False when the base or the
// pad does not exist (the outputs are then 0).
bool DestinationEquPos(OBJHANDLE body, int baseIndex, int padIndex, double& lng, double& lat, double& radius);
