// nef-batch actions: grid settings, the cost settings of the parameter page,
// and creating the grid. The page is kept here as the main window keeps its
// entries: texts and checks that are taken into params when the grid is
// created, or at once (as the Apply button does) while a grid exists.
#include "commands/grid.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "tools/batch/batch.h"

namespace {

ParamPage page;
bool pageReady = false;

ParamPage& Page() {
  if (!pageReady) {
    ResetParamPageTexts(&page);
    pageReady = true;
  }
  return page;
}

// The grid dialog's own settings only change while no grid exists.
gboolean NoGridYet(const char* option) {
  if (GetGridState()) return BatchFail(option, "a grid exists; its settings cannot change");
  return TRUE;
}

// Syntax only: the range checks are the page's, applied when it is taken.
gboolean PageNumber(const char* option, const char* arg, gchar*& text, bool whole) {
  double real;
  int number;
  if (!(whole ? BatchWhole(arg, number) : BatchReal(arg, real)))
    return BatchFail(option, whole ? "not a whole number: %s" : "not a number: %s", arg);
  g_free(text);
  text = g_strdup(arg);
  return TRUE;
}

// While a grid exists a change is applied at once and re-evaluates every
// tree, as the page's Apply button does; an unchanged page logs nothing.
gboolean ApplyIfGrid() {
  if (GetGridState()) BatchApplyParams(FALSE);
  return TRUE;
}

gboolean RunGridSize(const char* arg) {
  if (!NoGridYet("grid-size")) return FALSE;
  double size;
  if (!BatchReal(arg, size) || !(size > 0.0)) return BatchFail("grid-size", "not a size above 0: %s", arg);
  TakeGridAnswers({arg, nullptr, FALSE, FALSE});
  return TRUE;
}

gboolean RunFill(const char* arg) {
  if (!NoGridYet("fill")) return FALSE;
  int fill;
  if (!BatchWhole(arg, fill) || fill < 0) return BatchFail("fill", "not a fill of 0 or more: %s", arg);
  TakeGridAnswers({nullptr, arg, FALSE, FALSE});
  return TRUE;
}

gboolean RunMoore(const char*) {
  if (!NoGridYet("moore")) return FALSE;
  TakeGridAnswers({nullptr, nullptr, TRUE, FALSE});
  return TRUE;
}

gboolean RunVonNeumann(const char*) {
  if (!NoGridYet("von-neumann")) return FALSE;
  TakeGridAnswers({nullptr, nullptr, FALSE, TRUE});
  return TRUE;
}

gboolean RunRemovalCost(const char* arg) {
  return PageNumber("removal-cost", arg, Page().removalCost, false) && ApplyIfGrid();
}

gboolean RunPartialCost(const char* arg) {
  return PageNumber("partial-cost", arg, Page().partialCost, false) && ApplyIfGrid();
}

gboolean RunMaxOverlap(const char* arg) {
  return PageNumber("max-overlap", arg, Page().overlap, false) && ApplyIfGrid();
}

gboolean RunLagCost(const char* arg) {
  return PageNumber("lag-cost", arg, Page().lagCost, false) && ApplyIfGrid();
}

gboolean RunMaxTime(const char* arg) {
  return PageNumber("max-time", arg, Page().maxTime, true) && ApplyIfGrid();
}

gboolean RunMaxTimeLag(const char* arg) {
  return PageNumber("max-time-lag", arg, Page().maxTimeLag, true) && ApplyIfGrid();
}

gboolean RunPartialRemoval(const char*) {
  Page().partialRemoval = TRUE;
  return ApplyIfGrid();
}

gboolean RunFractionalCost(const char*) {
  Page().fractionalCost = TRUE;
  return ApplyIfGrid();
}

// Node ages are looked for when the setting is used: given before --open,
// it waits for the data.
gboolean CheckUseTime() {
  if (Page().useTime && trees && params.maxTime <= 0)
    return BatchFail("use-time", "no node ages: the maximum time is 0");
  return TRUE;
}

gboolean RunUseTime(const char*) {
  Page().useTime = TRUE;
  return CheckUseTime() && ApplyIfGrid();
}

gboolean RunFractionalTimeCost(const char*) {
  Page().fractionalTime = TRUE;
  return ApplyIfGrid();
}

gboolean RunCreateGrid(const char*) {
  if (!trees) return BatchFail("create-grid", "no data open");
  if (GetGridState()) return BatchFail("create-grid", "a grid exists");
  if (!CheckUseTime()) return FALSE;
  if (!RunCreateGridCommand(&Page())) return FALSE;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (!tree->orRec || tree->orRec->len == 0) continue;
    Recons* root = static_cast<Recons*>(tree->orRec->pdata[0]);
    g_string_append_printf(outLog,
                           "\nTree %ld (%s): OR cost %.4f, disjunct sister pairs %ld, nodes with removal %ld",
                           static_cast<long>(tree->id), tree->name, root->cost,
                           static_cast<long>(root->numVic), static_cast<long>(root->numRemoved));
  }
  g_string_append(outLog, "\n");
  return TRUE;
}

}  // namespace

gboolean BatchApplyParams(gboolean force) {
  return RunApplyParamsCommand(&Page(), force);
}

const BatchOption kBatchGridOptions[] = {
    {"grid-size", BATCH_ARG, "X", RunGridSize, "grid cell side in degrees (before the grid exists)"},
    {"fill", BATCH_ARG, "N", RunFill, "maximum fill in cells (before the grid exists)"},
    {"moore", BATCH_NO_ARG, nullptr, RunMoore, "fill by Chebyshev distance"},
    {"von-neumann", BATCH_NO_ARG, nullptr, RunVonNeumann, "fill by Manhattan distance (default)"},
    {"removal-cost", BATCH_ARG, "X", RunRemovalCost, "cost of distribution removal (below 1 means 0)"},
    {"partial-removal", BATCH_NO_ARG, nullptr, RunPartialRemoval, "use partial removal"},
    {"partial-cost", BATCH_ARG, "X", RunPartialCost, "cost of partial removal"},
    {"max-overlap", BATCH_ARG, "PERCENT", RunMaxOverlap, "max overlap of a vicariance, 0 to below 100"},
    {"fractional-cost", BATCH_NO_ARG, nullptr, RunFractionalCost, "overlap adds to the cost"},
    {"use-time", BATCH_NO_ARG, nullptr, RunUseTime, "use node ages (needs ages in the data)"},
    {"max-time", BATCH_ARG, "N", RunMaxTime, "max time (with --use-time)"},
    {"max-time-lag", BATCH_ARG, "N", RunMaxTimeLag, "max time lag (with --use-time)"},
    {"lag-cost", BATCH_ARG, "X", RunLagCost, "cost after time lag (with --use-time)"},
    {"fractional-time-cost", BATCH_NO_ARG, nullptr, RunFractionalTimeCost,
     "lag cost grows with the lag (with --use-time)"},
    {"create-grid", BATCH_NO_ARG, nullptr, RunCreateGrid,
     "take the settings, create the grid and evaluate every tree's OR reconstruction"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
