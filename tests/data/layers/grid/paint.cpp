// The engine never sees the toolkit.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include "analysis/search.h"
