// Text helpers every layer uses.
#pragma once

#include <glib.h>

// Turns the first decimal comma (before any point) into a point, in place.
void CheckRealStr(gchar* text);
