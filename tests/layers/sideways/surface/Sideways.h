// A surface header that reaches across to orbital/: the layer check must refuse it.
#pragma once

#include "orbital/Conics.h"
#include "common/VeyraConstants.h"
