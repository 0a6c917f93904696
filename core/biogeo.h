// The global store: trees, nodes, terminals, records, reconstructions and the
// analysis settings, with the seam through which the engine reaches the GUI.
// Bit fields and arrays are in bitfield.h and array.h, list walking in link.h.
#pragma once

#include <glib.h>

#include "core/array.h"
#include "core/bitfield.h"
#include "core/link.h"
#include "core/progress.h"
#include "core/worker.h"

// Sentinels shared by the whole engine.
constexpr int kUnknownAge = 50000;      // node age not given
constexpr int kDefaultFill = 30000;     // node fill: the grid's fill applies
constexpr double kOrPenalty = 10000.0;  // OR-constrained node that lost its vicariance

// Recons.flags
constexpr guint16 REC_VICARIANCE = 1;
constexpr guint16 REC_REMOVED = 2;
constexpr guint16 REC_TIME_LAG = 4;

// Params.costFlags
constexpr guint16 COST_FRACTIONAL = 1;
constexpr guint16 COST_USE_TIME = 2;
constexpr guint16 COST_FRACTIONAL_TIME = 4;

// Params.removalFlags
constexpr guint16 REMOVAL_PARTIAL = 1;
constexpr guint16 REMOVAL_OR_CONSTRAINED = 2;

// Params.searchFlags
constexpr guint16 SEARCH_PAGE = 0x1;
constexpr guint16 SEARCH_HILL = 0x2;
constexpr guint16 SEARCH_START_SECTOR = 0x4;
constexpr guint16 SEARCH_FULL_SECTOR = 0x8;
constexpr guint16 SEARCH_BLIND = 0x10;
constexpr guint16 SEARCH_GIBBS = 0x20;
constexpr guint16 SEARCH_FLIP = 0x40;
constexpr guint16 SEARCH_NIXON = 0x80;
constexpr guint16 SEARCH_FUSE = 0x100;

// Params.evaluation: how the local search evaluates its trial moves. Both
// give the same results; plain is the full pass kept to check the fast one,
// and check runs the fast one with every trial evaluated plainly too,
// stopping the program at the first difference.
constexpr int EVAL_FAST = 0;
constexpr int EVAL_PLAIN = 1;
constexpr int EVAL_CHECK = 2;

// gridMode
constexpr guint16 GRID_MOORE = 1;
constexpr guint16 GRID_VON_NEUMANN = 2;

struct Tree;
struct Node;
struct Term;
struct GeoRef;
struct Recons;
struct AlloSet;

struct Params {
  double nonVicCost;
  double removalCost;
  double partialRemovalCost;
  double timeLagCost;
  double maxOverlap;  // a fraction: the panel's percent / 100
  double keepMargin;
  int maxTimeLag;
  int maxTime;
  int timeSpan;  // kept equal to maxTime - maxTimeLag
  guint16 costFlags;
  guint16 removalFlags;
  int hold;
  int refineHold;
  guint16 searchFlags;
  guint16 keepAll;
  int iterations;
  int sectorSize;
  int generations;
  int acceptEquals;
  int evaluation;  // EVAL_*
  // Search workers: 0 runs the iterations one after the other on the calling
  // thread, drawing from GLib's global generator; N >= 1 runs them on N
  // threads, each iteration from a seed of its own (the same result for any N).
  int threads;
};

struct Tree {
  gchar* name;
  int id;
  GNode* root;
  GList* link;
  GPtrArray* nodes;      // every GNode in reading order; owns none
  GPtrArray* orRec;      // OR reconstruction (array of Recons*)
  GPtrArray* consensus;  // or NULL
  GList* recList;        // buffer of reconstructions (GPtrArray*)
  GList* actRec;         // element of recList shown, NULL = none
  int numRecs;
  int numSupported;
  int age;  // kUnknownAge = unknown
  int viewWidth, viewHeight;
  double bestScore;
  double worstScore;
  // Some node ids were made up by the reader (phyloXML, KML, nodes without an
  // id): they differ on every read, so results saved over them cannot be read
  // back over a new read of the same file.
  gboolean madeUpIds;
};

struct Node {
  gchar* name;
  GNode* gnode;
  Term* term;
  Tree* tree;
  int age;
  int id;
  Recons* rec;  // entry in the active reconstruction
  double bremer;
  AlloSet* alloSet;
  int numTermsWithGeo;
  int fill;
  guint16 orConstrained;
  int numTerms;
  int height;
  int depth;
  int chronoPos;
  int raggedCol;
  int alignedCol;
  int row;
  int firstRow;
  int lastRow;
  int screenX, screenY, screenFirstY, screenLastY;
  gpointer label;  // PangoLayout made by the tree view; released through g_object_unref
};

struct Term {
  gchar* name;  // one of synonyms, not owned
  GNode* node;
  GList* link;      // own element in spp
  GList* firstGeo;  // first record in geoRefs, NULL = none
  GList* synonyms;  // owned strings, sorted, unique
  int numGeo;
  BitField* cells;  // NULL without a grid
};

struct GeoRef {
  gchar* name;  // points into the terminal's synonyms, or NULL
  double lat;
  double lon;
  GList* link;
  int cell;
  double inclination;
  double azimuth;
  GList* termLink;
  int mapX, mapY;
  gchar* collection;
  gchar* collector;
  gchar* catalogCode;
  gchar* url;
  gchar* reference;
  gchar* identifiedBy;
  gchar* collectionDate;
};

struct Recons {
  Node* node;
  BitField* filled;
  BitField* obs;
  Node* left;
  Node* right;
  Node* partialChild;
  guint16 flags;
  int numVic;
  int numRemoved;
  int numNoVic;
  double cost;
  int numFilled;
  int numObs;
  int numChildrenWithData;
  double overlap;
  int timeLag;
  int youngest;
  GList* triangles;  // Delaunay triangles of the barrier drawing
};

// --- The store (biogeo.cpp) ---
extern GList* trees;
extern GList* lastTree;
extern int numTrees;
extern GList* spp;
extern GList* lastSpp;
extern int numSpp;
extern GList* geoRefs;
extern GList* lastGeoRef;
extern int numGeoRefs;
extern double maxAzimuth, minAzimuth, maxInclination, minInclination;
extern double worldStart;
extern Params params;
extern GString* outLog;
extern gchar* errorMessage;
extern gpointer mainWindow, treeViewWindow, mapWindow;  // GtkWidget* in the GUI
extern GList* activeTree;
extern GNode* activeNode;
extern double actualGridSize;
extern int actualFill;
extern guint16 gridMode;
extern double gridStartX, gridStartY;
extern int numCols, numRows, numCells;
// readingMode (reader options) lives with the input stream, input/in.h.
// The seed last given to the random generator (results files record it).
extern guint32 randomSeed;

// Sets every global of the store and every params field to its empty value.
void StartBioGeo();
// Frees the whole store (reconstructions, trees, terminals, records), then StartBioGeo.
void DestroyBioGeo();
// Seeds GLib's random generator and keeps the seed in randomSeed.
void SeedRandom(guint32 seed);

// --- Adding to the store (biogeo.cpp): the only code that moves the heads
// and last companions of trees, spp and geoRefs ---
// Links tree behind lastTree, sets its link and counts it in numTrees.
void AppendTree(Tree* tree);
// The terminals first..last, linked behind lastSpp with InsertListElement,
// become the end of spp; numSpp grows by count. Until then they can be freed
// with DestroyTermList(first) without touching the store.
void CommitTerms(GList* first, GList* last, int count);
// The same for records linked behind lastGeoRef with CreateGeoRef.
void CommitGeoRefs(GList* first, GList* last, int count);

// --- The seam to the GUI: declared here, defined by app/ or by core/headless.cpp ---
// Shows errorMessage (never as a format), then frees it and sets it NULL.
void OnError();
// Drains pending GUI events; the headless build does nothing.
void UpdateOnCalculus();

// --- Trees and nodes (biogeo.cpp) ---
// New tree, caller frees with DestroyTree.
Tree* CreateTree(gboolean bare, int id);
// Frees nodes array, every Node and GNode, the name and the record.
void DestroyTree(Tree* tree);
// Borrowed, or NULL.
Tree* GetTreeFromID(int id);
// New GNode carrying a new Node, linked under parent behind prevSibling.
GNode* CreateNode(Tree* tree, GNode* parent, GNode* prevSibling, int id);
// Borrowed Node, or NULL.
Node* GetNodeFromID(Tree* tree, int id);
// Frees every node's alloSet (DestroyAlloSet) and sets it NULL.
void RemoveAlloSets();
// Layout rows and columns; every firstRow must be -1 on entry.
void PrepareTree(Tree* tree);
// Reorders children of every tree: 1 up, 2 down, 3 mixed, 4 by id.
void SortNodes(int mode);
// Sets and propagates an age; 1 taken, 0 refused.
int SetNodeAge(GNode* gnode, int age, int force);

// --- Terminals and records (biogeo.cpp) ---
// New empty terminal of a terminal node; the reader links it into spp.
Term* CreateTerminal(GNode* gnode);
// Detaches list from its predecessor and frees every terminal from it on.
void DestroyTermList(GList* list);
// Terminal named name, else one with it as a synonym; borrowed, or NULL.
Term* GetTermFromName(const gchar* name);
// Returns the stored copy (owned by the terminal).
gchar* AddSynonim(Term* term, const gchar* name);
// New record linked behind after; returns its element.
GList* CreateGeoRef(GList* after, GList* termLink, double lon, double lat);
// Adds a record to a terminal node, keeping its records contiguous; borrowed.
GeoRef* AddGeoRef(double lon, double lat, GNode* gnode);
// Removes and frees one record.
void DeleteGeoRef(GeoRef* geo);
// Detaches list from its predecessor and frees every record from it on.
void DestroyGeoList(GList* list);
// Widens the store's extent to the record.
void UpdateLimits(GeoRef* geo);
// Terminals with at least one record.
int GetNumTermsWithGeo();
// Keeps numTermsWithGeo on the path to the root after a record count changed.
void UpdateWithData(Term* term);
// Sets fill of node and of every node below it.
void PutFillValue(GNode* node, int value);

// --- Reconstruction store (recons.cpp) ---
// Entry i of a reconstruction (the root's is 0); borrowed.
inline Recons* RecEntry(GPtrArray* reconstruction, guint i) {
  return static_cast<Recons*>(g_ptr_array_index(reconstruction, i));
}
// The cost of a reconstruction: its root entry's.
inline double RootCost(GPtrArray* reconstruction) { return RecEntry(reconstruction, 0)->cost; }
// New entry with two empty bit fields; freed with its reconstruction.
Recons* CreateRecons(Node* node);
// Bytes of one entry with its two sets, at the size bit fields have now.
gsize RecEntryBytes();
// Activates a reconstruction: every entry's node.rec points at it.
void SetRec(GPtrArray* reconstruction);
// Copies every field but triangles (dst gets none); bit fields by contents.
void CopyRec(Recons* dst, const Recons* src);
// New entry equal to src but without triangles.
Recons* DuplicateRecons(const Recons* src);
// New reconstruction; caller frees with DestroySingleRec.
GPtrArray* CreateRecArrayCopy(GPtrArray* reconstruction);
// Fills every empty slot of the copies (each as long as reconstruction) with a
// copy of reconstruction's entry there.
void FillRecArrayCopies(GPtrArray* reconstruction, GPtrArray* const* copies, guint numCopies);
// New copy of base with the entries of gnode's subtree from other; free with DestroySingleRec.
GPtrArray* CreateRecArrayCopyOnNode(GPtrArray* base, GPtrArray* other, GNode* gnode);
// Copies src into dst's existing entries.
void CopyRecArray(GPtrArray* dst, GPtrArray* src);
// Frees a reconstruction (empty slots allowed); nodes pointing at it lose their active entry.
void DestroySingleRec(GPtrArray* reconstruction);
// Frees every reconstruction of a buffer and the list.
void DestroyRecList(GList* list);
// Frees every tree's OR, buffer and consensus reconstructions.
void DestroyRecs();
// Appends a copy of the shown (or OR) reconstruction to the buffer; returns its element.
GList* CopyActRec(Tree* tree);
// Lowest root cost of a non-empty buffer.
double GetBestScore(GList* list);
// bestScore = the lower of the OR cost and the buffer's best.
void SetTreeBestScore(Tree* tree);
// Drops reconstructions above best + margin (all when worse than orCost + margin); returns the best.
double FilterRecList(GList** listRef, double orCost, double margin);
// Filters every tree's buffer and reports per tree to outLog.
void FilterRecs(double margin);
