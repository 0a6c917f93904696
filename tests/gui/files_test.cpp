// The results, feed and save commands driven through their real choosers:
// titles, filters and proposed names, the log and the store after reading,
// the feed's messages, and the filter (never the typed extension) choosing
// the writer.
#include <algorithm>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/parser.h"
#include "gui/command_support.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"

namespace {

// NEF_TEST_DATA has to expand to a string literal. The tests hand these strings to the chooser and
// also build the expected log from them, so the log must repeat the path exactly as given here.
const std::string kTwoTrees = std::string(NEF_TEST_DATA) + "/analysis/valid-two-trees.xml";
const std::string kTwoTreesResults = std::string(NEF_TEST_DATA) + "/files/valid-two-trees-results.nfr";
const std::string kNorthOnly = std::string(NEF_TEST_DATA) + "/gui/valid-north-only.nfr";
const std::string kFeedTarget = std::string(NEF_TEST_DATA) + "/files/feed-target.xml";

// What a chooser showed when it opened.
struct ChooserSeen {
  // proposed stays empty for a chooser that opens files, as only the save action fills it.
  std::string title, proposed;
  // In the order the chooser lists them. SeeChooser() appends and never clears, so a second look
  // needs a fresh ChooserSeen.
  std::vector<std::string> filters;
  bool confirmsOverwrite = false;
};

// Notes the next chooser's face; an answer registered after this one responds to it.
void SeeChooser(ChooserSeen* seen) {
  // Only reads and sends no response, so the chooser stays open until a later answer closes it.
  // The lambda runs from a timeout while the command is under way, so *seen must outlive that
  // command.
  AnswerDialog(GTK_TYPE_FILE_CHOOSER_DIALOG, [seen](GtkWidget* chooser) {
    seen->title = gtk_window_get_title(GTK_WINDOW(chooser));
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    for (GSList* l = filters; l; l = l->next) seen->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
    // The list belongs to the caller but the filters in it belong to the chooser, so only the
    // links are freed.
    g_slist_free(filters);
    seen->confirmsOverwrite = gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser));
    if (gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      // The name entry of the save chooser holds the proposed name.
      seen->proposed = EntryText(NthOfType(chooser, GTK_TYPE_ENTRY, 0));
    }
  });
}

void CancelChooser() {
  AnswerDialog(GTK_TYPE_FILE_CHOOSER_DIALOG,
               [](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
}

// Answers error boxes one after the other, their texts into *texts.
void CollectErrors(std::vector<std::string>* texts, int count) {
  // Ends the recursion. Registering an answer for a box that never comes would fail the test after
  // 1000 ticks of 20 ms.
  if (count == 0) return;
  // One answer waits at a time, because two registered together could both find the same box. With
  // count 2, the first box registers an answer for count 1, and the second box ends with count 0.
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [texts, count](GtkWidget* box) {
    GtkMessageType type;
    g_object_get(box, "message-type", &type, nullptr);
    // EXPECT and not ASSERT: a box of the wrong type must still get its response below, or its
    // modal run would not return.
    EXPECT_EQ(type, GTK_MESSAGE_ERROR);
    texts->push_back(gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(box)->label)));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
    CollectErrors(texts, count - 1);
  });
}

// Walks the global list on each call and gives null past its end, so the callers must have loaded
// at least i + 1 trees.
Tree* TreeAt(int i) { return static_cast<Tree*>(g_list_nth_data(trees, i)); }

// Compares addresses, not contents: a reconstruction is current when the root node's rec is the
// very element 0 of its array. A null reconstruction is never current; an empty array must not be
// passed, as g_ptr_array_index() checks no bounds.
bool IsCurrent(Tree* tree, GPtrArray* reconstruction) {
  return reconstruction && static_cast<Node*>(tree->root->data)->rec == g_ptr_array_index(reconstruction, 0);
}

class FileCommandTest : public CommandTest {
 protected:
  void OpenWithGrid() {
    OpenData(kTwoTrees);
    CreateGridYes();
    // The opening messages are read and dropped here, so that the next NewLog() starts with what
    // the command under test writes.
    NewLog();
  }
  void OpenResults(const std::string& path, ChooserSeen* seen = nullptr) {
    // The look is registered before the answer that accepts the chooser, and both before the
    // command, which returns only once its chooser is closed.
    if (seen) SeeChooser(seen);
    AnswerChooser(path);
    ActivateItem("Open _results...");
  }
  TempFolder folder;
};

// The open chooser offers the trees' filter and an entry for the age unit,
// which scales the ages of the Newick tree opened.
TEST_F(FileCommandTest, OpenTakesTheAgeUnitTypedForNewickTrees) {
  const std::string tree = folder.Path("dated.nwk");
  // Both paths from root to tip have the same length: 4 + 1.46 for a and b, and 5.46 for c.
  ASSERT_TRUE(g_file_set_contents(tree.c_str(), "((a:1.46,b:1.46):4,c:5.46);\n", -1, nullptr));
  ChooserSeen seen;
  SeeChooser(&seen);
  // Like SeeChooser(), this leaves the chooser open; closing it is left to what OpenData() sets
  // up.
  AnswerDialog(GTK_TYPE_FILE_CHOOSER_DIALOG, [](GtkWidget* chooser) {
    GtkWidget* extra = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(chooser));
    // Inside the lambda a failed ASSERT leaves only the lambda, so the chooser is still answered
    // and the test goes on.
    ASSERT_NE(extra, nullptr);
    GList* children = gtk_container_get_children(GTK_CONTAINER(extra));
    for (GList* l = children; l; l = l->next)
      if (GTK_IS_ENTRY(l->data)) gtk_entry_set_text(GTK_ENTRY(l->data), "0.1");
    g_list_free(children);
  });
  OpenData(tree);
  EXPECT_NE(std::find(seen.filters.begin(), seen.filters.end(),
                      "Trees in Newick or Nexus (*.nwk, *.newick, *.new, *.tre, *.tree, *.trees, *.treefile, *.nex, "
                      "*.nexus)"),
            seen.filters.end());
  // 5.46 branch-length units at 0.1 per age unit make 54.6, kept as the whole number 55; cutting
  // off the fraction would give 54.
  EXPECT_EQ(static_cast<Tree*>(trees->data)->age, 55);
  EXPECT_NE(NewLog().find("\nAges of tree 0 (Newick tree 1) from its branch lengths: 1 age unit = 0.1 "
                          "branch-length units"),
            std::string::npos);
  // Takes back the 0.1 typed above, so that it cannot carry over into a later test.
  SetTreeAgeScale(0.0);
}

TEST_F(FileCommandTest, OpenResultsShowsEachTreesFirstStoredReconstruction) {
  OpenWithGrid();
  ChooserSeen seen;
  OpenResults(kTwoTreesResults, &seen);
  EXPECT_EQ(seen.title, "Open File");
  EXPECT_EQ(seen.filters, (std::vector<std::string>{"NEF in a XML file (*.nfr)", "All files (*.*)"}));
  std::string log = NewLog();
  // Position 0 means that nothing was logged before this text; more may follow it.
  EXPECT_EQ(log.find("\n\nFile " + kTwoTreesResults + " read\n8 reconstructions for tree 0\n"
                     "1 reconstructions for tree 1"),
            0u)
      << log;
  const MainData& m = mainData;
  for (GtkWidget* w : {m.saveResItem, m.refineItem, m.consensusItem, m.filterItem, m.cleanItem, m.bufferRadio,
                       m.consensusRadio})
    EXPECT_TRUE(Sensitive(w));
  EXPECT_TRUE(Active(m.bufferRadio));
  for (int i = 0; i < 2; i++) {
    // actRec is a link of recList, not a reconstruction: it must be the list's head, and the array
    // in that link must be the one the nodes point into.
    EXPECT_EQ(TreeAt(i)->actRec, TreeAt(i)->recList);
    EXPECT_TRUE(IsCurrent(TreeAt(i), static_cast<GPtrArray*>(TreeAt(i)->recList->data)));
  }
  // The position counts from 0, so the first of the 8 stored reconstructions shows as 0.
  EXPECT_EQ(EntryText(m.recsEntry), "0 of 8");

  // Saved: the proposed name, the one filter, and its extension given.
  seen = ChooserSeen();
  SeeChooser(&seen);
  // Typed without an extension, so that the .nfr found below can only come from the filter.
  AnswerChooser(folder.Path("saved"));
  ActivateItem("_Save results as...");
  EXPECT_EQ(seen.title, "Save File");
  EXPECT_EQ(seen.proposed, "untitled.nfr");
  EXPECT_TRUE(seen.confirmsOverwrite);
  EXPECT_EQ(seen.filters, std::vector<std::string>{"NEF Results XML file (*.nfr)"});
  EXPECT_EQ(folder.Contents("saved.nfr").find("<?xml"), 0u);
  EXPECT_FALSE(g_file_test(folder.Path("saved").c_str(), G_FILE_TEST_EXISTS));

  // Read back over the same data: the same buffers again.
  AnswerQuestion(GTK_RESPONSE_YES);
  // Closing drops the buffers in memory, so the counts of 8 and 1 below must come from the saved
  // file.
  ActivateItem("_Close");
  OpenWithGrid();
  OpenResults(folder.Path("saved.nfr"));
  EXPECT_EQ(TreeAt(0)->numRecs, 8);
  EXPECT_EQ(TreeAt(1)->numRecs, 1);
}

TEST_F(FileCommandTest, ATreeWithoutStoredReconstructionsStaysOnItsOrReconstruction) {
  OpenWithGrid();
  OpenResults(kNorthOnly);
  EXPECT_EQ(NewLog().find("\n\nFile " + kNorthOnly + " read\n1 reconstructions for tree 0\n0 reconstructions for tree 1"),
            0u);
  EXPECT_TRUE(IsCurrent(TreeAt(1), TreeAt(1)->orRec));
  EXPECT_EQ(TreeAt(1)->actRec, nullptr);
  // Moves from tree 0, which has one reconstruction, to tree 1, which has none; the entry and the
  // radio below speak of tree 1.
  gtk_button_clicked(GTK_BUTTON(mainData.nextTreeButton));
  EXPECT_EQ(EntryText(mainData.recsEntry), "0");
  EXPECT_TRUE(Active(mainData.orRadio)) << "an empty buffer falls back to the OR radio";
}

TEST_F(FileCommandTest, CancelledResultChoosersChangeNothing) {
  OpenWithGrid();
  CancelChooser();
  ActivateItem("Open _results...");
  EXPECT_EQ(TreeAt(0)->recList, nullptr);
  EXPECT_FALSE(Sensitive(mainData.saveResItem));
  // Holds only because OpenWithGrid() already took the messages of opening the data and making the
  // grid.
  EXPECT_EQ(NewLog(), "");
}

TEST_F(FileCommandTest, FeedLogsTheIncreaseAndShowsWhyNotAllCameIn) {
  OpenData(kFeedTarget);
  NewLog();
  // The feed writes its side files into the working folder.
  gchar* home = g_get_current_dir();
  // The working folder belongs to the whole process, so the old one is kept in home and set again
  // at the end.
  ASSERT_EQ(g_chdir(folder.Path("").c_str()), 0);
  struct Case {
    const char* name;
    const char* text;
    int added;
    // What follows "File <path> read" in the log. Empty means that not even that line is expected,
    // as for broken.txt.
    std::string log;
    // PATH stands for the full path of the case's file, known only once the temporary folder
    // exists.
    std::vector<std::string> errors;
  } cases[] = {
      {"some.txt", "Scientific name\tLatitude\tLongitude\nGamma\t1\t2\nGamma\t3\t4\n", 2,
       "\n\n2 new records added (1 new terms with data)\n1 terminals received records", {}},
      {"none.txt", "Scientific name\tLatitude\tLongitude\n", 0, "\nFile without records", {}},
      {"half.txt", "Scientific name\tLatitude\tLongitude\nAlpha\t1\t2\nAlpha\tnorth\t4\n", 1,
       "\n\n1 new records added (0 new terms with data)\n1 terminals received records",
       {"Expecting real value\nFile: PATH, line: 3, column: 1", "Unable to read all records from file: PATH"}},
      {"broken.txt", "Scientific name\tLatitude\tLongitude\nAlpha\teast\t4\n", 0, "",
       {"Expecting real value\nFile: PATH, line: 2, column: 1", "Unable to read file: PATH"}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path(c.name);
    ASSERT_TRUE(g_file_set_contents(path.c_str(), c.text, -1, nullptr));
    // Records pile up from case to case, so each case is judged by the increase: 2, 0, 1 and 0.
    const int records = numGeoRefs;
    ChooserSeen seen;
    if (first) SeeChooser(&seen);
    AnswerChooser(path);
    std::vector<std::string> errors;
    // Must be registered before the command, since the boxes appear while it runs. A case without
    // errors registers nothing.
    CollectErrors(&errors, static_cast<int>(c.errors.size()));
    ActivateItem("_Feed records...");
    if (first) {
      EXPECT_EQ(seen.title, "Feed records from file");
      EXPECT_EQ(seen.filters, (std::vector<std::string>{"Nef XML file (*.xml)", "Google Earth KML file (*.kml)",
                                                        "vNDM XYD file (*.xyd)", "Tab delimited text (*.txt)",
                                                        "Tables (*.txt, *.csv, *.tsv)", "GBIF downloads",
                                                        "All files (*.*)"}));
    }
    first = false;
    EXPECT_EQ(numGeoRefs - records, c.added);
    EXPECT_EQ(NewLog(), c.log.empty() ? "" : "\n\nFile " + path + " read" + c.log);
    std::vector<std::string> expected;
    // e is a copy, so the case keeps its placeholder. The 4 is the length of PATH, which each
    // expected text must contain, or replace() would throw.
    for (std::string e : c.errors) expected.push_back(e.replace(e.find("PATH"), 4, path));
    EXPECT_EQ(errors, expected);
    // The progress must have ended after failed reads as well as after complete ones.
    EXPECT_EQ(progress.running, 0);
  }
  EXPECT_EQ(g_chdir(home), 0);
  g_free(home);
}

TEST_F(FileCommandTest, SaveDataAsWritesWhatTheFilterSaysWhateverTheTypedExtension) {
  OpenData(kTwoTrees);
  ChooserSeen seen;
  SeeChooser(&seen);
  AnswerChooser(folder.Path("untitled"));
  ActivateItem("Save data _as...");
  EXPECT_EQ(seen.title, "Save File");
  EXPECT_EQ(seen.proposed, "untitled.xml") << "with the first filter's extension";
  EXPECT_TRUE(seen.confirmsOverwrite);
  EXPECT_EQ(seen.filters,
            (std::vector<std::string>{"Phylogeny in a XML file (*.xml)", "Google Earth KML file (*.kml)",
                                      "Only terms and nodes with data (*.xml)", "vNDM file (*.xyd)",
                                      "Tab delimited text file (*.txt)", "Alphabetic term list (*.txt)",
                                      "Alphabetic list of collections (*.txt)",
                                      "Phylogeny (just cladograms) in XML (*.xml)", "Phylogeny in phyloXML (*.xml)"}));
  EXPECT_NE(folder.Contents("untitled.xml").find("<Nef>"), std::string::npos);

  // The name already has an extension, though not the filter's: it is kept as typed, no .xml is
  // added, and the contents are still phyloXML.
  AnswerChooser(folder.Path("tree.kml"), "Phylogeny in phyloXML (*.xml)");
  ActivateItem("Save data _as...");
  EXPECT_NE(folder.Contents("tree.kml").find("<phyloxml"), std::string::npos);
  EXPECT_FALSE(g_file_test(folder.Path("tree.kml.xml").c_str(), G_FILE_TEST_EXISTS));

  // Without a typed extension the chosen filter gives its own, here .txt and not the .xml of the
  // first filter.
  AnswerChooser(folder.Path("terms"), "Alphabetic term list (*.txt)");
  ActivateItem("Save data _as...");
  EXPECT_NE(folder.Contents("terms.txt").find("alpha"), std::string::npos);
}

TEST_F(FileCommandTest, GridTablesAreWrittenByTheirFilterAndLeaveTheOrReconstructionCurrent) {
  OpenWithGrid();
  const MainData& m = mainData;
  // Brings the buffer radio on first; otherwise finding the OR radio on after the save would show
  // nothing.
  gtk_button_clicked(GTK_BUTTON(m.copyButton));
  ASSERT_TRUE(Active(m.bufferRadio));
  ChooserSeen seen;
  SeeChooser(&seen);
  AnswerChooser(folder.Path("rich.kml"), "Species richness table (*.txt)");
  ActivateItem("Save grid _table...");
  EXPECT_EQ(seen.title, "Save File");
  EXPECT_EQ(seen.proposed, "untitled.dat") << "with the extension of the NDM matrix, the first filter";
  EXPECT_TRUE(seen.confirmsOverwrite);
  EXPECT_EQ(seen.filters, (std::vector<std::string>{"NDM matrix (*.dat)", "Species richness on KML (*.kml)",
                                                    "Species richness table (*.txt)",
                                                    "Phylogenetic diversity on KML (*.kml)",
                                                    "Phylogenetic diversity table (*.txt)"}));
  std::string table = folder.Contents("rich.kml");
  // An empty file would also pass the check for a missing <kml below, so this one is needed beside
  // it.
  EXPECT_FALSE(table.empty());
  EXPECT_EQ(table.find("<kml"), std::string::npos) << "a table, not KML";
  EXPECT_TRUE(Active(m.orRadio));
  EXPECT_TRUE(IsCurrent(TreeAt(0), TreeAt(0)->orRec));

  // No filter is named, so the first one, the NDM matrix, stays chosen and gives .dat.
  AnswerChooser(folder.Path("matrix"));
  ActivateItem("Save grid _table...");
  EXPECT_FALSE(folder.Contents("matrix.dat").empty());

  // Cancelled: nothing written, and still the OR reconstruction.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m.bufferRadio), TRUE);
  CancelChooser();
  ActivateItem("Save grid _table...");
  // The buffer radio was set just before, so the command itself went back to the OR
  // reconstruction, although its chooser was cancelled.
  EXPECT_TRUE(Active(m.orRadio));
  EXPECT_TRUE(IsCurrent(TreeAt(0), TreeAt(0)->orRec));
}

}  // namespace
