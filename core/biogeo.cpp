// Trees, nodes, terminals and georeferenced records of the store. The globals
// and the store reset are in store.cpp, reconstructions in recons.cpp.
#include <glib-object.h>

#include <cstring>
#include <vector>

#include "core/barrier.h"
#include "core/biogeo.h"

// --- Trees and nodes ---

Tree* CreateTree(gboolean bare, int id) {
  Tree* tree = g_slice_new0(Tree);
  tree->name = bare ? g_strdup("unnamed tree") : g_strdup_printf("unnamed tree %ld", static_cast<long>(id));
  tree->id = id;
  tree->nodes = g_ptr_array_new();
  // The zeroed record would otherwise hold age 0, which counts as a known age; kUnknownAge has to
  // be set explicitly.
  tree->age = kUnknownAge;
  return tree;
}

static void DestroyNodeRecord(Node* node) {
  if (node->label) g_object_unref(node->label);
  // The allopatric set belongs to the node; dropping it here keeps a tree
  // destroyed with a consensus on screen from leaking it.
  DestroyAlloSet(node->alloSet);
  g_free(node->name);
  g_slice_free(Node, node);
}

// Children before parents, without recursion: a caterpillar of 200,000
// levels would overflow the stack of g_node_traverse and g_node_destroy.
static void DestroyNodes(GNode* root) {
  GNode* n = root;
  while (n) {
    if (n->children) {
      n = n->children;
      continue;
    }
    // The parent is read before n is freed. Once n is unlinked, parent->children is its next
    // sibling, so the walk goes down into that one next and frees the parent when no child is
    // left. The root's parent is NULL, which ends the loop.
    GNode* parent = n->parent;
    if (n->data) DestroyNodeRecord(static_cast<Node*>(n->data));
    // A leaf by now: this unlinks and frees it alone.
    g_node_destroy(n);
    n = parent;
  }
}

void DestroyTree(Tree* tree) {
  if (!tree) return;
  // The array holds borrowed GNodes, so only the array goes here; the nodes themselves are freed
  // by the walk from the root. Terminals are not freed with the tree, nor is its element in trees.
  if (tree->nodes) g_ptr_array_free(tree->nodes, TRUE);
  DestroyNodes(tree->root);
  g_free(tree->name);
  g_slice_free(Tree, tree);
}

Tree* GetTreeFromID(int id) {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->id == id) return tree;
  }
  return nullptr;
}

GNode* CreateNode(Tree* tree, GNode* parent, GNode* prevSibling, int id) {
  Node* node = g_slice_new0(Node);
  node->tree = tree;
  node->age = kUnknownAge;
  node->id = id;
  node->fill = kDefaultFill;
  node->chronoPos = -1;
  node->raggedCol = -1;
  node->alignedCol = -1;
  node->row = -1;
  node->firstRow = -1;
  node->lastRow = -1;
  GNode* gnode = g_node_new(node);
  node->gnode = gnode;
  AddChildren(gnode, parent, prevSibling);
  return gnode;
}

Node* GetNodeFromID(Tree* tree, int id) {
  if (!tree || !tree->nodes) return nullptr;
  // A linear search in array order, so with duplicate ids the first node in the array is returned.
  for (guint i = 0; i < tree->nodes->len; i++) {
    Node* node = static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data);
    if (node->id == id) return node;
  }
  return nullptr;
}

void RemoveAlloSets() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    for (guint i = 0; i < tree->nodes->len; i++) {
      Node* node = static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data);
      DestroyAlloSet(node->alloSet);
      // Clearing the pointer matters because DestroyNodeRecord frees alloSet again when the tree
      // goes.
      node->alloSet = nullptr;
    }
  }
}

// One walk that visits every node after its children; firstRow == -1 marks an
// internal node whose children are not laid out yet.
void PrepareTree(Tree* tree) {
  g_return_if_fail(tree);
  GNode* root = tree->root;
  if (!root) return;
  int counter = 0;
  int rootHeight = static_cast<Node*>(root->data)->height;
  gboolean timed = tree->age > 0 && tree->age != kUnknownAge;
  GNode* n = root;
  while (n) {
    Node* node = static_cast<Node*>(n->data);
    // When the walk climbs back from the last child, firstRow has already been set by the
    // children, so the node is laid out now instead of being entered again.
    if (node->firstRow == -1 && n->children) {
      n = n->children;
      continue;
    }
    node->raggedCol = node->depth;
    // Positions count forward from the tree's age: in a tree of age 100, a node of age 30 sits at
    // 70, and one of unknown age sits at 100. Untimed trees keep the chronoPos they had.
    if (timed) node->chronoPos = node->age == kUnknownAge ? tree->age : tree->age - node->age;
    if (!n->children) {
      node->alignedCol = rootHeight - 1;
      node->row = node->firstRow = node->lastRow = counter;
      // Leaves take every second row, which leaves a free row between neighbours: the parent of
      // leaves at rows 0 and 2 gets row 1.
      counter += 2;
    } else {
      node->alignedCol = rootHeight - node->height;
      // The division rounds down, so children at rows 0 and 3 put their parent at row 1.
      node->row = node->firstRow + (node->lastRow - node->firstRow) / 2;
    }
    if (n == root) break;
    Node* parent = static_cast<Node*>(n->parent->data);
    // The first child fixes firstRow and each child overwrites lastRow, so the last one's row
    // remains. These are the children's own rows, not the extent of the leaves below them.
    if (parent->firstRow == -1) parent->firstRow = node->row;
    parent->lastRow = node->row;
    n = n->next ? n->next : n->parent;
  }
}

static gboolean ComesFirst(int mode, const Node* a, const Node* b, int parentDepth) {
  switch (mode) {
    case 1:
      return a->numTerms < b->numTerms;
    case 2:
      return a->numTerms > b->numTerms;
    case 3:
      // Mode 3 alternates by level: under a parent of even depth the smaller clades come first,
      // under one of odd depth the larger.
      return parentDepth % 2 == 0 ? a->numTerms < b->numTerms : a->numTerms > b->numTerms;
    case 4:
      return a->id < b->id;
    default:
      return FALSE;
  }
}

// Exchange sort of one node's children; returns TRUE when any pair swapped.
static gboolean SortChildren(GNode* gnode, int mode, std::vector<GNode*>& kids) {
  kids.clear();
  for (GNode* c = gnode->children; c; c = c->next) kids.push_back(c);
  int depth = static_cast<Node*>(gnode->data)->depth;
  gboolean swapped = FALSE;
  // With mode 1 and children of 4, 2 and 3 terminals, the first pass gives 2, 4, 3 and the second
  // 2, 3, 4. ComesFirst is strict, so comparing two equals does not swap them.
  for (size_t i = 0; i < kids.size(); i++)
    for (size_t j = i + 1; j < kids.size(); j++)
      if (ComesFirst(mode, static_cast<Node*>(kids[j]->data), static_cast<Node*>(kids[i]->data), depth)) {
        std::swap(kids[i], kids[j]);
        swapped = TRUE;
      }
  if (!swapped) return FALSE;
  // Only the vector has been sorted so far; the sibling links are rebuilt from it. Setting next to
  // NULL first closes the chain at the last child, whose old link may point back into the list.
  GNode* prev = nullptr;
  for (GNode* c : kids) {
    c->prev = prev;
    c->next = nullptr;
    if (prev)
      prev->next = c;
    else
      gnode->children = c;
    prev = c;
  }
  return TRUE;
}

void SortNodes(int mode) {
  std::vector<GNode*> kids;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    gboolean changed = FALSE;
    for (guint i = 0; i < tree->nodes->len; i++) {
      GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
      if (gnode->children && SortChildren(gnode, mode, kids)) changed = TRUE;
    }
    // A tree whose order did not change keeps its layout. tree->nodes is not reordered in either
    // case; only the child links are.
    if (!changed) continue;
    // PrepareTree takes a firstRow other than -1 as already laid out, so without this reset it
    // would stop at the root and keep the old rows.
    for (guint i = 0; i < tree->nodes->len; i++)
      static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data)->firstRow = -1;
    PrepareTree(tree);
  }
}

int SetNodeAge(GNode* gnode, int age, int force) {
  g_return_val_if_fail(gnode && gnode->data, 0);
  Node* node = static_cast<Node*>(gnode->data);
  Tree* tree = node->tree;
  // An internal node with a known age can only be made older: 50 may become 60 but not 40.
  // Terminals, and nodes of unknown age, pass this test with any value.
  if (age < node->age && gnode->children && node->age != kUnknownAge) return 0;
  node->age = age;
  node->chronoPos = tree->age - age;
  // An unknown age says nothing about the ancestors, so it must not wipe
  // their known ages.
  if (age != kUnknownAge) {
    for (GNode* up = gnode->parent; up; up = up->parent) {
      Node* anc = static_cast<Node*>(up->data);
      // Younger or unknown ancestors are raised to the new age, and the climb ends at the first
      // known one that is old enough. Setting 30 below ancestors of 20, unknown and 45 makes the
      // first two 30 and leaves the third.
      if (anc->age != kUnknownAge && anc->age >= age) break;
      anc->age = age;
      anc->chronoPos = tree->age - age;
    }
  }
  if (age == kUnknownAge || (tree->age != kUnknownAge && age <= tree->age)) {
    // While the tree's age stands, the other nodes' positions still hold, so the work ends here
    // unless force is 1. Otherwise the tree takes the new age and every chronoPos has to be
    // measured again below.
    if (force != 1) return 1;
  } else {
    tree->age = age;
  }
  if (age != kUnknownAge && age > params.maxTime) {
    params.maxTime = age;
    // timeSpan must follow maxTime: with a maxTimeLag of 5, an age of 40 gives 35.
    params.timeSpan = age - params.maxTimeLag;
  }
  for (guint i = 0; i < tree->nodes->len; i++) {
    Node* n = static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data);
    n->chronoPos = n->age == kUnknownAge ? tree->age : tree->age - n->age;
  }
  return 1;
}

// --- Terminals and records ---

Term* CreateTerminal(GNode* gnode) {
  Term* term = g_slice_new0(Term);
  // Only this direction of the link is set; the caller still has to set node->term and the
  // terminal's own link in spp.
  term->node = gnode;
  return term;
}

void DestroyTermList(GList* list) {
  if (!list) return;
  // The list may be the tail of a longer one, whose remaining part must end cleanly. spp, lastSpp
  // and numSpp are not adjusted here.
  if (list->prev) list->prev->next = nullptr;
  list->prev = nullptr;
  for (GList* l = list; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    DestroyBitField(term->cells);
    // This frees the terminal's name too, since name points at one of the synonyms.
    g_list_free_full(term->synonyms, g_free);
    g_slice_free(Term, term);
  }
  g_list_free(list);
}

Term* GetTermFromName(const gchar* name) {
  g_return_val_if_fail(name, nullptr);
  // Current names are searched through all terminals before any synonym, so a name in use wins
  // over the same text kept as a synonym by an earlier terminal.
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    if (term->name && strcmp(term->name, name) == 0) return term;
  }
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    for (GList* s = term->synonyms; s; s = s->next)
      if (strcmp(static_cast<gchar*>(s->data), name) == 0) return term;
  }
  return nullptr;
}

gchar* AddSynonim(Term* term, const gchar* name) {
  g_return_val_if_fail(term && name, nullptr);
  GList* l = term->synonyms;
  for (; l; l = l->next) {
    int c = strcmp(static_cast<gchar*>(l->data), name);
    if (c == 0) return static_cast<gchar*>(l->data);
    // The list is sorted, so the first greater entry is the place to insert: B goes before C in A,
    // C. If none is greater, l ends as NULL and the copy is appended.
    if (c > 0) break;
  }
  gchar* copy = g_strdup(name);
  term->synonyms = g_list_insert_before(term->synonyms, l, copy);
  return copy;
}

GList* CreateGeoRef(GList* after, GList* termLink, double lon, double lat) {
  GeoRef* geo = g_slice_new0(GeoRef);
  geo->lat = lat;
  geo->lon = lon;
  geo->cell = -1;
  geo->inclination = 90.0 - lat;
  // Azimuth is measured eastward from worldStart, in the range above 0 up to 360 for longitudes
  // within one turn of it. With worldStart at -180, longitude 10 gives 190 and -180 itself gives
  // 360, not 0.
  geo->azimuth = lon > worldStart ? lon - worldStart : lon + 360.0 - worldStart;
  geo->termLink = termLink;
  geo->mapX = geo->mapY = -1;
  // Only the link is made here; geoRefs, lastGeoRef and the counts are left to AddGeoRef or
  // CommitGeoRefs.
  geo->link = InsertListElement(after, geo);
  return geo->link;
}

// A terminal's records stay one contiguous run of geoRefs: the first goes at
// the end of the list, every later one right behind the first.
GeoRef* AddGeoRef(double lon, double lat, GNode* gnode) {
  g_return_val_if_fail(gnode && gnode->data, nullptr);
  Term* term = static_cast<Node*>(gnode->data)->term;
  g_return_val_if_fail(term, nullptr);
  GList* element;
  if (!term->firstGeo) {
    element = CreateGeoRef(lastGeoRef, term->link, lon, lat);
    lastGeoRef = element;
    term->firstGeo = element;
    if (!geoRefs) geoRefs = element;
  } else {
    // Records added as 1, 2, 3 therefore stand as 1, 3, 2. The terminal's firstGeo never moves on
    // adding.
    element = CreateGeoRef(term->firstGeo, term->link, lon, lat);
    // Only when this terminal had a single record at the very end of the list does the new one
    // become the end.
    if (term->firstGeo == lastGeoRef) lastGeoRef = element;
  }
  numGeoRefs++;
  term->numGeo++;
  GeoRef* geo = static_cast<GeoRef*>(element->data);
  UpdateLimits(geo);
  // It compares numGeo with the state before, so the count has to be raised first.
  UpdateWithData(term);
  return geo;
}

static void FreeGeoRecord(GeoRef* geo) {
  // geo->name is not freed, because it points into the terminal's synonyms.
  g_free(geo->collection);
  g_free(geo->collector);
  g_free(geo->catalogCode);
  g_free(geo->url);
  g_free(geo->reference);
  g_free(geo->identifiedBy);
  g_free(geo->collectionDate);
  g_slice_free(GeoRef, geo);
}

void DeleteGeoRef(GeoRef* geo) {
  g_return_if_fail(geo && geo->link && geo->termLink);
  GList* element = geo->link;
  Term* term = static_cast<Term*>(geo->termLink->data);
  if (element == lastGeoRef) lastGeoRef = element->prev;
  if (element == geoRefs) geoRefs = element->next;
  // numGeo still includes this record. With two or more, the next element belongs to the same
  // terminal because its records are contiguous; with one, it would be another terminal's.
  if (term->firstGeo == element) term->firstGeo = term->numGeo < 2 ? nullptr : element->next;
  term->numGeo--;
  numGeoRefs--;
  // The neighbours and the terminal were read from element and geo above, before either is freed.
  DestroyLink(element);
  FreeGeoRecord(geo);
  UpdateWithData(term);
}

void DestroyGeoList(GList* list) {
  if (!list) return;
  // As in DestroyTermList, the part before list is closed off, and the store's ends and counts
  // stay as they are.
  if (list->prev) list->prev->next = nullptr;
  list->prev = nullptr;
  for (GList* l = list; l; l = l->next) FreeGeoRecord(static_cast<GeoRef*>(l->data));
  g_list_free(list);
}

void UpdateLimits(GeoRef* geo) {
  g_return_if_fail(geo);
  // The tests are independent because one record can move both ends of a range, as the first one
  // may.
  if (geo->azimuth > maxAzimuth) maxAzimuth = geo->azimuth;
  if (geo->azimuth < minAzimuth) minAzimuth = geo->azimuth;
  if (geo->inclination > maxInclination) maxInclination = geo->inclination;
  if (geo->inclination < minInclination) minInclination = geo->inclination;
}

int GetNumTermsWithGeo() {
  int n = 0;
  for (GList* l = spp; l; l = l->next)
    if (static_cast<Term*>(l->data)->numGeo > 0) n++;
  return n;
}

void UpdateWithData(Term* term) {
  g_return_if_fail(term && term->node);
  Node* node = static_cast<Node*>(term->node->data);
  int delta = 0;
  // A terminal's own numTermsWithGeo is 0 or 1 and records whether it had data before. Only going
  // from none to some, or back, changes the ancestors; a drop from 3 records to 2 leaves delta at
  // 0.
  if (term->numGeo >= 1 && node->numTermsWithGeo == 0)
    delta = 1;
  else if (term->numGeo == 0 && node->numTermsWithGeo == 1)
    delta = -1;
  if (!delta) return;
  for (GNode* n = term->node; n; n = n->parent) static_cast<Node*>(n->data)->numTermsWithGeo += delta;
}

void PutFillValue(GNode* node, int value) {
  g_return_if_fail(node);
  // Fills set earlier on nodes below are overwritten.
  for (GNode* n = node; n; n = GetNextInSubtree(n, node)) static_cast<Node*>(n->data)->fill = value;
}

// --- Adding to the store ---

void AppendTree(Tree* tree) {
  g_return_if_fail(tree);
  tree->link = InsertListElement(lastTree, tree);
  if (!trees) trees = tree->link;
  lastTree = tree->link;
  numTrees++;
}

void CommitTerms(GList* first, GList* last, int count) {
  if (!first) return;
  // The run must already hang behind the current end of spp, so only the ends and the count move
  // here. If another run was committed in between, first->prev no longer matches and nothing is
  // changed.
  g_return_if_fail(last && first->prev == lastSpp);
  if (!spp) spp = first;
  lastSpp = last;
  numSpp += count;
}

void CommitGeoRefs(GList* first, GList* last, int count) {
  if (!first) return;
  // An empty run returns above without this check. The count is taken as given, so it must equal
  // the number of links from first to last.
  g_return_if_fail(last && first->prev == lastGeoRef);
  if (!geoRefs) geoRefs = first;
  lastGeoRef = last;
  numGeoRefs += count;
}
