// KML documents: the data, reconstructions and value grids against golden
// files, the choices of styles, the data read back, and GDAL's reading.
#include "output/export_fixture.h"
#include "output/out.h"

namespace {

using namespace exportfix;
using gridfix::AddInSquare;

// Writes the store to KML through the exporters and checks the text three ways: against golden
// files, by counting which styles the placemarks refer to, and through outside readers (ogrinfo,
// xmllint). A test first fills the store, from a data file or a small built tree, and lays the
// grid if its exporter needs cells. Many then alter the reconstruction in place, through flags or
// filled bits, between one export and the next. Those edits add up within a test, so the order of
// the exports matters. StyleCounts and LayerNames reduce a file to one short string to compare.
class KMLExport : public ExportTest {
 protected:
  // Placemarks of each style in a written file, e.g. "setAStyle:3 setBStyle:2".
  std::string StyleCounts(const char* file) {
    // The result follows the order of this list, not of the file, and a style without placemarks
    // is left out instead of shown as 0. Expected strings must do the same.
    std::string text = Contents(Path(file)), out;
    for (const char* style : {"overlapStyle", "setAStyle", "setBStyle", "removStyle"}) {
      // The whole element is searched for, so the definitions of the styles at the head of the
      // document are not counted.
      std::string use = std::string("<styleUrl>#") + style + "</styleUrl>";
      int n = 0;
      for (size_t at = 0; (at = text.find(use, at)) != std::string::npos; at += use.size()) n++;
      if (n) out += (out.empty() ? "" : " ") + std::string(style) + ":" + std::to_string(n);
    }
    return out;
  }
  // The live reconstruction state, not a copy: what a test changes through it shows in the next
  // export.
  static Recons* RecOf(GNode* gnode) { return NodeOf(gnode)->rec; }
};

// The description is taken before the store is emptied, so the last comparison sets the original
// data against what came from the written file alone.
TEST_F(KMLExport, DataFileMatchesItsGoldenFileAndIsReadBackByUsAndByGDAL) {
  ASSERT_TRUE(Read("output/lizards.xml"));
  const std::string before = DescribeStore(DESCRIBE_RECORDS);
  WriteKMLFile(Path("data.kml").c_str());
  ExpectGolden("data.kml", "lizards-data.kml");
  EXPECT_EQ(CountFeatures(Path("data.kml")), numGeoRefs);
  DestroyBioGeo();
  Progress progress{};
  progress.running = 1;
  ASSERT_EQ(ReadFile(Path("data.kml").c_str(), &progress), 1);
  EXPECT_EQ(before, DescribeStore(DESCRIBE_RECORDS));
}

TEST_F(KMLExport, ReconstructionOfAVicariantNodeInBothFormsMatchesItsGoldenFiles) {
  ASSERT_TRUE(ReadWithGrid("output/lizards.xml"));
  GNode* root = TreeAt(0)->root;
  // Without this flag the root would give a single distribution in overlapStyle, and the counts of
  // sisters A and B below would mean nothing.
  ASSERT_TRUE(RecOf(root)->flags & REC_VICARIANCE);
  // The third argument chooses records as points (1) or grid cells (0); the fourth asks for
  // removed records too.
  WriteKMLRecons(Path("points.kml").c_str(), root, 1, 0);
  ExpectGolden("points.kml", "lizards-recons-points.kml");
  // Sister A has Alpha's two records and Beta's one, sister B has Draco's two. The barrier uses
  // none of the four styles, which is why GDAL counts 6 features and this only 5.
  EXPECT_EQ("setAStyle:3 setBStyle:2", StyleCounts("points.kml"));
  WriteKMLRecons(Path("cells.kml").c_str(), root, 0, 0);
  ExpectGolden("cells.kml", "lizards-recons-cells.kml");
  EXPECT_EQ("setAStyle:3 setBStyle:2", StyleCounts("cells.kml"));
  // The five records or cells and the barrier's lines.
  EXPECT_EQ(CountFeatures(Path("points.kml")), 6);
  EXPECT_EQ(CountFeatures(Path("cells.kml")), 6);
}

// The layers GDAL lists, by name, in order.
std::string LayerNames(const std::string& path) {
  std::string out, names;
  // The path goes to the shell unquoted. A failure comes back as text, so that it shows in the
  // comparison that fails.
  if (RunCommand("ogrinfo -ro -q " + path, out) != 0) return "ogrinfo failed";
  // ogrinfo prints a line such as "1: Root clade" for a layer; the name runs from after ": " to
  // the end of the line. A name that itself held ": " would be taken twice.
  for (size_t at = 0; (at = out.find(": ", at)) != std::string::npos; at += 2) {
    size_t end = out.find('\n', at);
    names += (names.empty() ? "" : "|") + out.substr(at + 2, end - at - 2);
  }
  return names;
}

TEST_F(KMLExport, LayersAreNamedAfterWhatTheyHold) {
  ASSERT_TRUE(ReadWithGrid("output/lizards.xml"));
  Tree* tree = TreeAt(0);
  // Alpha's second record outside the left sister: a layer of removed records.
  BitField* filled = RecOf(NodeAt(tree, 1))->filled;
  // With the bits cleared and only the cells of Alpha's first record and Beta's record set again,
  // Alpha's second record falls outside.
  ResetBitField(filled);
  PutBitOn(filled, static_cast<GeoRef*>(NodeOf(NodeNamed(tree, "Anolis alpha"))->term->firstGeo->data)->cell);
  PutBitOn(filled, static_cast<GeoRef*>(NodeOf(NodeNamed(tree, "Anolis beta"))->term->firstGeo->data)->cell);
  WriteKMLRecons(Path("points.kml").c_str(), tree->root, 1, 1);
  EXPECT_EQ(LayerNames(Path("points.kml")),
            "Root clade|node 2, sister A|node 2, sister A, removed|Draco volans, sister B|Root clade, barrier");
  WriteKMLRecons(Path("cells.kml").c_str(), tree->root, 0, 0);
  EXPECT_EQ(LayerNames(Path("cells.kml")),
            "Root clade|node 2, sister A, cells|Draco volans, sister B, cells|Root clade, barrier");
  WriteCellsGeoJSON(Path("cells.geojson").c_str());
  EXPECT_EQ(LayerNames(Path("cells.geojson")), "cells (Polygon)");
}

TEST_F(KMLExport, StylesFollowTheDistributionsOfTheReconstruction) {
  ASSERT_TRUE(ReadWithGrid("output/lizards.xml"));
  Tree* tree = TreeAt(0);
  GNode* inner = NodeAt(tree, 1);
  GNode* alpha = NodeNamed(tree, "Anolis alpha");
  GNode* draco = NodeNamed(tree, "Draco volans");
  // The cell index of Alpha's first record, used below to make the two sisters overlap.
  int shared = static_cast<GeoRef*>(NodeOf(alpha)->term->firstGeo->data)->cell;

  // Alpha's second record outside the left sister's distribution: left out
  // unless removed records are asked for; its first record's cell shared
  // with the right sister.
  BitField* filled = RecOf(inner)->filled;
  ResetBitField(filled);
  PutBitOn(filled, shared);
  PutBitOn(filled, static_cast<GeoRef*>(NodeOf(NodeNamed(tree, "Anolis beta"))->term->firstGeo->data)->cell);
  // Draco keeps the cells it had; the added one belongs to both sisters from here on.
  PutBitOn(RecOf(draco)->filled, shared);
  WriteKMLRecons(Path("a.kml").c_str(), tree->root, 1, 0);
  // Alpha's first record is the overlap, Beta's is sister A and Draco's two are sister B. Alpha's
  // second is missing, so 4 of the 5 records are written.
  EXPECT_EQ("overlapStyle:1 setAStyle:1 setBStyle:2", StyleCounts("a.kml"));
  WriteKMLRecons(Path("b.kml").c_str(), tree->root, 1, 1);
  EXPECT_EQ("overlapStyle:1 setAStyle:1 setBStyle:2 removStyle:1", StyleCounts("b.kml"));
  // Removed records are asked for here as well, but the form with cells gives no removStyle
  // placemark.
  WriteKMLRecons(Path("c.kml").c_str(), tree->root, 0, 1);
  // Cells: the shared one appears on both sides.
  EXPECT_EQ("overlapStyle:2 setAStyle:1 setBStyle:2", StyleCounts("c.kml"));

  // A removed descendant is left out with its records.
  SetFlags(NodeNamed(tree, "Anolis beta"), REC_REMOVED | RecOf(NodeNamed(tree, "Anolis beta"))->flags);
  WriteKMLRecons(Path("d.kml").c_str(), tree->root, 1, 1);
  // Beta was the one setAStyle placemark, so that style disappears. The count of removStyle stays
  // 1, Alpha's second record: Beta's own is not written as a removed one.
  EXPECT_EQ("overlapStyle:1 setBStyle:2 removStyle:1", StyleCounts("d.kml"));

  // A node that is not vicariant: one folder, every placemark overlapStyle.
  WriteKMLRecons(Path("e.kml").c_str(), alpha, 1, 0);
  // Both of Alpha's records appear, even the one outside its parent's distribution, since only the
  // exported node's own distribution counts here.
  EXPECT_EQ("overlapStyle:2", StyleCounts("e.kml"));
  EXPECT_EQ(Contents(Path("e.kml")).find("Vicariant distribution"), std::string::npos);
}

TEST_F(KMLExport, TreeDocumentNumbersItsVicariantNodesAndWithoutAnyHoldsOnlyTheStyles) {
  ASSERT_TRUE(ReadWithGrid("output/lizards.xml"));
  Tree* tree = TreeAt(0);
  WriteKMLTree(Path("tree.kml").c_str(), tree, 0, 0);
  std::string text = Contents(Path("tree.kml"));
  EXPECT_NE(text.find("<p>Vicariant distribution 1</p>"), std::string::npos);
  EXPECT_NE(text.find("<p>Vicariant distribution 2</p>"), std::string::npos);
  // The missing third number shows that the numbering stops at two vicariances. The root accounts
  // for 6 of the 10 features below, as in its own document, and the other node for 4.
  EXPECT_EQ(text.find("<p>Vicariant distribution 3</p>"), std::string::npos);
  // Each vicariance's records and its barrier.
  EXPECT_EQ(CountFeatures(Path("tree.kml")), 10);

  for (guint i = 0; i < tree->nodes->len; i++) RecOf(NodeAt(tree, static_cast<int>(i)))->flags = 0;
  WriteKMLTree(Path("none.kml").c_str(), tree, 0, 0);
  // A terminal's export serves as the source of the expected head and styles.
  WriteKMLRecons(Path("styles.kml").c_str(), NodeNamed(tree, "Anolis alpha"), 0, 0);
  std::string styles = Contents(Path("styles.kml"));
  std::string none = Contents(Path("none.kml"));
  // Same head and styles, then straight to the end of the document.
  size_t stylesEnd = styles.rfind("</Style>") + 8;
  // The document carries its file's name, so that name is swapped before comparing. The position
  // found in the full text also holds in the part cut off, as both start at 0.
  EXPECT_EQ(styles.substr(0, stylesEnd).replace(styles.find("styles.kml"), 10, "none.kml") +
                "\n\n</Document>\n</kml>\n",
            none);
}

TEST_F(KMLExport, RichnessCellsCarryTheirValueStylesAndMatchTheGoldenColourTable) {
  RichnessGrid();
  WriteRichKMLFile(Path("rich.kml").c_str());
  ExpectGolden("rich.kml", "richness.kml");
  std::string text = Contents(Path("rich.kml"));
  // KML writes a colour as alpha, blue, green, red: 99fa0000 is a translucent blue for the lowest
  // value, followed by green at 51 and red at 100.
  EXPECT_NE(text.find("<Style id=\"val1\">\n\t<PolyStyle>\n\t\t<color>99fa0000</color>"), std::string::npos);
  EXPECT_NE(text.find("<Style id=\"val51\">\n\t<PolyStyle>\n\t\t<color>9900fa00</color>"), std::string::npos);
  EXPECT_NE(text.find("<Style id=\"val100\">\n\t<PolyStyle>\n\t\t<color>990000f5</color>"),
            std::string::npos);
  // Three squares hold records; square (1,0) has no cell and so no placemark.
  EXPECT_EQ(CountFeatures(Path("rich.kml")), 3);
  WritePDKMLFile(Path("pd.kml").c_str());
  // Square (0,0) holds all four terminals, which the tree joins by six branches: four to the
  // terminals and two to the inner nodes.
  EXPECT_NE(Contents(Path("pd.kml")).find("<p>PD = 6 (scaled = 1.000)</p>"), std::string::npos);
  EXPECT_EQ(CountFeatures(Path("pd.kml")), 3);
}

// The percentage is cut, not rounded: 3 of 7 is 42.86 and gives 42. 1 of 101 would be cut to 0 and
// is raised to 1, and a maximum of 0 also gives 1.
TEST_F(KMLExport, ValueStyleOfACellIsItsPercentOfTheMaximumButAtLeastTheLowestColour) {
  struct Case {
    int value, maximum, style;
  } cases[] = {{4, 4, 100}, {2, 4, 50}, {1, 4, 25}, {1, 101, 1}, {1, 250, 1}, {0, 0, 1}, {3, 7, 42}};
  for (const Case& c : cases)
    EXPECT_EQ(c.style, ValueStyleIndex(c.value, c.maximum)) << c.value << "/" << c.maximum;
}

TEST_F(KMLExport, EveryDiversityZeroWritesEachCellInTheLowestColourWithoutDividing) {
  // Single-terminal trees have no branch to measure.
  Tree* tree = gridfix::BuildTree("a");
  AddInSquare(tree, "a", 0, 0);
  CreateGrid();
  WritePDKMLFile(Path("pd.kml").c_str());
  std::string text = Contents(Path("pd.kml"));
  // Value and style are matched as one piece of text, which proves that they belong to the same
  // placemark.
  EXPECT_NE(text.find("<p>PD = 0 (scaled = 0.000)</p>]]></description>\n\t\t<styleUrl>#val1</styleUrl>"),
            std::string::npos)
      << text.substr(text.size() - 600);
}

TEST_F(KMLExport, ACellAcrossTheAntimeridianKeepsItsWestEdgeAndWrapsItsEastEdge) {
  // Counted from 0, longitudes 179.5 and -179.5 (that is, 180.5) both fall in column 25 of
  // 7-degree cells, from 175 to 182, and 182 is written as -178. Counted from -180 they would lie
  // at opposite ends of the grid.
  worldStart = 0.0;
  actualGridSize = 7.0;
  Tree* tree = gridfix::BuildTree("(a,b)");
  gridfix::AddRecord(tree, "a", 179.5, 10.5);
  gridfix::AddRecord(tree, "b", -179.5, 10.5);
  CreateGrid();
  ASSERT_EQ(numCells, 1);
  WriteRichKMLFile(Path("rich.kml").c_str());
  ExpectGolden("rich.kml", "antimeridian.kml");
  // GDAL takes the ring as written: a band from -178 to 175, the long way round.
  std::string out;
  ASSERT_EQ(RunCommand("ogrinfo -ro -al " + Path("rich.kml"), out), 0) << out;
  EXPECT_NE(out.find("POLYGON ((175 13,-178 13,-178 6,175 6,175 13))"), std::string::npos) << out;
  worldStart = -180.0;
}

TEST_F(KMLExport, NamesWithAmpersandsAndBracketsLeaveTheFileWellFormed) {
  ASSERT_TRUE(ReadWithGrid("output/lizards.xml"));
  Tree* tree = TreeAt(0);
  GNode* alpha = NodeNamed(tree, "Anolis alpha");
  // The node owns its name, so the old one is freed and the new one allocated with GLib.
  g_free(NodeOf(alpha)->name);
  NodeOf(alpha)->name = g_strdup("Anolis <alpha> & kin");
  // Record names point into the terminal's synonyms.
  static_cast<GeoRef*>(NodeOf(alpha)->term->firstGeo->data)->name =
      AddSynonim(NodeOf(alpha)->term, "Anolis <alpha> & kin");
  // The ampersand in the file name tests the document's name too, since that is taken from the
  // file.
  WriteKMLFile(Path("a&b.kml").c_str());
  WriteKMLRecons(Path("r.kml").c_str(), tree->root, 1, 1);
  std::string out;
  EXPECT_EQ(RunCommand("xmllint --noout '" + Path("a&b.kml") + "' " + Path("r.kml"), out), 0) << out;
  // CountFeatures hands its path to a shell, so the quotes are part of the argument; a bare &
  // would split the command.
  EXPECT_EQ(CountFeatures("'" + Path("a&b.kml") + "'"), numGeoRefs);
  EXPECT_NE(Contents(Path("a&b.kml")).find("<name>Anolis &lt;alpha&gt; &amp; kin</name>"), std::string::npos);
}

// Record fields go into a CDATA section as stored: one holding "]]>" must
// not end the section early.
TEST_F(KMLExport, RecordFieldsHoldingTheEndOfCDATAKeepTheFileWellFormed) {
  ASSERT_TRUE(ReadWithGrid("output/lizards.xml"));
  // The head of geoRefs must also be the first placemark written, because the query below reads
  // placemark 1.
  GeoRef* record = static_cast<GeoRef*>(geoRefs->data);
  g_free(record->collector);
  record->collector = g_strdup("Smith]]><b>Jones</b>");
  g_free(record->url);
  record->url = g_strdup("http://x/]]>");
  WriteKMLFile(Path("data.kml").c_str());
  std::string out;
  EXPECT_EQ(RunCommand("xmllint --noout " + Path("data.kml"), out), 0) << out;
  EXPECT_EQ(CountFeatures(Path("data.kml")), numGeoRefs);
  // The client joins the sections into the field as stored.
  const std::string description =
      "string(//*[local-name()=\"Placemark\"][1]/*[local-name()=\"description\"])";
  ASSERT_EQ(RunCommand("xmllint --xpath '" + description + "' " + Path("data.kml"), out), 0) << out;
  // The description is HTML inside CDATA, so the field's own tags come back unescaped. The address
  // appears twice, as the link's target and as its text, and both must survive.
  EXPECT_NE(out.find("Collector: Smith]]><b>Jones</b><br />"), std::string::npos) << out;
  EXPECT_NE(out.find("<a href=\"http://x/]]>\">http://x/]]></a>"), std::string::npos) << out;
}

}  // namespace
