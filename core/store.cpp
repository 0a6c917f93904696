// The globals of the store and their reset. Trees, terminals and records are
// created and destroyed in biogeo.cpp, reconstructions in recons.cpp.
#include "core/biogeo.h"

// Each list has its last element stored beside it. The helpers in link.cpp do not update these, so
// code that changes the end of a list must.
GList* trees;
GList* lastTree;
int numTrees;
GList* spp;
GList* lastSpp;
int numSpp;
GList* geoRefs;
GList* lastGeoRef;
int numGeoRefs;
double maxAzimuth, minAzimuth, maxInclination, minInclination;
double worldStart = -180.0;
Params params;
GString* outLog;
// The headless OnError takes this text over, sets the pointer to NULL and later releases it with
// g_free, so the text must come from GLib's allocator.
gchar* errorMessage;
gpointer mainWindow, treeViewWindow, mapWindow;
GList* activeTree;
GNode* activeNode;
double actualGridSize = 2.0;
int actualFill = 1;
guint16 gridMode = GRID_VON_NEUMANN;
double gridStartX, gridStartY;
int numCols, numRows, numCells;
// Not part of the data: closing the data keeps it.
guint32 randomSeed;

// Seeds GLib's global generator. Threads given their own through SetThreadRandom do not draw from
// it in RandomIntRange.
void SeedRandom(guint32 seed) {
  randomSeed = seed;
  g_random_set_seed(seed);
}

// Drops the list pointers without freeing anything, so a filled store has to go through
// DestroyBioGeo.
void StartBioGeo() {
  trees = lastTree = nullptr;
  numTrees = 0;
  spp = lastSpp = nullptr;
  numSpp = 0;
  geoRefs = lastGeoRef = nullptr;
  numGeoRefs = 0;
  // Each maximum starts below its minimum, which marks an empty range: a first azimuth of 40 is
  // above -1 and below 361, so it can become both.
  maxAzimuth = -1.0;
  minAzimuth = 361.0;
  maxInclination = -1.0;
  minInclination = 181.0;
  worldStart = -180.0;

  params.nonVicCost = 1.0;
  params.removalCost = 1.0;
  params.partialRemovalCost = 1.0;
  params.timeLagCost = 0.0;
  params.maxOverlap = 0.0;
  params.keepMargin = 0.0;
  params.maxTimeLag = 0;
  params.maxTime = 0;
  params.timeSpan = 0;
  params.costFlags = 0;
  params.removalFlags = 0;
  params.hold = 10;
  params.refineHold = 100;
  params.searchFlags = SEARCH_PAGE | SEARCH_START_SECTOR | SEARCH_FLIP;  // 0x45
  params.keepAll = 0;
  params.iterations = 100;
  params.sectorSize = 20;
  params.generations = 1000;
  params.acceptEquals = 0;
  params.evaluation = EVAL_FAST;
  params.threads = 0;
}

void DestroyBioGeo() {
  if (trees) {
    // Reconstructions go first, because freeing them reads the nodes that DestroyTree is about to
    // take away.
    DestroyRecs();
    for (GList* l = trees; l; l = l->next) DestroyTree(static_cast<Tree*>(l->data));
    g_list_free(trees);
  }
  if (spp) DestroyTermList(spp);
  if (geoRefs) DestroyGeoList(geoRefs);
  activeTree = nullptr;
  activeNode = nullptr;
  StartBioGeo();
}
