// The data file reader on phyloXML and KML files that other programs wrote
// (tests/data/peer, see SOURCES.md there): what each adds, or why it is refused.
#include <cstring>

#include "parser_fixture.h"

using namespace readertest;

namespace {

struct PeerCase {
  const char* file;
  int result;
  int trees, terms, records, skipped;
  // Messages in order, as formats with %s (the file) and %ld (a line).
  std::vector<std::pair<const char*, long>> messages;
};

const char kFewer[] = "\nFewer than 2 descendants in a node\nFile %s, line %ld\n";

const PeerCase kPeerCases[] = {
    // phyloXML without a declaration; one point per terminal.
    {"biopython_distribution.xml", 1, 1, 4, 4, 0, {}},
    // No distribution at all; sequences, domains and events to pass over.
    {"biopython_apaf.xml", 1, 1, 31, 0, 0, {}},
    // Prefixed names (phy:phyloxml) are no root this reader knows.
    {"biopython_example.xml", 0, 0, 0, 0, 0, {{"\nUnexpected file format\nFile %s, line %ld\n", 25}}},
    // Its first phylogeny has a clade with one child.
    {"biopython_made_up.xml", 0, 0, 0, 0, 0, {{kFewer, 20}}},
    {"forester_fossil-range-bars.xml", 1, 1, 5, 0, 0, {}},
    // An internal clade's point is left out; a latitude of 129.5 is no
    // coordinate: that point is left out, with its message.
    {"forester_phyloxml_test_1.xml", 1, 3, 8, 0, 1, {{"\nBad '<lat>' token\nFile %s, line %ld\n", 90}}},
    // Also a phylogeny holding only "<clade/>", which adds nothing.
    {"forester_phyloxml_test_t1.xml", 1, 3, 8, 0, 1, {}},
    {"forester_special_characters.xml", 1, 1, 6, 0, 0, {}},
    // Two placeholder points (0, 0) on internal clades; references skipped.
    {"forester_tol_143.xml", 1, 1, 443, 0, 2, {}},
    // A Folder inside NetworkLinkControl/Update reads as a tree of one terminal
    // and stays; "Nanaimo, BC" holds a single Folder.
    {"fastkml_Document-clean.kml",
     0,
     1,
     1,
     0,
     1,
     {{"\nBad 'id' parameter on '<Node>' token\nFile %s, line %ld\n", 126}, {kFewer, 214}}},
    // Placemarks directly in the Document: no node to belong to.
    {"fastkml_Document-places.kml", 1, 0, 0, 0, 2, {}},
    {"gdal_folder_with_subfolder_placemark.kml", 1, 1, 1, 0, 0, {}},
    // A Placemark right under kml, its description holding <br/> between words.
    {"gdal_placemark.kml", 1, 0, 0, 0, 1, {}},
    {"gdal_placemark_in_root_and_subfolder.kml",
     1,
     1,
     1,
     0,
     1,
     {{"\nBad '<name>' token: \nFile %s, line %ld\n", 15}}},
    {"pykml_using_the_cdata_element.kml", 1, 0, 0, 0, 1, {}},
};

class PeerFileTest : public ReaderTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(PeerFileTest, ReadsWhatTheFileHoldsOrSaysWhyNot) {
  const PeerCase& c = GetParam();
  std::string path = DataPath("peer", c.file);
  EXPECT_EQ(Read(path), c.result);
  std::vector<std::string> messages;
  for (const auto& m : c.messages) messages.push_back(Format(m.first, path.c_str(), m.second));
  EXPECT_EQ(Errors(), messages);
  ExpectStoreConsistent();
  EXPECT_EQ(numTrees, c.trees);
  EXPECT_EQ(numSpp, c.terms);
  EXPECT_EQ(numGeoRefs, c.records);
  EXPECT_EQ(GetNumSkippedRecords(), c.skipped);
}

std::string PeerName(const ::testing::TestParamInfo<PeerCase>& info) {
  std::string name;
  for (const char* p = info.param.file; *p; p++) name += g_ascii_isalnum(*p) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Peer, PeerFileTest, ::testing::ValuesIn(kPeerCases), PeerName);

class PeerContentTest : public ReaderTest {};

TEST_F(PeerContentTest, BiopythonDistributionGivesEachTerminalItsPoint) {
  ASSERT_EQ(Read(DataPath("peer", "biopython_distribution.xml")), 1);
  EXPECT_STREQ(TreeAt(0)->name, "A tree with phylogeographic information");
  struct {
    const char* name;
    double lat, lon;
  } points[] = {{"A", 47.481277, 8.769303}, {"B", 35.155904, 136.915863},
                {"C", 47.376334, 8.548108}, {"D", 32.880933, -117.217543}};
  for (const auto& p : points) {
    Term* term = TermNamed(p.name);
    ASSERT_NE(term, nullptr) << p.name;
    ASSERT_EQ(term->numGeo, 1) << p.name;
    EXPECT_NEAR(Records(term)[0]->lat, p.lat, 1e-9) << p.name;
    EXPECT_NEAR(Records(term)[0]->lon, p.lon, 1e-9) << p.name;
  }
  Node* root = NodeOf(TreeAt(0)->root);
  EXPECT_EQ(root->numTermsWithGeo, 4);
  EXPECT_EQ(root->height, 3);  // ((A,B,C),D)
  EXPECT_DOUBLE_EQ(maxAzimuth, 136.915863 + 180.0);
  EXPECT_DOUBLE_EQ(minAzimuth, -117.217543 + 180.0);
}

TEST_F(PeerContentTest, ForesterFossilRangesSetAgesFromMinimumAndMaximum) {
  ASSERT_EQ(Read(DataPath("peer", "forester_fossil-range-bars.xml")), 1);
  Tree* tree = TreeAt(0);
  EXPECT_STREQ(tree->name, "Fossil ranges (equid evolution, demo)");
  EXPECT_STREQ(NodeOf(tree->root)->name, "Equidae");
  // The later maximum raises a terminal's age; integers are read, so 4.5 is 4.
  EXPECT_EQ(NodeOf(TermNamed("Eohippus")->node)->age, 55);
  EXPECT_EQ(NodeOf(TermNamed("Mesohippus")->node)->age, 38);
  EXPECT_EQ(NodeOf(TermNamed("Equus")->node)->age, 4);
  EXPECT_EQ(NodeOf(tree->root)->age, 55);
  EXPECT_EQ(tree->age, 55);
}

TEST_F(PeerContentTest, ForesterSpecialCharactersAreDecoded) {
  ASSERT_EQ(Read(DataPath("peer", "forester_special_characters.xml")), 1);
  // Leading blanks are passed over, trailing ones stay; entities are decoded.
  EXPECT_NE(TermNamed("first  "), nullptr);
  EXPECT_NE(TermNamed("<>"), nullptr);
  EXPECT_NE(TermNamed("dick & doof"), nullptr);
  EXPECT_EQ(NodeOf(TreeAt(0)->root)->numTerms, 6);
}

TEST_F(PeerContentTest, ForesterTreeOfLifeDropsItsAncestralPlaceholders) {
  ASSERT_EQ(Read(DataPath("peer", "forester_tol_143.xml")), 1);
  EXPECT_EQ(NodeOf(TreeAt(0)->root)->numTerms, 443);
  EXPECT_EQ(GetNumTermsWithGeo(), 0);
  // No record stayed, so the extent is still empty.
  EXPECT_DOUBLE_EQ(maxInclination, -1.0);
  EXPECT_DOUBLE_EQ(minAzimuth, 361.0);
}

TEST_F(PeerContentTest, ApafTerminalsAreNamedByTheirCladeNames) {
  ASSERT_EQ(Read(DataPath("peer", "biopython_apaf.xml")), 1);
  EXPECT_NE(TermNamed("22_MOUSE"), nullptr);
  EXPECT_NE(TermNamed("Apaf-1_HUMAN"), nullptr);
  EXPECT_NE(TermNamed("17_BRARE"), nullptr);
}

TEST_F(PeerContentTest, FastKMLKeepsTheTreeReadBeforeTheOneChildFolder) {
  EXPECT_EQ(Read(DataPath("peer", "fastkml_Document-clean.kml")), 0);
  ASSERT_EQ(numTrees, 1);
  EXPECT_STREQ(NodeOf(TreeAt(0)->root)->name, "Mauris vulputate pulvinar.");
  EXPECT_NE(TermNamed("Mauris vulputate pulvinar."), nullptr);
}

TEST_F(PeerContentTest, GdalFolderWithEmptyChildrenIsOneTerminal) {
  ASSERT_EQ(Read(DataPath("peer", "gdal_folder_with_subfolder_placemark.kml")), 1);
  Term* term = TermNamed("MainFolder");
  ASSERT_NE(term, nullptr);
  EXPECT_EQ(term->numGeo, 0);
  EXPECT_EQ(TreeAt(0)->nodes->len, 1u);
}

TEST_F(PeerContentTest, GdalSubfolderIsATerminalWithoutRecords) {
  ASSERT_EQ(Read(DataPath("peer", "gdal_placemark_in_root_and_subfolder.kml")), 1);
  Term* term = TermNamed("SubFolder1");
  ASSERT_NE(term, nullptr);
  EXPECT_EQ(term->numGeo, 0);  // its Placemark holds a LineString
}

}  // namespace
