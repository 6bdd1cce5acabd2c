/*
 * Sums the mass of the own vessel and its direct docking partners, port by port.
 */
#include "programs/DockingWalk.h"

double AssemblyMass(const VESSEL* v, bool& docked) {
    docked = false;
    double mass = v->GetMass();
    const uint32_t ports = v->DockCount();
    for (uint32_t port = 0; port < ports; ++port) {
        // The first free port ends the walk: with ports 0 and 2 taken, only port 0 counts.
        if (v->DockingStatus(port) == 0) break;
        OBJHANDLE other = v->GetDockStatus(v->GetDockHandle(port));
        const VESSEL* dockedVessel = other != nullptr ? vapiGetVesselInterface(other) : nullptr;
        if (dockedVessel == nullptr) continue;
        mass += dockedVessel->GetMass();
        docked = true;
    }
    return mass;
}
