// The results file, written and read back over gridded data: the writer's
// layout, rebuilt reconstructions equal to the saved ones, reconstructions
// already stored left out, provenance, and the messages of bad files.
#include <cstring>

#include "analysis/search.h"
#include "grid/grid.h"
#include "output/out.h"
#include "parser_fixture.h"

using namespace readertest;

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<NefResults>";

class ResultsTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    BeginProvenance(FALSE);  // no source noted by an earlier test
    SeedRandom(5);
    ASSERT_EQ(Read(DataPath("analysis", "valid-two-trees.xml")), 1);
    CreateGrid();
    ASSERT_TRUE(GetGridState());
    HeadlessClearErrors();
  }
  void TearDown() override {
    params.removalFlags = 0;
    DestroyGrid();
    ReaderTest::TearDown();
  }
  static GNode* Gnode(Tree* tree, int id) { return GetNodeFromID(tree, id)->gnode; }
  // A stored reconstruction made from the OR one with the given removals
  // (negative ids: partial removals).
  static GPtrArray* Store(Tree* tree, std::initializer_list<int> ids) {
    tree->actRec = nullptr;
    SetRec(tree->orRec);
    GList* link = CopyActRec(tree);
    GPtrArray* rec = static_cast<GPtrArray*>(link->data);
    SetRec(rec);
    for (int id : ids) {
      if (id > 0)
        SetNodeAsRemoved(Gnode(tree, id));
      else
        SetNodeAsPartialRemov(Gnode(tree, -id));
    }
    return rec;
  }
  int ReadRes(const std::string& path) { return ReadResults(path.c_str(), &progress); }
  static std::string Provenance() {
    gchar* block = CreateRunProvenance();
    std::string text = std::string("\n\n<Provenance>") + block + "\n</Provenance>";
    g_free(block);
    return text;
  }
};

TEST_F(ResultsTest, WriterListsRemovalsOfEachStoredReconstructionInTreeOrder) {
  Tree* north = TreeAt(0);
  Tree* south = TreeAt(1);
  params.removalFlags = REMOVAL_PARTIAL;
  // Node 4 removed and its parent's partial child; node 6 removed alone.
  Store(north, {-4, 4, 6});
  Store(north, {});
  GPtrArray* partial = Store(south, {-9});
  // The one shown when saving is the OR: partial marks come from each entry.
  SetRec(north->orRec);
  SetRec(south->orRec);
  ASSERT_NE(RecEntry(partial, 6)->partialChild, nullptr);
  TempFile out("");
  ASSERT_TRUE(WriteNFRFile(out.path.c_str()));
  EXPECT_EQ(ReadWhole(out.path),
            std::string(kDeclaration) + Provenance() +
                "\n\n<Reconstruction>\n\t<treeID>0</treeID>"
                "\n\t<DistroElimination>\n\t\t<nodeID>4</nodeID>\n\t</DistroElimination>"
                "\n\t<PartialElimination>\n\t\t<nodeID>4</nodeID>\n\t</PartialElimination>"
                "\n\t<DistroElimination>\n\t\t<nodeID>6</nodeID>\n\t</DistroElimination>\n</Reconstruction>"
                "\n\n<Reconstruction>\n\t<treeID>0</treeID>\n</Reconstruction>"
                "\n\n<Reconstruction>\n\t<treeID>1</treeID>"
                "\n\t<PartialElimination>\n\t\t<nodeID>9</nodeID>\n\t</PartialElimination>\n</Reconstruction>"
                "\n\n</NefResults>\n");
}

TEST_F(ResultsTest, WriterWithNothingStoredWritesTheEmptyResults) {
  TempFile out("");
  ASSERT_TRUE(WriteNFRFile(out.path.c_str()));
  EXPECT_EQ(ReadWhole(out.path), std::string(kDeclaration) + Provenance() + "\n\n</NefResults>\n");
  EXPECT_NE(Provenance().find("<seed>5</seed>"), std::string::npos);
}

// Saved, then read back in place of the buffer: every entry equal to the
// saved one (costs included), and saving again gives the same bytes.
TEST_F(ResultsTest, ReadBackGivesTheSavedReconstructionsWithTheirCosts) {
  params.removalFlags = REMOVAL_PARTIAL;
  Tree* north = TreeAt(0);
  Tree* south = TreeAt(1);
  Store(north, {3});
  Store(north, {-8, 6});
  Store(south, {5, 8});
  TempFile out("");
  ASSERT_TRUE(WriteNFRFile(out.path.c_str()));
  GList* saved[2] = {north->recList, south->recList};
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    tree->recList = tree->actRec = nullptr;
    tree->numRecs = 0;
  }
  ASSERT_EQ(ReadRes(out.path), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  EXPECT_EQ(GetNumDuplicateResults(), 0);
  for (int t = 0; t < 2; t++) {
    Tree* tree = TreeAt(t);
    ASSERT_EQ(g_list_length(tree->recList), g_list_length(saved[t]));
    EXPECT_EQ(tree->numRecs, static_cast<int>(g_list_length(saved[t])));
    for (GList *a = tree->recList, *b = saved[t]; a && b; a = a->next, b = b->next) {
      GPtrArray* read = static_cast<GPtrArray*>(a->data);
      GPtrArray* kept = static_cast<GPtrArray*>(b->data);
      EXPECT_DOUBLE_EQ(RootCost(read), RootCost(kept));
      for (guint i = 0; i < read->len; i++) EXPECT_EQ(AreRecsEqual(RecEntry(read, i), RecEntry(kept, i)), 1) << i;
    }
  }
  TempFile again("");
  ASSERT_TRUE(WriteNFRFile(again.path.c_str()));
  EXPECT_EQ(ReadWhole(again.path), ReadWhole(out.path));
  for (GList* list : saved) DestroyRecList(list);
}

// What AreRecsEqual compares, by node id, for a store read afresh: a
// terminal's flags; an internal node's cost, counts and cells, and its sister
// pair and overlap when it is a vicariance.
std::string RecText(GPtrArray* rec) {
  std::string text;
  for (guint i = 0; i < rec->len; i++) {
    const Recons* e = RecEntry(rec, i);
    text += Format("%d:%x", e->node->id, e->flags);
    if (e->node->gnode->children) {
      text += Format(",%.6f,%d,%d,%d,%d,%d", e->cost, e->numVic, e->numRemoved, e->numChildrenWithData, e->numFilled,
                     e->numObs);
      if (e->flags & REC_VICARIANCE)
        text += Format(",%d,%d,%d,%.6f", e->left ? e->left->id : -1, e->right ? e->right->id : -1,
                       e->partialChild ? e->partialChild->id : -1, e->overlap);
    }
    text += ";";
  }
  return text;
}

std::vector<std::string> BufferTexts() {
  std::vector<std::string> texts;
  for (GList* t = trees; t; t = t->next)
    for (GList* r = static_cast<Tree*>(t->data)->recList; r; r = r->next)
      texts.push_back(RecText(static_cast<GPtrArray*>(r->data)));
  return texts;
}

// As in a new run: the data read again, the grid made again, the results read.
TEST_F(ResultsTest, AfterASearchTheResultsReadOverAFreshReadGiveTheSameReconstructions) {
  params.removalFlags = REMOVAL_PARTIAL;
  params.iterations = 10;
  params.keepAll = 1;
  g_random_set_seed(3);
  progress.running = 1;
  SearchMain(&progress);
  progress.running = 0;
  const std::vector<std::string> searched = BufferTexts();
  ASSERT_GT(searched.size(), 2u);
  TempFile out("");
  ASSERT_TRUE(WriteNFRFile(out.path.c_str()));
  DestroyGrid();
  DestroyBioGeo();
  params.removalFlags = REMOVAL_PARTIAL;
  ASSERT_EQ(Read(DataPath("analysis", "valid-two-trees.xml")), 1);
  CreateGrid();
  HeadlessClearErrors();
  ASSERT_EQ(ReadRes(out.path), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  EXPECT_EQ(BufferTexts(), searched);
}

TEST_F(ResultsTest, AReconstructionAlreadyStoredIsLeftOutAndCounted) {
  Store(TreeAt(0), {3});
  Store(TreeAt(0), {6});
  TempFile out("");
  ASSERT_TRUE(WriteNFRFile(out.path.c_str()));
  ASSERT_EQ(ReadRes(out.path), 1);
  EXPECT_EQ(GetNumDuplicateResults(), 2);
  EXPECT_EQ(TreeAt(0)->numRecs, 2);
  EXPECT_EQ(g_list_length(TreeAt(0)->recList), 2u);
  // The provenance the file carried, for the log.
  const GPtrArray* lines = GetResultsProvenance();
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->len, 4u);
  EXPECT_STREQ(static_cast<const gchar*>(lines->pdata[0]), "seed: 5");
}

TEST_F(ResultsTest, EachReconstructionStartsFromTheOrOneWhateverIsShown) {
  Tree* north = TreeAt(0);
  Store(north, {6});  // shown when reading starts
  TempFile file(std::string(kDeclaration) +
                "\n<Reconstruction><treeID>0</treeID><DistroElimination><nodeID>3</nodeID></DistroElimination>"
                "</Reconstruction>\n<Reconstruction><treeID>0</treeID><DistroElimination><nodeID>4</nodeID>"
                "</DistroElimination></Reconstruction>\n</NefResults>\n");
  ASSERT_EQ(ReadRes(file.path), 1);
  ASSERT_EQ(north->numRecs, 3);
  for (int i = 1; i < 3; i++) {
    GPtrArray* rec = static_cast<GPtrArray*>(g_list_nth_data(north->recList, i));
    int removed = 0;
    for (guint e = 0; e < rec->len; e++)
      if (RecEntry(rec, e)->flags & REC_REMOVED) removed = RecEntry(rec, e)->node->id;
    EXPECT_EQ(removed, i == 1 ? 3 : 4);
    EXPECT_EQ(RecEntry(rec, 5)->node->id, 6);
    EXPECT_EQ(RecEntry(rec, 5)->flags & REC_REMOVED, 0) << "the shown removal is not carried over";
  }
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// A results file says where its reconstructions came from: each search or
// refinement that filled the buffers, and the provenance of results read.
TEST_F(ResultsTest, ProvenanceFollowsTheReconstructionsStored) {
  NoteRunProvenance(FALSE);  // a search starts, seed 5
  Store(TreeAt(0), {3});
  TempFile first("");
  ASSERT_TRUE(WriteNFRFile(first.path.c_str()));
  EXPECT_EQ(Count(ReadWhole(first.path), "<Provenance>"), 1);
  // Results of another run read over these: both sources are written.
  SeedRandom(6);
  TempFile other(std::string(kDeclaration) +
                 "\n\n<Provenance>\n\t<seed>77</seed>\n\t<note>R &amp; D &lt;2&gt;</note>\n</Provenance>"
                 "\n\n<Reconstruction><treeID>0</treeID>"
                 "<DistroElimination><nodeID>4</nodeID></DistroElimination></Reconstruction>\n</NefResults>\n");
  ASSERT_EQ(ReadRes(other.path), 1);
  // Entities are decoded for the log and written again as entities.
  const GPtrArray* lines = GetResultsProvenance();
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->len, 2u);
  EXPECT_STREQ(static_cast<const gchar*>(g_ptr_array_index(lines, 1)), "note: R & D <2>");
  TempFile both("");
  ASSERT_TRUE(WriteNFRFile(both.path.c_str()));
  std::string text = ReadWhole(both.path);
  EXPECT_EQ(Count(text, "<Provenance>"), 2);
  EXPECT_EQ(Count(text, "<seed>5</seed>"), 1);
  EXPECT_EQ(Count(text, "\n\n<Provenance>\n\t<seed>77</seed>\n\t<note>R &amp; D &lt;2&gt;</note>\n</Provenance>"), 1);
  // A new search that keeps nothing starts the record afresh.
  NoteRunProvenance(FALSE);
  TempFile fresh("");
  ASSERT_TRUE(WriteNFRFile(fresh.path.c_str()));
  text = ReadWhole(fresh.path);
  EXPECT_EQ(Count(text, "<Provenance>"), 1);
  EXPECT_EQ(Count(text, "<seed>6</seed>"), 1);
}

// Found by fuzzing: a reconstruction element inside another (or two tree
// ids in one) stored a copy that was never checked against the buffer.
TEST_F(ResultsTest, RegressionNestedReconstructionStoresNoDuplicate) {
  TempFile nested(std::string(kDeclaration) +
                  "<Reconstruction><treeID>0</treeID></Reconstruction>"
                  "<Reconstruction><treeID>0</treeID>"
                  "<Reconstruction><treeID>0</treeID><DistroElimination><nodeID>3</nodeID></DistroElimination>"
                  "</Reconstruction></Reconstruction></NefResults>");
  ASSERT_EQ(ReadRes(nested.path), 1);
  EXPECT_EQ(TreeAt(0)->numRecs, 2);
  EXPECT_EQ(GetNumDuplicateResults(), 1);
  // A results element inside a reconstruction ends it, checked like any other.
  TempFile root(std::string(kDeclaration) +
                "<Reconstruction><treeID>0</treeID><NefResults></NefResults></Reconstruction></NefResults>");
  EXPECT_EQ(ReadRes(root.path), 1);
  EXPECT_EQ(TreeAt(0)->numRecs, 2);
  EXPECT_EQ(GetNumDuplicateResults(), 1);
  for (const char* name : {"regress-results-nested-reconstruction.nfr", "regress-results-root-inside-reconstruction.nfr"})
    for (int round = 0; round < 2; round++) ReadRes(DataPath("files", name));
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    EXPECT_EQ(static_cast<int>(g_list_length(tree->recList)), tree->numRecs);
    for (GList* r = tree->recList; r; r = r->next) {
      GList* others = g_list_remove(g_list_copy(tree->recList), r->data);
      EXPECT_EQ(CompareRec(static_cast<GPtrArray*>(r->data), others), 0);
      g_list_free(others);
    }
  }
}

// Bad files: the exact messages, the reconstructions completed before an
// error stay, and the shown reconstructions and the rest of the store do not change.
struct BadResults {
  const char* name;
  const char* text;
  const char* message;  // first message; %s the file, %ld the line (and a text for "Bad")
  const char* bad;      // the text of a "Bad" message, or NULL
  long line;
  int result;
  int stored;  // reconstructions of tree 0 afterwards
  int messages;
};

const BadResults kBadResults[] = {
    {"node of other data",
     "<NefResults><Reconstruction><treeID>0</treeID>\n<DistroElimination><nodeID>99</nodeID></DistroElimination>"
     "</Reconstruction></NefResults>",
     "\nBad '<nodeID>' token: %s\nFile %s, line %ld\n", "99", 2, 1, 1, 1},
    {"tree of other data: every node element says so",
     "<NefResults><Reconstruction><treeID>7</treeID>\n<DistroElimination><nodeID>3</nodeID></DistroElimination>"
     "<DistroElimination><nodeID>4</nodeID></DistroElimination></Reconstruction></NefResults>",
     "\nBad '<nodeID>' token: %s\nFile %s, line %ld\n", "3", 2, 1, 0, 2},
    {"node id without text",
     "<NefResults><Reconstruction><treeID>0</treeID>\n<DistroElimination><nodeID></nodeID></DistroElimination>"
     "</Reconstruction></NefResults>",
     "\nBad '<nodeID>' token: %s\nFile %s, line %ld\n", "", 2, 1, 1, 1},
    {"tree id without text", "<NefResults><Reconstruction>\n<treeID></treeID></Reconstruction></NefResults>",
     "\nBad '<treeID>' token: %s\nFile %s, line %ld\n", "", 2, 1, 0, 1},
    // An id read by its numeric prefix named another tree or node.
    {"tree id followed by letters", "<NefResults><Reconstruction>\n<treeID>0x</treeID></Reconstruction></NefResults>",
     "\nBad '<treeID>' token: %s\nFile %s, line %ld\n", "0x", 2, 1, 0, 1},
    {"node id followed by letters",
     "<NefResults><Reconstruction><treeID>0</treeID>\n<DistroElimination><nodeID>3abc</nodeID></DistroElimination>"
     "</Reconstruction></NefResults>",
     "\nBad '<nodeID>' token: %s\nFile %s, line %ld\n", "3abc", 2, 1, 1, 1},
    {"truncated: the open reconstruction goes",
     "<NefResults><Reconstruction><treeID>0</treeID><DistroElimination><nodeID>3</nodeID></DistroElimination>"
     "</Reconstruction>\n<Reconstruction><treeID>0</treeID><DistroElimination><nodeID>4</nodeID>\n",
     "\nUnexpected file format\nFile %s, line %ld\n", nullptr, 3, 0, 1, 1},
    {"a data file", "<?xml version=\"1.0\"?>\n<Nef>\n<Tree></Tree></Nef>\n",
     "\nUnknown file format\nFile %s, line %ld\n", nullptr, 2, 0, 0, 1},
    {"not XML", "Reconstruction 0: 3 4\n", "\nFile %s format is unknown\n", nullptr, -1, 0, 0, 1},
    {"only the root", "<NefResults>\n</NefResults>\n", nullptr, nullptr, 0, 1, 0, 0},
    {"partial removal off: no mark, no message",
     "<NefResults><Reconstruction><treeID>0</treeID><PartialElimination><nodeID>4</nodeID>"
     "</PartialElimination></Reconstruction></NefResults>",
     nullptr, nullptr, 0, 1, 1, 0},
};

TEST_F(ResultsTest, BadFilesGiveTheirMessagesAndKeepWhatWasComplete) {
  for (const BadResults& c : kBadResults) {
    SCOPED_TRACE(c.name);
    for (GList* t = trees; t; t = t->next) {
      Tree* tree = static_cast<Tree*>(t->data);
      DestroyRecList(tree->recList);
      tree->recList = tree->actRec = nullptr;
      tree->numRecs = 0;
      SetRec(tree->orRec);
    }
    HeadlessClearErrors();
    TempFile file(c.text);
    EXPECT_EQ(ReadRes(file.path), c.result);
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(static_cast<int>(errors.size()), c.messages);
    if (c.message) {
      std::string expected = c.bad ? Format(c.message, c.bad, file.path.c_str(), c.line)
                             : c.line < 0 ? Format(c.message, file.path.c_str())
                                          : Format(c.message, file.path.c_str(), c.line);
      EXPECT_EQ(errors[0], expected);
    }
    Tree* north = TreeAt(0);
    EXPECT_EQ(north->numRecs, c.stored);
    EXPECT_EQ(static_cast<int>(g_list_length(north->recList)), c.stored);
    // What is stored is whole: no entry of it is half marked.
    for (GList* r = north->recList; r; r = r->next) {
      GPtrArray* rec = static_cast<GPtrArray*>(r->data);
      for (guint e = 0; e < rec->len; e++)
        EXPECT_EQ(RecEntry(rec, e)->partialChild, nullptr);
    }
    EXPECT_EQ(TreeAt(1)->numRecs, 0);
  }
}

}  // namespace
