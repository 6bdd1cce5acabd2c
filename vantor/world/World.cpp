// Placeholder until the world lands.
#include "World.h"
