// The headless side of the GUI seam, for tests and nef-batch: OnError records
// every error text in order (headless.cpp), UpdateOnCalculus pumps nothing
// (headless_pump.cpp).
#pragma once

#include <glib.h>

// Error texts shown so far, oldest first; borrowed.
GPtrArray* HeadlessErrors();
void HeadlessClearErrors();
// When set, every error text is also written to stderr as it arrives.
void HeadlessEchoErrors(gboolean echo);
