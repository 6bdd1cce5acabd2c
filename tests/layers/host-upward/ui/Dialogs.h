// Fixture of scripts/check-layers: ui/ sits below display/, so this include
// of the display facade goes the wrong way.
#pragma once

#include "display/DisplaySystem.h"
