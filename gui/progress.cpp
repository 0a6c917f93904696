// The progress windows of long tasks. The task only writes its Progress; each
// window reads it from a 100 ms timer and closes itself once the task ended,
// so a task never waits on its window. The input dialogs are in dialogs.cpp.
#include <cmath>

#include "gui/dialogs.h"
#include "output/out.h"

namespace {

// Below this a task is short enough that a time estimate would only flicker.
constexpr gint64 kTimeLeftAfterUs = 3 * G_USEC_PER_SEC;

// The shell the builders below fill and then show. alive becomes the close handler's data, so it
// must point into a record that outlives the window: callers pass a field of their slice-allocated
// data and destroy the window before freeing it.
GtkWidget* NewProgressWindow(const gchar* title, guint16* alive, GtkWidget** box) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_container_set_border_width(GTK_CONTAINER(window), 0);
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  // While *alive is not 0 the handler claims the event, which stops GTK from destroying the
  // window; otherwise a click on the title bar's close button would leave the timer with dead
  // widget pointers.
  g_signal_connect(window, "delete_event", G_CALLBACK(CanWindowClose), alive);
  *box = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), *box);
  gtk_widget_show(*box);
  return window;
}

// Returns the widget it was given, so that creating, packing and storing fit in one expression.
// The box owns the widget from here on.
GtkWidget* Pack(GtkWidget* box, GtkWidget* widget, gboolean expand = TRUE) {
  gtk_box_pack_start(GTK_BOX(box), widget, expand, TRUE, 2);
  gtk_widget_show(widget);
  return widget;
}

// The progress record is the click handler's data and must outlive the button.
GtkWidget* StopButton(GtkWidget* box, Progress* progress, gboolean enabled) {
  GtkWidget* stop = Pack(box, gtk_button_new_from_stock(GTK_STOCK_STOP), FALSE);
  g_signal_connect(stop, "clicked", G_CALLBACK(OnStopSearch), progress);
  gtk_widget_set_sensitive(stop, enabled);
  return stop;
}

// The newest window's number for each progress record: an older window still
// ticking on a record belongs to a task that has ended.
GHashTable* NewestTasks() {
  // Keyed by the record's address, not its contents. The table is made on first use and lives as
  // long as the program.
  static GHashTable* newest = g_hash_table_new(g_direct_hash, g_direct_equal);
  return newest;
}

// An unknown record looks up as NULL, which reads as 0, so its first window gets number 1 and the
// next one 2. From then on IsNewest is false for number 1, and that window closes at its next
// tick.
guint NewTask(const Progress* progress) {
  gpointer key = const_cast<Progress*>(progress);
  guint task = GPOINTER_TO_UINT(g_hash_table_lookup(NewestTasks(), key)) + 1;
  g_hash_table_insert(NewestTasks(), key, GUINT_TO_POINTER(task));
  return task;
}

bool IsNewest(const Progress* progress, guint task) {
  return GPOINTER_TO_UINT(g_hash_table_lookup(NewestTasks(), progress)) == task;
}

// Empty until the task has run long enough to tell.
GtkWidget* TimeLabel(GtkWidget* box) { return Pack(box, gtk_label_new("")); }

// started must come from g_get_monotonic_time too, which a change of the system clock does not
// move. No estimate clears the label rather than leaving an old one standing.
void ShowTimeLeft(GtkWidget* label, gint64 started, double share) {
  gchar* text = TimeLeftText(g_get_monotonic_time() - started, share);
  gtk_label_set_text(GTK_LABEL(label), text ? text : "");
  g_free(text);
}

// Kept within 0 to 1, the range a GTK progress bar accepts: 3 of 12 gives 0.25, 15 of 12 gives 1.
// A total of 0 or less gives 0 instead of a division by zero.
double Share(gint32 done, gint32 total) {
  if (total <= 0) return 0.0;
  double share = static_cast<double>(done) / total;
  return share < 0.0 ? 0.0 : share > 1.0 ? 1.0 : share;
}

// The text shows the raw counts; only the bar's fraction is limited by Share.
void ShowTrees(GtkWidget* bar, const Progress* progress) {
  gchar* text = g_strdup_printf("Tree %ld of %ld", static_cast<long>(progress->done),
                                static_cast<long>(progress->total));
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar), text);
  g_free(text);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), Share(progress->done, progress->total));
}

// Empty until the engine has evaluated the tree's first reconstruction.
void ShowBest(GtkWidget* label, const Progress* progress) {
  // Read once, so that the test and the text use the same value even if the task writes a new
  // score in between.
  const double best = progress->best;
  if (best < 0.0) {
    gtk_label_set_text(GTK_LABEL(label), "");
    return;
  }
  gchar* text = g_strdup_printf("Best score: %.4f", best);
  CheckRealStr(text);
  gtk_label_set_text(GTK_LABEL(label), text);
  g_free(text);
}

// Empty, as the best score, until the tree's first reconstruction is known.
void ShowStored(GtkWidget* label, const Progress* progress) {
  // The test is on best, not on stored, so both labels fill at the same tick and a count of 0
  // still shows as "Stored: 0".
  if (progress->best < 0.0) {
    gtk_label_set_text(GTK_LABEL(label), "");
    return;
  }
  gchar* text = g_strdup_printf("Stored: %ld", static_cast<long>(progress->stored));
  gtk_label_set_text(GTK_LABEL(label), text);
  g_free(text);
}

// A window ends for one of three reasons: a newer window took over the record, running was
// cleared, or done reached total. At 4 of 5 it goes on; at 5 of 5 it ends even if running is still
// set. A total of 0 ends it at the first tick.
bool StillRunning(const Progress* progress, guint task) {
  return IsNewest(progress, task) && progress->running != 0 && progress->done < progress->total;
}

// Common builder of the search and refining windows. Taking a task number here retires an earlier
// window on the same record. No timer is started here; the matching Update function, run as a
// timer callback, later frees the returned data.
SearchProgressData* TreeProgress(Progress* progress, gboolean stopEnabled, const gchar* title,
                                 const gchar* subLabel) {
  auto* data = g_slice_new0(SearchProgressData);
  data->progress = progress;
  data->alive = 1;
  data->started = g_get_monotonic_time();
  data->task = NewTask(progress);
  GtkWidget* box;
  data->window = NewProgressWindow(title, &data->alive, &box);
  Pack(box, gtk_label_new("Trees"));
  data->treeBar = Pack(box, gtk_progress_bar_new());
  Pack(box, gtk_label_new(subLabel));
  data->subBar = Pack(box, gtk_progress_bar_new());
  data->bestLabel = Pack(box, gtk_label_new(""));
  data->storedLabel = Pack(box, gtk_label_new(""));
  data->timeLabel = TimeLabel(box);
  data->stopButton = StopButton(box, progress, stopEnabled);
  gtk_widget_show(data->window);
  return data;
}

}  // namespace

gchar* TimeLeftText(gint64 elapsedUs, double share) {
  // Written as a negated comparison so that a share that is not a number is refused as well.
  // Shares of 0.01 or less would make the division swing wildly.
  if (elapsedUs < kTimeLeftAfterUs || !(share > 0.01) || share >= 1.0) return nullptr;
  double left = elapsedUs / 1e6 * (1.0 - share) / share;
  // Rounded up, so a remainder of 0.3 s reads 1 s and not 0 s.
  if (left < 60.0) return g_strdup_printf("About %ld s left", std::lround(std::ceil(left)));
  if (left < 3600.0) return g_strdup_printf("About %ld min left", std::lround(left / 60.0));
  gchar hours[G_ASCII_DTOSTR_BUF_SIZE];
  // g_ascii_formatd writes a decimal point in every locale: 5400 s gives "1.5".
  return g_strdup_printf("About %s h left",
                         g_ascii_formatd(hours, sizeof hours, "%.1f", left / 3600.0));
}

// TRUE means the event is dealt with and the window stays, so the result is the reverse of what
// the name suggests. gtk_widget_destroy sends no delete_event, so the Update functions can still
// close the window.
gboolean CanWindowClose(GtkWidget*, GdkEvent*, gpointer alive) {
  return *static_cast<guint16*>(alive) != 0;
}

// Only a request: the task has to notice it by itself, while a window that uses StillRunning
// closes at its next tick.
void OnStopSearch(GtkWidget*, gpointer progress) { static_cast<Progress*>(progress)->running = 0; }

SearchProgressData* SearchProgress(Progress* progress, gboolean stopEnabled) {
  return TreeProgress(progress, stopEnabled, "Searching...", "Iterations");
}

// Timer callback: TRUE keeps the timer, FALSE removes it. The last call frees data, so nobody may
// use the pointer after that.
gboolean UpdateSearchProgress(gpointer data) {
  auto* d = static_cast<SearchProgressData*>(data);
  const Progress* progress = d->progress;
  if (StillRunning(progress, d->task)) {
    ShowTrees(d->treeBar, progress);
    gchar* text = g_strdup_printf("Iteration %ld of %ld", static_cast<long>(progress->subDone),
                                  static_cast<long>(progress->subTotal));
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(d->subBar), text);
    g_free(text);
    double sub = Share(progress->subDone, progress->subTotal);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->subBar), sub);
    // The running tree counts by its iterations: 2 of 5 trees done and the third halfway gives 2.5
    // / 5 = 0.5. This lets the estimate move on between trees.
    ShowTimeLeft(d->timeLabel, d->started,
                 progress->total > 0 ? (progress->done + sub) / progress->total : 0.0);
    ShowBest(d->bestLabel, progress);
    ShowStored(d->storedLabel, progress);
    return TRUE;
  }
  // The record goes last, because the window's close handler holds the address of alive inside it.
  d->alive = 0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->treeBar), 1.0);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->subBar), 1.0);
  gtk_widget_destroy(d->window);
  g_slice_free(SearchProgressData, d);
  return FALSE;
}

// The lower bar has no count to show, so it pulses, moving a tenth of its length per tick.
SearchProgressData* RefineProgress(Progress* progress, gboolean stopEnabled) {
  SearchProgressData* data = TreeProgress(progress, stopEnabled, "Refining...", "Refinements");
  gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(data->subBar), 0.1);
  return data;
}

// The estimate counts whole trees only, so it stays empty until the first one is done; 1 of 4
// after 40 s then gives 120 s, "About 2 min left".
gboolean UpdateRefineProgress(gpointer data) {
  auto* d = static_cast<SearchProgressData*>(data);
  const Progress* progress = d->progress;
  if (StillRunning(progress, d->task)) {
    ShowTrees(d->treeBar, progress);
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(d->subBar));
    ShowTimeLeft(d->timeLabel, d->started, Share(progress->done, progress->total));
    ShowBest(d->bestLabel, progress);
    ShowStored(d->storedLabel, progress);
    return TRUE;
  }
  d->alive = 0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->treeBar), 1.0);
  gtk_widget_destroy(d->window);
  g_slice_free(SearchProgressData, d);
  return FALSE;
}

// Has no Stop button, but takes a task number like the tree windows, so a new window on the same
// record retires this one.
ParsingProgressData* ParsingProgress(Progress* progress) {
  auto* data = g_slice_new0(ParsingProgressData);
  data->progress = progress;
  data->alive = 1;
  data->started = g_get_monotonic_time();
  data->task = NewTask(progress);
  GtkWidget* box;
  data->window = NewProgressWindow("Parsing file...", &data->alive, &box);
  Pack(box, gtk_label_new("Parsing..."));
  data->bar = Pack(box, gtk_progress_bar_new());
  data->timeLabel = TimeLabel(box);
  gtk_widget_show(data->window);
  return data;
}

gboolean UpdateParsingProgress(gpointer data) {
  auto* d = static_cast<ParsingProgressData*>(data);
  const Progress* progress = d->progress;
  if (StillRunning(progress, d->task)) {
    double share = Share(progress->done, progress->total);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->bar), share);
    ShowTimeLeft(d->timeLabel, d->started, share);
    return TRUE;
  }
  d->alive = 0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->bar), 1.0);
  // Frees d, so the bar had to be filled before this call and nothing may touch d after it.
  DestroyParsingProgressDialog(d);
  return FALSE;
}

// With NULL for stoppable there is no Stop button. This window takes no task number and keeps no
// start time, as nothing is measured.
ActivityProgressData* ActivityProgress(const gchar* title, Progress* stoppable) {
  auto* data = g_slice_new0(ActivityProgressData);
  data->alive = 1;
  data->progress = stoppable;
  GtkWidget* box;
  data->window = NewProgressWindow(title, &data->alive, &box);
  data->bar = Pack(box, gtk_progress_bar_new());
  gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(data->bar), 0.1);
  if (stoppable) StopButton(box, stoppable, TRUE);
  gtk_widget_show(data->window);
  return data;
}

// Looks at alive alone: the window pulses until someone sets alive to 0, and the next tick then
// destroys it. The Stop button clears running in the progress record, which by itself does not
// close this window.
gboolean UpdateActivityProgress(gpointer data) {
  auto* d = static_cast<ActivityProgressData*>(data);
  if (d->alive) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(d->bar));
    return TRUE;
  }
  DestroyActivityProgressDialog(d);
  return FALSE;
}

// Also callable without the timer's help, but a timer still holding data must be removed first,
// since data is freed here. NULL is accepted.
void DestroyParsingProgressDialog(ParsingProgressData* data) {
  if (!data) return;
  gtk_widget_destroy(data->window);
  g_slice_free(ParsingProgressData, data);
}

void DestroyActivityProgressDialog(ActivityProgressData* data) {
  if (!data) return;
  gtk_widget_destroy(data->window);
  g_slice_free(ActivityProgressData, data);
}
