// Readers of data, record and results files into the store.
#pragma once

#include <glib.h>

#include "core/progress.h"

// Reads a data file (native, phyloXML or KML) into the store; 1 on success.
int ReadFile(const gchar* path, Progress* progress);
