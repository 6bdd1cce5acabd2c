// A surface header that reaches across to orbital/: the layer check must refuse it.
#pragma once

#include "common/VeyraConstants.h"
#include "orbital/Conics.h"
