// nef-batch entry: seeds the generator, checks the whole command line, then
// performs the actions in order, flushing the log to stdout after each.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/data.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/in.h"
#include "tools/batch/batch.h"

Progress batchProgress;

// The last byte written to stdout, so that the output can end its last line.
static int lastOut = -1;

// The first failure to write standard output: its errno, -1 when unknown, 0
// while all went out.
static int stdoutError = 0;

static void Print(const char* text, gsize length) {
  if (length == 0) return;
  // Once it failed, standard output takes nothing more: the run goes on for
  // the files it saves, and the failure is said at the end.
  if (stdoutError) {
    lastOut = static_cast<unsigned char>(text[length - 1]);
    return;
  }
  errno = 0;
  if ((fwrite(text, 1, length, stdout) != length || fflush(stdout) != 0) && !stdoutError)
    stdoutError = errno ? errno : -1;
  lastOut = static_cast<unsigned char>(text[length - 1]);
}

// A log that could not be written (a full disk, a pipe closed by its
// reader) is no success: said on stderr, and the status says it too.
static int CheckStdout(int status) {
  errno = 0;
  if (fflush(stdout) != 0 && !stdoutError) stdoutError = errno ? errno : -1;
  // printf's own writes fail without telling why.
  if (!stdoutError && ferror(stdout)) stdoutError = -1;
  if (!stdoutError) return status;
  fprintf(stderr, "nef-batch: standard output: %s\n",
          stdoutError > 0 ? g_strerror(stdoutError) : "write error");
  return status ? status : 1;
}

void BatchFlushLog() {
  Print(outLog->str, outLog->len);
  g_string_truncate(outLog, 0);
}

// After a number read by the entries' reader, only blanks may be left.
static gboolean CmdLineAtEnd() {
  InStream* stream = GetCmdLineStream();
  if (!stream->status) return TRUE;
  for (const gchar* p = stream->data + stream->pos; *p; p++)
    if (!g_ascii_isspace(*p)) return FALSE;
  return TRUE;
}

gboolean BatchWhole(const char* text, int& value) {
  int read = 0;
  SetCommandLine(text);
  if (!GetCmdNumber(&read) || !CmdLineAtEnd()) return FALSE;
  // The entries' reader saturates at the int range; beyond it is refused.
  errno = 0;
  gint64 exact = g_ascii_strtoll(text, nullptr, 10);
  if (errno || exact != read) return FALSE;
  value = read;
  return TRUE;
}

gboolean BatchReal(const char* text, double& value) {
  double read = 0.0;
  SetCommandLine(text);
  if (!GetCmdReal(&read) || !CmdLineAtEnd() || !std::isfinite(read)) return FALSE;
  value = read;
  return TRUE;
}

gboolean BatchFail(const char* option, const char* format, ...) {
  va_list args;
  va_start(args, format);
  gchar* text = g_strdup_vprintf(format, args);
  va_end(args);
  fprintf(stderr, "nef-batch: --%s: %s\n", option, text);
  g_free(text);
  return FALSE;
}

static gboolean RunSeed(const char* arg);
static gboolean RunHelp(const char* arg);
static gboolean RunVersion(const char* arg);

static const BatchOption kBatchMainOptions[] = {
    {"seed", BATCH_ARG, "N", RunSeed, "seed the random generator (default: from the time, printed)"},
    {"help", BATCH_NO_ARG, nullptr, RunHelp, "show this help"},
    {"version", BATCH_NO_ARG, nullptr, RunVersion, "print the version"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};

static const BatchOption* const kTables[] = {kBatchMainOptions,   kBatchDataOptions,
                                             kBatchGridOptions,   kBatchSearchOptions,
                                             kBatchFilesOptions,  kBatchExportOptions,
                                             kBatchBarrierOptions};

static const BatchOption* FindOption(const char* name) {
  for (const BatchOption* table : kTables)
    for (const BatchOption* o = table; o->name; o++)
      if (strcmp(o->name, name) == 0) return o;
  return nullptr;
}

gboolean BatchCount(const char* text, guint64 maximum, guint64& value) {
  // Blanks on either side, as the entries' reader takes them; no sign.
  const char* p = text;
  while (g_ascii_isspace(*p)) p++;
  if (!g_ascii_isdigit(*p)) return FALSE;
  guint64 read = 0;
  for (; g_ascii_isdigit(*p); p++) {
    const guint64 digit = static_cast<guint64>(*p - '0');
    if (read > (maximum - digit) / 10) return FALSE;
    read = read * 10 + digit;
  }
  while (g_ascii_isspace(*p)) p++;
  if (*p) return FALSE;
  value = read;
  return TRUE;
}

gboolean BatchSeed(const char* text, guint32& seed) {
  guint64 value;
  if (!BatchCount(text, G_MAXUINT32, value)) return FALSE;
  seed = static_cast<guint32>(value);
  return TRUE;
}

static gboolean RunSeed(const char* arg) {
  guint32 seed;
  if (!BatchSeed(arg, seed)) return BatchFail("seed", "not a seed (0 to %u): %s", G_MAXUINT32, arg);
  SeedRandom(seed);
  return TRUE;
}

static gboolean RunHelp(const char*) {
  printf(
      "Usage: nef-batch ACTION...\n"
      "Runs NEF's analyses without a display. Actions are performed in the order\n"
      "given; the log text of each is printed to standard output, errors go to\n"
      "standard error. Numbers are read whole: \"1,5\" or \"10x\" is refused.\n\n");
  for (const BatchOption* table : kTables)
    for (const BatchOption* o = table; o->name; o++) {
      gchar* left = o->arg == BATCH_NO_ARG ? g_strdup_printf("--%s", o->name)
                    : o->arg == BATCH_ARG  ? g_strdup_printf("--%s %s", o->name, o->argName)
                    : o->arg == BATCH_ARG_LIST ? g_strdup_printf("--%s %s...", o->name, o->argName)
                                           : g_strdup_printf("--%s [%s]", o->name, o->argName);
      printf("  %-28s %s\n", left, o->help);
      g_free(left);
    }
  printf(
      "\nSIGINT or SIGTERM during a search or refinement stops it as the Stop button\n"
      "does, and ends a grid export unsaved; during another action the run stops\n"
      "when that action is done. The log so far is printed and no further action runs.\n\n"
      "Exit status: 0 done; 1 an action failed or an error was reported; 2 a bad\n"
      "command line; 130 stopped by SIGINT, 143 stopped by SIGTERM (128 + signal).\n");
  return TRUE;
}

static gboolean RunVersion(const char*) {
  printf("nef-batch %s\n", NEF_VERSION);
  return TRUE;
}

static void OnStopSignal(int signal) { BatchNoteSignal(signal); }

// A second signal of the same kind ends the process at once, as it would have
// without nef-batch's handler.
static void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

struct Action {
  const BatchOption* option;
  const char* arg;
  std::vector<const char*> list;  // the words of a BATCH_ARG_LIST action
};

static gboolean RunAction(const Action& action) {
  if (action.option->arg != BATCH_ARG_LIST) return action.option->run(action.arg);
  gboolean ok = TRUE;
  for (const char* word : action.list) ok = action.option->run(word) && ok;
  return action.option->run(nullptr) && ok;
}

int main(int argc, char** argv) {
  std::vector<Action> actions;
  gboolean seeded = FALSE;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    if (strncmp(word, "--", 2) != 0) {
      fprintf(stderr, "nef-batch: unexpected argument: %s (try --help)\n", word);
      return 2;
    }
    const BatchOption* option = FindOption(word + 2);
    if (!option) {
      fprintf(stderr, "nef-batch: unknown action: %s (try --help)\n", word);
      return 2;
    }
    const char* arg = nullptr;
    std::vector<const char*> list;
    if (option->arg == BATCH_ARG_LIST) {
      while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) list.push_back(argv[++i]);
      if (list.empty()) {
        fprintf(stderr, "nef-batch: %s needs %s\n", word, option->argName);
        return 2;
      }
    } else if (option->arg == BATCH_ARG) {
      if (i + 1 >= argc) {
        fprintf(stderr, "nef-batch: %s needs %s\n", word, option->argName);
        return 2;
      }
      arg = argv[++i];
    } else if (option->arg == BATCH_OPTIONAL_ARG && i + 1 < argc &&
               strncmp(argv[i + 1], "--", 2) != 0) {
      arg = argv[++i];
    }
    if (option->run == RunSeed) seeded = TRUE;
    if (option->run == RunHelp) return CheckStdout(RunHelp(nullptr) ? 0 : 1);
    if (option->run == RunVersion) return CheckStdout(RunVersion(nullptr) ? 0 : 1);
    actions.push_back({option, arg, list});
  }

  // A reader that closes the pipe early (| head) must not end the run
  // before its files are saved: the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  CatchStopSignals();
  if (!seeded) {
    // Like the desktop program, but said aloud so the run can be replayed.
    guint32 seed = static_cast<guint32>(g_get_real_time() % G_USEC_PER_SEC);
    SeedRandom(seed);
    gchar* line = g_strdup_printf("Random seed: %u\n", seed);
    Print(line, strlen(line));
    g_free(line);
  }

  int status = 0;
  for (const Action& action : actions) {
    if (BatchStopSignal()) break;
    gboolean ok = RunAction(action);
    BatchFlushLog();
    // Every error text makes the run fail; only a failed action stops it.
    if (!ok || BatchErrorCount() > 0) status = 1;
    if (!ok) break;
  }
  if (BatchStopSignal()) status = 128 + BatchStopSignal();
  if (lastOut >= 0 && lastOut != '\n') Print("\n", 1);
  // As closing the data in the desktop program.
  RunCloseDataCommand();
  g_string_free(outLog, TRUE);
  return CheckStdout(status);
}
