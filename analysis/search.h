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
// Trial moves and incremental passes NodeRemoval has run since start (for benchmarks).
extern guint64 searchTrials, searchPasses;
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
// Chance out of 1000 that an annealing keeps a move changing the cost by delta.
int AcceptanceWeight(double delta, int gibbs);
double BlindAnnealing(Tree* tree, GPtrArray* reconstruction, Progress* progress);
double GibbsAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      IntArray* intArray, Progress* progress);
double NixonAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      Progress* progress);

// --- Refinement and fusion (refine.cpp) ---
void RefineRecs(Progress* progress);
double FuseRecons(Tree* tree, Progress* progress);

// --- Search and refine commands (search_command.cpp), shared by the menus and nef-batch ---
constexpr int SECTORS_NONE = 0, SECTORS_START = 1, SECTORS_FULL = 2;
constexpr int ANNEAL_NONE = 0, ANNEAL_BLIND = 1, ANNEAL_GIBBS = 2, ANNEAL_NIXON = 3;

// The search dialog's answers: entry texts as typed (borrowed) and button states.
struct SearchAnswers {
  const gchar* iterations;
  const gchar* hold;
  const gchar* sectorSize;
  const gchar* generations;
  const gchar* acceptEquals;
  gboolean keepActual, keepAll, page, orConstrained, flip;
  int sectors;    // SECTORS_*
  int annealing;  // ANNEAL_*
};

// The refine dialog's answers: the hold text as typed (borrowed) and button states.
struct RefineAnswers {
  const gchar* maxHold;
  gboolean fuse, page, flip, orConstrained;
};

// Takes the search answers into params with the dialog's fallbacks; TRUE when a search is due.
gboolean TakeSearchAnswers(const SearchAnswers& answers);
// Takes the refine answers into params with the dialog's fallbacks.
void TakeRefineAnswers(const RefineAnswers& answers);
// The search command after its dialog: re-evaluation, buffers, log header, SearchMain, time line.
void RunSearchCommand(gboolean settingsChanged, gboolean keepActual, Progress* progress);
// The refine command after its dialog: re-evaluation, log header, RefineRecs, time line.
void RunRefineCommand(gboolean settingsChanged, Progress* progress);
// "_Filter...": an extra cost of 0 or more (text parsed as a real) filters every buffer; TRUE when done.
gboolean RunFilterCommand(const gchar* extraCost);
