// A layer's include folder holds its own folder and those below, nothing above.
#include "core/biogeo.h"
#include "grid/grid.h"
#include "analysis/search.h"
