// The results file reader: each reconstruction element becomes a stored
// reconstruction, rebuilt from its tree's OR reconstruction by marking the
// listed nodes. The writer is output/results.cpp; the data reader parser.cpp.
#include <cstring>

#include "analysis/search.h"
#include "core/biogeo.h"
#include "core/memory.h"
#include "input/in.h"
#include "input/inxml.h"
#include "input/parser.h"
#include "input/xmlread.h"
#include "output/out.h"

static InStream* in = nullptr;
static XMLParser xmlParser;
static Progress* progBar = nullptr;

static Tree* nuTree = nullptr;
static GPtrArray* recArray = nullptr;  // the reconstruction being built
static GList* recLink = nullptr;       // its element in nuTree's buffer
static guint16 validFile = 0;          // 1 once the results root was seen
static int duplicates = 0;
static int partialsLeftOut = 0;  // partial eliminations read with partial removal off
static GPtrArray* provenance = nullptr;  // "name: text" lines for the log
static GString* block = nullptr;         // the provenance element being read

int GetNumDuplicateResults() { return duplicates; }
int GetNumPartialsLeftOut() { return partialsLeftOut; }

const GPtrArray* GetResultsProvenance() { return provenance && provenance->len ? provenance : nullptr; }

static gint16 Fatal(const gchar* message) { return ComposeError(in, message, nullptr, TagLine(in)); }

static void FinishNFRFile() {
  recArray = nullptr;
  recLink = nullptr;
  nuTree = nullptr;
  validFile = 0;
}

// A reconstruction element cut short by an error is left out: its marks are
// only those read before the error.
static void DropOpenReconstruction() {
  if (!nuTree || !recLink) return;
  nuTree->recList = g_list_remove_link(nuTree->recList, recLink);
  DestroySingleRec(recArray);
  g_list_free_1(recLink);
  nuTree->numRecs--;
  if (nuTree->actRec == recLink) nuTree->actRec = nullptr;
  SetRec(nuTree->orRec);
}

static gint16 OnNFRError() {
  ShowFormatError(in);
  DropOpenReconstruction();
  FinishNFRFile();
  return 0;
}

// Reads the element's text into the work string; FALSE when there is none.
static gboolean ReadText() {
  gboolean ended;
  return (ReadElementText(&xmlParser, &ended) & XML_TEXT) != 0;
}

// The element's text as one whole number: an id followed by more ("3x")
// would name another tree or node.
static gboolean TextNumber(int* value) { return ReadWholeInt(xmlParser.token->str, value) == 2; }

static void StartReconstruction(Tree* tree) {
  // Every reconstruction starts from the OR one, whatever is shown.
  SetRec(tree->orRec);
  recArray = CreateRecArrayCopy(tree->orRec);
  recLink = InsertListElement(g_list_last(tree->recList), recArray);
  if (!tree->recList) tree->recList = recLink;
  tree->numRecs++;
  SetRec(recArray);
}

static void EndReconstruction();

// Store taken by reconstructions since the last memory check, roughly.
static guint64 storedBytes = 0;

static gint16 ReadTreeId(const gchar* parent) {
  if (!parent) return Fatal("\nUnexpected '<treeID>' token\nFile %s, line %ld\n");
  if (strcmp(parent, "reconstruction") != 0) return IgnoreOpenTag(&xmlParser);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  if (!ReadText()) {
    ShowBadText(in, "treeID", xmlParser.token->str);
    return 1;
  }
  int id = 0;
  if (!TextNumber(&id)) {
    ShowBadText(in, "treeID", xmlParser.token->str);
    return 1;
  }
  // A second tree id (or a reconstruction inside another) ends the
  // reconstruction begun: each copy is checked against the buffer once.
  EndReconstruction();
  recArray = nullptr;
  recLink = nullptr;
  nuTree = GetTreeFromID(id);
  // Without a grid a tree has no OR reconstruction to start from.
  if (nuTree && !nuTree->orRec) nuTree = nullptr;
  if (nuTree) {
    StartReconstruction(nuTree);
    // A few bytes of text make a reconstruction of a whole tree: ask for
    // memory every so many of them.
    storedBytes += static_cast<guint64>(nuTree->nodes->len) * 32;
    if (storedBytes >= kMemoryReserve / 2) {
      storedBytes = 0;
      if (!MemoryLeftFor(kMemoryReserve)) return NotEnoughMemory(in);
    }
  }
  return 1;
}

static gint16 ReadNodeId(const gchar* parent) {
  if (!parent) return Fatal("\nUnexpected '<nodeID>' token\nFile %s, line %ld\n");
  gboolean removal = strcmp(parent, "distroelimination") == 0;
  if (!removal && strcmp(parent, "partialelimination") != 0) return IgnoreOpenTag(&xmlParser);
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  if (!ReadText()) {
    ShowBadText(in, "nodeID", xmlParser.token->str);
    return 1;
  }
  int id = 0;
  Node* node = nullptr;
  if (TextNumber(&id) && recArray) node = GetNodeFromID(nuTree, id);
  if (!node) {
    ShowBadText(in, "nodeID", xmlParser.token->str);
    return 1;
  }
  if (removal)
    SetNodeAsRemoved(node->gnode);
  else if (!(::params.removalFlags & REMOVAL_PARTIAL))
    partialsLeftOut++;  // said in the log: the user chooses to switch it on
  else
    SetNodeAsPartialRemov(node->gnode);
  return 1;
}

// A child of the provenance element: kept as "name: text".
static gint16 ReadProvenance(const gchar* tag) {
  int params = SkipTagParams(&xmlParser);
  if (params != 1) return params ? 1 : 0;
  if (!ReadText()) return in->status ? 1 : 0;
  if (!provenance) provenance = g_ptr_array_new_with_free_func(g_free);
  g_ptr_array_add(provenance, g_strdup_printf("%s: %s", tag, xmlParser.token->str));
  if (!block) block = g_string_sized_new(256);
  // The text was decoded: it is written again as XML.
  g_string_append_printf(block, "\n\t<%s>", tag);
  AppendQuoted(block, xmlParser.token->str, QUOTE_XML);
  g_string_append_printf(block, "</%s>", tag);
  return 1;
}

static gint16 OpenNFRTag() {
  if (!UpdateReadProgress(progBar, in)) return 0;
  const gchar* tag = static_cast<const gchar*>(xmlParser.tokenStack->data);
  const gchar* parent = GetPrevToken(&xmlParser);
  if (strcmp(tag, "nefresults") == 0) {
    validFile = 1;
    // A results element inside a reconstruction: that reconstruction ends here.
    EndReconstruction();
    recArray = nullptr;
    recLink = nullptr;
    nuTree = nullptr;
    g_free(xmlParser.rootTag);
    xmlParser.rootTag = g_strdup(tag);
    return IgnoreOpenTag(&xmlParser);
  }
  if (!validFile) return Fatal("\nUnknown file format\nFile %s, line %ld\n");
  if (strcmp(tag, "treeid") == 0) return ReadTreeId(parent);
  if (strcmp(tag, "nodeid") == 0) return ReadNodeId(parent);
  if (parent && strcmp(parent, "provenance") == 0) return ReadProvenance(tag);
  return IgnoreOpenTag(&xmlParser);
}

// A reconstruction equal to one already stored is left out, as the search's
// buffer leaves it out: reading a file twice, or the files of several runs
// that found the same reconstruction, adds each one once.
static void EndReconstruction() {
  if (!nuTree || !recLink) return;
  nuTree->recList = g_list_remove_link(nuTree->recList, recLink);
  if (CompareRec(recArray, nuTree->recList)) {
    DestroySingleRec(recArray);
    g_list_free_1(recLink);
    nuTree->numRecs--;
    duplicates++;
    SetRec(nuTree->orRec);
  } else {
    nuTree->recList = g_list_concat(nuTree->recList, recLink);
  }
}

static gint16 EndNFRTag() {
  if (strcmp(xmlParser.token->str, "provenance") == 0 && block) {
    // Saved again, these results say where they came from.
    AddProvenance(block->str);
    g_string_truncate(block, 0);
  }
  if (strcmp(xmlParser.token->str, "reconstruction") == 0) {
    EndReconstruction();
    recArray = nullptr;
    recLink = nullptr;
    nuTree = nullptr;
  }
  return 1;
}

int ReadResults(const gchar* path, Progress* progress) {
  g_return_val_if_fail(path != nullptr, 0);
  g_return_val_if_fail(progress != nullptr, 0);
  if (!in) in = CreateInStream();
  readingMode = 1;
  duplicates = 0;
  partialsLeftOut = 0;
  storedBytes = 0;
  if (provenance) g_ptr_array_set_size(provenance, 0);
  if (!LoadXMLFile(in, path)) return 0;
  progBar = progress;
  progBar->total = static_cast<gint32>(in->size);
  progBar->done = 0;
  FinishNFRFile();
  BeginProvenance(TRUE);
  if (block) g_string_truncate(block, 0);
  StartParser(&xmlParser, in, GetTempParserString(), OpenNFRTag, EndNFRTag, OnNFRError);
  int result = ReadXMLFile(&xmlParser);
  // An element named like the root, closed inside a reconstruction, ends the
  // read there: the reconstruction left open is cut short as in a truncated file.
  if (result && recLink) result = OnNFRError();
  if (result) FinishNFRFile();
  ResetInStream(in);
  ResetInStream(GetCmdLineStream());
  ClearParser(&xmlParser);
  return result;
}
