// Pages and programs of one group of states; empty until the group is built.
#include "programs/AutopilotRecord.h"

bool AutopilotRecord::RunAscentPrograms(double& /*simt*/, const VESSELSTATUS2& /*status*/) { return false; }

bool AutopilotRecord::DrawAscentPages(HDC /*hdc*/, VESSEL* /*v*/, const VESSELSTATUS2& /*status*/) { return false; }

void AutopilotRecord::DrawTargetList(HDC /*hdc*/, VESSEL* /*v*/) {}

int AutopilotRecord::CandidateTargetIndex(int /*m*/) { return -1; }
