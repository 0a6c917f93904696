// The main window driven through its menus and buttons: data and grid
// commands, what each state enables, the navigators and the log.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "map/mapwin.h"

namespace {

// NEF_TEST_DATA is a macro for a string literal, wrapped in std::string so that the rest can be
// appended. Nearly every test here opens this file, and the counts and names they expect (3 trees,
// 7 terminals, 9 records, "root one") belong to it.
const std::string kThreeTrees = std::string(NEF_TEST_DATA) + "/gui/three-trees.xml";

std::string Entry(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// Runs the command's handler before it returns, so an answer to a dialog the command opens has to
// be registered before the call. The ASSERT leaves only this function: with a missing item the
// calling test goes on and fails at its own checks.
void Activate(const char* label) {
  GtkWidget* item = FindMenuItem(label);
  ASSERT_NE(item, nullptr) << label;
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  DrainEvents();
}

// The window and its data are globals shared by the tests in the process, and the fixture creates
// none of them. SetUp only records the log's starting text, so a test relies on the previous
// TearDown for a window without data, and new global state that a test changes has to be put back
// there.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShowBanner();
    banner = LogText();
  }

  // Leaves the window as start-up left it for the next test.
  void TearDown() override {
    SettleWindows();
    // A quit answered Yes leaves no data behind a window that still shows them.
    if (trees || GTK_WIDGET_SENSITIVE(mainData.closeItem)) {
      // The answer is registered first because the question comes up while "_Close" is running.
      // The condition also looks at the Close item, since after a confirmed quit trees is already
      // null while the menus may still be in their loaded state.
      AnswerQuestion(GTK_RESPONSE_YES);
      Activate("_Close");
    }
    gtk_button_clicked(GTK_BUTTON(FindButton(GTK_STOCK_CANCEL)));
    // These globals shape the texts compared word for word below: "2.0000 size and 1 maximum fill"
    // in the question, and the VonNeumann line in the grid report. A test that left other values
    // behind would break those comparisons in the next one.
    actualGridSize = 2.0;
    actualFill = 1;
    gridMode = GRID_VON_NEUMANN;
    DrainEvents();
  }

  // Starts at an entry known to lie on the parameter page, takes its parent and looks through the
  // page's horizontal boxes. A stock button's label is its stock id, so it can be compared with
  // GTK_STOCK_APPLY or GTK_STOCK_CANCEL directly. The result is null when nothing matches, and
  // callers pass it on unchecked.
  static GtkWidget* FindButton(const char* stock) {
    // Apply and Cancel are the only stock buttons of the parameter page's row.
    GtkWidget* page = gtk_widget_get_parent(mainData.distCostEntry);
    GList* children = gtk_container_get_children(GTK_CONTAINER(page));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) {
      // The page also holds widgets that are no horizontal boxes; asking those for children would
      // be a wrong cast.
      if (!GTK_IS_HBOX(l->data)) continue;
      GList* row = gtk_container_get_children(GTK_CONTAINER(l->data));
      // Every child of such a box is taken for a button with a label. A box holding anything else
      // would need a type check here first.
      for (GList* r = row; r; r = r->next)
        if (std::string(gtk_button_get_label(GTK_BUTTON(r->data))) == stock) found = GTK_WIDGET(r->data);
      g_list_free(row);
    }
    // gtk_container_get_children returns a new list of pointers the container still owns, so the
    // list is freed but the widgets are not. The inner row is handled the same way.
    g_list_free(children);
    return found;
  }

  // For reads that succeed. A file whose reading fails also brings up a message box, so the tests
  // of failures register both answers themselves instead of calling this.
  void Open(const std::string& path) {
    AnswerChooser(path);
    Activate("_Open...");
    SettleWindows();
  }

  // The log as it stands after SetUp. Expected logs are built by appending reports to it, and a
  // closed or cleaned window must show exactly this text again.
  std::string banner;
};

// The states a session goes through, in order.
enum State { kStart, kLoaded, kGrid, kDestroyed, kClosed, kStates };

// When widget is null the label is searched in the menus; otherwise the label only names the row
// in a failure message. In states, "01010" means on with data loaded and again after the grid is
// destroyed, and off at start, with a grid and once closed.
struct Sensitivity {
  const char* label;          // a menu item, found by its label
  GtkWidget* MainData::*widget;  // or a widget of the record
  const char* states;         // one digit per State
};

// In each row the digit for a destroyed grid equals the one for loaded data, and the digit for
// closed data equals the one for start: undoing a step must bring back the earlier menus. Tree
// back stays 0 because the walk never leaves the first of the three trees, and the buffer and
// consensus rows stay 0 because it never fills a buffer.
const Sensitivity kTable[] = {
    {"_Open...", nullptr, "11011"},
    {"_Feed records...", nullptr, "01010"},
    {"Save data _as...", nullptr, "01110"},
    {"Open _results...", nullptr, "00100"},
    {"_Save results as...", nullptr, "00000"},
    {"_Close", nullptr, "01110"},
    {"_Quit...", nullptr, "11111"},
    {"_Grid", nullptr, "01110"},
    {"_Grid settings...", nullptr, "11111"},
    {"Set _fill in all nodes", nullptr, "11111"},
    {"_Create grid", nullptr, "11011"},
    {"_Redo grid", nullptr, "00100"},
    {"_Destroy grid", nullptr, "00100"},
    {"Save grid _table...", nullptr, "00100"},
    {"_Search", nullptr, "00100"},
    {"_Heuristic search...", nullptr, "11111"},
    {"_Refine...", nullptr, "00000"},
    {"_Consensus", nullptr, "00000"},
    {"_Filter...", nullptr, "00000"},
    {"Clea_n", nullptr, "00000"},
    {"Clean consens_us", nullptr, "00000"},
    {"_Edit", nullptr, "01110"},
    {"_Hot mouse (map)", nullptr, "01010"},
    {"Edit _reconstruction (tree)", nullptr, "00000"},
    {"_Georeference browser", nullptr, "01110"},
    {"_Save log...", nullptr, "11111"},
    {"_Clean log", nullptr, "11111"},
    {"execute", &MainData::searchButton, "00100"},
    {"tree back", &MainData::prevTreeButton, "00000"},
    {"tree forward", &MainData::nextTreeButton, "01110"},
    {"node back", &MainData::prevNodeButton, "01110"},
    {"node forward", &MainData::nextNodeButton, "01110"},
    {"reconstruction back", &MainData::prevRecButton, "00000"},
    {"reconstruction forward", &MainData::nextRecButton, "00000"},
    {"copy", &MainData::copyButton, "00100"},
    {"_OR reconstruction", &MainData::orRadio, "00100"},
    {"Reconstruction _buffer", &MainData::bufferRadio, "00000"},
    {"_Consensus reconstruction", &MainData::consensusRadio, "00000"},
};

void ExpectSensitivity(State state) {
  // Indexed by State, so the order has to follow the enum.
  static const char* names[] = {"start", "data loaded", "grid created", "grid destroyed",
                                "data closed"};
  SCOPED_TRACE(names[state]);
  for (const Sensitivity& row : kTable) {
    // A pointer to member is applied to the global record at run time, which lets a constant table
    // name widgets that do not exist until the window has been built.
    GtkWidget* widget = row.widget ? mainData.*row.widget : FindMenuItem(row.label);
    ASSERT_NE(widget, nullptr) << row.label;
    // This reads the widget's own flag and not its parents'. That is why "_Create grid" can be 1
    // at start while the "_Grid" menu that holds it is 0.
    EXPECT_EQ(GTK_WIDGET_SENSITIVE(widget) ? '1' : '0', row.states[state]) << row.label;
  }
  // Every entry, check and button of the parameter page stays usable.
  for (GtkWidget* w : {mainData.distCostEntry, mainData.overlapEntry, mainData.partialCostEntry,
                       mainData.maxTimeEntry, mainData.timeLagEntry, mainData.lagCostEntry,
                       mainData.partialCheck, mainData.fracCostCheck, mainData.useTimeCheck,
                       mainData.fracTimeCheck})
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w));
}

// Filled by position in ReadNavigators, in kEmpty and in the braces the tests write, so reordering
// the fields silently changes what each of those values means.
struct Navigators {
  std::string trees, tree, node, cost, pairs, removal, recs;
};

Navigators ReadNavigators() {
  const MainData& m = mainData;
  return {Entry(m.treesEntry), Entry(m.treeEntry),    Entry(m.nodeEntry), Entry(m.costEntry),
          Entry(m.pairsEntry), Entry(m.removalEntry), Entry(m.recsEntry)};
}

// Compares field by field so that a failure names the entry that is wrong, and from one reading
// taken beforehand.
void ExpectNavigators(const Navigators& expected) {
  Navigators seen = ReadNavigators();
  EXPECT_EQ(seen.trees, expected.trees);
  EXPECT_EQ(seen.tree, expected.tree);
  EXPECT_EQ(seen.node, expected.node);
  EXPECT_EQ(seen.cost, expected.cost);
  EXPECT_EQ(seen.pairs, expected.pairs);
  EXPECT_EQ(seen.removal, expected.removal);
  EXPECT_EQ(seen.recs, expected.recs);
}

// The first three entries depend on data and the last four on a grid. Without data the last four
// still say "No grid", so loading data changes only the first three.
const Navigators kEmpty = {"No tree", "No tree", "No tree", "No grid", "No grid", "No grid", "No grid"};

// A printf format whose only argument is the path. The counts are those of three-trees.xml; the
// grid report repeats them as 9 original records and 6 of 7 terms.
const char kOpenReport[] =
    "\n\nFile %s read\n\n7 new terminals added (6 with records)\n9 new records added";
// Creating a grid logs the parameters in force ahead of the grid report, so the two texts are
// appended in this order.
const char kParamReport[] =
    "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000"
    "\nOverlap set to 0.0000";
const char kGridReport[] =
    "\n\n\nGrid created, 2.0000 size, 1 maximum fill"
    "\nVonNeumann neighborhood (fill with Manhattan distance)"
    "\nOriginal records: 9\nEffective cells: 51\nTerms with records: 6 of 7";

// The log quotes the path exactly as the chooser returned it, so the caller passes the same string
// it opened. The formatted text is copied before the GLib buffer is freed.
std::string OpenReport(const std::string& path) {
  gchar* text = g_strdup_printf(kOpenReport, path.c_str());
  std::string report = text;
  g_free(text);
  return report;
}

// One session taken through the five states in order, each step starting from what the last one
// left. The expected log grows along with it and is compared whole each time, so a stray or
// repeated line fails as well as a missing one.
TEST_F(MainWindowTest, DataAndGridCommandsWalkEveryStateWithTheirLogAndNavigators) {
  ExpectSensitivity(kStart);
  ExpectNavigators(kEmpty);
  EXPECT_NE(banner.find("NEF"), std::string::npos);

  Open(kThreeTrees);
  ASSERT_EQ(numTrees, 3);
  ExpectSensitivity(kLoaded);
  ExpectNavigators({"0 of 3", "first", "root one", "No grid", "No grid", "No grid", "No grid"});
  std::string log = banner + OpenReport(kThreeTrees);
  EXPECT_EQ(LogText(), log);

  std::string question;
  // The second argument receives the question's text when the box appears, which makes it possible
  // to check the wording after the command has finished.
  AnswerQuestion(GTK_RESPONSE_YES, &question);
  Activate("_Create grid");
  EXPECT_EQ(question, "\nDo you want to create a grid with 2.0000 size and 1 maximum fill?\n");
  ASSERT_TRUE(GetGridState());
  ExpectSensitivity(kGrid);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.orRadio)));
  // With a grid the last four entries turn into numbers. The last is a bare "0", the size of the
  // empty buffer, because the OR reconstruction is on show.
  ExpectNavigators({"0 of 3", "first", "root one", "0.0000", "2", "0", "0"});
  log += kParamReport;
  log += kGridReport;
  EXPECT_EQ(LogText(), log);

  AnswerQuestion(GTK_RESPONSE_YES, &question);
  Activate("_Destroy grid");
  EXPECT_EQ(question, "\nDo you want to destroy the current grid? (Results will be lost!)\n");
  EXPECT_FALSE(GetGridState());
  ExpectSensitivity(kDestroyed);
  ExpectNavigators({"0 of 3", "first", "root one", "No grid", "No grid", "No grid", "No grid"});
  log += "\n\nGrid destroyed, results destroyed";
  EXPECT_EQ(LogText(), log);

  AnswerQuestion(GTK_RESPONSE_YES, &question);
  Activate("_Close");
  EXPECT_EQ(question, "\nClose the current data?\n");
  EXPECT_EQ(trees, nullptr);
  EXPECT_EQ(activeTree, nullptr);
  EXPECT_EQ(activeNode, nullptr);
  ExpectSensitivity(kClosed);
  ExpectNavigators(kEmpty);
  // Closing also throws away the session's log, so the comparison goes back to the banner and not
  // to the text collected so far.
  EXPECT_EQ(LogText(), banner);
  // While a tree is shown this title is the tree's name, so the general title proves that the tree
  // view has let go of it too.
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(treeViewWindow))), "NEF: Tree view window");
}

// Closing takes the grid with the data: nothing in any window may still offer it.
TEST_F(MainWindowTest, ClosingDataWithAGridLeavesNoGridItemsOnAndSaysWhyFeedIsOff) {
  Open(kThreeTrees);
  AnswerQuestion(GTK_RESPONSE_YES);
  Activate("_Create grid");
  ASSERT_TRUE(GetGridState());
  // Puts the map in the cells view first. A map still in the records view would pass the checks
  // below without closing having done anything.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.viewCellsItem), TRUE);
  DrainEvents();
  ASSERT_EQ(mWinData.viewMode, 1);
  AnswerQuestion(GTK_RESPONSE_YES);
  Activate("_Close");
  ASSERT_FALSE(GetGridState());
  for (GtkWidget* item : {mWinData.viewCellsItem, mWinData.removedItem, mWinData.barrierItem})
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(item)) << gtk_label_get_label(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))));
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(mWinData.gridItem)));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(mWinData.viewRecordsItem)));
  EXPECT_EQ(mWinData.viewMode, 0);
  // GTK returns a new string or null. EXPECT_STREQ accepts null, so a missing tooltip shows up as
  // a failed comparison.
  gchar* tip = gtk_widget_get_tooltip_text(mainData.feedItem);
  EXPECT_STREQ(tip, "Records are fed to the terminals of open data: open data first");
  g_free(tip);
}

TEST_F(MainWindowTest, AnythingButYesKeepsDataAndGrid) {
  Open(kThreeTrees);
  AnswerQuestion(GTK_RESPONSE_YES);
  Activate("_Create grid");
  ASSERT_TRUE(GetGridState());
  std::string log = LogText();
  // No, and a box closed by the window manager.
  for (GtkResponseType answer : {GTK_RESPONSE_NO, GTK_RESPONSE_DELETE_EVENT}) {
    SCOPED_TRACE(answer);
    for (const char* command : {"_Close", "_Destroy grid", "_Redo grid"}) {
      SCOPED_TRACE(command);
      // Registered again for every command, because each of the three asks its own question.
      AnswerQuestion(answer);
      Activate(command);
      EXPECT_EQ(numTrees, 3);
      EXPECT_TRUE(GetGridState());
      ExpectSensitivity(kGrid);
      EXPECT_EQ(LogText(), log);
    }
    // Closing the window asks the same question and keeps the window.
    AnswerQuestion(answer);
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference on the event's window, so the event is given one of its
    // own. Without it the main window's GdkWindow would lose a reference it still needs.
    event->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(mainWindow)->window));
    // TRUE means that a handler took the event. For a delete event that is what keeps GTK from
    // destroying the window afterwards.
    EXPECT_TRUE(gtk_widget_event(GTK_WIDGET(mainWindow), event));
    gdk_event_free(event);
    DrainEvents();
    EXPECT_EQ(numTrees, 3);
  }
  // A create refused leaves no grid either.
  AnswerQuestion(GTK_RESPONSE_YES);
  Activate("_Destroy grid");
  // The grid has just been destroyed with Yes, so the refused create must leave the menus in that
  // same state.
  AnswerQuestion(GTK_RESPONSE_NO);
  Activate("_Create grid");
  EXPECT_FALSE(GetGridState());
  ExpectSensitivity(kDestroyed);
}

TEST_F(MainWindowTest, SecondFileAddsToTheDataAndTheLogShowsOnlyTheIncrease) {
  Open(kThreeTrees);
  std::string first = LogText();
  std::string second = std::string(NEF_TEST_DATA) + "/analysis/valid-two-trees.xml";
  Open(second);
  EXPECT_EQ(numTrees, 5);
  EXPECT_EQ(Entry(mainData.treesEntry), "0 of 5");
  // Takes what follows the old log, on the footing that the second report is appended. Finding the
  // report at position 0 then shows that nothing was put between the two.
  std::string added = LogText().substr(first.size());
  EXPECT_EQ(added.find("\n\nFile " + second + " read\n\n"), 0u) << added;
  // The expected value is false for "not found", so the text has to be there. The 10 terminals and
  // 15 records are the second file's own increase and not totals with the 7 and 9 already loaded.
  EXPECT_EQ(added.find("10 new terminals added (10 with records)\n15 new records added") == std::string::npos, false) << added;
}

TEST_F(MainWindowTest, CancelledChooserOrUnreadableFileChangesNothing) {
  AnswerDialog(GTK_TYPE_FILE_CHOOSER_DIALOG,
               [](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
  Activate("_Open...");
  EXPECT_EQ(trees, nullptr);
  EXPECT_EQ(LogText(), banner);

  std::string error;
  gchar* folder = g_dir_make_tmp("nef-open-XXXXXX", nullptr);
  std::string path = std::string(folder) + "/plain.xml";
  g_file_set_contents(path.c_str(), "not xml at all\n", -1, nullptr);
  AnswerChooser(path);
  // Both answers are registered before the command runs: the chooser comes up first, and the error
  // box only after the chosen file has failed to parse.
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [&error](GtkWidget* box) {
    error = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(box)->label));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
  });
  Activate("_Open...");
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(trees, nullptr);
  ExpectSensitivity(kStart);
  EXPECT_EQ(LogText(), banner);
  // g_rmdir removes only an empty directory, so the file has to go first.
  g_remove(path.c_str());
  g_rmdir(folder);
  g_free(folder);
}

TEST_F(MainWindowTest, TreesAFailedReadFinishedAreShownAndCanBeClosed) {
  // This file breaks off part way, after one complete tree. That tree stays loaded although the
  // read ends in an error box, so the menus have to treat the session as one with data.
  AnswerChooser(std::string(NEF_TEST_DATA) + "/input/fail-truncated.xml");
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG,
               [](GtkWidget* box) { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE); });
  Activate("_Open...");
  ASSERT_EQ(numTrees, 1);
  for (GtkWidget* w : {mainData.closeItem, mainData.gridMenu, mainData.editMenu, mainData.nextNodeButton})
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mainData.nextTreeButton)) << "one tree only";
  EXPECT_EQ(Entry(mainData.treeEntry), "kept");
  EXPECT_EQ(LogText(), banner) << "a failed read reports no counts";
}

TEST_F(MainWindowTest, TreeAndNodeNavigatorsStepAndStopAtTheEnds) {
  Open(kThreeTrees);
  const MainData& m = mainData;
  // One click and what must hold after it; back and forward are the expected sensitivities of the
  // two tree arrows.
  struct Step {
    GtkWidget* button;
    const char *position, *tree, *node;
    bool back, forward;
  } steps[] = {
      {m.nextTreeButton, "1 of 3", "second", "unnamed", true, true},
      {m.nextTreeButton, "2 of 3", "third", "unnamed", true, false},
      {m.nextTreeButton, "2 of 3", "third", "unnamed", true, false},  // nothing further
      {m.prevTreeButton, "1 of 3", "second", "unnamed", true, true},
      {m.prevTreeButton, "0 of 3", "first", "root one", false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.position);
    // gtk_button_clicked emits the signal even when the button is insensitive. The third step
    // therefore reaches the handler at the last tree, and the handler itself has to stop there.
    gtk_button_clicked(GTK_BUTTON(s.button));
    DrainEvents();
    EXPECT_EQ(Entry(m.treesEntry), s.position);
    EXPECT_EQ(Entry(m.treeEntry), s.tree);
    EXPECT_EQ(Entry(m.nodeEntry), s.node);
    EXPECT_EQ(Entry(m.costEntry), "No grid");
    EXPECT_EQ(GTK_WIDGET_SENSITIVE(m.prevTreeButton), s.back);
    EXPECT_EQ(GTK_WIDGET_SENSITIVE(m.nextTreeButton), s.forward);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(treeViewWindow))), s.tree);
  }
  // Nodes in pre-order, wrapping at both ends of the tree.
  std::vector<std::string> forward, back;
  // The walk starts at "root one", where the last tree step left it. The tree has five nodes, so
  // the fifth click comes back to the root and the sixth starts the round again.
  for (int i = 0; i < 6; i++) {
    gtk_button_clicked(GTK_BUTTON(m.nextNodeButton));
    forward.push_back(Entry(m.nodeEntry));
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"unnamed", "alpha", "beta", "gamma", "root one",
                                               "unnamed"}));
  gtk_button_clicked(GTK_BUTTON(m.prevNodeButton));
  EXPECT_EQ(Entry(m.nodeEntry), "root one");
}

TEST_F(MainWindowTest, GridNavigatorShowsEachTreesOrCostAndTheCopiedBuffer) {
  Open(kThreeTrees);
  AnswerQuestion(GTK_RESPONSE_YES);
  Activate("_Create grid");
  const MainData& m = mainData;
  gtk_button_clicked(GTK_BUTTON(m.nextTreeButton));
  EXPECT_EQ(Entry(m.costEntry), "1.0000");
  EXPECT_EQ(Entry(m.pairsEntry), "0");
  EXPECT_EQ(Entry(m.recsEntry), "0");

  // Copy appends the OR reconstruction to the tree's buffer and switches the view to it. The entry
  // then reads as index and size: "0 of 1" after the first copy and "1 of 2" after the second,
  // which is the last one, so only the back arrow is on.
  gtk_button_clicked(GTK_BUTTON(m.copyButton));
  DrainEvents();
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m.bufferRadio)));
  EXPECT_EQ(Entry(m.recsEntry), "0 of 1");
  EXPECT_EQ(Entry(m.costEntry), "1.0000");
  for (const char* label : {"_Save results as...", "_Refine...", "_Filter...", "Clea_n"})
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(FindMenuItem(label))) << label;
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(m.recEditItem));
  gtk_button_clicked(GTK_BUTTON(m.copyButton));
  EXPECT_EQ(Entry(m.recsEntry), "1 of 2");
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(m.prevRecButton));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(m.nextRecButton));
  gtk_button_clicked(GTK_BUTTON(m.prevRecButton));
  EXPECT_EQ(Entry(m.recsEntry), "0 of 2");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(m.prevRecButton));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(m.nextRecButton));

  // The consensus of the buffer, made on first showing, with its report.
  std::string before = LogText();
  // Changing the radio runs its handler at once, so the consensus exists when the next line looks
  // for it.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m.consensusRadio), TRUE);
  Tree* second = static_cast<Tree*>(activeTree->data);
  EXPECT_NE(second->consensus, nullptr);
  EXPECT_GT(LogText().size(), before.size());
  // The consensus is a single reconstruction without a position in the buffer, so the entry shows
  // only how many went into it.
  EXPECT_EQ(Entry(m.recsEntry), "2");
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(m.cleanConsensusItem));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(m.prevRecButton) || GTK_WIDGET_SENSITIVE(m.recEditItem));

  // Back to OR: a bare count, and the buffer's arrows and editing go off.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m.orRadio), TRUE);
  EXPECT_EQ(Entry(m.recsEntry), "2");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(m.prevRecButton) || GTK_WIDGET_SENSITIVE(m.nextRecButton));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(m.recEditItem));

  // Trees with an empty buffer fall back to OR.
  gtk_button_clicked(GTK_BUTTON(m.nextTreeButton));
  // The third tree has no copies, so the choice does not hold: the handler turns the OR radio on
  // again.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m.bufferRadio), TRUE);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m.orRadio)));
  EXPECT_EQ(Entry(m.recsEntry), "0");
}

TEST_F(MainWindowTest, RedoKeepsTheBufferAndDropsTheConsensus) {
  Open(kThreeTrees);
  AnswerQuestion(GTK_RESPONSE_YES);
  Activate("_Create grid");
  gtk_button_clicked(GTK_BUTTON(mainData.copyButton));
  Tree* tree = static_cast<Tree*>(trees->data);
  // Put in by hand so that there is a consensus to drop. It is a copy because the tree's own OR
  // reconstruction must survive the redo.
  tree->consensus = CreateRecArrayCopy(tree->orRec);
  std::string log = LogText();
  std::string question;
  AnswerQuestion(GTK_RESPONSE_YES, &question);
  Activate("_Redo grid");
  EXPECT_EQ(question, "\nDo you want to recalculate the grid?\n");
  EXPECT_EQ(tree->numRecs, 1);
  EXPECT_EQ(tree->consensus, nullptr);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.orRadio)));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mainData.cleanConsensusItem));
  // The copy is still counted, but as a bare number, since the view has gone from the buffer back
  // to OR.
  EXPECT_EQ(Entry(mainData.recsEntry), "1");
  // The page did not change, so nothing is logged.
  EXPECT_EQ(LogText(), log);
}

TEST_F(MainWindowTest, QuitEndsTheLoopAtOnceWithoutDataAndAfterYesWithData) {
  // The cases share one session. After the No the data is still loaded, so the Yes case uses it
  // without opening the file again. The first case asks nothing, and its answer is a filler.
  struct Case {
    bool withData;
    GtkResponseType answer;
    bool quits;
  } cases[] = {{false, GTK_RESPONSE_NONE, true}, {true, GTK_RESPONSE_NO, false},
               {true, GTK_RESPONSE_YES, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withData ? (c.answer == GTK_RESPONSE_YES ? "yes" : "no") : "no data");
    if (c.withData && !trees) Open(kThreeTrees);
    bool asked = false;
    if (c.withData)
      AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [&asked, &c](GtkWidget* box) {
        asked = true;
        gtk_dialog_response(GTK_DIALOG(box), c.answer);
      });
    struct Run {
      bool quit = true;
      guint fallback = 0;
    } run;
    // The command runs from an idle callback because a quit can only end a loop that is already
    // running.
    g_idle_add(
        [](gpointer data) -> gboolean {
          gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Quit...")));
          // Ends the loop when Quit did not: a quit asked for above ends it
          // at the end of this dispatch, before this can run.
          static_cast<Run*>(data)->fallback = g_idle_add(
              [](gpointer data) -> gboolean {
                auto* run = static_cast<Run*>(data);
                run->quit = false;
                run->fallback = 0;
                gtk_main_quit();
                return FALSE;
              },
              data);
          return FALSE;
        },
        &run);
    gtk_main();
    // When Quit ended the loop the fallback is still waiting and holds a pointer to run, which
    // goes out of scope here; left in place, a later loop would call it. A fallback that did run
    // has set its id to 0 and removed itself by returning FALSE.
    if (run.fallback) g_source_remove(run.fallback);
    EXPECT_EQ(run.quit, c.quits);
    EXPECT_EQ(asked, c.withData);
    EXPECT_EQ(trees == nullptr, c.quits);
  }
}

TEST_F(MainWindowTest, SavedLogGetsTxtOnlyWhenItHasNoExtension) {
  gchar* folder = g_dir_make_tmp("nef-log-XXXXXX", nullptr);
  struct Case {
    const char *typed, *saved;
  } cases[] = {{"session", "session.txt"}, {"session.log", "session.log"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    AnswerChooser(std::string(folder) + "/" + c.typed);
    Activate("_Save log...");
    std::string saved = std::string(folder) + "/" + c.saved;
    gchar* text = nullptr;
    ASSERT_TRUE(g_file_get_contents(saved.c_str(), &text, nullptr, nullptr));
    // Compared with the log as it stands after the save, so the save may not add a line of its
    // own.
    EXPECT_EQ(std::string(text), LogText());
    g_free(text);
    g_remove(saved.c_str());
  }
  g_rmdir(folder);
  g_free(folder);
}

TEST_F(MainWindowTest, CleanLogLeavesOnlyTheBanner) {
  Open(kThreeTrees);
  ASSERT_NE(LogText(), banner);
  Activate("_Clean log");
  EXPECT_EQ(LogText(), banner);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ApplyingAChangeOnAGridGoesBackToTheReevaluatedOr) {
  Open(kThreeTrees);
  AnswerQuestion(GTK_RESPONSE_YES);
  Activate("_Create grid");
  gtk_button_clicked(GTK_BUTTON(mainData.copyButton));
  ASSERT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.bufferRadio)));
  // Changing the entry alone does nothing to the parameters; Apply takes the value over, and on a
  // grid reevaluates the OR reconstructions.
  gtk_entry_set_text(GTK_ENTRY(mainData.distCostEntry), "2");
  gtk_button_clicked(GTK_BUTTON(FindButton(GTK_STOCK_APPLY)));
  DrainEvents();
  EXPECT_EQ(params.removalCost, 2.0);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.orRadio)));
  // A bare "1" shows two things: the view has left the buffer, and the copy in it is still there.
  EXPECT_EQ(Entry(mainData.recsEntry), "1");
  EXPECT_NE(LogText().find("Distribution elimination set to 2.0000"), std::string::npos);
}

}  // namespace

namespace {

struct Accel {
  const char* label;
  guint key;
  GdkModifierType mods;
};

constexpr auto kCtrl = GDK_CONTROL_MASK;
// In C++ the bitwise or of two enumerators is an int, so it has to be cast back to the modifier
// type.
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

// The keys o, s and u each occur twice and are told apart only by Shift, so the modifiers are
// compared exactly as well as the key.
const Accel kAccels[] = {
    {"_Open...", GDK_KEY_o, kCtrl},          {"_Feed records...", GDK_KEY_x, kCtrl},
    {"Save data _as...", GDK_KEY_s, kCtrlShift}, {"Open _results...", GDK_KEY_o, kCtrlShift},
    {"_Save results as...", GDK_KEY_s, kCtrl}, {"_Close", GDK_KEY_w, kCtrl},
    {"_Quit...", GDK_KEY_q, kCtrl},          {"_Grid settings...", GDK_KEY_g, kCtrl},
    {"Set _fill in all nodes", GDK_KEY_i, kCtrl}, {"_Create grid", GDK_KEY_a, kCtrl},
    {"_Redo grid", GDK_KEY_b, kCtrl},        {"_Destroy grid", GDK_KEY_d, kCtrl},
    {"Save grid _table...", GDK_KEY_m, kCtrl}, {"_Heuristic search...", GDK_KEY_e, kCtrl},
    {"_Refine...", GDK_KEY_j, kCtrl},        {"_Consensus", GDK_KEY_u, kCtrl},
    {"_Filter...", GDK_KEY_f, kCtrl},        {"Clea_n", GDK_KEY_n, kCtrl},
    {"Clean consens_us", GDK_KEY_u, kCtrlShift}, {"_Hot mouse (map)", GDK_KEY_h, kCtrl},
    {"Edit _reconstruction (tree)", GDK_KEY_t, kCtrl}, {"_Georeference browser", GDK_KEY_r, kCtrl},
    {"_Save log...", GDK_KEY_l, kCtrl},      {"_Clean log", GDK_KEY_k, kCtrl},
};

TEST(MainWindowMenus, EveryItemShowsItsAcceleratorFromTheWindowsGroup) {
  GSList* groups = gtk_accel_groups_from_object(G_OBJECT(mainWindow));
  ASSERT_EQ(g_slist_length(groups), 1u);
  GtkAccelGroup* group = GTK_ACCEL_GROUP(groups->data);
  for (const Accel& a : kAccels) {
    SCOPED_TRACE(a.label);
    GtkWidget* item = FindMenuItem(a.label);
    ASSERT_NE(item, nullptr);
    // GTK returns a new list of closures that it still owns, so only the list is freed. Exactly
    // one closure means the item has one accelerator and not two.
    GList* closures = gtk_widget_list_accel_closures(item);
    ASSERT_EQ(g_list_length(closures), 1u);
    // The group stores keys by closure, so the predicate looks for the item's own closure. The
    // lambda captures nothing, as a C callback requires, and gets the closure through the data
    // pointer. The key belongs to the group and stays valid after the list is freed.
    GtkAccelKey* key = gtk_accel_group_find(
        group, [](GtkAccelKey*, GClosure* closure, gpointer data) -> gboolean { return closure == data; },
        closures->data);
    g_list_free(closures);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->accel_key, a.key);
    EXPECT_EQ(key->accel_mods, a.mods);
    EXPECT_TRUE(key->accel_flags & GTK_ACCEL_VISIBLE);
  }
  EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(FindMenuItem("_Hot mouse (map)")));
  EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(FindMenuItem("Edit _reconstruction (tree)")));
}

}  // namespace
