// Size of the display the pages draw on.
#include "programs/DisplaySize.h"

int displayWidth = 0, displayHeight = 0;
