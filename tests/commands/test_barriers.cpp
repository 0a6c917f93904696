// The consensus and barrier commands on real data: the example file and
// generated trees, searched, then summed up.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "analysis/search.h"
#include "barriers/alloset.h"
#include "commands/barriers.h"
#include "commands/data.h"
#include "commands/search.h"
#include "grid/grid_fixture.h"

namespace {

// Adds one for each entry with the REC_VICARIANCE bit set. The comparison with 0 turns the masked
// value into 0 or 1, so the sum does not depend on which bit the flag is. An empty array gives 0.
int Vicariances(GPtrArray* reconstruction) {
  int n = 0;
  for (guint i = 0; i < reconstruction->len; i++) n += (RecEntry(reconstruction, i)->flags & REC_VICARIANCE) != 0;
  return n;
}

// Walks the matches from left to right, without overlap, up to the default-built iterator, which
// stands for the end. Text without a match gives 0.
int Count(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                        std::sregex_iterator()));
}

// OpenAndSearch fills the global store with trees and their reconstructions and leaves the log
// empty. The Expect helpers then compare what the commands wrote in outLog with the trees they
// left in the store, so they have to come after it.
class BarrierCommands : public gridfix::GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    // Set after the base SetUp, so these are the values in force when a test later calls
    // CreateGrid.
    actualGridSize = 2.0;
    actualFill = 1;
  }

  // Opens a data file, lays the grid and runs a short seeded search.
  void OpenAndSearch(const std::string& path) {
    // The ASSERT macros return from the function they stand in without a value, so a helper that
    // uses them has to be void.
    ASSERT_TRUE(RunOpenCommand(path.c_str(), &progress));
    CreateGrid();
    // A fixed seed starts GLib's random numbers at the same point on every run.
    g_random_set_seed(3);
    // The braces give the fields not named below their default or zero value. The numbers are
    // passed as text, and TakeSearchAnswers may refuse them, so its result is asserted before the
    // search starts.
    SearchAnswers a{};
    a.iterations = "6";
    a.hold = "5";
    a.sectorSize = "20";
    a.generations = "100";
    a.acceptEquals = "10";
    a.page = a.flip = TRUE;
    ASSERT_TRUE(TakeSearchAnswers(a));
    // RunOpenCommand leaves running at 0, so the flag is raised again before the search is handed
    // the same Progress.
    progress.running = 1;
    RunSearchCommand(FALSE, FALSE, &progress);
    // Drops the text of the open and the search, so that the checks that follow see the
    // consensus's own report from its first character.
    g_string_truncate(outLog, 0);
  }

  // Every stored reconstruction has at least the consensus's vicariances,
  // each with the same sister pair; one report block per tree.
  void ExpectSoundConsensus() {
    ASSERT_TRUE(RunConsensusViewCommand());
    std::string log = outLog->str;
    // The name part cannot cross a line end, so one match is one block. Equality with numTrees
    // rules out both a missing block and a repeated one.
    EXPECT_EQ(Count(log, std::regex("\n\nTree [0-9]+, \\([^\n]*\\)\nDisjunct sister pairs: [0-9]+\n"
                                    "Supported disjunctions: [0-9]+\n")),
              numTrees)
        << log;
    long index = 0;
    for (GList* l = trees; l; l = l->next, index++) {
      Tree* tree = static_cast<Tree*>(l->data);
      ASSERT_NE(tree->consensus, nullptr);
      // Entry 0 carries the total for the whole tree. It has to agree with the flags counted over
      // all entries.
      int pairs = RecEntry(tree->consensus, 0)->numVic;
      EXPECT_EQ(pairs, Vicariances(tree->consensus));
      for (GList* r = tree->recList; r; r = r->next) {
        GPtrArray* stored = static_cast<GPtrArray*>(r->data);
        EXPECT_LE(pairs, Vicariances(stored)) << tree->name;
        for (guint i = 0; i < stored->len; i++) {
          // The same index in both arrays stands for the same node, which is what lets the two
          // entries be compared directly.
          const Recons* c = RecEntry(tree->consensus, i);
          const Recons* e = RecEntry(stored, i);
          // A node without vicariance in the consensus sets no condition: a stored reconstruction
          // may still have one there.
          if (!(c->flags & REC_VICARIANCE)) continue;
          EXPECT_TRUE(e->flags & REC_VICARIANCE);
          EXPECT_EQ(c->left, e->left);
          EXPECT_EQ(c->right, e->right);
        }
      }
      // The casts to long match the %ld of the format, since variable arguments are not converted
      // to the type a format names.
      gchar* block = g_strdup_printf("\n\nTree %ld, (%s)\nDisjunct sister pairs: %ld\nSupported disjunctions: %ld\n",
                                     index, tree->name, static_cast<long>(pairs),
                                     static_cast<long>(tree->numSupported));
      EXPECT_NE(log.find(block), std::string::npos) << block;
      g_free(block);
    }
  }

  // Partners are exactly the pairs that CompareSets (on their own sides) and
  // IsNodeComp accept.
  void ExpectPartnersByTheEngineTests() {
    std::vector<Node*> sets;
    for (GList* l = trees; l; l = l->next) {
      Tree* tree = static_cast<Tree*>(l->data);
      // Needs the sets the consensus puts on the nodes, so the test calls ExpectSoundConsensus
      // first. Nodes without a set are passed over.
      for (guint i = 0; i < tree->nodes->len; i++)
        if (NodeOf(NodeAt(tree, static_cast<int>(i)))->alloSet) sets.push_back(NodeOf(NodeAt(tree, static_cast<int>(i))));
    }
    int pairs = 0;
    // Takes the pairs in both orders, so three sets give six comparisons and the partner list of
    // either side is checked.
    for (Node* a : sets)
      for (Node* b : sets) {
        if (a == b) continue;
        bool partner = g_list_find(a->alloSet->partners, b) != nullptr;
        bool want = CompareSets(a->alloSet->ownLeft, a->alloSet->ownRight, b->alloSet->ownLeft,
                                b->alloSet->ownRight) &&
                    IsNodeComp(a, b);
        EXPECT_EQ(partner, want) << a->tree->name << " node " << a->id << ", " << b->tree->name << " node " << b->id;
        pairs += partner;
      }
    // Without this the loop would also pass if no node had a partner and the engine's tests
    // refused every pair.
    EXPECT_GT(pairs, 0);
  }

  Progress progress{};
};

// The grid is created but no search is run, so what is lacking here is a stored reconstruction and
// not the data or the grid. Both commands must refuse without a word in the log.
TEST_F(BarrierCommands, NothingRunsWithoutStoredReconstructions) {
  ASSERT_TRUE(RunOpenCommand(NEF_SOURCE_DIR "/examples/anolis.xml", &progress));
  CreateGrid();
  g_string_truncate(outLog, 0);
  EXPECT_FALSE(HasStoredReconstructions());
  EXPECT_FALSE(RunConsensusViewCommand());
  EXPECT_FALSE(RunBarrierReport());
  EXPECT_STREQ(outLog->str, "");
}

TEST_F(BarrierCommands, ConsensusOfTheExampleData) {
  OpenAndSearch(NEF_SOURCE_DIR "/examples/anolis.xml");
  ExpectSoundConsensus();
  // Shown again, it is only activated.
  g_string_truncate(outLog, 0);
  ASSERT_TRUE(RunConsensusViewCommand());
  // The whole log is compared, so a tree block written a second time would fail here.
  EXPECT_STREQ(outLog->str, "\n\nConsensus of reconstructions");
}

TEST_F(BarrierCommands, ConsensusOfThreeGeneratedTrees) {
  // The generator is looked for in the folder that holds the NEF_BATCH program.
  gchar* dir = g_path_get_dirname(NEF_BATCH);
  gchar* gen = g_build_filename(dir, "nef-gen", nullptr);
  // g_mkstemp writes the real name over the X's in path and creates the file. The open descriptor
  // is not needed, as the generator is given the name.
  gchar* path = g_build_filename(g_get_tmp_dir(), "nef-consensus-XXXXXX", nullptr);
  int fd = g_mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const gchar* argv[] = {gen, "--shape", "random", "--terminals", "40", "--records", "4", "--trees", "3",
                         "--seed", "5", "--output", path, nullptr};
  int status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                           nullptr, nullptr, &status, nullptr));
  // A TRUE from g_spawn_sync says the child was started and waited for. Whether it ended well is
  // in its status, checked here.
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
  OpenAndSearch(path);
  ASSERT_EQ(numTrees, 3);
  ExpectSoundConsensus();
  ExpectPartnersByTheEngineTests();
  g_unlink(path);
  g_free(path);
  g_free(gen);
  g_free(dir);
}

// One line per allopatric set, in tree and node order, with the triangles the
// map would draw for both barriers, kept for the map.
TEST_F(BarrierCommands, TheBarrierReportListsEveryConsensusVicariance) {
  // No consensus command is run first: the report has to make the consensus itself.
  OpenAndSearch(NEF_SOURCE_DIR "/examples/anolis.xml");
  ASSERT_TRUE(RunBarrierReport());
  std::string log = outLog->str;
  // The consensus came first, with its report.
  EXPECT_EQ(log.find("\n\nTree 0, ("), 0u) << log;
  // Cuts off the consensus's own report. Without the heading, find gives npos and substr throws,
  // which fails the test.
  std::string lines = log.substr(log.find("\n\nBarriers of consensus vicariances"));
  std::string want = "\n\nBarriers of consensus vicariances";
  long index = 0;
  int sets = 0;
  for (GList* l = trees; l; l = l->next, index++) {
    Tree* tree = static_cast<Tree*>(l->data);
    for (guint i = 0; i < tree->nodes->len; i++) {
      Node* node = NodeOf(NodeAt(tree, static_cast<int>(i)));
      if (!node->alloSet) continue;
      sets++;
      EXPECT_NE(node->alloSet->triangles, nullptr);
      EXPECT_NE(node->rec->triangles, nullptr);
      gchar* line = g_strdup_printf(
          "\nTree %ld, node %ld: %ld partners, barrier of %ld triangles, common barrier of %ld triangles", index,
          static_cast<long>(node->id), static_cast<long>(node->alloSet->numPartners),
          static_cast<long>(g_list_length(node->rec->triangles)),
          static_cast<long>(g_list_length(node->alloSet->triangles)));
      want += line;
      g_free(line);
    }
    // The sets counted on the nodes must equal the consensus's total for this tree, so no
    // vicariance goes without its line.
    EXPECT_EQ(RecEntry(tree->consensus, 0)->numVic,
              [&] {
                int n = 0;
                for (guint i = 0; i < tree->nodes->len; i++) n += NodeOf(NodeAt(tree, static_cast<int>(i)))->alloSet != nullptr;
                return n;
              }());
  }
  EXPECT_GT(sets, 0);
  // Equality of the whole text checks the order of the lines too, and that nothing comes after the
  // last one but a line end.
  EXPECT_EQ(lines, want + "\n");
  // A second report only activates the consensus before its lines.
  g_string_truncate(outLog, 0);
  ASSERT_TRUE(RunBarrierReport());
  EXPECT_EQ(std::string(outLog->str), "\n\nConsensus of reconstructions" + want + "\n");
}

}  // namespace
