// The vicariance analysis: reconstruction cost, heuristic search, annealing,
// refinement and fusion, consensus and Bremer support.
#pragma once

#include <glib.h>

#include <atomic>

#include "core/biogeo.h"

// Candidate list shared by the search functions of one tree; each search
// worker thread has its own.
extern thread_local GPtrArray* tmpNodeArray;

// --- Cost (cost.cpp) ---
constexpr int OPT_FULL = 2;
constexpr int OPT_INCREMENTAL = 3;
// Evaluates one node from its children's active entries; returns its cost.
double OptimizeNode(GNode* gnode, int mode);
// Sets the sister pair of a node with two children with data (lower id on
// the left) and its time lag.
void SetPair(const Node* node, Recons* entry, Node* first, Node* second);
// The pair's verdict from its measured overlap and time lag: a vicariance
// (with the time-lag mark when late) or not, counted in numVic/numNoVic.
void SetPairVerdict(const Node* node, Recons* entry);
// The node's cost from its entry's verdict (flags, counts, overlap, time lag)
// and the sum of its children's costs, added in OptimizeNode's order.
double NodeTerms(const Node* node, const Recons* entry, double childCosts);
// What a node takes of a child with data, its sets aside: the youngest age
// when the sets are united, and the child counted (the first two kept).
inline void TakeYoungest(Recons* entry, const Recons* child) {
  if (entry->youngest != kUnknownAge && child->youngest != kUnknownAge &&
      child->youngest < entry->youngest)
    entry->youngest = child->youngest;
}
inline void CountChildWithData(Recons* entry, Node* child, Node*& first, Node*& second) {
  entry->numChildrenWithData++;
  if (!first)
    first = child;
  else if (!second)
    second = child;
}
// Full evaluation of the active reconstruction, descendants before ancestors.
void OptimizeAll(GPtrArray* reconstruction);
// Re-evaluates gnode and its ancestors, feeds the Bremer values; returns the root cost.
double IncrementalDownPass(GNode* gnode);
// Overlap of the sister pair of an entry whose left and right are set.
void MeasureOverlap(Recons* entry);
// Builds (when missing) and evaluates every tree's OR and stored reconstructions.
void MakeOptimization(int mode);
// Lays the grid (LayGrid), then evaluates every tree (MakeOptimization).
void CreateGrid();

// --- Bremer support and consensus (consensus.cpp) ---
// Bremer values from a fully evaluated OR reconstruction.
void SetDefaultBremer(GPtrArray* reconstruction);
// Lowers Bremer values with a fully evaluated reconstruction.
void SetBremer(GPtrArray* reconstruction);
// Lowers Bremer values on the path from gnode and the tree's best/worst scores.
void UpdateBremer(GNode* gnode, double cost);
// Builds (or activates) every tree's consensus from its buffer.
void MakeConsensus();
// Recounts numVic and numNoVic bottom-up, cost 0.
void UpdateRecCounts(GPtrArray* reconstruction);
// The Bremer support a node shows against its tree's scores: "%.2f" of
// bremer - bestScore, or "?> %.2f" of the searched range when bremer lies
// beyond worstScore (no evaluation ever made the node non-vicariant); always
// with a decimal point. Caller frees with g_free.
gchar* NodeSupportText(const Tree* tree, const Node* node);

// --- Search (search.cpp) ---
#ifdef NEF_SEARCH_COUNTERS
// Trial moves and incremental passes NodeRemoval has run since start, the
// trials the fast mode evaluated again, the chain nodes it evaluated and
// those of them it evaluated from their counts alone, and the trials it
// answered from a candidate's place alone; only
// in builds for the benchmarks, so the search itself counts nothing. Per
// thread, so that search workers share no counter.
extern thread_local guint64 searchTrials, searchPasses, searchEvaluations, searchChainNodes,
    searchCountedNodes, searchHeldTrials;
#define NEF_SEARCH_COUNT(counter) ((counter)++)
#else
#define NEF_SEARCH_COUNT(counter) ((void)0)
#endif
// Whether cost lies within params.keepMargin above best, tested as the
// buffer tests a cost against its best (by the difference), so that the two
// agree where best + margin would round.
inline bool WithinKeepMargin(double cost, double best) { return cost - best <= params.keepMargin; }
// The strategy bits of flags switched to simple hill climbing (flipping kept).
constexpr guint16 HillClimbing(guint16 flags) {
  return static_cast<guint16>((flags & ~SEARCH_PAGE) | SEARCH_HILL);
}
// Searches every tree from its OR reconstruction, storing into its buffer; logs a report per tree.
// With params.threads above 0 the iterations run on that many workers (threads.cpp).
void SearchMain(Progress* progress);
// One iteration of SearchMain on tree: the working copy reset to the OR
// reconstruction and activated, the sectors, the local search or the
// annealing, storing into tree->recList; returns the iteration's cost. With
// keepAll the final working copy is stored whatever its cost, or, when kept
// is not NULL, handed back in *kept instead (caller frees with DestroySingleRec).
double SearchIteration(Tree* tree, GPtrArray* work, GPtrArray* sectorArray, IntArray* intArray,
                       Progress* progress, GPtrArray** kept);
// Local search on the active reconstruction over candidates, following the
// strategy bits of strategy (SEARCH_HILL, SEARCH_FLIP); stores into *storeRef
// unless NULL; returns its cost. With progress it ends early, between two
// candidates, once progress->running is cleared (pumping the GUI now and then
// on the main thread so that Stop is seen); the reconstruction is then the
// one the moves made so far, whole and evaluated.
double NodeRemoval(Tree* tree, GPtrArray* reconstruction, GPtrArray* candidates, int holdLimit,
                   GList** storeRef, guint16 strategy, Progress* progress = nullptr);
// The thread's searches neither fill in nor keep a local search's stores
// that cost more than params.keepMargin above *best: the caller's buffer
// would refuse them (its best only falls). NULL, the default, refuses none.
void SetRefusedAbove(const std::atomic<double>* best);
// The bound on a buffer's memory. A search or refinement whose buffer
// would take more stops (as Stop does), keeping what it stored, and says so
// when the tree is done. bytes 0 sets the default, a quarter of the
// physical memory, for the buffer of each tree.
void SetStoreLimit(gsize bytes);
gsize GetStoreLimit();
// The memory a stored reconstruction holds: its entries and their cell sets.
gsize RecBytes(const GPtrArray* reconstruction);
// After a store into a buffer of count reconstructions like sample: the
// count goes to progress->stored (not on a worker), and a buffer past the
// bound, counted copies times (0: as SetWorkerStoreCopies says), clears
// progress->running. TRUE when past the bound.
bool CheckStoreBound(gsize count, const GPtrArray* sample, Progress* progress, int copies = 0);
// A search worker's buffers are counted copies times over (the copies of
// the buffer all workers hold); 0 for a thread that is no worker.
void SetWorkerStoreCopies(int copies);
// Once per tree: whether a store passed the bound since the last call,
// which then logs and reports it; tree is the tree searched.
bool ReportStoreBound(const Tree* tree, long index);
// Offers a reconstruction to a buffer (a copy, or itself when copy is 0); 1 when stored.
int AddReconstruction(GList** listRef, GPtrArray* reconstruction, int check, int copy);
// The reconstruction's cost minus the list's best; -1.0 for an empty list.
double CheckReconstruction(GList* list, GPtrArray* reconstruction);
// 1 when the list holds a reconstruction equal to this one.
int CompareRec(GPtrArray* reconstruction, GList* list);
// 1 when two entries of one node say the same.
int AreRecsEqual(const Recons* first, const Recons* second);
// 1 when the node's distribution may be removed in the active reconstruction.
int IsRemovalSecure(Node* node);
// Removes the node's distribution and re-evaluates up to the root.
void SetNodeAsRemoved(GNode* gnode);
// With partial removal on, makes the node its parent's partial child and re-evaluates.
void SetNodeAsPartialRemov(GNode* gnode);
// Steps the node to its next removal state; 1 when something changed.
int ChangeNode(GNode* gnode);
// Marks (on = 1) or clears the nodes that are vicariances in their OR reconstruction.
void SetConstrains(int on);

// --- Iterations on worker threads (threads.cpp) ---
// The iterations of one tree on params.threads workers, each on its own clone
// of the tree, from its own seed (drawn in iteration order from GLib's global
// generator) and its own copy of the buffer as it was before. The finished
// iterations are offered to tree->recList in iteration order, as far as the
// first one a stop cut short; best, hits and storedBefore are carried on as
// SearchMain does, and the Bremer values and scores take the lowest (highest)
// of what the iterations found, so the result is the same for any number of
// workers. The calling thread pumps the GUI while it waits. Returns the
// number of iterations offered.
int SearchIterationsOnWorkers(Tree* tree, Progress* progress, double& best, long& hits,
                              long& storedBefore);

// --- Fast trial evaluation (trial.cpp) ---
// Scratch room of the fast trials of one local search; free with DestroyTrialScratch.
struct TrialScratch;
TrialScratch* CreateTrialScratch();
void DestroyTrialScratch(TrialScratch* scratch);
// Root cost of the active reconstruction with gnode's entry given flags and
// its parent's partialChild set, as IncrementalDownPass would find it, with
// the same Bremer feed; the reconstruction itself is left as it was. kind
// (0 to 2) tells the moves of one node apart for the kept evaluations;
// place is the candidate's, or -1 when the candidates have none.
double TrialMoveCost(TrialScratch* scratch, GNode* gnode, int kind, guint16 flags,
                     Node* partialChild, int place = -1);
// The Bremer feed of the pass that takes gnode's trials back.
void RestoreTrialFeed(TrialScratch* scratch, GNode* gnode);
// Puts the move in place with IncrementalDownPass and returns the root cost;
// the kept evaluations that read a node it changed are not used again.
double ApplyTrialMove(TrialScratch* scratch, GNode* gnode, guint16 flags, Node* partialChild);

// A local search over every node of the tree: each candidate gets a place
// (written to places, in the candidates' order), and a candidate whose
// trials still hold since NoteTrials is tried from its place alone.
void IndexTrialCandidates(TrialScratch* scratch, GPtrArray* candidates, int* places);
// While the list of its trials stands (no move changed its entry or its
// parent's since NoteTrials): the number of kinds of move to try (0: none),
// which ones, whether their order is drawn at each visit, and whether the
// trials also hold (held); -1 otherwise.
int ListedTrials(TrialScratch* scratch, int place, int kinds[2], bool* drawn, bool* held);
// While listed: the candidate's node, its flags and its parent's partial child.
Node* ListedState(TrialScratch* scratch, int place, guint16* flags, Node** partialChild);
// Visits, from the i-th of places on, the held candidates whose every trial
// costs more than a move may, or no less than the live cost once a move was
// chosen (chosen): their draws, scores and restores. Returns where the first
// other candidate is, or end.
guint VisitQuickHeld(TrialScratch* scratch, const int* places, guint i, guint end, bool chosen);
// Asks the processor to fetch what the trials of the candidate at place read
// first: the heads of its kept trials (chains false), then the kept chains
// their evaluations start again from (chains true, once the heads are near).
// A hint: changes nothing.
void PrefetchTrials(TrialScratch* scratch, int place, bool chains);
// TrialMoveCost and RestoreTrialFeed for a candidate whose trials hold.
double HeldTrialCost(TrialScratch* scratch, int place, int kind);
void RestoreHeldFeed(TrialScratch* scratch, int place);
// The restore feeds of the round are given at its end: before a move, and
// when the local search ends.
void FinishTrialRound(TrialScratch* scratch);
// The last round's feeds, and the Bremer values the rounds lowered: when the
// local search ends.
void FinishTrials(TrialScratch* scratch);
// After a candidate's trials and their restore: the kinds of move it had.
void NoteTrials(TrialScratch* scratch, int place, GNode* gnode, int numKinds, const int* kinds,
                bool drawn);

// --- Checked evaluation (check.cpp) ---
// With params.evaluation EVAL_CHECK (or EVAL_FAST in a build with
// NEF_CHECK_EVALUATION), what a fast local search over reconstruction on tree
// checks against the plain pass; NULL otherwise, and every call below does
// nothing with NULL. Stops the program (g_error) when the reconstruction is
// not evaluated. Free with DestroyEvaluationCheck.
struct EvaluationCheck;
EvaluationCheck* CreateEvaluationCheck(Tree* tree, GPtrArray* reconstruction);
void DestroyEvaluationCheck(EvaluationCheck* check);
// A trial the fast search evaluated to fastCost (move 0 undo, 1 remove,
// 2 partial, as flags and partialChild give it): stops when the plain pass differs.
void CheckTrial(EvaluationCheck* check, GNode* gnode, int move, guint16 flags, Node* partialChild,
                double fastCost, double best);
// A trial the fast search passed over as no move: stops when it was one.
void CheckSkippedTrial(EvaluationCheck* check, GNode* gnode, int move, guint16 flags,
                       Node* partialChild, double best, bool chosen);
// The pass that takes a candidate's trials back, as the plain search makes it.
void CheckRestore(EvaluationCheck* check, GNode* gnode);
// The move put in place at cost, whose trial cost trialCost: stops when they differ.
void CheckApplied(EvaluationCheck* check, GNode* gnode, int move, double trialCost, double cost);
// The end of the local search: stops when the Bremer values or scores differ.
void CheckFinish(EvaluationCheck* check);

// --- Annealing (anneal.cpp) ---
// Chance out of 1000 that an annealing keeps a move changing the cost by delta.
int AcceptanceWeight(double delta, int gibbs);
// Each annealing returns the lowest cost it stored, or twice its starting cost when it stored none.
double BlindAnnealing(Tree* tree, GPtrArray* reconstruction, Progress* progress);
double GibbsAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      IntArray* intArray, Progress* progress);
double NixonAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      Progress* progress);

// --- Refinement and fusion (refine.cpp) ---
// Refines (or fuses) every tree's stored reconstructions; logs a report per refined tree.
void RefineRecs(Progress* progress);
// Fuses pairs of the tree's stored reconstructions; returns the lowest cost found.
double FuseRecons(Tree* tree, Progress* progress);
