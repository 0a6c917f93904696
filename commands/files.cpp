// The file commands of the File menu and of the map's "Open vecto_r...".
// Readers are in input/, writers in output/.
#include "commands/files.h"

#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/mapdraw.h"
#include "input/parser.h"
#include "output/out.h"

// Runs the file commands around readers and writers kept elsewhere, turning their outcome into
// text in the shared outLog or, for a feed that fails or stops short, an error through OnError.
// The commands that take a Progress raise its running flag only while the reader works and lower
// it before success or failure is handled. Feeding adds to the global record store, while opening
// results changes which reconstruction each tree in trees shows. Saving data and saving results
// are linked by madeUpIds: a full data save clears it, and a results save warns while it is set.
// Error messages passed to ShowError must be heap strings, since errorMessage takes them over and
// the next error frees them.
static void ShowError(gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  OnError();
}

// The names no terminal matched and where their records went.
static void LogUnmatched(const FeedSummary* summary) {
  // Without a path for the unmatched records nothing is logged, even when names went unmatched,
  // because the text has to point to that file.
  if (summary->namesUnmatched < 1 || !summary->unfeedPath) return;
  g_string_append_printf(outLog, "\n%ld names matched no terminal: %s", static_cast<long>(summary->namesUnmatched),
                         summary->firstNames);
  g_string_append_printf(outLog, "\nTheir records are in %s, the names in %s", summary->unfeedPath,
                         summary->unmatchPath);
}

// Rows left out are said, so that a feed never loses records without a word.
static void LogRowsNotRead() {
  if (const int notRead = GetNumFeedRowsNotRead())
    g_string_append_printf(outLog, "\n%ld rows not read: coordinates out of range or not numbers",
                           static_cast<long>(notRead));
}

// Works out what was added by comparing the global counts before and after the read: 120 records
// before and 150 after give 30. A NULL argument returns a zeroed report, so whole is FALSE.
FeedReport FeedRecordsCommand(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr && progress != nullptr, FeedReport());
  const int records = numGeoRefs;
  const int withData = GetNumTermsWithGeo();
  FeedReport report;
  progress->running = 1;
  report.whole = FeedFile(path, progress) ? TRUE : FALSE;
  progress->running = 0;
  report.records = numGeoRefs - records;
  report.termsWithData = GetNumTermsWithGeo() - withData;
  const FeedSummary* summary = GetFeedSummary();
  // Nothing added has three causes, told apart here: a whole read whose names matched no terminal,
  // a whole read with no records to offer, and a failed read. Only the last raises an error.
  if (report.records < 1) {
    if (report.whole && summary->recordsUnread > 0) {
      g_string_append_printf(outLog, "\n\nFile %s read\n%ld records read, none matched a terminal", path,
                             static_cast<long>(summary->recordsUnread));
      LogUnmatched(summary);
      LogRowsNotRead();
    } else if (report.whole) {
      g_string_append_printf(outLog, "\n\nFile %s read\nFile without records", path);
      // A file whose rows were all refused ends up here too, so the row count explains why it
      // seems to have no records.
      LogRowsNotRead();
    } else {
      // A table without the columns needed: say which were looked for and found.
      if (const gchar* columns = GetFeedColumnReport()) g_string_append(outLog, columns);
      ShowError(g_strdup_printf("Unable to read file: %s", path));
    }
    return report;
  }
  g_string_append_printf(outLog, "\n\nFile %s read\n\n%ld new records added (%ld new terms with data)", path,
                         static_cast<long>(report.records), static_cast<long>(report.termsWithData));
  if (const gchar* notes = GetFeedNotes()) g_string_append(outLog, notes);
  g_string_append_printf(outLog, "\n%ld terminals received records", static_cast<long>(summary->termsFed));
  if (summary->recordsUnread > 0)
    g_string_append_printf(outLog, "\n%ld records of names that matched no terminal", static_cast<long>(summary->recordsUnread));
  LogUnmatched(summary);
  LogRowsNotRead();
  // Records added before the read broke off stay in the store and in the report, so the error
  // comes on top of the counts above.
  if (!report.whole) ShowError(g_strdup_printf("Unable to read all records from file: %s", path));
  return report;
}

gboolean SaveDataCommand(const gchar* path, gboolean onlyWithData) {
  g_return_val_if_fail(path != nullptr, FALSE);
  // A save of only the nodes with data leaves madeUpIds set, so saving results goes on warning
  // about those trees.
  if (onlyWithData) return WriteXMLWithData(path);
  if (!WriteXMLFile(path)) return FALSE;
  for (GList* l = trees; l; l = l->next) static_cast<Tree*>(l->data)->madeUpIds = FALSE;
  return TRUE;
}

// The warning comes after a successful write and doesn't change the result, which is still TRUE.
gboolean SaveResultsCommand(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  if (!WriteNFRFile(path)) return FALSE;
  gboolean told = FALSE;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    // A tree matters here only if its ids were made up and it has stored reconstructions that
    // refer to them.
    if (!tree->madeUpIds || !tree->recList) continue;
    if (!told)
      g_string_append_printf(outLog, "\n\nResults in %s refer to node ids, and these trees got new ids when their "
                                     "file was read (phyloXML, KML or nodes without id):", path);
    // Keeps the heading to one: with two such trees the log gets one heading, two tree lines and
    // one closing advice.
    told = TRUE;
    g_string_append_printf(outLog, "\nTree %ld (%s)", static_cast<long>(tree->id), tree->name);
  }
  if (told)
    g_string_append(outLog,
                    "\nA new read of that file gives other ids, over which these results cannot be read: save the "
                    "data in NEF's own format too (\"Save data as...\", \"Phylogeny in a XML file\") and open "
                    "the results over that file");
  return TRUE;
}

// Each tree shows its current buffer entry again, or its OR reconstruction.
static void RestoreShownRecs() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->actRec)
      SetRec(static_cast<GPtrArray*>(tree->actRec->data));
    else if (tree->orRec)
      SetRec(tree->orRec);
  }
}

gboolean OpenResultsCommand(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr && progress != nullptr, FALSE);
  g_return_val_if_fail(GetGridState(), FALSE);
  progress->running = 1;
  const int ok = ReadResults(path, progress);
  progress->running = 0;
  if (!ok) {
    // This command moves actRec only after a successful read, so the trees can be set back from it
    // here.
    RestoreShownRecs();
    return FALSE;
  }
  g_string_append_printf(outLog, "\n\nFile %s read", path);
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->recList) {
      // actRec and SetRec change together, so that the place in the list and the reconstruction
      // shown agree. A tree that was on a later entry goes back to the first.
      tree->actRec = tree->recList;
      SetRec(static_cast<GPtrArray*>(tree->recList->data));
    } else {
      tree->actRec = nullptr;
      if (tree->orRec) SetRec(tree->orRec);
    }
    g_string_append_printf(outLog, "\n%ld reconstructions for tree %ld", static_cast<long>(tree->numRecs),
                           static_cast<long>(tree->id));
  }
  if (const int partials = GetNumPartialsLeftOut())
    g_string_append_printf(outLog,
                           "\n%ld partial eliminations left out: partial removal is off; switch it on and read the "
                           "file again to keep them",
                           static_cast<long>(partials));
  if (GetNumDuplicateResults() > 0)
    g_string_append_printf(outLog, "\n%ld reconstructions left out: already stored",
                           static_cast<long>(GetNumDuplicateResults()));
  const GPtrArray* provenance = GetResultsProvenance();
  if (provenance) {
    g_string_append(outLog, "\nSaved from:");
    for (guint i = 0; i < provenance->len; i++)
      g_string_append_printf(outLog, "\n\t%s", static_cast<const gchar*>(g_ptr_array_index(provenance, i)));
  }
  return TRUE;
}

// A count of 0 succeeds with nothing read, and paths may then be NULL. When a later file fails,
// the results of the earlier ones are not taken out again and no closing total is logged.
gboolean OpenResultsFilesCommand(const gchar* const* paths, guint count, Progress* progress) {
  g_return_val_if_fail(paths != nullptr || count == 0, FALSE);
  long leftOut = 0;
  for (guint i = 0; i < count; i++) {
    if (!OpenResultsCommand(paths[i], progress)) return FALSE;
    // Added up after each read, so files leaving out 0, 2 and 5 give a total of 7.
    leftOut += GetNumDuplicateResults();
  }
  if (count > 1)
    g_string_append_printf(outLog, "\n\n%u results files read, %ld reconstructions left out: already stored",
                           count, leftOut);
  return TRUE;
}

gboolean OpenMapCommand(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr && progress != nullptr, FALSE);
  progress->running = 1;
  const int ok = ReadMapFile(path, progress);
  progress->running = 0;
  if (!ok) return FALSE;
  g_string_append_printf(outLog, "\n\nMap file %s read\n%ld lines with %ld points added", path,
                         static_cast<long>(GetNumMapLinesRead()), static_cast<long>(GetNumMapPointsRead()));
  return TRUE;
}
