// A declaration of the interface that no host library defines: the export
// check must name it.
#pragma once
#include "VantorTypes.h"

VANTOR_API double vapiNotInTheHost(int index);
