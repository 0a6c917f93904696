// The progress windows: what their ticks show, how they close, Stop, and a
// long read and a stopped grid creation through the menus.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/dialogs.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"

namespace {

std::string BarText(GtkWidget* bar) {
  const gchar* text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(bar));
  // A bar without text gives NULL, from which a std::string must not be built.
  return text ? text : "";
}

double Fraction(GtkWidget* bar) { return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)); }

// Watches a widget die without keeping it alive.
struct Watch {
  // GObject keeps the address of the member and sets it to null when the widget is disposed of. A
  // Watch must therefore stay where it was made: a copy would not be told.
  explicit Watch(GtkWidget* w) : widget(w) { g_object_add_weak_pointer(G_OBJECT(w), &widget); }
  // If the widget outlives the Watch, the registration has to go, or GObject would later write
  // null into stack memory that is no longer ours.
  ~Watch() {
    if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), &widget);
  }
  bool Alive() const { return widget != nullptr; }
  gpointer widget;
};

void Close(GtkWidget* window) {
  CloseFromWindowManager(window);
  DrainEvents();
}

void Start(Progress& p, int total, int subTotal) {
  p.total = total;
  p.subTotal = subTotal;
  p.running = 1;
}

TEST(ProgressWindows, SearchWindowCountsTreesAndIterationsAndClosesWhenTheLastTreeIsDone) {
  Progress p;
  Start(p, 3, 100);
  p.subDone = 25;
  p.stored = 7;
  SearchProgressData* d = SearchProgress(&p, TRUE);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(d->window))), "Searching...");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d->window)));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(d->stopButton));
  Watch window(d->window);
  GtkWidget* trees = d->treeBar;
  GtkWidget* iterations = d->subBar;
  ASSERT_TRUE(UpdateSearchProgress(d));
  EXPECT_EQ(BarText(trees), "Tree 0 of 3");
  EXPECT_EQ(Fraction(trees), 0.0);
  EXPECT_EQ(BarText(iterations), "Iteration 25 of 100");
  EXPECT_EQ(Fraction(iterations), 0.25);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(d->storedLabel))), "Stored: 7");
  // Nothing stored yet to speak of while the tree's first cost is unknown.
  p.best = -1.0;
  ASSERT_TRUE(UpdateSearchProgress(d));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(d->storedLabel))), "");

  // The close box does nothing while the task runs.
  Close(d->window);
  EXPECT_TRUE(window.Alive());

  p.done = 2;
  ASSERT_TRUE(UpdateSearchProgress(d));
  EXPECT_EQ(BarText(trees), "Tree 2 of 3");
  // Done with every tree: closed even though running is still set.
  p.done = 3;
  EXPECT_FALSE(UpdateSearchProgress(d));
  EXPECT_FALSE(window.Alive());
}

TEST(ProgressWindows, StopAsksTheTaskToStopAndTheNextTickCloses) {
  Progress p;
  Start(p, 2, 10);
  SearchProgressData* d = RefineProgress(&p, TRUE);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(d->window))), "Refining...");
  Watch window(d->window);
  ASSERT_TRUE(UpdateRefineProgress(d));
  gtk_button_clicked(GTK_BUTTON(d->stopButton));
  EXPECT_EQ(p.running, 0);
  EXPECT_FALSE(UpdateRefineProgress(d));
  EXPECT_FALSE(window.Alive());

  // A Stop made insensitive by its caller.
  p.running = 1;
  SearchProgressData* quiet = SearchProgress(&p, FALSE);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(quiet->stopButton));
  p.running = 0;
  EXPECT_FALSE(UpdateSearchProgress(quiet));
}

TEST(ProgressWindows, TaskEndingBeforeTheFirstTickStillClosesEachWindow) {
  Progress p;
  Start(p, 100, 0);
  ParsingProgressData* parsing = ParsingProgress(&p);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(parsing->window))), "Parsing file...");
  Watch parsingWindow(parsing->window);
  g_timeout_add(100, UpdateParsingProgress, parsing);
  ActivityProgressData* activity = ActivityProgress("Creating grid");
  Watch activityWindow(activity->window);
  g_timeout_add(100, UpdateActivityProgress, activity);
  p.running = 0;
  activity->alive = 0;
  RunUntil([&] { return !parsingWindow.Alive() && !activityWindow.Alive(); },
           "both windows to close at their first tick");
}

TEST(ProgressWindows, TaskStartedBeforeTheLastOnesTickDoesNotReviveItsWindow) {
  // One record for every search: the first ends and the next begins before
  // the first window's tick, which must close it and leave the new one.
  Progress p;
  Start(p, 2, 10);
  SearchProgressData* first = SearchProgress(&p, TRUE);
  Watch firstWindow(first->window);
  p.running = 0;
  Start(p, 2, 10);
  SearchProgressData* second = SearchProgress(&p, TRUE);
  Watch secondWindow(second->window);
  EXPECT_FALSE(UpdateSearchProgress(first));
  EXPECT_FALSE(firstWindow.Alive());
  EXPECT_TRUE(UpdateSearchProgress(second));
  EXPECT_TRUE(secondWindow.Alive());
  // The same for a read that follows a search on the record.
  ParsingProgressData* parsing = ParsingProgress(&p);
  Watch parsingWindow(parsing->window);
  EXPECT_FALSE(UpdateSearchProgress(second));
  EXPECT_FALSE(secondWindow.Alive());
  EXPECT_TRUE(UpdateParsingProgress(parsing));
  p.running = 0;
  EXPECT_FALSE(UpdateParsingProgress(parsing));
  EXPECT_FALSE(parsingWindow.Alive());
}

TEST(ProgressWindows, ActivityPulsesUntilItsWorkIsDoneAndRefusesTheCloseBox) {
  ActivityProgressData* d = ActivityProgress("Destroying grid");
  Watch window(d->window);
  EXPECT_EQ(FindWidget(d->window, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }), nullptr)
      << "no Stop without a progress";
  EXPECT_TRUE(UpdateActivityProgress(d));
  Close(d->window);
  EXPECT_TRUE(window.Alive());
  d->alive = 0;
  EXPECT_FALSE(UpdateActivityProgress(d));
  EXPECT_FALSE(window.Alive());

  Progress p;
  Start(p, 1, 0);
  // Given a Progress, the window gets a Stop button, which clears running there just as in the
  // search window.
  ActivityProgressData* stoppable = ActivityProgress("Creating grid", &p);
  GtkWidget* stop = FindWidget(stoppable->window, [](GtkWidget* w) { return GTK_IS_BUTTON(w); });
  ASSERT_NE(stop, nullptr);
  gtk_button_clicked(GTK_BUTTON(stop));
  EXPECT_EQ(p.running, 0);
  // No timer was added for this window, so no tick would close it and the test has to do so
  // itself.
  DestroyActivityProgressDialog(stoppable);
}

TEST(ProgressWindows, TimeLeftIsShownOnlyOnceTheTaskHasRunAWhile) {
  struct Case {
    double seconds, share;
    const char* text;  // NULL: nothing shown
  } cases[] = {
      {1, 0.5, nullptr},   {10, 0.5, "About 10 s left"},  {10, 0.1, "About 2 min left"},
      {60, 0.01, nullptr}, {100, 0.02, "About 1.4 h left"}, {30, 1.0, nullptr},
      {5, 0.9, "About 1 s left"},
  };
  // The expected texts fit elapsed * (1 - share) / share. 10 s at 0.1 leaves 90 s, shown as 2 min;
  // 100 s at 0.02 leaves 4900 s, shown as 1.4 h; 5 s at 0.9 leaves 0.56 s, shown as 1 s. Nothing
  // is shown after 1 s, at a share of 0.01, or when the work is complete.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.share));
    gchar* text = TimeLeftText(static_cast<gint64>(c.seconds * G_USEC_PER_SEC), c.share);
    if (c.text)
      EXPECT_STREQ(text, c.text);
    else
      EXPECT_EQ(text, nullptr);
    // g_free accepts NULL, so the cases without a text need no branch.
    g_free(text);
  }
}

// A data file of many records, big enough that reading it takes a while.
std::string WriteBigFile(const gchar* folder) {
  // 2000 terminals with 100 records each make the 200000 georeferences checked after the read.
  constexpr int kTerminals = 2000, kRecords = 100;
  GString* text = g_string_new("<?xml version=\"1.0\"?>\n<Nef>\n<Tree>\n<name>big</name>\n");
  // A caterpillar: each internal node holds a terminal and the rest.
  for (int i = 0; i < kTerminals - 1; i++) g_string_append_printf(text, "<Node id=\"%d\">\n", 2 * i + 1);
  // Internal nodes take the odd ids 2i+1 and terminals the even ids 2i+2, so no id occurs twice.
  // For i = 61 and r = 5 the point is -79.05,-29.05; the two digits of r keep the hundred points
  // of a terminal apart.
  auto terminal = [text](int i) {
    g_string_append_printf(text, "<Node id=\"%d\">\n<name>t%d</name>\n", 2 * i + 2, i);
    for (int r = 0; r < kRecords; r++)
      g_string_append_printf(text,
                             "<SpecimenInfo><Point><coordinates>%d.%02d,%d.%02d</coordinates>"
                             "</Point></SpecimenInfo>\n",
                             -80 + i % 60, r, -30 + (i / 60) % 60, r);
    g_string_append(text, "</Node>\n");
  };
  // All 1999 internal nodes are open by now. The deepest one gets the last two terminals, and each
  // turn of the loop below writes one terminal and closes one internal node, which balances the
  // tags.
  terminal(kTerminals - 1);
  for (int i = kTerminals - 2; i >= 0; i--) {
    terminal(i);
    g_string_append(text, "</Node>\n");
  }
  g_string_append(text, "</Tree>\n</Nef>\n");
  std::string path = std::string(folder) + "/big.xml";
  EXPECT_TRUE(g_file_set_contents(path.c_str(), text->str, text->len, nullptr));
  g_string_free(text, TRUE);
  return path;
}

struct Sampling {
  std::vector<double> fractions;
  bool windowSeen = false;
  gint32 lastDone = -1;
  int held = 0;
  int exposesAsked = 0;
  int exposes = 0;
};

// The first few times the read is seen to have moved on, the reader is held
// in its pump until the window's own timer has shown how far it got: the bar
// is then seen at several points of the read, however fast the machine reads.
constexpr int kHeldSamples = 3;

// Runs from the reader's pump.
gboolean SampleParsing(gpointer data) {
  auto* s = static_cast<Sampling*>(data);
  GtkWidget* window = FindWindowTitled("Parsing file...");
  if (!window) return TRUE;
  s->windowSeen = true;
  GtkWidget* bar = FindWidget(window, [](GtkWidget* w) { return GTK_IS_PROGRESS_BAR(w); });
  const gint32 done = progress.done, total = progress.total;
  if (!bar || done == s->lastDone) return TRUE;
  s->lastDone = done;
  if (s->held < kHeldSamples && done < total) {
    s->held++;
    const double read = static_cast<double>(done) / total;
    // The bar keeps its fraction as a percentage, a last bit away at times.
    Watch alive(window);
    if (!RunUntil([&alive, bar, read] { return !alive.Alive() || Fraction(bar) >= read - 1e-9; },
                  "the bar to show the read so far"))
      ADD_FAILURE() << "read " << done << " of " << total << ", the bar at " << Fraction(bar);
    if (!alive.Alive()) {
      ADD_FAILURE() << "the window closed while the read went on";
      return TRUE;
    }
  }
  s->fractions.push_back(Fraction(bar));
  // The other windows must keep repainting meanwhile.
  gtk_widget_queue_draw(GTK_WIDGET(mainWindow));
  s->exposesAsked++;
  return TRUE;
}

gboolean CountExpose(GtkWidget*, GdkEventExpose*, gpointer data) {
  ++static_cast<Sampling*>(data)->exposes;
  // FALSE lets the normal drawing go on after the count.
  return FALSE;
}

struct GridStop {
  gulong hook = 0;
  bool pressed = false;
};

gboolean PressGridStop(gpointer data) {
  GtkWidget* window = FindWindowTitled("Creating grid");
  GtkWidget* stop = window ? FindWidget(window, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }) : nullptr;
  if (stop) gtk_button_clicked(GTK_BUTTON(stop));
  static_cast<GridStop*>(data)->pressed = stop != nullptr;
  return FALSE;
}

// Once the grid's window shows, the next pump presses its Stop.
gboolean OnGridWindowShown(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
  GObject* shown = static_cast<GObject*>(g_value_get_object(values));
  if (!GTK_IS_WINDOW(shown) || g_strcmp0(gtk_window_get_title(GTK_WINDOW(shown)), "Creating grid") != 0)
    return TRUE;
  static_cast<GridStop*>(data)->hook = 0;
  g_idle_add(PressGridStop, data);
  return FALSE;
}

TEST(ProgressWindows, LongReadShowsAMovingBarKeepsWindowsAliveAndAStoppedGridLeavesNone) {
  gchar* folder = g_dir_make_tmp("nef-big-XXXXXX", nullptr);
  std::string path = WriteBigFile(folder);

  Sampling sampling;
  guint sampler = g_timeout_add(2, SampleParsing, &sampling);
  gulong expose = g_signal_connect(mainWindow, "expose-event", G_CALLBACK(CountExpose), &sampling);
  AnswerChooser(path);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Open...")));
  g_source_remove(sampler);
  g_signal_handler_disconnect(mainWindow, expose);
  ASSERT_EQ(numGeoRefs, 200000);
  EXPECT_TRUE(sampling.windowSeen);
  std::set<double> distinct(sampling.fractions.begin(), sampling.fractions.end());
  EXPECT_GE(distinct.size(), 2u) << "the bar never moved";
  for (size_t i = 1; i < sampling.fractions.size(); i++)
    EXPECT_LE(sampling.fractions[i - 1], sampling.fractions[i]);
  EXPECT_GT(sampling.exposes, 0) << sampling.exposesAsked << " repaints asked, none done";
  RunUntil([] { return !FindWindowTitled("Parsing file..."); }, "the parsing window to close itself");

  // Stop pressed while the grid is made: from the engine's first pump after
  // its window shows.
  GridStop stop;
  stop.hook = g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, OnGridWindowShown,
                                         &stop, nullptr);
  AnswerQuestion(GTK_RESPONSE_YES);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Create grid")));
  if (stop.hook) g_signal_remove_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), stop.hook);
  ASSERT_TRUE(stop.pressed) << "the grid was made before Stop could be pressed";
  EXPECT_FALSE(GetGridState());
  EXPECT_EQ(static_cast<Tree*>(trees->data)->orRec, nullptr);
  for (GList* l = geoRefs; l; l = l->next) ASSERT_EQ(static_cast<GeoRef*>(l->data)->cell, -1);
  for (GList* l = spp; l; l = l->next) ASSERT_EQ(static_cast<Term*>(l->data)->cells, nullptr);
  std::string log = LogText();
  const std::string tail = "\n\nGrid creation stopped, no grid created";
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(mainData.createGridItem));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(mainData.openItem));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mainData.searchMenu));
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(mainData.costEntry)), std::string("No grid"));
  RunUntil([] { return !FindWindowTitled("Creating grid"); }, "the grid window to close itself");

  AnswerQuestion(GTK_RESPONSE_YES);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Close")));
  DrainEvents();
  g_remove(path.c_str());
  g_rmdir(folder);
  g_free(folder);
}

}  // namespace
