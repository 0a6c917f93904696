// nef-batch actions: search and refinement. SETTINGS mirror the dialogs one for
// one; what is not given takes the value the dialog would open with.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "analysis/search.h"
#include "commands/search.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "tools/batch/batch.h"

static gboolean showProgress = FALSE;

// The progress line printer: a second thread that only reads batchProgress's
// atomic counters once a second, so the engine itself needs no hook. Its
// lock is the standard library's, which ThreadSanitizer sees (GLib's
// futex-based GMutex looks like none to it).
struct ProgressPrinter {
  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  gboolean iterations = FALSE;  // the search has iterations; refinement only trees
};

static void PrintProgress(ProgressPrinter* printer) {
  std::unique_lock<std::mutex> hold(printer->lock);
  while (!printer->stop) {
    if (printer->wake.wait_for(hold, std::chrono::seconds(1), [printer] { return printer->stop; }))
      break;
    int total = batchProgress.total;
    int tree = batchProgress.done < total ? batchProgress.done + 1 : total;
    if (printer->iterations)
      fprintf(stderr, "Progress: tree %d of %d, iteration %d of %d, %d stored\n", tree, total,
              batchProgress.subDone + 1, static_cast<int>(batchProgress.subTotal),
              static_cast<int>(batchProgress.stored));
    else
      fprintf(stderr, "Progress: tree %d of %d, %d stored\n", tree, total,
              static_cast<int>(batchProgress.stored));
  }
}

static void StartProgress(ProgressPrinter& printer, gboolean iterations) {
  if (!showProgress) return;
  printer.iterations = iterations;
  // Without a thread of its own (a process limit) the run goes on unprinted.
  try {
    printer.thread = std::thread(PrintProgress, &printer);
  } catch (const std::system_error& e) {
    fprintf(stderr, "nef-batch: --progress: no thread for the progress lines (%s)\n", e.what());
  }
}

static void StopProgress(ProgressPrinter& printer) {
  if (!printer.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(printer.lock);
    printer.stop = true;
  }
  printer.wake.notify_one();
  printer.thread.join();
}

// One NAME or NAME=VALUE item of SETTINGS, handed to the family's table.
struct Setting {
  const char* name;
  const char* value;  // NULL when the item has no "="
};

static gboolean Listed(const char* name, const char* const* names) {
  for (; *names; names++)
    if (strcmp(name, *names) == 0) return TRUE;
  return FALSE;
}

// Walks the comma-separated items; FALSE (reported) at the first bad one.
// valued and flags list the family's names, to say what was wrong.
static gboolean ForEachSetting(const char* option, const char* arg,
                               gboolean (*take)(const Setting&, gpointer), gpointer data,
                               const char* const* valued, const char* const* flags) {
  if (!arg) return TRUE;
  gchar** items = g_strsplit(arg, ",", -1);
  gboolean ok = TRUE;
  for (gchar** item = items; ok && *item; item++) {
    if (!**item) continue;
    gchar* equals = strchr(*item, '=');
    if (equals) *equals = '\0';
    Setting setting = {*item, equals ? equals + 1 : nullptr};
    if (take(setting, data)) continue;
    if (setting.value && Listed(setting.name, valued))
      ok = BatchFail(option, "bad value for %s: %s", setting.name, setting.value);
    else if (setting.value && Listed(setting.name, flags))
      ok = BatchFail(option, "setting %s takes no value", setting.name);
    else if (!setting.value && Listed(setting.name, valued))
      ok = BatchFail(option, "setting %s needs a value (%s=...)", setting.name, setting.name);
    else
      ok = BatchFail(option, "unknown setting: %s", setting.name);
  }
  g_strfreev(items);
  return ok;
}

static const char* const kSearchValued[] = {"iterations", "hold", "sector-size", "generations",
                                            "accept-equals", "sectors", "anneal", "seed",
                                            "evaluation", "threads", nullptr};
static const char* const kSearchFlags[] = {"page", "hill", "flip", "no-flip", "or-constrained",
                                           "keep-actual", "keep-all", nullptr};
static const char* const kRefineValued[] = {"hold", "seed", "evaluation", nullptr};
static const char* const kRefineFlags[] = {"page", "hill", "flip", "no-flip", "or-constrained",
                                           "simple", "fuse", nullptr};

// Entry texts: the typed value, or what the dialog shows from params.
struct SearchSettings {
  SearchAnswers answers;
  gchar* texts[5];
  gint64 seed;     // DRAW_SEED unless seed=N was given
  int evaluation;  // EVAL_*; fast unless plain is asked for
  int threads;     // 0: the classic search on this thread
};

// More workers than this is a typo, not a machine.
constexpr int kMaxSearchThreads = 1024;

// seed=N of either action: the run's log names the seed it ran from.
static gboolean TakeSeed(const Setting& s, gint64& seed) {
  guint32 value;
  if (!s.value || strcmp(s.name, "seed") != 0 || !BatchSeed(s.value, value)) return FALSE;
  seed = value;
  return TRUE;
}

static gboolean IsFlag(const Setting& s, const char* name) {
  return s.value == nullptr && strcmp(s.name, name) == 0;
}

// evaluation=fast|plain|check: how trial moves are evaluated (the same results).
static gboolean TakeEvaluation(const Setting& s, int& evaluation) {
  if (strcmp(s.value, "fast") == 0) evaluation = EVAL_FAST;
  else if (strcmp(s.value, "plain") == 0) evaluation = EVAL_PLAIN;
  else if (strcmp(s.value, "check") == 0) evaluation = EVAL_CHECK;
  else return FALSE;
  return TRUE;
}

static gboolean TakeSearchSetting(const Setting& s, gpointer data) {
  SearchSettings* settings = static_cast<SearchSettings*>(data);
  SearchAnswers& a = settings->answers;
  // The dialog's entries with what nef-batch takes: the dialog falls back to
  // a default outside these, nef-batch refuses. Generations below 1 would
  // anneal nothing.
  static const struct {
    const char* name;
    int min, max;
  } kEntries[5] = {{"iterations", 1, G_MAXINT},
                   {"hold", 1, G_MAXINT},
                   {"sector-size", 1, G_MAXINT},
                   {"generations", 1, G_MAXINT},
                   {"accept-equals", 1, 100}};
  if (s.value) {
    if (strcmp(s.name, "seed") == 0) return TakeSeed(s, settings->seed);
    for (int k = 0; k < 5; k++)
      if (strcmp(s.name, kEntries[k].name) == 0) {
        int number;
        if (!BatchWhole(s.value, number) || number < kEntries[k].min || number > kEntries[k].max)
          return FALSE;
        g_free(settings->texts[k]);
        settings->texts[k] = g_strdup(s.value);
        return TRUE;
      }
    if (strcmp(s.name, "sectors") == 0) {
      if (strcmp(s.value, "none") == 0) a.sectors = SECTORS_NONE;
      else if (strcmp(s.value, "start") == 0) a.sectors = SECTORS_START;
      else if (strcmp(s.value, "full") == 0) a.sectors = SECTORS_FULL;
      else return FALSE;
      return TRUE;
    }
    if (strcmp(s.name, "evaluation") == 0) return TakeEvaluation(s, settings->evaluation);
    if (strcmp(s.name, "threads") == 0) {
      int number;
      if (!BatchWhole(s.value, number) || number < 1 || number > kMaxSearchThreads) return FALSE;
      settings->threads = number;
      return TRUE;
    }
    if (strcmp(s.name, "anneal") == 0) {
      if (strcmp(s.value, "none") == 0) a.annealing = ANNEAL_NONE;
      else if (strcmp(s.value, "blind") == 0) a.annealing = ANNEAL_BLIND;
      else if (strcmp(s.value, "gibbs") == 0) a.annealing = ANNEAL_GIBBS;
      else if (strcmp(s.value, "nixon") == 0) a.annealing = ANNEAL_NIXON;
      else return FALSE;
      return TRUE;
    }
    return FALSE;
  }
  if (IsFlag(s, "page")) a.page = TRUE;
  else if (IsFlag(s, "hill")) a.page = FALSE;
  else if (IsFlag(s, "flip")) a.flip = TRUE;
  else if (IsFlag(s, "no-flip")) a.flip = FALSE;
  else if (IsFlag(s, "or-constrained")) a.orConstrained = TRUE;
  else if (IsFlag(s, "keep-actual")) a.keepActual = TRUE;
  else if (IsFlag(s, "keep-all")) a.keepAll = TRUE;
  else return FALSE;
  return TRUE;
}

static gboolean CheckReady(const char* option) {
  if (!trees) return BatchFail(option, "no data: open a data file first");
  if (!GetGridState()) return BatchFail(option, "no grid: create one first");
  return TRUE;
}

static gboolean RunSearch(const char* arg) {
  if (!CheckReady("search")) return FALSE;
  // As the menu command: the parameter page first (it re-evaluates the trees
  // when a setting changed, and clears the OR constraint), then the dialog
  // opens from params. A refused setting leaves no report behind.
  const gsize mark = outLog->len;
  BatchApplyParams(TRUE);
  SearchOpening opening = GetSearchOpening();
  SearchSettings settings;
  settings.answers = AnswersFromOpening(opening);
  SearchAnswers& a = settings.answers;
  settings.texts[0] = g_strdup(opening.iterations);
  settings.texts[1] = g_strdup(opening.hold);
  settings.texts[2] = g_strdup(opening.sectorSize);
  settings.texts[3] = g_strdup(opening.generations);
  settings.texts[4] = g_strdup(opening.acceptEquals);
  settings.seed = DRAW_SEED;
  settings.evaluation = EVAL_FAST;
  settings.threads = 0;
  ClearSearchOpening(&opening);
  gboolean ok = ForEachSetting("search", arg, TakeSearchSetting, &settings, kSearchValued, kSearchFlags);
  if (ok) {
    a.iterations = settings.texts[0];
    a.hold = settings.texts[1];
    a.sectorSize = settings.texts[2];
    a.generations = settings.texts[3];
    a.acceptEquals = settings.texts[4];
    a.evaluation = settings.evaluation;
    a.threads = settings.threads;
    // Every entry was checked above, so the dialog's fallbacks never apply.
    TakeSearchAnswers(a);
    ProgressPrinter printer;
    StartProgress(printer, TRUE);
    RunSearchCommand(FALSE, a.keepActual, &batchProgress, settings.seed);
    StopProgress(printer);
  } else {
    g_string_truncate(outLog, mark);
  }
  for (gchar* text : settings.texts) g_free(text);
  return ok;
}

struct RefineSettings {
  RefineAnswers answers;
  gchar* holdText;
  gint64 seed;
  int evaluation;  // EVAL_*
};

static gboolean TakeRefineSetting(const Setting& s, gpointer data) {
  RefineSettings* settings = static_cast<RefineSettings*>(data);
  RefineAnswers& a = settings->answers;
  if (s.value && strcmp(s.name, "evaluation") == 0) return TakeEvaluation(s, settings->evaluation);
  if (s.value) {
    if (strcmp(s.name, "seed") == 0) return TakeSeed(s, settings->seed);
    int hold;
    // The dialog keeps the old hold for anything but a number above 0; nef-batch refuses.
    if (strcmp(s.name, "hold") != 0 || !BatchWhole(s.value, hold) || hold < 1) return FALSE;
    g_free(settings->holdText);
    settings->holdText = g_strdup(s.value);
    return TRUE;
  }
  if (IsFlag(s, "page")) a.page = TRUE;
  else if (IsFlag(s, "hill")) a.page = FALSE;
  else if (IsFlag(s, "flip")) a.flip = TRUE;
  else if (IsFlag(s, "no-flip")) a.flip = FALSE;
  else if (IsFlag(s, "or-constrained")) a.orConstrained = TRUE;
  else if (IsFlag(s, "simple")) a.fuse = FALSE;
  else if (IsFlag(s, "fuse")) a.fuse = TRUE;
  else return FALSE;
  return TRUE;
}

static gboolean RunRefine(const char* arg) {
  if (!CheckReady("refine")) return FALSE;
  gboolean stored = FALSE;
  for (GList* t = trees; t; t = t->next) stored |= static_cast<Tree*>(t->data)->recList != nullptr;
  if (!stored) return BatchFail("refine", "no stored reconstructions: run --search first");
  const gsize mark = outLog->len;
  BatchApplyParams(TRUE);
  RefineOpening opening = GetRefineOpening();
  RefineSettings settings;
  settings.answers = AnswersFromOpening(opening);
  RefineAnswers& a = settings.answers;
  settings.holdText = g_strdup(opening.maxHold);
  settings.seed = DRAW_SEED;
  settings.evaluation = EVAL_FAST;
  ClearRefineOpening(&opening);
  gboolean ok = ForEachSetting("refine", arg, TakeRefineSetting, &settings, kRefineValued, kRefineFlags);
  if (ok) {
    a.maxHold = settings.holdText;
    a.evaluation = settings.evaluation;
    TakeRefineAnswers(a);
    ProgressPrinter printer;
    StartProgress(printer, FALSE);
    RunRefineCommand(FALSE, &batchProgress, settings.seed);
    StopProgress(printer);
  } else {
    g_string_truncate(outLog, mark);
  }
  g_free(settings.holdText);
  return ok;
}

// As "_Filter...": an extra cost of 0 or more over each tree's best cost.
static gboolean RunFilter(const char* arg) {
  if (!CheckReady("filter")) return FALSE;
  double extra;
  if (!BatchReal(arg, extra) || extra < 0.0)
    return BatchFail("filter", "not an extra cost of 0 or more: %s", arg);
  gboolean stored = FALSE;
  for (GList* t = trees; t; t = t->next) stored |= static_cast<Tree*>(t->data)->recList != nullptr;
  if (!stored) return BatchFail("filter", "no stored reconstructions: run --search first");
  return RunFilterCommand(arg);
}

static gboolean RunProgress(const char*) {
  showProgress = TRUE;
  return TRUE;
}

static gboolean RunStoreLimit(const char* arg) {
  double mb;
  // Below a megabyte a buffer could not hold one reconstruction of a big tree.
  if (!BatchReal(arg, mb) || !(mb >= 1.0) || mb > 1e9)
    return BatchFail("store-limit", "not a size of 1 to 1e9 megabytes: %s", arg);
  SetStoreLimit(static_cast<gsize>(mb * 1048576.0));
  return TRUE;
}

const BatchOption kBatchSearchOptions[] = {
    {"search", BATCH_OPTIONAL_ARG, "SETTINGS", RunSearch,
     "heuristic search; SETTINGS: iterations=N,hold=N,page|hill,flip|no-flip,or-constrained,"
     "sectors=none|start|full,sector-size=N,anneal=none|blind|gibbs|nixon,generations=N,"
     "accept-equals=PERCENT,keep-actual,keep-all,seed=S,evaluation=fast|plain|check,threads=T (N 1 "
     "or more, PERCENT 1 to 100, S the \"Random seed\" a logged run names, to repeat it; what is "
     "not given is what the search dialog would show; plain evaluates every trial move in full, "
     "with the same results, to check the fast default; check evaluates each both ways and stops "
     "at the first difference; threads=T runs the iterations on T "
     "worker threads, 1 to 1024, each iteration from a seed of its own drawn in turn from S: "
     "the same seed gives other results than without threads=, and the same results for "
     "every T)"},
    {"refine", BATCH_OPTIONAL_ARG, "SETTINGS", RunRefine,
     "refine the stored reconstructions; SETTINGS: hold=N,page|hill,flip|no-flip,or-constrained,"
     "simple|fuse,seed=S,evaluation=fast|plain|check (N 1 or more, S as for --search)"},
    {"filter", BATCH_ARG, "X", RunFilter,
     "keep the stored reconstructions within X (0 or more) of each tree's best cost"},
    {"progress", BATCH_NO_ARG, nullptr, RunProgress,
     "print the progress of later searches to stderr once a second, with the reconstructions "
     "stored so far"},
    {"store-limit", BATCH_ARG, "MB", RunStoreLimit,
     "the most memory, in megabytes, one tree's stored reconstructions may take before a "
     "search or refinement stops (default: a quarter of the physical memory)"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
