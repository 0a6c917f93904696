// nef-batch actions: feeding records, saving data and results, opening
// results and vector maps, each through the command its menu item calls.
#include "commands/files.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "tools/batch/batch.h"

static gboolean RunFeed(const char* arg) {
  if (!trees) return BatchFail("feed", "no data loaded (--open a data file first)");
  // The menu offers feeding only without a grid: cells are given when it is made.
  if (GetGridState()) return BatchFail("feed", "records cannot be added once a grid exists");
  return FeedRecordsCommand(arg, &batchProgress).whole;
}

static gboolean RunSaveData(const char* arg) {
  if (!trees) return BatchFail("save-data", "no data loaded (--open a data file first)");
  return SaveDataCommand(arg, FALSE);
}

static gboolean RunSaveDataWithRecords(const char* arg) {
  if (!trees) return BatchFail("save-data-with-records", "no data loaded (--open a data file first)");
  return SaveDataCommand(arg, TRUE);
}

static gboolean RunSaveResults(const char* arg) {
  if (!GetGridState()) return BatchFail("save-results", "no grid (--create-grid first)");
  return SaveResultsCommand(arg);
}

static gboolean RunOpenResults(const char* arg) {
  if (!GetGridState()) return BatchFail("open-results", "results are read over a grid (--create-grid first)");
  return OpenResultsCommand(arg, &batchProgress);
}

static gboolean RunOpenMap(const char* arg) {
  // The menu says nothing of a file in no map format; here the status must.
  if (!OpenMapCommand(arg, &batchProgress)) return BatchFail("open-map", "%s was not read as a map", arg);
  return TRUE;
}

const BatchOption kBatchFilesOptions[] = {
    {"feed", BATCH_ARG, "FILE", RunFeed,
     "add the records of FILE (native XML, KML, GBIF, XYD, or a table separated by tabs, commas or "
     "semicolons) to the loaded terminals"},
    {"save-data", BATCH_ARG, "FILE", RunSaveData, "save every tree with its records in NEF's XML format"},
    {"save-data-with-records", BATCH_ARG, "FILE", RunSaveDataWithRecords,
     "save only the nodes that lead to records, in NEF's XML format"},
    {"save-results", BATCH_ARG, "FILE", RunSaveResults, "save the stored reconstructions (results file)"},
    {"open-results", BATCH_ARG, "FILE", RunOpenResults,
     "read stored reconstructions of a results file over the loaded data"},
    {"open-map", BATCH_ARG, "FILE", RunOpenMap, "read a vector map (KML lines or vNDM map file)"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
