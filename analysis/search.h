// The vicariance analysis: reconstruction cost, heuristic search, annealing,
// refinement and fusion, consensus and Bremer support.
#pragma once

#include <glib.h>

#include "core/biogeo.h"

// Candidate list shared by the search functions of one tree.
extern GPtrArray* tmpNodeArray;

// --- Cost (cost.cpp) ---
constexpr int OPT_FULL = 2;
constexpr int OPT_INCREMENTAL = 3;
double OptimizeNode(GNode* gnode, int mode);
void OptimizeAll(GPtrArray* reconstruction);
double IncrementalDownPass(GNode* gnode);
void MeasureOverlap(Recons* entry);
void MakeOptimization(int mode);

// --- Bremer support and consensus (consensus.cpp) ---
void SetDefaultBremer(GPtrArray* reconstruction);
void SetBremer(GPtrArray* reconstruction);
void UpdateBremer(GNode* gnode, double cost);
void MakeConsensus();
void UpdateRecCounts(GPtrArray* reconstruction);

// --- Parameter page (params.cpp) ---
// The texts and checks of the parameter page; the texts are owned (g_free).
struct ParamPage {
  gchar* removalCost;
  gchar* overlap;  // percent
  gchar* partialCost;
  gchar* maxTime;
  gchar* maxTimeLag;
  gchar* lagCost;
  gboolean fractionalCost, partialRemoval, useTime, fractionalTime;
};
// Rewrites every text from params in the page's own forms; the checks stay.
void ResetParamPageTexts(ParamPage* page);
// Takes the page into params with the page's checks, appends the parameter
// report to outLog and rewrites the texts it read; TRUE when a setting changed.
gboolean TakeParamPage(ParamPage* page);
// Frees the texts and sets them NULL.
void ClearParamPage(ParamPage* page);

// --- Search (search.cpp) ---
void SearchMain(Progress* progress);
double NodeRemoval(Tree* tree, GPtrArray* reconstruction, GPtrArray* candidates, int holdLimit,
                   GList** storeRef);
int AddReconstruction(GList** listRef, GPtrArray* reconstruction, int check, int copy);
double CheckReconstruction(GList* list, GPtrArray* reconstruction);
int CompareRec(GPtrArray* reconstruction, GList* list);
int AreRecsEqual(const Recons* first, const Recons* second);
int IsRemovalSecure(Node* node);
void SetNodeAsRemoved(GNode* gnode);
void SetNodeAsPartialRemov(GNode* gnode);
int ChangeNode(GNode* gnode);
void SetConstrains(int on);

// --- Annealing (anneal.cpp) ---
double BlindAnnealing(Tree* tree, GPtrArray* reconstruction, Progress* progress);
double GibbsAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      IntArray* intArray, Progress* progress);
double NixonAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      Progress* progress);

// --- Refinement and fusion (refine.cpp) ---
void RefineRecs(Progress* progress);
double FuseRecons(Tree* tree, Progress* progress);
