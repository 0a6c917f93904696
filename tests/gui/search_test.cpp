// The Search and Edit menus driven through their real dialogs: the search
// dialog's answers and fallbacks, the report, the replay of a logged seed by
// nef-batch, refinement, consensus, cleaning, filtering, and Stop during a
// long search on generated data.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "analysis/search.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/command_support.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "map/mapwin.h"
#include "treeview/tviewwin.h"

namespace {

// Runs the menu commands against opened data and checks params, the trees, the widgets and the
// log. An answer is queued first with AnswerTitled or AnswerQuestion; ActivateItem then brings up
// the dialog, which the queued answer fills and closes. Searching needs a grid, so tests begin
// with OpenWithGrid, and the commands on stored reconstructions need QuickSearch as well. NewLog
// is called before a command so that the next call gives only what that command wrote. The long
// search is watched from a timer that fires while the engine runs.
const std::string kTwoTrees = std::string(NEF_TEST_DATA) + "/analysis/valid-two-trees.xml";

// Answers the next dialog titled so: fill sets its widgets, then it gets response.
void AnswerTitled(const char* title, std::function<void(GtkWidget*)> fill,
                  GtkResponseType response = GTK_RESPONSE_ACCEPT) {
  std::string wanted = title;
  // Runs after AnswerTitled has returned, so the title and the callback are captured by value.
  // What fill itself captures by reference must live until the dialog has been answered.
  AnswerDialog(GTK_TYPE_DIALOG, [wanted, fill, response](GtkWidget* dialog) {
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), wanted);
    fill(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), response);
  });
}

Tree* TreeAt(int i) { return static_cast<Tree*>(g_list_nth_data(trees, i)); }

// Compares pointers and not contents: the reconstruction is the one shown when the root node's rec
// is the very object at index 0 of the array. A null reconstruction is never current.
bool IsCurrent(Tree* tree, GPtrArray* reconstruction) {
  return reconstruction && static_cast<Node*>(tree->root->data)->rec == g_ptr_array_index(reconstruction, 0);
}

// The lines of a search or refinement from its title to its time line.
std::string RunReport(const std::string& log, const char* title) {
  // The time line is left out because it differs from run to run. Without the title the result is
  // empty; without a time line it is the rest of the log.
  size_t start = log.find(title);
  if (start == std::string::npos) return "";
  size_t end = log.find("\n\nTime used on search: ", start);
  return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class SearchCommandTest : public CommandTest {
 protected:
  void OpenWithGrid(const std::string& path = kTwoTrees) {
    OpenData(path);
    CreateGridYes();
    // Drops what opening and grid creation logged, so a test's first NewLog starts at its own
    // command.
    NewLog();
  }
  // A search of a few iterations that stores reconstructions in both trees.
  void QuickSearch(const char* iterations = "5") {
    std::string its = iterations;
    AnswerTitled("Search", [its](GtkWidget* d) {
      SetEntryText(d, "Iterations", its.c_str());
      SetEntryText(d, "Hold (per iteration)", "5");
    });
    ActivateItem("_Heuristic search...");
    SettleWindows();
  }
  // What the window offers once reconstructions are stored.
  void ExpectStoredState() {
    const MainData& m = mainData;
    for (GtkWidget* w : {m.saveResItem, m.consensusItem, m.refineItem, m.filterItem, m.cleanItem,
                         m.bufferRadio, m.consensusRadio})
      EXPECT_TRUE(Sensitive(w));
    // Expected after a refinement too, although the tree then still holds the consensus it had
    // before.
    EXPECT_FALSE(Sensitive(m.cleanConsensusItem));
    EXPECT_TRUE(Active(m.bufferRadio));
    EXPECT_TRUE(IsCurrent(TreeAt(0), static_cast<GPtrArray*>(TreeAt(0)->recList->data)));
    // The shown position counts from 0: with five stored reconstructions, the first one reads "0
    // of 5".
    EXPECT_EQ(EntryText(m.recsEntry), "0 of " + std::to_string(TreeAt(0)->numRecs));
  }
};

// After OK, a dialog that refused a value is still open: its rule lines are
// read and it is cancelled.
void CancelIfKeptOpen(GtkWidget* dialog, std::string* lines) {
  // Emptied up front, so a dialog that accepted its values and closed leaves an empty string,
  // which the callers read as "nothing refused".
  lines->clear();
  struct Watch {
    gpointer dialog;
    std::string* lines;
  };
  // Allocated on the heap because the idle callback runs after this function has returned; the
  // callback deletes it.
  auto* watch = new Watch{dialog, lines};
  // GLib sets the pointer to null when the dialog is destroyed, which is how the callback tells a
  // closed dialog from one kept open.
  g_object_add_weak_pointer(G_OBJECT(dialog), &watch->dialog);
  // AnswerTitled sends its response only after fill returns, so the rule lines do not exist yet.
  // An idle callback reads them once that response has been handled.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        if (w->dialog) {
          GtkWidget* d = GTK_WIDGET(w->dialog);
          std::string* lines = w->lines;
          // Used as a walk over the widgets: the predicate returns false every time, so the search
          // never stops early. A visible label counts as a rule line if it contains a colon, so a
          // caption with a colon would be collected too.
          FindWidget(d, [lines](GtkWidget* x) {
            if (GTK_IS_LABEL(x) && GTK_WIDGET_VISIBLE(x) && strchr(gtk_label_get_text(GTK_LABEL(x)), ':'))
              *lines += std::string(gtk_label_get_text(GTK_LABEL(x))) + "|";
            return false;
          });
          // Must come before the response, which may destroy the dialog, and before the delete, or
          // GLib would later write null into freed memory.
          g_object_remove_weak_pointer(G_OBJECT(d), &w->dialog);
          gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
        }
        delete w;
        return FALSE;
      },
      watch);
}

TEST_F(SearchCommandTest, RefusedValuesKeepTheSearchDialogOpenAndNothingRuns) {
  OpenWithGrid();
  const char* kIterations = "Iterations: a whole number of 1 or more|";
  const char* kHold = "Hold: a whole number of 1 or more|";
  const char* kAccept = "Accept equals: a whole number from 1 to 100|";
  // The accepted case stands last because the refused ones check that the tree has no recList,
  // which no longer holds once a search has run. The fourth case breaks two rules and expects both
  // lines, hold before accept.
  struct Case {
    const char *iterations, *hold, *accept;
    std::string refused;  // the dialog's lines after OK; empty: it closed and the search ran
  } cases[] = {
      {"0", "5", "20", kIterations},
      {"many", "5", "20", kIterations},
      {"3", "5", "0", kAccept},
      {"4", "0", "150", std::string(kHold) + kAccept},
      {"2", "", "", std::string(kHold) + kAccept},
      {"3", "5", "20", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iterations) + "/" + c.hold + "/" + c.accept);
    const Params before = params;
    std::string lines;
    AnswerTitled("Search", [&c, &lines](GtkWidget* d) {
      SetEntryText(d, "Iterations", c.iterations);
      SetEntryText(d, "Hold (per iteration)", c.hold);
      SetEntryText(d, "Accept equals (percent)", c.accept);
      // Ticked in the refused cases as well, so that a dialog which stored some of its values
      // despite the refusal would show up in params.keepAll.
      SetToggle(d, "Keep _all reconstructions", TRUE);
      CancelIfKeptOpen(d, &lines);
    });
    ActivateItem("_Heuristic search...");
    const bool runs = c.refused.empty();
    // A search's window closes at its timer's next tick.
    if (runs) RunUntil([] { return !FindWindowTitled("Searching..."); }, "the search window to close");
    EXPECT_EQ(lines, c.refused);
    EXPECT_EQ(FindDialog(GTK_TYPE_DIALOG), nullptr);
    EXPECT_EQ(FindWindowTitled("Searching..."), nullptr);
    std::string log = NewLog();
    if (!runs) {
      EXPECT_EQ(log.find("Searching"), std::string::npos);
      EXPECT_EQ(params.iterations, before.iterations);
      EXPECT_EQ(params.acceptEquals, before.acceptEquals);
      EXPECT_EQ(params.keepAll, before.keepAll);
      EXPECT_EQ(TreeAt(0)->recList, nullptr);
      continue;
    }
    EXPECT_NE(log.find("\n\n------ > Searching < ------\n\n"), std::string::npos);
    EXPECT_EQ(params.iterations, 3);
    EXPECT_EQ(params.hold, 5);
    EXPECT_EQ(params.acceptEquals, 20);
    EXPECT_EQ(params.keepAll, 1);
    ExpectStoredState();
  }
}

TEST_F(SearchCommandTest, EveryAnswerReachesParamsTheReportIsWholeAndNefBatchReplaysItsSeed) {
  OpenWithGrid();
  // The parameter page clears the constraint, so the dialog opens without it.
  params.removalFlags |= REMOVAL_OR_CONSTRAINED;
  // Starts as true, so the check below also fails if the dialog never came up and the callback
  // never ran.
  bool orOpened = true;
  AnswerTitled("Search", [&orOpened](GtkWidget* d) {
    orOpened = Active(LabelledToggle(d, "_OR constrained search"));
    SetEntryText(d, "Iterations", "6");
    SetEntryText(d, "Hold (per iteration)", "4");
    SetToggle(d, "_Page's heuristic", FALSE);
    SetToggle(d, "_Flip nodes", TRUE);
    SetToggle(d, "_OR constrained search", TRUE);
    SetToggle(d, "_Start with a sector", TRUE);
    SetEntryText(d, "Sector size", "4");
    SetToggle(d, "_Gibbs annealing", TRUE);
    SetEntryText(d, "Generations", "7");
    SetEntryText(d, "Accept equals (percent)", "30");
  });
  ActivateItem("_Heuristic search...");
  EXPECT_FALSE(orOpened);
  // Compared as a whole and not bit by bit, so a flag left over from an earlier setting fails the
  // test too.
  EXPECT_EQ(params.searchFlags, SEARCH_HILL | SEARCH_FLIP | SEARCH_START_SECTOR | SEARCH_GIBBS);
  EXPECT_TRUE(params.removalFlags & REMOVAL_OR_CONSTRAINED);
  EXPECT_EQ(params.sectorSize, 4);
  EXPECT_EQ(params.generations, 7);
  EXPECT_EQ(params.acceptEquals, 30);
  EXPECT_EQ(params.keepAll, 0);

  const std::string log = NewLog();
  std::smatch seed;
  // The only capture group is the seed, which goes into the nef-batch command below. The pattern
  // also fixes the order of the report's lines.
  ASSERT_TRUE(std::regex_search(
      log, seed,
      std::regex("\n\n------ > Searching < ------\n\nUsing simple Hill climbing heuristic\nFlipping nodes"
                 "\nStarting with a sector of 4 nodes\nUsing Gibbs annealing \\(7 generations\\)"
                 "\nConstraining to OR reconstruction\n6 iterations per tree\nHolding 4 reconstructions per "
                 "iteration\nRandom seed: ([0-9]+)\n\nTree 0 \\(north\\)\n")))
      << log;
  EXPECT_NE(log.find("\n\nTree 1 (south)\nBest score: "), std::string::npos);
  // The whole report is flushed at once, the time line last.
  EXPECT_TRUE(std::regex_search(log, std::regex("\n\nTime used on search: 0h:0m:[0-9]+s$"))) << log;
  ExpectStoredState();

  // The same data and settings with that seed, in another process from
  // another generator state, give the same report.
  TempFolder folder;
  std::string out = folder.Path("replay.txt");
  // These options repeat the dialog's answers one for one, so a change to an answer above needs
  // the same change here or the two reports will differ.
  std::string command = std::string(NEF_BATCH) + " --seed 9 --open '" + kTwoTrees +
                        "' --create-grid --search iterations=6,hold=4,hill,flip,or-constrained,sectors=start,"
                        "sector-size=4,anneal=gibbs,generations=7,accept-equals=30,seed=" +
                        seed[1].str() + " > '" + out + "' 2>&1";
  // The shell is there for the redirection, which g_spawn_sync does not interpret by itself. The
  // casts are needed because GLib takes an array of non-const strings.
  gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"), const_cast<gchar*>(command.c_str()),
                   nullptr};
  gint status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                           nullptr));
  EXPECT_EQ(status, 0) << folder.Contents("replay.txt");
  const char* title = "------ > Searching < ------";
  // Both sides are cut before the time line. They cannot match merely by being empty, since the
  // assertion above has already found the title in log.
  EXPECT_EQ(RunReport(folder.Contents("replay.txt"), title), RunReport(log, title));
}

TEST_F(SearchCommandTest, ExecuteButtonSearchesAsTheMenuDoes) {
  OpenWithGrid();
  AnswerTitled("Search", [](GtkWidget* d) { SetEntryText(d, "Iterations", "2"); });
  gtk_button_clicked(GTK_BUTTON(mainData.searchButton));
  DrainEvents();
  EXPECT_NE(NewLog().find("\n2 iterations per tree"), std::string::npos);
  ExpectStoredState();
}

TEST_F(SearchCommandTest, RefineTakesItsAnswersKeepsTheConsensusAndOffersTheBuffers) {
  OpenWithGrid();
  QuickSearch();
  ActivateItem("_Consensus");
  ASSERT_NE(TreeAt(0)->consensus, nullptr);
  ASSERT_TRUE(Sensitive(mainData.cleanConsensusItem));
  // Kept for comparison: without simple refinement the 0 typed below is ignored and the old hold
  // stays. The last part of the test shows that the same 0 is refused once simple refinement is
  // on.
  const int refineHold = params.refineHold;
  NewLog();

  AnswerTitled("Refine", [](GtkWidget* d) {
    SetToggle(d, "_Fuse reconstructions", TRUE);
    SetEntryText(d, "Max. Hold (when simple ref.)", "0");
    SetToggle(d, "_Page's heuristic", TRUE);
    SetToggle(d, "_Flip nodes", FALSE);
  });
  ActivateItem("_Refine...");
  EXPECT_EQ(params.searchFlags, SEARCH_PAGE | SEARCH_FUSE) << "the sectors and annealing are dropped";
  EXPECT_EQ(params.refineHold, refineHold) << "0 keeps the hold";
  std::string log = NewLog();
  EXPECT_NE(log.find("\n\n------ > Refining < ------\n\nUsing Page's heuristics\nRemoving nodes"
                     "\nFusing reconstructions\nRandom seed: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\n\nTime used on search: "), std::string::npos);
  EXPECT_NE(TreeAt(0)->consensus, nullptr) << "a refinement keeps the consensus";
  ExpectStoredState();

  // A cancelled refinement runs nothing.
  AnswerTitled("Refine", [](GtkWidget*) {}, GTK_RESPONSE_CANCEL);
  // The cancelled dialog must leave no trace in the log, which the NewLog above has already
  // emptied of the first refinement.
  ActivateItem("_Refine...");
  EXPECT_EQ(NewLog().find("Refining"), std::string::npos);

  // With simple refinement the hold counts: 0 keeps the dialog open.
  std::string lines;
  AnswerTitled("Refine", [&lines](GtkWidget* d) {
    SetToggle(d, "_Simple refinement", TRUE);
    SetEntryText(d, "Max. Hold (when simple ref.)", "0");
    CancelIfKeptOpen(d, &lines);
  });
  ActivateItem("_Refine...");
  EXPECT_EQ(lines, "Max. hold: a whole number of 1 or more|");
  EXPECT_EQ(NewLog().find("Refining"), std::string::npos);
}

TEST_F(SearchCommandTest, ConsensusIsBuiltAgainWhenChosenOrCleanedWhileShown) {
  OpenWithGrid();
  QuickSearch();
  const MainData& m = mainData;
  ActivateItem("_Consensus");
  EXPECT_TRUE(Active(m.consensusRadio));
  EXPECT_TRUE(Sensitive(m.cleanConsensusItem));
  EXPECT_TRUE(IsCurrent(TreeAt(0), TreeAt(0)->consensus));
  const std::string report = "\n\nTree 0, (north)\nDisjunct sister pairs: ";
  EXPECT_NE(NewLog().find(report), std::string::npos);

  // Chosen again while shown: a new consensus, with its report again.
  ActivateItem("_Consensus");
  EXPECT_NE(NewLog().find(report), std::string::npos);
  EXPECT_TRUE(IsCurrent(TreeAt(0), TreeAt(0)->consensus));

  std::string question;
  AnswerQuestion(GTK_RESPONSE_YES, &question);
  ActivateItem("Clean consens_us");
  EXPECT_EQ(question, "\nDo you want to clean consensus?\n");
  EXPECT_NE(NewLog().find(report), std::string::npos) << "still on the consensus radio, built again";
  // The consensus is read from the tree again, as the one shown before the cleaning has been
  // replaced.
  EXPECT_TRUE(IsCurrent(TreeAt(0), TreeAt(0)->consensus));
  EXPECT_TRUE(Sensitive(m.cleanConsensusItem));

  // Cleaned from the OR reconstruction it stays gone.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m.orRadio), TRUE);
  AnswerQuestion(GTK_RESPONSE_YES);
  // Same command as before, but the radio decides the outcome: with the consensus shown it was
  // rebuilt at once, while here nothing asks for a new one.
  ActivateItem("Clean consens_us");
  EXPECT_EQ(TreeAt(0)->consensus, nullptr);
  EXPECT_FALSE(Sensitive(m.cleanConsensusItem));
  EXPECT_TRUE(IsCurrent(TreeAt(0), TreeAt(0)->orRec));
}

TEST_F(SearchCommandTest, CleanDropsEveryResultAfterItsQuestion) {
  OpenWithGrid();
  QuickSearch();
  ActivateItem("_Consensus");
  MainData& m = mainData;
  // The refusal comes first, while there are still results to lose; answering No must leave the
  // list in place.
  AnswerQuestion(GTK_RESPONSE_NO);
  ActivateItem("Clea_n");
  EXPECT_NE(TreeAt(0)->recList, nullptr);
  NewLog();

  std::string question;
  AnswerQuestion(GTK_RESPONSE_YES, &question);
  ActivateItem("Clea_n");
  EXPECT_EQ(question, "\nDo you want to clean reconstruction buffer (Results will be lost!)?\n");
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(TreeAt(i)->recList, nullptr);
    EXPECT_EQ(TreeAt(i)->numRecs, 0);
    EXPECT_EQ(TreeAt(i)->consensus, nullptr);
  }
  for (GtkWidget* w : {m.saveResItem, m.consensusItem, m.cleanConsensusItem, m.bufferRadio, m.consensusRadio,
                       m.filterItem, m.refineItem, m.cleanItem, m.recEditItem})
    EXPECT_FALSE(Sensitive(w));
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(m.recEditItem)));
  EXPECT_TRUE(Active(m.orRadio));
  EXPECT_EQ(EntryText(m.recsEntry), "0");
  // Compared with the whole text, so cleaning may log this one message and nothing else.
  EXPECT_EQ(NewLog(), "\n\nResults destroyed, only OR reconstruction kept");
}

TEST_F(SearchCommandTest, FilterTakesAnExtraCostOfZeroOrMore) {
  OpenWithGrid();
  QuickSearch("8");
  Tree* tree = TreeAt(0);
  const int stored = tree->numRecs;
  NewLog();
  GtkWidget* parent = nullptr;
  std::string opening, lines;
  // Capturing by reference works because the dialog is answered inside ActivateItem, while these
  // locals are still alive.
  AnswerTitled("Filter", [&](GtkWidget* d) {
    parent = GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(d)));
    opening = EntryText(LabelledEntry(d, "Extra cost"));
    SetEntryText(d, "Extra cost", "-1");
    CancelIfKeptOpen(d, &lines);
  });
  ActivateItem("_Filter...");
  EXPECT_EQ(parent, GTK_WIDGET(mapWindow));
  EXPECT_EQ(opening, "0");
  EXPECT_EQ(lines, "Extra cost: a number of 0 or more|") << "refused, the dialog stayed open";
  EXPECT_EQ(tree->numRecs, stored);
  EXPECT_TRUE(Active(mainData.bufferRadio));
  EXPECT_EQ(NewLog(), "");

  AnswerTitled("Filter", [](GtkWidget* d) { SetEntryText(d, "Extra cost", "0"); });
  ActivateItem("_Filter...");
  // Position 0 means that the message opens the new text, with nothing logged before it.
  EXPECT_EQ(NewLog().find("\n\nResults filtered"), 0u);
  EXPECT_TRUE(Active(mainData.orRadio));
  // With an extra cost of 0 only reconstructions as cheap as the best may stay: if the best score
  // is 12, one costing 13 has to go. The cost is read from entry 0, the root's.
  for (GList* l = tree->recList; l; l = l->next)
    EXPECT_EQ(RecEntry(static_cast<GPtrArray*>(l->data), 0)->cost, tree->bestScore);
}

TEST_F(SearchCommandTest, EditSwitchesReachTheMapAndTheTreeView) {
  OpenData(kTwoTrees);
  GtkWidget* hot = mainData.hotMouseItem;
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(hot), TRUE);
  EXPECT_EQ(mWinData.editMode, 1);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(hot), FALSE);
  EXPECT_EQ(mWinData.editMode, 0);
  // A new grid turns the map's editing off with the check.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(hot), TRUE);
  CreateGridYes();
  EXPECT_EQ(mWinData.editMode, 0);

  // Editing a buffer reconstruction in the tree view, until another radio is chosen.
  QuickSearch();
  GtkWidget* recEdit = mainData.recEditItem;
  ASSERT_TRUE(Sensitive(recEdit));
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(recEdit), TRUE);
  EXPECT_EQ(tWinData.recEdition, 1);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mainData.orRadio), TRUE);
  EXPECT_EQ(tWinData.recEdition, 0);
  EXPECT_FALSE(Sensitive(recEdit));
}

// What the long search saw from inside its pumps.
struct LongSearchWatch {
  std::vector<double> fractions;  // the iteration bar at every tick
  int exposes[3] = {0, 0, 0};     // main window, map, tree view
  std::string best;               // the best cost label, last seen
  int ticks = 0;
  bool stopped = false, closedWhileRunning = false, inputBlockedAfterClose = false, saved = false;
};

// Every expose the toolkit serves, counted by the top-level window it paints
// (a window's own area may be all covered by its children's windows).
void CountExposes(GdkEvent* event, gpointer data) {
  if (event->type == GDK_EXPOSE && event->any.window) {
    GdkWindow* top = gdk_window_get_toplevel(event->any.window);
    int* exposes = static_cast<LongSearchWatch*>(data)->exposes;
    int k = 0;
    // This order gives the indexes of exposes and must match the names array in the test that
    // prints them.
    for (gpointer window : {mainWindow, mapWindow, treeViewWindow}) {
      if (GTK_WIDGET(window)->window == top) exposes[k]++;
      k++;
    }
  }
  // This handler replaces the toolkit's own, so every event has to be passed on; otherwise nothing
  // would be painted and no input would arrive.
  gtk_main_do_event(event);
}

bool Interrupted() {
  // The report may still be waiting in outLog, not yet flushed to the log window, so both places
  // are searched.
  return strstr(outLog->str, "Search interrupted") || LogText().find("Search interrupted") != std::string::npos;
}

// Presses Stop, then holds the engine inside its pump until the window has
// closed: the search cannot return meanwhile, so the window must close on its
// own timer, whatever the machine's speed, and nothing else may take input yet.
void StopAndWatchTheWindowClose(LongSearchWatch* w, GtkWidget* window) {
  // Set before the click, so that later ticks of WatchLongSearch return at once and do not press
  // Stop again.
  w->stopped = true;
  gtk_button_clicked(GTK_BUTTON(StockButton(window, GTK_STOCK_STOP)));
  gpointer alive = window;
  g_object_add_weak_pointer(G_OBJECT(window), &alive);
  RunUntil([&alive] { return alive == nullptr; }, "the search window to close after Stop");
  // The weak pointer lives on this stack frame. If the wait ended with the window still open, it
  // has to be removed before returning, or GLib would later write to a dead address.
  if (alive) g_object_remove_weak_pointer(G_OBJECT(window), &alive);
  // The engine cannot go on while this callback runs, so a closed window with no "Search
  // interrupted" line yet means that the window went before the search returned.
  w->closedWhileRunning = !alive && !Interrupted();
  GtkWidget* grab = gtk_grab_get_current();
  w->inputBlockedAfterClose = grab && grab != GTK_WIDGET(mainWindow);
}

// Called from the engine's pump while the search runs.
gboolean WatchLongSearch(gpointer data) {
  auto* w = static_cast<LongSearchWatch*>(data);
  GtkWidget* window = FindWindowTitled("Searching...");
  // Returns TRUE even when there is nothing to do, so the timer stays installed and the test's
  // g_source_remove still finds it.
  if (!window || w->stopped) return TRUE;
  w->ticks++;
  // The bar and the label are picked by their position among widgets of the same type, so
  // reordering the search window's contents would make these lines read the wrong ones.
  GtkWidget* bar = NthOfType(window, GTK_TYPE_PROGRESS_BAR, 1);
  w->fractions.push_back(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)));
  GtkWidget* best = NthOfType(window, GTK_TYPE_LABEL, 2);
  w->best = gtk_label_get_text(GTK_LABEL(best));
  for (gpointer top : {mainWindow, mapWindow, treeViewWindow})
    gdk_window_invalidate_rect(GTK_WIDGET(top)->window, nullptr, TRUE);
  // Compared with the first sample, so this is false at the first tick, when front and back are
  // the same element.
  bool moved = w->fractions.back() > w->fractions.front();
  bool repainted = w->exposes[0] > 3 && w->exposes[1] > 3 && w->exposes[2] > 3;
  if (moved && repainted && !w->best.empty()) {
    if (!w->saved) {
      // Kept to look at: the window mid-run with its bars and best cost.
      GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, window->window, nullptr, 0, 0, 0, 0,
                                                     window->allocation.width, window->allocation.height);
      if (shot) {
        g_mkdir_with_parents(NEF_ARTEFACTS, 0755);
        gdk_pixbuf_save(shot, NEF_ARTEFACTS "/search-progress.png", "png", nullptr, nullptr);
        g_object_unref(shot);
      }
      w->saved = true;
    }
    StopAndWatchTheWindowClose(w, window);
  } else if (w->ticks > 1200) {
    // A minute of ticks or more without the bar moving: stop and let the checks fail.
    StopAndWatchTheWindowClose(w, window);
  }
  return TRUE;
}

TEST_F(SearchCommandTest, StopDuringALongSearchOnGeneratedDataKeepsTheWindowsAlive) {
  TempFolder folder;
  std::string data = folder.Path("gen-2000.xml");
  std::string command = std::string(NEF_GEN) + " -n 2000 -k 3 -s random --seed 4 -o '" + data + "'";
  ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr));
  OpenData(data);
  // A fully bifurcating tree of 2000 terminals has 1999 internal nodes, 3999 in all, which shows
  // that the generated file was read whole.
  ASSERT_EQ(static_cast<Tree*>(trees->data)->nodes->len, 3999u);
  // Coarse cells keep each iteration to a few seconds.
  actualGridSize = 20.0;
  CreateGridYes();
  NewLog();

  LongSearchWatch watch;
  // The handler keeps a pointer to a local, so it must be replaced before this function ends; that
  // is done right after the search returns.
  gdk_event_handler_set(CountExposes, &watch, nullptr);
  AnswerTitled("Search", [](GtkWidget* d) {
    // Far more iterations than the watcher waits for, so the search is still busy when Stop is
    // pressed.
    SetEntryText(d, "Iterations", "1000");
    SetToggle(d, "_Page's heuristic", FALSE);
    SetToggle(d, "_Flip nodes", FALSE);
    SetToggle(d, "_No sectors", TRUE);
    SetToggle(d, "N_o annealing", TRUE);
  });
  // The interval sets the scale of the watcher's limit: 1200 ticks of 50 ms are at least 60
  // seconds.
  guint watcher = g_timeout_add(50, WatchLongSearch, &watch);
  ActivateItem("_Heuristic search...");
  // The timer and the event handler are taken down before the first assertion, because a failed
  // ASSERT returns at once and would leave both pointing at a dead watch.
  g_source_remove(watcher);
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);

  // Also guards the next line: stopped is set only after a sample was stored, so front and back
  // are read from a vector that is not empty.
  ASSERT_TRUE(watch.stopped);
  EXPECT_GT(watch.fractions.back(), watch.fractions.front()) << "the iteration bar moved";
  const char* names[] = {"main window", "map", "tree view"};
  for (int i = 0; i < 3; i++) EXPECT_GT(watch.exposes[i], 3) << names[i] << " repainted while the search ran";
  EXPECT_EQ(watch.best.find("Best score: "), 0u) << watch.best;
  // Stop closes the window at its next tick, not when the engine returns.
  EXPECT_TRUE(watch.closedWhileRunning);
  EXPECT_TRUE(watch.inputBlockedAfterClose) << "a window took input before the search returned";
  GtkWidget* grab = gtk_grab_get_current();
  EXPECT_EQ(grab, nullptr) << "input comes back once the search returned, but "
                           << (grab && GTK_IS_WINDOW(grab) ? gtk_window_get_title(GTK_WINDOW(grab)) : "a widget")
                           << " holds it";
  std::string log = NewLog();
  EXPECT_NE(log.find("\n\n**** Search interrupted ****\n\nTree 0 (random tree 1)\nBest score: "), std::string::npos)
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("\n\nTime used on search: 0h:[0-9]+m:[0-9]+s$"))) << log;
  // An interrupted search keeps what it had found, so the window offers the same commands as after
  // a complete one.
  ExpectStoredState();
}

}  // namespace
