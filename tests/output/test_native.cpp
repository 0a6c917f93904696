// The native data writers: the layout byte for byte against golden files,
// round trips through the reader that lose nothing, names that would break
// the file, and xmllint's verdict on what is written.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/biogeo.h"
#include "core/headless.h"
#include "support/fixture_text.h"
#include "input/parser.h"
#include "output/out.h"

namespace {

// Joins the collected messages with nothing between them, so an empty result proves that no
// message was raised, and a test that expects one message also fails when a second follows it.
std::string Errors() {
  std::string all;
  GPtrArray* errors = HeadlessErrors();
  for (guint i = 0; i < errors->len; i++) all += static_cast<const char*>(errors->pdata[i]);
  return all;
}

// Everything the native format carries, as one text: trees, nodes in
// pre-order with ids, names, ages and nesting, synonyms, records with every field.
std::string StoreText() {
  GString* text = g_string_new(nullptr);
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    g_string_append_printf(text, "tree %s\n", tree->name);
    // The lambda captures nothing, so it converts to the C callback that GLib wants; the text
    // travels through the data pointer instead. Each return of FALSE continues the traversal,
    // where TRUE would end it and cut the tree short.
    g_node_traverse(
        tree->root, G_PRE_ORDER, G_TRAVERSE_ALL, -1,
        [](GNode* gnode, gpointer data) -> gboolean {
          GString* out = static_cast<GString*>(data);
          Node* node = static_cast<Node*>(gnode->data);
          // g_node_depth counts the root as 1, so the root is indented by 2 blanks, its children
          // by 4. A null name prints as "-", since %s needs a string.
          g_string_append_printf(out, "%*snode %d [%s] age %d children %u\n", 2 * static_cast<int>(g_node_depth(gnode)),
                                 "", node->id, node->name ? node->name : "-", node->age, g_node_n_children(gnode));
          Term* term = node->term;
          if (!term) return FALSE;
          g_string_append_printf(out, "  term [%s] synonyms", term->name ? term->name : "-");
          for (GList* s = term->synonyms; s; s = s->next) g_string_append_printf(out, " [%s]", static_cast<gchar*>(s->data));
          g_string_append_c(out, '\n');
          GList* l = term->firstGeo;
          // The count numGeo bounds the walk, not the end of the list, so at least that many links
          // must follow from firstGeo. With a count of 0 the list is not touched.
          for (int i = 0; i < term->numGeo; i++, l = l->next) {
            GeoRef* g = static_cast<GeoRef*>(l->data);
            auto f = [](const gchar* s) { return s ? s : "-"; };
            // Coordinates are compared at six decimals; a smaller difference does not show in this
            // text.
            g_string_append_printf(out, "  record %.6f %.6f [%s] [%s] [%s] [%s] [%s] [%s] [%s] [%s]\n", g->lon, g->lat,
                                   f(g->name), f(g->collection), f(g->catalogCode), f(g->url), f(g->reference),
                                   f(g->identifiedBy), f(g->collectionDate), f(g->collector));
          }
          return FALSE;
        },
        text);
  }
  g_string_append_printf(text, "terms %d records %d\n", numSpp, numGeoRefs);
  // Freeing with FALSE releases only the GString and hands over its character buffer, which must
  // then be freed separately once std::string has copied it.
  gchar* raw = g_string_free(text, FALSE);
  std::string result(raw);
  g_free(raw);
  return result;
}

// The store, the error list and outLog are global, so each test gets its own folder and leaves
// these three emptied for the next one.
class NativeWriterTest : public ::testing::Test {
 protected:
  Progress progress;
  std::string folder;
  void SetUp() override {
    HeadlessClearErrors();
    gchar* made = g_dir_make_tmp("nef-native-XXXXXX", nullptr);
    folder = made;
    g_free(made);
  }
  void TearDown() override {
    DestroyBioGeo();
    HeadlessClearErrors();
    g_string_truncate(outLog, 0);
    // The files go first because g_rmdir removes only an empty folder. The loop unlinks plain
    // files and does not descend, so a test must not create subfolders here. A folder that cannot
    // be opened gives a null name at once and ends the loop.
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr) g_unlink((folder + "/" + name).c_str());
    if (dir) g_dir_close(dir);
    g_rmdir(folder.c_str());
  }
  std::string Out(const char* name) { return folder + "/" + name; }
  int Read(const std::string& path) { return ReadFile(path.c_str(), &progress); }
};

TEST_F(NativeWriterTest, BothFormsAreLaidOutByteForByte) {
  // Two terminals without records; a terminal with three names and a record
  // with every field; one without optional fields; ages 0 and unknown; a node
  // through which records reach only one of its three children.
  ASSERT_EQ(Read(DataPath("files", "valid-writer-cases.xml")), 1);
  ASSERT_TRUE(WriteXMLFile(Out("full.xml").c_str()));
  ASSERT_TRUE(WriteXMLWithData(Out("data.xml").c_str()));
  EXPECT_EQ(ReadWhole(Out("full.xml")), ReadWhole(DataPath("files", "golden-writer-cases.xml")));
  EXPECT_EQ(ReadWhole(Out("data.xml")), ReadWhole(DataPath("files", "golden-writer-cases-with-data.xml")));
  EXPECT_EQ(Errors(), "");
}

TEST_F(NativeWriterTest, EmptyStoreWritesTheBareDocument) {
  // Nothing is read beforehand: a store without trees is valid input, and the writer must still
  // report success.
  ASSERT_TRUE(WriteXMLFile(Out("empty.xml").c_str()));
  EXPECT_EQ(ReadWhole(Out("empty.xml")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Nef>\n\n</Nef>\n");
}

// Read, write, read the written file in a fresh store: the same store; the
// second file has the same bytes as the first.
TEST_F(NativeWriterTest, RoundTripsLoseNothing) {
  const std::pair<const char*, const char*> inputs[] = {
      {"input", "valid-two-trees.xml"},          {"files", "valid-writer-cases.xml"},
      {"peer", "biopython_distribution.xml"},    {"peer", "forester_fossil-range-bars.xml"},
      {"input", "valid-kml-folders.kml"},        {"peer", "gdal_folder_with_subfolder_placemark.kml"},
      {"input", "valid-phyloxml-internal-points.xml"},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.second);
    DestroyBioGeo();
    // Every input starts from the same state of GLib's global random generator, whatever the
    // inputs before it have drawn.
    g_random_set_seed(7);
    ASSERT_EQ(Read(DataPath(input.first, input.second)), 1);
    // Messages about the source file do not count here. Clearing them makes the check at the end
    // of the pass cover only the writing and the second reading.
    HeadlessClearErrors();
    const std::string before = StoreText();
    ASSERT_TRUE(WriteXMLFile(Out("first.xml").c_str()));
    // The store is emptied first, so the comparison sees only what first.xml itself carries and
    // not what is still in memory.
    DestroyBioGeo();
    ASSERT_EQ(Read(Out("first.xml")), 1);
    EXPECT_EQ(StoreText(), before);
    // Comparing the bytes of a second writing catches drift that StoreText does not print, such as
    // a coordinate that changes beyond the sixth decimal.
    ASSERT_TRUE(WriteXMLFile(Out("second.xml").c_str()));
    EXPECT_EQ(ReadWhole(Out("second.xml")), ReadWhole(Out("first.xml")));
    EXPECT_EQ(Errors(), "");
  }
}

TEST_F(NativeWriterTest, TheWithDataFileReadsBackAsTheTreesWithRecords) {
  ASSERT_EQ(Read(DataPath("files", "valid-writer-cases.xml")), 1);
  ASSERT_TRUE(WriteXMLWithData(Out("data.xml").c_str()));
  DestroyBioGeo();
  ASSERT_EQ(Read(Out("data.xml")), 1);
  EXPECT_EQ(numTrees, 1);  // the tree without records leaves nothing
  // The first line is the prefix "tree " followed by the name "unnamed tree 0". The ids 1, 3 and 6
  // have gaps, so they come from the file and are not counted anew on reading. The totals agree
  // with the terms above them: 2 records for three and 1 for six make 3.
  EXPECT_EQ(StoreText(),
            "tree unnamed tree 0\n"
            "  node 1 [root] age 50000 children 2\n"
            "    node 3 [three] age 0 children 0\n"
            "  term [three] synonyms [alef] [three] [zeta]\n"
            "  record -60.500000 10.250000 [alef] [C] [K] [U] [R] [I] [D] [P]\n"
            "  record 1.000000 2.000000 [-] [-] [-] [-] [-] [-] [-] [-]\n"
            "    node 6 [six] age 0 children 0\n"
            "  term [six] synonyms [six]\n"
            "  record 3.000000 4.000000 [-] [-] [-] [-] [-] [-] [-] [-]\n"
            "terms 2 records 3\n");
}

// Names the user can type later: the saved file must stay readable by our
// reader, which decodes no entity and ends a text at '<'.
TEST_F(NativeWriterTest, NamesWithMarkupCharactersSurviveASave) {
  ASSERT_EQ(Read(DataPath("files", "valid-writer-cases.xml")), 1);
  Tree* tree = static_cast<Tree*>(g_list_nth_data(trees, 1));
  g_free(tree->name);
  tree->name = g_strdup("a <b> & \"c\" 'd'");
  Node* six = GetNodeFromID(tree, 6);
  ASSERT_NE(six, nullptr);
  g_free(six->name);
  six->name = g_strdup("</Node> x");
  GeoRef* record = static_cast<GeoRef*>(six->term->firstGeo->data);
  record->collector = g_strdup("Smith & <Jones>");
  ASSERT_TRUE(WriteXMLFile(Out("names.xml").c_str()));
  std::string command = "xmllint --noout '" + Out("names.xml") + "' 2>&1";
  EXPECT_EQ(system(command.c_str()), 0) << "xmllint rejects the file";
  DestroyBioGeo();
  ASSERT_EQ(Read(Out("names.xml")), 1);
  EXPECT_EQ(Errors(), "");
  tree = static_cast<Tree*>(g_list_nth_data(trees, 1));
  // Escaped and decoded again, every name survives the save.
  EXPECT_STREQ(tree->name, "a <b> & \"c\" 'd'");
  six = GetNodeFromID(tree, 6);
  ASSERT_NE(six, nullptr);
  EXPECT_STREQ(six->name, "</Node> x");
  EXPECT_STREQ(static_cast<GeoRef*>(six->term->firstGeo->data)->collector, "Smith & <Jones>");
}

TEST_F(NativeWriterTest, WrittenFilesAreWellFormedXML) {
  ASSERT_EQ(Read(DataPath("peer", "biopython_distribution.xml")), 1);
  ASSERT_TRUE(WriteXMLFile(Out("full.xml").c_str()));
  ASSERT_TRUE(WriteXMLWithData(Out("data.xml").c_str()));
  std::string command = "xmllint --noout '" + Out("full.xml") + "' '" + Out("data.xml") + "' 2>&1";
  EXPECT_EQ(system(command.c_str()), 0);
}

TEST_F(NativeWriterTest, AFolderThatDoesNotExistIsReported) {
  ASSERT_EQ(Read(DataPath("files", "valid-writer-cases.xml")), 1);
  const std::string before = StoreText();
  EXPECT_FALSE(WriteXMLFile("/nonexistent/folder/out.xml"));
  EXPECT_EQ(Errors(), std::string("\nUnable to open /nonexistent/folder/out.xml\n") + g_strerror(ENOENT) + "\n");
  EXPECT_EQ(StoreText(), before);
}

}  // namespace
