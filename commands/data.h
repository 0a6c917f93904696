// The "_File" menu's data commands without their windows: opening a data
// file and the report it writes. The menu handlers and nef-batch both call
// these; the readers are input/parser.h.
#pragma once

#include <glib.h>

#include "core/progress.h"

// The store's counts that the open command reports the increase of.
struct DataCounts {
  int terms;         // numSpp
  int termsWithGeo;  // GetNumTermsWithGeo()
  int geoRefs;       // numGeoRefs
};

// --- data.cpp ---
// The counts as they stand.
DataCounts GetDataCounts();
// Appends to outLog the report of a data file read with ReadFile, from the
// counts noted before the read.
void LogFileRead(const gchar* path, const DataCounts& before);
// "_Open..." after its chooser, while no grid exists: reads the file into the
// store with progress running and logs the increase. FALSE when the read
// failed (reported through OnError; what it added before failing stays).
gboolean RunOpenCommand(const gchar* path, Progress* progress);
// The age unit typed in the open chooser: how many branch-length units one
// age unit is for the Newick and Nexus trees read next; empty or NULL lets
// the reader choose per tree. A text that is no number above 0 is said in
// the log and leaves the choice to the reader; FALSE then.
gboolean SetAgeUnitCommand(const gchar* typed);
// "_Close" (and "_Quit..." with data) after CloseData's question: frees the
// grid and the whole store and clears activeTree and activeNode; params go
// back to their defaults.
void RunCloseDataCommand();
