// Readers of data, record and results files into the store.
#pragma once

#include <glib.h>

#include "core/progress.h"
#include "input/in.h"

// Reads a data file into the store; 1 on success. Its format is told by its
// content: NEF's XML, phyloXML, KML, Nexus or Newick.
int ReadFile(const gchar* path, Progress* progress);
// Reads a coordinate pair ("lon,lat", blanks allowed after the comma, anything
// after a blank or a comma behind the second number ignored, as a KML
// altitude); 1 when both numbers were there, each ending at a blank, a comma
// or the end (so "10.5S" is no number).
int ReadRealTuple(InStream* stream, double* first, double* second);
// A text that is one real number with blanks around it, read with ReadReal
// through the command-line stream: 2 read into value; 1 a number followed by
// something else ("12abc", "10°30'S"); 0 no number at the start. The value is
// left alone unless 2.
int ReadWholeReal(const gchar* text, double* value);
// The same for a whole number, read with ReadInt.
int ReadWholeInt(const gchar* text, int* value);

// Records the last ReadFile left out: record elements and points outside every
// node element, and records on internal phyloXML clades.
int GetNumSkippedRecords();

// --- Newick and Nexus trees (newick.cpp) ---
// Ages from branch lengths and annotated heights are whole numbers: a height
// h becomes h * scale. 0 (the default) chooses per tree the power of ten that
// gives the root's age four significant digits.
void SetTreeAgeScale(double scale);
double GetTreeAgeScale();
// What the last ReadFile of a Newick or Nexus file has to say (trees read,
// one-child nodes collapsed, which trees got ages and at what scale), as log
// text; borrowed until the next ReadFile, NULL after an XML file.
const gchar* GetTreeReadReport();
// Forgets that report (ReadFile does so first).
void ClearTreeReadReport();

// --- Record feeding (feed.cpp) ---
// Adds the records of a native, KML, GBIF, XYD file or of a table separated by
// tabs, commas or semicolons (chosen by content; plain text that is not UTF-8
// is taken as Windows-1252) to the loaded terminals, by taxon name (in
// tables also without authorship and with underscores as blanks); records of
// unknown names go to "unfeed.xml" and the names to "unmatch.xml" in the
// working directory ("unfeed-2.xml" ... when those exist). A record goes to
// every terminal of its name (trees over the same species). A table with
// longitude and latitude columns but no taxon name is a presence-absence
// site table: each other column of numbers is a species, present where
// above 0; coordinates that are not degrees are refused.
// 1 when the whole file was read; records added before a failure stay.
int FeedFile(const gchar* path, Progress* progress);
// What the last FeedFile did beyond adding records; its strings are borrowed
// until the next feed.
struct FeedSummary {
  int recordsUnread = 0;   // records whose name matched no terminal
  int namesUnmatched = 0;  // distinct such names
  int termsFed = 0;        // terminals that received records
  gchar* firstNames = nullptr;   // the first unmatched names, quoted, or NULL
  gchar* unfeedPath = nullptr;   // the side files written, or NULL
  gchar* unmatchPath = nullptr;
};
const FeedSummary* GetFeedSummary();
// What the log should say of a site table the last feed read (its
// columns); borrowed until
// the next feed, NULL when nothing.
const gchar* GetFeedNotes();
// Why the last FeedFile read no table: the columns it looked for and those it
// found, as log text; borrowed until the next feed, NULL when the last feed
// did not stop at a table's header.
const gchar* GetFeedColumnReport();
// Rows of a named taxon the last FeedFile left out because a coordinate was
// missing, off the globe or not a number (XYD pairs and GBIF occurrences
// count as rows).
int GetNumFeedRowsNotRead();

// --- Results (results.cpp) ---
// Reads a results file over the loaded data: each reconstruction element adds
// a stored reconstruction to its tree's buffer, unless an equal one is stored
// already. 1 when the file was read to its end.
int ReadResults(const gchar* path, Progress* progress);
// Reconstructions the last ReadResults left out as already stored.
int GetNumDuplicateResults();
// Partial eliminations the last ReadResults left out because partial removal
// was off (the reconstructions were read without them).
int GetNumPartialsLeftOut();
// The seed and settings the last ReadResults found in its file, as
// "name: text" lines in file order; borrowed, NULL when the file had none.
const GPtrArray* GetResultsProvenance();
