// Helpers of the data file reader tests.
#include "parser_fixture.h"

#include <glib/gstdio.h>

#include <cstring>
#include <unistd.h>

namespace readertest {

// Tables and XYD texts go through this helper too, so a file named .xml may hold something else:
// the feed tests rely on the reader telling formats apart by content.
TempFile::TempFile(const std::string& text) {
  gchar* name = nullptr;
  int fd = g_file_open_tmp("nef-reader-XXXXXX.xml", &name, nullptr);
  EXPECT_GE(fd, 0);
  // g_file_open_tmp has created the file to reserve its name; the descriptor is not needed, as the
  // text is written by path below.
  close(fd);
  path = name;
  g_free(name);
  EXPECT_TRUE(g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr));
}

TempFile::~TempFile() { g_unlink(path.c_str()); }

Tree* TreeAt(int index) {
  // A negative index becomes a huge guint, for which g_list_nth returns NULL, so it gives no tree
  // just as an index past the end does.
  GList* link = g_list_nth(trees, static_cast<guint>(index));
  return link ? static_cast<Tree*>(link->data) : nullptr;
}

Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

Term* TermNamed(const char* name) {
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    if (term->name && strcmp(term->name, name) == 0) return term;
  }
  return nullptr;
}

std::vector<std::string> Synonyms(const Term* term) {
  std::vector<std::string> list;
  for (GList* l = term->synonyms; l; l = l->next) list.emplace_back(static_cast<const char*>(l->data));
  return list;
}

std::vector<GeoRef*> Records(const Term* term) {
  std::vector<GeoRef*> list;
  GList* l = term->firstGeo;
  // numGeo ends the walk because the list may run on into another terminal's records; a list
  // shorter than the count gives a shorter result, which the callers' size checks show.
  for (int i = 0; i < term->numGeo && l; i++, l = l->next) list.push_back(static_cast<GeoRef*>(l->data));
  return list;
}

void ExpectStoreConsistent() {
  EXPECT_EQ(static_cast<int>(g_list_length(trees)), numTrees);
  EXPECT_EQ(g_list_last(trees), lastTree);
  EXPECT_EQ(static_cast<int>(g_list_length(spp)), numSpp);
  EXPECT_EQ(g_list_last(spp), lastSpp);
  EXPECT_EQ(static_cast<int>(g_list_length(geoRefs)), numGeoRefs);
  EXPECT_EQ(g_list_last(geoRefs), lastGeoRef);
  int index = 0;
  for (GList* l = trees; l; l = l->next, index++) EXPECT_EQ(static_cast<Tree*>(l->data)->link, l);
  int records = 0;
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    EXPECT_EQ(term->link, l);
    EXPECT_EQ(NodeOf(term->node)->term, term);
    EXPECT_FALSE(term->node->children) << "terminal on an internal node";
    GList* g = term->firstGeo;
    for (int i = 0; i < term->numGeo; i++, g = g->next) {
      // A fatal failure leaves this function alone, so the calling test runs on; the check must
      // come before g->data is read.
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(static_cast<GeoRef*>(g->data)->termLink, l);
    }
    records += term->numGeo;
  }
  EXPECT_EQ(records, numGeoRefs);
  // Every node counts the terminals with records below it.
  for (GList* l = trees; l; l = l->next) {
    GPtrArray* nodes = static_cast<Tree*>(l->data)->nodes;
    for (guint i = 0; i < nodes->len; i++) {
      GNode* gnode = static_cast<GNode*>(nodes->pdata[i]);
      int withGeo = 0;
      // A leaf visits itself here, so a terminal with records must count 1 and one without 0; an
      // internal node must hold the sum over its leaves.
      g_node_traverse(gnode, G_IN_ORDER, G_TRAVERSE_LEAVES, -1,
                      [](GNode* leaf, gpointer count) {
                        Term* t = NodeOf(leaf)->term;
                        if (t && t->numGeo > 0) ++*static_cast<int*>(count);
                        return FALSE;
                      },
                      &withGeo);
      EXPECT_EQ(NodeOf(gnode)->numTermsWithGeo, withGeo) << "node " << NodeOf(gnode)->id;
    }
  }
}

void ReaderTest::SetUp() { HeadlessClearErrors(); }

void ReaderTest::TearDown() {
  DestroyBioGeo();
  HeadlessClearErrors();
  g_string_truncate(outLog, 0);
}

void ScratchFolderTest::SetUp() {
  ReaderTest::SetUp();
  // Taken before the change of folder, since TearDown has to get back to it.
  home = g_get_current_dir();
  folder = g_dir_make_tmp("nef-feed-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(g_chdir(folder), 0);
}

void ScratchFolderTest::TearDown() {
  // The names read are relative, which works while the scratch folder is still the working
  // directory. g_unlink does not remove folders, so a subfolder left by a test would keep g_rmdir
  // from succeeding.
  if (GDir* dir = g_dir_open(".", 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) g_unlink(name);
    g_dir_close(dir);
  }
  EXPECT_EQ(g_chdir(home), 0);
  g_rmdir(folder);
  g_free(folder);
  g_free(home);
  ReaderTest::TearDown();
}

}  // namespace readertest
