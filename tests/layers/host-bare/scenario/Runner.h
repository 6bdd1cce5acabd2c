// Fixture of scripts/check-layers: the file the include in world/ names.
#pragma once
