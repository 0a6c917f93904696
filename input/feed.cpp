// Record feeding: records of a native, KML, GBIF, XYD file or of a table
// (tabs, commas or semicolons) added to the terminals already loaded, matched
// by taxon name. Records of names that match nothing are kept in
// "unfeed.xml", the names in "unmatch.xml". The data file reader is parser.cpp.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/biogeo.h"
#include "input/in.h"
#include "input/inxml.h"
#include "input/names.h"
#include "input/parser.h"
#include "input/xmlread.h"
#include "output/out.h"

static InStream* in = nullptr;
static XMLParser xmlParser;
static Progress* progBar = nullptr;
static InStream* textStream = nullptr;  // element texts and table fields read as numbers

static Term* term = nullptr;
static GeoRef* actGeo = nullptr;
static double addLon = kNoCoord, addLat = kNoCoord;
static GString* termName = nullptr;
static GString* outBuffer = nullptr;
static GList* unReadList = nullptr;  // GString*, sorted, unique (NameOnList)
static gboolean kmlFeed = FALSE;
// Rows (and XYD pairs, GBIF occurrences) of a named taxon left out because a
// coordinate was missing, off the globe or not a number.
static int rowsNotRead = 0;
// The row being read had a coordinate that was not a number.
static gboolean badCoordinate = FALSE;

// The pending record: its name points into the terminal's synonyms, the
// fields are owned until the record element (or row) ends.
static const gchar* recordName = nullptr;
static PendingFields pending;

// Name lookups give GetTermFromName's answer (the first terminal in spp
// order by name, else the first with the name as a synonym) from hash tables
// built once per feed and kept up as the feed adds synonyms: a walk of spp per
// row made a table of 10^5 rows over 10^4 terminals take seconds. The loose
// tables answer the same question for names whose underscores and blanks are
// taken as the same (LooseName), for the matching of table names.
static GHashTable* byName = nullptr;          // name -> first Term with it
static GHashTable* bySynonym = nullptr;       // synonym -> first Term with it
static GHashTable* byLooseName = nullptr;     // loose name (owned) -> first Term
static GHashTable* byLooseSynonym = nullptr;  // loose synonym (owned) -> first Term
static GHashTable* sppOrder = nullptr;        // Term -> its position in spp, from 1
// The other terminals of a name (a second tree over the same species): first
// Term -> GPtrArray of the later ones, which get its records too.
static GHashTable* twins = nullptr;

// Names by their genus's first letter and their other words (LooseName
// form): "A|aerosus" -> the distinct terminals named "Akodon aerosus" ...
// (fullGenus) or "A. aerosus", "A_aerosus" (shortGenus). GPtrArray values.
static GHashTable* fullGenus = nullptr;
static GHashTable* shortGenus = nullptr;
// Table names the abbreviated step found more than one terminal for, and
// those of them named in it already (loose form, owned keys).
static GString* ambiguous = nullptr;
static GHashTable* ambiguousNames = nullptr;

static Term* FindAbbreviatedTerm(const gchar* name);

// What the last feed did, for the log.
static FeedSummary summary;
static GHashTable* fedTerms = nullptr;  // Term -> itself, the terminals that got records


// Keeps the first terminal in spp order for key; an owned key is freed when
// the table has it already.
static void NoteFirst(GHashTable* table, gchar* key, Term* owner, gboolean owned) {
  Term* first = static_cast<Term*>(g_hash_table_lookup(table, key));
  if (first && GPOINTER_TO_UINT(g_hash_table_lookup(sppOrder, first)) <=
                   GPOINTER_TO_UINT(g_hash_table_lookup(sppOrder, owner))) {
    if (owned) g_free(key);
    return;
  }
  g_hash_table_insert(table, key, owner);
}

static void NoteSynonym(Term* owner, const gchar* synonym) {
  // Every stored record notes its synonym again: when the exact table has it
  // for this terminal or an earlier one, so has the loose table, noted with it.
  Term* first = static_cast<Term*>(g_hash_table_lookup(bySynonym, synonym));
  if (first && GPOINTER_TO_UINT(g_hash_table_lookup(sppOrder, first)) <=
                   GPOINTER_TO_UINT(g_hash_table_lookup(sppOrder, owner)))
    return;
  g_hash_table_insert(bySynonym, const_cast<gchar*>(synonym), owner);
  NoteFirst(byLooseSynonym, LooseName(synonym), owner, TRUE);
}

// Keys of the exact tables are the terminals' own strings: a feed adds
// synonyms but frees none.
static void StartTermIndex() {
  byName = g_hash_table_new(g_str_hash, g_str_equal);
  bySynonym = g_hash_table_new(g_str_hash, g_str_equal);
  byLooseName = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
  byLooseSynonym = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
  sppOrder = g_hash_table_new(g_direct_hash, g_direct_equal);
  twins = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr,
                                [](gpointer list) { g_ptr_array_free(static_cast<GPtrArray*>(list), TRUE); });
  guint position = 0;
  // In spp order, so the first entry of a key is the first terminal.
  for (GList* l = spp; l; l = l->next) {
    Term* t = static_cast<Term*>(l->data);
    g_hash_table_insert(sppOrder, t, GUINT_TO_POINTER(++position));
    if (t->name) {
      Term* first = static_cast<Term*>(g_hash_table_lookup(byName, t->name));
      if (first) {
        GPtrArray* others = static_cast<GPtrArray*>(g_hash_table_lookup(twins, first));
        if (!others) g_hash_table_insert(twins, first, others = g_ptr_array_new());
        g_ptr_array_add(others, t);
      }
      NoteFirst(byName, t->name, t, FALSE);
      NoteFirst(byLooseName, LooseName(t->name), t, TRUE);
    }
    for (GList* s = t->synonyms; s; s = s->next) NoteSynonym(t, static_cast<gchar*>(s->data));
  }
}


static void NoteGenusKey(Term* owner, const gchar* name) {
  gchar* loose = LooseName(name);
  GString* key = g_string_sized_new(64);
  gboolean shortened = FALSE;
  if (GenusKey(loose, key, &shortened)) {
    GHashTable* table = shortened ? shortGenus : fullGenus;
    GPtrArray* list = static_cast<GPtrArray*>(g_hash_table_lookup(table, key->str));
    if (!list) g_hash_table_insert(table, g_strdup(key->str), list = g_ptr_array_new());
    // One entry per distinct name: the terminals of a name in other trees are twins.
    gboolean known = FALSE;
    for (guint i = 0; i < list->len && !known; i++) {
      gchar* other = LooseName(static_cast<Term*>(list->pdata[i])->name);
      known = static_cast<Term*>(list->pdata[i]) == owner || strcmp(other, loose) == 0;
      g_free(other);
    }
    if (!known) g_ptr_array_add(list, owner);
  }
  g_string_free(key, TRUE);
  g_free(loose);
}

static void StartGenusIndex() {
  auto freeList = [](gpointer list) { g_ptr_array_free(static_cast<GPtrArray*>(list), TRUE); };
  fullGenus = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeList);
  shortGenus = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeList);
  for (GList* l = spp; l; l = l->next) {
    Term* t = static_cast<Term*>(l->data);
    if (t->name) NoteGenusKey(t, t->name);
  }
}

static void EndTermIndex() {
  for (GHashTable** table :
       {&byName, &bySynonym, &byLooseName, &byLooseSynonym, &sppOrder, &twins, &fedTerms, &fullGenus, &shortGenus}) {
    if (*table) g_hash_table_destroy(*table);
    *table = nullptr;
  }
}

static Term* FindTerm(const gchar* name) {
  Term* found = static_cast<Term*>(g_hash_table_lookup(byName, name));
  return found ? found : static_cast<Term*>(g_hash_table_lookup(bySynonym, name));
}

static Term* FindLooseTerm(const gchar* looseName) {
  Term* found = static_cast<Term*>(g_hash_table_lookup(byLooseName, looseName));
  return found ? found : static_cast<Term*>(g_hash_table_lookup(byLooseSynonym, looseName));
}

// A table's name matched to a terminal: as it stands, then without its
// authorship, then both again with underscores and blanks as the same, then
// with an abbreviated genus; each step only when the ones before found nothing.
static Term* FindTableTerm(const gchar* name) {
  Term* found = FindTerm(name);
  if (found) return found;
  gchar* bare = NameWithoutAuthor(name);
  if (strcmp(bare, name) != 0) found = FindTerm(bare);
  g_free(bare);
  if (found) return found;
  gchar* loose = LooseName(name);
  found = FindLooseTerm(loose);
  gchar* looseBare = NameWithoutAuthor(loose);
  if (!found) found = FindLooseTerm(looseBare);
  if (!found) found = FindAbbreviatedTerm(loose);
  if (!found && strcmp(looseBare, loose) != 0) found = FindAbbreviatedTerm(looseBare);
  g_free(looseBare);
  g_free(loose);
  return found;
}

// The last step: a genus given by its initial ("A. aerosus", "A_aerosus")
// matches the one terminal whose genus starts with it and whose other words
// are the same, and a full genus the one terminal so abbreviated. More than
// one: no match, and the log names them.
static Term* FindAbbreviatedTerm(const gchar* name) {
  if (!fullGenus) StartGenusIndex();
  gchar* loose = LooseName(name);
  GString* key = g_string_sized_new(64);
  gboolean shortened = FALSE;
  Term* found = nullptr;
  if (GenusKey(loose, key, &shortened)) {
    GPtrArray* candidates = g_ptr_array_new();
    auto add = [&](GHashTable* table) {
      GPtrArray* list = static_cast<GPtrArray*>(g_hash_table_lookup(table, key->str));
      for (guint i = 0; list && i < list->len; i++) g_ptr_array_add(candidates, list->pdata[i]);
    };
    add(shortGenus);
    if (shortened) add(fullGenus);
    if (candidates->len == 1) {
      found = static_cast<Term*>(candidates->pdata[0]);
    } else if (candidates->len > 1) {
      if (!ambiguous) ambiguous = g_string_new(nullptr);
      if (!ambiguousNames) ambiguousNames = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
      if (g_hash_table_add(ambiguousNames, g_strdup(loose))) {
        g_string_append_printf(ambiguous, "\n\"%s\" could be", name);
        for (guint i = 0; i < candidates->len; i++)
          g_string_append_printf(ambiguous, "%s\"%s\"", i == 0 ? " " : i + 1 == candidates->len ? " or " : ", ",
                                 static_cast<Term*>(candidates->pdata[i])->name);
      }
    }
    g_ptr_array_free(candidates, TRUE);
  }
  g_string_free(key, TRUE);
  g_free(loose);
  return found;
}

// AddSynonim, keeping the index.
static gchar* AddTermSynonym(Term* owner, const gchar* name) {
  gchar* stored = AddSynonim(owner, name);
  NoteSynonym(owner, stored);
  return stored;
}

static void FreeNames(gboolean keepCollection) {
  recordName = nullptr;
  FreePendingFields(&pending, keepCollection);
}

static void SetTermName(const gchar* name) {
  if (!termName)
    termName = g_string_new(name);
  else
    g_string_assign(termName, name);
}

static void ReleaseTermName() {
  if (termName) g_string_free(termName, TRUE);
  termName = nullptr;
}

static void CleanNameList(GList* list) {
  for (GList* l = list; l; l = l->next) g_string_free(static_cast<GString*>(l->data), TRUE);
  g_list_free(list);
}

static void StartNuFeed() {
  term = nullptr;
  CleanNameList(unReadList);
  unReadList = nullptr;
  ReleaseTermName();
  actGeo = nullptr;
  FreeNames(FALSE);
  if (outBuffer) g_string_free(outBuffer, TRUE);
  outBuffer = g_string_sized_new(1024);
  g_string_append(outBuffer, "<?xml version=\"1.0\"?>");
  // A "--" in the file name would end the comment early.
  g_string_append(outBuffer, "\n<!-- Unreaded records from file ");
  AppendQuoted(outBuffer, in->name, QUOTE_XML_COMMENT);
  g_string_append(outBuffer, " -->");
  g_string_append(outBuffer, "\n\n<Nef>");
  addLon = addLat = kNoCoord;
}

// The side files' names: "unfeed.xml" and "unmatch.xml", or the first pair
// "unfeed-N.xml", "unmatch-N.xml" of which neither exists, so that records
// of an earlier feed not yet fixed are never replaced.
static void ChooseSideFiles(gchar** unfeed, gchar** unmatch) {
  for (int n = 1;; n++) {
    *unfeed = n == 1 ? g_strdup("unfeed.xml") : g_strdup_printf("unfeed-%d.xml", n);
    *unmatch = n == 1 ? g_strdup("unmatch.xml") : g_strdup_printf("unmatch-%d.xml", n);
    if (!g_file_test(*unfeed, G_FILE_TEST_EXISTS) && !g_file_test(*unmatch, G_FILE_TEST_EXISTS)) return;
    g_free(*unfeed);
    g_free(*unmatch);
  }
}

// Writes the side files when some name matched nothing; ends the feed.
static void FinishUnRead() {
  if (unReadList && outBuffer) {
    g_string_append(outBuffer, "\n\n</Nef>\n");
    gchar* unfeed = nullptr;
    gchar* unmatch = nullptr;
    ChooseSideFiles(&unfeed, &unmatch);
    summary.namesUnmatched = static_cast<int>(g_list_length(unReadList));
    GString* first = g_string_new(nullptr);
    int listed = 0;
    for (GList* l = unReadList; l && listed < 5; l = l->next, listed++)
      g_string_append_printf(first, "%s\"%s\"", listed ? ", " : "", static_cast<GString*>(l->data)->str);
    if (summary.namesUnmatched > listed) g_string_append(first, ", ...");
    g_free(summary.firstNames);
    summary.firstNames = g_string_free(first, FALSE);
    gchar* here = g_get_current_dir();
    g_free(summary.unfeedPath);
    g_free(summary.unmatchPath);
    summary.unfeedPath = g_build_filename(here, unfeed, nullptr);
    summary.unmatchPath = g_build_filename(here, unmatch, nullptr);
    g_free(here);
    WriteOutLog(unfeed, outBuffer->str);
    GString* names = g_string_sized_new(256);
    g_string_append(names, "<?xml version=\"1.0\"?>");
    g_string_append(names, "\n\n<!-- Unmatched names -->\n");
    g_string_append(names, "\n\n<Nef>\n");
    for (GList* l = unReadList; l; l = l->next) {
      const gchar* name = static_cast<GString*>(l->data)->str;
      g_string_append(names, "\n<Folder>\n\t<name>");
      AppendQuoted(names, name, QUOTE_NATIVE);
      g_string_append(names, "</name>\n\t<synonym>");
      AppendQuoted(names, name, QUOTE_NATIVE);
      g_string_append(names, "</synonym>\n</Folder>");
    }
    g_string_append(names, "\n\n</Nef>\n");
    g_string_append(names, "\n");
    WriteOutLog(unmatch, names->str);
    g_string_free(names, TRUE);
    g_free(unfeed);
    g_free(unmatch);
  }
  CleanNameList(unReadList);
  unReadList = nullptr;
  if (outBuffer) g_string_free(outBuffer, TRUE);
  outBuffer = nullptr;
  ReleaseTermName();
}

static void AppendField(const gchar* tag, const gchar* value) {
  if (!value) return;
  g_string_append_printf(outBuffer, "\n\t\t<%s>", tag);
  AppendQuoted(outBuffer, value, QUOTE_NATIVE);
  g_string_append_printf(outBuffer, "</%s>", tag);
}

// One SpecimenInfo block of an unread record with the pending fields.
static void AppendUnreadSpecimen(const gchar* name, double lon, double lat) {
  g_string_append(outBuffer, "\n\t<SpecimenInfo>");
  AppendField("name", name);
  AppendField("collection", pending.collecName);
  AppendField("catalogCode", pending.catalogName);
  AppendField("url", pending.urlName);
  AppendField("reference", pending.referenceName);
  AppendField("identifiedBy", pending.identifierName);
  AppendField("collectionDate", pending.sampleName);
  AppendField("collector", pending.collectorName);
  g_string_append(outBuffer, "\n\t\t<Point>\n\t\t\t<coordinates>");
  AppendReal(outBuffer, "%.6f", lon);
  g_string_append_c(outBuffer, ',');
  AppendReal(outBuffer, "%.6f", lat);
  g_string_append(outBuffer, "</coordinates>\n\t\t</Point>\n\t</SpecimenInfo>");
}

static void StartUnreadFolder() {
  g_string_append(outBuffer, "\n<Folder>\n\t<name>");
  AppendQuoted(outBuffer, termName->str, QUOTE_NATIVE);
  g_string_append(outBuffer, "</name>");
}

// A record with good coordinates whose termName matched no terminal.
static void ReportUnread(const gchar* name) {
  summary.recordsUnread++;
  StartUnreadFolder();
  AppendUnreadSpecimen(name, addLon, addLat);
  g_string_append(outBuffer, "\n</Folder>");
  unReadList = NameOnList(termName->str, unReadList);
}

// A matched record of the GBIF, XYD and table readers: named by the synonym
// stored for termName, with the pending fields moved to it.
static void NoteFed(Term* fed) { g_hash_table_add(fedTerms, fed); }

// The terminals of owner's name in later trees get a copy of a record at
// (lon, lat) named name, with copies of the pending fields; made before the
// fields move to owner's own record.
static void CopyToTwins(Term* owner, double lon, double lat, const gchar* name) {
  if (GPtrArray* others = static_cast<GPtrArray*>(g_hash_table_lookup(twins, owner))) {
    for (guint i = 0; i < others->len; i++) {
      Term* twin = static_cast<Term*>(others->pdata[i]);
      GeoRef* copy = AddGeoRef(lon, lat, twin->node);
      copy->name = name ? AddTermSynonym(twin, name) : nullptr;
      copy->collection = g_strdup(pending.collecName);
      copy->catalogCode = g_strdup(pending.catalogName);
      copy->url = g_strdup(pending.urlName);
      copy->reference = g_strdup(pending.referenceName);
      copy->identifiedBy = g_strdup(pending.identifierName);
      copy->collectionDate = g_strdup(pending.sampleName);
      copy->collector = g_strdup(pending.collectorName);
      NoteFed(twin);
    }
  }
}

static void StoreNamedRecord(gboolean copyCollection) {
  CopyToTwins(term, addLon, addLat, termName->str);
  GeoRef* geo = AddGeoRef(addLon, addLat, term->node);
  geo->name = AddTermSynonym(term, termName->str);
  GivePendingFields(&pending, geo, copyCollection);
  NoteFed(term);
}

// --- XML feeds ---

static gboolean UpdateProgress() { return UpdateReadProgress(progBar, in); }

static gint16 Fatal(const gchar* format, const gchar* tag) { return ComposeError(in, format, tag, TagLine(in)); }

static void Show(const gchar* format, const gchar* tag) {
  Fatal(format, tag);
  OnError();
}

static void ShowBadName(const gchar* tag) { ShowBadText(in, tag, xmlParser.token->str); }

static gint16 OnFeedError() {
  ShowFormatError(in);
  FinishUnRead();
  FreeNames(FALSE);
  term = nullptr;
  actGeo = nullptr;
  return 0;
}

static gint16 BasicEnd() { return 1; }

static gint16 BasicError() { return ShowFormatError(in); }


static InStream* TextStream(const gchar* text) {
  if (!textStream) textStream = CreateInStream();
  SetInStreamToString(textStream, text);
  return textStream;
}

int GetNumFeedRowsNotRead() { return rowsNotRead; }

static inline gboolean IsNodeElement(const gchar* tag) {
  return tag && (strcmp(tag, "node") == 0 || strcmp(tag, "folder") == 0 || strcmp(tag, "clade") == 0);
}

static inline gboolean IsRecordElement(const gchar* tag) {
  return tag && (strcmp(tag, "placemark") == 0 || strcmp(tag, "specimeninfo") == 0);
}

static gint16 FeedName(const gchar* parent) {
  if (!parent) return Fatal("\nUnexpected '<name>' token\nFile %s, line %ld\n", nullptr);
  gboolean ofNode = IsNodeElement(parent);
  gboolean ofRecord = IsRecordElement(parent) || strcmp(parent, "point") == 0;
  if (!ofNode && !ofRecord) return IgnoreOpenTag(&xmlParser);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) {
    ShowBadName("name");
    return 1;
  }
  const gchar* text = xmlParser.token->str;
  if (ofNode) {
    term = FindTerm(text);
    SetTermName(text);
  } else if (term) {
    recordName = AddTermSynonym(term, text);
  } else {
    SetTermName(text);
  }
  return 1;
}

static gint16 FeedSynonym(const gchar* parent) {
  if (!parent) return Fatal("\nUnexpected '<synonym>' token\nFile %s, line %ld\n", nullptr);
  if (!IsNodeElement(parent)) return IgnoreOpenTag(&xmlParser);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) {
    Show("\nBad '<synonym>' token\nFile %s, line %ld\n", nullptr);
    return 1;
  }
  if (term) AddTermSynonym(term, xmlParser.token->str);
  return 1;
}

static gint16 FeedCoordinates(const gchar* parent) {
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  if (!parent) return Fatal("\nUnexpected '<coordinates>' token\nFile %s, line %ld\n", nullptr);
  if (!IsRecordElement(parent) && strcmp(parent, "point") != 0) {
    // Lines and polygons of a KML file are no records.
    if (kmlFeed && (strcmp(parent, "linestring") == 0 || strcmp(parent, "linearring") == 0))
      return SkipElement(&xmlParser);
    return Fatal("\nReading '<coordinates>', without <point>\nFile %s, line %ld\n", nullptr);
  }
  if (actGeo) return Fatal("\nUnexpected '<coordinates>' token\nFile %s, line %ld\n", nullptr);
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT))
    return Fatal("\nBad '<coordinates>' token\nFile %s, line %ld\n", nullptr);
  if (ended) return 0;
  double lon = kNoCoord, lat = kNoCoord;
  if (!ReadRealTuple(TextStream(xmlParser.token->str), &lon, &lat) || !ValidPair(lon, lat)) {
    Show("\nBad '<coordinates>' token\nFile %s, line %ld\n", nullptr);
    return 1;
  }
  addLon = lon;
  addLat = lat;
  if (term) {
    actGeo = AddGeoRef(addLon, addLat, term->node);
    NoteFed(term);
    addLon = addLat = kNoCoord;
  }
  return 1;
}

static gint16 FeedSpecimenField(const gchar* tag, const gchar* parent, gchar** field) {
  if (!parent) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag);
  if (!IsRecordElement(parent)) return Fatal("\nReading '<%s>', without <SpecimenInfo>\nFile %s, line %ld\n", tag);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  gboolean ended;
  guint16 flags = ReadElementText(&xmlParser, &ended);
  if (ended) return Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag);
  if (!(flags & XML_TEXT)) return 1;
  g_free(*field);
  *field = g_strdup(xmlParser.token->str);
  return 1;
}

static gint16 OpenFeedTag() {
  if (!UpdateProgress()) return 0;
  const gchar* tag = static_cast<const gchar*>(xmlParser.tokenStack->data);
  const gchar* parent = GetPrevToken(&xmlParser);
  if (strcmp(tag, "name") == 0) return FeedName(parent);
  if (strcmp(tag, "synonym") == 0) return FeedSynonym(parent);
  if (strcmp(tag, "coordinates") == 0) return FeedCoordinates(parent);
  gchar** field = PendingFieldOfTag(&pending, tag);
  if (field) return FeedSpecimenField(tag, parent, field);
  return IgnoreOpenTag(&xmlParser);
}

static gint16 EndFeedTag() {
  const gchar* tag = xmlParser.token->str;
  if (IsRecordElement(tag)) {
    if (actGeo) {
      actGeo->name = const_cast<gchar*>(recordName);
      if (term) CopyToTwins(term, actGeo->lon, actGeo->lat, recordName);
      GivePendingFields(&pending, actGeo, FALSE);
    } else if (ValidPair(addLon, addLat) && termName) {
      ReportUnread(recordName);
    }
    FreeNames(FALSE);
    actGeo = nullptr;
    addLon = addLat = kNoCoord;
  } else if (IsNodeElement(tag)) {
    term = nullptr;
    ReleaseTermName();
    actGeo = nullptr;
  }
  return 1;
}

// --- GBIF responses ---

static gint16 DarwinCoordinate(const gchar* tag, const gchar* parent, double* value) {
  if (!parent || strcmp(parent, "tax:taxonoccurrence") != 0)
    return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  gboolean ended;
  if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) return Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag);
  // "10.5S" is no latitude: the occurrence is left out and counted.
  if (ReadWholeReal(xmlParser.token->str, value) != 2) *value = G_MAXDOUBLE;
  return 1;
}

static gint16 StartOccurrence(const gchar* tag) {
  term = nullptr;
  ReleaseTermName();
  actGeo = nullptr;
  addLon = addLat = kNoCoord;
  if (!(xmlParser.tokenFlags & XML_PARAMS)) return 1;
  GString* name = g_string_sized_new(32);
  GString* value = g_string_sized_new(64);
  guint16 flags = XML_PARAMS;
  gint16 result = 1;
  while (flags == XML_PARAMS) {
    ReadXMLTokenParam(in, name, value, &flags);
    if (strcmp(name->str, "rdf:about") == 0) {
      g_free(pending.urlName);
      pending.urlName = g_strdup(value->str);
    }
    // A value followed directly by "/>" leaves the stream on the slash.
    if (flags == 0 && in->status && in->ch == '/') ReadXMLTokenParam(in, nullptr, nullptr, &flags);
    if (flags == 0) {
      result = Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag);
      break;
    }
  }
  if (result && flags == XML_EMPTY_END) RemoveFromTokenList(&xmlParser);
  g_string_free(name, TRUE);
  g_string_free(value, TRUE);
  return result;
}

static gint16 FeedDarwinTag() {
  if (!UpdateProgress()) return 0;
  const gchar* tag = static_cast<const gchar*>(xmlParser.tokenStack->data);
  const gchar* parent = GetPrevToken(&xmlParser);
  gboolean inOccurrence = parent && strcmp(parent, "tax:taxonoccurrence") == 0;
  gboolean ended;
  int params;
  if (strcmp(tag, "tax:taxonoccurrence") == 0) return StartOccurrence(tag);
  if (strcmp(tag, "name") == 0) {
    if (!parent) return Fatal("\nUnexpected '<name>' token\nFile %s, line %ld\n", nullptr);
    if (strcmp(parent, "dataresource") != 0) return IgnoreOpenTag(&xmlParser);
    if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
    if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) {
      ShowBadName("name");
      return 1;
    }
    g_free(pending.collecName);
    pending.collecName = g_strdup(xmlParser.token->str);
    return 1;
  }
  if (strcmp(tag, "tax:catalognumber") == 0) {
    if (!inOccurrence) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag);
    if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
    if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) {
      Show("\nBad '<tax:catalogNumber>' token\nFile %s, line %ld\n", nullptr);
      return 1;
    }
    g_free(pending.catalogName);
    pending.catalogName = g_strdup(xmlParser.token->str);
    return 1;
  }
  if (strcmp(tag, "tax:decimallatitude") == 0) return DarwinCoordinate(tag, parent, &addLat);
  if (strcmp(tag, "tax:decimallongitude") == 0) return DarwinCoordinate(tag, parent, &addLon);
  if (strcmp(tag, "tax2:namecomplete") == 0) {
    if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
    if (!(ReadElementText(&xmlParser, &ended) & XML_TEXT)) return Fatal("\nBad '<%s>' token\nFile %s, line %ld\n", tag);
    SetTermName(xmlParser.token->str);
    return 1;
  }
  if (strcmp(tag, "tax:earliestdatecollected") == 0) {
    if (!inOccurrence) return Fatal("\nUnexpected '<%s>' token\nFile %s, line %ld\n", tag);
    if ((params = SkipTagParams(&xmlParser)) != 1) return params ? 1 : 0;
    guint16 flags = ReadElementText(&xmlParser, &ended);
    if (ended) {
      Show("\nBad '<%s>' token\nFile %s, line %ld\n", tag);
      return 0;
    }
    if (!(flags & XML_TEXT)) return 1;
    g_free(pending.sampleName);
    pending.sampleName = g_strdup(xmlParser.token->str);
    return 1;
  }
  return IgnoreOpenTag(&xmlParser);
}

static gint16 EndDarwinTag() {
  const gchar* tag = xmlParser.token->str;
  if (strcmp(tag, "tax:taxonoccurrence") == 0) {
    if (ValidPair(addLon, addLat) && termName) {
      term = FindTerm(termName->str);
      if (!term)
        ReportUnread(termName->str);
      else
        StoreNamedRecord(TRUE);
    } else if (termName) {
      rowsNotRead++;
    }
    // The data resource's name stays for its following occurrences.
    FreeNames(TRUE);
    term = nullptr;
    ReleaseTermName();
    actGeo = nullptr;
    addLon = addLat = kNoCoord;
  } else if (strcmp(tag, "dataresource") == 0) {
    g_free(pending.collecName);
    pending.collecName = nullptr;
  }
  return 1;
}

static gint16 FeedOpen() {
  if (!UpdateProgress()) return 0;
  const gchar* tag = xmlParser.token->str;
  gboolean native = strcmp(tag, "nef") == 0;
  gboolean kml = strcmp(tag, "document") == 0 || strcmp(tag, "kml") == 0;
  gboolean gbif = strcmp(tag, "gbifresponse") == 0;
  if (!native && !kml && !gbif) return IgnoreOpenTag(&xmlParser);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  kmlFeed = kml;
  StartNuFeed();
  xmlParser.onOpen = gbif ? FeedDarwinTag : OpenFeedTag;
  xmlParser.onEnd = gbif ? EndDarwinTag : EndFeedTag;
  xmlParser.onError = OnFeedError;
  xmlParser.rootTag = g_strdup(tag);
  return 1;
}

// --- vNDM XYD files ---

// Back to the start of the text, past a UTF-8 byte-order mark.
static void Rewind() {
  in->pos = in->size >= 3 && memcmp(in->data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  in->line = 1;
  in->status = in->pos < in->size ? 1 : 0;
  in->ch = in->data[in->pos];
  SkipSpaces(in);
}

static gboolean IsXYDFile() {
  GString* word = GetTempParserString();
  SkipSpaces(in);
  ReadString(in, word);
  int count = 0;
  if (strcmp(word->str, "spp") == 0 && ReadInt(in, &count) == 1) return TRUE;
  Rewind();
  return FALSE;
}

static int FeedError(gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  return OnFeedError();
}

// The next word; a byte that ends words without being one (such as '(') is
// passed over, so that a word is always made of something.
static int NextWord(GString* word) {
  ReadString(in, word);
  while (word->len == 0 && in->status) {
    ReadChar(in, nullptr);
    ReadString(in, word);
  }
  return word->len > 0;
}

static int FeedXYDFile() {
  StartNuFeed();
  GString* word = GetTempParserString();
  for (;;) {
    if (!NextWord(word))
      return FeedError(g_strdup_printf("Unexpected End of File\nExpecting 'xydata' keyword\nFile: %s", in->name));
    if (strcmp(word->str, "xydata") == 0) break;
  }
  GString* name = g_string_sized_new(64);
  int result = 1;
  while (in->status) {
    if (!UpdateProgress()) {
      result = OnFeedError();
      break;
    }
    long line = in->line;
    ReadString(in, word);
    if (strcmp(word->str, "sp") != 0) {
      result = FeedError(g_strdup_printf("Unknown expression %s\nExpecting 'sp' keyword\nFile: %s, line: %ld",
                                         word->str, in->name, line));
      break;
    }
    int number = 0;
    if (ReadInt(in, &number) != 1) {
      result = FeedError(g_strdup_printf("Expecting number after 'sp' keyword\nFile: %s, line: %ld", in->name,
                                         static_cast<long>(in->line)));
      break;
    }
    int bound = ReadBoundComment(in, name, '[', ']');
    if (bound == 0) {
      result = FeedError(g_strdup_printf("Unclosed species name\nExpecting ']'\nFile: %s", in->name));
      break;
    }
    term = nullptr;
    if (bound == 1) {
      SetTermName(name->str);
      term = FindTerm(name->str);
      if (!term) unReadList = NameOnList(name->str, unReadList);
    }
    gboolean folder = FALSE;
    while (in->status && in->ch != 's' && in->ch != 'S') {
      double lon = 0.0, lat = 0.0;
      if (ReadReal(in, &lon) == 2) {
        result = FeedError(g_strdup_printf("Expecting number\nFile: %s, line: %ld", in->name,
                                           static_cast<long>(in->line)));
        break;
      }
      if (!in->status) {
        result = FeedError(g_strdup_printf("Unexpected End of File\nFile: %s", in->name));
        break;
      }
      if (ReadReal(in, &lat) == 2) {
        result = FeedError(g_strdup_printf("Expecting number\nFile: %s, line: %ld", in->name,
                                           static_cast<long>(in->line)));
        break;
      }
      if (!termName) continue;
      if (!ValidPair(lon, lat)) {
        rowsNotRead++;
        continue;
      }
      addLon = lon;
      addLat = lat;
      if (term) {
        StoreNamedRecord(FALSE);
      } else {
        if (!folder) StartUnreadFolder();
        folder = TRUE;
        summary.recordsUnread++;
        AppendUnreadSpecimen(termName->str, lon, lat);
      }
    }
    if (!result) break;
    if (folder) g_string_append(outBuffer, "\n</Folder>");
    ReleaseTermName();
    term = nullptr;
    addLon = addLat = kNoCoord;
  }
  g_string_free(name, TRUE);
  return result;
}

// --- Tables: tab-delimited, or comma- or semicolon-separated ---

enum Column {
  COL_NAME,
  COL_LATITUDE,
  COL_LONGITUDE,
  COL_COLLECTION,
  COL_CATALOGUE,
  COL_URL,
  COL_REFERENCE,
  COL_IDENTIFIER,
  COL_DATE,
  COL_COLLECTOR,
  COL_COUNT
};

constexpr int kRanks = 4;

// Header texts, folded to lower case: the old GBIF portal's and Darwin
// Core's. A field named by headers of several ranks takes the best rank the
// table has; within one rank the later column wins. Where a row leaves the
// best column of the name, the collection or the URL empty, the next rank
// with a value serves that row: a Darwin Core download names its dataset or
// its species only on some rows. For the other fields a better rank hides the
// worse entirely: Darwin Core's "identifier" is the record's id, not who
// identified it.
struct Header {
  const char* text;
  Column column;
  int rank;
};

static const Header kHeaders[] = {
    {"scientific name", COL_NAME, 0},
    {"species", COL_NAME, 1},
    {"scientificname", COL_NAME, 2},
    {"name", COL_NAME, 3},
    {"taxon", COL_NAME, 3},
    {"latitude", COL_LATITUDE, 0},
    {"decimallatitude", COL_LATITUDE, 0},
    {"lat", COL_LATITUDE, 0},
    {"longitude", COL_LONGITUDE, 0},
    {"decimallongitude", COL_LONGITUDE, 0},
    {"lon", COL_LONGITUDE, 0},
    {"long", COL_LONGITUDE, 0},
    {"lng", COL_LONGITUDE, 0},
    {"dataset", COL_COLLECTION, 0},
    {"datasetname", COL_COLLECTION, 0},
    {"institutioncode", COL_COLLECTION, 1},
    {"catalogue no", COL_CATALOGUE, 0},
    {"catalogue number", COL_CATALOGUE, 0},
    {"catalogue code", COL_CATALOGUE, 0},
    {"catalognumber", COL_CATALOGUE, 0},
    {"gbif webservice url", COL_URL, 0},
    {"url", COL_URL, 0},
    {"link", COL_URL, 0},
    {"references", COL_URL, 0},
    {"occurrenceid", COL_URL, 1},
    {"reference", COL_REFERENCE, 0},
    {"primary reference", COL_REFERENCE, 0},
    {"identifiedby", COL_IDENTIFIER, 0},
    {"identifier", COL_IDENTIFIER, 1},
    {"authority", COL_IDENTIFIER, 1},
    {"date collected", COL_DATE, 0},
    {"eventdate", COL_DATE, 0},
    {"collector", COL_COLLECTOR, 0},
    {"collector name", COL_COLLECTOR, 0},
    {"collected by", COL_COLLECTOR, 0},
    {"recordedby", COL_COLLECTOR, 0},
};

static inline gboolean FallsBackByRow(int column) {
  return column == COL_NAME || column == COL_COLLECTION || column == COL_URL;
}

static const Header* HeaderOf(const gchar* text) {
  gchar* folded = g_ascii_strdown(text, -1);
  const Header* found = nullptr;
  for (const Header& h : kHeaders)
    if (strcmp(folded, h.text) == 0) found = &h;
  g_free(folded);
  return found;
}

static gchar** FieldOfColumn(int column) {
  switch (column) {
    case COL_COLLECTION:
      return &pending.collecName;
    case COL_CATALOGUE:
      return &pending.catalogName;
    case COL_URL:
      return &pending.urlName;
    case COL_REFERENCE:
      return &pending.referenceName;
    case COL_IDENTIFIER:
      return &pending.identifierName;
    case COL_DATE:
      return &pending.sampleName;
    case COL_COLLECTOR:
      return &pending.collectorName;
    default:
      return nullptr;
  }
}

// Why the last feed read no table, for the log; empty otherwise.
static GString* columnReport = nullptr;
// What the log should know of a table that was read (its kind, the columns left out).
static GString* feedNotes = nullptr;

static const char* SeparatorWords(gchar separator) {
  return separator == ',' ? "comma-separated" : separator == ';' ? "semicolon-separated" : "tab-separated";
}

static void ReportMissingColumns(const gchar* name, const int bestColumn[COL_COUNT], GPtrArray* found,
                                 gchar separator) {
  static const char* const kWhat[] = {"taxon name", "latitude", "longitude"};
  g_string_append_printf(columnReport, "\n\nFile %s: no column for", name);
  int missing = 0, total = 0;
  for (int c = COL_NAME; c <= COL_LONGITUDE; c++) total += bestColumn[c] < 0;
  for (int c = COL_NAME; c <= COL_LONGITUDE; c++) {
    if (bestColumn[c] >= 0) continue;
    missing++;
    g_string_append(columnReport, missing == 1 ? " the " : missing == total ? " and the " : ", the ");
    g_string_append(columnReport, kWhat[c]);
  }
  g_string_append(columnReport, "\nColumns looked for:");
  for (int c = COL_NAME; c <= COL_LONGITUDE; c++) {
    g_string_append_printf(columnReport, "\n\t%s:", kWhat[c]);
    const char* between = " ";
    for (const Header& h : kHeaders)
      if (h.column == c) {
        g_string_append_printf(columnReport, "%s\"%s\"", between, h.text);
        between = ", ";
      }
  }
  g_string_append_printf(columnReport, "\nColumns found (%s):", SeparatorWords(separator));
  if (found->len == 0) g_string_append(columnReport, " none");
  for (guint i = 0; i < found->len; i++)
    g_string_append_printf(columnReport, "%s\"%s\"", i ? ", " : " ", static_cast<const gchar*>(found->pdata[i]));
}

// The separator of a table: a header line with a tab is tab-delimited;
// without one, the more frequent of commas and semicolons outside quotes.
static gchar TableSeparator() {
  int commas = 0, semicolons = 0;
  gboolean quoted = FALSE;
  for (const gchar* p = in->data + in->pos; *p && *p != '\n'; ++p) {
    if (*p == '\t') return '\t';
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == ',') commas++;
    if (*p == ';') semicolons++;
  }
  if (semicolons > commas) return ';';
  return commas > 0 ? ',' : '\t';
}

// One field of a comma- or semicolon-separated line, with the return values
// of ReadStringUntil and its cleaning of the text. Blanks around a field are
// dropped; a field in double quotes may hold the separator and line ends,
// and a doubled quote inside it is one quote.
static int ReadSeparatedField(GString* buffer, gchar separator) {
  g_string_truncate(buffer, 0);
  if (!in->status) return 2;
  const gchar* p = in->data + in->pos;
  while (*p == ' ' || *p == '\t') ++p;
  gboolean quoted = *p == '"';
  if (quoted) ++p;
  gsize kept = 0;  // the length without trailing blanks
  int result;
  for (;; ++p) {
    gchar c = *p;
    if (c == 0) {
      result = 0;
      break;
    }
    if (quoted && c == '"') {
      if (p[1] != '"') {
        quoted = FALSE;
        continue;
      }
      ++p;
    } else if (!quoted && (c == '\n' || c == separator)) {
      result = c == '\n' ? 8 : 4;
      break;
    }
    if (c == '\n') ++in->line;
    if (c == '\r') continue;
    if (IsInBlank(c))
      c = ' ';
    else if (c == '<' || c == '>')
      c = '_';
    if (c == '&')
      g_string_append_len(buffer, "and", 3);
    else
      g_string_append_c(buffer, c);
    if (c != ' ' || quoted) kept = buffer->len;
  }
  g_string_truncate(buffer, kept);
  in->pos = static_cast<gsize>(p - in->data);
  if (result == 0) {
    in->status = 0;
    in->ch = 0;
    return 0;
  }
  in->pos++;
  if (result == 8) ++in->line;
  in->ch = in->data[in->pos];
  return result;
}

static int ReadTableField(GString* buffer, gchar separator) {
  return separator == '\t' ? ReadStringUntil(in, buffer, '\t') : ReadSeparatedField(buffer, separator);
}

// The fields of the next row into row, read through field.
static void ReadTableRow(GString* field, gchar separator, std::vector<std::string>& row) {
  row.clear();
  int status;
  do {
    status = ReadTableField(field, separator);
    if (status == 2) break;
    row.emplace_back(field->str, field->len);
  } while (status == 4);
}

// The name of a row: matched, and listed at once when it matches nothing.
static void MatchRowName() {
  if (!termName || term) return;
  term = FindTableTerm(termName->str);
  if (!term) unReadList = NameOnList(termName->str, unReadList);
}

static void EndRow() {
  MatchRowName();
  if (termName && ValidPair(addLon, addLat) && !badCoordinate) {
    if (term)
      StoreNamedRecord(TRUE);
    else
      ReportUnread(termName->str);
  } else if (termName) {
    rowsNotRead++;
  }
  badCoordinate = FALSE;
  ReleaseTermName();
  term = nullptr;
  FreeNames(FALSE);
  addLon = addLat = kNoCoord;
}

// --- Presence-absence site tables ---
//
// One row per site with its longitude and latitude, one column per species:
// a cell with a number above 0 is a record of that species at that site.

// Header texts of a site's coordinates, folded to lower case.
// The rank of a header as a site's longitude or latitude, 0 the surest; -1
// for none. A table with "x", "y" and "longitude", "latitude" is read at the
// geographic pair.
static int SiteLongitudeRank(const gchar* folded) {
  if (WordIsOneOf(folded, {"longitude", "decimallongitude", "x_wgs84", "long_wgs84", "lon_wgs84"})) return 0;
  if (WordIsOneOf(folded, {"lon", "long", "lng"})) return 1;
  if (WordIsOneOf(folded, {"x", "xcoord", "x_coord"})) return 2;
  return -1;
}

static int SiteLatitudeRank(const gchar* folded) {
  if (WordIsOneOf(folded, {"latitude", "decimallatitude", "y_wgs84", "lat_wgs84"})) return 0;
  if (WordIsOneOf(folded, {"lat"})) return 1;
  if (WordIsOneOf(folded, {"y", "ycoord", "y_coord"})) return 2;
  return -1;
}

// Columns that name or number a site rather than a species.
static bool IsSiteLabel(const gchar* folded) {
  return !*folded || WordIsOneOf(folded, {"id", "site", "sites", "site_id", "siteid", "plot", "plots", "plot_id",
                                          "numplots", "cell", "cells", "cell_id", "fid", "objectid", "row",
                                          "rowname", "rownames", "x.1", "name", "locality"});
}

// A field without the quotes a spreadsheet or R put around it.
static void Unquote(GString* field) {
  if (field->len >= 2 && field->str[0] == '"' && field->str[field->len - 1] == '"') {
    g_string_truncate(field, field->len - 1);
    g_string_erase(field, 0, 1);
  }
}

// A whole field as a number: "NA" and empty fields are missing (FALSE, *missing set).
static bool SiteNumber(GString* field, double* value, bool* missing) {
  Unquote(field);
  g_strstrip(field->str);
  field->len = strlen(field->str);
  *missing = field->len == 0 || strcmp(field->str, "NA") == 0;
  if (*missing) return false;
  CheckRealStr(field->str);
  gchar* end = nullptr;
  *value = g_ascii_strtod(field->str, &end);
  return end && end != field->str && *end == 0 && std::isfinite(*value);
}

struct SiteColumn {
  std::string header;
  bool numeric = true;  // every value a number (or missing)
  bool label = false;   // names or numbers the site
  Term* term = nullptr;
  bool matched = false;  // term looked up
};

// What a header with coordinates but no species column gave, for the column report.
static GString* siteReport = nullptr;

// Reads the rows of a site table whose header is columns; the stream is on
// its first row. Refuses (0, with the message shown) coordinates that are not
// degrees; -1 (nothing shown) when no column is a species.
static int FeedSiteTable(std::vector<SiteColumn>& columns, int lonColumn, int latColumn, gchar separator) {
  GString* field = GetTempParserString();
  const gsize startPos = in->pos;
  const gint32 startLine = in->line;
  const gint16 startStatus = in->status;
  const gchar startCh = in->ch;
  // First pass: which columns hold numbers only, whether rows carry a row
  // name the header lacks (R's write.table), and the coordinates' range.
  int shift = 0;
  double minLon = G_MAXDOUBLE, maxLon = -G_MAXDOUBLE, minLat = G_MAXDOUBLE, maxLat = -G_MAXDOUBLE;
  bool firstRow = true;
  std::vector<std::string> row;
  while (in->status) {
    ReadTableRow(field, separator, row);
    if (row.empty() || (row.size() == 1 && row[0].empty())) continue;
    if (firstRow && row.size() == columns.size() + 1) shift = 1;
    firstRow = false;
    for (gsize c = 0; c < columns.size() && c + shift < row.size(); c++) {
      g_string_assign(field, row[c + shift].c_str());
      double value = 0.0;
      bool missing = false;
      const bool number = SiteNumber(field, &value, &missing);
      if (!number && !missing) columns[c].numeric = false;
      if (!number) continue;
      if (static_cast<int>(c) == lonColumn) {
        minLon = MIN(minLon, value);
        maxLon = MAX(maxLon, value);
      } else if (static_cast<int>(c) == latColumn) {
        minLat = MIN(minLat, value);
        maxLat = MAX(maxLat, value);
      }
    }
  }
  in->pos = startPos;
  in->line = startLine;
  in->status = startStatus;
  in->ch = startCh;
  const std::string& lonName = columns[lonColumn].header;
  const std::string& latName = columns[latColumn].header;
  if (minLon < -kMaxLon || maxLon > kMaxLon || minLat < -kMaxLat || maxLat > kMaxLat) {
    g_free(errorMessage);
    errorMessage = g_strdup_printf(
        "File %s: the columns \"%s\" and \"%s\" hold %g to %g and %g to %g, which are not degrees (longitude "
        "within ±180, latitude within ±90)\nA table in metres or another projection is not read: give its "
        "sites in longitude and latitude (WGS84)",
        in->name, lonName.c_str(), latName.c_str(), minLon, maxLon, minLat, maxLat);
    OnError();
    return 0;
  }
  std::vector<int> species;
  std::vector<std::string> leftOut;
  for (gsize c = 0; c < columns.size(); c++) {
    if (static_cast<int>(c) == lonColumn || static_cast<int>(c) == latColumn) continue;
    if (columns[c].label || !columns[c].numeric)
      leftOut.push_back(columns[c].header);
    else
      species.push_back(static_cast<int>(c));
  }
  if (species.empty()) {
    g_string_append_printf(siteReport,
                           "\nAs a presence-absence table: longitude \"%s\" and latitude \"%s\", but no column of "
                           "species (numbers, above 0 for presence)",
                           lonName.c_str(), latName.c_str());
    return -1;
  }
  g_string_append_printf(feedNotes, "\nRead as a presence-absence table: sites at \"%s\" (longitude) and \"%s\" "
                                    "(latitude), %ld species columns",
                         lonName.c_str(), latName.c_str(), static_cast<long>(species.size()));
  if (shift) leftOut.insert(leftOut.begin(), "(row names)");
  if (!leftOut.empty()) {
    g_string_append(feedNotes, "\nColumns left out:");
    for (gsize i = 0; i < leftOut.size(); i++)
      g_string_append_printf(feedNotes, "%s\"%s\"", i ? ", " : " ", leftOut[i].c_str());
  }
  StartNuFeed();
  while (in->status) {
    UpdateProgress();
    ReadTableRow(field, separator, row);
    if (row.size() < static_cast<gsize>(MAX(lonColumn, latColumn) + 1 + shift)) continue;
    double lon = 0.0, lat = 0.0;
    bool missing = false;
    g_string_assign(field, row[lonColumn + shift].c_str());
    if (!SiteNumber(field, &lon, &missing)) continue;
    g_string_assign(field, row[latColumn + shift].c_str());
    if (!SiteNumber(field, &lat, &missing)) continue;
    for (int c : species) {
      if (static_cast<gsize>(c + shift) >= row.size()) break;
      g_string_assign(field, row[c + shift].c_str());
      double value = 0.0;
      if (!SiteNumber(field, &value, &missing) || value <= 0.0) continue;
      SiteColumn& column = columns[c];
      SetTermName(column.header.c_str());
      if (!column.matched) {
        column.term = FindTableTerm(column.header.c_str());
        column.matched = true;
      }
      term = column.term;
      addLon = lon;
      addLat = lat;
      if (term)
        StoreNamedRecord(FALSE);
      else
        ReportUnread(termName->str);
    }
    term = nullptr;
    ReleaseTermName();
    addLon = addLat = kNoCoord;
  }
  return 1;
}

// A header with coordinates and no taxon name: the columns of a site table,
// or FALSE when it has no longitude and latitude to tell.
// *tied is set, with the message in the column report, when two columns of
// the same best rank look like the longitude (or the latitude).
static bool SiteColumns(GPtrArray* found, std::vector<SiteColumn>& columns, int* lonColumn, int* latColumn,
                        bool* tied) {
  *lonColumn = *latColumn = -1;
  *tied = false;
  int lonRank = 3, latRank = 3;
  std::vector<int> lonRanks, latRanks;
  for (guint i = 0; i < found->len; i++) {
    SiteColumn column;
    GString* text = g_string_new(static_cast<const gchar*>(found->pdata[i]));
    Unquote(text);
    column.header = text->str;
    g_string_free(text, TRUE);
    gchar* folded = g_ascii_strdown(column.header.c_str(), -1);
    const int lon = SiteLongitudeRank(folded), lat = SiteLatitudeRank(folded);
    lonRanks.push_back(lon);
    latRanks.push_back(lat);
    if (lon >= 0 && lon < lonRank) lonRank = lon, *lonColumn = static_cast<int>(i);
    if (lat >= 0 && lat < latRank) latRank = lat, *latColumn = static_cast<int>(i);
    // Coordinates other than the pair taken are no species either.
    column.label = IsSiteLabel(folded) || lon >= 0 || lat >= 0;
    g_free(folded);
    columns.push_back(column);
  }
  for (int which = 0; which < 2 && !*tied; which++) {
    const std::vector<int>& ranks = which ? latRanks : lonRanks;
    const int best = which ? latRank : lonRank;
    const int chosen = which ? *latColumn : *lonColumn;
    for (gsize i = 0; i < ranks.size(); i++) {
      if (chosen < 0 || static_cast<int>(i) == chosen || ranks[i] != best) continue;
      g_string_append_printf(columnReport,
                             "\n\nFile %s: the columns \"%s\" and \"%s\" both look like the %s; the table "
                             "cannot be read until one is renamed",
                             in->name, columns[chosen].header.c_str(), columns[i].header.c_str(),
                             which ? "latitude" : "longitude");
      *tied = true;
      break;
    }
  }
  return *lonColumn >= 0 && *latColumn >= 0;
}

static int FeedTABTable() {
  const gchar separator = TableSeparator();
  // Header: the column of each known field and rank.
  int columnOf[COL_COUNT][kRanks];
  for (auto& ranks : columnOf)
    for (int& c : ranks) c = -1;
  GString* field = GetTempParserString();
  GPtrArray* found = g_ptr_array_new_with_free_func(g_free);
  int status;
  readingMode = 0;
  do {
    status = ReadTableField(field, separator);
    if (status != 4 && status != 8) break;
    const gchar* text = g_strstrip(field->str);
    const Header* header = HeaderOf(text);
    if (header) columnOf[header->column][header->rank] = static_cast<int>(found->len);
    g_ptr_array_add(found, g_strdup(text));
  } while (status == 4);
  const int columns = static_cast<int>(found->len);
  int bestColumn[COL_COUNT];
  for (int c = 0; c < COL_COUNT; c++) {
    bestColumn[c] = -1;
    for (int r = kRanks - 1; r >= 0; r--)
      if (columnOf[c][r] >= 0) bestColumn[c] = columnOf[c][r];
  }
  if (status == 8 && bestColumn[COL_NAME] < 0) {
    std::vector<SiteColumn> columns;
    int lonColumn, latColumn;
    bool tied = false;
    if (SiteColumns(found, columns, &lonColumn, &latColumn, &tied) && tied) {
      g_ptr_array_free(found, TRUE);
      g_free(errorMessage);
      errorMessage = g_strdup_printf("Unknown file format\nFile: %s", in->name);
      OnError();
      return 0;
    }
    if (lonColumn >= 0 && latColumn >= 0) {
      const int read = FeedSiteTable(columns, lonColumn, latColumn, separator);
      if (read >= 0) {
        g_ptr_array_free(found, TRUE);
        return read;
      }
    }
  }
  if (status != 8 || bestColumn[COL_NAME] < 0 || bestColumn[COL_LATITUDE] < 0 || bestColumn[COL_LONGITUDE] < 0) {
    if (bestColumn[COL_NAME] < 0 || bestColumn[COL_LATITUDE] < 0 || bestColumn[COL_LONGITUDE] < 0)
      ReportMissingColumns(in->name, bestColumn, found, separator);
    g_string_append(columnReport, siteReport->str);
    g_ptr_array_free(found, TRUE);
    g_free(errorMessage);
    errorMessage = g_strdup_printf("Unknown file format\nFile: %s", in->name);
    OnError();
    return 0;
  }
  g_ptr_array_free(found, TRUE);
  // What each column gives: a field and its rank, or nothing (-1).
  int* fieldOf = g_new(int, columns);
  int* rankOf = g_new(int, columns);
  for (int i = 0; i < columns; i++) fieldOf[i] = -1;
  for (int c = 0; c < COL_COUNT; c++)
    for (int r = 0; r < kRanks; r++) {
      int column = columnOf[c][r];
      if (column < 0 || (!FallsBackByRow(c) && column != bestColumn[c])) continue;
      fieldOf[column] = c;
      rankOf[column] = r;
    }
  StartNuFeed();
  int result = 1;
  int rowRank[COL_COUNT];  // the rank each field of the row came from
  while (in->status && result) {
    if (!UpdateProgress()) {
      result = OnFeedError();
      break;
    }
    long line = in->line;
    for (int& r : rowRank) r = kRanks;
    for (int column = 0;; column++) {
      status = ReadTableField(field, separator);
      if (status == 2 || (status == 0 && column == 0 && field->len == 0)) break;
      // The text ended inside a row that lacks columns: it may be cut short.
      if (status == 0 && column < columns - 1) {
        MatchRowName();
        FreeNames(FALSE);
        result = FeedError(g_strdup_printf("Unexpected End of File\nLast row not read\nFile: %s, line: %ld",
                                           in->name, line));
        break;
      }
      const gchar* text = field->str;
      const int known = column < columns ? fieldOf[column] : -1;
      if (*text && known >= 0 && rankOf[column] <= rowRank[known]) {
        rowRank[known] = rankOf[column];
        if (known == COL_NAME) {
          SetTermName(text);
        } else if (known == COL_LATITUDE || known == COL_LONGITUDE) {
          // "-10,25" from a spreadsheet set to a decimal comma is -10.25, not -10.
          CheckRealStr(field->str);
          double value = kNoCoord;
          const int number = ReadWholeReal(text, &value);
          if (!number) {
            MatchRowName();
            result = FeedError(g_strdup_printf("Expecting real value\nFile: %s, line: %ld, column: %ld", in->name,
                                               line, static_cast<long>(column)));
            break;
          }
          // A number followed by more ("10°30'S", "60.2W", "0x10") would
          // be read as another place: the row is left out and counted.
          if (number == 1) badCoordinate = TRUE;
          if (known == COL_LATITUDE)
            addLat = value;
          else
            addLon = value;
        } else {
          gchar** pending = FieldOfColumn(known);
          g_free(*pending);
          *pending = g_strdup(text);
        }
      }
      if (status != 4) break;
    }
    // A last row without its line end is read too when it has all its columns.
    if (result) EndRow();
  }
  g_free(fieldOf);
  g_free(rankOf);
  return result;
}

int FeedFile(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr, 0);
  g_return_val_if_fail(progress != nullptr, 0);
  if (!in) in = CreateInStream();
  if (!columnReport) columnReport = g_string_new(nullptr);
  g_string_truncate(columnReport, 0);
  if (!feedNotes) feedNotes = g_string_new(nullptr);
  g_string_truncate(feedNotes, 0);
  if (!siteReport) siteReport = g_string_new(nullptr);
  g_string_truncate(siteReport, 0);
  readingMode = 1;
  rowsNotRead = 0;
  badCoordinate = FALSE;
  if (!SetInStreamToFile(in, path)) return 0;
  progBar = progress;
  progBar->total = static_cast<gint32>(in->size);
  progBar->done = 0;
  term = nullptr;
  actGeo = nullptr;
  g_free(summary.firstNames);
  g_free(summary.unfeedPath);
  g_free(summary.unmatchPath);
  summary = FeedSummary();
  StartTermIndex();
  fedTerms = g_hash_table_new(g_direct_hash, g_direct_equal);
  int result;
  if (IsXMLFile(in)) {
    StartParser(&xmlParser, in, GetTempParserString(), FeedOpen, BasicEnd, BasicError);
    result = ReadXMLFile(&xmlParser);
    ClearParser(&xmlParser);
  } else if (!ConvertInStreamToUTF8(in)) {
    result = 0;
  } else {
    // Plain text is read as UTF-8, converted from Windows-1252 when it is not.
    progBar->total = static_cast<gint32>(in->size);
    result = IsXYDFile() ? FeedXYDFile() : FeedTABTable();
  }
  readingMode = 1;
  if (result) FinishUnRead();
  // After a failure the side files are written already, or no feed began.
  CleanNameList(unReadList);
  unReadList = nullptr;
  if (outBuffer) g_string_free(outBuffer, TRUE);
  outBuffer = nullptr;
  ReleaseTermName();
  FreeNames(FALSE);
  summary.termsFed = static_cast<int>(g_hash_table_size(fedTerms));
  if (ambiguous && ambiguous->len) {
    g_string_append(feedNotes, "\nNames left unmatched, as their abbreviated genus fits several terminals:");
    g_string_append(feedNotes, ambiguous->str);
    g_string_truncate(ambiguous, 0);
  }
  if (ambiguousNames) g_hash_table_remove_all(ambiguousNames);
  EndTermIndex();
  term = nullptr;
  actGeo = nullptr;
  ResetInStream(in);
  if (textStream) ResetInStream(textStream);
  return result;
}

const FeedSummary* GetFeedSummary() { return &summary; }

const gchar* GetFeedNotes() { return feedNotes && feedNotes->len ? feedNotes->str : nullptr; }

const gchar* GetFeedColumnReport() { return columnReport && columnReport->len ? columnReport->str : nullptr; }
