// A pure header that reaches up to the record: the layer check must refuse it.
#pragma once

#include "programs/AutopilotRecord.h"
#include "common/VeyraConstants.h"
