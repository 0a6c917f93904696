// What the desktop's event pump costs the engines. Readers pump at every start
// tag and searches at every move, so the pump is called millions of times per
// command: this measures the desktop UpdateOnCalculus (app/win_app.cpp, which
// asks the toolkit only every few milliseconds) against asking GTK on every
// call, with a shown window and a 100 ms timer like a progress window's.
#include <gtk/gtk.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <vector>

#include "core/biogeo.h"

namespace {

int ticks = 0;

gboolean Tick(gpointer) {
  ticks++;
  return TRUE;
}

// Start tags of a data file: the reader pumps once for each.
long CountStartTags(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return -1;
  std::vector<char> buf(1 << 20);
  long tags = 0;
  bool open = false;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), file)) > 0) {
    for (size_t i = 0; i < n; i++) {
      const char c = buf[i];
      if (open && g_ascii_isalpha(c)) tags++;
      open = c == '<';
    }
  }
  fclose(file);
  return tags;
}

// Seconds per call of f over calls calls.
template <typename F>
double PerCall(long calls, F f) {
  const gint64 start = g_get_monotonic_time();
  for (long i = 0; i < calls; i++) f();
  return static_cast<double>(g_get_monotonic_time() - start) * 1e-6 / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
  printf("== The desktop event pump (UpdateOnCalculus)\n");
  if (!gtk_init_check(&argc, &argv)) {
    printf("no display: not measured (install xvfb for xvfb-run)\n");
    return 0;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Reading..."));
  gtk_widget_show_all(window);
  while (gtk_events_pending()) gtk_main_iteration();
  g_timeout_add(100, Tick, nullptr);

  const double asking = PerCall(200000, [] {
    while (gtk_events_pending()) gtk_main_iteration();
  });
  // The clocks a throttled pump may read.
  const double fineClock = PerCall(20000000, [] {
    volatile gint64 t = g_get_monotonic_time();
    (void)t;
  });
  const double coarseClock = PerCall(20000000, [] {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    volatile long t = now.tv_nsec;
    (void)t;
  });
  ticks = 0;
  const gint64 start = g_get_monotonic_time();
  const long calls = 50000000;
  const double pump = PerCall(calls, [] { UpdateOnCalculus(); });
  const double seconds = static_cast<double>(g_get_monotonic_time() - start) * 1e-6;

  printf("asking GTK at every call:          %8.1f ns per call\n", asking * 1e9);
  printf("UpdateOnCalculus (desktop):        %8.1f ns per call (%ld calls, %d timer ticks of %d"
         " due in %.2f s)\n",
         pump * 1e9, calls, ticks, static_cast<int>(seconds * 10), seconds);
  printf("  a g_get_monotonic_time read:     %8.1f ns\n", fineClock * 1e9);
  printf("  a CLOCK_MONOTONIC_COARSE read:   %8.1f ns\n", coarseClock * 1e9);
  printf("UpdateOnCalculus (headless):       an empty function\n");

  const char* readFile = getenv("NEF_BENCH_READ_FILE");
  const long tags = readFile ? CountStartTags(readFile) : -1;
  if (tags > 0) {
    printf("reading %s pumps %ld times (one per start tag):\n", readFile, tags);
    printf("  asking GTK each time would add   %8.3f s\n", asking * static_cast<double>(tags));
    printf("  UpdateOnCalculus adds            %8.3f s\n", pump * static_cast<double>(tags));
  }
  gtk_widget_destroy(window);
  return 0;
}
