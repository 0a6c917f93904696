// The file commands: the log texts and messages of feeding records, saving
// results over made-up node ids, opening results and vector maps.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "analysis/search.h"
#include "commands/files.h"
#include "core/biogeo.h"
#include "core/headless.h"
#include "support/fixture_text.h"
#include "grid/grid.h"
#include "input/mapdraw.h"
#include "input/parser.h"
#include "output/out.h"
#include "support/tree_builder.h"

namespace {

// Runs in a scratch folder (feeds write their side files there).
class FileCommands : public StoreTest {
 protected:
  // Handed to the commands that read a file. They leave running at 0 when they are done, which
  // several tests check.
  Progress progress{};
  // Both strings are allocated by GLib in SetUp and freed in TearDown.
  gchar* folder = nullptr;
  gchar* home = nullptr;
  void SetUp() override {
    StoreTest::SetUp();
    BeginProvenance(FALSE);  // no source noted by an earlier test
    // Noted before the change of folder, as TearDown needs it to find the way back.
    home = g_get_current_dir();
    folder = g_dir_make_tmp("nef-files-XXXXXX", nullptr);
    ASSERT_EQ(g_chdir(folder), 0);
  }
  // The order matters: the grid and the map lines go before the store, the files are removed while
  // the scratch folder is still the current one, and the folder itself is removed after leaving
  // it.
  void TearDown() override {
    DestroyGrid();
    DestroyMapLines();
    HeadlessClearErrors();
    // The names read are bare, so they are right for g_unlink only inside this folder. Reading the
    // folder also catches files the commands write on their own, such as unfeed.xml.
    GDir* dir = g_dir_open(".", 0, nullptr);
    while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr) g_unlink(name);
    if (dir) g_dir_close(dir);
    EXPECT_EQ(g_chdir(home), 0);
    g_rmdir(folder);
    g_free(folder);
    g_free(home);
    StoreTest::TearDown();
  }
  // Reads into the store without emptying it first, so a second Load adds its trees after those
  // already there. Warnings and log text of the read are dropped, to leave the test with the
  // output of its own commands.
  void Load(const char* folderName, const char* name) {
    ASSERT_EQ(ReadFile(DataPath(folderName, name).c_str(), &progress), 1);
    HeadlessClearErrors();
    g_string_truncate(outLog, 0);
  }
  // The name is relative, so the file lands in the scratch folder.
  static void Write(const char* name, const char* text) { ASSERT_TRUE(g_file_set_contents(name, text, -1, nullptr)); }
};

TEST_F(FileCommands, FeedLogsTheIncreaseOrSaysWhyNothingCameIn) {
  Load("files", "feed-target.xml");
  // Records added: the counts.
  Write("some.txt", "Scientific name\tLatitude\tLongitude\nGamma\t1\t2\nGamma\t3\t4\nAlpha\t5\t6\n");
  FeedReport report = FeedRecordsCommand("some.txt", &progress);
  // Three rows name two terminals. One of them had records before, so there is 1 new term with
  // data although 2 terminals received records.
  EXPECT_TRUE(report.whole);
  EXPECT_EQ(report.records, 3);
  EXPECT_EQ(report.termsWithData, 1);
  EXPECT_EQ(progress.running, 0);
  EXPECT_STREQ(outLog->str,
               "\n\nFile some.txt read\n\n3 new records added (1 new terms with data)\n2 terminals received records");
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  // Read whole, but nothing matched.
  g_string_truncate(outLog, 0);
  Write("none.txt", "Scientific name\tLatitude\tLongitude\nNobody\t1\t2\n");
  EXPECT_EQ(FeedRecordsCommand("none.txt", &progress).records, 0);
  // The log gives the full path of the current folder. It is asked for again instead of using
  // folder, since the system can spell the same place differently when the temporary path goes
  // through a link.
  gchar* here = g_get_current_dir();
  EXPECT_EQ(std::string(outLog->str),
            Format("\n\nFile none.txt read\n1 records read, none matched a terminal\n1 names matched no terminal: "
                   "\"Nobody\"\nTheir records are in %s/unfeed.xml, the names in %s/unmatch.xml",
                   here, here));
  g_free(here);
  // A file with no record at all.
  g_string_truncate(outLog, 0);
  Write("empty.txt", "Scientific name\tLatitude\tLongitude\n");
  // The header alone makes a valid table, so this is no error, and the log says there were no
  // records.
  EXPECT_EQ(FeedRecordsCommand("empty.txt", &progress).records, 0);
  EXPECT_STREQ(outLog->str, "\n\nFile empty.txt read\nFile without records");
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  // Rows left out are said.
  g_string_truncate(outLog, 0);
  Write("south.txt", "Scientific name\tLatitude\tLongitude\nGamma\t10S\t2\nGamma\t1\t2\nGamma\t100\t2\n");
  // Of the three rows only the middle one counts: "10S" is not a plain number and 100 is beyond
  // the highest latitude, 90. Such rows are skipped and counted, and the read goes on.
  EXPECT_EQ(FeedRecordsCommand("south.txt", &progress).records, 1);
  EXPECT_STREQ(outLog->str, "\n\nFile south.txt read\n\n1 new records added (0 new terms with data)"
                            "\n1 terminals received records\n2 rows not read: coordinates out of range or not numbers");
  // Unreadable: the stream's message, then the command's.
  g_string_truncate(outLog, 0);
  EXPECT_FALSE(FeedRecordsCommand("missing.txt", &progress).whole);
  // Nothing was read, so the log stays empty and both messages go to the error list.
  EXPECT_STREQ(outLog->str, "");
  EXPECT_EQ(Errors(), (std::vector<std::string>{"\nUnable to open file missing.txt\n", "Unable to read file: missing.txt"}));
  // A table without the columns needed: the log says what was looked for.
  HeadlessClearErrors();
  // The taxon column is known by the name "species", but x and y are not among the names looked
  // for, so the file is refused before any record is read.
  Write("sloths.csv", "species,x,y\nBradypus variegatus,-65.4,-10.38\n");
  EXPECT_FALSE(FeedRecordsCommand("sloths.csv", &progress).whole);
  EXPECT_STREQ(outLog->str,
               "\n\nFile sloths.csv: no column for the latitude and the longitude\nColumns looked for:"
               "\n\ttaxon name: \"scientific name\", \"species\", \"scientificname\", \"name\", \"taxon\""
               "\n\tlatitude: \"latitude\", \"decimallatitude\", \"lat\""
               "\n\tlongitude: \"longitude\", \"decimallongitude\", \"lon\", \"long\", \"lng\""
               "\nColumns found (comma-separated): \"species\", \"x\", \"y\"");
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Unknown file format\nFile: sloths.csv", "Unable to read file: sloths.csv"}));
  g_string_truncate(outLog, 0);
  // Some records, then a fault: the increase is logged, then the message.
  HeadlessClearErrors();
  Write("half.txt", "Scientific name\tLatitude\tLongitude\nGamma\t1\t2\nGamma\tnorth\t4\n");
  report = FeedRecordsCommand("half.txt", &progress);
  EXPECT_FALSE(report.whole);
  EXPECT_EQ(report.records, 1);
  EXPECT_STREQ(outLog->str,
               "\n\nFile half.txt read\n\n1 new records added (0 new terms with data)\n1 terminals received records");
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Expecting real value\nFile: half.txt, line: 3, column: 1",
                                                "Unable to read all records from file: half.txt"}));
}

// Node ids of phyloXML and KML trees are made up on every read: results
// saved over them cannot be read over a new read of the same file.
TEST_F(FileCommands, SavingResultsOverMadeUpIdsSaysToSaveTheDataToo) {
  Load("peer", "biopython_distribution.xml");
  CreateGrid();
  Tree* tree = static_cast<Tree*>(trees->data);
  EXPECT_TRUE(tree->madeUpIds);
  // Stores the current reconstruction, so there is a result to save.
  CopyActRec(tree);
  g_string_truncate(outLog, 0);
  ASSERT_TRUE(SaveResultsCommand("out.nfr"));
  // The whole text is compared, with the number of the tree in the list and its name.
  const std::string warning = Format(
      "\n\nResults in out.nfr refer to node ids, and these trees got new ids when their file was read (phyloXML, "
      "KML or nodes without id):\nTree 0 (%s)\nA new read of that file gives other ids, over which these results "
      "cannot be read: save the data in NEF's own format too (\"Save data as...\", \"Phylogeny in a XML file\") "
      "and open the results over that file",
      tree->name);
  EXPECT_EQ(outLog->str, warning);
  // Saved in the native format, the ids have a file: no more warning.
  ASSERT_TRUE(SaveDataCommand("data.xml", FALSE));
  g_string_truncate(outLog, 0);
  // The same results are saved again. The one change is the data file written above with FALSE,
  // that is with all nodes, which gave the ids a home.
  ASSERT_TRUE(SaveResultsCommand("out.nfr"));
  EXPECT_STREQ(outLog->str, "");
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(FileCommands, NativeDataWithIdsNeedsNoWarning) {
  Load("analysis", "valid-two-trees.xml");
  CreateGrid();
  // Stored for the first tree, so the file does hold results that refer to node ids and the
  // silence is not that of an empty save.
  CopyActRec(static_cast<Tree*>(trees->data));
  g_string_truncate(outLog, 0);
  ASSERT_TRUE(SaveResultsCommand("out.nfr"));
  EXPECT_STREQ(outLog->str, "");
  // A file of only the nodes with data keeps the warning off too, but it is
  // no home for the ids of nodes it leaves out: only the whole file clears it.
  Load("peer", "biopython_distribution.xml");
  // TRUE saves just the nodes with data. The trees of the second Load stand last in the list,
  // which is why the flag is looked up there.
  ASSERT_TRUE(SaveDataCommand("data.xml", TRUE));
  EXPECT_TRUE(static_cast<Tree*>(g_list_last(trees)->data)->madeUpIds);
}

TEST_F(FileCommands, OpenResultsMakesEachFirstReconstructionCurrentAndReports) {
  Load("analysis", "valid-two-trees.xml");
  // Seeded before the save, because the results file records the seed and the log quotes it as
  // "seed: 9" when the file is opened.
  SeedRandom(9);
  CreateGrid();
  Tree* north = static_cast<Tree*>(trees->data);
  Tree* south = static_cast<Tree*>(trees->next->data);
  // Stores a reconstruction for the first tree only. The second has none, so the two trees show
  // both outcomes of opening results.
  GList* first = CopyActRec(north);
  ASSERT_TRUE(SaveResultsCommand("one.nfr"));
  g_string_truncate(outLog, 0);
  // Read over what is stored: the same reconstruction is left out.
  ASSERT_TRUE(OpenResultsCommand("one.nfr", &progress));
  EXPECT_EQ(progress.running, 0);
  // The file's one reconstruction is counted for tree 0 and again as left out, since the store
  // already has it. The settings come from the file as it was saved.
  EXPECT_EQ(outLog->str,
            std::string("\n\nFile one.nfr read\n1 reconstructions for tree 0\n0 reconstructions for tree 1"
                        "\n1 reconstructions left out: already stored\nSaved from:\n\tseed: 9\n\tgrid: ") +
                "size=2.000000 fill=1 mode=2\n\tcost: removalCost=1.000000 partialRemovalCost=1.000000 "
                "timeLagCost=0.000000 maxOverlap=0.000000 maxTimeLag=0 maxTime=0 costFlags=0x0 removalFlags=0x0"
                "\n\tsearch: iterations=100 hold=10 refineHold=100 sectorSize=20 generations=1000 acceptEquals=0 "
                "searchFlags=0x45 keepAll=0");
  // The link that was stored at the start becomes the current one, and the root points at entry 0
  // of its array. No second copy takes its place.
  EXPECT_EQ(north->actRec, first);
  EXPECT_EQ(static_cast<Node*>(north->root->data)->rec, RecEntry(static_cast<GPtrArray*>(first->data), 0));
  // Without a stored reconstruction the tree has no current link, and its nodes go back to the
  // entries of orRec.
  EXPECT_EQ(south->actRec, nullptr);
  EXPECT_EQ(static_cast<Node*>(south->root->data)->rec, RecEntry(south->orRec, 0));
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Partial eliminations read with partial removal off are said, with their
// count; switched on, the same file keeps them.
TEST_F(FileCommands, PartialEliminationsReadWithPartialRemovalOffAreCountedInTheLog) {
  Load("analysis", "valid-two-trees.xml");
  CreateGrid();
  Tree* north = static_cast<Tree*>(trees->data);
  // Written by hand, with a partial elimination at nodes 2 and 3 of the first tree, hence the
  // count of 2 in both halves of the test.
  Write("partial.nfr",
        "<NefResults><Reconstruction><treeID>0</treeID><PartialElimination><nodeID>2</nodeID>"
        "</PartialElimination><PartialElimination><nodeID>3</nodeID></PartialElimination></Reconstruction>"
        "</NefResults>\n");
  // Clears this one bit and leaves the other removal flags as they are.
  params.removalFlags &= ~REMOVAL_PARTIAL;
  g_string_truncate(outLog, 0);
  ASSERT_TRUE(OpenResultsCommand("partial.nfr", &progress));
  EXPECT_NE(std::string(outLog->str).find("\n2 partial eliminations left out: partial removal is off; switch it on "
                                          "and read the file again to keep them"),
            std::string::npos)
      << outLog->str;
  // The nodes are pointed at orRec before the list is destroyed, so that none keeps a pointer into
  // freed entries. The links and the count are then reset, and the second read starts with nothing
  // stored for this tree.
  SetRec(north->orRec);
  DestroyRecList(north->recList);
  north->recList = north->actRec = nullptr;
  north->numRecs = 0;
  params.removalFlags |= REMOVAL_PARTIAL;
  g_string_truncate(outLog, 0);
  ASSERT_TRUE(OpenResultsCommand("partial.nfr", &progress));
  EXPECT_EQ(std::string(outLog->str).find("partial eliminations left out"), std::string::npos);
  ASSERT_EQ(north->numRecs, 1);
  int partials = 0;
  GPtrArray* rec = static_cast<GPtrArray*>(north->recList->data);
  // A partial elimination shows as an entry with partialChild set. Each comparison adds 0 or 1.
  for (guint i = 0; i < rec->len; i++) partials += RecEntry(rec, i)->partialChild != nullptr;
  EXPECT_EQ(partials, 2);
  // The parameters are global, so the flag is switched off again at the end.
  params.removalFlags &= ~REMOVAL_PARTIAL;
}

TEST_F(FileCommands, AFailedResultsReadPutsTheShownReconstructionsBack) {
  Load("analysis", "valid-two-trees.xml");
  CreateGrid();
  Tree* north = static_cast<Tree*>(trees->data);
  // The stored copy is made current and SetRec points the nodes at it, which gives the failed read
  // a definite state to return to.
  north->actRec = CopyActRec(north);
  GPtrArray* shown = static_cast<GPtrArray*>(north->actRec->data);
  SetRec(shown);
  // The text breaks off inside an elimination, after tree 0 was named, so the read fails with a
  // reconstruction already begun.
  Write("cut.nfr", "<NefResults><Reconstruction><treeID>0</treeID><DistroElimination><nodeID>3</nodeID>");
  g_string_truncate(outLog, 0);
  EXPECT_FALSE(OpenResultsCommand("cut.nfr", &progress));
  EXPECT_STREQ(outLog->str, "");
  // The half-read reconstruction is not kept: the count is still 1 and the root points at the
  // entry it had before.
  EXPECT_EQ(north->numRecs, 1);
  EXPECT_EQ(static_cast<Node*>(north->root->data)->rec, RecEntry(shown, 0));
  EXPECT_EQ(Errors(), std::vector<std::string>{"\nUnexpected file format\nFile cut.nfr, line 1\n"});
}

TEST_F(FileCommands, OpenMapLogsTheLinesAndPointsRead) {
  const std::string path = DataPath("files", "valid-map-lines.kml");
  ASSERT_TRUE(OpenMapCommand(path.c_str(), &progress));
  EXPECT_EQ(progress.running, 0);
  // The log names the file by its full path, as it was passed in, and sums up what was added.
  EXPECT_EQ(outLog->str, "\n\nMap file " + path + " read\n2 lines with 8 points added");
  g_string_truncate(outLog, 0);
  Write("words.txt", "no map here\n");
  // A file of neither kind leaves the log empty and gives one message in the error list.
  EXPECT_FALSE(OpenMapCommand("words.txt", &progress));
  EXPECT_STREQ(outLog->str, "");
  EXPECT_EQ(Errors(), std::vector<std::string>{"File words.txt is neither a KML file nor a vNDM map file"});
}

}  // namespace
