// The file commands: feeding records, saving data and results, opening
// results and vector maps. Each does what its menu command does beyond the
// widgets (the engine call, its log text and messages) for the menus and
// nef-batch alike.
#pragma once

#include <glib.h>

#include "core/progress.h"

// What a feed added.
struct FeedReport {
  int records;        // records added
  int termsWithData;  // terminals that got their first records
  gboolean whole;     // FeedFile read the whole file
};

// --- files.cpp ---
// "_Feed records...": FeedFile, then the log text, or the error box when
// nothing (or not all) could be read. The menu redraws when records > 0.
FeedReport FeedRecordsCommand(const gchar* path, Progress* progress);
// "Save data _as..." with the native filters: every tree, or only the nodes
// leading to records. TRUE when saved. A whole native file gives the node
// ids a file to live in, so saving results stops warning about them.
gboolean SaveDataCommand(const gchar* path, gboolean onlyWithData);
// "_Save results as...": WriteNFRFile; the log tells when results refer to
// node ids that the next read of their data file will not give again.
gboolean SaveResultsCommand(const gchar* path);
// "Open _results..." (a grid must exist): ReadResults, then each tree's first
// stored reconstruction made current, the counts, what was left out as
// already stored and the provenance in the log. On failure the shown
// reconstructions are put back. TRUE when read.
gboolean OpenResultsCommand(const gchar* path, Progress* progress);
// Several results files read in turn as OpenResultsCommand reads one (the
// join of a split search); with more than one, the log ends with how many
// files were read and how many reconstructions were left out in all. Stops
// at the first file that cannot be read. TRUE when every file was read.
gboolean OpenResultsFilesCommand(const gchar* const* paths, guint count, Progress* progress);
// "Open vecto_r...": ReadMapFile and the counts in the log; TRUE when read.
// A file of no map format fails without a message, as the menu shows none.
gboolean OpenMapCommand(const gchar* path, Progress* progress);
