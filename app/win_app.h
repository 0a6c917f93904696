// The desktop pump's clock, replaceable so that tests can step the pump's
// interval by hand instead of waiting for it (see win_app.cpp).
#pragma once

#include <glib.h>

// Engines call the pump after every small unit of work (every record a writer
// writes); asking the toolkit more often than this buys no responsiveness and
// costs microseconds each time.
constexpr gint64 kPumpIntervalUs = 4000;

// Microseconds of a monotonic clock; the desktop program never changes it.
extern gint64 (*pumpClockUs)();
