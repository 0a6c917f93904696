// The export commands: what each format needs, the extension a file name
// gets, and the tree, node and layout a format is written with.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "analysis/search.h"
#include "commands/export.h"
#include "grid/grid_fixture.h"
#include "output/layout.h"

namespace {

// Works in a temporary folder of its own. Load puts two small trees in the store, Export runs a
// format found by name and notes the file for removal, and Contents reads the file back so a test
// can look for text typical of the format. Whether a grid or a consensus exists is left to the
// test, since the formats differ in what they need.
class ExportCommand : public gridfix::GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    // GLib fills in the X's and hands over a new string. It is copied into dir and then freed.
    gchar* made = g_dir_make_tmp("nef-export-command-XXXXXX", nullptr);
    dir = made;
    g_free(made);
  }
  // g_rmdir removes a folder only when it is empty, so the files go first. A name noted twice or
  // never written does no harm, as the result of g_remove is not looked at.
  void TearDown() override {
    for (const std::string& file : written) g_remove((dir + "/" + file).c_str());
    g_rmdir(dir.c_str());
    GridTest::TearDown();
  }
  // Two trees with records.
  void Load() {
    Tree* first = gridfix::BuildTree("((a,b),c)");
    gridfix::AddInSquare(first, "a", 0, 0);
    gridfix::AddInSquare(first, "b", 0, 2);
    gridfix::AddInSquare(first, "c", 2, 0);
    Tree* second = gridfix::BuildTree("(d,e)");
    gridfix::AddInSquare(second, "d", 0, 0);
    gridfix::AddInSquare(second, "e", 2, 2);
  }
  // The name is noted before the export runs, so a file left by a failed export is removed as
  // well. Where the command adds an extension, the test has to note the final name itself.
  bool Export(const char* name, const char* file, const ExportChoice& choice) {
    written.push_back(file);
    return RunExportCommand(FindExportFormat(name), (dir + "/" + file).c_str(), choice);
  }
  // A file that cannot be read gives an empty string, so a search for expected text fails instead
  // of crashing.
  std::string Contents(const std::string& file) {
    gchar* text = nullptr;
    if (!g_file_get_contents((dir + "/" + file).c_str(), &text, nullptr, nullptr)) return "";
    std::string result(text);
    g_free(text);
    return result;
  }
  // Valid after Load, which puts two trees in the list.
  static Tree* Second() { return static_cast<Tree*>(trees->next->data); }
  std::string dir;
  std::vector<std::string> written;
};

TEST_F(ExportCommand, EveryFormatHasItsOwnNameAndAFilterNamingItsExtension) {
  std::set<std::string> names;
  // The table ends with an entry whose name is null.
  for (const ExportFormat* f = GetExportFormats(); f->name; f++) {
    EXPECT_TRUE(names.insert(f->name).second) << f->name;
    // The lookup must return this very entry and not an equal one, so the pointers are compared.
    EXPECT_EQ(f, FindExportFormat(f->name));
    // The extension is stored without its dot. With the closing bracket added, "kml)" is found in
    // "Google Earth KML file (*.kml)".
    EXPECT_NE(std::string(f->filter).find(std::string(f->extension) + ")"), std::string::npos) << f->name;
  }
  // The names the save dialogs' filters stand for.
  for (const char* name : {"kml",
                           "kml-reconstruction",
                           "kml-tree",
                           "richness-kml",
                           "pd-kml",
                           "phyloxml",
                           "clado",
                           "nexus",
                           "nexus-tree",
                           "tnt",
                           "xyd",
                           "table",
                           "terms",
                           "collections",
                           "ndm",
                           "richness-table",
                           "pd-table",
                           "svg",
                           "svg-reconstruction",
                           "svg-bremer",
                           "richness-asc",
                           "pd-asc",
                           "cells-geojson",
                           "phyloxml-records"})
    EXPECT_NE(FindExportFormat(name), nullptr) << name;
  // An unknown name gives null, so the checks above do fail for a name missing from the table.
  EXPECT_EQ(FindExportFormat("png"), nullptr);
}

TEST_F(ExportCommand, TheSaveDialogsOfferTheirFiltersInOrderAndTheFilterDecidesTheFormat) {
  // Both lists are arrays of pointers closed by a null pointer, unlike the format table, which
  // ends with a nameless entry.
  auto filters = [](const ExportFormat* const* formats) {
    std::vector<std::string> names;
    for (; *formats; formats++) names.push_back((*formats)->filter);
    return names;
  };
  // The position is part of the contract: an index picks the format, as data[0], data[2] and
  // data[8] do further down.
  EXPECT_EQ(filters(GetSaveDataFormats()),
            (std::vector<std::string>{"Phylogeny in a XML file (*.xml)", "Google Earth KML file (*.kml)",
                                      "Only terms and nodes with data (*.xml)", "vNDM file (*.xyd)",
                                      "Tab delimited text file (*.txt)", "Alphabetic term list (*.txt)",
                                      "Alphabetic list of collections (*.txt)",
                                      "Phylogeny (just cladograms) in XML (*.xml)",
                                      "Phylogeny in phyloXML (*.xml)"}));
  EXPECT_EQ(filters(GetGridTableFormats()),
            (std::vector<std::string>{"NDM matrix (*.dat)", "Species richness on KML (*.kml)",
                                      "Species richness table (*.txt)", "Phylogenetic diversity on KML (*.kml)",
                                      "Phylogenetic diversity table (*.txt)"}));

  Load();
  const ExportFormat* const* data = GetSaveDataFormats();
  // A typed extension stays and does not choose the writer.
  written.push_back("tree.kml");
  // Entry 8 is the phyloXML format, so phyloXML has to be in the file in spite of its .kml name.
  ASSERT_TRUE(RunExportCommand(data[8], (dir + "/tree.kml").c_str(), DefaultExportChoice()));
  EXPECT_NE(Contents("tree.kml").find("<phyloxml"), std::string::npos);
  // The command is given "untitled" and adds .xml, so the name noted for removal is the one with
  // the extension.
  written.push_back("untitled.xml");
  ASSERT_TRUE(RunExportCommand(data[0], (dir + "/untitled").c_str(), DefaultExportChoice()));
  EXPECT_NE(Contents("untitled.xml").find("<Nef"), std::string::npos);
  written.push_back("some.xml");
  ASSERT_TRUE(RunExportCommand(data[2], (dir + "/some.xml").c_str(), DefaultExportChoice()));
  EXPECT_NE(Contents("some.xml").find("<Nef"), std::string::npos);
}

TEST_F(ExportCommand, RefusesWhatTheStoreCannotGiveYet) {
  ExportChoice choice = DefaultExportChoice();
  // A layout mode is chosen, so that the svg format is not refused for want of one.
  choice.layout = LAYOUT_START;
  // A null reason means the export may run. EXPECT_STREQ takes two null pointers as equal and a
  // null pointer as different from any text.
  struct Case {
    const char* format;
    const char* why;
  } empty[] = {{"kml", "no data loaded"}, {"ndm", "no data loaded"}, {"svg", "no data loaded"}};
  for (const Case& c : empty)
    EXPECT_STREQ(c.why, CheckExport(FindExportFormat(c.format), choice)) << c.format;

  Load();
  // With trees but no grid, the formats that write the data itself pass, and those built on cells
  // or reconstructions still name what has to be made first.
  Case loaded[] = {{"kml", nullptr},
                   {"nexus", nullptr},
                   {"svg", nullptr},
                   {"ndm", "no grid: create one first"},
                   {"kml-tree", "no grid: create one first"},
                   {"svg-reconstruction", "the tree has no reconstruction: create a grid first"}};
  for (const Case& c : loaded)
    EXPECT_STREQ(c.why, CheckExport(FindExportFormat(c.format), choice)) << c.format;
  // The trees from Load have no ages, which the chrono layout needs.
  choice.layout = LAYOUT_CHRONO;
  EXPECT_STREQ("the tree has no age for the chrono layout", CheckExport(FindExportFormat("svg"), choice));
  choice.layout = 0;  // keep the pixels the tree view gave it: there are none yet
  EXPECT_STREQ("the tree has not been laid out", CheckExport(FindExportFormat("svg"), choice));

  // The grid also gives the trees a first reconstruction, so svg-reconstruction passes from here
  // on, while svg-bremer still waits for the consensus.
  CreateGrid();
  choice.layout = LAYOUT_START;
  EXPECT_EQ(nullptr, CheckExport(FindExportFormat("svg-reconstruction"), choice));
  EXPECT_STREQ("the consensus is not set on the tree", CheckExport(FindExportFormat("svg-bremer"), choice));
  // The tree is the first and the node belongs to the second, a pair the check has to refuse.
  choice.tree = static_cast<Tree*>(trees->data);
  choice.node = Second()->root;
  EXPECT_STREQ("the node is not in the tree", CheckExport(FindExportFormat("kml-reconstruction"), choice));
  // The same refusal through the command itself: it returns false and does not create the file.
  EXPECT_FALSE(Export("kml-reconstruction", "refused.kml", choice));
  EXPECT_FALSE(g_file_test((dir + "/refused.kml").c_str(), G_FILE_TEST_EXISTS));
  // MakeConsensus works on stored reconstructions, so the current one of every tree is stored
  // first.
  for (GList* l = trees; l; l = l->next) CopyActRec(static_cast<Tree*>(l->data));
  MakeConsensus();
  // Takes away the node of the other tree, which would be a reason for refusal of its own.
  choice.node = nullptr;
  EXPECT_EQ(nullptr, CheckExport(FindExportFormat("svg-bremer"), choice));
}

TEST_F(ExportCommand, ANameWithoutExtensionGetsTheFormatsOne) {
  Load();
  ExportChoice choice = DefaultExportChoice();
  ASSERT_TRUE(Export("tnt", "tree", choice));
  // Export noted the bare name "tree", but the file written is tree.tnt, so that is noted too.
  written.push_back("tree.tnt");
  EXPECT_NE(Contents("tree.tnt").find("xread"), std::string::npos);
  // The format decides, not the name.
  ASSERT_TRUE(Export("phyloxml", "trees.kml", choice));
  EXPECT_NE(Contents("trees.kml").find("<phyloxml"), std::string::npos);
}

TEST_F(ExportCommand, TreeExportsTakeTheChosenTreeElseTheActiveOneElseTheFirst) {
  Load();
  // The default choice names no tree. With no active tree either, the first of the list is
  // exported.
  ExportChoice choice = DefaultExportChoice();
  Export("nexus-tree", "first.nex", choice);
  EXPECT_NE(Contents("first.nex").find("((a,b),c);"), std::string::npos);
  // activeTree is a link of the tree list, while choice.tree is the tree itself, hence the cast of
  // the link's data below.
  activeTree = trees->next;
  Export("nexus-tree", "active.nex", choice);
  EXPECT_NE(Contents("active.nex").find("(d,e);"), std::string::npos);
  // The second tree is still the active one, so finding the first in the file shows that the
  // choice goes before it.
  choice.tree = static_cast<Tree*>(trees->data);
  Export("nexus-tree", "chosen.nex", choice);
  EXPECT_NE(Contents("chosen.nex").find("((a,b),c);"), std::string::npos);
  // The link belongs to the trees of this test and must not stay in the global after them.
  activeTree = nullptr;
}

TEST_F(ExportCommand, PicturesAreLaidOutAtTheChosenSizeOrKeepTheirPixels) {
  Load();
  Tree* tree = static_cast<Tree*>(trees->data);
  ExportChoice choice = DefaultExportChoice();
  choice.tree = tree;
  choice.layout = LAYOUT_START;
  ASSERT_TRUE(Export("svg", "default.svg", choice));
  EXPECT_NE(Contents("default.svg").find("<svg width=\"500\" height=\"600\""), std::string::npos);
  choice.width = 300;
  choice.height = 200;
  ASSERT_TRUE(Export("svg", "sized.svg", choice));
  // The picture comes out 100 wider than the width asked for, 400 for 300, while the height stays
  // as given. The tree's own viewWidth keeps the 300.
  EXPECT_NE(Contents("sized.svg").find("<svg width=\"400\" height=\"200\""), std::string::npos);
  EXPECT_EQ(300, tree->viewWidth);
  // Without a layout mode the tree keeps the pixels it has, as the tree view left them.
  NodeOf(tree->root)->screenX = 77;
  // Mode 0 skips the layout, which would put a new position over the 77 just set. That number then
  // turns up as the start of a line in the file.
  choice.layout = 0;
  ASSERT_TRUE(Export("svg", "kept.svg", choice));
  EXPECT_NE(Contents("kept.svg").find("<line x1=\"77\""), std::string::npos);
}

TEST_F(ExportCommand, ReconstructionKMLTakesTheChosenNodeAndForm) {
  Load();
  CreateGrid();
  Tree* tree = static_cast<Tree*>(trees->data);
  ExportChoice choice = DefaultExportChoice();
  choice.tree = tree;
  // No node is chosen here and points keeps its default: the file has the text of a vicariance and
  // icons for the points.
  Export("kml-reconstruction", "root.kml", choice);
  EXPECT_NE(Contents("root.kml").find("<p>Vicariant distribution</p>"), std::string::npos);
  EXPECT_NE(Contents("root.kml").find("<IconStyle>"), std::string::npos);
  // Terminal "a" has no descendants to be separated, so the vicariance text must be gone. With
  // points at 0 the distribution is drawn as polygons.
  choice.node = NodeNamed(tree, "a");
  choice.points = 0;
  Export("kml-reconstruction", "a.kml", choice);
  EXPECT_EQ(Contents("a.kml").find("Vicariant distribution"), std::string::npos);
  // The check before this one would pass on an empty file too. This one shows that the file was
  // written.
  EXPECT_NE(Contents("a.kml").find("<Polygon>"), std::string::npos);
}

}  // namespace

namespace {

// A stop (a signal in nef-batch) ends a grid export before it is saved: the
// old file stays, and the log says what was not saved.
TEST_F(ExportCommand, AStoppedGridExportLeavesTheOldFileAndSaysSo) {
  Load();
  CreateGrid();
  Progress stop{};
  ExportChoice choice = DefaultExportChoice();
  // The choice keeps a pointer to stop, so a change of stop.running below reaches the next export
  // without a new choice.
  choice.stop = &stop;
  for (const char* name : {"ndm", "richness-table", "pd-table", "richness-asc", "pd-asc", "cells-geojson",
                           "richness-kml", "pd-kml"}) {
    // The name already has the format's extension, so the command writes to exactly this path and
    // the log must repeat it.
    const std::string file = std::string(name) + "." + FindExportFormat(name)->extension;
    // The length -1 tells GLib that the text ends at its null character. The "old" text is the
    // mark that shows whether the file was replaced.
    ASSERT_TRUE(g_file_set_contents((dir + "/" + file).c_str(), "old", -1, nullptr));
    g_string_truncate(outLog, 0);
    stop.running = 0;
    EXPECT_FALSE(Export(name, file.c_str(), choice)) << name;
    EXPECT_EQ("old", Contents(file)) << name;
    EXPECT_EQ("\n\nExport stopped, " + dir + "/" + file + " not saved", std::string(outLog->str));
    // Nothing but the flag changes between the two exports, so it alone decides whether the old
    // file is replaced.
    stop.running = 1;
    EXPECT_TRUE(Export(name, file.c_str(), choice)) << name;
    EXPECT_NE("old", Contents(file)) << name;
  }
  // A stop is told in the log and does not count as an error.
  EXPECT_EQ(0u, HeadlessErrors()->len);
}

}  // namespace
