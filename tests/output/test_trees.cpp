// Tree exports: the Newick forms byte for byte, the XML forms against golden
// files and read back, and every form through the clients that read it.
#include "output/export_fixture.h"
#include "output/out.h"

namespace {

using namespace exportfix;

class TreeExport : public ExportTest {
 protected:
  // ((A,B),C) named "unnamed tree 0", as the reader names a tree without name.
  Tree* SmallTree() {
    Tree* tree = gridfix::BuildTree("((A,B),C)");
    // The tree owns its name, so the one BuildTree gave is freed before a new copy takes its
    // place.
    g_free(tree->name);
    tree->name = g_strdup("unnamed tree 0");
    return tree;
  }
  // A null name leaves the node unnamed, which is how the tests below ask for a made label.
  static void Rename(GNode* gnode, const char* name) {
    g_free(NodeOf(gnode)->name);
    NodeOf(gnode)->name = name ? g_strdup(name) : nullptr;
  }
};

// Mode 1 writes a translate table and numbers the terminals from 1, mode 5 puts the names straight
// into the tree, and mode 2 writes TNT, which numbers from 0. TNT's "1 3" announces one character
// for three terminals, each scored "?".
TEST_F(TreeExport, NewickFormsOfASmallTree) {
  Tree* tree = SmallTree();
  struct Case {
    int mode;
    const char* text;
  } cases[] = {
      {1,
       "#NEXUS\n\n[ unnamed tree 0 ]\nbegin trees;\ntranslate\n\t1\tA,\n\t2\tB,\n\t3\tC;"
       "\n\n\ttree 'unnamed tree 0' = ((1,2),3);\nend;\n"},
      {5, "#NEXUS\n\n[ unnamed tree 0 ]\nbegin trees;\n\n\ttree 'unnamed tree 0' = ((A,B),C);\nend;\n"},
      {2,
       "xread\n' unnamed tree 0 '1 3\nA          ?\nB          ?\nC          ?;\n\ntread\n(( 0 1) "
       "2);\np/;\n"},
  };
  for (const Case& c : cases) {
    // All modes write to the same path, so each file must fully replace the one before it.
    ASSERT_TRUE(WriteNewickFile(Path("tree").c_str(), tree, c.mode));
    EXPECT_EQ(c.text, Contents(Path("tree"))) << "mode " << c.mode;
  }
}

TEST_F(TreeExport, UnnamedTerminalsAndTreesGetMadeLabels) {
  Tree* tree = SmallTree();
  g_free(tree->name);
  tree->name = nullptr;
  // A terminal without a name is labelled by its id. Ids run from the root down, root 0, inner
  // node 1, A 2, B 3, C 4, so B becomes node_3 in all three forms.
  Rename(NodeNamed(tree, "B"), nullptr);  // id 3
  WriteNewickFile(Path("t.nex").c_str(), tree, 1);
  // Without a tree name the comment line is left out, and the made label unnamedtree needs no
  // quotes.
  EXPECT_EQ(
      "#NEXUS\n\nbegin trees;\ntranslate\n\t1\tA,\n\t2\tnode_3,\n\t3\tC;\n\n\ttree unnamedtree = "
      "((1,2),3);\nend;\n",
      Contents(Path("t.nex")));
  WriteNewickFile(Path("t5.nex").c_str(), tree, 5);
  EXPECT_NE(Contents(Path("t5.nex")).find("= ((A,node_3),C);"), std::string::npos);
  WriteNewickFile(Path("t.tnt").c_str(), tree, 2);
  EXPECT_EQ("xread1 3\nA          ?\nnode_3          ?\nC          ?;\n\ntread\n(( 0 1) 2);\np/;\n",
            Contents(Path("t.tnt")));
  // A null tree is refused before the file is opened, so no empty file stays behind.
  EXPECT_FALSE(WriteNewickFile(Path("none.nex").c_str(), nullptr, 1));
  EXPECT_FALSE(g_file_test(Path("none.nex").c_str(), G_FILE_TEST_EXISTS));
}

// A length is the parent's age minus the child's, written only where both are known. With 30, 20
// and 5 the branches are 20 - 5 = 15 for A, 20 - 0 = 20 for B, 30 - 20 = 10 for the inner node and
// 30 - 0 = 30 for C.
TEST_F(TreeExport, BranchLengthsOnlyInDatedTreesAndBetweenKnownAges) {
  Tree* tree = SmallTree();
  GNode* inner = NodeAt(tree, 1);
  struct Case {
    int root, inner, a;
    const char* tree;
  } cases[] = {
      {30, 20, 0, "= ((A,B),C);"},  // terminals of the present: no lengths
      {30, 20, 5, "= ((A:15,B:20):10,C:30);"},
      {30, kUnknownAge, 5, "= ((A,B),C:30);"},  // an undated node has no branch above or below
  };
  // The same tree serves every case and ages stay set, so each round assigns all three of them. B
  // and C keep the age 0 they were built with.
  for (const Case& c : cases) {
    NodeOf(tree->root)->age = c.root;
    NodeOf(inner)->age = c.inner;
    NodeOf(NodeNamed(tree, "A"))->age = c.a;
    WriteNewickFile(Path("t.nex").c_str(), tree, 5);
    // Searching from the equals sign to the semicolon covers the whole tree, so an unexpected
    // length anywhere in it fails the check.
    EXPECT_NE(Contents(Path("t.nex")).find(c.tree), std::string::npos) << Contents(Path("t.nex"));
  }
}

TEST_F(TreeExport, DendroPyReadsBothNexusFormsWithTheSameTopologyAndLabels) {
  Tree* tree = SmallTree();
  // The apostrophe, the parentheses and the comma all have a meaning in Newick, so these names
  // survive only if they are quoted.
  Rename(NodeNamed(tree, "A"), "Anolis o'brieni");
  Rename(NodeNamed(tree, "B"), "Draco (volans), 1758");
  Rename(NodeNamed(tree, "C"), nullptr);
  NodeOf(tree->root)->age = 30;
  NodeOf(NodeAt(tree, 1))->age = 20;
  NodeOf(NodeAt(tree, 2))->age = 4;  // lengths in the file too
  // The script prints the tree's label and its nested terminal labels without lengths, one line
  // for each file. Underscores are preserved because NEXUS otherwise reads the bare label node_4
  // as "node 4".
  const char* script =
      "import sys, dendropy\n"
      "for path in sys.argv[1:]:\n"
      "  t = dendropy.TreeList.get(path=path, schema='nexus', preserve_underscores=True)[0]\n"
      "  def show(n):\n"
      "    if n.is_leaf(): return n.taxon.label\n"
      "    return '(' + ','.join(show(c) for c in n.child_node_iter()) + ')'\n"
      "  print(t.label + ' = ' + show(t.seed_node))\n";
  WriteNewickFile(Path("translate.nex").c_str(), tree, 1);
  WriteNewickFile(Path("names.nex").c_str(), tree, 5);
  std::string out;
  ASSERT_EQ(RunPython(script, Path("translate.nex") + " " + Path("names.nex"), out), 0) << out;
  const std::string expected = "unnamed tree 0 = ((Anolis o'brieni,Draco (volans), 1758),node_4)\n";
  // The same line twice: the numbered form and the named form must read as one and the same tree.
  EXPECT_EQ(expected + expected, out);
}

// The tree's name goes into a comment of the Nexus files and the title of the
// TNT file; brackets and quotes in it must not end them early.
TEST_F(TreeExport, TreeNamesWithBracketsAndQuotesKeepTheirCommentAndTitle) {
  Tree* tree = SmallTree();
  g_free(tree->name);
  tree->name = g_strdup("O'Brien's [best] tree]");
  WriteNewickFile(Path("translate.nex").c_str(), tree, 1);
  WriteNewickFile(Path("names.nex").c_str(), tree, 5);
  WriteNewickFile(Path("tree.tnt").c_str(), tree, 2);
  // DendroPy takes the label from the quoted name in the tree statement, where brackets are plain
  // text, so the name must come back unchanged, even though the comment above it is altered.
  const char* script =
      "import sys, dendropy\n"
      "for path in sys.argv[1:]:\n"
      "  t = dendropy.TreeList.get(path=path, schema='nexus')[0]\n"
      "  print(t.label + ' ' + t.as_string(schema='newick', suppress_rooting=True).strip())\n";
  std::string out;
  ASSERT_EQ(RunPython(script, Path("translate.nex") + " " + Path("names.nex"), out), 0) << out;
  const std::string expected = "O'Brien's [best] tree] ((A,B),C);\n";
  EXPECT_EQ(expected + expected, out);
  // The comment swaps brackets for parentheses and keeps the apostrophe, while the TNT title does
  // the reverse. The cut at 40 characters ends just after "begin".
  EXPECT_EQ(Contents(Path("names.nex")).substr(0, 40), "#NEXUS\n\n[ O'Brien's (best) tree) ]\nbegin");
  EXPECT_EQ(Contents(Path("tree.tnt")).substr(0, 36), "xread\n' O_Brien_s [best] tree] '1 3\n");
}

// TNT reads a terminal's name up to a blank and knows no quoting: a ";"
// would end the data block, a "[" open a comment, a quote start a title.
TEST_F(TreeExport, TntTerminalNamesCannotEndTheDataBlock) {
  Tree* tree = SmallTree();
  Rename(NodeNamed(tree, "A"), "Anolis; sp.");
  Rename(NodeNamed(tree, "B"), "Draco [cf.] \"volans\"");
  Rename(NodeNamed(tree, "C"), "O'Brien's");
  ASSERT_TRUE(WriteNewickFile(Path("names.tnt").c_str(), tree, 2));
  // Every offending character gives one underscore and runs are not merged: the semicolon and
  // blank of "Anolis; sp." make two, the bracket, blank and quote after "cf." make three.
  EXPECT_EQ(
      "xread\n' unnamed tree 0 '1 3\nAnolis__sp.          ?\nDraco__cf.___volans_          ?\n"
      "O_Brien_s          ?;\n\ntread\n(( 0 1) 2);\np/;\n",
      Contents(Path("names.tnt")));
}

TEST_F(TreeExport, CladogramAndPhyloXMLFilesOfAllTreesMatchTheirGoldenFiles) {
  ASSERT_TRUE(Read("output/lizards.xml"));
  WriteCladoFile(Path("clado.xml").c_str());
  ExpectGolden("clado.xml", "lizards-clado.xml");
  WritePhyFile(Path("phylo.xml").c_str());
  ExpectGolden("phylo.xml", "lizards-phylo.xml");
  WritePhyFileWithRecords(Path("records.xml").c_str());
  ExpectGolden("records.xml", "lizards-phylo-records.xml");
  // The single-tree writers get the second tree only, so the name "Anolis (morphology)" must not
  // appear in the cladogram.
  WriteCladoTree(Path("one-clado.xml").c_str(), TreeAt(1));
  WritePhyTree(Path("one-phylo.xml").c_str(), TreeAt(1));
  std::string clado = Contents(Path("one-clado.xml")), phylo = Contents(Path("one-phylo.xml"));
  EXPECT_EQ(clado.find("Anolis (morphology)"), std::string::npos);
  EXPECT_NE(clado.find("<name>unnamed tree 1</name>"), std::string::npos);
  EXPECT_NE(phylo.find("<phyloxml xmlns=\"http://www.phyloxml.org\">\n<phylogeny "
                       "rooted=\"true\">\n\t<name>unnamed tree 1"),
            std::string::npos);
}

// The mask of each case says what its format can carry. The first two forms hold no records, so
// only the third compares them.
TEST_F(TreeExport, OurReaderReadsTheXMLFormsBackIntoTheSameStore) {
  struct Case {
    const char* file;
    gboolean (*write)(const gchar*);
    int what;
  } cases[] = {
      {"clado.xml", WriteCladoFile, DESCRIBE_AGES | DESCRIBE_TREE_NAMES},
      {"phylo.xml", WritePhyFile, DESCRIBE_AGES | DESCRIBE_TREE_NAMES},
      {"records.xml", WritePhyFileWithRecords, DESCRIBE_RECORDS | DESCRIBE_AGES | DESCRIBE_TREE_NAMES}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Read("output/lizards.xml"));
    std::string before = DescribeStore(c.what);
    // The count is global and cleared with the store, so it is kept before the store is emptied.
    int records = numGeoRefs;
    c.write(Path(c.file).c_str());
    Progress progress{};
    progress.running = 1;
    // Emptying the store before the read ensures that the later description comes from the file
    // alone and not from what was there before.
    DestroyBioGeo();
    ASSERT_EQ(ReadFile(Path(c.file).c_str(), &progress), 1) << c.file;
    EXPECT_EQ(before, DescribeStore(c.what)) << c.file;
    // The "&" binds tighter than "?:", so this expects the old count where records are compared,
    // and 0 for the forms without them.
    EXPECT_EQ(c.what & DESCRIBE_RECORDS ? records : 0, numGeoRefs) << c.file;
    DestroyBioGeo();
  }
}

TEST_F(TreeExport, BiopythonReadsOurPhyloXMLWithTheSameCladesNamesAgesAndPoints) {
  ASSERT_TRUE(Read("output/lizards.xml"));
  // Names as users type them in the desktop program.
  Rename(NodeNamed(TreeAt(0), "Anolis beta"), "Anolis <beta> & kin");
  g_free(TreeAt(0)->name);
  TreeAt(0)->name = g_strdup("Lizards & kin");
  WritePhyFileWithRecords(Path("records.xml").c_str());
  WritePhyFile(Path("phylo.xml").c_str());
  std::string out;
  // This checks only that the XML is well formed; the meaning is checked by Biopython below.
  ASSERT_EQ(RunCommand("xmllint --noout " + Path("records.xml") + " " + Path("phylo.xml"), out), 0) << out;
  // A clade without a date prints "-" as its age, so an undated node stays apart from one of age
  // 0. Points print as latitude, longitude and datum, the reverse of the order in the record
  // descriptions.
  const char* script =
      "import sys\n"
      "from Bio import Phylo\n"
      "for path in sys.argv[1:]:\n"
      "  for t in Phylo.parse(path, 'phyloxml'):\n"
      "    clades = list(t.find_clades())\n"
      "    print(t.name, len(clades))\n"
      "    for c in clades:\n"
      "      age = int(c.date.minimum) if c.date is not None else '-'\n"
      "      points = [(float(p.lat), float(p.long), p.geodetic_datum) for d in c.distributions for p in "
      "d.points]\n"
      "      print(' ', c.name, age, points)\n";
  ASSERT_EQ(RunPython(script, Path("phylo.xml") + " " + Path("records.xml"), out), 0) << out;
  const std::string bare =
      "Lizards & kin 5\n"
      "  Root clade 20 []\n"
      "  None 10 []\n"
      "  Anolis alpha - []\n"
      "  Anolis <beta> & kin - []\n"
      "  Draco volans - []\n"
      "unnamed tree 1 5\n"
      "  None - []\n"
      "  None - []\n"
      "  Anolis alpha - []\n"
      "  None - []\n"
      "  Draco volans - []\n";
  std::string withPoints = bare;
  // Only the first match is replaced, which is the clade of the first tree. The second tree's
  // terminals of the same names keep their empty lists, as they have no records. The text must be
  // present: a failed find would make replace throw.
  auto replace = [&withPoints](const std::string& from, const std::string& to) {
    withPoints.replace(withPoints.find(from), from.size(), to);
  };
  replace("Anolis alpha - []", "Anolis alpha - [(69.5, -169.5, 'WGS84'), (69.5, -168.5, 'WGS84')]");
  replace("kin - []", "kin - [(69.5, -166.5, 'WGS84')]");
  replace("Draco volans - []", "Draco volans - [(67.5, -169.5, 'WGS84'), (67.5, -166.5, 'WGS84')]");
  // The files are given to the script in this order, first the one without points and then the one
  // with them.
  EXPECT_EQ(bare + withPoints, out);
}

}  // namespace
