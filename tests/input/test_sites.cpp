// Feeding presence-absence site tables, records for every terminal of a
// name, and the side files and log of names that matched nothing.
#include <glib/gstdio.h>

#include <cstring>

#include "commands/files.h"
#include "parser_fixture.h"

using namespace readertest;

namespace {

// Feeds run in a scratch folder, where the side files land.
class SiteFeedTest : public ScratchFolderTest {
 protected:
  // Each call adds a tree to those already open, which the tests with several trees over the same
  // names rely on. ASSERT_EQ in a helper returns from the helper alone, so after a failed read the
  // test body still goes on.
  void OpenTree(const char* newick) {
    TempFile file(newick);
    ASSERT_EQ(Read(file.path), 1);
  }
  // Writes the text under a relative name in the scratch folder, so a second feed with the same
  // name overwrites the first file, and the log and errors quote the bare name. EXPECT is used
  // since ASSERT cannot stand in a function that returns a value.
  FeedReport FeedText(const char* text, const char* name = "table.csv") {
    EXPECT_TRUE(g_file_set_contents(name, text, -1, nullptr));
    // Empties the log first, so that afterwards it holds this feed's text alone and can be
    // compared whole.
    g_string_truncate(outLog, 0);
    return FeedRecordsCommand(name, &progress);
  }
  // Gives -1 for a name with no terminal, which keeps a missing terminal apart from one without
  // records (0).
  static int NumGeo(const char* name) {
    Term* term = TermNamed(name);
    return term ? term->numGeo : -1;
  }
};

TEST_F(SiteFeedTest, PeerSiteTableGivesARecordPerPresence) {
  OpenTree("((ConnochaetesGnou,GuloGulo),(PantheraOnca,(PteropusGiganteus,(TenrecEcaudatus,VulpesVulpes))));");
  FeedReport report = FeedRecordsCommand(DataPath("peer/tables", "biomod2_mammals_table.csv").c_str(), &progress);
  EXPECT_TRUE(report.whole);
  // The number of cells above 0, counted with Python's csv module.
  EXPECT_EQ(report.records, 2079);
  // The six terminals together hold the whole count, so no presence was lost or given to another
  // terminal. A missing terminal would lower the sum by its -1.
  EXPECT_EQ(NumGeo("GuloGulo") + NumGeo("ConnochaetesGnou") + NumGeo("PantheraOnca") + NumGeo("PteropusGiganteus") +
                NumGeo("TenrecEcaudatus") + NumGeo("VulpesVulpes"),
            2079);
  const std::string log = outLog->str;
  EXPECT_NE(log.find("\nRead as a presence-absence table: sites at \"X_WGS84\" (longitude) and \"Y_WGS84\" "
                     "(latitude), 6 species columns\nColumns left out: \"\""),
            std::string::npos)
      << log;
  // A record lies on its row's site: the first presence of GuloGulo is row 2.
  GeoRef* first = static_cast<GeoRef*>(TermNamed("GuloGulo")->firstGeo->data);
  EXPECT_DOUBLE_EQ(first->lon, -91.5);
  EXPECT_DOUBLE_EQ(first->lat, 82.000007823);
  ExpectStoreConsistent();
  EXPECT_TRUE(Errors().empty());
}

TEST_F(SiteFeedTest, SiteTablesOfEveryForm) {
  // An abundance counts as one presence: in the first case row A gives Aus bus one record (the 0
  // and NA give none), and row B, with 3 and 1, gives one each to Aus bus and Aus cus. That makes
  // 3 added, split 2, 1, 0.
  struct Case {
    const char* what;
    const char* text;
    int added;
    std::vector<int> perTerminal;  // records of Aus bus, Aus cus, Aus dus
    const char* note;
  } cases[] = {
      {"semicolons, decimal commas, NA, abundances above 1, a site id left out",
       "site;lon;lat;Aus_bus;Aus cus;Aus dus\nA;-60,5;-10,25;1;0;NA\nB;-61;-11;3;1;0\n", 3, {2, 1, 0},
       "Columns left out: \"site\""},
      {"tabs, quoted headers, R's row names without a header",
       "\"x\"\t\"y\"\t\"Aus bus\"\t\"Aus dus\"\n\"r1\"\t10\t20\t1\t1\n\"r2\"\t11\t21\t0\t1\n", 3, {1, 0, 2},
       "Columns left out: \"(row names)\""},
      {"a column of words is left out", "longitude,latitude,habitat,Aus cus\n1,2,forest,1\n", 1, {0, 1, 0},
       "Columns left out: \"habitat\""},
      {"projected x, y beside longitude, latitude: the degrees are taken",
       "x,y,Aus bus,longitude,latitude\n556686,117026,1,6.5,46.5\n", 1, {1, 0, 0},
       "sites at \"longitude\" (longitude) and \"latitude\" (latitude), 1 species columns\nColumns left out: \"x\", "
       "\"y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One terminal is written with an underscore and two with quoted spaces, while the headers use
    // either spelling, so matching has to treat the two alike.
    OpenTree("(Aus_bus,('Aus cus','Aus dus'));");
    FeedReport report = FeedText(c.text);
    EXPECT_TRUE(report.whole);
    EXPECT_EQ(report.records, c.added);
    EXPECT_EQ((std::vector<int>{NumGeo("Aus_bus"), NumGeo("Aus cus"), NumGeo("Aus dus")}), c.perTerminal);
    EXPECT_NE(std::string(outLog->str).find(c.note), std::string::npos) << outLog->str;
    EXPECT_TRUE(Errors().empty());
    // Drops the tree and its records before the next case. Otherwise the next OpenTree would add a
    // second tree with the same names, and each presence would be stored once per tree.
    DestroyBioGeo();
  }
}

TEST_F(SiteFeedTest, CoordinatesThatAreNotDegreesAreRefused) {
  OpenTree("(Achillea_atrata,Achillea_millefolium);");
  const std::string path = DataPath("peer/tables", "ecospat_ecospat.testData.txt");
  FeedReport report = FeedRecordsCommand(path.c_str(), &progress);
  EXPECT_FALSE(report.whole);
  EXPECT_EQ(numGeoRefs, 0);
  // Stops here when there is no error, since the next check reads element 0.
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors()[0],
            "File " + path +
                ": the columns \"long\" and \"lat\" hold 556686 to 584904 and 117026 to 155078, which are not degrees "
                "(longitude within ±180, latitude within ±90)\nA table in metres or another projection is not read: "
                "give its sites in longitude and latitude (WGS84)");
  // A refused table leaves no side file either: its rows are not treated as records of unmatched
  // names.
  EXPECT_FALSE(g_file_test("unfeed.xml", G_FILE_TEST_EXISTS));
}

TEST_F(SiteFeedTest, TwoColumnsThatLookAlikeAreSaid) {
  OpenTree("(Aus_bus,Aus_cus);");
  FeedReport report = FeedText("lon;long;lat;Aus bus\n1;2;3;1\n");
  EXPECT_FALSE(report.whole);
  EXPECT_EQ(numGeoRefs, 0);
  EXPECT_NE(std::string(outLog->str).find("\n\nFile table.csv: the columns \"lon\" and \"long\" both look like the "
                                          "longitude; the table cannot be read until one is renamed"),
            std::string::npos)
      << outLog->str;
  // The error list stays general and is compared whole, so an extra message or another order
  // fails; the reason, with both column names, stands in the log.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Unknown file format\nFile: table.csv", "Unable to read file: table.csv"}));
}

// Two trees over the same species: each terminal of the name gets the records.
TEST_F(SiteFeedTest, EveryTerminalOfANameReceivesItsRecords) {
  OpenTree("(Aus_bus,(Aus_cus,Aus_dus));");
  OpenTree("((Aus_bus,Aus_cus),Aus_dus);");
  FeedReport report = FeedText("species\tlatitude\tlongitude\tcollector\nAus bus\t1\t2\tPerez\nAus cus\t3\t4\t\n");
  // Two rows, each stored for the terminal of that name in both trees: 2 x 2 = 4.
  EXPECT_EQ(report.records, 4);
  int withRecords = 0;
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    if (strcmp(term->name, "Aus_dus") == 0) continue;
    EXPECT_EQ(term->numGeo, 1) << term->name;
    withRecords++;
    if (strcmp(term->name, "Aus_bus") == 0) {
      EXPECT_STREQ(static_cast<GeoRef*>(term->firstGeo->data)->collector, "Perez");
    }
  }
  // Proves that the loop met all four terminals; with an empty list its checks would pass without
  // having run.
  EXPECT_EQ(withRecords, 4);
  EXPECT_NE(std::string(outLog->str).find("\n4 terminals received records"), std::string::npos) << outLog->str;
  ExpectStoreConsistent();
  // NEF's own records file too, with the record's fields on each copy.
  report = FeedText("<Nef><Node><name>Aus_dus</name><SpecimenInfo><collector>Ruiz</collector>"
                    "<Point><coordinates>5,6</coordinates></Point></SpecimenInfo></Node></Nef>",
                    "records.xml");
  // One record in the file, copied to Aus_dus in each of the two trees.
  EXPECT_EQ(report.records, 2);
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    if (strcmp(term->name, "Aus_dus") != 0) continue;
    ASSERT_EQ(term->numGeo, 1);
    EXPECT_STREQ(static_cast<GeoRef*>(term->firstGeo->data)->collector, "Ruiz");
    // The coordinates "5,6" are longitude first, so the latitude is 6.
    EXPECT_DOUBLE_EQ(static_cast<GeoRef*>(term->firstGeo->data)->lat, 6.0);
  }
  ExpectStoreConsistent();
}

TEST_F(SiteFeedTest, UnmatchedFeedsSayWhatTheyReadAndKeepEarlierSideFiles) {
  OpenTree("(Aus_bus,Aus_cus);");
  FeedReport report = FeedText("name,longitude,latitude\nPuma concolor,1,2\nPanthera leo,3,4\nPuma concolor,5,6\n");
  // Matching nothing is not a failure: the file still counts as read whole, with 0 records added.
  EXPECT_TRUE(report.whole);
  EXPECT_EQ(report.records, 0);
  gchar* here = g_get_current_dir();
  const std::string dir = here;
  g_free(here);
  // Three rows but two names, as Puma concolor comes twice. The names are listed in alphabetical
  // order, not in that of the file, where Puma comes first.
  EXPECT_EQ(std::string(outLog->str),
            "\n\nFile table.csv read\n3 records read, none matched a terminal\n2 names matched no terminal: "
            "\"Panthera leo\", \"Puma concolor\"\nTheir records are in " + dir + "/unfeed.xml, the names in " +
                dir + "/unmatch.xml");
  // Taken before the second feed, to compare with afterwards.
  const std::string firstSide = ReadWhole("unfeed.xml");
  // A second feed, partly matched, keeps the first side files.
  report = FeedText("name,longitude,latitude\nAus bus,1,2\nLynx lynx,3,4\n", "second.csv");
  EXPECT_EQ(report.records, 1);
  EXPECT_EQ(ReadWhole("unfeed.xml"), firstSide);
  // The new side files take the suffix -2 in place of overwriting, and the log has to quote those
  // names.
  EXPECT_TRUE(g_file_test("unfeed-2.xml", G_FILE_TEST_EXISTS));
  EXPECT_NE(ReadWhole("unmatch-2.xml").find("Lynx lynx"), std::string::npos);
  EXPECT_NE(std::string(outLog->str).find("\n1 names matched no terminal: \"Lynx lynx\"\nTheir records are in " + dir +
                                          "/unfeed-2.xml, the names in " + dir + "/unmatch-2.xml"),
            std::string::npos)
      << outLog->str;
}

// The last step of name matching: a genus abbreviated to its initial, in
// the table or in the tree, when exactly one terminal fits.
TEST_F(SiteFeedTest, AnAbbreviatedGenusMatchesTheOneTerminalItFits) {
  struct Case {
    const char* tree;
    const char* row;
    const char* term;  // that gets the record, NULL for none
  } cases[] = {
      {"(Akodon_aerosus,Oxymycterus_nasutus);", "A. aerosus", "Akodon_aerosus"},
      {"(Akodon_aerosus,Oxymycterus_nasutus);", "A aerosus Thomas, 1913", "Akodon_aerosus"},
      {"(A_aerosus,O_nasutus);", "Akodon aerosus", "A_aerosus"},
      {"(A._aerosus,O_nasutus);", "Akodon aerosus", "A._aerosus"},
      // The exact name comes first.
      {"(A_aerosus,Akodon_aerosus);", "Akodon aerosus", "Akodon_aerosus"},
      // Another epithet, or another initial: no match.
      {"(Akodon_aerosus,Oxymycterus_nasutus);", "A. azarae", nullptr},
      {"(Akodon_aerosus,Oxymycterus_nasutus);", "B. aerosus", nullptr},
      // Two terminals fit: none is taken.
      {"(Akodon_aerosus,Abrothrix_aerosus);", "A. aerosus", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tree) + " " + c.row);
    OpenTree(c.tree);
    // Tabs separate the cells because one name, "A aerosus Thomas, 1913", holds a comma itself.
    FeedReport report = FeedText((std::string("name\tlatitude\tlongitude\n") + c.row + "\t1\t2\n").c_str(), "t.txt");
    EXPECT_EQ(report.records, c.term ? 1 : 0);
    if (c.term) {
      EXPECT_EQ(NumGeo(c.term), 1);
    }
    DestroyBioGeo();
    // Without this, each later case with an unmatched name would find the earlier files and write
    // numbered ones beside them. If there is no file, g_unlink merely returns an error, which is
    // ignored.
    g_unlink("unfeed.xml");
    g_unlink("unmatch.xml");
  }
  // The ambiguous name is said, with the terminals it could have been; a
  // name shared by two trees is one name, not two.
  OpenTree("(Akodon_aerosus,Abrothrix_aerosus);");
  OpenTree("(Oxymycterus_nasutus,Oxymycterus_rufus);");
  OpenTree("(Oxymycterus_nasutus,Akodon_azarae);");
  // The two A. aerosus rows fit both Akodon and Abrothrix, so they store nothing. O. nasutus fits
  // one name that stands in two trees, so its single row is stored twice, which gives the 2
  // records below.
  FeedText("name;latitude;longitude\nA. aerosus;1;2\nO. nasutus;3;4\nA. aerosus;5;6\n");
  EXPECT_EQ(numGeoRefs, 2);
  EXPECT_NE(std::string(outLog->str).find("\nNames left unmatched, as their abbreviated genus fits several terminals:"
                                          "\n\"A. aerosus\" could be \"Akodon_aerosus\" or \"Abrothrix_aerosus\""),
            std::string::npos)
      << outLog->str;
}

}  // namespace
