// Fixture of scripts/check-layers: an include without its folder is taken
// from the folder that holds the file (scenario/Runner.h, above world/).
#pragma once

#include "Runner.h"
