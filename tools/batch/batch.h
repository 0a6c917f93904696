// nef-batch: runs the engine without a display. Each family of actions has its
// own file with a table of options; batch_main.cpp parses the command line
// against all tables and performs the actions in the order given.
#pragma once

#include <glib.h>

#include <csignal>

#include "core/progress.h"

// BATCH_ARG_LIST takes every following word up to the next "--" action (one
// at least): run is called once per word, then once with NULL to end the list.
enum BatchArg { BATCH_NO_ARG, BATCH_ARG, BATCH_OPTIONAL_ARG, BATCH_ARG_LIST };

struct BatchOption {
  const char* name;  // without the leading "--"; NULL ends a table
  BatchArg arg;
  const char* argName;  // shown by --help
  // Performs the action; arg is NULL when none was given. FALSE stops the run
  // with a non-zero exit status (the handler has reported why on stderr or
  // through OnError).
  gboolean (*run)(const char* arg);
  const char* help;
};

// The families, each defined in its own file.
extern const BatchOption kBatchDataOptions[];    // batch_data.cpp: --open ...
extern const BatchOption kBatchGridOptions[];    // batch_grid.cpp: grid and cost settings
extern const BatchOption kBatchSearchOptions[];  // batch_search.cpp: --search, --refine ...
extern const BatchOption kBatchFilesOptions[];   // batch_files.cpp: --feed, --save-results ...
extern const BatchOption kBatchExportOptions[];  // batch_export.cpp: --export ...
extern const BatchOption kBatchBarrierOptions[];  // batch_barriers.cpp: --consensus, --barriers

// The progress record every action passes to the engine.
extern Progress batchProgress;
// Prints outLog to standard output and empties it (the main window's log flush).
void BatchFlushLog();
// Takes the cost settings given so far into params, as the parameter page's
// Apply does (re-evaluating the trees when a grid exists and a setting
// changed); the report stays in outLog when something changed or force is set.
// TRUE when a setting changed. Defined in batch_grid.cpp.
gboolean BatchApplyParams(gboolean force);
// Reports a usage error of an action on stderr: "nef-batch: --name: text".
gboolean BatchFail(const char* option, const char* format, ...) G_GNUC_PRINTF(2, 3);
// Strict readers of a typed number: the whole text (blanks around it aside)
// is one number as the desktop's entries read it, a whole one within the int
// range, a real one finite. The entries read "1,5" as 1; nef-batch refuses it.
gboolean BatchWhole(const char* text, int& value);
gboolean BatchReal(const char* text, double& value);
// A seed of the random generator: a whole number from 0 to G_MAXUINT32.
gboolean BatchSeed(const char* text, guint32& seed);
// A whole number from 0 to maximum, blanks allowed around it as everywhere
// else; FALSE for anything else (a sign, letters, beyond maximum).
gboolean BatchCount(const char* text, guint64 maximum, guint64& value);

// --- batch_seam.cpp: the engine's OnError and UpdateOnCalculus for nef-batch ---
// Error texts written to stderr so far.
int BatchErrorCount();
// Called by the signal handler: the next UpdateOnCalculus clears
// batchProgress.running, as the Stop button does, and no action follows.
void BatchNoteSignal(int signal);
// The signal that asked to stop, 0 when none did.
int BatchStopSignal();
