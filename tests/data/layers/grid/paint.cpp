// The engine never sees the toolkit, nor a layer the layers above it.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include "analysis/search.h"
