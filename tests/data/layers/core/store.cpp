// Core sees only core.
#include "core/biogeo.h"
#include "grid/grid.h"
