// A layer sees the layers below it.
#include "grid/grid.h"
