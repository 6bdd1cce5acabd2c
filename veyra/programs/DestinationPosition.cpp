// Where a destination base or pad lies.
#include "programs/DestinationPosition.h"

bool DestinationEquPos(OBJHANDLE body, int baseIndex, int padIndex, double& lng, double& lat, double& radius) {
    // Cleared before the checks because DrawDestinationConfirm ignores the result and computes
    // distance and bearing from whatever the outputs hold.
    lng = lat = radius = 0;
    if (body == nullptr || baseIndex < 0 || baseIndex >= vapiGetBaseCount(body)) return false;
    OBJHANDLE base = vapiGetBaseByIndex(body, baseIndex);
    if (base == nullptr) return false;
    if (padIndex < 0) {
        vapiGetBaseEquPos(base, &lng, &lat, &radius);
        return true;
    }
    // Pads count from 0: with 4 pads, index 3 is the last one accepted.
    if (padIndex >= vapiGetBasePadCount(base)) return false;
    return vapiGetBasePadEquPos(base, padIndex, &lng, &lat, &radius);
}
