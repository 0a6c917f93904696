// The headless pump: no GUI, so nothing to drain. Compiled into each program
// that links the headless seam; a test program may define its own instead.
#include "core/biogeo.h"

void UpdateOnCalculus() {}
