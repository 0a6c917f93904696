// The "_Search" menu's commands without their windows: the search and refine
// dialogs' opening values from params and their answers back into params,
// what runs around SearchMain and RefineRecs, and the filter. The menu
// handlers and nef-batch both call these; the engine is analysis/search.h.
#pragma once

#include <glib.h>

#include "core/progress.h"

struct Tree;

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
  int sectors;     // SECTORS_*
  int annealing;   // ANNEAL_*
  int evaluation;  // EVAL_* (the dialog leaves EVAL_FAST)
  int threads;     // workers for the iterations; 0: the classic search on this thread
};

// The refine dialog's answers: the hold text as typed (borrowed) and button states.
struct RefineAnswers {
  const gchar* maxHold;
  gboolean fuse, page, flip, orConstrained;
  int evaluation;  // EVAL_*
};

// What the search dialog opens with. The texts are owned: ClearSearchOpening frees them.
struct SearchOpening {
  gchar* iterations;
  gchar* hold;
  gchar* sectorSize;
  gchar* generations;
  gchar* acceptEquals;
  gboolean page, flip, orConstrained;  // both keep checks open unchecked
  int sectors;                         // SECTORS_*
  int annealing;                       // ANNEAL_*
};

// What the refine dialog opens with. maxHold is owned: ClearRefineOpening frees it.
struct RefineOpening {
  gchar* maxHold;
  gboolean fuse, page, flip, orConstrained;
};

// --- search.cpp ---
// The search dialog's opening values from params: numbers as "%ld", checks and radios from the flags.
// Caller frees with ClearSearchOpening.
SearchOpening GetSearchOpening();
// Frees the opening's texts and sets them NULL.
void ClearSearchOpening(SearchOpening* opening);
// The answers of a dialog accepted unchanged; the texts are borrowed from opening.
SearchAnswers AnswersFromOpening(const SearchOpening& opening);
// The refine dialog's opening values from params.
// Caller frees with ClearRefineOpening.
RefineOpening GetRefineOpening();
// Frees the opening's text and sets it NULL.
void ClearRefineOpening(RefineOpening* opening);
// The answers of a dialog accepted unchanged; the text is borrowed from opening.
RefineAnswers AnswersFromOpening(const RefineOpening& opening);
// Takes the search answers into params with the dialog's fallbacks, the evaluation and the
// workers included; TRUE when a search is due.
gboolean TakeSearchAnswers(const SearchAnswers& answers);
// Takes the refine answers into params with the dialog's fallbacks.
void TakeRefineAnswers(const RefineAnswers& answers);
// A run's seed: DRAW_SEED, or one from 0 to G_MAXUINT32 to repeat a logged run.
constexpr gint64 DRAW_SEED = -1;
// The search command after its dialog: re-evaluation, buffers, log header
// with the seed the generator is given, SearchMain, time line.
void RunSearchCommand(gboolean settingsChanged, gboolean keepActual, Progress* progress,
                      gint64 seed = DRAW_SEED);
// The refine command after its dialog: re-evaluation, log header with the
// seed, RefineRecs, time line.
void RunRefineCommand(gboolean settingsChanged, Progress* progress, gint64 seed = DRAW_SEED);
// "_Filter...": an extra cost of 0 or more (text parsed as a real) filters every buffer; TRUE when done.
gboolean RunFilterCommand(const gchar* extraCost);
// Frees the tree's consensus (if any), making the OR reconstruction current
// first when the consensus was.
void DropConsensus(Tree* tree);
// "_Consensus": drops every barrier and consensus, so that showing the
// consensus reconstruction builds it again.
void RunConsensusCommand();
// "Clean consens_us" after its question: drops every consensus and makes
// each tree's OR reconstruction current.
void RunCleanConsensusCommand();
// "Clea_n" after its question: drops every barrier, buffer and consensus;
// only the OR reconstructions stay, current. Logs it.
void RunCleanCommand();

// Which of a tree's reconstructions the navigator shows.
enum ShownRec { SHOWN_OR, SHOWN_BUFFER, SHOWN_CONSENSUS };
// Makes the wanted reconstruction the tree's current one: the OR one; the
// buffer's current entry, as it is (its first when none is); the consensus (built,
// with its report, when missing). Without stored reconstructions the OR one
// is shown instead. Returns what is shown.
ShownRec ShowTreeReconstruction(Tree* tree, ShownRec wanted);
// Steps the buffer's current entry back (step < 0) or forward and makes it
// current; FALSE, and nothing changed, at the buffer's end or when no entry is current.
gboolean StepBufferEntry(Tree* tree, int step);
