// nef-batch's side of the engine's GUI seam: an error text goes to stderr as
// it arrives, and the event pump is where a stop asked for by a signal is
// seen, as the desktop's pump is where the Stop button's click is handled.
#include <cstdio>
#include <cstring>

#include "core/biogeo.h"
#include "tools/batch/batch.h"

static int errorCount = 0;
static volatile sig_atomic_t stopSignal = 0;

int BatchErrorCount() { return errorCount; }

void BatchNoteSignal(int signal) { stopSignal = signal; }

int BatchStopSignal() { return stopSignal; }

void OnError() {
  gchar* text = errorMessage ? errorMessage : g_strdup("");
  errorMessage = nullptr;
  fputs(text, stderr);
  // Some messages end without a line feed (a message box needs none); on
  // stderr the next one would run on in the same line.
  if (*text && text[strlen(text) - 1] != '\n') fputc('\n', stderr);
  fflush(stderr);
  g_free(text);
  errorCount++;
}

void UpdateOnCalculus() {
  if (stopSignal) batchProgress.running = 0;
}
