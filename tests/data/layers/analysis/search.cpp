// The engine sees the engine.
#include "grid/grid.h"
