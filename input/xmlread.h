// What the readers of this folder (data, feed, results and map files)
// share: record bounds, a record's pending texts, the line of a tag, the usual messages, attribute and
// text reading, skipping an element, and setting the driver up. Internal to
// input/; the readers' public faces are parser.h and mapdraw.h.
#pragma once

#include <glib.h>

#include "core/progress.h"
#include "input/in.h"
#include "input/inxml.h"

struct GeoRef;

// Coordinates outside these bounds are no record; 360.0 marks a value not given.
constexpr double kMaxLon = 180.00001;
constexpr double kMaxLat = 90.00001;
constexpr double kNoCoord = 360.0;

inline bool ValidPair(double lon, double lat) {
  return lon > -kMaxLon && lon < kMaxLon && lat > -kMaxLat && lat < kMaxLat;
}

// The texts of the specimen record being read, owned until they move to it.
struct PendingFields {
  gchar* collecName;
  gchar* catalogName;
  gchar* urlName;
  gchar* referenceName;
  gchar* identifierName;
  gchar* sampleName;
  gchar* collectorName;
};
// The field that a record element's child of this (folded) name fills, or NULL.
gchar** PendingFieldOfTag(PendingFields* fields, const gchar* tag);
// Frees the texts, but for the collection when keepCollection, and clears them.
void FreePendingFields(PendingFields* fields, gboolean keepCollection);
// Moves the texts to geo; with copyCollection it gets a copy of the
// collection, which stays pending.
void GivePendingFields(PendingFields* fields, GeoRef* geo, gboolean copyCollection);

// The stream position into the progress record, then pending GUI events.
// Every few ten thousand calls it asks whether memory is left for more:
// FALSE, with "Not enough memory" in errorMessage, when the read must stop
// (the caller returns as on any error).
gboolean UpdateReadProgress(Progress* progress, const InStream* in);
// "\nNot enough memory to read all of file %s\nStopped at line %ld\n" into
// errorMessage; returns 0 for a callback to stop with.
gint16 NotEnoughMemory(const InStream* in);
// The line of the tag just read: the driver has already passed the blanks
// after it, and counted their line feeds.
long TagLine(const InStream* in);
// Composes format into errorMessage with tag (when not NULL), the stream's
// name and line, in that order; returns 0 for a callback to stop with.
gint16 ComposeError(const InStream* in, const gchar* format, const gchar* tag, long line);
// "\nUnexpected file format\nFile %s, line %ld\n" into errorMessage, unless
// a message is there already.
void ComposeFormatError(const InStream* in);
// ComposeFormatError, shown; returns 0 (the error callback before a root).
gint16 ShowFormatError(const InStream* in);
// Shows "\nBad '<%s>' token: %s\nFile %s, line %ld\n" at once.
void ShowBadText(const InStream* in, const gchar* tag, const gchar* text);

// Skips the attributes of the tag just opened: 1 to go on with the element,
// 2 when it was empty (popped), 0 when the text ended.
int SkipTagParams(XMLParser* parser);
// Reads the element's text into the parser's token. Returns the driver
// flags; *ended tells whether the text ran out with the file.
guint16 ReadElementText(XMLParser* parser, gboolean* ended);
// Skips the rest of the element just opened with everything inside it,
// without callbacks, keeping the nesting check of the driver; 0 with
// errorMessage set when the text is cut short or badly nested.
gint16 SkipElement(XMLParser* parser);

// Loads path into in for a reader that takes XML only; otherwise shows
// "\nFile %s format is unknown\n", resets in and returns 0.
int LoadXMLFile(InStream* in, const gchar* path);
// Points the driver at in with the work string and the three callbacks.
void StartParser(XMLParser* parser, InStream* in, GString* token, XMLCallback onOpen, XMLCallback onEnd,
                 XMLCallback onError);
// Undoes StartParser after a read.
void ClearParser(XMLParser* parser);
