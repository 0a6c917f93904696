// The reconstruction store: entries, copies, activation, release and filtering
// of the buffer with its log report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/barrier.h"
#include "core_fixture.h"

namespace {

// Reads the cost of one entry; the default index 0 is the root's entry, where these tests keep the
// cost of a whole reconstruction.
double Cost(GPtrArray* rec, guint i = 0) { return static_cast<Recons*>(g_ptr_array_index(rec, i))->cost; }
Recons* At(GPtrArray* rec, guint i) { return static_cast<Recons*>(g_ptr_array_index(rec, i)); }

// Gives each test a five-node tree whose OR reconstruction costs 5 at the root and is already
// active. A reconstruction is an array of entries parallel to the tree's nodes, so index i in any
// copy belongs to node i. Tests derive buffered candidates from the OR array and vary only root
// costs, which is enough to drive scoring and filtering.
class Recs : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Must come before AddTree, because every entry creates bit fields of the current size. 40
    // cells give 40 / 16 + 1 = 3 words, so cells 0 to 47 can be set.
    StartBitFields(40);
    tree = AddTree("((a,b),c)", 5.0);
  }

  // A tree with an OR reconstruction of the given root cost, activated.
  Tree* AddTree(const char* shape, double orCost) {
    Tree* t = BuildTree(shape);
    t->orRec = g_ptr_array_new();
    // Entries follow the order of t->nodes; index-based copying and the root at index 0 both rely
    // on this.
    for (guint i = 0; i < t->nodes->len; i++)
      g_ptr_array_add(t->orRec, CreateRecons(NodeOf(static_cast<GNode*>(g_ptr_array_index(t->nodes, i)))));
    At(t->orRec, 0)->cost = orCost;
    SetRec(t->orRec);
    return t;
  }

  // Returns a separate, inactive array that differs from the OR reconstruction only in its root
  // cost. The caller must destroy it or hand it to a list.
  GPtrArray* Copy(Tree* t, double cost) {
    GPtrArray* rec = CreateRecArrayCopy(t->orRec);
    At(rec, 0)->cost = cost;
    return rec;
  }

  // Expects an empty recList: numRecs is set to the number of costs given, not added to, so a
  // second call on the same tree would leave the count short.
  GList* Buffer(Tree* t, std::vector<double> costs) {
    for (double c : costs) t->recList = g_list_append(t->recList, Copy(t, c));
    t->numRecs = static_cast<int>(costs.size());
    return t->recList;
  }

  static std::vector<double> Costs(GList* list) {
    std::vector<double> out;
    for (GList* l = list; l; l = l->next) out.push_back(Cost(static_cast<GPtrArray*>(l->data)));
    return out;
  }

  Tree* tree;
};

TEST_F(Recs, NewEntryIsEmpty) {
  Recons* rec = At(tree->orRec, 1);
  EXPECT_EQ(rec->node, NodeOf(tree->root->children));
  EXPECT_EQ(CountBits(rec->filled), 0);
  EXPECT_EQ(CountBits(rec->obs), 0);
  EXPECT_NE(rec->filled, rec->obs);
  EXPECT_EQ(rec->left, nullptr);
  EXPECT_EQ(rec->flags, 0);
  EXPECT_EQ(rec->cost, 0.0);
  EXPECT_EQ(rec->youngest, kUnknownAge);
  EXPECT_EQ(rec->triangles, nullptr);
}

TEST_F(Recs, CopyRecCopiesContentsIntoOwnFieldsAndDropsTriangles) {
  Recons* src = At(tree->orRec, 0);
  // Cells 3, 20 and 35 fall in words 0, 1 and 2 of the fields, so a copy that stopped early would
  // be noticed.
  PutBitOn(src->filled, 3);
  PutBitOn(src->filled, 35);
  PutBitOn(src->obs, 20);
  src->left = NodeOf(tree->root->children);
  src->right = NodeOf(NodeNamed(tree, "c"));
  src->partialChild = src->right;
  src->flags = REC_VICARIANCE | REC_TIME_LAG;
  src->numVic = 2;
  src->numRemoved = 3;
  src->numNoVic = 4;
  src->cost = 2.25;
  src->numFilled = 2;
  src->numObs = 1;
  src->numChildrenWithData = 2;
  src->overlap = 0.5;
  src->timeLag = 6;
  src->youngest = 7;
  src->triangles = g_list_prepend(nullptr, g_slice_new0(Triangle));

  Recons* dst = CreateRecons(NodeOf(NodeNamed(tree, "a")));
  dst->triangles = g_list_prepend(nullptr, g_slice_new0(Triangle));  // old drawing: freed
  BitField* ownFilled = dst->filled;
  BitField* ownObs = dst->obs;
  CopyRec(dst, src);
  // The pointers must stay the same: contents are copied into the fields the target already has.
  // Sharing the source's fields would let a later write to one entry change the other, which the
  // write to cell 4 below rules out.
  EXPECT_EQ(dst->filled, ownFilled);
  EXPECT_EQ(dst->obs, ownObs);
  EXPECT_EQ(BitFieldEqual(dst->filled, src->filled), 1);
  EXPECT_EQ(BitFieldEqual(dst->obs, src->obs), 1);
  EXPECT_EQ(dst->triangles, nullptr);
  EXPECT_EQ(dst->node, src->node);
  EXPECT_EQ(dst->left, src->left);
  EXPECT_EQ(dst->right, src->right);
  EXPECT_EQ(dst->partialChild, src->partialChild);
  EXPECT_EQ(dst->flags, src->flags);
  EXPECT_EQ(dst->numVic, 2);
  EXPECT_EQ(dst->numRemoved, 3);
  EXPECT_EQ(dst->numNoVic, 4);
  EXPECT_EQ(dst->cost, 2.25);
  EXPECT_EQ(dst->numFilled, 2);
  EXPECT_EQ(dst->numObs, 1);
  EXPECT_EQ(dst->numChildrenWithData, 2);
  EXPECT_EQ(dst->overlap, 0.5);
  EXPECT_EQ(dst->timeLag, 6);
  EXPECT_EQ(dst->youngest, 7);
  PutBitOn(src->filled, 4);
  EXPECT_FALSE(IsBitOn(dst->filled, 4));

  // DestroySingleRec takes a whole array, so the lone entry is wrapped in an array of one.
  GPtrArray* holder = g_ptr_array_new();
  g_ptr_array_add(holder, dst);
  DestroySingleRec(holder);
}

TEST_F(Recs, ActivationAndDestruction) {
  GPtrArray* copy = Copy(tree, 9.0);
  // Moves every node from its OR entry to the entry of this copy.
  SetRec(copy);
  for (guint i = 0; i < copy->len; i++) EXPECT_EQ(At(copy, i)->node->rec, At(copy, i));
  GPtrArray* other = Copy(tree, 8.0);
  DestroySingleRec(other);  // not active: the nodes keep their entries
  EXPECT_EQ(NodeOf(tree->root)->rec, At(copy, 0));
  DestroySingleRec(copy);
  // Destroying the active array clears the node pointers, so none dangle; they do not fall back to
  // the OR entries, and SetRec is needed before node->rec is used again.
  for (guint i = 0; i < tree->nodes->len; i++)
    EXPECT_EQ(NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)))->rec, nullptr);
  DestroySingleRec(nullptr);
}

TEST_F(Recs, CopyOnNodeTakesTheSubtreeFromOther) {
  GPtrArray* base = Copy(tree, 0);
  GPtrArray* other = Copy(tree, 0);
  for (guint i = 0; i < base->len; i++) {
    // The costs encode origin and index: 3 is entry 3 of base, 103 is entry 3 of other. The bits
    // are set in other only, so they also show whose contents were taken.
    At(base, i)->cost = i;
    At(other, i)->cost = 100 + i;
    PutBitOn(At(other, i)->obs, static_cast<int>(i));
  }
  // Pre-order: 0 root, 1 (a,b), 2 a, 3 b, 4 c.
  GPtrArray* fused = CreateRecArrayCopyOnNode(base, other, tree->root->children);
  std::vector<double> costs;
  for (guint i = 0; i < fused->len; i++) costs.push_back(Cost(fused, i));
  EXPECT_EQ(costs, (std::vector<double>{0, 101, 102, 103, 4}));
  EXPECT_TRUE(IsBitOn(At(fused, 2)->obs, 2));
  EXPECT_FALSE(IsBitOn(At(fused, 4)->obs, 4));
  for (guint i = 0; i < fused->len; i++) {
    EXPECT_NE(At(fused, i), At(base, i));
    EXPECT_NE(At(fused, i), At(other, i));
  }

  // Overwrites the existing entries of base in place, so its entry 3 goes from 3 to 103 and gains
  // bit 3.
  CopyRecArray(base, fused);
  EXPECT_EQ(Cost(base, 3), 103);
  EXPECT_TRUE(IsBitOn(At(base, 3)->obs, 3));
  for (GPtrArray* r : {base, other, fused}) DestroySingleRec(r);
}

TEST_F(Recs, DestroyRecsEmptiesEveryTree) {
  Tree* second = AddTree("(d,e)", 2.0);
  for (Tree* t : {tree, second}) {
    Buffer(t, {4, 3});
    // actRec is a link inside recList, not a reconstruction of its own, so it must be cleared when
    // the list goes.
    t->actRec = t->recList->next;
    t->consensus = CreateRecArrayCopy(t->orRec);
  }
  DestroyRecs();
  for (Tree* t : {tree, second}) {
    EXPECT_EQ(t->orRec, nullptr);
    EXPECT_EQ(t->recList, nullptr);
    EXPECT_EQ(t->consensus, nullptr);
    EXPECT_EQ(t->actRec, nullptr);
    EXPECT_EQ(t->numRecs, 0);
  }
}

TEST_F(Recs, CopyActRecCopiesShownOrOr) {
  GList* first = CopyActRec(tree);  // nothing shown: the OR reconstruction
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tree->recList, first);
  EXPECT_EQ(tree->numRecs, 1);
  EXPECT_EQ(Cost(static_cast<GPtrArray*>(first->data)), 5.0);
  EXPECT_NE(first->data, tree->orRec);

  // Makes the shown copy differ from the OR cost of 5, so the 7 read from the second copy proves
  // it came from actRec.
  At(static_cast<GPtrArray*>(first->data), 0)->cost = 7.0;
  tree->actRec = first;
  GList* second = CopyActRec(tree);
  EXPECT_EQ(second, g_list_last(tree->recList));
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(tree->numRecs, 2);
  EXPECT_EQ(Cost(static_cast<GPtrArray*>(second->data)), 7.0);
  EXPECT_NE(second->data, first->data);
}

TEST_F(Recs, BestScores) {
  // The smallest cost wins wherever it stands in the list. The tree's score also weighs the OR
  // cost: 4.5 beats 5 here, while a buffered 6 below loses to 5.
  EXPECT_EQ(GetBestScore(Buffer(tree, {6, 4.5, 5})), 4.5);
  SetTreeBestScore(tree);
  EXPECT_EQ(tree->bestScore, 4.5);
  Tree* lone = AddTree("(d,e)", 5.0);
  SetTreeBestScore(lone);
  EXPECT_EQ(lone->bestScore, 5.0);  // empty buffer: the OR cost
  Buffer(lone, {6});
  SetTreeBestScore(lone);
  EXPECT_EQ(lone->bestScore, 5.0);
  // BuildTree alone leaves the tree without an OR reconstruction; -3 is a marker that must survive
  // the call.
  Tree* bare = BuildTree("(f,g)");
  bare->bestScore = -3;
  SetTreeBestScore(bare);  // no OR reconstruction: nothing known
  EXPECT_EQ(bare->bestScore, -3);
}

// Two limits apply. The list is emptied, and the OR cost returned, when its best exceeds a
// positive OR cost plus margin: 6 > 4 + 1. Otherwise entries up to best + margin stay, both ends
// included: with best 3 and margin 1, 4 stays and 5 goes. The costs are exact in binary, so the
// equality cases are reliable.
TEST_F(Recs, FilterRecListCases) {
  struct {
    std::vector<double> costs;
    double orCost, margin, result;
    std::vector<double> kept;
  } cases[] = {
      {{}, 5, 0, 0, {}},
      {{5, 3, 3, 4}, -1, 0, 3, {3, 3}},   // margin 0: only the equals of the best
      {{3, 5, 3}, 10, 1, 3, {3, 3}},
      {{5, 3, 4}, 10, 1, 3, {3, 4}},      // the head goes
      {{6, 7}, 4, 1, 4, {}},              // worse than OR + margin: all go
      {{5, 7}, 4, 1, 5, {5}},             // equal to OR + margin: kept
      {{6, 7}, 0, 0, 6, {6}},             // an OR cost of 0 never empties
      {{3.5, 3.75, 3.5}, 5, 0.25, 3.5, {3.5, 3.75, 3.5}},
  };
  for (auto& c : cases) {
    // Passed by address, since filtering may remove the head or empty the list.
    GList* list = nullptr;
    for (double cost : c.costs) list = g_list_append(list, Copy(tree, cost));
    double result = FilterRecList(&list, c.orCost, c.margin);
    EXPECT_EQ(result, c.result) << testing::PrintToString(c.costs);
    EXPECT_EQ(Costs(list), c.kept) << testing::PrintToString(c.costs);
    if (list) {
      // After the head is removed, the first survivor must be a proper list head with no link
      // back.
      EXPECT_EQ(list->prev, nullptr);
    }
    DestroyRecList(list);
  }
}

TEST_F(Recs, FilterRecsReport) {
  Tree* second = AddTree("(d,e)", 2.0);
  AddTree("(f,g)", 1.25);  // nothing buffered
  Buffer(tree, {4, 3.5, 3.5, 5});
  // Points at the 4, which margin 0 drops in favour of the two 3.5 entries, so actRec has to
  // become null rather than keep a freed link.
  tree->actRec = tree->recList;  // the shown one is filtered away
  // 4 is worse than this tree's OR cost of 2, so the buffer is emptied and 2 is reported as best.
  Buffer(second, {4});
  second->actRec = second->recList;
  FilterRecs(0.0);
  // Compares the whole log, which fixes the tree order, the four decimals and the wording for both
  // outcomes.
  EXPECT_EQ(std::string(outLog->str),
            "\n\nTree 0 (unnamed tree 0)\nBest score: 3.5000\nKeeping best reconstructions"
            "\n2 reconstructions kept"
            "\n\nTree 1 (unnamed tree 1)\nBest score: 2.0000\nJust keeping OR reconstruction"
            "\n\nTree 2 (unnamed tree 2)\nBest score: 1.2500\nJust keeping OR reconstruction");
  EXPECT_EQ(tree->numRecs, 2);
  EXPECT_EQ(Costs(tree->recList), (std::vector<double>{3.5, 3.5}));
  EXPECT_EQ(tree->actRec, nullptr);
  EXPECT_EQ(second->recList, nullptr);
  EXPECT_EQ(second->numRecs, 0);
  EXPECT_EQ(second->actRec, nullptr);
}

// The limit is 3.5 + 0.5 = 4, so the shown 4 stays and 4.25 goes. Survivors keep their list links,
// which is why actRec can remain the same pointer.
TEST_F(Recs, FilterRecsWithMarginKeepsTheShownOne) {
  Buffer(tree, {4, 3.5, 4.25});
  GList* shown = tree->recList;
  tree->actRec = shown;
  FilterRecs(0.5);
  EXPECT_EQ(std::string(outLog->str),
            "\n\nTree 0 (unnamed tree 0)\nBest score: 3.5000"
            "\nKeeping reconstructions between 3.5000-4.0000\n2 reconstructions kept");
  EXPECT_EQ(tree->actRec, shown);
  EXPECT_EQ(tree->numRecs, 2);
}

}  // namespace
