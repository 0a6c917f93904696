// Terminals and records: the contiguous record runs of geoRefs, the counts of
// terminals with records, names and synonyms, positions and the extent.
#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"

namespace {

// Checks the global record list and the terminals that refer to it. All records sit in one list,
// in which those of a terminal form one unbroken run starting at its firstGeo, and every node
// counts the terminals below it that have records. Adding and deleting must keep list ends, runs
// and counts in step, so the record tests repeat one consistency check after their edits. Further
// tests cover the angles derived from coordinates, the extent, and look-up by name or synonym.
Term* TermOf(Tree* tree, const char* name) { return NodeOf(NodeNamed(tree, name))->term; }

// Every invariant of the record list at once.
void ExpectStoreConsistent(Tree* tree) {
  EXPECT_EQ(static_cast<int>(g_list_length(geoRefs)), numGeoRefs);
  EXPECT_EQ(lastGeoRef, g_list_last(geoRefs));
  if (geoRefs) {
    EXPECT_EQ(geoRefs->prev, nullptr);
  }
  int seen = 0;
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    int run = 0;
    // The run ends at the first record of another terminal. If a terminal's records were split,
    // this count would fall short of numGeo.
    for (GList* g = term->firstGeo; g && static_cast<GeoRef*>(g->data)->termLink == term->link; g = g->next) {
      EXPECT_EQ(static_cast<GeoRef*>(g->data)->link, g);
      run++;
    }
    EXPECT_EQ(run, term->numGeo) << term->name;
    // firstGeo has to be the start of the run, so the record before it must belong to another
    // terminal.
    if (term->firstGeo && term->firstGeo->prev) {
      EXPECT_NE(static_cast<GeoRef*>(term->firstGeo->prev->data)->termLink, term->link) << term->name;
    }
    if (!term->numGeo) {
      EXPECT_EQ(term->firstGeo, nullptr) << term->name;
    }
    seen += run;
  }
  // Equal totals mean that no record lies outside the runs counted above.
  EXPECT_EQ(seen, numGeoRefs);
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* g = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    int withGeo = 0;
    // The stored count is compared with a fresh one over the leaves below the node. A terminal is
    // its own leaf and so counts 0 or 1. Returning FALSE lets the traversal go on.
    g_node_traverse(
        g, G_PRE_ORDER, G_TRAVERSE_LEAVES, -1,
        [](GNode* n, gpointer count) -> gboolean {
          if (NodeOf(n)->term->numGeo > 0) ++*static_cast<int*>(count);
          return FALSE;
        },
        &withGeo);
    EXPECT_EQ(NodeOf(g)->numTermsWithGeo, withGeo) << "node " << NodeOf(g)->id;
  }
}

std::vector<double> Lons() {
  std::vector<double> out;
  for (GList* l = geoRefs; l; l = l->next) out.push_back(static_cast<GeoRef*>(l->data)->lon);
  return out;
}

using Records = StoreTest;

TEST_F(Records, LaterRecordsGoBehindTheFirst) {
  Tree* tree = BuildTree("((a,b),c)");
  GNode* a = NodeNamed(tree, "a");
  AddGeoRef(1, 0, a);
  AddGeoRef(2, 0, a);
  AddGeoRef(3, 0, a);
  // Each new record goes directly behind the terminal's first: 1, then 1 2, then 1 3 2. This keeps
  // the run together without a search for its end.
  EXPECT_EQ(Lons(), (std::vector<double>{1, 3, 2}));
  ExpectStoreConsistent(tree);
}

TEST_F(Records, InterleavedAddsAndDeletesKeepRunsContiguous) {
  Tree* tree = BuildTree("((a,b),c)");
  GNode* a = NodeNamed(tree, "a");
  GNode* b = NodeNamed(tree, "b");
  GNode* c = NodeNamed(tree, "c");
  GeoRef* a1 = AddGeoRef(1, 0, a);
  AddGeoRef(10, 0, b);
  AddGeoRef(2, 0, a);
  GeoRef* c1 = AddGeoRef(20, 0, c);
  GeoRef* c2 = AddGeoRef(21, 0, c);  // the first of c was the last record
  AddGeoRef(11, 0, b);
  EXPECT_EQ(GeoOrder(), "aabbcc");
  EXPECT_EQ(static_cast<GeoRef*>(lastGeoRef->data), c2);
  ExpectStoreConsistent(tree);

  // The list head and firstGeo of a both point at this record, so both have to move on to the
  // record with longitude 2.
  DeleteGeoRef(a1);  // head of the list and first of a
  EXPECT_EQ(static_cast<GeoRef*>(geoRefs->data)->lon, 2);
  ExpectStoreConsistent(tree);
  DeleteGeoRef(c2);  // the last record
  ExpectStoreConsistent(tree);
  DeleteGeoRef(c1);
  EXPECT_EQ(TermOf(tree, "c")->firstGeo, nullptr);
  ExpectStoreConsistent(tree);
  // Terminal c has no run left, so its record starts a new one at the end of the list; a still has
  // one and gets its record inside it.
  AddGeoRef(22, 0, c);
  AddGeoRef(3, 0, a);
  EXPECT_EQ(GeoOrder(), "aabbc");
  ExpectStoreConsistent(tree);
}

TEST_F(Records, LastRecordOfTerminalLowersCountsToTheRoot) {
  Tree* tree = BuildTree("((a,b),c)");
  GNode* a = NodeNamed(tree, "a");
  GeoRef* only = AddGeoRef(5, 5, a);
  AddGeoRef(6, 6, NodeNamed(tree, "b"));
  EXPECT_EQ(NodeOf(tree->root)->numTermsWithGeo, 2);
  EXPECT_EQ(GetNumTermsWithGeo(), 2);
  // Terminal a drops from one record to none, so each count on its path falls by one: the parent
  // and the root go from 2 to 1. Adding a record again raises them.
  DeleteGeoRef(only);
  EXPECT_EQ(TermOf(tree, "a")->firstGeo, nullptr);
  EXPECT_EQ(NodeOf(a)->numTermsWithGeo, 0);
  EXPECT_EQ(NodeOf(a->parent)->numTermsWithGeo, 1);
  EXPECT_EQ(NodeOf(tree->root)->numTermsWithGeo, 1);
  EXPECT_EQ(GetNumTermsWithGeo(), 1);
  AddGeoRef(5, 5, a);
  EXPECT_EQ(NodeOf(tree->root)->numTermsWithGeo, 2);
  ExpectStoreConsistent(tree);
}

TEST_F(Records, DeleteEveryRecordEmptiesTheList) {
  Tree* tree = BuildTree("(a,b)");
  GeoRef* x = AddGeoRef(1, 1, NodeNamed(tree, "a"));
  GeoRef* y = AddGeoRef(2, 2, NodeNamed(tree, "b"));
  x->collector = g_strdup("owned");  // freed with the record
  DeleteGeoRef(x);
  DeleteGeoRef(y);
  EXPECT_EQ(geoRefs, nullptr);
  EXPECT_EQ(lastGeoRef, nullptr);
  EXPECT_EQ(numGeoRefs, 0);
  EXPECT_EQ(NodeOf(tree->root)->numTermsWithGeo, 0);
}

TEST_F(Records, ExtentWidensAndIsNotNarrowedByDeletion) {
  Tree* tree = BuildTree("(a,b)");
  // Seen from a world start of -180, longitudes 170 and -170 become azimuths 350 and 10; latitudes
  // -60 and 10 become inclinations 150 and 80.
  GeoRef* far = AddGeoRef(170, -60, NodeNamed(tree, "a"));
  AddGeoRef(-170, 10, NodeNamed(tree, "b"));
  EXPECT_DOUBLE_EQ(minAzimuth, 10);
  EXPECT_DOUBLE_EQ(maxAzimuth, 350);
  EXPECT_DOUBLE_EQ(minInclination, 80);
  EXPECT_DOUBLE_EQ(maxInclination, 150);
  // Deletion does not recompute the extent, so the maxima set by the removed record remain.
  DeleteGeoRef(far);
  EXPECT_DOUBLE_EQ(maxAzimuth, 350);
  EXPECT_DOUBLE_EQ(maxInclination, 150);
}

TEST_F(Records, AzimuthAndInclination) {
  // Azimuth is the longitude minus the start, brought above 0 and up to 360: a point on the start
  // line gives 360, and -10 with start 0 gives 350. Inclination is 90 minus the latitude, so the
  // north pole is 0.
  struct {
    double start, lon, lat, azimuth, inclination;
  } cases[] = {
      {-180, -180, 90, 360, 0},   {-180, 0, -90, 180, 180}, {-180, 180, 0, 360, 90},
      {-180, -179.5, 45, 0.5, 45}, {0, 0, 0, 360, 90},       {0, -10, 0, 350, 90},
      {0, 10, 0, 10, 90},
  };
  for (auto c : cases) {
    worldStart = c.start;
    GList* el = CreateGeoRef(nullptr, nullptr, c.lon, c.lat);
    GeoRef* geo = static_cast<GeoRef*>(el->data);
    EXPECT_DOUBLE_EQ(geo->azimuth, c.azimuth) << c.start << " " << c.lon;
    EXPECT_DOUBLE_EQ(geo->inclination, c.inclination) << c.lat;
    EXPECT_EQ(geo->cell, -1);
    EXPECT_EQ(geo->mapX, -1);
    EXPECT_EQ(geo->mapY, -1);
    EXPECT_EQ(geo->link, el);
    DestroyGeoList(el);
  }
  EXPECT_EQ(numGeoRefs, 0);  // creating changes no count
}

TEST_F(Records, CreateGeoRefLinksBehind) {
  GList* first = CreateGeoRef(nullptr, nullptr, 1, 0);
  GList* third = CreateGeoRef(first, nullptr, 3, 0);
  CreateGeoRef(first, nullptr, 2, 0);
  // The global is borrowed so that Lons can read this list.
  geoRefs = first;
  EXPECT_EQ(Lons(), (std::vector<double>{1, 2, 3}));
  static_cast<GeoRef*>(third->data)->url = g_strdup("http://example.org/1");
  DestroyGeoList(first->next);  // cuts behind the first
  EXPECT_EQ(first->next, nullptr);
  DestroyGeoList(first);
  // The global still holds the address of the freed element and has to be cleared before anything
  // walks the list.
  geoRefs = nullptr;
}

using Names = StoreTest;

TEST_F(Names, NameBeatsSynonymOfAnEarlierTerminal) {
  Tree* tree = BuildTree("(b,a)");
  Term* b = TermOf(tree, "b");
  Term* a = TermOf(tree, "a");
  // Terminal b comes first in the list and has "a" as a synonym. Names of all terminals must be
  // tried before synonyms, or looking up "a" would return b.
  AddSynonim(b, "a");
  AddSynonim(a, "z");
  EXPECT_EQ(GetTermFromName("a"), a);
  EXPECT_EQ(GetTermFromName("z"), a);
  EXPECT_EQ(GetTermFromName("b"), b);
  EXPECT_EQ(GetTermFromName("A"), nullptr);
  EXPECT_EQ(GetTermFromName("q"), nullptr);
}

TEST_F(Names, SynonymsSortedAndUnique) {
  Tree* tree = BuildTree("(m,n)");
  Term* m = TermOf(tree, "m");
  gchar* stored = m->name;
  for (const char* s : {"z", "a", "M", "mm"}) AddSynonim(m, s);
  // The terminal's own name already counts as an entry, so adding it returns the stored string
  // itself and the list keeps a single "m".
  EXPECT_EQ(AddSynonim(m, "m"), stored);
  std::string joined;
  for (GList* l = m->synonyms; l; l = l->next) joined += std::string(static_cast<gchar*>(l->data)) + " ";
  EXPECT_EQ(joined, "M a m mm z ");
}

TEST_F(Names, PutFillValueCoversTheSubtree) {
  Tree* tree = BuildTree("((a,b),c)");
  PutFillValue(tree->root->children, 3);
  EXPECT_EQ(NodeOf(tree->root->children)->fill, 3);
  EXPECT_EQ(NodeOf(NodeNamed(tree, "a"))->fill, 3);
  EXPECT_EQ(NodeOf(NodeNamed(tree, "b"))->fill, 3);
  EXPECT_EQ(NodeOf(NodeNamed(tree, "c"))->fill, kDefaultFill);
  EXPECT_EQ(NodeOf(tree->root)->fill, kDefaultFill);
}

TEST_F(Names, DestroyTermListCutsAndFreesCells) {
  StartBitFields(40);
  BuildTree("(a,(b,c))");
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    term->cells = CreateBitField();
    AddSynonim(term, "other");
  }
  GList* second = spp->next;
  DestroyTermList(second);
  EXPECT_EQ(spp->next, nullptr);
  // lastSpp still points at a freed element after the cut, so it is moved to the one terminal
  // left.
  lastSpp = spp;
}

}  // namespace
