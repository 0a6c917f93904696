// List editing and tree walking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/link.h"
#include "core_fixture.h"

namespace {

// Exercises list editing on small GLib lists and tree walking on one nine-node tree, mostly by
// comparing element pointers, so a changed order or a broken link shows directly. The list tests
// free what they build and take care to keep hold of data that outlives its element. The walking
// tests reach nodes by their pre-order index in the tree's node array, so expected results are
// plain numbers. Reading a list as integers also checks each back link, which lets one order
// comparison cover both directions.
std::vector<int> Ints(GList* list) {
  std::vector<int> out;
  for (GList* l = list; l; l = l->next) {
    if (l->next) {
      EXPECT_EQ(l->next->prev, l);
    }
    out.push_back(GPOINTER_TO_INT(l->data));
  }
  return out;
}

// Elements whose data are slices of one int, so DestroyList can free them.
GList* SliceList(int n, std::vector<GList*>& elements) {
  GList* head = nullptr;
  GList* last = nullptr;
  for (int i = 0; i < n; i++) {
    int* v = g_slice_new(int);
    *v = i;
    // With a null predecessor the call starts a new list, so only the first round sets head; later
    // rounds link behind the previous element.
    last = InsertListElement(last, v);
    if (!head) head = last;
    elements.push_back(last);
  }
  return head;
}

TEST(Lists, InsertBehindAndAppend) {
  GList* a = InsertListElement(nullptr, GINT_TO_POINTER(1));
  EXPECT_EQ(a->prev, nullptr);
  EXPECT_EQ(a->next, nullptr);
  GList* c = InsertListElement(a, GINT_TO_POINTER(3));
  InsertListElement(a, GINT_TO_POINTER(2));  // between a and c
  EXPECT_EQ(Ints(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c->prev->next, c);
  PutAtListEnd(a, InsertListElement(nullptr, GINT_TO_POINTER(4)));
  EXPECT_EQ(Ints(a), (std::vector<int>{1, 2, 3, 4}));
  g_list_free(a);
}

TEST(Lists, DestroyListCutsFromPredecessor) {
  std::vector<GList*> el;
  GList* head = SliceList(4, el);
  // Elements 2 and 3 are freed together and element 1 becomes the tail, so the last call has just
  // two elements left to free.
  DestroyList(el[2], sizeof(int));
  EXPECT_EQ(el[1]->next, nullptr);
  EXPECT_EQ(g_list_length(head), 2u);
  DestroyList(head, sizeof(int));
}

TEST(Lists, DestroyLinkElementRejoinsNeighbours) {
  std::vector<GList*> el;
  GList* head = SliceList(3, el);
  DestroyLinkElement(el[1], sizeof(int));
  EXPECT_EQ(el[0]->next, el[2]);
  EXPECT_EQ(el[2]->prev, el[0]);
  // The data pointer is saved first because the element itself is gone after DestroyLink; the
  // slice then belongs to the test, which frees it.
  int* keep = static_cast<int*>(el[2]->data);
  DestroyLink(el[2]);  // the data stays
  EXPECT_EQ(el[0]->next, nullptr);
  EXPECT_EQ(*keep, 2);
  g_slice_free(int, keep);
  DestroyList(head, sizeof(int));
}

TEST(Lists, NameOnListSortedWithoutDuplicates) {
  GList* list = nullptr;
  // The head may change when a name sorts first, so the result is assigned back each time. Six
  // names leave five entries: the second "m" is dropped, while "B" and "b" differ and capitals
  // sort first.
  for (const char* name : {"m", "b", "z", "B", "m", "ba"}) list = NameOnList(name, list);
  std::string joined;
  for (GList* l = list; l; l = l->next) joined += std::string(static_cast<GString*>(l->data)->str) + " ";
  EXPECT_EQ(joined, "B b ba m z ");
  GList* before = list;
  EXPECT_EQ(NameOnList("b", list), before);
  EXPECT_EQ(g_list_length(list), 5u);
  g_list_free_full(list, [](gpointer s) { g_string_free(static_cast<GString*>(s), TRUE); });
}

class Walk : public StoreTest {
 protected:
  // Pre-order: 0 root, 1 (a,b), 2 a, 3 b, 4 (c,(d,e)), 5 c, 6 (d,e), 7 d, 8 e.
  void SetUp() override {
    StoreTest::SetUp();
    tree = BuildTree("((a,b),(c,(d,e)))");
  }
  GNode* N(int i) { return static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)); }
  Tree* tree;
};

TEST_F(Walk, AddChildrenKeepsOrder) {
  EXPECT_EQ(Shape(tree), "((a,b),(c,(d,e)))");
  GNode* loose = CreateNode(tree, nullptr, nullptr, 99);
  EXPECT_EQ(loose->parent, nullptr);
  AddChildren(loose, N(1), nullptr);  // no previous sibling: first child
  EXPECT_EQ(N(1)->children, loose);
  // Unlinking gives the shared tree its shape back. The Node slice goes before the GNode, since
  // NodeOf needs the GNode to find it.
  g_node_unlink(loose);
  g_slice_free(Node, NodeOf(loose));
  g_node_destroy(loose);
}

TEST_F(Walk, NextNodeIsPreOrderAndWraps) {
  GNode* g = tree->root;
  for (int i = 1; i < 9; i++) {
    g = GetNextNode(g);
    ASSERT_EQ(g, N(i)) << i;
  }
  EXPECT_EQ(GetNextNode(N(8)), tree->root);
  EXPECT_EQ(GetNextNode(N(3)), N(4));  // b climbs to the next sibling of its parent
  EXPECT_EQ(GetNextNode(nullptr), nullptr);
}

TEST_F(Walk, NextTermVisitsTerminalsThenNull) {
  std::string seen;
  // Each call continues from the terminal just returned and ends with null after e, whereas
  // GetNextNode wraps to the root.
  for (GNode* g = GetNextTerm(tree->root); g; g = GetNextTerm(g)) seen += NodeOf(g)->name;
  EXPECT_EQ(seen, "abcde");
  EXPECT_EQ(GetNextTerm(N(4)), N(5));
  EXPECT_EQ(GetNextTerm(N(8)), nullptr);
  EXPECT_EQ(GetNextTerm(nullptr), nullptr);
}

TEST_F(Walk, PrevNode) {
  struct {
    // Stepping back goes to the previous sibling itself, not to its last descendant: 4 gives 1,
    // not 3. It is therefore no exact inverse of GetNextNode. A first child gives its parent, and
    // the root wraps to 8.
    int from, to;
  } cases[] = {{0, 8}, {4, 1}, {3, 2}, {2, 1}, {1, 0}, {6, 5}, {7, 6}};
  for (auto c : cases) EXPECT_EQ(GetPrevNode(N(c.from)), N(c.to)) << c.from;
  EXPECT_EQ(GetPrevNode(nullptr), nullptr);
}

TEST_F(Walk, IsDesc) {
  // The supposed descendant is the first argument, and a node counts as its own descendant.
  EXPECT_TRUE(IsDesc(N(7), N(7)));
  EXPECT_TRUE(IsDesc(N(7), N(4)));
  EXPECT_TRUE(IsDesc(N(7), tree->root));
  EXPECT_FALSE(IsDesc(N(4), N(7)));
  EXPECT_FALSE(IsDesc(N(2), N(4)));
  EXPECT_FALSE(IsDesc(nullptr, N(0)));
  EXPECT_FALSE(IsDesc(N(0), nullptr));
}

}  // namespace
