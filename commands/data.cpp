// The data commands: opening a data file and its report.
#include "commands/data.h"

#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/parser.h"

// Wraps the file reader for opening data: the store's counts are noted, the file is read, and the
// log gets the differences. An age unit has to be set before the read it should affect, and
// closing leaves no grid or store behind.
DataCounts GetDataCounts() { return {numSpp, GetNumTermsWithGeo(), numGeoRefs}; }

void LogFileRead(const gchar* path, const DataCounts& before) {
  DataCounts after = GetDataCounts();
  g_string_append_printf(outLog,
                         "\n\nFile %s read\n\n%ld new terminals added (%ld with records)\n%ld new "
                         "records added",
                         path, static_cast<long>(after.terms - before.terms),
                         static_cast<long>(after.termsWithGeo - before.termsWithGeo),
                         static_cast<long>(after.geoRefs - before.geoRefs));
  if (const gchar* trees = GetTreeReadReport()) g_string_append(outLog, trees);
  const int skipped = GetNumSkippedRecords();
  if (skipped > 0)
    g_string_append_printf(outLog, "\n%ld records outside terminals skipped", static_cast<long>(skipped));
}

gboolean RunOpenCommand(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr && progress != nullptr, FALSE);
  // Records read onto a grid would get no cell and drop out of the analysis.
  g_return_val_if_fail(!GetGridState(), FALSE);
  // Taken before the read because the log shows increases: with 40 terminals before and 55 after,
  // it reports 15 new.
  const DataCounts before = GetDataCounts();
  progress->running = 1;
  const int ok = ReadFile(path, progress);
  progress->running = 0;
  if (!ok) return FALSE;
  LogFileRead(path, before);
  return TRUE;
}

gboolean SetAgeUnitCommand(const gchar* typed) {
  // Resetting first means that null, blank or rejected text all leave the choice to the reader,
  // whatever an earlier call had set.
  SetTreeAgeScale(0.0);
  if (!typed) return TRUE;
  gchar* text = g_strstrip(g_strdup(typed));
  gboolean ok = TRUE;
  if (*text) {
    // A decimal comma is accepted: "0,5" is parsed as 0.5, which sets a scale of 1 / 0.5 = 2.
    for (gchar* p = text; *p; ++p)
      if (*p == ',') *p = '.';
    gchar* end = nullptr;
    const double unit = g_ascii_strtod(text, &end);
    // The number must use up the whole text, so "10 My" is refused; NaN and infinity fail the
    // comparisons.
    if (end && end != text && *end == 0 && unit > 0.0 && unit < G_MAXDOUBLE) {
      SetTreeAgeScale(1.0 / unit);
    } else {
      g_string_append_printf(outLog,
                             "\n\nAge unit \"%s\" is not a number above 0: the ages of Newick and Nexus trees are "
                             "scaled per tree",
                             typed);
      ok = FALSE;
    }
  }
  g_free(text);
  return ok;
}

void RunCloseDataCommand() {
  DestroyGrid();
  DestroyBioGeo();
  // The store's lists are gone: nothing may point into them any more.
  activeTree = nullptr;
  activeNode = nullptr;
}
