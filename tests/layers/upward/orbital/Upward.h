// A pure header that reaches up to the record: the layer check must refuse it.
#pragma once

#include "common/VeyraConstants.h"
#include "programs/AutopilotRecord.h"
