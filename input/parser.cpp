// The data file reader: native, phyloXML and KML trees with their records,
// read through the XML driver of inxml.cpp into the store of core/. The record
// feeder and the results reader share this module's stream and parser.
#include "input/parser.h"

#include <charconv>
#include <cstring>

#include "core/biogeo.h"
#include "input/in.h"
#include "input/format.h"
#include "input/inxml.h"
#include "input/xmlread.h"

// Reading state shared by every reader of this module.
static InStream* in = nullptr;
static XMLParser xmlParser;
static Progress* progBar = nullptr;

enum Dialect { DIALECT_NEF, DIALECT_PHYLOXML, DIALECT_KML };

// The tree being read.
static Tree* nuTree = nullptr;
static GNode* actNode = nullptr;
static Node* node = nullptr;
static GNode* anc = nullptr;
static GNode* sibling = nullptr;
static Term* term = nullptr;
static int nodeId = 0;
static GList* firstTerm = nullptr;
static GList* lastTerm = nullptr;
static GList* actTerm = nullptr;
static GList* firstGeo = nullptr;
static GList* lastGeo = nullptr;
static GeoRef* actGeo = nullptr;
static int numGeo = 0;
static double incMin, incMax, azmMin, azmMax;
static double addLon = kNoCoord, addLat = kNoCoord;
// Records dropped from the tree after its extent was widened by them.
static gboolean extentDirty = FALSE;

// The pending record: its name points into the terminal's synonyms, the
// fields are owned until the record element closes.
static gchar* recordName = nullptr;
static PendingFields pending;

static Dialect dialect = DIALECT_NEF;
static int skippedRecords = 0;
// Attribute buffers, reused for every tag.
static GString* attrName = nullptr;
static GString* attrValue = nullptr;

static gint16 BasicOpen();
static gint16 BasicEnd();
static gint16 BasicError();
static gint16 OpenNEFTag();
static gint16 EndNEFTag();
static gint16 OnNEFError();

int GetNumSkippedRecords() { return skippedRecords; }

static long Line() { return static_cast<long>(in->line); }

// Composes the message of a fatal error into errorMessage; the callback then
// returns 0 and OnNEFError shows it.
static gint16 Fatal(const gchar* format, const gchar* tag, long line) { return ComposeError(in, format, tag, line); }

// Shows a message at once; reading goes on.
static void Show(const gchar* format, const gchar* tag, long line) {
  ComposeError(in, format, tag, line);
  OnError();
}

static void FreeNames() {
  recordName = nullptr;
  FreePendingFields(&pending, FALSE);
}

static void ResetTreeVars() {
  actNode = anc = sibling = nullptr;
  node = nullptr;
  term = nullptr;
  actTerm = firstTerm = firstGeo = nullptr;
  actGeo = nullptr;
  numGeo = 0;
  addLon = addLat = kNoCoord;
  extentDirty = FALSE;
  nodeId = g_random_int_range(1000000, 9999999);
  FreeNames();
}

static void StartNuTree() {
  ResetTreeVars();
  lastTerm = lastSpp;
  lastGeo = lastGeoRef;
  incMin = minInclination;
  incMax = maxInclination;
  azmMin = minAzimuth;
  azmMax = maxAzimuth;
  nuTree = CreateTree(FALSE, numTrees);
}

static void WidenExtent(const GeoRef* geo) {
  if (geo->inclination < incMin) incMin = geo->inclination;
  if (geo->inclination > incMax) incMax = geo->inclination;
  if (geo->azimuth < azmMin) azmMin = geo->azimuth;
  if (geo->azimuth > azmMax) azmMax = geo->azimuth;
}

static void CloseTree() {
  if (extentDirty) {
    // Dropped records had widened the extent: take it again from what stays.
    incMin = minInclination;
    incMax = maxInclination;
    azmMin = minAzimuth;
    azmMax = maxAzimuth;
    GList* l = firstGeo;
    for (int i = 0; i < numGeo && l; i++, l = l->next) WidenExtent(static_cast<GeoRef*>(l->data));
  }
  PrepareTree(nuTree);
  AppendTree(nuTree);
  CommitTerms(firstTerm, lastTerm, static_cast<Node*>(nuTree->root->data)->numTerms);
  CommitGeoRefs(firstGeo, lastGeo, numGeo);

  if (incMin < minInclination) minInclination = incMin;
  if (incMax > maxInclination) maxInclination = incMax;
  if (azmMin < minAzimuth) minAzimuth = azmMin;
  if (azmMax > maxAzimuth) maxAzimuth = azmMax;

  ResetTreeVars();
  nuTree = nullptr;
}

// The number just read ended at a blank, a comma or the end of the text, not
// at a letter or a symbol ("10.5S", "0x10").
static bool NumberEndsCleanly(const InStream* stream) {
  return stream->ch == 0 || stream->ch == ',' || (stream->pos > 0 && IsInBlank(stream->data[stream->pos - 1]));
}

int ReadRealTuple(InStream* stream, double* first, double* second) {
  if (!g_ascii_isdigit(stream->ch) && stream->ch != '-') return 0;
  if (ReadReal(stream, first) == 2 || !NumberEndsCleanly(stream)) return 0;
  if (stream->ch == ',') ReadChar(stream, nullptr);
  SkipSpaces(stream);
  if (!g_ascii_isdigit(stream->ch) && stream->ch != '-') return 0;
  if (ReadReal(stream, second) == 2 || !NumberEndsCleanly(stream)) return 0;
  return 1;
}

int ReadWholeInt(const gchar* text, int* value) {
  InStream* stream = GetCmdLineStream();
  SetCommandLine(text);
  SkipSpaces(stream);
  if (!g_ascii_isdigit(stream->ch) && stream->ch != '-') return 0;
  int read = 0;
  if (ReadInt(stream, &read) != 1) return 0;
  if (stream->status) return 1;
  *value = read;
  return 2;
}

int ReadWholeReal(const gchar* text, double* value) {
  InStream* stream = GetCmdLineStream();
  SetCommandLine(text);
  SkipSpaces(stream);
  if (!g_ascii_isdigit(stream->ch) && stream->ch != '-') return 0;
  double read = 0.0;
  if (ReadReal(stream, &read) == 2) return 0;
  // ReadReal skips the blanks after the number: only the end may follow.
  if (stream->status) return 1;
  *value = read;
  return 2;
}

// The terminal of the current node, linked behind the tree's last one.
static void CreateActTerm() {
  term = CreateTerminal(actNode);
  GList* link = InsertListElement(lastTerm, term);
  term->link = link;
  if (!firstTerm) firstTerm = link;
  lastTerm = actTerm = link;
  node->term = term;
  FreeNames();
}

static void MakeRecord(double lon, double lat) {
  GList* link = CreateGeoRef(lastGeo, term->link, lon, lat);
  if (!firstGeo) firstGeo = link;
  if (!term->firstGeo) term->firstGeo = link;
  lastGeo = link;
  term->numGeo++;
  numGeo++;
  actGeo = static_cast<GeoRef*>(link->data);
  WidenExtent(actGeo);
}

// An internal phyloXML clade may carry an ancestral distribution: its
// terminal and records leave the tree (they were read before its children, so
// the records are one run in the list).
static void DropInternalTerminal(Node* inner) {
  Term* dropped = inner->term;
  if (dropped->numGeo > 0) {
    GList* first = dropped->firstGeo;
    GList* last = first;
    for (int i = 1; i < dropped->numGeo; i++) last = last->next;
    if (firstGeo == first) firstGeo = last->next;
    if (lastGeo == last) lastGeo = first->prev;
    DestroyGeoList(CutListRun(first, last));
    skippedRecords += dropped->numGeo;
    numGeo -= dropped->numGeo;
    extentDirty = TRUE;
  }
  GList* link = dropped->link;
  if (firstTerm == link) firstTerm = link->next;
  if (lastTerm == link) lastTerm = link->prev;
  if (actTerm == link) actTerm = nullptr;
  DestroyTermList(CutListRun(link, link));
  inner->term = nullptr;
  if (term == dropped) term = nullptr;
}

// A number from the element's text in the token, loaded into cmdLine.
static int TextNumber(int* value) {
  SetCommandLine(xmlParser.token->str);
  return GetCmdNumber(value);
}


// The elements the reader acts on; everything else is transparent.
enum TagKind {
  TAG_OTHER,
  TAG_NODE,  // node, clade, folder
  TAG_TREE,  // tree, phylogeny
  TAG_RECORD,  // specimeninfo, placemark
  TAG_POINT,
  TAG_COORDINATES,
  TAG_NAME,
  TAG_LAT,
  TAG_LONG,
  TAG_SYNONYM,
  TAG_SCIENTIFIC_NAME,
  TAG_TAXONOMY,
  TAG_DATE,
  TAG_AGE,
  TAG_MINIMUM,
  TAG_MAXIMUM,
  TAG_FIELD,     // a specimen field of a record element
  TAG_GEOMETRY,  // KML linestring, linearring, polygon
};

// Called at every tag: the length picks the few names to compare.
template <size_t N>
static inline bool Is(const gchar* tag, const char (&name)[N]) {
  return memcmp(tag, name, N - 1) == 0;
}

static TagKind Classify(const gchar* tag, gsize length) {
  switch (length) {
    case 3:
      if (Is(tag, "age")) return TAG_AGE;
      if (Is(tag, "lat")) return TAG_LAT;
      if (Is(tag, "url")) return TAG_FIELD;
      break;
    case 4:
      if (Is(tag, "node")) return TAG_NODE;
      if (Is(tag, "name")) return TAG_NAME;
      if (Is(tag, "tree")) return TAG_TREE;
      if (Is(tag, "long")) return TAG_LONG;
      if (Is(tag, "date")) return TAG_DATE;
      break;
    case 5:
      if (Is(tag, "point")) return TAG_POINT;
      if (Is(tag, "clade")) return TAG_NODE;
      break;
    case 6:
      if (Is(tag, "folder")) return TAG_NODE;
      break;
    case 7:
      if (Is(tag, "synonym")) return TAG_SYNONYM;
      if (Is(tag, "minimum")) return TAG_MINIMUM;
      if (Is(tag, "maximum")) return TAG_MAXIMUM;
      if (Is(tag, "polygon")) return TAG_GEOMETRY;
      break;
    case 8:
      if (Is(tag, "taxonomy")) return TAG_TAXONOMY;
      break;
    case 9:
      if (Is(tag, "placemark")) return TAG_RECORD;
      if (Is(tag, "phylogeny")) return TAG_TREE;
      if (Is(tag, "reference") || Is(tag, "collector")) return TAG_FIELD;
      break;
    case 10:
      if (Is(tag, "collection")) return TAG_FIELD;
      if (Is(tag, "linestring") || Is(tag, "linearring")) return TAG_GEOMETRY;
      break;
    case 11:
      if (Is(tag, "coordinates")) return TAG_COORDINATES;
      if (Is(tag, "catalogcode")) return TAG_FIELD;
      break;
    case 12:
      if (Is(tag, "specimeninfo")) return TAG_RECORD;
      if (Is(tag, "identifiedby")) return TAG_FIELD;
      break;
    case 14:
      if (Is(tag, "collectiondate")) return TAG_FIELD;
      break;
    case 15:
      if (Is(tag, "scientific_name")) return TAG_SCIENTIFIC_NAME;
      break;
  }
  return TAG_OTHER;
}

static TagKind Classify(const gchar* tag) { return tag ? Classify(tag, strlen(tag)) : TAG_OTHER; }

static gint16 BasicOpen() {
  if (!UpdateReadProgress(progBar, in)) return 0;
  const gchar* tag = xmlParser.token->str;
  Dialect found;
  if (strcmp(tag, "nef") == 0)
    found = DIALECT_NEF;
  else if (strcmp(tag, "phyloxml") == 0)
    found = DIALECT_PHYLOXML;
  else if (strcmp(tag, "kml") == 0 || strcmp(tag, "document") == 0)
    found = DIALECT_KML;
  else
    return IgnoreOpenTag(&xmlParser);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  dialect = found;
  xmlParser.onOpen = OpenNEFTag;
  xmlParser.onEnd = EndNEFTag;
  xmlParser.onError = OnNEFError;
  xmlParser.rootTag = g_strdup(tag);
  return 1;
}

static gint16 BasicEnd() { return 1; }

static gint16 BasicError() { return ShowFormatError(in); }

static gint16 OnNEFError() {
  ComposeFormatError(in);
  OnError();
  if (nuTree) DestroyTree(nuTree);
  // Not committed yet: both cut themselves off behind the store's last element.
  if (firstTerm) DestroyTermList(firstTerm);
  if (firstGeo) DestroyGeoList(firstGeo);
  firstTerm = firstGeo = actTerm = nullptr;
  actNode = anc = sibling = nullptr;
  node = nullptr;
  term = nullptr;
  actGeo = nullptr;
  FreeNames();
  nuTree = nullptr;
  return 0;
}

static gint16 StartNode(const gchar* tag) {
  if (!nuTree) StartNuTree();
  int id = nodeId;
  gboolean ownId = FALSE;
  if (xmlParser.tokenFlags & XML_PARAMS) {
    guint16 flags = XML_PARAMS;
    gboolean found = FALSE;
    while (flags == XML_PARAMS && !found) {
      g_string_truncate(attrName, 0);
      ReadXMLTokenParam(in, attrName, attrValue, &flags);
      // A value followed directly by "/>" leaves the stream on the slash.
      if (flags == 0 && in->ch != '/') return Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
      if (strcmp(attrName->str, "id") == 0) {
        found = TRUE;
        // "12abc" is no id 12: that would be another node.
        int value = 0;
        if (ReadWholeInt(attrValue->str, &value) == 2) {
          id = value;
          ownId = TRUE;
        } else
          Show("\nBad 'id' parameter on '<Node>' token\nFile %s, line %ld\n", nullptr, TagLine(in));
      }
      if (flags == 0) {
        g_string_truncate(attrName, 0);
        ReadXMLTokenParam(in, attrName, attrValue, &flags);
        if (flags != XML_EMPTY_END) return Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
      }
    }
    if (flags == XML_PARAMS) {
      flags = SkipParams(in);
      if (!flags) return 0;
    }
    if (flags == XML_EMPTY_END) {
      RemoveFromTokenList(&xmlParser);
      return 1;
    }
  }
  GNode* gnode = CreateNode(nuTree, anc, sibling, id);
  if (!ownId) nuTree->madeUpIds = TRUE;
  Node* data = static_cast<Node*>(gnode->data);
  g_ptr_array_add(nuTree->nodes, gnode);
  if (!nuTree->root)
    nuTree->root = gnode;
  else
    data->depth = static_cast<Node*>(anc->data)->depth + 1;
  actNode = anc = gnode;
  node = data;
  sibling = nullptr;
  term = nullptr;
  nodeId++;
  return 1;
}

// Reads an age from the element's text into the current node.
static gint16 ReadAge() {
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) {
    ShowBadText(in, "age", xmlParser.token->str);
    return 1;
  }
  int age = 0;
  if (TextNumber(&age) && age >= 0) SetNodeAge(actNode, age, 1);
  return 1;
}

// Reads a text that becomes a name; NULL (after the message) when missing.
static const gchar* ReadNameText(const gchar* tag) {
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) {
    ShowBadText(in, tag, xmlParser.token->str);
    return nullptr;
  }
  return xmlParser.token->str;
}

static inline bool IsDigit(gchar c) { return static_cast<guchar>(c - '0') < 10; }

// A plain decimal at *at: an optional '-', digits and an optional fraction,
// valued as ReadReal values it, correctly rounded. FALSE for anything else.
static inline gboolean ScanPlainReal(const gchar** at, double* value) {
  // Powers of ten a double holds exactly.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const gchar* p = *at;
  const gchar* start = p;
  const gboolean negative = *p == '-';
  if (negative) ++p;
  const gchar* digits = p;
  guint64 mantissa = 0;
  for (; IsDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<guint64>(*p - '0');
  if (p == digits) return FALSE;
  int integerDigits = static_cast<int>(p - digits);
  const gchar* end = p;
  int fractionDigits = 0;
  if (*p == '.') {
    const gchar* fraction = ++p;
    for (; IsDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<guint64>(*p - '0');
    fractionDigits = static_cast<int>(p - fraction);
    if (fractionDigits > 0) end = p;
  }
  double result;
  // Both the digits and the power of ten exact: one division rounds
  // correctly. Longer numbers go to the full scanner.
  if (integerDigits + fractionDigits <= 15 && fractionDigits <= 22) {
    result = static_cast<double>(mantissa) / kPowers[fractionDigits];
    if (negative) result = -result;
  } else if (std::from_chars(start, end, result).ec != std::errc()) {
    return FALSE;
  }
  *value = result;
  *at = p;
  return TRUE;
}

// The coordinates text as this program writes it, "lon,lat" with only blanks
// after, read where it lies: a record per element otherwise costs a copy of
// the text and a stream over it. Gives what ReadText and ReadRealTuple would;
// any other text is left untouched for them (FALSE).
static gboolean ReadPlainPair(double* lon, double* lat) {
  const gchar* p = in->data + in->pos;
  double first, second;
  if (!ScanPlainReal(&p, &first) || *p != ',') return FALSE;
  ++p;
  if (!ScanPlainReal(&p, &second)) return FALSE;
  gint32 feeds = 0;
  for (; IsInBlank(*p); ++p)
    if (*p == '\n') ++feeds;
  if (*p != '<') return FALSE;
  *lon = first;
  *lat = second;
  in->line += feeds;
  in->pos = p - in->data;
  in->ch = '<';
  xmlParser.tokenFlags = XML_TEXT;
  return TRUE;
}

static gint16 ReadCoordinates(const gchar* parent) {
  if (!parent) return Fatal("\nUnexpected '<coordinates>' token\nFile %s, line %ld\n", nullptr, TagLine(in));
  TagKind kind = Classify(parent);
  if (kind != TAG_POINT && kind != TAG_RECORD) {
    if (dialect == DIALECT_KML && kind == TAG_GEOMETRY) return SkipElement(&xmlParser);
    return Fatal("\nReading '<coordinates>', without <point>\nFile %s, line %ld\n", nullptr, TagLine(in));
  }
  if (actGeo) return Fatal("\nUnexpected '<coordinates>' token\nFile %s, line %ld\n", nullptr, TagLine(in));
  double lon = kNoCoord, lat = kNoCoord;
  if (ReadPlainPair(&lon, &lat)) {
    if (!ValidPair(lon, lat)) {
      Show("\nBad '<coordinates>' token\nFile %s, line %ld\n", nullptr, Line());
      return 1;
    }
    MakeRecord(lon, lat);
    return 1;
  }
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT))
    return Fatal("\nBad '<coordinates>' token\nFile %s, line %ld\n", nullptr, TagLine(in));
  // Cut off inside the text: the file is truncated, which the driver reports.
  if (ended) return 0;
  SetCommandLine(xmlParser.token->str);
  if (!ReadRealTuple(GetCmdLineStream(), &lon, &lat) || !ValidPair(lon, lat)) {
    Show("\nBad '<coordinates>' token\nFile %s, line %ld\n", nullptr, Line());
    return 1;
  }
  MakeRecord(lon, lat);
  return 1;
}

static gint16 ReadLatLong(const gchar* tag, double* value) {
  if (actGeo) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) {
    Show("\nBad '<%s>' token\nFile %s, line %ld\n", tag, Line());
    return 1;
  }
  // A value that is not a number, or off the globe, is no coordinate, and
  // the point no record.
  const double bound = value == &addLat ? kMaxLat : kMaxLon;
  if (ReadWholeReal(xmlParser.token->str, value) != 2 || !(*value > -bound && *value < bound)) {
    *value = kNoCoord;
    Show("\nBad '<%s>' token\nFile %s, line %ld\n", tag, Line());
  }
  return 1;
}

static gint16 ReadSpecimenField(const gchar* tag, const gchar* parent, gchar** field) {
  if (!parent) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
  if (Classify(parent) != TAG_RECORD) {
    // phyloXML's clade reference is a citation, not a specimen's.
    if (dialect == DIALECT_PHYLOXML && strcmp(tag, "reference") == 0) return SkipElement(&xmlParser);
    return Fatal("\nReading '<%s>', without <SpecimenInfo>\nFile %s, line %ld\n", tag, TagLine(in));
  }
  gboolean ended;
  guint16 flags = ReadElementText(&xmlParser, &ended);
  if (ended) return Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag, Line());
  if (!(flags & XML_TEXT)) return 1;
  g_free(*field);
  *field = g_strdup(xmlParser.token->str);
  return 1;
}

static gint16 OpenNEFTag() {
  if (!UpdateReadProgress(progBar, in)) return 0;
  // The tag name is the stack's copy: reading text reuses the token buffer.
  const gchar* tag = static_cast<const gchar*>(xmlParser.tokenStack->data);
  const gchar* parent = GetPrevToken(&xmlParser);
  TagKind kind = Classify(xmlParser.token->str, xmlParser.token->len);
  int params;

  switch (kind) {
    case TAG_NODE:
      return StartNode(tag);

    case TAG_TREE:
      if (nuTree) return Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      StartNuTree();
      return 1;

    case TAG_RECORD:
    case TAG_POINT:
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      // Nowhere to attach a terminal (placemarks directly in a KML Document),
      // or a phyloXML clade whose children already came: leave it out.
      if (!actNode || (dialect == DIALECT_PHYLOXML && actNode->children)) {
        skippedRecords++;
        return SkipElement(&xmlParser);
      }
      term = node->term;
      if (!term) CreateActTerm();
      actGeo = nullptr;
      if (kind == TAG_RECORD) FreeNames();
      return 1;

    case TAG_COORDINATES:
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      return ReadCoordinates(parent);

    case TAG_NAME: {
      if (!parent) return Fatal("\nUnexpected '<name>' token\nFile %s, line %ld\n", nullptr, TagLine(in));
      TagKind of = Classify(parent);
      if (of != TAG_TREE && of != TAG_NODE && of != TAG_RECORD) return IgnoreOpenTag(&xmlParser);
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      const gchar* text = ReadNameText("name");
      if (!text) return 1;
      if (of == TAG_TREE) {
        if (nuTree) {
          g_free(nuTree->name);
          nuTree->name = g_strdup(text);
        }
      } else if (of == TAG_NODE) {
        g_free(node->name);
        node->name = g_strdup(text);
      } else {
        recordName = AddSynonim(node->term, text);
      }
      return 1;
    }

    case TAG_LAT:
    case TAG_LONG:
      if (!parent) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
      if (Classify(parent) != TAG_POINT) return IgnoreOpenTag(&xmlParser);
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      return ReadLatLong(tag, kind == TAG_LAT ? &addLat : &addLon);

    case TAG_SYNONYM: {
      if (!parent) return Fatal("\nUnexpected '<synonym>' token\nFile %s, line %ld\n", nullptr, TagLine(in));
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      if (!actNode) return SkipElement(&xmlParser);  // no terminal to name
      if (Classify(parent) != TAG_NODE) {
        ReadXMLContent(in, nullptr, &xmlParser.tokenFlags);
        return in->status ? 1 : 0;
      }
      const gchar* text = ReadNameText("synonym");
      if (!text) return 1;
      term = node->term;
      if (!term) CreateActTerm();
      AddSynonim(term, text);
      return 1;
    }

    case TAG_SCIENTIFIC_NAME: {
      if (!parent) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
      if (Classify(parent) != TAG_TAXONOMY || !actNode) return IgnoreOpenTag(&xmlParser);
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      const gchar* text = ReadNameText("scientific_name");
      if (!text) return 1;
      g_free(node->name);
      node->name = g_strdup(text);
      return 1;
    }

    case TAG_AGE:
    case TAG_MINIMUM:
    case TAG_MAXIMUM:
      if (!parent) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag, TagLine(in));
      // Ages elsewhere (a phylogeny's date) have no node to go to.
      if (!actNode || (kind == TAG_AGE && Classify(parent) != TAG_NODE) ||
          (kind == TAG_MINIMUM && Classify(parent) != TAG_DATE))
        return IgnoreOpenTag(&xmlParser);
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      return ReadAge();

    case TAG_FIELD:
      if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
      return ReadSpecimenField(tag, parent, PendingFieldOfTag(&pending, tag));

    default:
      // taxonomy, date and everything else: transparent.
      return IgnoreOpenTag(&xmlParser);
  }
}

static gint16 EndNode() {
  GNode* gnode = actNode;
  Node* data = node;
  guint children = g_node_n_children(gnode);
  if (children == 1) return Fatal("\nFewer than 2 descendants in a node\nFile %s, line %ld\n", nullptr, TagLine(in));
  if (children > 0 && data->term) {
    if (dialect != DIALECT_PHYLOXML)
      return Fatal("\nTerminals must be without descendants\nFile %s, line %ld\n", nullptr, TagLine(in));
    DropInternalTerminal(data);
  }
  if (children == 0) {
    data->height = 1;
    data->numTerms = 1;
    if (data->age == kUnknownAge) data->age = 0;
    term = data->term;
    if (!term) CreateActTerm();
    if (data->name) term->name = AddSynonim(term, data->name);
    // Counted up the tree as nodes close, not by a walk to the root for
    // every terminal, which is quadratic on deep trees.
    data->numTermsWithGeo = term->numGeo > 0 ? 1 : 0;
  }
  if (gnode->parent) {
    Node* parentData = static_cast<Node*>(gnode->parent->data);
    parentData->numTerms += data->numTerms;
    parentData->numTermsWithGeo += data->numTermsWithGeo;
    if (parentData->height < data->height + 1) parentData->height = data->height + 1;
    sibling = gnode;
    actNode = anc = gnode->parent;
    node = parentData;
    term = node->term;
  } else {
    CloseTree();
  }
  return 1;
}

static gint16 EndNEFTag() {
  TagKind kind = Classify(xmlParser.token->str, xmlParser.token->len);
  if (kind == TAG_NODE) return EndNode();
  if (kind == TAG_POINT) {
    if (!actGeo && ValidPair(addLon, addLat)) {
      term = node->term;
      MakeRecord(addLon, addLat);
      actGeo = nullptr;
    }
    addLon = addLat = kNoCoord;
    return 1;
  }
  if (kind == TAG_RECORD) {
    if (actGeo) {
      actGeo->name = recordName;
      GivePendingFields(&pending, actGeo, FALSE);
      recordName = nullptr;
    } else {
      FreeNames();
    }
    actGeo = nullptr;
    return 1;
  }
  if (kind == TAG_TREE) {
    // A tree element that held no node adds nothing; one that did was
    // committed when its root closed.
    if (nuTree) {
      DestroyTree(nuTree);
      nuTree = nullptr;
      ResetTreeVars();
    }
    return 1;
  }
  return 1;
}

int ReadFile(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr, 0);
  g_return_val_if_fail(progress != nullptr, 0);
  if (!in) in = CreateInStream();
  if (!attrName) attrName = g_string_sized_new(32);
  if (!attrValue) attrValue = g_string_sized_new(64);
  GString* work = GetTempParserString();
  GetCmdLineStream();
  readingMode = 1;
  skippedRecords = 0;

  ClearTreeReadReport();
  if (!SetInStreamToFile(in, path)) return 0;
  progBar = progress;
  progBar->total = static_cast<gint32>(in->size);
  progBar->done = 0;
  const DataFormat format = DetectDataFormat(in);
  if (format != DATA_XML) {
    int read = 0;
    if (format == DATA_NEWICK)
      read = ReadNewickText(in, progress);
    else if (format == DATA_NEXUS)
      read = ReadNexusText(in, progress);
    else if (format == DATA_UNKNOWN)
      ShowUnknownDataFormat(path);
    ResetInStream(in);
    return read;
  }

  nuTree = nullptr;
  actNode = anc = sibling = nullptr;
  node = nullptr;
  term = nullptr;
  firstTerm = actTerm = firstGeo = nullptr;
  actGeo = nullptr;
  addLon = addLat = kNoCoord;
  dialect = DIALECT_NEF;
  StartParser(&xmlParser, in, work, BasicOpen, BasicEnd, BasicError);
  int result = ReadXMLFile(&xmlParser);
  // An element named like the root, closed inside a tree, ends the read
  // there: the tree left open is cut short like a truncated file.
  if (result == 1 && nuTree) result = OnNEFError();

  ResetInStream(in);
  ResetInStream(GetCmdLineStream());
  ClearParser(&xmlParser);
  return result;
}
