// nef-batch actions: data files.
#include "commands/data.h"
#include "grid/grid.h"
#include "input/parser.h"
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

// Ages read from the branch lengths of later --open files: height * X.
static gboolean RunAgeScale(const char* arg) {
  double scale = 0.0;
  if (!BatchReal(arg, scale) || scale <= 0.0)
    return BatchFail("age-scale", "expects a number above 0 (age = branch-length height * X), not \"%s\"", arg);
  SetTreeAgeScale(scale);
  return TRUE;
}

const BatchOption kBatchDataOptions[] = {
    {"open", BATCH_ARG, "FILE", RunOpen,
     "read a data file (native XML, phyloXML, KML, Newick or Nexus, told by its content) and add it (before "
     "--create-grid)"},
    {"age-scale", BATCH_ARG, "X", RunAgeScale,
     "ages of the Newick and Nexus trees opened after it are their heights times X (default: the power of ten "
     "that gives each root's age four digits)"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
