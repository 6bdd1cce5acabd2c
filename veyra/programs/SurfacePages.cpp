// Pages and programs of one group of states; empty until the group is built.
#include "programs/AutopilotRecord.h"

bool AutopilotRecord::RunLandingPrograms(double& /*simt*/, const VESSELSTATUS2& /*status*/) { return false; }

bool AutopilotRecord::DrawLandingPages(HDC /*hdc*/, VESSEL* /*v*/, const VESSELSTATUS2& /*status*/) { return false; }

void AutopilotRecord::DrawBaseList(HDC /*hdc*/, VESSEL* /*v*/) {}
