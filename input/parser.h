// Readers of data, record and results files into the store.
#pragma once

#include <glib.h>

#include "core/progress.h"
#include "input/in.h"

// Reads a data file (native, phyloXML or KML) into the store; 1 on success.
int ReadFile(const gchar* path, Progress* progress);
// Reads a coordinate pair ("lon,lat", blanks allowed after the comma, anything
// after the second number ignored); 1 when both numbers were there.
int ReadRealTuple(InStream* stream, double* first, double* second);

// Records the last ReadFile left out: record elements and points outside every
// node element, and records on internal phyloXML clades.
int GetNumSkippedRecords();
