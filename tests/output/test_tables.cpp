// Record tables, name lists and grid summaries: golden files of the fixture,
// the scaling of the per-cell values, and GDAL's reading of the GIS forms.
#include <set>
#include <glib/gstdio.h>

#include "output/export_fixture.h"
#include "output/out.h"

namespace {

using namespace exportfix;
using gridfix::AddInSquare;

using TableExport = ExportTest;

// The file name of each case serves twice, as the name of the written file in the temporary folder
// and as the name of the golden file it is compared with. The lambdas capture nothing, so they
// convert to the same plain function pointer type as the writers named directly.
TEST_F(TableExport, EveryTableOfTheFixtureMatchesItsGoldenFile) {
  ASSERT_TRUE(ReadWithGrid("output/lizards.xml"));
  struct Case {
    gboolean (*write)(const gchar*);
    const char* golden;
  } cases[] = {
      {WriteXYDFile, "lizards.xyd"},       {WriteTABTable, "lizards-table.txt"},
      {WriteLstFile, "lizards-terms.txt"}, {WriteCllFile, "lizards-collections.txt"},
      {[](const gchar* p) { return WriteNDMMatrix(p); }, "lizards-ndm.dat"},
      {[](const gchar* p) { return WriteSpRichness(p); }, "lizards-richness.txt"},
      {[](const gchar* p) { return WritePhyloDiv(p); }, "lizards-pd.txt"},
      {[](const gchar* p) { return WriteRichnessASC(p); }, "lizards-richness.asc"},
      {[](const gchar* p) { return WritePDASC(p); }, "lizards-pd.asc"},
      {[](const gchar* p) { return WriteCellsGeoJSON(p); }, "lizards-cells.geojson"},
  };
  for (const Case& c : cases) {
    // A writer that returns FALSE ends the test here, so ExpectGolden runs only on a file its
    // writer reported as written.
    ASSERT_TRUE(c.write(Path(c.golden).c_str())) << c.golden;
    ExpectGolden(c.golden, c.golden);
  }
}

TEST_F(TableExport, XYDAndTabTablesFedIntoTheTreesGiveTheSameRecords) {
  // The feeder writes its side files into the working directory.
  gchar* cwd = g_get_current_dir();
  ASSERT_EQ(g_chdir(dir.c_str()), 0);
  struct Case {
    gboolean (*write)(const gchar*);
    const char* file;
  } cases[] = {{WriteXYDFile, "records.xyd"}, {WriteTABTable, "records.txt"}};
  // Each round writes the records to a table and the trees to a cladogram file, empties the store,
  // reads the trees back and then feeds the table into them.
  for (const Case& c : cases) {
    ASSERT_TRUE(Read("output/lizards.xml"));
    const std::string before = DescribeStore(DESCRIBE_RECORDS | DESCRIBE_AGES | DESCRIBE_TREE_NAMES);
    c.write(Path(c.file).c_str());
    WriteCladoFile(Path("trees.xml").c_str());
    DestroyBioGeo();
    Progress progress{};
    progress.running = 1;
    ASSERT_EQ(ReadFile(Path("trees.xml").c_str(), &progress), 1);
    // The cladogram file brings no records, so those found after the feeding can only come from
    // the table.
    ASSERT_EQ(numGeoRefs, 0);
    ASSERT_EQ(FeedFile(Path(c.file).c_str(), &progress), 1) << c.file;
    // The first tree gets its records back; the second tree's terminals of
    // the same names get them too.
    const std::string after = DescribeStore(DESCRIBE_RECORDS | DESCRIBE_AGES | DESCRIBE_TREE_NAMES);
    // Only the text up to the first line feed is compared, because the feeding also gives records
    // to the second tree, which therefore no longer matches its old description.
    EXPECT_EQ(before.substr(0, before.find('\n')), after.substr(0, after.find('\n'))) << c.file;
    // Each point is longitude then latitude. The second tree's terminals get the points of their
    // namesakes, two for Anolis alpha and two for Draco volans.
    EXPECT_NE(after.find("tree unnamed tree 1: [ 50000 2] [ 50000 2] [Anolis alpha 0 0] -169.500000,69.500000 "
                         "-168.500000,69.500000 [ 0 0] [Draco volans 0 0] -169.500000,67.500000 -166.500000,67.500000"),
              std::string::npos)
        << after;
    DestroyBioGeo();
  }
  // The tab table carries the record fields too.
  ASSERT_TRUE(Read("output/lizards.xml"));
  WriteTABTable(Path("first.txt").c_str());
  WriteCladoFile(Path("trees.xml").c_str());
  DestroyBioGeo();
  Progress progress{};
  progress.running = 1;
  ReadFile(Path("trees.xml").c_str(), &progress);
  FeedFile(Path("first.txt").c_str(), &progress);
  WriteTABTable(Path("again.txt").c_str());
  // The same rows, those of the second tree's terminals twice.
  auto rows = [](const std::string& text) {
    // A set drops both the order of the rows and their repeats, so the rows doubled by the second
    // tree's terminals compare equal to the single ones of the first table.
    std::set<std::string> lines;
    // The last row may lack a line feed. For "a\nb" the first pass takes "a" with end 1, the
    // second finds no line feed, sets end to 3 and takes "b"; at is then 4 and the loop stops.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.insert(text.substr(at, end - at));
    }
    return lines;
  };
  EXPECT_EQ(rows(Contents(Path("first.txt"))), rows(Contents(Path("again.txt"))));
  EXPECT_EQ(g_chdir(cwd), 0);
  g_free(cwd);
}

// A tab or a line feed typed into a field would shift the columns of every
// reader; each becomes a blank.
TEST_F(TableExport, TabsAndLineFeedsInFieldsKeepTheTableInItsColumns) {
  ASSERT_TRUE(Read("output/lizards.xml"));
  GeoRef* record = static_cast<GeoRef*>(geoRefs->data);
  // The record owns its texts as GLib allocations, so the old one is freed and the new one must
  // come from g_strdup.
  g_free(record->collector);
  record->collector = g_strdup("Smith\tand\nJones");
  g_free(record->reference);
  // Each control character becomes its own blank, so "\r\n" turns into two: "Vol. 2  p. 3".
  record->reference = g_strdup("Vol. 2\r\np. 3");
  WriteTABTable(Path("table.txt").c_str());
  // The script prints the number of rows, the distinct column counts, then the collector and
  // reference columns of the first row below the header.
  const char* script =
      "import sys, csv\n"
      "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'))\n"
      "print(len(rows), sorted(set(len(r) for r in rows)), rows[1][2], '|', rows[1][9])\n";
  std::string out;
  ASSERT_EQ(RunPython(script, Path("table.txt"), out), 0) << out;
  // One row more than there are records, for the header; the single width [10] shows that no row
  // was shifted or split.
  EXPECT_EQ(std::to_string(numGeoRefs + 1) + " [10] Smith and Jones | Vol. 2  p. 3\n", out);
}

// The three cells hold 4, 1 and 1 terminals. Divided by the largest they give 1.0000, 0.2500 and
// 0.2500, while a square without a cell shows a bare 0.
TEST_F(TableExport, RichnessTableScalesByTheLargestAndMarksSquaresWithoutCells) {
  RichnessGrid();
  // GetCell takes the row first and gives -1 for a square without a cell; here it is the second
  // row's first square, which the table below must show as 0.
  ASSERT_EQ(GetCell(1, 0), -1);
  WriteSpRichness(Path("rich.txt").c_str());
  EXPECT_EQ(
      "R-C\t-170.000\t-169.000\t-168.000\t\n70.000\t1.0000\t0.2500\t0\t\n69.000\t0\t0.2500\t0\t"
      "\n68.000\t0\t0\t0\t",
      Contents(Path("rich.txt")));
  // The matrix has a row only for squares with a cell, labelled A, row, dash, column, and one
  // digit per terminal. The ones in each row add up to the richness: 4, 1 and 1.
  WriteNDMMatrix(Path("ndm.dat").c_str());
  EXPECT_EQ(
      "gridx -170.0000 1.0000\ngridy 70.0000 1.0000\nrows 3\ncols 3\nspp4\ndata"
      "\nA0-0\t1111\nA0-1\t1000\nA1-1\t0010\n;\n",
      Contents(Path("ndm.dat")));
}

// With one terminal the only cell has diversity 0, so the largest value is 0 too and cannot serve
// as a divisor. The cell still has to read 0.0000, to tell it from the bare 0 of empty squares.
TEST_F(TableExport, EveryDiversityZeroStillShowsThePresentCells) {
  Tree* tree = gridfix::BuildTree("a");
  AddInSquare(tree, "a", 0, 0);
  CreateGrid();
  WritePhyloDiv(Path("pd.txt").c_str());
  EXPECT_EQ("R-C\t-170.000\t-169.000\t\n70.000\t0.0000\t0\t\n69.000\t0\t0\t", Contents(Path("pd.txt")));
}

TEST_F(TableExport, GDALReadsTheASCIIGridsWithTheGridsSizeOriginAndValues) {
  RichnessGrid();
  WriteRichnessASC(Path("rich.asc").c_str());
  WritePDASC(Path("pd.asc").c_str());
  std::string out;
  ASSERT_EQ(RunCommand("gdalinfo " + Path("rich.asc"), out), 0) << out;
  EXPECT_NE(out.find("Size is 3, 3"), std::string::npos) << out;
  // The origin is the north-west corner, and the negative pixel height means that rows run
  // southwards from latitude 70.
  EXPECT_NE(out.find("Origin = (-170.000000000000000,70.000000000000000)"), std::string::npos) << out;
  EXPECT_NE(out.find("Pixel Size = (1.000000000000000,-1.000000000000000)"), std::string::npos) << out;
  EXPECT_NE(out.find("NoData Value=-9999"), std::string::npos) << out;
  // The probes lie at the middle of squares, half a degree from each edge. The values are the
  // plain counts, 4 and 1, not the scaled 1.0000 and 0.2500 of the text table, and a square
  // without a cell reads as the NoData value.
  struct Case {
    const char* file;
    double lon, lat;
    const char* value;
  } cases[] = {
      {"rich.asc", -169.5, 69.5, "4"},     {"rich.asc", -168.5, 69.5, "1"}, {"rich.asc", -168.5, 68.5, "1"},
      {"rich.asc", -169.5, 68.5, "-9999"}, {"pd.asc", -169.5, 69.5, "6"},   {"pd.asc", -168.5, 69.5, "2"},
  };
  for (const Case& c : cases) {
    gchar* command =
        g_strdup_printf("gdallocationinfo -valonly -geoloc %s %.1f %.1f", Path(c.file).c_str(), c.lon, c.lat);
    ASSERT_EQ(RunCommand(command, out), 0) << out;
    EXPECT_EQ(std::string(c.value) + "\n", out) << command;
    g_free(command);
  }
}

TEST_F(TableExport, OGRReadsOneGeoJSONFeaturePerCellWithRecords) {
  RichnessGrid();
  WriteCellsGeoJSON(Path("cells.geojson").c_str());
  std::string out;
  ASSERT_EQ(RunCommand("ogrinfo -ro -al -q " + Path("cells.geojson"), out), 0) << out;
  // One feature for each of the three squares with records; the other six squares of the 3 by 3
  // grid give none.
  EXPECT_EQ(CountFeatures(Path("cells.geojson")), 3);
  // The ring starts at the south-west corner, runs counterclockwise and repeats its first point to
  // close.
  EXPECT_NE(out.find("  richness (Integer) = 4\n  pd (Integer) = 6\n  POLYGON ((-170 69,-169 69,-169 70,-170 "
                     "70,-170 69))"),
            std::string::npos)
      << out;
}

TEST_F(TableExport, AGeoJSONCellOnTheAntimeridianStaysOneSmallSquare) {
  // With the world starting at 0, longitude -179.5 counts as 180.5, so both records fall into the
  // square from 25 * 7 = 175 to 26 * 7 = 182 instead of at opposite ends of the map.
  worldStart = 0.0;
  actualGridSize = 7.0;
  Tree* tree = gridfix::BuildTree("(a,b)");
  gridfix::AddRecord(tree, "a", 179.5, 10.5);
  gridfix::AddRecord(tree, "b", -179.5, 10.5);
  CreateGrid();
  WriteCellsGeoJSON(Path("cells.geojson").c_str());
  std::string out;
  ASSERT_EQ(RunCommand("ogrinfo -ro -al -so " + Path("cells.geojson"), out), 0) << out;
  // The east edge stays at 182. Wrapped to -178 it would stretch the extent across nearly the
  // whole world.
  EXPECT_NE(out.find("Extent: (175.000000, 6.000000) - (182.000000, 13.000000)"), std::string::npos) << out;
  // The setting is global and outlives the test, so it is put back for those that run after it.
  worldStart = -180.0;
}

}  // namespace
