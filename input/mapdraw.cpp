// The vector map reader: the coordinates of every KML LineString and
// LinearRing, or the "line" blocks of a vNDM map file, as lines of mapLines.
// It has its own stream and parser, apart from the readers of parser.cpp.
#include "input/mapdraw.h"

#include <cstring>

#include "core/biogeo.h"
#include "input/in.h"
#include "input/inxml.h"
#include "input/xmlread.h"

// Fills one open line set at a time and publishes a file's lines only as a whole. ReadMapFile
// chooses between parser callbacks and a keyword loop; both go through StartLineSet, AddPoint and
// then KeepLineSet or DropLineSet, in that order. Kept sets gather in actMap, which is joined to
// mapLines on success and destroyed on failure. The streams, the parser and the open set are
// file-level state, so one read must finish before another starts.
GList* mapLines = nullptr;

static InStream* in = nullptr;
static InStream* textStream = nullptr;
static GString* work = nullptr;
static XMLParser xmlParser;
static Progress* progBar = nullptr;

// The lines of this read, appended to mapLines only when it succeeds.
static GList* actMap = nullptr;
static GList* lastSet = nullptr;
static MapLineSet* set = nullptr;
static GList* lastLink = nullptr;
static int numPoints = 0;
static int linesRead = 0, pointsRead = 0;

int GetNumMapLinesRead() { return linesRead; }
int GetNumMapPointsRead() { return pointsRead; }

// Overwrites set without freeing it, so the previous line must already be kept or dropped.
// Clearing lastLink keeps the new line's points off the previous line's list.
MapLineSet* StartLineSet() {
  set = g_slice_new0(MapLineSet);
  lastLink = nullptr;
  numPoints = 0;
  return set;
}

MapPoint* StartMapPoint(double latitude, double longitude) {
  MapPoint* point = g_slice_new0(MapPoint);
  point->inclination = 90.0 - latitude;
  // With worldStart at -30, longitude 10 gives 40 and -40 gives 350; -30 itself gives 360, not 0.
  point->azimuth = (longitude <= worldStart ? longitude + 360.0 : longitude) - worldStart;
  // Placeholders until the map window computes the pixels.
  point->mapX = static_cast<int>(point->azimuth + 0.5);
  point->mapY = static_cast<int>(point->inclination + 0.5);
  return point;
}

void DestroyLineSet(MapLineSet* line) {
  if (!line) return;
  for (GList* l = line->points; l; l = l->next) g_slice_free(MapPoint, static_cast<MapPoint*>(l->data));
  g_list_free(line->points);
  g_free(line->screenPoints);
  g_slice_free(MapLineSet, line);
}

// The caller's list pointer dangles afterwards, so it has to be cleared there.
static void DestroySetList(GList* list) {
  for (GList* l = list; l; l = l->next) DestroyLineSet(static_cast<MapLineSet*>(l->data));
  g_list_free(list);
}

void DestroyMapLines() {
  DestroySetList(mapLines);
  mapLines = nullptr;
}

// Takes longitude first, as both file formats do, while StartMapPoint takes latitude first.
static void AddPoint(double lon, double lat) {
  lastLink = InsertListElement(lastLink, StartMapPoint(lat, lon));
  if (!set->points) set->points = lastLink;
  numPoints++;
}

// The line set being filled joins this read's lines.
static void KeepLineSet() {
  // A set without points is kept too: a "line" keyword directly followed by another one still
  // counts as a line.
  set->numPoints = numPoints;
  lastSet = InsertListElement(lastSet, set);
  if (!actMap) actMap = lastSet;
  // actMap owns the set now; a pointer left here would let the final DropLineSet in ReadMapFile
  // free it a second time.
  set = nullptr;
}

static void DropLineSet() {
  DestroyLineSet(set);
  set = nullptr;
}

// --- KML ---

static gint16 Fatal(const gchar* format) { return ComposeError(in, format, nullptr, TagLine(in)); }

// Looks at the next character without consuming it. A leading plus sign or decimal point is
// refused.
static gboolean StartsNumber(InStream* stream) { return g_ascii_isdigit(stream->ch) || stream->ch == '-'; }

// The number just read ended at a blank, a comma or the end, not at a letter.
static gboolean EndsCleanly(const InStream* stream) {
  // ch may already be past the blank, so the character before it decides: "10 x" passes, "10x"
  // does not.
  return stream->ch == 0 || stream->ch == ',' || (stream->pos > 0 && IsInBlank(stream->data[stream->pos - 1]));
}

// A KML coordinate list: longitude,latitude[,altitude] tuples between blanks.
// FALSE when a tuple is not a pair of numbers or lies off the globe.
static gboolean ReadCoordinates(const gchar* text) {
  // A second stream is needed because in must keep its place in the file while the element's text
  // is scanned.
  if (!textStream) textStream = CreateInStream();
  SetInStreamToString(textStream, text);
  InStream* s = textStream;
  SkipSpaces(s);
  while (s->status) {
    double lon = 0.0, lat = 0.0;
    if (!StartsNumber(s)) return FALSE;
    ReadReal(s, &lon);
    if (!EndsCleanly(s)) return FALSE;
    // The comma is optional, so "10 50" is a pair just like "10,50".
    if (s->ch == ',') ReadChar(s, nullptr);
    SkipSpaces(s);
    if (!StartsNumber(s)) return FALSE;
    ReadReal(s, &lat);
    if (!EndsCleanly(s)) return FALSE;
    // The altitude is skipped as a string, unchecked: "13.4,52.5,34" gives the point 13.4, 52.5.
    if (s->ch == ',') {
      ReadChar(s, nullptr);
      ReadString(s, nullptr);
    }
    SkipSpaces(s);
    // NaN fails every comparison: only ValidPair keeps it out.
    if (!ValidPair(lon, lat)) return FALSE;
    // Points stored before a bad tuple stay in the set; the caller discards the set as a whole.
    AddPoint(lon, lat);
  }
  return TRUE;
}

static gint16 OpenKMLTag() {
  if (!UpdateReadProgress(progBar, in)) return 0;
  const gchar* tag = static_cast<const gchar*>(xmlParser.tokenStack->data);
  // Names are compared in lower case although KML writes LineString, so they must arrive lowered.
  // Other elements still have their children read, which is how nested coordinates are reached.
  if (strcmp(tag, "coordinates") != 0) return IgnoreOpenTag(&xmlParser);
  const gchar* parent = GetPrevToken(&xmlParser);
  if (!parent) return Fatal("\nUnexpected '<coordinates>' token\nFile %s, line %ld\n");
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  // Points of placemarks are no lines.
  if (strcmp(parent, "linestring") != 0 && strcmp(parent, "linearring") != 0) {
    ReadXMLContent(in, nullptr, &xmlParser.tokenFlags);
    return in->status ? 1 : 0;
  }
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT))
    return Fatal("\nBad '<coordinates>' token\nFile %s, line %ld\n");
  if (ended) return 0;  // cut short: the driver says so
  StartLineSet();
  if (!ReadCoordinates(xmlParser.token->str)) {
    DropLineSet();
    g_free(errorMessage);
    errorMessage = g_strdup_printf("\nBad '<coordinates>' token\nFile %s, line %ld\n", in->name,
                                   static_cast<long>(in->line));
    OnError();
    // Unlike the Fatal cases, a bad list costs only its own line: 1 is returned after the error is
    // reported.
    return 1;
  }
  KeepLineSet();
  return 1;
}

static gint16 BasicEnd() { return 1; }

static gint16 BasicError() { return ShowFormatError(in); }

// A half-filled line goes first. LinesFromMAPFile returns this value as its own result, and
// ReadMapFile takes nonzero as success.
static gint16 OnMapError() {
  DropLineSet();
  return BasicError();
}

static gint16 BasicOpen() {
  if (!UpdateReadProgress(progBar, in)) return 0;
  const gchar* tag = xmlParser.token->str;
  if (strcmp(tag, "document") != 0 && strcmp(tag, "kml") != 0) return IgnoreOpenTag(&xmlParser);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  // Until a document or kml tag arrives, other tags are ignored; from here on OpenKMLTag handles
  // the tags inside it.
  xmlParser.onOpen = OpenKMLTag;
  xmlParser.onEnd = BasicEnd;
  xmlParser.onError = OnMapError;
  // Copied because the token buffer is reused for later tokens.
  xmlParser.rootTag = g_strdup(tag);
  return 1;
}

// --- vNDM map files ---

static gboolean IsMAPFile() {
  // On a match the word "map" stays consumed, so LinesFromMAPFile starts at the first "line"
  // keyword; otherwise the stream is rewound.
  SkipSpaces(in);
  ReadString(in, work);
  if (strcmp(work->str, "map") == 0) return TRUE;
  in->pos = 0;
  in->line = 1;
  in->status = in->size > 0 ? 1 : 0;
  in->ch = in->data[0];
  SkipSpaces(in);
  return FALSE;
}

// Takes over the message, which must be a GLib-allocated string that the caller no longer frees.
static int MapError(gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  return OnMapError();
}

static int LinesFromMAPFile() {
  while (in->status) {
    if (!UpdateReadProgress(progBar, in)) return OnMapError();
    // Saved before the word is read, since reading may move on to a later line.
    long line = in->line;
    ReadString(in, work);
    if (strcmp(work->str, "line") != 0)
      return MapError(g_strdup_printf("Unknown expression %s\nExpecting 'line' keyword\nFile: %s, line: %ld",
                                      work->str, in->name, line));
    StartLineSet();
    // A block has no end mark: the first letter of the next "line" keyword closes it. Any other
    // word reaches ReadReal and is reported as a missing number.
    while (in->status && in->ch != 'l' && in->ch != 'L') {
      double lon = 0.0, lat = 0.0;
      if (ReadReal(in, &lon) == 2)
        return MapError(g_strdup_printf("Expecting number\nFile: %s, line: %ld", in->name,
                                        static_cast<long>(in->line)));
      // The text may end after a latitude but not after a longitude, which would leave half a
      // pair.
      if (!in->status) return MapError(g_strdup_printf("Unexpected End of File\nFile: %s", in->name));
      if (ReadReal(in, &lat) == 2)
        return MapError(g_strdup_printf("Expecting number\nFile: %s, line: %ld", in->name,
                                        static_cast<long>(in->line)));
      // Pairs off the globe are left out of the line.
      if (ValidPair(lon, lat)) AddPoint(lon, lat);
    }
    KeepLineSet();
  }
  return 1;
}

int ReadMapFile(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr, 0);
  g_return_val_if_fail(progress != nullptr, 0);
  if (!in) in = CreateInStream();
  if (!work) work = g_string_sized_new(256);
  readingMode = 1;
  // Zeroed before the file is opened, so both counts are 0 after a failed read.
  linesRead = pointsRead = 0;
  if (!SetInStreamToFile(in, path)) return 0;
  progBar = progress;
  progBar->total = static_cast<gint32>(in->size);
  progBar->done = 0;
  actMap = lastSet = nullptr;
  // Forgotten, not freed: StartLineSet is public and leaves set pointing to a line its caller may
  // own.
  set = nullptr;
  int result = 0;
  if (IsXMLFile(in)) {
    StartParser(&xmlParser, in, work, BasicOpen, BasicEnd, BasicError);
    result = ReadXMLFile(&xmlParser);
    ClearParser(&xmlParser);
  } else if (IsMAPFile()) {
    result = LinesFromMAPFile();
  } else {
    g_free(errorMessage);
    errorMessage = g_strdup_printf("File %s is neither a KML file nor a vNDM map file", path);
    OnError();
  }
  ResetInStream(in);
  if (textStream) ResetInStream(textStream);
  // Frees a line left open by an interrupted read; after KeepLineSet there is nothing to drop.
  DropLineSet();
  if (!result) {
    DestroySetList(actMap);
    actMap = lastSet = nullptr;
    return 0;
  }
  for (GList* l = actMap; l; l = l->next) {
    linesRead++;
    pointsRead += static_cast<MapLineSet*>(l->data)->numPoints;
  }
  // The links themselves move into mapLines, uncopied, so actMap must let go of them next.
  mapLines = g_list_concat(mapLines, actMap);
  actMap = lastSet = nullptr;
  return 1;
}
