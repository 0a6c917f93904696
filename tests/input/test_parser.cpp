// The data file reader on native, phyloXML and KML fixtures: what reaches the
// store, the messages and their lines, and recovery from fatal errors.
#include <glib/gstdio.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>

#include "input/in.h"
#include "parser_fixture.h"
#include "support/memory_limit.h"

using namespace readertest;

namespace {

// The message formats take the file name and then the line as a long, which is why literal lines
// are passed as 51L: an int would not match %ld.
const char kFewer[] = "\nFewer than 2 descendants in a node\nFile %s, line %ld\n";
const char kTermDesc[] = "\nTerminals must be without descendants\nFile %s, line %ld\n";
const char kFormat[] = "\nUnexpected file format\nFile %s, line %ld\n";

class ParserTest : public ReaderTest {};

TEST_F(ParserTest, NativeTreesReachTheStoreWithNamesIdsAgesAndRecords) {
  std::string path = DataPath("input", "valid-two-trees.xml");
  ASSERT_EQ(Read(path), 1);
  // The read returns 1 although it reports an error: a bad id costs a message but does not stop
  // the file.
  EXPECT_EQ(Errors(), std::vector<std::string>{Format(
                          "\nBad 'id' parameter on '<Node>' token\nFile %s, line %ld\n", path.c_str(), 51L)});
  ExpectStoreConsistent();
  ASSERT_EQ(numTrees, 2);
  EXPECT_EQ(numSpp, 5);
  EXPECT_EQ(numGeoRefs, 3);
  // Progress is measured in bytes, so the total must equal the file's size.
  EXPECT_EQ(progress.total, static_cast<gint32>(ReadWhole(path).size()));
  EXPECT_GT(progress.done, progress.total / 2);  // the position of the last start tag

  Tree* first = TreeAt(0);
  EXPECT_STREQ(first->name, "first");
  EXPECT_EQ(first->id, 0);
  EXPECT_EQ(TreeAt(1)->id, 1);
  EXPECT_STREQ(TreeAt(1)->name, "second");
  Node* root = NodeOf(first->root);
  EXPECT_EQ(root->id, 1);
  EXPECT_STREQ(root->name, "root");
  EXPECT_EQ(root->age, 20);
  // A tree takes its age from its root.
  EXPECT_EQ(first->age, 20);
  EXPECT_EQ(root->numTerms, 2);
  // Height counts the nodes on the longest way down, with a terminal as 1, so a root directly
  // above its terminals has 2.
  EXPECT_EQ(root->height, 2);
  // Counts terminals that have records, not the records: Alpha has two and still adds 1.
  EXPECT_EQ(root->numTermsWithGeo, 1);
  ASSERT_EQ(first->nodes->len, 3u);
  // The array lists the nodes in pre-order, so index 0 is the root and index 1 its first child.
  Node* alpha = NodeOf(static_cast<GNode*>(first->nodes->pdata[1]));
  EXPECT_EQ(alpha->id, 2);
  EXPECT_EQ(alpha->depth, 1);
  EXPECT_EQ(alpha->age, 0);  // a terminal without age
  EXPECT_EQ(alpha->row, 0);  // laid out
  EXPECT_EQ(NodeOf(static_cast<GNode*>(first->nodes->pdata[2]))->row, 2);

  Term* term = TermNamed("Alpha");
  ASSERT_NE(term, nullptr);
  EXPECT_EQ(term, alpha->term);
  EXPECT_EQ(Synonyms(term), (std::vector<std::string>{"Aardvark", "Alpha", "Beta"}));
  std::vector<GeoRef*> records = Records(term);
  ASSERT_EQ(records.size(), 2u);
  GeoRef* geo = records[0];
  EXPECT_STREQ(geo->name, "Beta");
  // Compares addresses, not text. The record borrows its name from the terminal's list of
  // synonyms, where index 2 is "Beta", so the name lasts no longer than that list and must not be
  // freed on its own.
  EXPECT_EQ(geo->name, static_cast<gchar*>(g_list_nth_data(term->synonyms, 2)));  // points into synonyms
  EXPECT_DOUBLE_EQ(geo->lon, -60.5);
  EXPECT_DOUBLE_EQ(geo->lat, 10.25);
  // The angle from the north pole: 0 there, 90 at the equator and 180 at the south pole. Latitude
  // 10.25 gives 79.75.
  EXPECT_DOUBLE_EQ(geo->inclination, 90.0 - 10.25);
  EXPECT_STREQ(geo->collection, "MNHN");
  EXPECT_STREQ(geo->catalogCode, "C-1");
  EXPECT_STREQ(geo->url, "http://example.org/1");
  EXPECT_STREQ(geo->reference, "Smith 1990");
  EXPECT_STREQ(geo->identifiedBy, "Jones");
  EXPECT_STREQ(geo->collectionDate, "1999-01-02");
  EXPECT_STREQ(geo->collector, "Perez");
  // A field that the file does not give stays null and does not become an empty string.
  EXPECT_EQ(records[1]->name, nullptr);
  EXPECT_EQ(records[1]->collector, nullptr);
  EXPECT_DOUBLE_EQ(records[1]->lat, 11.0);
  EXPECT_EQ(TermNamed("Gamma")->numGeo, 0);
  EXPECT_EQ(Synonyms(TermNamed("Gamma")), std::vector<std::string>{"Gamma"});

  // The extent spans the three records: latitudes 10.25, 11, -30; longitudes -61 to 20.
  EXPECT_DOUBLE_EQ(minInclination, 90.0 - 11.0);
  // The southernmost record sets the maximum, since inclination grows southward: latitude -30
  // gives 90 + 30 = 120.
  EXPECT_DOUBLE_EQ(maxInclination, 120.0);
  // Azimuth is longitude plus 180, so -61 gives 119 and 20 gives 200.
  EXPECT_DOUBLE_EQ(minAzimuth, -61.0 + 180.0);
  EXPECT_DOUBLE_EQ(maxAzimuth, 200.0);
}

// Predicts the reader's random ids by making the same draws from the same seed. The number and
// order of draws in the reader are therefore part of what is tested: one more or one fewer changes
// the ids expected here.
TEST_F(ParserTest, NodesWithoutUsableIdTakeTheRunningIdDrawnPerTree) {
  g_random_set_seed(7);
  // One draw when each tree starts and one when it is committed.
  g_random_int_range(1000000, 9999999);
  // The second draw belongs to the commit of the first tree, so the third is the one made when the
  // second tree starts.
  g_random_int_range(1000000, 9999999);
  int second = g_random_int_range(1000000, 9999999);
  // Seeding again rewinds the generator, so the read gets the numbers drawn above.
  g_random_set_seed(7);
  ASSERT_EQ(Read(DataPath("input", "valid-two-trees.xml")), 1);
  Tree* tree = TreeAt(1);
  ASSERT_EQ(tree->nodes->len, 4u);
  EXPECT_EQ(NodeOf(static_cast<GNode*>(tree->nodes->pdata[0]))->id, 10);
  // The running id moves on with each node, also past nodes that bring an id of their own. The
  // root has 10 from the file, yet the node at index 2 gets the start value plus 2.
  EXPECT_EQ(NodeOf(static_cast<GNode*>(tree->nodes->pdata[2]))->id, second + 2);
  EXPECT_EQ(NodeOf(static_cast<GNode*>(tree->nodes->pdata[3]))->id, second + 3);
  EXPECT_GE(second, 1000000);
  // g_random_int_range leaves out its upper bound, so this holds strictly.
  EXPECT_LT(second, 9999999);
}

TEST_F(ParserTest, ASecondFileIsAddedAfterTheFirst) {
  std::string path = DataPath("input", "valid-two-trees.xml");
  ASSERT_EQ(Read(path), 1);
  // Remembered to show that the second file's terminals are linked on behind this one.
  GList* oldLastTerm = lastSpp;
  ASSERT_EQ(Read(DataPath("input", "valid-kml-folders.kml")), 1);
  ExpectStoreConsistent();
  EXPECT_EQ(numTrees, 3);
  // Tree ids go on from the trees already loaded and do not start again at 0.
  EXPECT_EQ(TreeAt(2)->id, 2);
  // The sums of both files: 5 + 2 terminals here and 3 + 2 records below.
  EXPECT_EQ(numSpp, 7);
  EXPECT_EQ(numGeoRefs, 5);
  EXPECT_EQ(static_cast<Term*>(oldLastTerm->next->data)->name, std::string("Aus"));
  // The second file's records lie south and west of the first's.
  EXPECT_DOUBLE_EQ(maxInclination, 90.0 + 34.0);
  // The extent is widened, not computed afresh for the new file: the western edge moves from 119
  // to 109.
  EXPECT_DOUBLE_EQ(minAzimuth, -71.0 + 180.0);
}

TEST_F(ParserTest, AFailedReadLeavesWhatWasLoadedBeforeIntact) {
  ASSERT_EQ(Read(DataPath("input", "valid-two-trees.xml")), 1);
  // The end of the record list before the failing read, used below to see exactly what that read
  // has added.
  GList* loadedLastRecord = lastGeoRef;
  EXPECT_EQ(Read(DataPath("input", "fail-terminal-with-descendants.xml")), 0);
  ExpectStoreConsistent();
  // The failing file holds a good tree before its fault. That tree stays, with its two terminals
  // and one record, on top of the 2 trees, 5 terminals and 3 records loaded before.
  EXPECT_EQ(numTrees, 3);
  EXPECT_EQ(numSpp, 7);
  EXPECT_EQ(numGeoRefs, 4);
  EXPECT_EQ(loadedLastRecord->next, lastGeoRef);  // the kept tree's one record, nothing more
  EXPECT_EQ(lastGeoRef->next, nullptr);
}

// Every fail-* fixture: a first tree that must stay, then a fault.
struct FailCase {
  const char* message;  // with %s for the file and %ld for the line
  // The line the reader gives for the fault, kept as a long to suit %ld.
  long line;
  // Terminals and records of the good first tree; whatever the broken tree had already added must
  // be gone from the counts.
  int keptTerms;
  int keptRecords;
};

// The keys are the fixtures' file names. The test finds its files by listing the directory, so a
// new fail- file also needs an entry here.
const std::map<std::string, FailCase> kFailCases = {
    {"fail-one-child.xml", {kFewer, 13, 2, 1}},
    {"fail-terminal-with-descendants.xml", {kTermDesc, 15, 2, 1}},
    {"fail-nested-tree.xml", {"\nBad '<tree>' token\nFile %s, line %ld\n", 13, 2, 1}},
    {"fail-second-coordinates.xml", {"\nUnexpected '<coordinates>' token\nFile %s, line %ld\n", 14, 2, 1}},
    {"fail-coordinates-without-point.xml",
     {"\nReading '<coordinates>', without <point>\nFile %s, line %ld\n", 13, 2, 1}},
    {"fail-empty-coordinates.xml", {"\nBad '<coordinates>' token\nFile %s, line %ld\n", 13, 2, 1}},
    {"fail-field-without-record.xml",
     {"\nReading '<collection>', without <SpecimenInfo>\nFile %s, line %ld\n", 13, 2, 1}},
    // The native format keeps what the literal reading rejects.
    {"fail-native-reference.xml",
     {"\nReading '<reference>', without <SpecimenInfo>\nFile %s, line %ld\n", 13, 2, 1}},
    {"fail-native-linestring.xml",
     {"\nReading '<coordinates>', without <point>\nFile %s, line %ld\n", 13, 2, 1}},
    {"fail-lat-after-coordinates.xml", {"\nUnexpected '<lat>' token\nFile %s, line %ld\n", 14, 2, 1}},
    {"fail-truncated.xml", {kFormat, 12, 2, 1}},
    {"fail-wrong-end-tag.xml", {"\nReading '</node>', expecting token: </name>\nFile %s, line %ld\n", 13, 2, 1}},
    {"fail-bad-attribute.xml", {"\nBad '<node>' token\nFile %s, line %ld\n", 12, 2, 1}},
    {"fail-kml-terminal-with-descendants.kml", {kTermDesc, 12, 2, 1}},
    {"fail-kml-skipped-mismatch.kml", {"\nReading '</i>', expecting token: </b>\nFile %s, line %ld\n", 9, 2, 1}},
    {"fail-root-closed-inside-tree.kml", {kFormat, 11, 2, 1}},
    {"fail-phyloxml-one-child.xml", {kFewer, 7, 2, 0}},
};

class FailFileTest : public ReaderTest, public ::testing::WithParamInterface<std::string> {};

// Runs once for each fail- file in the directory and looks up what to expect by the file's name.
TEST_P(FailFileTest, FailsWithItsMessageAndKeepsTheEarlierTree) {
  const std::string& name = GetParam();
  auto found = kFailCases.find(name);
  // A file without an entry fails with its name, so that no fixture goes unchecked.
  ASSERT_NE(found, kFailCases.end()) << "no expectation for " << name;
  const FailCase& expected = found->second;
  std::string path = DataPath("input", name.c_str());
  EXPECT_EQ(Read(path), 0);
  // Exactly one message is allowed. A reader that went on after a fatal error and complained again
  // would fail here.
  EXPECT_EQ(Errors(), std::vector<std::string>{Format(expected.message, path.c_str(), expected.line)});
  ExpectStoreConsistent();
  // Asserted because each of these files has one tree before its fault, and the counts below
  // describe that tree.
  ASSERT_EQ(numTrees, 1);
  EXPECT_EQ(numSpp, expected.keptTerms);
  EXPECT_EQ(numGeoRefs, expected.keptRecords);
  // The store's lists end where the kept tree ends.
  EXPECT_EQ(lastSpp->next, nullptr);
}

// Lists the fixtures whose names start with the prefix. If the directory cannot be opened the list
// is empty.
std::vector<std::string> FixtureNames(const char* prefix) {
  std::vector<std::string> names;
  GDir* dir = g_dir_open((std::string(NEF_TEST_DATA) + "/input").c_str(), 0, nullptr);
  if (!dir) return names;
  while (const gchar* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, prefix)) names.emplace_back(name);
  // The names were copied into strings in the loop, because those returned by g_dir_read_name
  // belong to GLib.
  g_dir_close(dir);
  // A directory is read in no fixed order; sorting keeps the order of the tests the same from run
  // to run.
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest allows letters, digits and underscores in a parameter's name, so "fail-one-child.xml"
// becomes "fail_one_child_xml". The results must differ from each other, so two files may not
// differ in punctuation alone.
std::string FileTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name += g_ascii_isalnum(c) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FailFileTest, ::testing::ValuesIn(FixtureNames("fail-")), FileTestName);

// Every valid-* fixture: what it adds, what it leaves out and what it says.
struct ValidCase {
  // A skipped record is counted without a message, whereas a bad value gives a message without
  // being counted: the KML folders have 1 skipped and no message, the non-fatal file has eight
  // messages and 0 skipped.
  int trees, terms, termsWithGeo, records, skipped;
  // In the order the reader gives them, since the test compares the lists element by element.
  std::vector<std::pair<const char*, long>> messages;  // formats with %s (file) and %ld (line)
};

const std::map<std::string, ValidCase> kValidCases = {
    {"valid-two-trees.xml", {2, 5, 2, 3, 0, {{"\nBad 'id' parameter on '<Node>' token\nFile %s, line %ld\n", 51}}}},
    {"valid-kml-folders.kml", {1, 2, 2, 2, 1, {}}},
    {"valid-phyloxml-internal-points.xml", {2, 4, 1, 1, 2, {}}},
    {"valid-bom-no-declaration.xml", {1, 2, 0, 0, 0, {}}},
    {"valid-nonfatal.xml",
     {1, 2, 1, 2, 0,
      {{"\nBad '<name>' token: \nFile %s, line %ld\n", 3},
       {"\nBad '<age>' token: \nFile %s, line %ld\n", 5},
       {"\nBad '<coordinates>' token\nFile %s, line %ld\n", 8},
       {"\nBad '<coordinates>' token\nFile %s, line %ld\n", 9},
       {"\nBad '<coordinates>' token\nFile %s, line %ld\n", 10},
       {"\nBad '<lat>' token\nFile %s, line %ld\n", 11},
       {"\nBad '<synonym>' token: \nFile %s, line %ld\n", 16},
       {"\nBad '<name>' token: \nFile %s, line %ld\n", 17}}}},
};

class ValidFileTest : public ReaderTest, public ::testing::WithParamInterface<std::string> {};

// Counterpart of the test on the fail- files: the read must return 1 even where messages are
// expected, and the totals must match what was kept.
TEST_P(ValidFileTest, AddsItsTreesAndSaysWhatItSkipped) {
  const std::string& name = GetParam();
  auto found = kValidCases.find(name);
  ASSERT_NE(found, kValidCases.end()) << "no expectation for " << name;
  const ValidCase& expected = found->second;
  std::string path = DataPath("input", name.c_str());
  EXPECT_EQ(Read(path), 1);
  std::vector<std::string> messages;
  // Fills in the path at run time, because the table knows only the format and the line.
  for (const auto& m : expected.messages) messages.push_back(Format(m.first, path.c_str(), m.second));
  EXPECT_EQ(Errors(), messages);
  ExpectStoreConsistent();
  EXPECT_EQ(numTrees, expected.trees);
  EXPECT_EQ(numSpp, expected.terms);
  // Counted apart from the terminals and the records, as a terminal may have none or several: the
  // first fixture has 5 terminals, 2 of them with its 3 records.
  EXPECT_EQ(GetNumTermsWithGeo(), expected.termsWithGeo);
  EXPECT_EQ(numGeoRefs, expected.records);
  EXPECT_EQ(GetNumSkippedRecords(), expected.skipped);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ValidFileTest, ::testing::ValuesIn(FixtureNames("valid-")), FileTestName);

TEST_F(ParserTest, BadValuesAreShownAndSkippedWhileTheFileReads) {
  ASSERT_EQ(Read(DataPath("input", "valid-nonfatal.xml")), 1);
  Tree* tree = TreeAt(0);
  EXPECT_STREQ(tree->name, "unnamed tree 0");  // the empty name changed nothing
  Term* term = TermNamed("A");
  ASSERT_NE(term, nullptr);
  // Only the two pairs on the bounds' inner side made records.
  std::vector<GeoRef*> records = Records(term);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_DOUBLE_EQ(records[0]->lon, 180.0);
  EXPECT_DOUBLE_EQ(records[0]->lat, 90.0);
  // Slightly beyond -180 but still inside the tolerance of 0.00001 that the reader allows, and
  // kept as written, not clipped to -180.
  EXPECT_DOUBLE_EQ(records[1]->lon, -180.000001);
  EXPECT_EQ(records[0]->collector, nullptr);  // an empty field is no field
  // A terminal with neither name nor synonym text has no name.
  Node* second = NodeOf(g_node_last_child(tree->root));
  ASSERT_NE(second->term, nullptr);
  EXPECT_EQ(second->term->name, nullptr);
  // No list at all, not a list with an empty string in it.
  EXPECT_EQ(second->term->synonyms, nullptr);
}

// Points may be attached to an inner clade in phyloXML, but the store keeps records for terminals
// alone. They have to be taken out again without leaving a terminal, a count or a wider extent
// behind.
TEST_F(ParserTest, PhyloXMLCladesWithAncestralPointsLoseThemAndCountThem) {
  ASSERT_EQ(Read(DataPath("input", "valid-phyloxml-internal-points.xml")), 1);
  Tree* tree = TreeAt(0);
  EXPECT_STREQ(tree->name, "ancestral");
  Node* root = NodeOf(tree->root);
  // The terminal that held the ancestral points must be gone from the root once it turns out to
  // have descendants.
  EXPECT_EQ(root->term, nullptr);
  EXPECT_EQ(root->age, 35);
  // Aus bus is the one terminal with a record; the points removed from inner clades do not count.
  EXPECT_EQ(root->numTermsWithGeo, 1);
  Term* aus = TermNamed("Aus bus");  // scientific_name names the clade
  ASSERT_NE(aus, nullptr);
  ASSERT_EQ(aus->numGeo, 1);
  EXPECT_DOUBLE_EQ(Records(aus)[0]->lat, 10.5);
  EXPECT_DOUBLE_EQ(Records(aus)[0]->lon, -60.5);
  EXPECT_EQ(NodeOf(aus->node)->age, 0);
  EXPECT_NE(TermNamed("Cus"), nullptr);  // its reference was skipped whole
  // The extent is the kept record's alone.
  EXPECT_DOUBLE_EQ(minInclination, 90.0 - 10.5);
  EXPECT_DOUBLE_EQ(maxInclination, 90.0 - 10.5);
  EXPECT_DOUBLE_EQ(minAzimuth, -60.5 + 180.0);
  EXPECT_DOUBLE_EQ(maxAzimuth, -60.5 + 180.0);
  // The empty phylogeny between them added nothing and did not stop the third.
  EXPECT_STREQ(TreeAt(1)->name, "unnamed tree 1");
  EXPECT_NE(TermNamed("Q"), nullptr);
}

TEST_F(ParserTest, KMLFoldersAreNodesAndPlacemarksTheirRecords) {
  ASSERT_EQ(Read(DataPath("input", "valid-kml-folders.kml")), 1);
  Tree* tree = TreeAt(0);
  EXPECT_STREQ(NodeOf(tree->root)->name, "Top");
  Term* aus = TermNamed("Aus");
  ASSERT_NE(aus, nullptr);
  // Placemark names are synonyms; the one whose Point was a LineString made no record.
  EXPECT_EQ(Synonyms(aus), (std::vector<std::string>{"Aus", "Aus one", "Aus two"}));
  // Two placemarks gave two synonyms but one record, so names and records are kept independently
  // of each other.
  ASSERT_EQ(aus->numGeo, 1);
  GeoRef* geo = Records(aus)[0];
  EXPECT_STREQ(geo->name, "Aus one");
  EXPECT_DOUBLE_EQ(geo->lon, -70.25);
  EXPECT_DOUBLE_EQ(geo->lat, -33.5);
  Term* bus = TermNamed("Bus");
  ASSERT_NE(bus, nullptr);
  // The record's name equals the terminal's own, and the list still holds it once.
  EXPECT_EQ(Synonyms(bus), std::vector<std::string>{"Bus"});
  EXPECT_STREQ(Records(bus)[0]->name, "Bus");
}

// The five reads run one after another without clearing the messages, so the list at the end
// checks both the texts and their order.
TEST_F(ParserTest, FilesThatAreNotDataFilesReadNothing) {
  TempFile text("Just words, no tags\n");
  EXPECT_EQ(Read(text.path), 0);
  TempFile noRoot("<?xml version=\"1.0\"?>\n<svg>\n<g></g>\n</svg>\n");
  EXPECT_EQ(Read(noRoot.path), 0);
  TempFile unknownRoot("<svg><Node><Node/></Node></svg>");
  EXPECT_EQ(Read(unknownRoot.path), 0);
  TempFile closedFirst("<?xml version=\"1.0\"?>\n</a>\n<Nef></Nef>");
  EXPECT_EQ(Read(closedFirst.path), 0);
  // A path that should not exist, to get the message for a file that cannot be opened.
  std::string missing = std::string(g_get_tmp_dir()) + "/nef-no-such-file.xml";
  EXPECT_EQ(Read(missing), 0);
  const char* unknown =
      "\nFile %s format is unknown\nNEF reads data files in its own XML format, phyloXML, KML, Newick and Nexus\n";
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          Format(unknown, text.path.c_str()),
                          Format(kFormat, noRoot.path.c_str(), 5L),
                          Format(unknown, unknownRoot.path.c_str()),
                          Format("\nUnexpected '</a>' token\nFile %s, line %ld\n", closedFirst.path.c_str(), 3L),
                          Format("\nUnable to open file %s\n", missing.c_str())}));
  EXPECT_EQ(numTrees, 0);
}

TEST_F(ParserTest, NodesOutsideATreeElementStartTreesOfTheirOwn) {
  // As written by the "only terms and nodes with data" save: no Tree element.
  TempFile file(
      "<Nef>\n<Node><Node><name>A</name></Node><Node><name>B</name></Node></Node>\n"
      "<Node><name>C</name></Node>\n"
      "<Tree><Node><name>D</name></Node><Node><name>E</name></Node></Tree>\n</Nef>\n");
  ASSERT_EQ(Read(file.path), 1);
  ExpectStoreConsistent();
  // A with B, then C, D and E: each node that has no parent makes a tree, whether it stands inside
  // a Tree element or not.
  ASSERT_EQ(numTrees, 4);
  // Unnamed trees are numbered from 0 by their place in the store, so the second is number 1.
  EXPECT_STREQ(TreeAt(1)->name, "unnamed tree 1");
  EXPECT_EQ(TreeAt(1)->nodes->len, 1u);  // a tree of one terminal
  EXPECT_STREQ(NodeOf(TreeAt(3)->root)->name, "E");  // the second root inside one Tree element
}

// A file cut at any byte fails with one fatal message, keeps the trees that
// closed before the cut and leaves the store as consistent as it found it.
TEST_F(ParserTest, AFileCutAnywhereKeepsTheTreesCompletedBeforeTheCut) {
  std::string whole = ReadWhole(DataPath("input", "valid-two-trees.xml"));
  // A tree is committed once its root's end tag has been read.
  std::vector<size_t> commits;
  // For each end of a tree, finds the last "</Node>" before it and adds the 7 characters of that
  // tag. The result is the number of bytes after which the tree counts as read.
  for (size_t end = whole.find("</Tree>"); end != std::string::npos; end = whole.find("</Tree>", end + 1))
    commits.push_back(whole.rfind("</Node>", end) + 7);
  ASSERT_EQ(commits.size(), 2u);
  // Five characters past the start of "<Nef>", so that each shortened text still has its root tag.
  const size_t start = whole.find("<Nef>") + 5;
  // Tries each length in turn. At least nine bytes are missing at the end, more than "</Nef>" and
  // a line break take up, so no cut gives a whole file.
  for (size_t cut = start; cut + 8 < whole.size(); cut++) {
    TempFile file(whole.substr(0, cut));
    ASSERT_EQ(Read(file.path), 0) << "cut at " << cut;
    std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    // Looks at the last message, since a cut beyond the bad id in the second tree has that
    // harmless message before the fatal one.
    EXPECT_NE(errors.back().find("File " + file.path + ", line "), std::string::npos) << errors.back();
    ExpectStoreConsistent();
    // The text keeps the bytes before the cut, so a tag that ends exactly at the cut is complete;
    // hence <= and not <.
    int expected = static_cast<int>(std::count_if(commits.begin(), commits.end(), [cut](size_t c) { return c <= cut; }));
    EXPECT_EQ(numTrees, expected) << "cut at " << cut;
    // Both the store and the messages must be empty again, or the next cut would count trees and
    // errors of this one.
    DestroyBioGeo();
    HeadlessClearErrors();
  }
}

// Builds the deepest tree possible for its number of terminals: each inner node has one terminal
// and one further inner node, except the last, which has two terminals. Code that called itself
// once per level would need about 20000 nested calls.
TEST_F(ParserTest, ACaterpillarOfTwentyThousandTerminalsReadsWithoutRecursion) {
  const int terms = 20000;
  GString* text = g_string_new("<Nef>\n<Tree>\n");
  // Opens an inner node and writes its terminal, but leaves the inner node open, so each turn goes
  // one level deeper.
  for (int i = 0; i < terms - 1; i++) g_string_append_printf(text, "<Node><Node><name>t%d</name></Node>\n", i);
  // The only record sits in the deepest terminal, so the root's count is right only if it is
  // passed up through all the levels.
  g_string_append_printf(text, "<Node><name>t%d</name><SpecimenInfo><Point><coordinates>1,2</coordinates>"
                         "</Point></SpecimenInfo></Node>\n", terms - 1);
  // Closes the inner nodes left open above, as many as were opened.
  for (int i = 0; i < terms - 1; i++) g_string_append(text, "</Node>");
  g_string_append(text, "\n</Tree>\n</Nef>\n");
  TempFile file(std::string(text->str, text->len));
  g_string_free(text, TRUE);
  ASSERT_EQ(Read(file.path), 1);
  ASSERT_EQ(numTrees, 1);
  EXPECT_EQ(numSpp, terms);
  EXPECT_EQ(numGeoRefs, 1);
  Node* root = NodeOf(TreeAt(0)->root);
  EXPECT_EQ(root->numTerms, terms);
  // The longest way down passes 19999 inner nodes and ends in a terminal, which makes 20000.
  EXPECT_EQ(root->height, terms);
  EXPECT_EQ(root->numTermsWithGeo, 1);
  // 20000 terminals and 19999 inner nodes, 39999 in all.
  EXPECT_EQ(TreeAt(0)->nodes->len, static_cast<guint>(2 * terms - 1));
}

// Undoing the failed tree must not touch the trees before it, however many there are, and their
// counts, ids and extent must be right.
TEST_F(ParserTest, TenThousandTreesStayWhenTheNextOneFails) {
  const int count = 10000;
  GString* text = g_string_new("<?xml version=\"1.0\"?>\n<Nef>\n");
  for (int i = 0; i < count; i++)
    g_string_append_printf(text,
                           "<Tree><name>T%d</name><Node><Node><name>a%d</name><SpecimenInfo><Point>"
                           "<coordinates>%d,%d</coordinates></Point></SpecimenInfo></Node>"
                           "<Node><name>b%d</name></Node></Node></Tree>\n",
                           i, i, i % 180, i % 90, i);
  // The line break inside this tree moves its faulty end tag to the next line, so the line
  // reported shows that it is the end tag, not the start, that is counted.
  g_string_append(text, "<Tree><Node><Node><name>lost</name></Node>\n</Node></Tree>\n</Nef>\n");
  TempFile file(std::string(text->str, text->len));
  g_string_free(text, TRUE);
  EXPECT_EQ(Read(file.path), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{Format(kFewer, file.path.c_str(), static_cast<long>(count + 4))});
  ExpectStoreConsistent();
  ASSERT_EQ(numTrees, count);
  EXPECT_EQ(numSpp, 2 * count);
  EXPECT_EQ(numGeoRefs, count);
  EXPECT_EQ(TreeAt(count - 1)->id, count - 1);
  EXPECT_STREQ(TreeAt(count - 1)->name, "T9999");
  // The terminal of the failed tree was already read when the fault came, so this checks that it
  // was taken out.
  EXPECT_EQ(TermNamed("lost"), nullptr);
  // The longitudes are i % 180 and reach 179, which gives 359.
  EXPECT_DOUBLE_EQ(maxAzimuth, 179.0 + 180.0);
}

// A lat or long element whose text is not one number leaves its point out,
// with the reader's message; the other points of the file are read.
TEST_F(ParserTest, PointOfLatAndLongThatAreNotNumbersIsABadRecord) {
  // Takes the element's name, the file and the line, so that one format serves both lat and long.
  const char* kBad = "\nBad '<%s>' token\nFile %s, line %ld\n";
  TempFile file(
      "<Nef><Tree><Node>\n"
      "<Node><name>A</name><SpecimenInfo><Point><lat>10.5S</lat><long>1</long></Point></SpecimenInfo></Node>\n"
      "<Node><name>B</name><SpecimenInfo><Point><lat>1</lat><long>1e400</long></Point></SpecimenInfo></Node>\n"
      "<Node><name>C</name><SpecimenInfo><Point><lat>-2.5</lat><long>3</long></Point></SpecimenInfo></Node>\n"
      "</Node></Tree></Nef>\n");
  ASSERT_EQ(Read(file.path), 1);
  EXPECT_EQ(Errors(), (std::vector<std::string>{Format(kBad, "lat", file.path.c_str(), 2L),
                                                Format(kBad, "long", file.path.c_str(), 3L)}));
  // A has a letter after its number and B a number too large for a double. In B the latitude is
  // good, but half a pair makes no record.
  ASSERT_EQ(numGeoRefs, 1);
  EXPECT_EQ(Records(TermNamed("C")).size(), 1u);
}

// Unclosed elements cost fifty times their bytes in store: under a memory
// limit the read stops with its message and keeps the trees read before,
// where the allocator once aborted the program.
TEST_F(ParserTest, UnclosedNodesUnderAMemoryLimitEndInAMessage) {
  std::string text = "<Nef><Tree><Node><Node><name>A</name></Node><Node><name>B</name></Node></Node></Tree>\n<Tree>";
  for (int i = 0; i < (3 << 20); i++) text += "<Node>";
  TempFile file(text);
  // The limit holds for the whole process, so the read runs in a child process that ends with it.
  // A failed expectation there would not reach the parent, so the conditions are folded into the
  // exit code: 0 when all of them hold.
  EXPECT_EXIT(
      {
        LimitAddressSpace(guint64(640) << 20);
        const int read = Read(file.path);
        const std::vector<std::string> errors = Errors();
        const bool told = errors.size() == 1 &&
                          errors[0].rfind("\nNot enough memory to read all of file " + file.path + "\nStopped at line 2\n", 0) == 0;
        _exit(read == 0 && told && numTrees == 1 && numSpp == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ReadRealTupleTest, ReadsLongitudeThenLatitude) {
  struct Case {
    const char* text;
    // 1 when two numbers were read, 0 otherwise. The bounds of a coordinate are not checked here.
    int result;
    // What the variables hold afterwards, also on failure. They start at 360, so 360 marks a
    // number that was never stored: "1," leaves 1 and 360, while "0x10,1" stores the 0 and stops
    // at the x.
    double first, second;
  } cases[] = {
      {"-60.5,10.25", 1, -60.5, 10.25},
      {"2,49,0", 1, 2.0, 49.0},          // altitude ignored
      {"1, -2 3,4", 1, 1.0, -2.0},       // blank after the comma; later pairs ignored
      {"5 6", 1, 5.0, 6.0},
      {"x,1", 0, 360.0, 360.0},
      {"1,", 0, 1.0, 360.0},
      {"1,+2", 0, 1.0, 360.0},
      {"-60.2,10.5S", 0, -60.2, 10.5},   // a hemisphere letter is no part of a number
      {"60.2W,10", 0, 60.2, 360.0},
      {"0x10,1", 0, 0.0, 360.0},
      {"2.5E2,1", 0, 2.5, 360.0},
      {"1,2 ,3", 1, 1.0, 2.0},
      {"0e400,1e-400", 1, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    InStream* stream = CreateInStream();
    SetInStreamToString(stream, c.text);
    // No valid longitude or latitude is 360, so a value left untouched cannot be mistaken for one
    // that was read.
    double first = 360.0, second = 360.0;
    EXPECT_EQ(ReadRealTuple(stream, &first, &second), c.result) << c.text;
    EXPECT_DOUBLE_EQ(first, c.first) << c.text;
    EXPECT_DOUBLE_EQ(second, c.second) << c.text;
    DestroyInStream(stream);
  }
}

// A file's coordinates text gives the pair ReadRealTuple gives on that text,
// bit for bit, and a record exactly when the pair is inside the bounds,
// whatever way the reader takes through the text.
TEST_F(ParserTest, CoordinatesInAFileAreTheTextsPairBitForBit) {
  // Includes numbers with many digits, leading zeros, exponents, signs alone, stray blanks and
  // values right on the bounds, where two ways of reading the same text could come to different
  // results.
  const char* texts[] = {
      "-60.5,10.25", "0.1,0.7", "-178.983044,-78.432046", "179.999999,89.999999",
      "-.5,1", "1.,2", "12,34.5  \n\t", "0.123456789012345,1", "0.1234567890123456,1",
      "123456789012345678901234567890,1", "1.5e1,2", "1e-1,2", "2.5E2,1", "12 .5,3",
      "12\r.5,3", "3,4\r5", "1,2 .5", "1,2 e1", "1,2&", "2,49,0", "1,2 3,4", "1, 2",
      ".5,1", "-,1", "1,-", "1,", "190,10", "-180.00001,0", "10,90.00001", "- 1,2",
      "12345678.87654321,1", "000000123.5,1", "0.12345678,0.123456789", "00000001.0,-0",
      "-00000012.25,00000000000.5", "1.12345678901234,-0.000000012345678",
      "0e400,1", "1e400,1", "1,-1e400", "-60.2,10.5S", "60.2W,10", "0x10,1", "2,49,100", "2.97,-2.97",
  };
  for (const char* text : texts) {
    InStream* stream = CreateInStream();
    // ReadText drops carriage returns and writes '&' as "and" before the numbers are read.
    std::string plain;
    for (const char* c = text; *c; ++c) {
      // Makes "12\r.5,3" into "12.5,3", while "1,2&" turns into "1,2and" below. ReadRealTuple has
      // to see the same characters as the reader's number code does.
      if (*c == '\r') continue;
      plain += *c == '&' ? std::string("and") : std::string(1, *c);
    }
    SetInStreamToString(stream, plain.c_str());
    double lon = 360.0, lat = 360.0;
    const bool pair = ReadRealTuple(stream, &lon, &lat) == 1;
    DestroyInStream(stream);
    // The bounds are exclusive and 0.00001 outside the true range: 180 passes, but -180.00001 and
    // 90.00001 equal a bound and are out. A text without a pair is out whatever its numbers are.
    const bool inside = pair && lon > -180.00001 && lon < 180.00001 && lat > -90.00001 && lat < 90.00001;

    // The file gets the original text, carriage returns and '&' included, so the reader has to
    // make the changes itself.
    TempFile file(Format("<Nef><Tree><Node><Node><name>A</name><SpecimenInfo><Point><coordinates>%s"
                         "</coordinates></Point></SpecimenInfo></Node><Node><name>B</name></Node></Node>"
                         "</Tree></Nef>\n",
                         text));
    // A bad pair is not fatal, so the read returns 1 for each of the texts.
    ASSERT_EQ(Read(file.path), 1) << text;
    ASSERT_EQ(numGeoRefs, inside ? 1 : 0) << text;
    // A text gives either a record and no message or no record and one message.
    EXPECT_EQ(Errors().size(), inside ? 0u : 1u) << text;
    if (inside) {
      GeoRef* geo = static_cast<GeoRef*>(geoRefs->data);
      // Compares the bytes, because == takes 0 and -0 for equal and would also hide a latitude of
      // "-0" that lost its sign.
      EXPECT_EQ(memcmp(&geo->lon, &lon, sizeof lon), 0) << text << ": " << geo->lon << " " << lon;
      EXPECT_EQ(memcmp(&geo->lat, &lat, sizeof lat), 0) << text << ": " << geo->lat << " " << lat;
    }
    DestroyBioGeo();
    HeadlessClearErrors();
  }
}

}  // namespace
