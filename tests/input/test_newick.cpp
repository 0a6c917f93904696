// Newick and Nexus trees read as data files: the peer trees against what
// Biopython and DendroPy read in them, the forms programs write, ages and
// their scale, errors, and NEF's own Nexus read back.
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "output/out.h"
#include "parser_fixture.h"

using namespace readertest;

namespace {

// Names from the store and from the Python script are compared as text, so they must be brought to
// one form first. Underscores become blanks, runs of blanks shrink to one, and blanks at either
// end go: "_Aus__bus " gives "Aus bus". A null name gives an empty string.
std::string Clean(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p; ++p) {
    char c = *p == '_' ? ' ' : *p;
    // A blank is dropped at the start or right after another blank, so at most one is left at the
    // end for the loop below to take off.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Takes its list by value because it sorts it. The sorting makes the result independent of the
// order of children in the tree: {"b", "a"} and {"a", "b"} both give "a|b".
std::string Join(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : "|") + n;
  return out;
}

// The terminal names below a node, each cleaned as the Python side cleans them.
void NamesBelow(GNode* gnode, std::vector<std::string>& names) {
  // Labels of inner nodes are left out. Names are appended without clearing the list, which is
  // what lets the recursion gather them, so a caller must pass an empty vector.
  if (!gnode->children) names.push_back(Clean(NodeOf(gnode)->name));
  for (GNode* c = gnode->children; c; c = c->next) NamesBelow(c, names);
}

// One line per tree, in the form of tests/input/peer_trees.py.
std::vector<std::string> StoreSummary() {
  std::vector<std::string> lines;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    std::vector<std::string> all;
    NamesBelow(tree->root, all);
    // Counts the nodes with children, the root among them: ((a,b),c) has 2.
    int inner = 0;
    std::map<std::string, int> ages;
    for (guint i = 0; i < tree->nodes->len; i++) {
      GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
      if (!gnode->children) continue;
      inner++;
      // An inner node without an age is still counted but gets no entry, so a tree without ages
      // yields just its names and the count.
      if (NodeOf(gnode)->age == kUnknownAge) continue;
      std::vector<std::string> below;
      NamesBelow(gnode, below);
      // A node is identified by the terminals below it, because the two sides share no node ids.
      // The map then puts the entries in the order of these keys, whatever order the nodes were
      // visited in.
      ages[Join(below)] = NodeOf(gnode)->age;
    }
    // For ((a:1.46,b:1.46):4,c:5.46) the finished line is "a|b|c", 2, "a|b=1460" and "a|b|c=5460",
    // separated by tabs.
    std::string line = Join(all) + "\t" + std::to_string(inner);
    for (const auto& [key, age] : ages) line += "\t" + key + "=" + std::to_string(age);
    lines.push_back(line);
  }
  return lines;
}

// Runs the script on one file and returns its standard output split into lines, one per tree,
// ready to compare with StoreSummary. A failed run is recorded as a test failure but does not stop
// the caller.
std::vector<std::string> ClientSummary(const std::string& path) {
  // Debian's interpreter, which sees Debian's python3-biopython and python3-dendropy.
  const std::string script = std::string(NEF_SOURCE_DIR) + "/tests/input/peer_trees.py";
  // The list must end in a null pointer. The interpreter is given by its full path, since
  // G_SPAWN_DEFAULT does not search PATH.
  const gchar* argv[] = {"/usr/bin/python3", script.c_str(), path.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  // Stays at -1 if the process cannot be started, so the status check below fails as well instead
  // of taking 0 for a good exit.
  gint status = -1;
  EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                           &err, &status, nullptr));
  // The script's error output is added to the failure, as it is the one place that tells why the
  // script stopped.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << err;
  std::vector<std::string> lines;
  std::istringstream text(out ? out : "");
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // g_spawn_sync allocates both texts and leaves them to the caller; g_free accepts a null
  // pointer.
  g_free(out);
  g_free(err);
  return lines;
}

class NewickTest : public ReaderTest {
 protected:
  void TearDown() override {
    // The scale is a global setting that outlives a test. Without this reset, a scale set by one
    // test would change the ages that later tests expect.
    SetTreeAgeScale(0.0);
    ReaderTest::TearDown();
  }
  // Writes the text to a temporary file and reads that, so the cases go through the same Read as
  // the files on disk.
  int ReadText(const std::string& text) {
    TempFile file(text);
    // Copied out because the local file object ends with this call, while the expected messages
    // still have to name the file.
    path = file.path;
    return Read(file.path);
  }
  std::string path;  // of the last text read
};

struct PeerTree {
  const char* file;
  // The number of trees the read must add to an empty store.
  int trees;
  // Where the clients misread the file: a name as they give it, and as it is.
  const char* clientName;
  // Set together with clientName; both are null where the clients' names need no correction.
  const char* trueName;
};

const PeerTree kPeerTrees[] = {
    {"biopython_int_node_labels.nwk", 1, nullptr, nullptr},
    // Biopython drops the line break inside the quoted 'Rangifer <LF>tarandus'.
    {"biopython_test.new", 1, "Rangifertarandus", "Rangifer tarandus"},
    {"biopython_test_Nexus_input.nex", 3, nullptr, nullptr},
    {"dendropy_GEBA.tree.nexus", 1, nullptr, nullptr},
    {"dendropy_bird_orders.nex", 1, nullptr, nullptr},
    {"dendropy_dendropy-test-trees-n12-x2.nexus", 2, nullptr, nullptr},
    {"dendropy_maj-rule-bug1.trees.nexus", 100, nullptr, nullptr},
    {"dendropy_multitreeblocks.nex", 9, nullptr, nullptr},
    {"dendropy_primates.beast.mcct.medianh.tre", 1, nullptr, nullptr},
    {"dendropy_pythonidae.mb.con", 2, nullptr, nullptr},
    {"figtree_carnivore.tree", 1, nullptr, nullptr},
    {"forester_T4816_treebase.nex", 1, nullptr, nullptr},
    // Biopython stops a quoted label at the doubled quote; DendroPy refuses the file.
    {"phylotree_newick-with-strings.new", 1, "s epsilon", "Delta's epsilon"},
    {"q2phylogeny_test2.tre", 1, nullptr, nullptr},
    {"q2phylogeny_test5.tre", 1, nullptr, nullptr},
    {"revbayes_bears_FBD_all.mcc.tre", 1, nullptr, nullptr},
    {"revbayes_multifurcating_time_tree.tre", 1, nullptr, nullptr},
};

TEST_F(NewickTest, PeerTreesReadAsTheClientsReadThem) {
  for (const PeerTree& peer : kPeerTrees) {
    SCOPED_TRACE(peer.file);
    const std::string file = DataPath("peer/trees", peer.file);
    // Stops the whole test if a file cannot be read, showing the reader's first message, since the
    // comparisons below would say nothing useful.
    ASSERT_EQ(Read(file), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_EQ(numTrees, peer.trees);
    std::vector<std::string> expected = ClientSummary(file);
    // Puts the true name into each of the script's lines, at the first place the misread one
    // occurs. The misread name must be in the line, as replace throws when find has found nothing.
    // The line is not sorted again, so the true name has to belong at the same place in it.
    if (peer.clientName)
      for (auto& line : expected) line.replace(line.find(peer.clientName), strlen(peer.clientName), peer.trueName);
    std::vector<std::string> got = StoreSummary();
    EXPECT_EQ(got, expected);
    ExpectStoreConsistent();
    EXPECT_TRUE(Errors().empty());
    // StoreSummary covers the whole store, so it must be empty before the next file is read.
    DestroyBioGeo();
  }
}

// Neither client reads this one (a TRANSLATE table of words, UTree, numbers
// that index the TAXA block), so it is checked by hand.
TEST_F(NewickTest, NexusTranslateWordsAndTaxaNumbers) {
  ASSERT_EQ(Read(DataPath("peer/trees", "forester_nexus_test_7.nex")), 1);
  ASSERT_EQ(numTrees, 3);
  // Each of the three trees must give the same line. Two inner nodes over three terminals means
  // the trees are fully resolved, and the absence of further fields means they have no ages.
  EXPECT_EQ(StoreSummary(), std::vector<std::string>(3, "Aranaeus|Drosophila|Scarabaeus\t2"));
  EXPECT_STREQ(TreeAt(0)->name, "Tree0");
  EXPECT_STREQ(TreeAt(2)->name, "Tree2");
}

// Checks each form twice: the summary gives terminals and shape with cleaned names, and the list
// of names gives the labels exactly as stored, inner ones included.
TEST_F(NewickTest, NewickFormsProgramsWrite) {
  struct Case {
    const char* what;
    const char* text;
    const char* summary;
    std::vector<std::string> names;  // of the nodes in pre-order, "-" for none
  } cases[] = {
      {"quoted labels with '' and blanks, comments anywhere, no final ';'",
       "[a tree] ('A b'[x],('C''d':1[&y=1],\n'e\n f'),g)",
       "A b|C'd|e f|g\t2",
       {"-", "A b", "-", "C'd", "e f", "g"}},
      {"internal labels are kept; polytomies stay",
       "((a,b,c)99.8/99.9/1/100:0.3,(d,e)Felidae)root;",
       "a|b|c|d|e\t3",
       {"root", "99.8/99.9/1/100", "a", "b", "c", "Felidae", "d", "e"}},
      {"one-child nodes collapse into their child, the root's too",
       "(((a,(b)),((c))));",
       "a|b|c\t2",
       {"-", "-", "a", "b", "c"}},
      {"a label before the first '(' is the root's",
       "80((a,b),c);",
       "a|b|c\t2",
       {"80", "-", "a", "b", "c"}},
      {"a line break inside a plain label joins it; a blank keeps a blank", "(Gink\ngo,Homo  sapiens);",
       "Ginkgo|Homo sapiens\t1", {"-", "Ginkgo", "Homo sapiens"}},
      {"underscores are kept as written", "(Aus_bus,'Aus_cus');", "Aus bus|Aus cus\t1", {"-", "Aus_bus", "Aus_cus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadText(c.text), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_EQ(StoreSummary(), std::vector<std::string>{c.summary});
    std::vector<std::string> names;
    Tree* tree = TreeAt(0);
    for (guint i = 0; i < tree->nodes->len; i++) {
      // Taken without Clean, because the summary cannot tell "Aus_bus" from "Aus bus" and leaves
      // out inner labels such as "Felidae".
      const char* name = NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)))->name;
      names.emplace_back(name ? name : "-");
    }
    EXPECT_EQ(names, c.names);
    EXPECT_STREQ(tree->name, "Newick tree 1");
    EXPECT_TRUE(tree->madeUpIds);
    ExpectStoreConsistent();
    DestroyBioGeo();
  }
  // Read again because the loop has emptied the store. The four nodes are the outermost pair of
  // brackets, the one around b and the two around c; the two inner nodes left are the root and the
  // parent of a and b.
  ASSERT_EQ(ReadText("(((a,(b)),((c))));"), 1);
  EXPECT_NE(strstr(GetTreeReadReport(), "\n4 nodes with one child collapsed into their child"), nullptr);
}

TEST_F(NewickTest, AgesFromBranchLengthsAnnotationsAndScale) {
  struct Case {
    const char* what;
    const char* text;
    // Age units per branch-length unit, or 0 to let the reader choose. A scale of 10 turns 1.46
    // into 14.6, rounded to 15, and 5.46 into 54.6, rounded to 55.
    double scale;
    // In the case dated by a time annotation without values, the tips lie 2, 3 and 3 from the
    // root. The longest path sets the root at 3000, and the parent of a and b, 1 below it, gets
    // 2000.
    const char* summary;
    const char* report;  // a line the log must hold
  } cases[] = {
      {"ultrametric: the root gets four significant digits", "((a:1.46,b:1.46):4,c:5.46);", 0,
       "a|b|c\t2\ta|b=1460\ta|b|c=5460", "from its branch lengths: 1 age unit = 0.001 branch-length units"},
      {"a scale by hand", "((a:1.46,b:1.46):4,c:5.46);", 10, "a|b|c\t2\ta|b=15\ta|b|c=55",
       "1 age unit = 0.1 branch-length units"},
      {"lengths in E notation, a root of 120", "((a:2E1,b:20):1.0e+02,c:1.2E+02);", 0, "a|b|c\t2\ta|b=200\ta|b|c=1200",
       "1 age unit = 0.1 branch-length units"},
      {"not ultrametric: no ages", "((a:1,b:2):1,c:1);", 0, "a|b|c\t2", "1 trees without ages"},
      {"annotated heights win, so tips keep their dates",
       "((a[&height=0.5]:1,b[&height=0]:1.5)[&height=1.5]:1,c[&height=0]:2.5)[&height=2.5];", 0,
       "a|b|c\t2\ta|b=1500\ta|b|c=2500", "from its annotated heights"},
      {"a time annotation without values dates the tree from its lengths",
       "((a[&age_95%_HPD={1,2}]:1,b:2):1,c:3);", 0, "a|b|c\t2\ta|b=2000\ta|b|c=3000",
       "from its branch lengths"},
      {"ages too large at the scale given", "((a:1,b:1):1,c:2);", 1e5, "a|b|c\t2", "got no ages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the read, because ages are worked out while the file is read.
    SetTreeAgeScale(c.scale);
    ASSERT_EQ(ReadText(c.text), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_EQ(StoreSummary(), std::vector<std::string>{c.summary});
    // The report must exist before strstr may search it, hence an assertion that ends the test.
    ASSERT_NE(GetTreeReadReport(), nullptr);
    EXPECT_NE(strstr(GetTreeReadReport(), c.report), nullptr) << GetTreeReadReport();
    DestroyBioGeo();
  }
  // The tip-dated tree: its tip keeps its age and the tree age is the root's.
  SetTreeAgeScale(0.0);
  ASSERT_EQ(ReadText("((a[&height=0.5]:1,b[&height=0]:1.5)[&height=1.5]:1,c[&height=0]:2.5)[&height=2.5];"), 1);
  // The annotated height of 0.5 at the chosen factor of 1000. A terminal without a date of its own
  // would be at 0.
  EXPECT_EQ(NodeOf(TermNamed("a")->node)->age, 500);
  EXPECT_EQ(TreeAt(0)->age, 2500);
  // The time range has to reach the oldest tree. It may be larger, so this is a lower bound and no
  // exact value.
  EXPECT_GE(params.maxTime, 2500);
}

// In the first case the data block holds a quoted label 'end;', which must not be taken for the
// end of the block. The numbers in the tree are replaced through the TRANSLATE table, and the
// lengths 1 and 2 give ages 1000 and 2000.
TEST_F(NewickTest, NexusFormsProgramsWrite) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> summary;
    std::vector<std::string> names;  // of the trees
  } cases[] = {
      {"translate, the default-tree star, [&R], other blocks skipped, CRLF",
       "#NEXUS\r\nbegin data;\r\n matrix a ACGT\r\n 'end;' ACGT;\r\nend;\r\n"
       "begin trees;\r\n translate 1 Aus_bus, 2 'Aus cus', 3 C;\r\n"
       " tree * best = [&R] ((1:1,2:1):1,3:2);\r\nend;\r\nbegin figtree;\r\n set x=1;\r\nend;\r\n",
       {"Aus bus|Aus cus|C\t2\tAus bus|Aus cus=1000\tAus bus|Aus cus|C=2000"},
       {"best"}},
      {"no #NEXUS line, only BEGIN TREES; several blocks, quoted names",
       "[made by hand]\nBEGIN TREES;\n TREE 'the first'=(a,(b,c));\nEND;\nbegin trees;\n tree second = (a,b,c);\nend;\n",
       {"a|b|c\t2", "a|b|c\t1"},
       {"the first", "second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadText(c.text), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_EQ(StoreSummary(), c.summary);
    std::vector<std::string> names;
    // Store order must be file order, also across two TREES blocks. Each tree needs a name here,
    // as a string cannot be built from a null pointer.
    for (GList* l = trees; l; l = l->next) names.emplace_back(static_cast<Tree*>(l->data)->name);
    EXPECT_EQ(names, c.names);
    DestroyBioGeo();
  }
}

TEST_F(NewickTest, FailuresNameTheLineAndKeepTheTreesBefore) {
  struct Case {
    const char* text;
    // A tree followed by '(' where ';' is due counts as finished and is kept, while one followed
    // by an unclosed comment is not.
    int trees;  // kept
    const char* message;  // with %s for the file and %ld for the line
    long line;
  } cases[] = {
      {"(a,b);\n((c,d),\ne;\n", 1, "\nUnexpected ';' in a tree\nExpecting ',' or ')'\nFile: %s, line: %ld\n", 3},
      {"(a,b);\n(c,d):x;", 1, "\nUnexpected 'x' in a tree\nExpecting a branch length after ':'\nFile: %s, line: %ld\n",
       2},
      {"(a:0x10,b);", 0, "\nUnexpected '0' in a tree\nExpecting a branch length after ':'\nFile: %s, line: %ld\n", 1},
      {"(a,b) (c,d);", 1, "\nUnexpected '(' in a tree\nExpecting ';' after a tree\nFile: %s, line: %ld\n", 1},
      {"(a,\n'b,c);", 0, "\nUnexpected end of file in a tree\nExpecting a closing quote\nFile: %s, line: %ld\n", 2},
      {"(a,b)[open\n", 0, "\nUnexpected end of file in a tree\nExpecting ']' to close the comment\nFile: %s, line: %ld\n",
       1},
      {"(a,());", 0, "\nUnexpected ')' in a tree\nExpecting a label or '('\nFile: %s, line: %ld\n", 1},
      {"#NEXUS\nbegin trees;\ntree one = (a,b);\ntree two (a,b);\nend;", 1,
       "\nUnexpected '(' in a tree\nExpecting '=' after the tree's name\nFile: %s, line: %ld\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadText(c.text), 0);
    EXPECT_EQ(numTrees, c.trees);
    // The whole list is compared, so a second message about the same fault would fail the test
    // too.
    EXPECT_EQ(Errors(), std::vector<std::string>{Format(c.message, path.c_str(), c.line)});
    ExpectStoreConsistent();
    DestroyBioGeo();
    // Messages pile up from read to read; left in place, they would end up in the next case's
    // list.
    HeadlessClearErrors();
  }
}

TEST_F(NewickTest, ANexusFileWithoutTreesSaysSo) {
  // The read succeeds and the lack of trees is told in the report, not as an error.
  ASSERT_EQ(ReadText("#NEXUS\nbegin taxa;\n taxlabels a b;\nend;\n"), 1);
  EXPECT_EQ(numTrees, 0);
  EXPECT_STREQ(GetTreeReadReport(), "\nNo tree in the file");
}

TEST_F(NewickTest, UnknownFormatNamesTheFormatsRead) {
  // A word at the start is not enough to make a text Newick, even though a label may stand before
  // the first '(' as in "80((a,b),c);".
  ASSERT_EQ(ReadText("species\tlat\tlon\n"), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{Format(
                          "\nFile %s format is unknown\nNEF reads data files in its own XML format, phyloXML, KML, "
                          "Newick and Nexus\n",
                          path.c_str())});
}

// NEF's own Nexus, both forms, reads back into the same tree: names and
// topology. (It writes branch lengths only for trees with dated tips, which
// are not ultrametric, so their ages do not come back.)
TEST_F(NewickTest, OwnNexusReadsBack) {
  // Holds what writing could damage: a blank and a quote inside labels, a node with three children
  // and nested pairs.
  const char* text = "(('Aus bus',b,'it''s'),(c,(d,e)));";
  ASSERT_EQ(ReadText(text), 1);
  // Taken once, before anything is written, so both forms are measured against the tree as first
  // read.
  const std::vector<std::string> before = StoreSummary();
  for (int mode : {1, 5}) {
    SCOPED_TRACE(mode);
    // The empty file just provides a path for the writer to fill.
    TempFile out("");
    ASSERT_TRUE(WriteNewickFile(out.path.c_str(), TreeAt(0), mode));
    // With the original gone, the summary below can come from the written file alone.
    DestroyBioGeo();
    ASSERT_EQ(Read(out.path), 1) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_EQ(StoreSummary(), before);
    EXPECT_STREQ(TreeAt(0)->name, "Newick tree 1");
    DestroyBioGeo();
    // The store now holds nothing, and the next mode needs the original tree back as TreeAt(0).
    ASSERT_EQ(ReadText(text), 1);
  }
}

}  // namespace
