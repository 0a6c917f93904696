// Reconstruction cost: hand-worked trees with their exact costs, and every
// combination of removals and partial removals on small trees, where one
// incremental pass after any single change must give the full evaluation.
#include <cfloat>
#include <ostream>
#include <vector>

#include "grid/grid_fixture.h"

using namespace gridfix;

namespace {

class Cost : public GridTest {
 protected:
  void Grid() { CreateGrid(); }
  Recons* Entry(Tree* tree, const char* name) { return EntryOf(NodeNamed(tree, name)); }
};

TEST_F(Cost, DisjunctSistersAreAVicarianceAtNoCost) {
  Tree* tree = BuildTree("(a,b)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  Grid();
  Recons* root = EntryOf(tree->root);
  EXPECT_EQ(root->cost, 0.0);
  EXPECT_EQ(root->flags & REC_VICARIANCE, REC_VICARIANCE);
  EXPECT_EQ(root->numVic, 1);
  EXPECT_EQ(root->overlap, 0.0);
  EXPECT_EQ(root->left, NodeOf(NodeNamed(tree, "a")));
  EXPECT_EQ(root->right, NodeOf(NodeNamed(tree, "b")));
}

TEST_F(Cost, SistersSharingACellPayTheNonVicarianceCost) {
  Tree* tree = BuildTree("(a,b)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 0);
  AddInSquare(tree, "b", 0, 3);
  Grid();
  Recons* root = EntryOf(tree->root);
  EXPECT_EQ(root->cost, 1.0);
  EXPECT_EQ(root->overlap, 1.0);  // all of a lies in b
  EXPECT_EQ(root->flags & REC_VICARIANCE, 0);
  EXPECT_EQ(root->numNoVic, 1);
}

TEST_F(Cost, RemovingOneSisterPaysOnlyTheRemovalUnlessRemovalsAreFree) {
  Tree* tree = BuildTree("(a,b)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 0);
  Grid();
  Entry(tree, "a")->flags |= REC_REMOVED;
  EXPECT_EQ(IncrementalDownPass(NodeNamed(tree, "a")), 1.0);
  Recons* root = EntryOf(tree->root);
  EXPECT_EQ(root->numChildrenWithData, 1);
  EXPECT_EQ(root->numRemoved, 1);
  EXPECT_EQ(root->numNoVic, 0);

  params.removalCost = 0.0;
  OptimizeAll(tree->orRec);
  EXPECT_EQ(RootCost(tree), params.nonVicCost);
  EXPECT_EQ(root->numNoVic, 1);
  EXPECT_EQ(root->numRemoved, 1);
}

TEST_F(Cost, ChildrenWithoutRecordsDoNotCount) {
  Tree* tree = BuildTree("((a,b),(c,d))");
  AddInSquare(tree, "c", 0, 0);
  AddInSquare(tree, "d", 0, 0);
  Grid();
  Recons* empty = EntryOf(NodeAt(tree, 1));
  EXPECT_EQ(empty->cost, 0.0);
  EXPECT_EQ(empty->numFilled, 0);
  Recons* root = EntryOf(tree->root);
  EXPECT_EQ(root->numChildrenWithData, 1);
  // Only (c,d), which shares its cell, pays.
  EXPECT_EQ(RootCost(tree), 1.0);
  EXPECT_EQ(root->numNoVic, 1);
}

TEST_F(Cost, ThreeCountingChildrenAreNeverAVicariance) {
  Tree* tree = BuildTree("(a,b,c)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  AddInSquare(tree, "c", 0, 4);
  Grid();
  EXPECT_EQ(RootCost(tree), 1.0);
  EXPECT_EQ(EntryOf(tree->root)->left, nullptr);
}

// Overlap: a in A1; b in B1..B3; c in A1, C1, C2. Between (a,b) and c the
// shares are 1/4 and 1/3; a against c alone is 1, counted as half.
struct OverlapCase {
  double maxOverlap;
  guint16 costFlags;
  double overlap, cost;
  bool vicariance;
};

void PrintTo(const OverlapCase& o, std::ostream* os) { *os << "maxOverlap " << o.maxOverlap << " flags " << o.costFlags; }

class Overlap : public Cost, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(Overlap, TestsSistersAndGrandchildren) {
  const OverlapCase& o = GetParam();
  params.maxOverlap = o.maxOverlap;
  params.costFlags = o.costFlags;
  Tree* tree = BuildTree("((a,b),c)");
  AddInSquare(tree, "a", 0, 0);
  for (int col : {2, 4, 6}) AddInSquare(tree, "b", 0, col);
  AddInSquare(tree, "c", 0, 0);
  AddInSquare(tree, "c", 4, 2);
  AddInSquare(tree, "c", 4, 4);
  Grid();
  Recons* root = EntryOf(tree->root);
  EXPECT_DOUBLE_EQ(root->overlap, o.overlap);
  EXPECT_DOUBLE_EQ(RootCost(tree), o.cost);
  EXPECT_EQ((root->flags & REC_VICARIANCE) != 0, o.vicariance);
}

INSTANTIATE_TEST_SUITE_P(Cases, Overlap,
                         ::testing::Values(
                             // 1/4 and 1/3 give 1/3, above the limit: no grandchildren.
                             OverlapCase{0.3, 0, 1.0 / 3.0, 1.0, false},
                             // 1/3 within the limit, but a's half share of 1/2 is not.
                             OverlapCase{0.4, 0, 0.5, 1.0, false},
                             OverlapCase{0.5, 0, 0.5, 0.0, true},
                             // Fractional cost adds the overlap of a vicariance.
                             OverlapCase{0.5, COST_FRACTIONAL, 0.5, 0.5, true},
                             OverlapCase{0.0, COST_FRACTIONAL, 1.0 / 3.0, 1.0, false}));

TEST_F(Cost, PartialRemovalDropsAChildFromItsParentsDistribution) {
  params.removalFlags = REMOVAL_PARTIAL;
  params.partialRemovalCost = 0.5;
  Tree* tree = BuildTree("((a,b),c)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  AddInSquare(tree, "c", 0, 0);
  AddInSquare(tree, "c", 0, 4);
  Grid();
  EXPECT_EQ(RootCost(tree), 1.0);  // a and c share A1
  GNode* inner = NodeAt(tree, 1);
  EntryOf(inner)->partialChild = NodeOf(NodeNamed(tree, "a"));
  EXPECT_EQ(IncrementalDownPass(NodeNamed(tree, "a")), 0.5);
  Recons* e = EntryOf(inner);
  // (a,b) stays a vicariance of both children but holds only b.
  EXPECT_EQ(e->flags & REC_VICARIANCE, REC_VICARIANCE);
  EXPECT_EQ(e->numObs, 1);
  EXPECT_EQ(e->numRemoved, 1);
  EXPECT_EQ(EntryOf(tree->root)->numVic, 2);

  // With partial removal off the mark is dropped by the next evaluation.
  params.removalFlags = 0;
  OptimizeAll(tree->orRec);
  EXPECT_EQ(e->partialChild, nullptr);
  EXPECT_EQ(RootCost(tree), 1.0);
}

// Time: the root is a disjunct pair whose node is `age` units older than its
// terminals (age 0); maxTime 10, maxTimeLag 5.
struct TimeCase {
  int age;
  guint16 costFlags;
  double cost;
  bool vicariance, lagged;
};

void PrintTo(const TimeCase& t, std::ostream* os) { *os << "age " << t.age << " flags " << t.costFlags; }

class Time : public Cost, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(Time, ChargesTheLagAfterTheMaximumLag) {
  const TimeCase& t = GetParam();
  params.costFlags = t.costFlags;
  params.maxTime = 10;
  params.maxTimeLag = 5;
  params.timeSpan = 5;
  params.timeLagCost = 0.25;
  params.maxOverlap = 0.1;
  Tree* tree = BuildTree("(a,b)");
  NodeOf(tree->root)->age = t.age;
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  Grid();
  Recons* root = EntryOf(tree->root);
  EXPECT_EQ(root->timeLag, t.age);
  EXPECT_DOUBLE_EQ(RootCost(tree), t.cost);
  EXPECT_EQ((root->flags & REC_VICARIANCE) != 0, t.vicariance);
  EXPECT_EQ((root->flags & REC_TIME_LAG) != 0, t.lagged);
  EXPECT_EQ(root->youngest, t.vicariance ? t.age : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Time,
    ::testing::Values(TimeCase{5, COST_USE_TIME, 0.0, true, false},
                      TimeCase{7, COST_USE_TIME, 0.25, true, true},
                      // 2/5 of (1 - 0.25), and of (1 - 0.25 - 0.1) with fractional overlap.
                      TimeCase{7, COST_USE_TIME | COST_FRACTIONAL_TIME, 0.4 * 0.75, true, true},
                      TimeCase{7, COST_USE_TIME | COST_FRACTIONAL_TIME | COST_FRACTIONAL, 0.4 * 0.65, true,
                               true},
                      TimeCase{10, COST_USE_TIME | COST_FRACTIONAL_TIME, 0.75, true, true},
                      TimeCase{11, COST_USE_TIME, 1.0, false, false},
                      // Without use time the lag costs nothing.
                      TimeCase{11, 0, 0.0, true, false}));

TEST_F(Cost, YoungestComesFromTheYoungestVicarianceBelow) {
  params.costFlags = COST_USE_TIME;
  params.maxTime = 100;
  params.maxTimeLag = 100;
  Tree* tree = BuildTree("((a,b),c)");
  NodeOf(tree->root)->age = 30;
  NodeOf(NodeAt(tree, 1))->age = 12;
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  AddInSquare(tree, "c", 0, 4);
  Grid();
  EXPECT_EQ(EntryOf(NodeAt(tree, 1))->youngest, 12);
  // The root's lag runs from its age to the younger of (a,b)'s 12 and c's 0.
  EXPECT_EQ(EntryOf(tree->root)->timeLag, 30);
}

TEST_F(Cost, AnOrConstrainedNodeThatLosesItsVicariancePaysThePenalty) {
  Tree* tree = BuildTree("((a,b),c)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  AddInSquare(tree, "c", 0, 4);
  AddInSquare(tree, "c", 0, 0);
  Grid();
  GNode* inner = NodeAt(tree, 1);
  NodeOf(inner)->orConstrained = 1;
  params.removalFlags = REMOVAL_OR_CONSTRAINED;
  OptimizeAll(tree->orRec);
  EXPECT_EQ(RootCost(tree), 1.0);  // (a,b) still a vicariance
  EntryOf(NodeNamed(tree, "b"))->flags |= REC_REMOVED;
  // b's removal leaves (a,b) with one child: the penalty on top of the removal.
  EXPECT_EQ(IncrementalDownPass(NodeNamed(tree, "b")), 1.0 + kOrPenalty + 1.0);
}

TEST_F(Cost, MakeOptimizationEvaluatesStoredReconstructionsAndBremerValues) {
  Tree* tree = BuildTree("((a,b),c)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  AddInSquare(tree, "c", 0, 0);
  Grid();
  ASSERT_EQ(tree->orRec->len, 5u);
  EXPECT_EQ(static_cast<Recons*>(tree->orRec->pdata[0])->node, NodeOf(tree->root));
  EXPECT_EQ(static_cast<Recons*>(tree->orRec->pdata[2])->node, NodeOf(NodeNamed(tree, "a")));
  EXPECT_EQ(tree->bestScore, 1.0);
  EXPECT_EQ(tree->worstScore, 1.0);
  EXPECT_EQ(NodeOf(tree->root)->bremer, 1.0);         // not a vicariance in the OR
  EXPECT_EQ(NodeOf(NodeAt(tree, 1))->bremer, DBL_MAX);  // a vicariance

  // A stored copy with a removed, and one with (a,b) removed as a whole.
  GPtrArray* removedA = CreateRecArrayCopy(tree->orRec);
  static_cast<Recons*>(removedA->pdata[2])->flags |= REC_REMOVED;
  GPtrArray* removedAB = CreateRecArrayCopy(tree->orRec);
  static_cast<Recons*>(removedAB->pdata[1])->flags |= REC_REMOVED;
  tree->recList = g_list_append(g_list_append(nullptr, removedA), removedAB);
  tree->numRecs = 2;
  MakeOptimization(1);
  EXPECT_EQ(NodeOf(tree->root)->rec, tree->orRec->pdata[0]);
  EXPECT_EQ(static_cast<Recons*>(removedA->pdata[0])->cost, 1.0);  // a vicariance at the root
  EXPECT_EQ(static_cast<Recons*>(removedAB->pdata[0])->cost, 1.0);
  EXPECT_EQ(tree->bestScore, 1.0);
  EXPECT_EQ(tree->worstScore, 1.0);
  // (a,b) is no vicariance once a is gone: its Bremer value is that cost.
  EXPECT_EQ(NodeOf(NodeAt(tree, 1))->bremer, 1.0);

  // An incremental pass lowers Bremer values on its path and widens the scores.
  SetRec(tree->orRec);
  EntryOf(NodeNamed(tree, "c"))->flags |= REC_REMOVED;
  EXPECT_EQ(IncrementalDownPass(NodeNamed(tree, "c")), 1.0);
  EntryOf(NodeNamed(tree, "b"))->flags |= REC_REMOVED;
  EXPECT_EQ(IncrementalDownPass(NodeNamed(tree, "b")), 2.0);
  EXPECT_EQ(tree->worstScore, 2.0);
  EXPECT_EQ(tree->bestScore, 1.0);
  EXPECT_EQ(NodeOf(NodeAt(tree, 1))->bremer, 1.0);  // already lower
}

// --- Brute force: every removal and partial-removal state of small trees ---

struct Scalars {
  double cost, overlap;
  int numVic, numRemoved, numNoVic, numFilled, numObs, numChildrenWithData, timeLag, youngest;
  guint16 flags;
  Node *left, *right, *partialChild;
  // Overlap and lag are only measured for a pair; otherwise they keep what an
  // earlier evaluation left.
  bool Paired() const { return numFilled > 0 && numChildrenWithData == 2; }
  bool operator==(const Scalars& o) const {
    if (Paired() != o.Paired() || (Paired() && (overlap != o.overlap || timeLag != o.timeLag))) return false;
    return cost == o.cost && numVic == o.numVic && numRemoved == o.numRemoved && numNoVic == o.numNoVic &&
           numFilled == o.numFilled && numObs == o.numObs && numChildrenWithData == o.numChildrenWithData &&
           youngest == o.youngest && flags == o.flags && left == o.left && right == o.right &&
           partialChild == o.partialChild;
  }
};

// Every entry of a reconstruction; buffers are reused so the loops below
// allocate nothing once warm.
struct Snapshot {
  std::vector<Scalars> entries;
  std::vector<guint16> bits;  // obs then filled of every entry
  bool operator==(const Snapshot& o) const { return entries == o.entries && bits == o.bits; }
};

void Take(GPtrArray* rec, Snapshot& out) {
  out.entries.clear();
  out.bits.clear();
  for (guint i = 0; i < rec->len; i++) {
    Recons* e = static_cast<Recons*>(rec->pdata[i]);
    out.entries.push_back({e->cost, e->overlap, e->numVic, e->numRemoved, e->numNoVic, e->numFilled,
                           e->numObs, e->numChildrenWithData, e->timeLag, e->youngest, e->flags, e->left,
                           e->right, e->partialChild});
    out.bits.insert(out.bits.end(), e->obs, e->obs + maxNumFields);
    out.bits.insert(out.bits.end(), e->filled, e->filled + maxNumFields);
  }
}

struct Settings {
  const char* name;
  double removalCost, partialCost, maxOverlap, lagCost;
  guint16 costFlags, removalFlags;
};

struct BruteCase {
  const char* shape;
  Settings settings;
};

void PrintTo(const BruteCase& c, std::ostream* os) { *os << c.shape << " " << c.settings.name; }

class BruteForce : public Cost, public ::testing::WithParamInterface<BruteCase> {};

// One change of a state: toggle a node's removal, or set an internal node's
// partial child (index into its children, -1 = none).
struct Change {
  int node;
  int partial;  // -2 = toggle removal
};

TEST_P(BruteForce, IncrementalPassAfterAnySingleChangeEqualsTheFullEvaluation) {
  const BruteCase& c = GetParam();
  params.removalCost = c.settings.removalCost;
  params.partialRemovalCost = c.settings.partialCost;
  params.maxOverlap = c.settings.maxOverlap;
  params.timeLagCost = c.settings.lagCost;
  params.costFlags = c.settings.costFlags;
  params.removalFlags = c.settings.removalFlags;
  params.maxTime = 9;
  params.maxTimeLag = 3;
  params.timeSpan = 6;
  actualFill = 1;
  gridMode = GRID_MOORE;

  Tree* tree = BuildTree(c.shape);
  int n = static_cast<int>(tree->nodes->len);
  ASSERT_LE(n, 8);
  // Records in a 6 x 6 block so that sisters overlap in some states and not
  // in others; the last terminal has none.
  GRand* rand = g_rand_new_with_seed(2024 + n);
  AddInSquare(tree, "a", 0, 0);  // the grid starts at square (0,0)
  std::vector<GNode*> internal;
  for (int i = 0; i < n; i++) {
    GNode* g = NodeAt(tree, i);
    Node* node = NodeOf(g);
    if (g->children) {
      internal.push_back(g);
      node->age = 20 - 3 * node->depth - g_rand_int_range(rand, 0, 3);
      node->orConstrained = g_rand_boolean(rand);
    } else if (i != n - 1) {
      int records = g_rand_int_range(rand, 1, 4);
      for (int r = 0; r < records; r++)
        AddInSquare(tree, node->name, g_rand_int_range(rand, 0, 6), g_rand_int_range(rand, 0, 6));
    }
  }
  g_rand_free(rand);
  CreateGrid();

  std::vector<Node*> nodes(n);
  std::vector<Recons*> entries(n);
  for (int i = 0; i < n; i++) {
    nodes[i] = NodeOf(NodeAt(tree, i));
    entries[i] = nodes[i]->rec;
  }
  std::vector<Change> changes;
  for (int i = 0; i < n; i++) changes.push_back({i, -2});
  for (GNode* g : internal) {
    int id = NodeOf(g)->id;
    for (int k = -1; k < static_cast<int>(g_node_n_children(g)); k++) changes.push_back({id, k});
  }
  // States: a removal mask and one partial choice per internal node.
  std::vector<int> choices(internal.size(), -1);
  auto apply = [&](int mask) {
    for (int i = 0; i < n; i++) {
      if (mask & (1 << i))
        entries[i]->flags |= REC_REMOVED;
      else
        entries[i]->flags &= ~REC_REMOVED;
    }
    for (size_t k = 0; k < internal.size(); k++)
      EntryOf(internal[k])->partialChild =
          choices[k] < 0 ? nullptr : NodeOf(g_node_nth_child(internal[k], choices[k]));
  };
  long checked = 0;
  Snapshot before, after, full;
  for (;;) {
    for (int mask = 0; mask < (1 << n); mask++) {
      apply(mask);
      OptimizeAll(tree->orRec);
      double base = RootCost(tree);
      Take(tree->orRec, before);
      for (const Change& ch : changes) {
        Recons* e = entries[ch.node];
        GNode* from = nodes[ch.node]->gnode;
        Node* oldPartial = e->partialChild;
        if (ch.partial == -2) {
          e->flags ^= REC_REMOVED;
        } else {
          Node* partial = ch.partial < 0 ? nullptr : NodeOf(g_node_nth_child(from, ch.partial));
          if (partial == oldPartial) continue;
          e->partialChild = partial;
          // The searches start from the child whose parent's mark changed.
          if (partial) from = partial->gnode;
        }
        double incremental = IncrementalDownPass(from);
        Take(tree->orRec, after);
        OptimizeAll(tree->orRec);
        Take(tree->orRec, full);
        ASSERT_EQ(incremental, RootCost(tree)) << "mask " << mask << " node " << ch.node << " partial " << ch.partial;
        ASSERT_TRUE(after == full) << "mask " << mask << " node " << ch.node;
        // Undo, and the pass brings back the state's own evaluation.
        if (ch.partial == -2)
          e->flags ^= REC_REMOVED;
        else
          e->partialChild = oldPartial;
        ASSERT_EQ(IncrementalDownPass(nodes[ch.node]->gnode), base);
        Take(tree->orRec, full);
        ASSERT_TRUE(before == full);
        checked++;
      }
    }
    // Next combination of partial choices (an odometer over the children).
    size_t k = 0;
    for (; k < internal.size(); k++) {
      if (++choices[k] < static_cast<int>(g_node_n_children(internal[k]))) break;
      choices[k] = -1;
    }
    if (k == internal.size() || !(params.removalFlags & REMOVAL_PARTIAL)) break;
  }
  EXPECT_GT(checked, 0);
  EXPECT_GE(tree->worstScore, tree->bestScore);
}

const Settings kDefaults{"defaults", 1.0, 1.0, 0.0, 0.0, 0, REMOVAL_PARTIAL};
const Settings kFree{"freeRemovals", 0.0, 0.5, 0.3, 0.0, COST_FRACTIONAL, REMOVAL_PARTIAL};
const Settings kTimed{"time", 1.0, 0.75, 0.2, 0.25,
                      COST_USE_TIME | COST_FRACTIONAL_TIME | COST_FRACTIONAL,
                      REMOVAL_PARTIAL | REMOVAL_OR_CONSTRAINED};
const Settings kNoPartial{"noPartial", 1.0, 1.0, 0.5, 0.4, COST_USE_TIME, 0};

INSTANTIATE_TEST_SUITE_P(Cases, BruteForce,
                         ::testing::Values(BruteCase{"((a,b),c)", kDefaults}, BruteCase{"((a,b),c)", kFree},
                                           BruteCase{"((a,b),(c,d))", kDefaults},
                                           BruteCase{"(((a,b),c),d)", kFree},
                                           BruteCase{"((a,b),(c,d))", kTimed},
                                           BruteCase{"((a,b,c),(d,e))", kTimed},
                                           BruteCase{"(a,(b,(c,d)))", kNoPartial},
                                           BruteCase{"((a,b,c),(d,e))", kNoPartial}),
                         [](const ::testing::TestParamInfo<BruteCase>& info) {
                           std::string name = info.param.settings.name;
                           for (char ch : std::string(info.param.shape))
                             if (isalpha(static_cast<unsigned char>(ch))) name += ch;
                           return name + std::to_string(info.index);
                         });

}  // namespace
