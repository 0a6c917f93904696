// The parameter page's logic without its widgets (how its texts and checks
// become params, and the report it writes) and the grid commands. The window
// reads and writes the entries; nef-batch keeps its own page.
#include "commands/grid.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "analysis/search.h"
#include "commands/search.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/in.h"
#include "input/parser.h"

namespace {

// Carries values between the page's texts and params, and runs the grid commands that depend on
// them. TakeParamPage parses each text, accepts it only within its range, and writes the value in
// force back, so a refused entry returns to the old number. ApplyParamPage adds control over the
// log, and the commands then optimize again or create the grid from the new params. The page owns
// its texts: SetText frees the old one and keeps the pointer it is given, so it must get a fresh
// allocation.
void SetText(gchar*& text, gchar* value) {
  g_free(text);
  text = value;
}

// "%.4f" with a decimal point whatever the locale.
gchar* RealText(double value) {
  gchar buffer[G_ASCII_DTOSTR_BUF_SIZE];
  // The buffer ends with this function, hence the copy, which the caller owns. 0.25 becomes
  // "0.2500".
  return g_strdup(g_ascii_formatd(buffer, sizeof buffer, "%.4f", value));
}

gchar* WholeText(int value) { return g_strdup_printf("%ld", static_cast<long>(value)); }

// The whole text must be one finite number: "12,5" is refused rather than
// read as 12, and "1e400" (infinity) fits no setting.
bool ReadReal(const gchar* text, double& value) {
  double read = 0.0;
  if (ReadWholeReal(text ? text : "", &read) != 2 || !std::isfinite(read)) return false;
  value = read;
  return true;
}

// The text is only the page's picture of the value in use ("%.4f"): read
// back, the picture would round what was typed (1.23456 would become 1.2346
// at the next apply, 1e308 another number), so the value stays as it is.
bool IsPicture(const gchar* text, double shown) {
  gchar* picture = RealText(shown);
  const bool same = text && strcmp(text, picture) == 0;
  g_free(picture);
  return same;
}

bool ReadWhole(const gchar* text, int& value) {
  gchar* copy = g_strstrip(g_strdup(text ? text : ""));
  gchar* end = nullptr;
  gint64 read = g_ascii_strtoll(copy, &end, 10);
  bool ok = *copy && end && *end == '\0' && read >= G_MININT && read <= G_MAXINT;
  g_free(copy);
  if (ok) value = static_cast<int>(read);
  return ok;
}

// Fields of the last page taken whose typed text was refused: the page's
// report is shown for them even when nothing changed.
int refusedFields = 0;

// A typed value that is left as it was is said, not dropped.
void Refused(const gchar* field, const gchar* typed, const gchar* rule, const gchar* kept) {
  g_string_append_printf(outLog, "\n%s: \"%s\" is not %s; %s kept", field, typed ? typed : "", rule,
                         kept);
  refusedFields++;
}

void RefusedReal(const gchar* field, const gchar* typed, const gchar* rule, double kept) {
  gchar* text = RealText(kept);
  Refused(field, typed, rule, text);
  g_free(text);
}

void RefusedWhole(const gchar* field, const gchar* typed, const gchar* rule, int kept) {
  gchar* text = WholeText(kept);
  Refused(field, typed, rule, text);
  g_free(text);
}

}  // namespace

void ResetParamPageTexts(ParamPage* page) {
  g_return_if_fail(page != nullptr);
  SetText(page->partialCost, RealText(params.partialRemovalCost));
  SetText(page->removalCost, RealText(params.removalCost));
  // The page shows a percentage and params hold a fraction: 0.25 is shown as 25.0000.
  SetText(page->overlap, RealText(params.maxOverlap * 100.0));
  SetText(page->lagCost, RealText(params.timeLagCost));
  SetText(page->maxTime, WholeText(params.maxTime));
  SetText(page->maxTimeLag, WholeText(params.maxTimeLag));
}

void ClearParamPage(ParamPage* page) {
  g_return_if_fail(page != nullptr);
  for (gchar** text : {&page->removalCost, &page->overlap, &page->partialCost, &page->maxTime,
                       &page->maxTimeLag, &page->lagCost}) {
    // Nulling the pointer lets the page be cleared again or refilled, as g_free accepts null.
    g_free(*text);
    *text = nullptr;
  }
}

gboolean TakeParamPage(ParamPage* page) {
  g_return_val_if_fail(page != nullptr, FALSE);
  gboolean changed = FALSE;
  refusedFields = 0;
  guint16 oldCostFlags = params.costFlags;
  params.costFlags = 0;
  params.removalFlags = 0;  // the OR-constrained bit is only set by the search dialogs
  g_string_append(outLog, "\n");

  double real;
  int whole;
  if (IsPicture(page->partialCost, params.partialRemovalCost)) {
  } else if (!ReadReal(page->partialCost, real) || real < 0.0)
    RefusedReal("Cost of partial removal", page->partialCost, "a number of 0 or more",
                params.partialRemovalCost);
  else if (real != params.partialRemovalCost) {
    params.partialRemovalCost = real;
    changed = TRUE;
  }
  g_string_append_printf(outLog, "\nPartial elimination set to %.4f", params.partialRemovalCost);
  SetText(page->partialCost, RealText(params.partialRemovalCost));

  if (IsPicture(page->removalCost, params.removalCost)) {
  } else if (!ReadReal(page->removalCost, real)) {
    RefusedReal("Cost of distribution removal", page->removalCost, "a number", params.removalCost);
  } else {
    if (real < 1.0 && real != 0.0)
      g_string_append(outLog, "\nCost of distribution removal below 1 is taken as 0: removals are free");
    if (real < 1.0) real = 0.0;
    if (real != params.removalCost) {
      params.removalCost = real;
      changed = TRUE;
    }
  }
  g_string_append_printf(outLog, "\nDistribution elimination set to %.4f", params.removalCost);
  SetText(page->removalCost, RealText(params.removalCost));

  if (IsPicture(page->overlap, params.maxOverlap * 100.0)) {
  } else if (!ReadReal(page->overlap, real) || real < 0.0 || real >= 100.0)
    RefusedReal("Max overlap (percent)", page->overlap, "a number from 0 to below 100",
                params.maxOverlap * 100.0);
  else if (real / 100.0 != params.maxOverlap) {
    params.maxOverlap = real / 100.0;
    changed = TRUE;
  }
  g_string_append_printf(outLog, "\nOverlap set to %.4f", params.maxOverlap * 100.0);
  SetText(page->overlap, RealText(params.maxOverlap * 100.0));

  if (page->fractionalCost) {
    params.costFlags |= COST_FRACTIONAL;
    g_string_append(outLog, "\nUsing fractional cost for overlap");
  }
  if (page->partialRemoval) {
    params.removalFlags |= REMOVAL_PARTIAL;
    g_string_append(outLog, "\nUsing partial removal");
  }

  if (page->useTime && params.maxTime > 0) {
    params.costFlags |= COST_USE_TIME;
    g_string_append(outLog, "\nUsing time");

    // The lag cost must leave a lagged vicariance cheaper than no vicariance.
    if (IsPicture(page->lagCost, params.timeLagCost)) {
    } else if (!ReadReal(page->lagCost, real) || real < 0.0 || real >= params.nonVicCost ||
        ((params.costFlags & COST_FRACTIONAL) && real + params.maxOverlap >= params.nonVicCost)) {
      RefusedReal("Cost after time lag", page->lagCost,
                  "a number of 0 or more that leaves a lagged vicariance cheaper than none",
                  params.timeLagCost);
    } else if (real != params.timeLagCost) {
      params.timeLagCost = real;
      changed = TRUE;
    }
    SetText(page->lagCost, RealText(params.timeLagCost));

    if (!ReadWhole(page->maxTime, whole) || whole <= 0)
      RefusedWhole("Max time", page->maxTime, "a whole number of 1 or more", params.maxTime);
    else if (whole != params.maxTime) {
      params.maxTime = whole;
      params.timeSpan = params.maxTime - params.maxTimeLag;
      changed = TRUE;
    }
    g_string_append_printf(outLog, "\nMaximum time set to %ld", static_cast<long>(params.maxTime));
    SetText(page->maxTime, WholeText(params.maxTime));

    // A lag left as it was but above a lowered maximum is pulled down below.
    if (!ReadWhole(page->maxTimeLag, whole) || whole < 0 ||
        (whole > params.maxTime && whole != params.maxTimeLag))
      RefusedWhole("Max time lag", page->maxTimeLag, "a whole number from 0 to the max time",
                   params.maxTimeLag);
    else if (whole != params.maxTimeLag) {
      params.maxTimeLag = whole;
      params.timeSpan = params.maxTime - params.maxTimeLag;
      changed = TRUE;
    }
    if (params.maxTimeLag > params.maxTime) {
      params.maxTimeLag = params.maxTime;
      params.timeSpan = 0;
      changed = TRUE;
    }
    g_string_append_printf(outLog, "\nTime lag set to %ld", static_cast<long>(params.maxTimeLag));
    params.timeSpan = params.maxTime - params.maxTimeLag;
    SetText(page->maxTimeLag, WholeText(params.maxTimeLag));

    if (page->fractionalTime) {
      params.costFlags |= COST_FRACTIONAL_TIME;
      g_string_append(outLog, "\nUsing fractional cost on time");
    }
  }

  if (params.costFlags != oldCostFlags) changed = TRUE;
  return changed;
}

gboolean ApplyParamPage(ParamPage* page, gboolean force) {
  g_return_val_if_fail(page != nullptr, FALSE);
  const gsize start = outLog->len;
  gboolean changed = TakeParamPage(page);
  // An unchanged page shows nothing unless asked to, or a typed value was refused.
  if (!changed && !force && refusedFields == 0) g_string_truncate(outLog, start);
  return changed;
}

gboolean RunApplyParamsCommand(ParamPage* page, gboolean force) {
  gboolean changed = ApplyParamPage(page, force);
  // Without a grid the new params simply wait for the next CreateGrid.
  if (changed && GetGridState()) MakeOptimization(1);
  return changed;
}

gboolean TakeGridAnswers(const GridAnswers& answers) {
  // These settings describe the grid to be created, so they may not change under an existing one.
  g_return_val_if_fail(!GetGridState(), FALSE);
  gboolean sizeChanged = FALSE;
  double size;
  if (answers.size && ReadReal(answers.size, size) && size > 0.0) {
    // Compared before the assignment, which would otherwise make the two equal. A missing or
    // refused size leaves the old one and reports no change.
    sizeChanged = size != actualGridSize;
    actualGridSize = size;
  }
  int fill;
  if (answers.fill && ReadWhole(answers.fill, fill) && fill >= 0) actualFill = fill;
  // Moore wins if both are set, and with neither gridMode stays as it was.
  if (answers.moore)
    gridMode = GRID_MOORE;
  else if (answers.vonNeumann)
    gridMode = GRID_VON_NEUMANN;
  return sizeChanged;
}

gboolean RunCreateGridCommand(ParamPage* page, const Progress* stop) {
  g_return_val_if_fail(page != nullptr, FALSE);
  g_return_val_if_fail(trees != nullptr && !GetGridState(), FALSE);
  // Forced, so the log states the parameters of the new grid even when none changed.
  ApplyParamPage(page, TRUE);
  CreateGrid();
  if (!GetGridState()) return FALSE;
  // A cleared running flag after creation means a stop was asked for, so the grid just made is
  // thrown away. A null stop means creation can't be interrupted.
  if (stop && !stop->running) {
    DestroyGrid();
    g_string_append(outLog, "\n\nGrid creation stopped, no grid created");
    return FALSE;
  }
  LogGridCreated();
  return TRUE;
}

void LogGridCreated() {
  g_string_append_printf(outLog, "\n\n\nGrid created, %.4f size, %ld maximum fill", actualGridSize,
                         static_cast<long>(actualFill));
  if (gridMode == GRID_MOORE)
    g_string_append(outLog, "\nMoore neighborhood (fill with Chebyshev distance)");
  else if (gridMode == GRID_VON_NEUMANN)
    g_string_append(outLog, "\nVonNeumann neighborhood (fill with Manhattan distance)");
  g_string_append_printf(outLog, "\nOriginal records: %ld\nEffective cells: %ld",
                         static_cast<long>(numGeoRefs), static_cast<long>(numCells));
  g_string_append_printf(outLog, "\nTerms with records: %ld of %ld",
                         static_cast<long>(GetNumTermsWithGeo()), static_cast<long>(numSpp));
}

gboolean RunRedoGridCommand(ParamPage* page) {
  g_return_val_if_fail(page != nullptr, FALSE);
  g_return_val_if_fail(GetGridState(), FALSE);
  // Done before the page and CreateGrid change the params and grid that the consensus was built
  // with.
  for (GList* t = trees; t; t = t->next) DropConsensus(static_cast<Tree*>(t->data));
  ApplyParamPage(page, FALSE);
  CreateGrid();
  return GetGridState();
}

void RunDestroyGridCommand() {
  DestroyGrid();
  g_string_append(outLog, "\n\nGrid destroyed, results destroyed");
}

// Replaces whatever fill each node had: an actualFill of 2 is stored as 1002.
void SetFillInAllNodes() {
  // Over each tree's node list rather than down the tree: trees may be deep.
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    for (guint i = 0; i < tree->nodes->len; i++)
      static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data)->fill =
          actualFill + 1000;
  }
}
