// The search, refine and filter commands without their windows: the dialogs'
// opening values, how their answers become params, and what runs around
// SearchMain and RefineRecs. The menu handlers and nef-batch both call these.
#include "commands/search.h"

#include <ctime>
#include <initializer_list>

#include "analysis/search.h"
#include "commands/barriers.h"
#include "core/biogeo.h"
#include "input/in.h"
#include "output/out.h"

// A whole number typed into an entry, or the fallback when it is not one.
static int EntryNumber(const gchar* text, int fallback) {
  int value = 0;
  SetCommandLine(text ? text : "");
  // A number is returned as typed, even when negative or zero; the range checks are left to the
  // callers.
  return GetCmdNumber(&value) ? value : fallback;
}

// The caller frees the text with g_free.
static gchar* WholeText(int value) { return g_strdup_printf("%ld", static_cast<long>(value)); }

SearchOpening GetSearchOpening() {
  SearchOpening opening = {};
  opening.iterations = WholeText(params.iterations);
  opening.hold = WholeText(params.hold);
  opening.sectorSize = WholeText(params.sectorSize);
  opening.generations = WholeText(params.generations);
  opening.acceptEquals = WholeText(params.acceptEquals);
  const guint16 flags = params.searchFlags;
  opening.page = (flags & SEARCH_PAGE) != 0;
  opening.flip = (flags & SEARCH_FLIP) != 0;
  opening.orConstrained = (params.removalFlags & REMOVAL_OR_CONSTRAINED) != 0;
  // The radios show one choice, so the order of the tests decides should several bits be set: a
  // starting sector wins over full sectors, and below, blind over Gibbs over Nixon.
  opening.sectors = (flags & SEARCH_START_SECTOR)  ? SECTORS_START
                     : (flags & SEARCH_FULL_SECTOR) ? SECTORS_FULL
                                                    : SECTORS_NONE;
  opening.annealing = (flags & SEARCH_BLIND)   ? ANNEAL_BLIND
                       : (flags & SEARCH_GIBBS) ? ANNEAL_GIBBS
                       : (flags & SEARCH_NIXON) ? ANNEAL_NIXON
                                                : ANNEAL_NONE;
  return opening;
}

void ClearSearchOpening(SearchOpening* opening) {
  g_return_if_fail(opening != nullptr);
  // The loop goes over the addresses of the fields, so the opening's own pointers become NULL and
  // a second call does no harm.
  for (gchar** text : {&opening->iterations, &opening->hold, &opening->sectorSize,
                       &opening->generations, &opening->acceptEquals}) {
    g_free(*text);
    *text = nullptr;
  }
}

// The opening has no keepActual, keepAll, evaluation or threads, so these stay zero here; zero
// threads means the classic search. A caller that wants others sets them afterwards.
SearchAnswers AnswersFromOpening(const SearchOpening& opening) {
  SearchAnswers answers = {};
  answers.iterations = opening.iterations;
  answers.hold = opening.hold;
  answers.sectorSize = opening.sectorSize;
  answers.generations = opening.generations;
  answers.acceptEquals = opening.acceptEquals;
  answers.page = opening.page;
  answers.flip = opening.flip;
  answers.orConstrained = opening.orConstrained;
  answers.sectors = opening.sectors;
  answers.annealing = opening.annealing;
  return answers;
}

RefineOpening GetRefineOpening() {
  RefineOpening opening = {};
  opening.maxHold = WholeText(params.refineHold);
  opening.page = (params.searchFlags & SEARCH_PAGE) != 0;
  opening.flip = (params.searchFlags & SEARCH_FLIP) != 0;
  opening.fuse = (params.searchFlags & SEARCH_FUSE) != 0;
  // The OR constraint is kept in removalFlags, not with the search bits, and is shared with the
  // search dialog.
  opening.orConstrained = (params.removalFlags & REMOVAL_OR_CONSTRAINED) != 0;
  return opening;
}

void ClearRefineOpening(RefineOpening* opening) {
  g_return_if_fail(opening != nullptr);
  g_free(opening->maxHold);
  opening->maxHold = nullptr;
}

RefineAnswers AnswersFromOpening(const RefineOpening& opening) {
  // The values are matched by position to RefineAnswers: fuse, page, flip, orConstrained.
  // Reordering those gbooleans there would swap them here without an error.
  return {opening.maxHold, opening.fuse, opening.page, opening.flip, opening.orConstrained, EVAL_FAST};
}

// The strategy both dialogs set: Page's heuristic or hill climbing (the other
// search bits cleared), flipping, and the OR constraint.
static void TakeStrategy(gboolean page, gboolean flip, gboolean orConstrained) {
  // An assignment, not an OR: sector, annealing and fuse bits of an earlier run end here, so
  // callers must add theirs after this call.
  params.searchFlags = page ? SEARCH_PAGE : SEARCH_HILL;
  if (flip) params.searchFlags |= SEARCH_FLIP;
  if (orConstrained)
    params.removalFlags |= REMOVAL_OR_CONSTRAINED;
  else
    params.removalFlags &= ~REMOVAL_OR_CONSTRAINED;
}

gboolean TakeSearchAnswers(const SearchAnswers& answers) {
  // The fallback 0 makes a text that is no number end in "no search is due" below.
  int iterations = EntryNumber(answers.iterations, 0);
  int hold = EntryNumber(answers.hold, 10);
  params.keepAll = answers.keepAll ? 1 : 0;
  // Must come before the sector and annealing bits are set, since it overwrites searchFlags.
  TakeStrategy(answers.page, answers.flip, answers.orConstrained);
  if (answers.sectors == SECTORS_START)
    params.searchFlags |= SEARCH_START_SECTOR;
  else if (answers.sectors == SECTORS_FULL)
    params.searchFlags |= SEARCH_FULL_SECTOR;
  // Sectors advance by their size: one below 1 would never end (or, negative,
  // size an array from a huge count), so it falls back like a non-number.
  params.sectorSize = EntryNumber(answers.sectorSize, 20);
  if (params.sectorSize < 1) params.sectorSize = 20;
  if (answers.annealing == ANNEAL_BLIND)
    params.searchFlags |= SEARCH_BLIND;
  else if (answers.annealing == ANNEAL_GIBBS)
    params.searchFlags |= SEARCH_GIBBS;
  else if (answers.annealing == ANNEAL_NIXON)
    params.searchFlags |= SEARCH_NIXON;
  params.generations = EntryNumber(answers.generations, 1000);
  int accept = EntryNumber(answers.acceptEquals, 10);
  // Any value other than EVAL_PLAIN selects the fast evaluation, so an answer left unset needs no
  // care.
  params.evaluation = answers.evaluation == EVAL_PLAIN ? EVAL_PLAIN : EVAL_FAST;
  // A negative count is taken as 0, the classic search.
  params.threads = answers.threads > 0 ? answers.threads : 0;

  // From here on nothing is stored without a positive iteration count. The strategy, sectors,
  // annealing, generations, evaluation and threads above have been taken even when this returns
  // FALSE.
  if (iterations <= 0) return FALSE;
  params.iterations = iterations;
  params.hold = hold > 0 ? hold : 10;
  // Two different fallbacks meet here: a text that is no number was read as 10 and stays 10, while
  // a number outside 1 to 100, such as 0 or 101, becomes 50.
  params.acceptEquals = accept >= 1 && accept <= 100 ? accept : 50;
  return TRUE;
}

void TakeRefineAnswers(const RefineAnswers& answers) {
  int hold = EntryNumber(answers.maxHold, 100);
  TakeStrategy(answers.page, answers.flip, answers.orConstrained);
  params.evaluation = answers.evaluation == EVAL_PLAIN ? EVAL_PLAIN : EVAL_FAST;
  // Added after TakeStrategy, which would clear it.
  if (answers.fuse) params.searchFlags |= SEARCH_FUSE;
  // A hold of 0 or less keeps the earlier refineHold; a text that is no number was read as 100 and
  // replaces it.
  if (hold > 0) params.refineHold = hold;
}

// Leaves the log without a final newline, so whatever is appended next begins with its own.
static void LogStrategy() {
  if (params.searchFlags & SEARCH_PAGE)
    g_string_append(outLog, "Using Page's heuristics");
  else if (params.searchFlags & SEARCH_HILL)
    g_string_append(outLog, "Using simple Hill climbing heuristic");
  g_string_append(outLog, (params.searchFlags & SEARCH_FLIP) ? "\nFlipping nodes" : "\nRemoving nodes");
}

// Every run gives the generator a seed of its own, before the results note
// their provenance, so that the run can be repeated from its log alone
// (nef-batch --search seed=N).
static guint32 SeedRun(gint64 seed) {
  // Any negative seed draws a new one, not just DRAW_SEED. Others are cut to 32 bits, which is why
  // a seed to repeat must not exceed G_MAXUINT32.
  const guint32 runSeed = seed >= 0 ? static_cast<guint32>(seed) : g_random_int();
  SeedRandom(runSeed);
  return runSeed;
}

// Runs the engine between the constraint marks and logs the time it took.
static void RunTimed(void (*engine)(Progress*), Progress* progress, guint32 seed) {
  g_string_append_printf(outLog, "\nRandom seed: %u", seed);
  progress->best = -1.0;
  time_t start = time(nullptr);
  // Any removal flag switches the constraints on, not just the OR one. They are switched off again
  // as soon as the engine returns.
  SetConstrains(params.removalFlags != 0 ? 1 : 0);
  engine(progress);
  SetConstrains(0);
  long s = static_cast<long>(time(nullptr) - start);
  // Whole seconds split into parts: 3725 s is logged as 1h:2m:5s.
  g_string_append_printf(outLog, "\n\nTime used on search: %ldh:%ldm:%lds", s / 3600, (s / 60) % 60,
                         s % 60);
  progress->running = 0;
  // The engine has changed the buffers, so the best scores are set anew for all trees.
  for (GList* t = trees; t; t = t->next) SetTreeBestScore(static_cast<Tree*>(t->data));
}

// The order matters: changed settings are evaluated first, then the seed is set and the provenance
// noted, then old results go, and the log header is written before the engine starts.
// TakeSearchAnswers must have filled params before.
void RunSearchCommand(gboolean settingsChanged, gboolean keepActual, Progress* progress, gint64 seed) {
  g_return_if_fail(progress != nullptr);
  if (settingsChanged) MakeOptimization(1);
  const guint32 runSeed = SeedRun(seed);
  NoteRunProvenance(keepActual);
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    // Nodes may point into a buffer entry or the consensus, so they are moved to the OR
    // reconstruction before either is freed.
    if (tree->orRec) SetRec(tree->orRec);
    if (!keepActual) {
      // The list, the current entry and the count are reset together; actRec would otherwise point
      // into the freed list.
      DestroyRecList(tree->recList);
      tree->recList = nullptr;
      tree->actRec = nullptr;
      tree->numRecs = 0;
    }
    // Freed even with keepActual, because a consensus of the old buffer would not match the new
    // results.
    if (tree->consensus) DestroySingleRec(tree->consensus);
    tree->consensus = nullptr;
  }
  RemoveAlloSets();
  // The totals are set before running is raised: one step per tree, and the iterations within it.
  progress->total = numTrees;
  progress->subTotal = params.iterations;
  progress->running = 1;

  const guint16 flags = params.searchFlags;
  g_string_append(outLog, "\n\n------ > Searching < ------\n\n");
  LogStrategy();
  if (flags & SEARCH_START_SECTOR)
    g_string_append_printf(outLog, "\nStarting with a sector of %ld nodes",
                           static_cast<long>(params.sectorSize));
  else if (flags & SEARCH_FULL_SECTOR)
    g_string_append_printf(outLog, "\nUsing sectors of %ld nodes", static_cast<long>(params.sectorSize));
  const long generations = params.generations;
  if (flags & SEARCH_BLIND)
    g_string_append_printf(outLog, "\nUsing blind annealing (%ld generations)", generations);
  else if (flags & SEARCH_GIBBS)
    g_string_append_printf(outLog, "\nUsing Gibbs annealing (%ld generations)", generations);
  else if (flags & SEARCH_NIXON)
    g_string_append_printf(outLog, "\nUsing Nixon's annealing (%ld generations)", generations);
  if (params.removalFlags & REMOVAL_OR_CONSTRAINED)
    g_string_append(outLog, "\nConstraining to OR reconstruction");
  g_string_append_printf(outLog, "\n%ld iterations per tree\nHolding %ld reconstructions per iteration",
                         static_cast<long>(params.iterations), static_cast<long>(params.hold));
  // The number of workers is left out: it does not change the result.
  if (params.threads > 0) g_string_append(outLog, "\nEach iteration seeded in turn from the random seed");
  RunTimed(SearchMain, progress, runSeed);
}

// Works on the stored reconstructions, so unlike a search it destroys no buffer; the provenance is
// noted as for a search that keeps its results.
void RunRefineCommand(gboolean settingsChanged, Progress* progress, gint64 seed) {
  g_return_if_fail(progress != nullptr);
  if (settingsChanged) MakeOptimization(1);
  const guint32 runSeed = SeedRun(seed);
  NoteRunProvenance(TRUE);
  RemoveAlloSets();
  progress->total = numTrees;
  progress->running = 1;
  g_string_append(outLog, "\n\n------ > Refining < ------\n\n");
  LogStrategy();
  if (params.removalFlags & REMOVAL_OR_CONSTRAINED)
    g_string_append(outLog, "\nConstraining to OR reconstruction");
  if (params.searchFlags & SEARCH_FUSE) g_string_append(outLog, "\nFusing reconstructions");
  RunTimed(RefineRecs, progress, runSeed);
}

gboolean RunFilterCommand(const gchar* extraCost) {
  double margin = -1.0;
  SetCommandLine(extraCost ? extraCost : "");
  // Refused before anything is logged or changed, so a bad entry leaves the results as they were.
  if (!GetCmdReal(&margin) || margin < 0.0) return FALSE;
  g_string_append(outLog, "\n\nResults filtered");
  // The OR reconstruction is shown afterwards; the shown buffer entry may be filtered away.
  for (GList* t = trees; t; t = t->next) static_cast<Tree*>(t->data)->actRec = nullptr;
  FilterRecs(margin);
  // Filtering may drop the entry the nodes point at, so the trees are put back on their OR
  // reconstruction.
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    if (tree->orRec) SetRec(tree->orRec);
  }
  return TRUE;
}

// The root stands for the whole tree: when its rec is entry 0 of the consensus array, the
// consensus is the current reconstruction and the nodes must be moved before it is freed.
void DropConsensus(Tree* tree) {
  g_return_if_fail(tree != nullptr);
  if (!tree->consensus) return;
  // Every node points at its entry of the active reconstruction: never leave
  // them on a freed one.
  if (tree->orRec && tree->root && tree->consensus->len > 0 &&
      static_cast<Node*>(tree->root->data)->rec == g_ptr_array_index(tree->consensus, 0))
    SetRec(tree->orRec);
  DestroySingleRec(tree->consensus);
  tree->consensus = nullptr;
}

void RunConsensusCommand() {
  RemoveAlloSets();
  // A tree showing its OR reconstruction or a buffer entry keeps it; DropConsensus changes the
  // current one just where it was the consensus.
  for (GList* t = trees; t; t = t->next) DropConsensus(static_cast<Tree*>(t->data));
}

// Unlike RunConsensusCommand, this moves a tree to its OR reconstruction whatever it was showing,
// and leaves the barriers alone.
void RunCleanConsensusCommand() {
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    if (tree->orRec) SetRec(tree->orRec);
    DropConsensus(tree);
  }
}

void RunCleanCommand() {
  RemoveAlloSets();
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    // The OR reconstruction first: the nodes may point into a buffer entry.
    if (tree->orRec) SetRec(tree->orRec);
    DestroyRecList(tree->recList);
    tree->recList = nullptr;
    tree->actRec = nullptr;
    tree->numRecs = 0;
    // Comes after SetRec above, so with an OR reconstruction present it finds the consensus no
    // longer current and simply frees it.
    DropConsensus(tree);
  }
  g_string_append(outLog, "\n\nResults destroyed, only OR reconstruction kept");
}

ShownRec ShowTreeReconstruction(Tree* tree, ShownRec wanted) {
  g_return_val_if_fail(tree != nullptr && tree->orRec != nullptr, SHOWN_OR);
  // With an empty buffer a wanted consensus also ends here. The return value can therefore differ
  // from wanted, and the caller should show what is returned.
  if (wanted == SHOWN_OR || !tree->recList) {
    tree->actRec = nullptr;
    SetRec(tree->orRec);
    return SHOWN_OR;
  }
  if (wanted == SHOWN_CONSENSUS) {
    // A NULL actRec means that no buffer entry is current, so going back to the buffer later
    // starts at its first entry.
    tree->actRec = nullptr;
    // Built on demand, then tested again so that SetRec is not given NULL.
    if (!tree->consensus) RunConsensusViewCommand();
    if (tree->consensus) SetRec(tree->consensus);
    return SHOWN_CONSENSUS;
  }
  // An entry already current is left as it is, with whatever was edited on it.
  if (!tree->actRec) {
    // actRec is the list element, not the reconstruction; the array for SetRec is its data.
    // StepBufferEntry relies on this to reach the neighbours.
    tree->actRec = tree->recList;
    SetRec(static_cast<GPtrArray*>(tree->actRec->data));
  }
  return SHOWN_BUFFER;
}

// The sign of step alone counts: -5 goes back one entry, and 0 goes forward like 1.
gboolean StepBufferEntry(Tree* tree, int step) {
  g_return_val_if_fail(tree != nullptr, FALSE);
  GList* next = !tree->actRec ? nullptr : step < 0 ? tree->actRec->prev : tree->actRec->next;
  // The ends do not wrap round, and a tree showing its OR reconstruction or consensus has no
  // current entry to step from.
  if (!next) return FALSE;
  tree->actRec = next;
  SetRec(static_cast<GPtrArray*>(next->data));
  return TRUE;
}
