// The pixel layout of a tree in each layout mode, and the SVG picture drawn
// from it in its three modes, rendered by rsvg-convert.
#include <vector>

#include "output/export_fixture.h"
#include "output/layout.h"
#include "output/out.h"

namespace {

using namespace exportfix;

class TreeLayoutTest : public ExportTest {
 protected:
  // Pre-order: root, n1, A, B, n2, C, n3, D, E.
  Tree* FiveTerminals() { return gridfix::BuildTree("((A,B),(C,(D,E)))"); }
  static std::string Xs(Tree* tree) {
    std::string out;
    for (guint i = 0; i < tree->nodes->len; i++)
      out += (i ? " " : "") + std::to_string(NodeOf(NodeAt(tree, static_cast<int>(i)))->screenX);
    return out;
  }
  static std::string Ys(Tree* tree) {
    std::string out;
    for (guint i = 0; i < tree->nodes->len; i++) {
      Node* node = NodeOf(NodeAt(tree, static_cast<int>(i)));
      out += (i ? " " : "") + std::to_string(node->screenY);
      if (NodeAt(tree, static_cast<int>(i))->children)
        out += "(" + std::to_string(node->screenFirstY) + "-" + std::to_string(node->screenLastY) + ")";
    }
    return out;
  }
};

TEST_F(TreeLayoutTest, EachModePlacesTheNodesByItsColumns) {
  Tree* tree = FiveTerminals();
  struct Case {
    guint16 mode;
    const char* xs;
  } cases[] = {
      {LAYOUT_ALIGN | LAYOUT_TO_TERM, "5 175 260 260 90 260 175 260 260"},
      {LAYOUT_ALIGN, "5 175 260 260 90 260 175 260 260"},  // as if pulled to the terminals
      {LAYOUT_ALIGN | LAYOUT_TO_ROOT, "5 90 260 260 90 260 175 260 260"},
      {LAYOUT_RAGGED | LAYOUT_TO_ROOT, "5 90 175 175 90 175 175 260 260"},
      {LAYOUT_CHRONO, "5 175 260 260 90 260 175 260 260"},  // an undated tree: aligned
  };
  for (const Case& c : cases) {
    TreeLayout layout{400, 300, 50, c.mode, -1, -1};
    PutTreeOnScreen(tree, layout);
    EXPECT_EQ(c.xs, Xs(tree)) << "mode " << c.mode;
    // Terminal rows spread evenly from 10 to height - 10.
    EXPECT_EQ("115(45-185) 45(10-80) 10 80 185(150-255) 150 255(220-290) 220 290", Ys(tree));
    EXPECT_EQ(260, layout.maxTermX);
    EXPECT_EQ(290, layout.maxNodeY);
  }
}

TEST_F(TreeLayoutTest, ChronoPutsParentsTwoPixelsLeftOfTheirChildren) {
  Tree* tree = FiveTerminals();
  tree->age = 40;
  // Ages by pre-order: n1 undated, n3 as young as its terminals.
  const int ages[] = {40, kUnknownAge, 0, 0, 30, 0, 0, 0, 0};
  for (guint i = 0; i < tree->nodes->len; i++) {
    Node* node = NodeOf(NodeAt(tree, static_cast<int>(i)));
    node->age = ages[i];
    node->chronoPos = ages[i] == kUnknownAge ? tree->age : tree->age - ages[i];
  }
  TreeLayout layout{400, 300, 50, LAYOUT_CHRONO, 0, 0};
  PutTreeOnScreen(tree, layout);
  // xOff 5 + root height 4, scale (400 - 18 - 50) / 40.
  EXPECT_EQ("9 339 341 341 92 341 339 341 341", Xs(tree));
  EXPECT_EQ(341, layout.maxTermX);
}

TEST_F(TreeLayoutTest, ATreeOfOneTerminalSitsOnTheTopRow) {
  Tree* tree = gridfix::BuildTree("a");
  TreeLayout layout{400, 300, 50, LAYOUT_START, 0, 0};
  PutTreeOnScreen(tree, layout);
  EXPECT_EQ(10, NodeOf(tree->root)->screenY);
  EXPECT_EQ(5, NodeOf(tree->root)->screenX);
}

class SVGExport : public TreeLayoutTest {
 protected:
  // ((A,B),(C,(D,(E,F)))) laid out aligned in 400 x 300, with the marks of
  // each rule: the root a plain vicariance, n1 removed (its partial child
  // ignored), n2 with a partially removed child, n3 time-lagged, n4 removed
  // without vicariance, A removed, F unnamed and removed.
  Tree* MarkedTree() {
    Tree* tree = gridfix::BuildTree("((A,B),(C,(D,(E,F))))");
    g_free(tree->name);
    tree->name = g_strdup("Lizards & kin");
    recs.assign(tree->nodes->len, Recons{});
    for (guint i = 0; i < tree->nodes->len; i++) {
      Node* node = NodeOf(NodeAt(tree, static_cast<int>(i)));
      recs[i].node = node;
      node->rec = &recs[i];
      node->bremer = 100.0;
    }
    auto rec = [tree](const char* name) { return NodeOf(NodeNamed(tree, name))->rec; };
    // Pre-order: 0 root, 1 n1, 2 A, 3 B, 4 n2, 5 C, 6 n3, 7 D, 8 n4, 9 E, 10 F.
    recs[0].flags = REC_VICARIANCE;
    recs[1].flags = REC_VICARIANCE | REC_REMOVED;
    recs[1].partialChild = NodeOf(NodeAt(tree, 2));
    recs[4].flags = REC_VICARIANCE | REC_TIME_LAG;
    recs[4].partialChild = NodeOf(NodeAt(tree, 5));
    recs[6].flags = REC_VICARIANCE | REC_TIME_LAG;
    recs[8].flags = REC_REMOVED;
    rec("A")->flags = REC_REMOVED;
    rec("F")->flags = REC_REMOVED;
    g_free(NodeOf(NodeAt(tree, 10))->name);
    NodeOf(NodeAt(tree, 10))->name = nullptr;
    g_free(NodeOf(NodeAt(tree, 7))->name);
    NodeOf(NodeAt(tree, 7))->name = g_strdup("D--<x>");
    tree->bestScore = 2.0;
    tree->worstScore = 6.0;
    NodeOf(tree->root)->bremer = 3.5;
    NodeOf(NodeAt(tree, 4))->bremer = 6.0;
    tree->viewWidth = 400;
    tree->viewHeight = 300;
    TreeLayout layout{400, 300, 50, LAYOUT_START, 0, 0};
    PutTreeOnScreen(tree, layout);
    return tree;
  }
  void TearDown() override {
    for (Recons& r : recs) r.node->rec = nullptr;
    TreeLayoutTest::TearDown();
  }
  std::vector<Recons> recs;
};

TEST_F(SVGExport, MarksAndBremerValuesMatchTheirGoldenFiles) {
  Tree* tree = MarkedTree();
  WriteSVGFile(Path("marks.svg").c_str(), tree, 1);
  ExpectGolden("marks.svg", "marks.svg");
  WriteSVGFile(Path("bremer.svg").c_str(), tree, 3);
  ExpectGolden("bremer.svg", "bremer.svg");
  std::string text = Contents(Path("bremer.svg"));
  EXPECT_NE(text.find(">1.50</text>"), std::string::npos);        // 3.5 - best
  EXPECT_NE(text.find(">4.00</text>"), std::string::npos);        // equal to the worst
  EXPECT_NE(text.find(">?&gt; 4.00</text>"), std::string::npos);  // beyond the worst
}

TEST_F(SVGExport, BareTreeHasOnlyLinesNamesAndComments) {
  Tree* tree = MarkedTree();
  WriteSVGFile(Path("bare.svg").c_str(), tree, 0);
  std::string text = Contents(Path("bare.svg"));
  EXPECT_EQ(text.find("<rect"), std::string::npos);
  EXPECT_EQ(text.find("<circle"), std::string::npos);
  EXPECT_NE(text.find("<svg width=\"500\" height=\"300\" xmlns=\"http://www.w3.org/2000/svg\">"),
            std::string::npos);
  int texts = 0;
  for (size_t at = 0; (at = text.find("<text", at)) != std::string::npos; at++) texts++;
  EXPECT_EQ(5, texts);  // the named terminals
}

TEST_F(SVGExport, RsvgRendersEveryModeWithNamesThatNeedEscaping) {
  Tree* tree = MarkedTree();
  for (int mode : {0, 1, 3}) {
    std::string svg = Path(("t" + std::to_string(mode) + ".svg").c_str());
    WriteSVGFile(svg.c_str(), tree, mode);
    std::string out;
    EXPECT_EQ(RunCommand("xmllint --noout " + svg + " && rsvg-convert -o " + svg + ".png " + svg, out), 0)
        << mode << ": " << out;
    EXPECT_EQ(Contents(svg + ".png").substr(1, 3), "PNG");
  }
}

}  // namespace
