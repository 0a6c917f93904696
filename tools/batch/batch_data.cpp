// nef-batch actions: data files.
#include "commands/data.h"
#include "grid/grid.h"
#include "tools/batch/batch.h"

// As the main window's "_Open...": adds the file to what is loaded and logs
// the increase. A failed read has reported itself through OnError. The
// desktop disables "_Open..." while a grid exists: records read then would
// get no cell and silently drop out of the analysis.
static gboolean RunOpen(const char* arg) {
  if (GetGridState())
    return BatchFail("open", "a grid exists: open every data file before --create-grid (%s not read)", arg);
  return RunOpenCommand(arg, &batchProgress);
}

const BatchOption kBatchDataOptions[] = {
    {"open", BATCH_ARG, "FILE", RunOpen, "read a data file (native XML, phyloXML or KML) and add it (before --create-grid)"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
