// Trees as deep as the files users meet (caterpillars of 200,000 levels) go
// through reading, the grid, the cost, a search iteration, every writer, the
// consensus and barriers and closing without any walk that takes stack per
// level, nor a search per terminal.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <string>

#include "barriers/alloset.h"
#include "commands/barriers.h"
#include "commands/data.h"
#include "commands/export.h"
#include "commands/files.h"
#include "input/parser.h"
#include "output/layout.h"
#include "output/out.h"
#include "search_fixture.h"

namespace {

constexpr int kLevels = 200000;

std::string Terminal(int k, const char* coordinates) {
  std::string text = "<Node><name>t" + std::to_string(k) + "</name>";
  if (coordinates)
    text += std::string("<SpecimenInfo><Point><coordinates>") + coordinates +
            "</coordinates></Point></SpecimenInfo>";
  return text + "</Node>\n";
}

// A caterpillar of levels internal nodes and levels + 1 terminals. The two
// deepest terminals, t0 and t1, and the one under the root have a record each,
// in three cells. deepFirst puts the deeper child first, as in ((t0,t1),t2).
std::string Caterpillar(int levels, bool deepFirst) {
  const char* deepA = "-60.5,10.5";
  const char* deepB = "-50.5,-10.5";
  const char* top = "20.5,40.5";
  std::string text = "<?xml version=\"1.0\"?>\n<Nef>\n<Tree>\n<name>deep</name>\n";
  text.reserve(static_cast<size_t>(levels) * 40);
  if (deepFirst) {
    for (int i = 0; i < levels; i++) text += "<Node>\n";
    text += Terminal(0, deepA) + Terminal(1, deepB);
    for (int k = 2; k <= levels; k++) text += "</Node>\n" + Terminal(k, k == levels ? top : nullptr);
    text += "</Node>\n";
  } else {
    for (int k = levels; k >= 2; k--) text += "<Node>\n" + Terminal(k, k == levels ? top : nullptr);
    text += "<Node>\n" + Terminal(1, deepB) + Terminal(0, deepA) + "</Node>\n";
    for (int i = 1; i < levels; i++) text += "</Node>\n";
  }
  return text + "</Tree>\n</Nef>\n";
}

// levels nested nodes, the innermost with a single terminal child.
std::string OneChildDeepDown(int levels) {
  std::string text = "<Nef><Tree>";
  for (int i = 0; i < levels; i++) text += "<Node>";
  text += Terminal(0, "1,1");
  for (int i = 0; i < levels; i++) text += "</Node>";
  return text + "</Tree></Nef>";
}

class DeepTreeTest : public SearchStoreTest {
 protected:
  void TearDown() override {
    if (!path.empty()) g_remove(path.c_str());
    SearchStoreTest::TearDown();
  }
  int Read(const std::string& text) {
    gchar* name = nullptr;
    int fd = g_file_open_tmp("nef-deep-XXXXXX.xml", &name, nullptr);
    path = name;
    g_free(name);
    close(fd);
    g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
    return ReadFile(path.c_str(), &progress);
  }
  std::string path;
};

// The files the writers test leaves, in a folder of their own.
class DeepWritersTest : public DeepTreeTest {
 protected:
  void SetUp() override {
    DeepTreeTest::SetUp();
    gchar* made = g_dir_make_tmp("nef-deep-out-XXXXXX", nullptr);
    folder = made;
    g_free(made);
  }
  void TearDown() override {
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
      while (const gchar* name = g_dir_read_name(dir)) g_remove((folder + "/" + name).c_str());
      g_dir_close(dir);
    }
    g_rmdir(folder.c_str());
    DeepTreeTest::TearDown();
  }
  std::string File(const std::string& name) const { return folder + "/" + name; }
  std::string Contents(const std::string& name) const {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(File(name).c_str(), &text, &length, nullptr)) return "";
    std::string contents(text, length);
    g_free(text);
    return contents;
  }
  std::string folder;
};

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
    count++;
  return count;
}

// A caterpillar written by every writer, its results read back over the data
// written, the consensus and barriers built, and everything closed.
TEST_F(DeepWritersTest, CaterpillarsGoThroughEveryWriterAndBack) {
  for (bool deepFirst : {true, false}) {
    SCOPED_TRACE(deepFirst ? "deeper child first" : "deeper child last");
    ASSERT_EQ(1, Read(Caterpillar(kLevels, deepFirst)));
    CreateGrid();
    ASSERT_TRUE(GetGridState());
    Tree* tree = static_cast<Tree*>(trees->data);
    params.iterations = 1;
    // The commands of the last round left the task stopped.
    progress.running = 1;
    SearchMain(&progress);
    ASSERT_GE(g_list_length(tree->recList), 1u);
    // A second stored reconstruction, with the deepest terminal removed: its
    // removal is what the results file must carry.
    GNode* deepest = NodeNamed(tree, "t0");
    GPtrArray* removal = CreateRecArrayCopy(tree->orRec);
    SetRec(removal);
    SetNodeAsRemoved(deepest);
    tree->recList = g_list_append(tree->recList, removal);
    tree->numRecs++;
    const guint stored = g_list_length(tree->recList);
    SetRec(static_cast<GPtrArray*>(tree->recList->data));

    ASSERT_TRUE(SaveResultsCommand(File("deep.nfr").c_str()));
    EXPECT_EQ(1u, CountOf(Contents("deep.nfr"), "<DistroElimination>"));
    ASSERT_TRUE(RunConsensusViewCommand());
    ASSERT_TRUE(RunBarrierReport());

    ExportChoice choice = DefaultExportChoice();
    choice.layout = LAYOUT_START;
    for (const ExportFormat* format = GetExportFormats(); format->name; format++) {
      SCOPED_TRACE(format->name);
      // The grid formats set the OR reconstructions; the Bremer picture wants the consensus.
      SetRec(tree->consensus);
      EXPECT_EQ(nullptr, CheckExport(format, choice));
      const std::string name = std::string(format->name) + "." + format->extension;
      EXPECT_TRUE(RunExportCommand(format, File(name).c_str(), choice));
      const std::string text = Contents(name);
      // The records have no collection.
      EXPECT_EQ(strcmp(format->name, "collections") == 0, text.empty());
      // Nested forms close every node they open.
      if (g_str_has_prefix(format->name, "clado")) {
        EXPECT_EQ(CountOf(text, "<node "), CountOf(text, "</node>"));
      } else if (g_str_has_prefix(format->name, "phyloxml")) {
        EXPECT_EQ(CountOf(text, "<clade>"), CountOf(text, "</clade>"));
      } else if (g_str_has_prefix(format->name, "nexus") || strcmp(format->name, "tnt") == 0) {
        EXPECT_EQ(static_cast<size_t>(kLevels), CountOf(text, "("));
        EXPECT_EQ(static_cast<size_t>(kLevels), CountOf(text, ")"));
      }
    }
    EXPECT_EQ(static_cast<size_t>(2 * kLevels + 1), CountOf(Contents("kml.kml"), "<Folder id="));
    EXPECT_TRUE(SaveDataCommand(File("deep-records.xml").c_str(), TRUE));
    ASSERT_TRUE(SaveDataCommand(File("deep.xml").c_str(), FALSE));
    EXPECT_EQ(CountOf(Contents("deep.xml"), "<Node "), CountOf(Contents("deep.xml"), "</Node>"));
    RunCloseDataCommand();
    EXPECT_EQ(nullptr, trees);

    // The data written and the results over it give the same store again.
    ASSERT_EQ(1, ReadFile(File("deep.xml").c_str(), &progress));
    tree = static_cast<Tree*>(trees->data);
    EXPECT_EQ(static_cast<guint>(2 * kLevels + 1), tree->nodes->len);
    EXPECT_EQ(kLevels + 1, NodeOf(tree->root)->height);
    EXPECT_EQ(3, numGeoRefs);
    CreateGrid();
    ASSERT_TRUE(OpenResultsCommand(File("deep.nfr").c_str(), &progress));
    ASSERT_EQ(stored, g_list_length(tree->recList));
    GPtrArray* read = static_cast<GPtrArray*>(g_list_last(tree->recList)->data);
    SetRec(read);
    EXPECT_TRUE(NodeOf(NodeNamed(tree, "t0"))->rec->flags & REC_REMOVED);
    RunCloseDataCommand();

    // The with-data file keeps the nodes where records part: the root, the
    // deepest node and the three terminals with records.
    ASSERT_EQ(1, ReadFile(File("deep-records.xml").c_str(), &progress));
    EXPECT_EQ(5u, static_cast<Tree*>(trees->data)->nodes->len);
    EXPECT_EQ(3, numGeoRefs);
    RunCloseDataCommand();
  }
}

TEST_F(DeepTreeTest, CaterpillarsGoThroughEveryStepAndClose) {
  for (bool deepFirst : {true, false}) {
    SCOPED_TRACE(deepFirst ? "deeper child first" : "deeper child last");
    ASSERT_EQ(1, Read(Caterpillar(kLevels, deepFirst)));
    ASSERT_EQ(1, numTrees);
    Tree* tree = static_cast<Tree*>(trees->data);
    Node* root = NodeOf(tree->root);
    EXPECT_EQ(kLevels + 1, numSpp);
    EXPECT_EQ(3, numGeoRefs);
    EXPECT_EQ(kLevels + 1, root->height);
    EXPECT_EQ(3, root->numTermsWithGeo);
    EXPECT_EQ(static_cast<guint>(2 * kLevels + 1), tree->nodes->len);

    CreateGrid();
    ASSERT_TRUE(GetGridState());
    EXPECT_EQ(3, numCells);
    // The three cells are disjoint: the root and the deepest node are
    // vicariances, every node between has one child with records.
    EXPECT_EQ(0.0, RootCost(tree->orRec));
    EXPECT_EQ(2, RecEntry(tree->orRec, 0)->numVic);
    // Every node from the root's child down to t0 holds t0's cell.
    const GeoRef* deepest = static_cast<GeoRef*>(geoRefs->data);
    EXPECT_EQ(static_cast<double>(kLevels), CalculatePhyloDiv(deepest->cell, root->height));

    // The tree view's fill command and the barriers' reset walk every node.
    PutFillValue(tree->root, 3);
    EXPECT_EQ(3, NodeOf(NodeNamed(tree, "t0"))->fill);
    PutFillValue(tree->root, kDefaultFill);
    RemoveAlloSets();

    params.iterations = 1;
    SearchMain(&progress);
    EXPECT_EQ(0.0, tree->bestScore);
    EXPECT_GE(g_list_length(tree->recList), 1u);

    DestroyGrid();
    DestroyBioGeo();
    EXPECT_EQ(nullptr, trees);
  }
}

TEST_F(DeepTreeTest, DeepTreesLeftHalfReadAreFreed) {
  const std::string whole = Caterpillar(kLevels, true);
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // start of the message
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2), "\nUnexpected file format\n"},
      {"a node with one child", OneChildDeepDown(kLevels), "\nFewer than 2 descendants in a node\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessClearErrors();
    EXPECT_EQ(0, Read(c.text));
    ASSERT_EQ(1u, HeadlessErrors()->len);
    EXPECT_TRUE(g_str_has_prefix(static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), 0)), c.error))
        << static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), 0));
    EXPECT_EQ(0, numTrees);
    EXPECT_EQ(nullptr, spp);
    EXPECT_EQ(nullptr, geoRefs);
  }
  HeadlessClearErrors();
}

}  // namespace
