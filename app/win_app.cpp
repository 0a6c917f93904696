// The desktop side of the engine's GUI seam: the error box and the event pump.
// main.cpp starts the program; gui/ map/ treeview/ build the windows.
#include <gtk/gtk.h>
#include <time.h>

#include "app/win_app.h"
#include "core/biogeo.h"

// Microseconds of a monotonic clock. The coarse clock is read in about a
// quarter of the time of the fine one, and its resolution (one kernel tick,
// 1 to 10 ms) is all the pump's interval needs.
static gint64 PumpClockUs() {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
    return static_cast<gint64>(now.tv_sec) * G_USEC_PER_SEC + now.tv_nsec / 1000;
#endif
  return g_get_monotonic_time();
}

gint64 (*pumpClockUs)() = PumpClockUs;

void OnError() {
  // Taken over before the box runs: handlers that run meanwhile may report
  // errors of their own through errorMessage.
  gchar* text = errorMessage;
  errorMessage = nullptr;
  // mainWindow is NULL while the first windows are built; the box then has no parent.
  GtkWidget* box = gtk_message_dialog_new(
      mainWindow ? GTK_WINDOW(mainWindow) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text ? text : "");
  // Held so that destroying it after the run is safe even if its parent went first.
  g_object_ref(box);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  g_object_unref(box);
  g_free(text);
}

void UpdateOnCalculus() {
  // Measured from the end of the last drain, so a long repaint still leaves
  // the engine its full interval of work.
  static gint64 lastAsked = G_MININT64 / 2;
  if (pumpClockUs() - lastAsked < kPumpIntervalUs) return;
  while (gtk_events_pending()) gtk_main_iteration();
  lastAsked = pumpClockUs();
}
