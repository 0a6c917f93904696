// The record feed: records of own, KML, GBIF, XYD and table files (tab,
// comma or semicolon, UTF-8 or Windows-1252) matched to loaded terminals by
// name, the side files of unmatched names, real files of other programs, and
// the messages of bad input.
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "output/out.h"
#include "parser_fixture.h"

using namespace readertest;

namespace {

// Feeds run in a scratch folder: they write "unfeed.xml" and "unmatch.xml"
// into the working directory.
class FeedTest : public ScratchFolderTest {
 protected:
  // The scratch folder has to be entered before anything is fed. The target file brings one
  // record, which lies on Alpha, so the totals in the tests below start from 1 and a record fed to
  // Alpha shows up at index 1.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ASSERT_EQ(Read(DataPath("files", "feed-target.xml")), 1);
    ASSERT_EQ(numGeoRefs, 1);
  }
  int Feed(const std::string& path) { return FeedFile(path.c_str(), &progress); }
  static bool Exists(const char* name) { return g_file_test(name, G_FILE_TEST_EXISTS); }
  // The terminal a record fed under name went to.
  static Term* FeedTermFor(const char* name) {
    // Goes by the record's own name, which is the name it was fed under and may differ from the
    // terminal's. The first match in geoRefs order wins, so a test must feed each name it asks for
    // to one terminal.
    for (GList* l = geoRefs; l; l = l->next) {
      GeoRef* geo = static_cast<GeoRef*>(l->data);
      if (geo->name && strcmp(geo->name, name) == 0) return static_cast<Term*>(geo->termLink->data);
    }
    return nullptr;
  }
};

TEST_F(FeedTest, OwnTableIsReadBackWithEveryFieldOnTheTerminalOfItsName) {
  ASSERT_EQ(Feed(DataPath("files", "valid-own-table.txt")), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ExpectStoreConsistent();
  // The target's own record, one for Gamma and one for Alpha.
  EXPECT_EQ(numGeoRefs, 3);
  std::vector<GeoRef*> gamma = Records(TermNamed("Gamma"));
  ASSERT_EQ(gamma.size(), 1u);
  GeoRef* geo = gamma[0];
  EXPECT_STREQ(geo->name, "Gamma");
  EXPECT_DOUBLE_EQ(geo->lat, 10.25);
  EXPECT_DOUBLE_EQ(geo->lon, -60.5);
  EXPECT_STREQ(geo->collection, "MNHN");
  EXPECT_STREQ(geo->collectionDate, "1999-01-02");
  EXPECT_STREQ(geo->collector, "Perez");
  EXPECT_STREQ(geo->catalogCode, "C-1");
  EXPECT_STREQ(geo->identifiedBy, "Jones");
  EXPECT_STREQ(geo->url, "http://example.org/1");
  EXPECT_STREQ(geo->reference, "Smith 1990");
  // Matched by a synonym, the record is named by the stored synonym.
  Term* alpha = TermNamed("Alpha");
  std::vector<GeoRef*> records = Records(alpha);
  ASSERT_EQ(records.size(), 2u);
  // Compares pointers, not texts: the record shares the string in the terminal's synonym list.
  // Code that frees or replaces that synonym must therefore deal with the records named by it, and
  // the string may be freed once only.
  EXPECT_EQ(records[1]->name, static_cast<gchar*>(g_list_nth_data(alpha->synonyms, 1)));
  EXPECT_STREQ(records[1]->name, "Alpha beta");
  EXPECT_EQ(records[1]->collection, nullptr);
  // The progress total is the file's length in bytes, not its number of rows.
  EXPECT_EQ(progress.total, static_cast<gint32>(ReadWhole(DataPath("files", "valid-own-table.txt")).size()));
}

TEST_F(FeedTest, UnmatchedRecordsGoToTheSideFilesAndFeedAgainOnceRenamed) {
  // Four rows take three ways. Gamma matches and is added; both Delta rows lie on the globe but
  // match nothing, so they go to unfeed.xml; Epsilon's latitude of 95 rules out its record, yet
  // its name still reaches unmatch.xml. That leaves 1 + 1 = 2 records in the store.
  TempFile table(
      "Scientific name\tLatitude\tLongitude\tDataset\tCollector\n"
      "Delta\t1.5\t2.5\tUSNM\tA & B <x>\n"
      "Gamma\t3\t4\t\t\n"
      "Delta\t-1\t-2\t\t\n"
      "Epsilon\t95\t0\t\t\n");
  ASSERT_EQ(Feed(table.path), 1);
  EXPECT_EQ(numGeoRefs, 2);
  // Each record gets a folder of its own, even when the name repeats. Coordinates are written
  // longitude first with six decimals, so the row 1.5, 2.5 becomes 2.500000,1.500000. Markup
  // characters are replaced rather than escaped: "A & B <x>" turns into "A and B _x_".
  std::string unfeed = Format(
      "<?xml version=\"1.0\"?>\n<!-- Unreaded records from file %s -->\n\n<Nef>"
      "\n<Folder>\n\t<name>Delta</name>\n\t<SpecimenInfo>\n\t\t<name>Delta</name>\n\t\t<collection>USNM</collection>"
      "\n\t\t<collector>A and B _x_</collector>"
      "\n\t\t<Point>\n\t\t\t<coordinates>2.500000,1.500000</coordinates>\n\t\t</Point>\n\t</SpecimenInfo>\n</Folder>"
      "\n<Folder>\n\t<name>Delta</name>\n\t<SpecimenInfo>\n\t\t<name>Delta</name>"
      "\n\t\t<Point>\n\t\t\t<coordinates>-2.000000,-1.000000</coordinates>\n\t\t</Point>\n\t</SpecimenInfo>\n</Folder>"
      "\n\n</Nef>\n",
      table.path.c_str());
  EXPECT_EQ(ReadWhole("unfeed.xml"), unfeed);
  // A name met twice is listed once; one whose only record was off the globe too.
  EXPECT_EQ(ReadWhole("unmatch.xml"),
            "<?xml version=\"1.0\"?>\n\n<!-- Unmatched names -->\n\n\n<Nef>\n"
            "\n<Folder>\n\t<name>Delta</name>\n\t<synonym>Delta</synonym>\n</Folder>"
            "\n<Folder>\n\t<name>Epsilon</name>\n\t<synonym>Epsilon</synonym>\n</Folder>"
            "\n\n</Nef>\n\n");

  // The user corrects the name: exactly the unmatched records are added.
  std::string fixed = unfeed;
  // Each search starts again from the front and ends because the replacement does not contain
  // "Delta". Folder names and record names are both changed, so the folder still fits the records
  // in it.
  for (size_t at; (at = fixed.find("Delta")) != std::string::npos;) fixed.replace(at, 5, "Gamma");
  TempFile again(fixed);
  // The first feed's side files have to go, or the check at the end could not tell whether the
  // second feed wrote any.
  g_unlink("unfeed.xml");
  g_unlink("unmatch.xml");
  ASSERT_EQ(Feed(again.path), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ExpectStoreConsistent();
  std::vector<GeoRef*> gamma = Records(TermNamed("Gamma"));
  // A new record is put right behind the terminal's first one. With G from the table, the first
  // Delta record gives G, D1 and the second gives G, D2, D1, which is why the one with a collector
  // is found at index 2 and not at 1.
  ASSERT_EQ(gamma.size(), 3u);
  EXPECT_EQ(numGeoRefs, 4);
  EXPECT_STREQ(gamma[2]->collector, "A and B _x_");
  EXPECT_STREQ(gamma[2]->collection, "USNM");
  EXPECT_DOUBLE_EQ(gamma[2]->lon, 2.5);
  // Every name matched: no side file.
  EXPECT_FALSE(Exists("unfeed.xml"));
  EXPECT_FALSE(Exists("unmatch.xml"));
}

TEST_F(FeedTest, XYDFileFeedsNamedSpeciesAndKeepsUnnamedLabelsAside) {
  ASSERT_EQ(Feed(DataPath("files", "valid-xyd.xyd")), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ExpectStoreConsistent();
  std::vector<GeoRef*> gamma = Records(TermNamed("Gamma"));
  ASSERT_EQ(gamma.size(), 2u);
  EXPECT_STREQ(gamma[1]->name, "Gamma");
  EXPECT_DOUBLE_EQ(gamma[1]->lat, 11.0);
  EXPECT_EQ(numGeoRefs, 3);  // the species without a name adds nothing
  // A species without a name in the XYD file is filed under a label made for it, here species_1,
  // in the folder and in the record alike. The user can then replace that label by a real name and
  // feed the file again.
  EXPECT_EQ(ReadWhole("unfeed.xml"),
            Format("<?xml version=\"1.0\"?>\n<!-- Unreaded records from file %s -->\n\n<Nef>"
                   "\n<Folder>\n\t<name>species_1</name>\n\t<SpecimenInfo>\n\t\t<name>species_1</name>"
                   "\n\t\t<Point>\n\t\t\t<coordinates>1.000000,2.000000</coordinates>\n\t\t</Point>"
                   "\n\t</SpecimenInfo>\n</Folder>\n\n</Nef>\n",
                   DataPath("files", "valid-xyd.xyd").c_str()));
  EXPECT_NE(ReadWhole("unmatch.xml").find("<name>species_1</name>"), std::string::npos);
}

TEST_F(FeedTest, GbifOccurrencesAttachToTheTerminalOfTheirCompleteName) {
  ASSERT_EQ(Feed(DataPath("files", "valid-gbif-response.xml")), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ExpectStoreConsistent();
  // Index 0 is the record that came with the target file. The occurrence reached Alpha through the
  // synonym "Alpha beta", which the record then carries as its name.
  std::vector<GeoRef*> alpha = Records(TermNamed("Alpha"));
  ASSERT_EQ(alpha.size(), 2u);
  GeoRef* geo = alpha[1];
  EXPECT_STREQ(geo->name, "Alpha beta");
  EXPECT_STREQ(geo->collection, "Bird records");
  EXPECT_STREQ(geo->catalogCode, "CN-100");
  EXPECT_STREQ(geo->url, "http://data.gbif.org/ws/rest/occurrence/get/100");
  EXPECT_STREQ(geo->collectionDate, "2007-02-26");
  EXPECT_DOUBLE_EQ(geo->lat, -0.264551);
  EXPECT_DOUBLE_EQ(geo->lon, -91.445946);
  // Checks that an unmatched occurrence keeps its collection and catalogue code on the way to the
  // side file, in the order name, collection, catalogCode. Only this stretch is compared, so other
  // records in the file do not matter here.
  EXPECT_NE(ReadWhole("unfeed.xml").find("<name>Nomen nudum</name>\n\t<SpecimenInfo>\n\t\t<name>Nomen nudum"
                                         "</name>\n\t\t<collection>Bird records</collection>\n\t\t<catalogCode>"
                                         "CN-101</catalogCode>"),
            std::string::npos);
}

TEST_F(FeedTest, KmlFolderNamedAfterATerminalGivesItsPlacemarks) {
  // A real KML file: the folder "Downtown Virtual Tours" holds one point
  // placemark and four polygons of buildings, which are no records.
  std::string path = DataPath("peer", "fastkml_Document-clean.kml");
  ASSERT_EQ(Feed(path), 1);
  ExpectStoreConsistent();
  std::vector<GeoRef*> tours = Records(TermNamed("Downtown Virtual Tours"));
  ASSERT_EQ(tours.size(), 1u);
  EXPECT_STREQ(tours[0]->name, "HBC Bastion");
  EXPECT_DOUBLE_EQ(tours[0]->lon, -123.93563168);
  EXPECT_DOUBLE_EQ(tours[0]->lat, 49.16716103);
  // Every placemark name in the folder becomes a synonym, records or not.
  EXPECT_EQ(Synonyms(TermNamed("Downtown Virtual Tours")),
            (std::vector<std::string>{"Building", "Downtown Virtual Tours", "HBC Bastion"}));
  // Placemarks outside a matched folder are kept under their own names.
  std::string unmatch = ReadWhole("unmatch.xml");
  // A placemark that belongs to no matched folder is not dropped: its name has to turn up among
  // the unmatched ones.
  EXPECT_NE(unmatch.find("<name>General Motors Place</name>"), std::string::npos);
  EXPECT_NE(unmatch.find("<name>Vancouver Film Studios</name>"), std::string::npos);
}

TEST_F(FeedTest, PeerTablesLatin1AndWindowsLineEndsAreReadWhole) {
  for (const char* name : {"derived_spheniscus_portal_latin1.txt", "derived_spheniscus_portal_crlf.txt"}) {
    SCOPED_TRACE(name);
    // The store outlives a pass of the loop, so without a fresh target the second table's 120
    // records would be added to those of the first.
    DestroyBioGeo();
    ASSERT_EQ(Read(DataPath("files", "feed-target.xml")), 1);
    ASSERT_EQ(Feed(DataPath("peer", name)), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ExpectStoreConsistent();
    std::vector<GeoRef*> records = Records(TermNamed("Spheniscus mendiculus"));
    ASSERT_EQ(records.size(), 120u);
    // The first row of the source table is the terminal's first record.
    GeoRef* first = records[0];
    EXPECT_STREQ(first->catalogCode, "OBS249585503");
    EXPECT_STREQ(first->collector, "obsr122899");
    EXPECT_STREQ(first->collectionDate, "2007-02-26T00:00:00");
    EXPECT_DOUBLE_EQ(first->lat, -0.264551);
    EXPECT_DOUBLE_EQ(first->lon, -91.445946);
    // Latin-1 comes in as UTF-8, and no carriage return stays.
    EXPECT_STREQ(first->collection, "Gal\xc3\xa1pagos");
    // Later records go right behind the terminal's first one.
    EXPECT_STREQ(records[1]->catalogCode, "OBS154265268") << "the last row";
    EXPECT_EQ(strchr(records[1]->catalogCode, '\r'), nullptr);
    // Both tables hold one species that the target knows, so neither pass may leave a side file; a
    // file from the first pass would also show up in the second.
    EXPECT_FALSE(Exists("unfeed.xml"));
  }
}

// Today's GBIF download: Darwin Core headers, 259 columns, one species.
TEST_F(FeedTest, GbifDownloadFeedsEveryRecordToTheTerminalOfItsSpecies) {
  const std::string download = DataPath("peer", "gbif_dwca_spheniscus_occurrence.txt");
  ASSERT_EQ(Feed(download), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ExpectStoreConsistent();
  std::vector<GeoRef*> records = Records(TermNamed("Spheniscus mendiculus"));
  ASSERT_EQ(records.size(), 120u);
  // The 120 records of the download and the one the target file brought.
  EXPECT_EQ(numGeoRefs, 121);
  // The report on missing columns is filled in when a table's header cannot be used; after a good
  // header it has to be NULL.
  EXPECT_EQ(GetFeedColumnReport(), nullptr);
  // Rows 1 and 4 of the file and an iNaturalist row, field by field.
  struct Row {
    const char* catalogue;
    double lat, lon;
    const char* collector;
    const char* date;
    const char* collection;  // datasetName, else institutionCode
    const char* url;         // references, else occurrenceID
    // Null means that the record's field must be null as well: EXPECT_STREQ takes two null
    // pointers as equal and a null against any text, even an empty one, as different.
    const char* identifiedBy;
  } rows[] = {
      {"OBS249585503", -0.264551, -91.445946, "obsr122899", "2007-02-26T00:00:00", "CLO",
       "URN:catalog:CLO:EBIRD:OBS249585503", nullptr},
      {"OBS249585516", -0.597285, -91.08318, "obsr122899", "2007-02-24T00:00:00", "CLO",
       "URN:catalog:CLO:EBIRD:OBS249585516", nullptr},
      {"208917", -0.107821, -91.590494, "Victor W Fazio III", "2010-02-15T00:00:00",
       "iNaturalist research-grade observations", "https://www.inaturalist.org/observations/208917",
       "Victor W Fazio III"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.catalogue);
    GeoRef* geo = nullptr;
    // The records do not lie in file order, as later ones are inserted behind the first, so a row
    // is looked up by its catalogue number instead of by index.
    for (GeoRef* r : records)
      if (r->catalogCode && strcmp(r->catalogCode, row.catalogue) == 0) geo = r;
    ASSERT_NE(geo, nullptr);
    EXPECT_STREQ(geo->name, "Spheniscus mendiculus");  // species, not the authored scientificName
    EXPECT_DOUBLE_EQ(geo->lat, row.lat);
    EXPECT_DOUBLE_EQ(geo->lon, row.lon);
    EXPECT_STREQ(geo->collector, row.collector);
    EXPECT_STREQ(geo->collectionDate, row.date);
    EXPECT_STREQ(geo->collection, row.collection);
    EXPECT_STREQ(geo->url, row.url);
    EXPECT_STREQ(geo->identifiedBy, row.identifiedBy);  // never the "identifier" column
    EXPECT_EQ(geo->reference, nullptr);
  }

  // Over data without the species, all 120 go to the side files, and come
  // back with their fields once the name is put right.
  TempFile other("<Nef><Tree><Node><Node><name>Spheniscus demersus</name></Node>"
                 "<Node><name>Spheniscus humboldti</name></Node></Node></Tree></Nef>\n");
  // The download is fed a second time, now to a store whose two species are other ones. It holds
  // no record at the start, so a count of 0 afterwards proves that nothing was attached to a
  // merely similar name such as another Spheniscus.
  DestroyBioGeo();
  ASSERT_EQ(Read(other.path), 1);
  ASSERT_EQ(Feed(download), 1);
  EXPECT_EQ(numGeoRefs, 0);
  std::string unfeed = ReadWhole("unfeed.xml");
  size_t folders = 0;
  // Stepping one character past each hit lets the search move on to the next folder; it ends when
  // find returns npos. The pattern spans the folder's name and the start of its record, so the
  // name inside the record is not counted twice.
  for (size_t at = 0; (at = unfeed.find("<name>Spheniscus mendiculus</name>\n\t<SpecimenInfo>", at)) !=
                      std::string::npos;
       at++)
    folders++;
  EXPECT_EQ(folders, 120u);
  EXPECT_NE(unfeed.find("\n\t\t<catalogCode>208917</catalogCode>"
                        "\n\t\t<url>https://www.inaturalist.org/observations/208917</url>"
                        "\n\t\t<identifiedBy>Victor W Fazio III</identifiedBy>"),
            std::string::npos);
  EXPECT_NE(ReadWhole("unmatch.xml").find("\n<Folder>\n\t<name>Spheniscus mendiculus</name>"), std::string::npos);
  // Here the side file stays as it was written and the store is changed instead: the target that
  // has the species is loaded again. The text is held in a file of its own, apart from the
  // unfeed.xml that feeds write.
  TempFile fixed(unfeed);
  DestroyBioGeo();
  ASSERT_EQ(Read(DataPath("files", "feed-target.xml")), 1);
  ASSERT_EQ(Feed(fixed.path), 1);
  std::vector<GeoRef*> again = Records(TermNamed("Spheniscus mendiculus"));
  ASSERT_EQ(again.size(), 120u);
  // The first record of the side file is the table's first row, so the side file keeps the table's
  // order.
  EXPECT_STREQ(again[0]->collection, "CLO");
  EXPECT_STREQ(again[0]->url, "URN:catalog:CLO:EBIRD:OBS249585503");
}

// The real comma-separated table: "Bradypus variegatus" finds the tree's
// "Bradypus_variegatus".
TEST_F(FeedTest, CommaSeparatedPeerTableFeedsTheTerminalWrittenWithUnderscores) {
  DestroyBioGeo();
  TempFile data("<Nef><Tree><Node><Node><name>Bradypus_variegatus</name></Node>"
                "<Node><name>Choloepus hoffmanni</name></Node></Node></Tree></Nef>\n");
  ASSERT_EQ(Read(data.path), 1);
  ASSERT_EQ(Feed(DataPath("peer", "dismo_bradypus.csv")), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  ExpectStoreConsistent();
  std::vector<GeoRef*> records = Records(TermNamed("Bradypus_variegatus"));
  ASSERT_EQ(records.size(), 116u);
  // The two spellings stay apart: the record keeps the blank of its row while the terminal keeps
  // the underscore of the tree, and neither is rewritten to fit the other.
  EXPECT_STREQ(records[0]->name, "Bradypus variegatus");
  EXPECT_DOUBLE_EQ(records[0]->lon, -65.4);
  EXPECT_DOUBLE_EQ(records[0]->lat, -10.3833);
  EXPECT_FALSE(Exists("unfeed.xml"));
}

// Small tables of every kind (and an XYD file), and what each record gets.
struct TableCase {
  const char* name;
  const char* text;
  const char* term;  // the terminal of every record
  // Places not given in a case are zero-initialised, so a null name marks the end of the list. A
  // case with three records fills the array and has no such mark, which is why the count in the
  // test also stops at 3.
  struct Record {
    const char* name;
    double lat, lon;
    const char* collection;
    const char* collector;
    const char* identifiedBy;
  } records[3];
};

// What the expectations rest on: blanks around a cell and around its quotes are dropped, a doubled
// quote stands for one, and a line end inside quotes becomes a blank. An empty cell gives a null
// field. Semicolon tables may use decimal commas, so "-10,25" is -10.25. XYD pairs are longitude
// then latitude: "-2 -1" gives latitude -1. Bytes that are not UTF-8 are taken as Windows-1252, so
// \x80 becomes the euro sign.
const TableCase kTables[] = {
    {"comma-separated, quotes holding commas, quotes and a line end",
     "species,lat,lon,datasetName,recordedBy\n"
     "Gamma,1.5,-2.5,\"Smith, Jones & Co\",\"O'Brien \"\"the elder\"\"\"\n"
     " Gamma , \"3\" , 4 ,\"two\nlines\",  padded  \r\n"
     "\"Gamma\",5,6,,\"<x>\"\n",
     "Gamma",
     {{"Gamma", 1.5, -2.5, "Smith, Jones and Co", "O'Brien \"the elder\"", nullptr},
      {"Gamma", 3, 4, "two lines", "padded", nullptr},
      {"Gamma", 5, 6, nullptr, "_x_", nullptr}}},
    {"semicolon-separated with decimal commas and a byte-order mark",
     "\xEF\xBB\xBFScientific name;Latitude;Longitude;Collector\n"
     "Gamma;-10,25;60,5;P\xc3\xa9rez\n"
     "Gamma;\"1,5\";2;\"a;b\"\n",
     "Gamma",
     {{"Gamma", -10.25, 60.5, nullptr, "P\xc3\xa9rez", nullptr}, {"Gamma", 1.5, 2, nullptr, "a;b", nullptr}}},
    {"Latin-1 with accented names",
     "Scientific name\tLatitude\tLongitude\tCollector\n"
     "Ni\xf1o andino\t-1\t-2\tM\xfcller\n"
     "Ni\xf1o andino\t-3\t-4\t\x93Jos\xe9\x94 \x80\n",
     "Ni\xc3\xb1o andino",
     {{"Ni\xc3\xb1o andino", -1, -2, nullptr, "M\xc3\xbcller", nullptr},
      {"Ni\xc3\xb1o andino", -3, -4, nullptr, "\xe2\x80\x9cJos\xc3\xa9\xe2\x80\x9d \xe2\x82\xac", nullptr}}},
    {"XYD file in Latin-1", "spp 1\nxydata\nsp 0 [Ni\xf1o andino]\n-2 -1\n-4 -3\n", "Ni\xc3\xb1o andino",
     {{"Ni\xc3\xb1o andino", -1, -2, nullptr, nullptr, nullptr},
      {"Ni\xc3\xb1o andino", -3, -4, nullptr, nullptr, nullptr}}},
    {"Windows line ends, Darwin Core headers in another order",
     "decimalLongitude\tscientificName\tidentifier\tdecimalLatitude\tidentifiedBy\tspecies\r\n"
     "2\tGamma L.\tID-1\t1\tJones\tGamma\r\n"
     "4\tGamma L.\tID-2\t3\t\t\r\n",
     "Gamma",
     // Without a species, the row's scientificName serves, found without its author.
     {{"Gamma", 1, 2, nullptr, nullptr, "Jones"}, {"Gamma L.", 3, 4, nullptr, nullptr, nullptr}}},
};

TEST_F(FeedTest, TablesOfEveryKindAreFedExactlyAndSaveAsValidUTF8) {
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.name);
    DestroyBioGeo();
    // The target is built for each case and is UTF-8 whatever the table's encoding. An accented
    // name can thus match only if the feed converts the table's names before it compares them.
    TempFile data(Format("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Nef><Tree><Node><Node><name>%s</name></Node>"
                         "<Node><name>Other</name></Node></Node></Tree></Nef>\n",
                         c.term));
    ASSERT_EQ(Read(data.path), 1);
    TempFile table(c.text);
    ASSERT_EQ(Feed(table.path), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    ExpectStoreConsistent();
    EXPECT_FALSE(Exists("unfeed.xml"));
    size_t expected = 0;
    while (expected < 3 && c.records[expected].name) expected++;
    std::vector<GeoRef*> records = Records(TermNamed(c.term));
    ASSERT_EQ(records.size(), expected);
    for (size_t i = 0; i < expected; i++) {
      // Each row has a latitude of its own.
      const TableCase::Record& want = c.records[i];
      // Rows are told apart by latitude because the list order differs from the table's. Exact
      // comparison works as long as the latitudes in the table above are numbers a double holds
      // exactly, such as 1.5 or -10.25; keep to such values in new cases.
      const GeoRef* geo = nullptr;
      for (const GeoRef* r : records)
        if (r->lat == want.lat) geo = r;
      ASSERT_NE(geo, nullptr) << i;
      EXPECT_STREQ(geo->name, want.name) << i;
      EXPECT_DOUBLE_EQ(geo->lat, want.lat) << i;
      EXPECT_DOUBLE_EQ(geo->lon, want.lon) << i;
      EXPECT_STREQ(geo->collection, want.collection) << i;
      EXPECT_STREQ(geo->collector, want.collector) << i;
      EXPECT_STREQ(geo->identifiedBy, want.identifiedBy) << i;
    }
    // Saved, the data are UTF-8 that xmllint and our reader take back.
    std::multiset<std::string> collectors, collectorsBack;
    // Copied as strings because the records are destroyed before the comparison. A multiset
    // ignores order but still notices a collector lost or doubled, and a null collector counts as
    // an empty text on both sides.
    for (const GeoRef* r : records) collectors.insert(r->collector ? r->collector : "");
    ASSERT_TRUE(WriteXMLFile("saved.xml"));
    std::string saved = ReadWhole("saved.xml");
    EXPECT_TRUE(g_utf8_validate(saved.data(), static_cast<gssize>(saved.size()), nullptr));
    // Needs xmllint on the path of the machine that runs the tests. The relative name works
    // because the working directory is the scratch folder.
    EXPECT_EQ(system("xmllint --noout saved.xml 2>&1"), 0) << saved;
    // From here on the pointers in records are stale; what follows uses just the copied collectors
    // and the expected count.
    DestroyBioGeo();
    ASSERT_EQ(Read("saved.xml"), 1);
    std::vector<GeoRef*> back = Records(TermNamed(c.term));
    ASSERT_EQ(back.size(), expected);
    for (const GeoRef* r : back) collectorsBack.insert(r->collector ? r->collector : "");
    EXPECT_EQ(collectorsBack, collectors);
    g_unlink("saved.xml");
  }
}

// Which terminal a table's name finds: as it stands, then without its
// authorship, then with underscores and blanks as the same.
TEST_F(FeedTest, TableNamesMatchWithoutAuthorshipAndUnderscores) {
  DestroyBioGeo();
  // The list holds near misses on purpose: a species beside its own form and subspecies, a name
  // with a subgenus in brackets, "Aus bus" beside "Aus_bus_Smith", and the open name "Aus sp.". A
  // match that strips too much would land on one of these instead of finding nothing.
  const char* terminals[] = {"Spheniscus_mendiculus", "Solanum acaule", "Solanum acaule f. acaule",
                             "Solanum acaule subsp. aemulans", "Puma concolor", "Aus (Bus) cus", "Aus bus",
                             "Aus_bus_Smith", "Aus sp.", "Gamma"};
  GString* data = g_string_new("<Nef><Tree><Node>");
  for (const char* t : terminals) g_string_append_printf(data, "<Node><name>%s</name></Node>", t);
  g_string_append(data, "<Node><name>Delta</name><synonym>Delta_epsilon</synonym></Node></Node></Tree></Nef>\n");
  TempFile file(data->str);
  g_string_free(data, TRUE);
  ASSERT_EQ(Read(file.path), 1);
  // The order of the attempts decides "Aus bus Smith": no terminal has exactly that name, and
  // dropping the author gives "Aus bus", which is found before underscores are treated as blanks.
  // "Aus_bus_Smith" in turn is found as it stands. Authors may be dropped, but ranks, numbers,
  // single letters after "sp." and the hybrid sign may not, as these make another taxon.
  struct Case {
    const char* row;
    const char* term;  // NULL: matches nothing
  } cases[] = {
      {"Spheniscus mendiculus Sundevall, 1871", "Spheniscus_mendiculus"},  // the GBIF download's name
      {"Spheniscus mendiculus", "Spheniscus_mendiculus"},
      {"Bradypus variegatus", nullptr},  // the CSV's name, with no terminal of it here
      {"Solanum acaule Bitter", "Solanum acaule"},
      {"Solanum acaule f. acaule", "Solanum acaule f. acaule"},
      {"Solanum acaule subsp. aemulans (Bitter et Wittm.) Hawkes et Hjert.", "Solanum acaule subsp. aemulans"},
      {"Solanum acaule Bitter subsp. aemulans", "Solanum acaule subsp. aemulans"},
      {"Solanum acaule var. punae", nullptr},  // another rank is no author
      {"Solanum tuberosum L.", nullptr},
      {"Aus bus 2", nullptr},  // a numbered morphospecies is no "Aus bus"
      {"Aus sp. C", nullptr},
      {"Aus bus x Aus cus", nullptr},
      {"Aus bus \xC3\x97 Puma concolor", nullptr},
      {"Puma concolor (Linnaeus, 1771)", "Puma concolor"},
      {"Puma concolor de Wit", "Puma concolor"},
      {"Puma concolor Linnaeus, 1771", "Puma concolor"},
      {"Aus (Bus) cus d'Orbigny, 1839", "Aus (Bus) cus"},
      {"Aus bus Smith", "Aus bus"},  // without the author before the underscores
      {"Aus_bus_Smith", "Aus_bus_Smith"},
      {"Gamma_L.", "Gamma"},
      {"Delta  epsilon Jones", "Delta"},  // a synonym, loosely
  };
  GString* table = g_string_new("Scientific name\tLatitude\tLongitude\n");
  // All rows go into one table. A matched name becomes a synonym of its terminal, so a row added
  // here can be found through a name that an earlier row brought in; keep that in mind when adding
  // cases or changing their order.
  for (const Case& c : cases) g_string_append_printf(table, "%s\t1\t2\n", c.row);
  TempFile rows(table->str);
  g_string_free(table, TRUE);
  ASSERT_EQ(Feed(rows.path), 1);
  ExpectStoreConsistent();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // NULL when no record bears the name, which is the expected outcome for a row that matches
    // nothing.
    Term* found = FeedTermFor(c.row);
    EXPECT_EQ(found, c.term ? TermNamed(c.term) : nullptr);
    // Matched, the row's own name is the record's, kept as a synonym.
    if (found) {
      EXPECT_EQ(GetTermFromName(c.row), found);
    }
  }
  // Exactly the names that found nothing are listed as unmatched.
  std::string unmatch = ReadWhole("unmatch.xml");
  // Both sides are truth values: the name is absent from the list exactly when the case names a
  // terminal. The tags in the pattern keep a short name from being found inside a longer one.
  for (const Case& c : cases)
    EXPECT_EQ(unmatch.find(Format("<name>%s</name>", c.row)) == std::string::npos, c.term != nullptr) << c.row;
}

TEST_F(FeedTest, TableWithoutNameOrCoordinateColumnsSaysWhatItLookedFor) {
  // missing is the wording for the columns not found, joined with commas and "and"; found is the
  // end of the report, where the header is quoted as it was split. A header without tab, comma or
  // semicolon, such as "a|b|c", counts as one column and is reported as tab-separated.
  struct Case {
    const char* text;
    const char* missing;
    const char* found;
  } cases[] = {
      {"species,x,y\nGamma,1,2\n", "the latitude and the longitude",
       "Columns found (comma-separated): \"species\", \"x\", \"y\""},
      {"Taxa\tLatitude\tLongitude\nGamma\t1\t2\n", "the taxon name",
       "Columns found (tab-separated): \"Taxa\", \"Latitude\", \"Longitude\"\nAs a presence-absence table: "
       "longitude \"Longitude\" and latitude \"Latitude\", but no column of species (numbers, above 0 for "
       "presence)"},
      {"a|b|c\n", "the taxon name, the latitude and the longitude", "Columns found (tab-separated): \"a|b|c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Messages pile up across the loop, and the comparison below expects exactly one.
    HeadlessClearErrors();
    TempFile table(c.text);
    EXPECT_EQ(Feed(table.path), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{Format("Unknown file format\nFile: %s", table.path.c_str())});
    // The report is kept apart from the error message, which says just that the format is unknown.
    // It must be checked for NULL before a std::string is built from it.
    ASSERT_NE(GetFeedColumnReport(), nullptr);
    EXPECT_EQ(std::string(GetFeedColumnReport()),
              Format("\n\nFile %s: no column for %s\nColumns looked for:"
                     "\n\ttaxon name: \"scientific name\", \"species\", \"scientificname\", \"name\", \"taxon\""
                     "\n\tlatitude: \"latitude\", \"decimallatitude\", \"lat\""
                     "\n\tlongitude: \"longitude\", \"decimallongitude\", \"lon\", \"long\", \"lng\"\n%s",
                     table.path.c_str(), c.missing, c.found));
    EXPECT_EQ(numGeoRefs, 1);
    EXPECT_FALSE(Exists("unfeed.xml"));
  }
}

// Bad input: the exact message, the records read before it stay, the side
// files hold what was collected, and nothing else changes.
struct BadFeed {
  const char* name;
  const char* text;
  // Null when the input is accepted without a message.
  const char* message;  // %s: the file name
  long line;            // -1: the message has no line
  // Records that still reach Gamma, whether or not the feed fails in the end.
  int added;
  // Independent of the message: coordinates off the globe in XML are reported, yet the feed goes
  // on and succeeds.
  gboolean fails;
};

const BadFeed kBadFeeds[] = {
    {"xml coordinates off the globe",
     "<Nef><Node><name>Gamma</name>\n<SpecimenInfo><Point><coordinates>1,2</coordinates></Point></SpecimenInfo>\n"
     "<SpecimenInfo><Point><coordinates>1,95</coordinates></Point></SpecimenInfo>\n</Node></Nef>\n",
     "\nBad '<coordinates>' token\nFile %s, line %ld\n", 3, 1, FALSE},
    {"xml coordinates without point",
     "<Nef><Node><name>Gamma</name>\n<SpecimenInfo><Point><coordinates>1,2</coordinates></Point></SpecimenInfo>\n"
     "<coordinates>3,4</coordinates></Node></Nef>\n",
     "\nReading '<coordinates>', without <point>\nFile %s, line %ld\n", 3, 1, TRUE},
    {"xml cut short",
     "<Nef><Node><name>Gamma</name>\n<SpecimenInfo><Point><coordinates>1,2</coordinates></Point></SpecimenInfo>\n"
     "<SpecimenInfo><Point>",
     "\nUnexpected file format\nFile %s, line %ld\n", 3, 1, TRUE},
    {"table with a word for a latitude",
     "Scientific name\tLatitude\tLongitude\nGamma\t1\t2\nGamma\tnorth\t2\nGamma\t3\t4\n",
     "Expecting real value\nFile: %s, line: %ld, column: %ld", 3, 1, TRUE},
    {"table whose whole last row has no line end",
     "Scientific name\tLatitude\tLongitude\nGamma\t1\t2\nGamma\t3\t4", nullptr, 0, 2, FALSE},
    {"table cut inside its last row", "Scientific name\tLatitude\tLongitude\nGamma\t1\t2\nGamma\t3",
     "Unexpected End of File\nLast row not read\nFile: %s, line: %ld", 3, 1, TRUE},
    {"table header only", "Scientific name\tLatitude", "Unknown file format\nFile: %s", -1, 0, TRUE},
    {"xyd without data keyword", "spp 1\nynegative\n", "Unexpected End of File\nExpecting 'xydata' keyword\nFile: %s",
     -1, 0, TRUE},
    {"xyd word for a keyword", "spp 1\nxydata\nsp 0 [Gamma]\n1 2\nspecies 1 [Gamma]\n",
     "Unknown expression species\nExpecting 'sp' keyword\nFile: %s, line: %ld", 5, 1, TRUE},
    {"xyd species without number", "spp 1\nxydata\nsp [Gamma]\n1 2\n",
     "Expecting number after 'sp' keyword\nFile: %s, line: %ld", 3, 0, TRUE},
    {"xyd unclosed name", "spp 1\nxydata\nsp 0 [Gamma\n1 2\n", "Unclosed species name\nExpecting ']'\nFile: %s", -1,
     0, TRUE},
    {"xyd word among numbers", "spp 1\nxydata\nsp 0 [Gamma]\n1 2\nnorth 3\n", "Expecting number\nFile: %s, line: %ld",
     5, 1, TRUE},
    {"xyd lone number at the end", "spp 1\nxydata\nsp 0 [Gamma]\n1 2\n3", "Unexpected End of File\nFile: %s", -1, 1,
     TRUE},
    {"xyd stop bytes among keywords", "spp 1 ( ) : xydata\nsp 0 [Gamma]\n1 2\n", nullptr, 0, 1, FALSE},
};

TEST_F(FeedTest, BadInputGivesItsMessageAndKeepsWhatWasRead) {
  for (const BadFeed& c : kBadFeeds) {
    SCOPED_TRACE(c.name);
    DestroyBioGeo();
    // Loaded anew for each case, so that the counts below start from one record and an empty
    // Gamma.
    ASSERT_EQ(Read(DataPath("files", "feed-target.xml")), 1);
    HeadlessClearErrors();
    TempFile file(c.text);
    EXPECT_EQ(Feed(file.path), c.fails ? 0 : 1);
    std::vector<std::string> expected;
    if (c.message && c.line < 0) expected.push_back(Format(c.message, file.path.c_str()));
    // One message also asks for a column, and 1 is the number expected for the latitude, the
    // second cell of its row. The other formats have no place for this last argument, and printf
    // ignores arguments left over.
    if (c.message && c.line >= 0) expected.push_back(Format(c.message, file.path.c_str(), c.line, 1L));
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(numGeoRefs, 1 + c.added);
    EXPECT_EQ(static_cast<int>(Records(TermNamed("Gamma")).size()), c.added);
    // A failed feed must not create terminals: the four of the target file are all there is.
    EXPECT_EQ(numSpp, 4);
    ExpectStoreConsistent();
  }
}

// A coordinate is one whole number on the globe. Its numeric prefix is
// another place ("10°30'S" is not +10), so such a row is left out and counted,
// as is one off the globe; the feed goes on.
TEST_F(FeedTest, TableRowsWhoseCoordinatesAreNotWholeNumbersAreCountedNotRead) {
  struct Case {
    // The literal with the degree sign is split in two because a hex escape takes in every hex
    // digit that follows: "\xB030" would be read as one escape.
    const char* latitude;
    // A cell that is empty or goes wrong after a number starts, like "12abc", only costs its row.
    // A cell that is a plain word, like "north" in the bad feeds above, stops the whole feed, so
    // such a text does not belong in this list.
    bool read;
  } cases[] = {
      {"10.5", true},   {" -2.97 ", true}, {"-10,25", true},  // a decimal comma
      {"10\xC2\xB0" "30'S", false}, {"60.2W", false}, {"0x10", false}, {"12abc", false}, {"1 2", false},
      {"1e400", false}, {"0e400", true}, {"95", false}, {"", false},
  };
  GString* table = g_string_new("Scientific name\tLatitude\tLongitude\n");
  int expectRead = 0;
  for (const Case& c : cases) {
    g_string_append_printf(table, "Gamma\t%s\t2\n", c.latitude);
    expectRead += c.read;
  }
  // A sound latitude with a bad longitude, to show that the rule covers both cells.
  g_string_append(table, "Gamma\t1\t179.9W\n");
  TempFile file(table->str);
  g_string_free(table, TRUE);
  ASSERT_EQ(Feed(file.path), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  std::vector<GeoRef*> gamma = Records(TermNamed("Gamma"));
  ASSERT_EQ(static_cast<int>(gamma.size()), expectRead);
  std::multiset<double> latitudes;
  for (GeoRef* geo : gamma) latitudes.insert(geo->lat);
  // The four values read, from the cells 10.5, " -2.97 ", "-10,25" and "0e400". The last is zero
  // whatever its exponent, while "1e400" is too large for a double and is left out.
  EXPECT_EQ(latitudes, (std::multiset<double>{10.5, -2.97, -10.25, 0.0}));
  // Twelve cases and the row with the bad longitude make 13; 4 are read, so 9 are counted as not
  // read.
  EXPECT_EQ(GetNumFeedRowsNotRead(), static_cast<int>(G_N_ELEMENTS(cases)) + 1 - expectRead);
  // Pairs of an XYD file and coordinates of a KML one are held to the same rule.
  TempFile xyd("spp 1\nxydata\nsp 0 [Gamma]\n1 2\n1e400 3\n4 5\n");
  ASSERT_EQ(Feed(xyd.path), 1);
  // The count belongs to the last feed and does not add up: it was 9 before, and this file has one
  // bad pair between two good ones.
  EXPECT_EQ(GetNumFeedRowsNotRead(), 1);
  TempFile kml(
      "<kml><Document><Placemark><name>Gamma</name><Point><coordinates>-60.2,10.5S</coordinates></Point>"
      "</Placemark></Document></kml>\n");
  HeadlessClearErrors();
  const int before = numGeoRefs;
  ASSERT_EQ(Feed(kml.path), 1);
  EXPECT_EQ(numGeoRefs, before);
  // In KML a bad coordinate is reported with its line instead of being counted, but the feed still
  // returns 1.
  EXPECT_EQ(Errors(), std::vector<std::string>{Format("\nBad '<coordinates>' token\nFile %s, line %ld\n",
                                                       kml.path.c_str(), 1L)});
}

TEST_F(FeedTest, ErrorWritesTheSideFilesOfWhatWasCollected) {
  // The Delta row is collected as unmatched first; the word "x" for a latitude then ends the feed.
  // The side files must hold Delta even though the feed returns 0, or the user would lose it.
  TempFile table("Scientific name\tLatitude\tLongitude\nDelta\t1\t2\nGamma\tx\t2\n");
  EXPECT_EQ(Feed(table.path), 0);
  EXPECT_NE(ReadWhole("unfeed.xml").find("<coordinates>2.000000,1.000000</coordinates>"), std::string::npos);
  EXPECT_NE(ReadWhole("unmatch.xml").find("<name>Delta</name>"), std::string::npos);
}

// Names are matched as GetTermFromName matches them: a terminal's name before
// any synonym, then the first terminal in spp order with the synonym, also
// for synonyms the feed itself adds.
TEST_F(FeedTest, NamesMatchTerminalNamesFirstThenTheFirstSynonym) {
  DestroyBioGeo();
  // Set up so that the rules give different answers. "B" is a synonym of A, which comes first, and
  // also the name of a later terminal, which must win. "Shared" is a synonym of both A and B, so A
  // gets it as the first in order.
  TempFile data(
      "<Nef><Tree><Node><Node><name>A</name><synonym>B</synonym><synonym>Shared</synonym></Node>"
      "<Node><Node><name>B</name><synonym>Shared</synonym></Node><Node><name>C</name></Node></Node></Node>"
      "</Tree></Nef>\n");
  ASSERT_EQ(Read(data.path), 1);
  // This feed makes "Late" a synonym of C, as the placemark lies in the folder named C. The table
  // fed next can match "Late" only through that addition, so the feed's index of names has to
  // include it.
  TempFile kml(
      "<kml><Document><Folder><name>C</name><Placemark><name>Late</name><Point><coordinates>1,1</coordinates>"
      "</Point></Placemark></Folder></Document></kml>\n");
  ASSERT_EQ(Feed(kml.path), 1);
  TempFile table("Scientific name\tLatitude\tLongitude\nB\t1\t1\nShared\t2\t2\nLate\t3\t3\n");
  ASSERT_EQ(Feed(table.path), 1);
  // Compares with GetTermFromName instead of fixed terminals, so that the two ways of finding a
  // name cannot drift apart; the counts below then pin down which terminal each name reached.
  for (const char* name : {"B", "Shared", "Late"}) EXPECT_EQ(FeedTermFor(name), GetTermFromName(name)) << name;
  EXPECT_EQ(Records(TermNamed("A")).size(), 1u);  // Shared
  EXPECT_EQ(Records(TermNamed("B")).size(), 1u);  // B
  EXPECT_EQ(Records(TermNamed("C")).size(), 2u);  // the placemark, and Late as its synonym
  EXPECT_FALSE(Exists("unfeed.xml"));
}

TEST_F(FeedTest, APhyloXMLFileIsNoRecordSource) {
  std::string path = DataPath("peer", "biopython_distribution.xml");
  EXPECT_EQ(Feed(path), 0);
  std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 looks for the text at the very start only, so this asks whether the
  // message begins so. The line number after it is left open.
  EXPECT_EQ(errors[0].rfind("\nUnexpected file format\nFile " + path + ", line ", 0), 0u);
  EXPECT_EQ(numGeoRefs, 1);
}

TEST_F(FeedTest, UnreadableFileGivesTheStreamMessage) {
  // The path does not exist, so the failure comes on opening the file, before its format is looked
  // at, and the message differs from the one for an unknown format.
  EXPECT_EQ(Feed("/nonexistent/records.txt"), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"\nUnable to open file /nonexistent/records.txt\n"});
}

}  // namespace
