// The headless side of the GUI seam, for tests and benchmarks: OnError
// records every error text in order (headless.cpp), UpdateOnCalculus pumps
// nothing (headless_pump.cpp). nef-batch links its own side
// (tools/batch/batch_seam.cpp).
#pragma once

#include <glib.h>

// Error texts shown so far, oldest first; borrowed.
GPtrArray* HeadlessErrors();
void HeadlessClearErrors();
