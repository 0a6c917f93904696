// nef-batch actions: feeding records, saving data and results, opening
// results and vector maps, each through the command its menu item calls.
#include <cstring>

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

// The files of one --open-results, read together when the list ends so the
// log can sum them up.
static GPtrArray* pendingResults = nullptr;

static gboolean OpenResultsFiles(const char* option, GPtrArray* paths) {
  if (!GetGridState()) return BatchFail(option, "results are read over a grid (--create-grid first)");
  return OpenResultsFilesCommand(reinterpret_cast<const gchar* const*>(paths->pdata), paths->len,
                                 &batchProgress);
}

static gboolean RunOpenResults(const char* arg) {
  if (!pendingResults) pendingResults = g_ptr_array_new_with_free_func(g_free);
  if (arg) {
    g_ptr_array_add(pendingResults, g_strdup(arg));
    return TRUE;
  }
  const gboolean ok = OpenResultsFiles("open-results", pendingResults);
  g_ptr_array_free(pendingResults, TRUE);
  pendingResults = nullptr;
  return ok;
}

// One path a line, taken as written (no globbing, no quoting); blank lines
// and a CR before the line feed are left out. The shell's argument limit is
// reached long before this with thousands of files.
static gboolean RunOpenResultsList(const char* arg) {
  gchar* text = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(arg, &text, nullptr, &error)) {
    gboolean ok = BatchFail("open-results-list", "%s", error->message);
    g_error_free(error);
    return ok;
  }
  GPtrArray* paths = g_ptr_array_new_with_free_func(g_free);
  gchar** lines = g_strsplit(text, "\n", -1);
  for (gchar** line = lines; *line; line++) {
    gsize len = strlen(*line);
    if (len > 0 && (*line)[len - 1] == '\r') (*line)[--len] = '\0';
    if (len > 0) g_ptr_array_add(paths, g_strdup(*line));
  }
  g_strfreev(lines);
  g_free(text);
  gboolean ok = paths->len > 0 ? OpenResultsFiles("open-results-list", paths)
                               : BatchFail("open-results-list", "%s names no results file", arg);
  g_ptr_array_free(paths, TRUE);
  return ok;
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
    {"open-results", BATCH_ARG_LIST, "FILE", RunOpenResults,
     "read the stored reconstructions of one or more results files over the loaded data"},
    {"open-results-list", BATCH_ARG, "LIST", RunOpenResultsList,
     "read the results files named in LIST, one path a line, as --open-results does"},
    {"open-map", BATCH_ARG, "FILE", RunOpenMap, "read a vector map (KML lines or vNDM map file)"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
