// Commands never see the windows.
#include "grid/grid.h"
#include "gui/mainwin.h"
