// The fast evaluation of a trial move: the same cost and Bremer feed as a
// pass of IncrementalDownPass, without writing the reconstruction. The nodes
// whose distributions change are evaluated into scratch entries; above them,
// where every node sees what it saw before, only the costs are summed again,
// in OptimizeNode's order, so they are the same doubles. What the scratch
// evaluation found is kept per candidate and move, and used again until an
// applied move changes a node it read; the move says so to every kept
// evaluation it touches.
//
// When every cost term is a small multiple of 2^-16, every sum of costs is
// exact, so a kept move's root cost is the live root's plus its kept change:
// no walk to the root. The Bremer feed walks only as far as the round has not
// fed already.
//
// What is kept, and the rule that says when it holds:
// - A trial's chain (CachedTrial): the ancestors its evaluation changed, each
//   with what it read. A node's evaluation reads the node, its children and,
//   for the overlap test, its grandchildren. So an applied move marks each
//   node it changed, that node's parent (READ_FULL) and its grandparent
//   (READ_GRANDCHILD, read only by a chain node that measured a grandchild's
//   overlap, !reusable); the chain holds below the first marked place
//   (stale), and its sets on the candidate's words below the first place a
//   move changed those words (heavy). "Changed" is VisibleOf plus the sets:
//   what a parent reads of a child. A grandchild may change while its parent
//   shows nothing new (its cells already in a sibling's): only the
//   grandparent's mark reaches the chains that read it.
// - A candidate's words: where the moved node has cells, and, for a partial
//   removal that takes another child's place, where that child has cells
//   (Swapped: its cells come back into the parent). Only those words can
//   differ between trial and live; valid while the candidate's entry stands
//   (wordsValid), and kept sets belong to one version of them. A swap trial
//   is evaluated in full each time: the returning child's cells change
//   without a change of the candidate.
// - movedChange: the moved node's own change of cost, while its live entry
//   stands (an applied move through it clears movedKnown).
// - additive and delta: the chain's change of its own terms, used only when
//   ExactCosts says every sum is exact and no node without cells (absorbing)
//   stops the cost on its way up; otherwise SumCosts adds every cost anew.
// - The quick records by place: LISTED while neither the candidate's entry
//   nor its parent's changed (the same moves are tried); HELD while every
//   listed trial holds and is additive; NO_LOWER and DEAR from the kept
//   offsets against the live cost. MakeStale takes HELD away; a changed node
//   unlists itself and its children.
// - LiveCommon: |filled & obs| of two live entries, while neither node has
//   changed since it was counted (changed, by epoch).
// - The Bremer feed: a node fed as low in this round had its ancestors fed
//   too; restore feeds are all at the live cost and given at the round's end;
//   node values are lowered once, in FinishTrials. Nothing reads a Bremer
//   value during a local search.
//
// The walk and the place paths must agree: a search over part of the tree
// (sectors, annealing steps) finds its candidates by GNode and marks stale
// chains by a walk (StaleByWalk, FeedUp); a search over the whole tree by
// place (StaleByPlaces, FeedUpFrom, the held and quick visits). The same
// trial is evaluated along both in one run, and the plain pass is the
// reference for both: a rule changed in one and not the other gives results
// that depend on which search met the trial first.
//
// Changing it safely:
// 1. A field a node's evaluation newly reads from a child or grandchild:
//    VisibleOf (or the set comparison) must see it change, or the read marks
//    in ApplyTrialMove must reach it.
// 2. A new move, or a move that changes more than the moved node's cells
//    (as a partial removal taking another's place): widen the words.
// 3. A new cost term: NodeTerms only, and ExactCosts when it can fall off
//    the 2^-16 grid.
// 4. StaleByWalk and StaleByPlaces, FeedUp and FeedUpFrom, HeldTrialCost and
//    VisitQuickHeld change together.
// 5. Run the suite in a build with -DNEF_CHECK_EVALUATION=ON (every fast
//    local search checked trial by trial), the randomized comparison wide
//    (make fuzz), and measure with bench/ that the speed is kept.
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "analysis/search.h"
#include "core/worker.h"

// A node evaluated in a trial: its entry, and its sets on the words the move
// can change (every other word is the live entry's).
struct ChainNode {
  Recons entry;
  Recons* live;
  std::vector<BitField> obs, filled;  // per word of the candidate's words, when evaluated
  // Its sets on the words: its own above, or the trial's kept ones.
  const BitField* obsWords;
  const BitField* filledWords;
  bool same;  // its sets and what its parent reads of it are the live ones
  bool own;  // its sets on the words were evaluated, not kept
  bool wordsSame;  // its sets on the words are the live ones
  // What the trial changes of its counts, and of its pair's common cells
  // (right's filled on left's observed, and left's on right's), on the words.
  int deltaFilled, deltaObs;
  int correctionRightLeft, correctionLeftRight;
  bool reusable;  // evaluated again from counts alone, while its words hold
  std::uintptr_t included;  // the children whose sets it unites, summed
  // What it and the chain below change of their own terms, when costs are
  // exact, and whether one of them is without cells.
  double changeUpTo;
  bool zeroUpTo;
};

namespace {

// What a chain keeps of a node it evaluated: what its parent and grandparent
// read of it and what its own terms read; its sets are in the chain's pool.
// A move's walk, a feed and an evaluation again from the kept counts read
// only the first line; a replay reads both.
struct alignas(64) KeptNode {
  Node* node;
  GNode* above;  // its parent, where an evaluation again goes on
  Node* left;
  Node* right;
  std::uintptr_t included;
  int deltaFilled, deltaObs;
  int correctionRightLeft, correctionLeftRight;
  bool wordsSame, reusable;
  guint16 flags;
  bool same;
  bool zeroUpTo;  // a node up to it is without cells
  // The second line.
  Recons* live;
  Node* partialChild;
  double overlap;
  double changeUpTo;
  int numFilled, numObs, numChildrenWithData, timeLag, youngest;
};
static_assert(offsetof(KeptNode, live) == 64, "an evaluation reads one line of a kept node");

// One move of one candidate, as evaluated: the chain of the nodes above it
// evaluated in full, the parent first. A move applied since marks where the
// chain read a node it changed; the chain is evaluated again from there.
struct alignas(64) CachedTrial {
  // The first line is what a move's walk reads.
  size_t stale = 0;  // the chain holds below this place
  size_t heavy = 0;  // and its sets on the candidate's words below this one
  size_t length = 0;
  std::vector<KeptNode> chain;  // the first length are the chain
  bool evaluated = false;
  // Its root cost is the live root's plus the moved node's change and delta.
  bool additive = false;
  bool movedKnown = false;
  guint64 wordsVersion = 0;  // of the candidate's words its sets are on
  std::vector<BitField> sets;   // per chain node its obs then its filled words
  double delta = 0.0;
  // The change of the moved node's own cost, while its live entry stands.
  double movedChange = 0.0;
  // The chain nodes a vicariance live but not in the trial.
  struct Flip {
    size_t place;  // in the chain
    Node* node;
    int at;  // its place in the tree, once indexed
  };
  std::vector<Flip> flips;
  bool Holds() const { return evaluated && stale >= length; }
  // A read at a place from here on makes it no staler.
  size_t Settled() const { return evaluated ? MIN(length, MAX(stale, heavy)) : 0; }
};
static_assert(offsetof(CachedTrial, sets) == 64 && sizeof(CachedTrial) == 128,
              "a move's walk reads one line of a trial");

// The fields of an entry that its parent and grandparent read, cost aside.
struct Visible {
  guint16 removed;
  int numFilled, numObs, youngest;
  Node* partialChild;
};

Visible VisibleOf(const Recons* e) {
  return {static_cast<guint16>(e->flags & REC_REMOVED), e->numFilled, e->numObs, e->youngest,
          e->partialChild};
}

bool SameVisible(const Visible& a, const Visible& b) {
  return a.removed == b.removed && a.numFilled == b.numFilled && a.numObs == b.numObs &&
         a.youngest == b.youngest && a.partialChild == b.partialChild;
}

// An open-addressing map from a pointer-sized key (never 0) to a value,
// for the lookups of every trial: far cheaper than a node-based map.
template <typename V>
class FlatMap {
 public:
  V* Find(std::uintptr_t key) {
    if (slots.empty()) return nullptr;
    for (size_t i = Hash(key);; i = (i + 1) & (slots.size() - 1)) {
      if (slots[i].key == key) return &slots[i].value;
      if (slots[i].key == 0) return nullptr;
    }
  }
  V& operator[](std::uintptr_t key) {
    if (2 * (used + 1) > slots.size()) Grow();
    for (size_t i = Hash(key);; i = (i + 1) & (slots.size() - 1)) {
      if (slots[i].key == key) return slots[i].value;
      if (slots[i].key == 0) {
        slots[i].key = key;
        used++;
        return slots[i].value;
      }
    }
  }

 private:
  struct Slot {
    std::uintptr_t key = 0;
    V value{};
  };
  std::vector<Slot> slots;
  size_t used = 0;
  size_t Hash(std::uintptr_t key) const {
    return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & (slots.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.resize(old.empty() ? 1024 : 2 * old.size());
    used = 0;
    for (Slot& slot : old)
      if (slot.key) (*this)[slot.key] = std::move(slot.value);
  }
};

inline std::uintptr_t Key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A word's bit in a 64-bit summary of a set of words, by runs of neighbouring
// words: sets of cells that lie apart mostly share no bit.
inline guint64 WordBlock(int word) {
  const int run = (maxNumFields + 63) / 64;
  return guint64{1} << (word / run);
}

// The live count of one pair's common cells, and when it was counted.
struct LiveCommon {
  guint64 stamp = 0;
  guint64 checked = 0;  // the live state it was last found to hold in
  const Recons* filledSide = nullptr;
  const Recons* obsSide = nullptr;
  int common = 0;
};

}  // namespace

namespace {

// A candidate's compact record: whether the list of its trials stands
// (LISTED: no move changed its entry or its parent's since), and the list:
// the number of kinds, whether their order is drawn, and each kind, two
// bits from QUICK_KIND_SHIFT on; whether its trials hold (HELD), and then
// whether they cost no less than the live cost (NO_LOWER) or more than a
// move may (DEAR).
enum {
  QUICK_KINDS = 3,
  QUICK_DRAWN = 4,
  QUICK_HELD = 8,
  QUICK_NO_LOWER = 16,
  QUICK_DEAR = 32,
  QUICK_LISTED = 64,
  QUICK_KIND_SHIFT = 7
};

inline int QuickKind(int quick, int k) { return (quick >> (QUICK_KIND_SHIFT + 2 * k)) & 3; }

}  // namespace

struct TrialScratch {
  std::vector<ChainNode> work;     // the chain nodes of the evaluation under way
  std::deque<Recons> shallow;      // copies that share the live bit fields
  std::vector<Node*> redirected;   // nodes whose rec points at scratch
  std::vector<Recons*> live;       // their live entries, in the same order
  // Per candidate: the evaluations of its kinds of move, and the words
  // where it has cells (kept while it does not change).
  struct alignas(64) Candidate {
    // The first line is what every visit and every move's walk reads.
    // While its place is listed: its node, the node's flags and its parent's
    // partial child; first, as the trials read them with the kinds below.
    Node* node = nullptr;
    Node* partialChild = nullptr;
    std::vector<int> words;
    guint64 wordBlocks = 0;  // WordBlock of each of words
    guint64 wordsVersion = 0;  // counts the times words was worked out
    int place = -1;  // in places, once indexed
    guint16 flags = 0;
    bool wordsValid = false;
    // A bit per kind whose trial is evaluated, as its evaluated says, where
    // every visit reads it.
    guint8 evaluatedKinds = 0;
    GNode* gnode = nullptr;
    // While its trials hold: each kind's cost over the live root's.
    double offset[3] = {0.0, 0.0, 0.0};
    CachedTrial kinds[3];
    bool Evaluated(int kind) const { return evaluatedKinds & (1 << kind); }
    // The first place where a read still makes one of its trials staler.
    int Reach() const {
      size_t reach = 0;
      for (int k = 0; k < 3; k++)
        if (Evaluated(k)) reach = MAX(reach, kinds[k].Settled());
      return static_cast<int>(reach);
    }
  };
  static_assert(offsetof(Candidate, gnode) == 64, "a visit reads one line of a candidate");
  std::deque<Candidate> candidates;  // in a search over part of the tree
  // Once indexed, a candidate per place, so that the walks over runs of
  // places read their candidates in order.
  std::vector<Candidate> byPlace;
  FlatMap<Candidate*> cache;  // by GNode, in a search over part of the tree
  FlatMap<guint64> changed;  // last move that changed a node (by GNode)
  FlatMap<LiveCommon> commons;  // by (filled side, obs side) entries
  const std::vector<int>* wordsOf = nullptr;
  const Node* movedNode = nullptr;  // the moved node of the trial under way
  const Recons* movedLive = nullptr;  // and its live entry
  guint64 epoch = 1;  // one per live state: moves applied so far, plus one
  std::vector<BitField*> saved;    // sets of the path before an applied move

  GNode* root = nullptr;  // set by the first trial
  bool exact = false;     // every sum of costs is exact
  // Nodes without cells over a child with cells: the cost stops there, so a
  // change below does not reach the root as it is.
  std::unordered_set<const GNode*> absorbing;
  // The lowest cost fed this round to a node and all its ancestors.
  struct Fed {
    guint64 round = 0;
    double cost = 0.0;
  };
  FlatMap<Fed> fed;
  // The trials of the candidate under way whose feed waits for its restore.
  GNode* waitingNode = nullptr;
  int numWaiting = 0;
  struct Waiting {
    const CachedTrial* trial;
    double cost;
  } waiting[3];
  struct Visit {
    GNode* g;
    int depth, deepestChanged;
  };
  std::vector<Visit> visits;
  std::vector<GNode*> path;
  std::vector<char> reads;  // READ_* by place on the path
  std::vector<char> moveWords;
  guint64 moveBlocks = 0;  // WordBlock of each of the move's words
  size_t longestChain = 0;

  // With every node of the tree a candidate: a place per node, in pre-order,
  // with its feed of the round and, while it holds, what its trials come to,
  // so that a candidate whose trials hold costs no look-up at all.
  // By place, for the trials' walks up the tree: the round's feed there.
  struct Place {
    guint64 fedRound = 0;
    double fedCost = 0.0;  // as in Fed
    int parent;  // -1 at the root
  };
  std::vector<Place> places;
  // By place, compact for the walks of every move: its depth, the place
  // after its subtree, and no less than the Reach of its candidate (0
  // without one).
  struct Span {
    int depth, end, reach;
  };
  std::vector<Span> spans;
  // By place, compact for the visits of every round: what stands of the
  // candidate's trials since NoteTrials (a QUICK_* mask), the highest live
  // cost its trials were fed at, and the restore feeds, which a sweep over
  // all places gives at every round's end.
  std::vector<guint16> quick;
  std::vector<double> quickFedLive;
  struct Restore {
    Node* node;
    // The lowest cost its node is to be lowered to: the node itself is
    // lowered once, when the local search ends.
    double cost = DBL_MAX;
    bool nonVicariance;  // the live entry's verdict
  };
  std::vector<Restore> restores;
  std::vector<guint64> restoredIn;  // by place: the round it or a node below was restored in
  FlatMap<int> placeOf;  // place + 1, by GNode
  bool indexed = false;
  bool restoredThisRound = false;
};

TrialScratch* CreateTrialScratch() { return new TrialScratch(); }

void DestroyTrialScratch(TrialScratch* scratch) {
  if (!scratch) return;
  for (BitField* set : scratch->saved) DestroyBitField(set);
  delete scratch;
}

namespace {

inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// Sum of the children's costs as OptimizeNode adds them.
inline double ChildCosts(GNode* gnode) {
  double sum = 0.0;
  for (GNode* g = gnode->children; g; g = g->next) sum += NodeOf(g)->rec->cost;
  return sum;
}

// Points node.rec at a copy of its live entry that shares the live sets:
// the moved node, and the nodes above the changes whose costs alone differ.
Recons* Redirect(TrialScratch* t, Node* node, size_t& used) {
  Recons* live = node->rec;
  if (used == t->shallow.size()) t->shallow.emplace_back();
  Recons* scratch = &t->shallow[used++];
  *scratch = *live;
  scratch->triangles = nullptr;
  t->redirected.push_back(node);
  t->live.push_back(live);
  node->rec = scratch;
  return scratch;
}

inline bool ChangedSince(TrialScratch* t, GNode* g, guint64 stamp) {
  const guint64* when = t->changed.Find(Key(g));
  return when && *when > stamp;
}

}  // namespace

namespace {

// The chain nodes a node's evaluation reads: its child and grandchild on the
// path, when those were evaluated in this trial.
struct PathView {
  TrialScratch* t;
  const ChainNode* child;       // or NULL
  const ChainNode* grandchild;  // or NULL
  const ChainNode* Of(const Node* node) const {
    if (child && child->entry.node == node) return child;
    if (grandchild && grandchild->entry.node == node) return grandchild;
    return nullptr;
  }
};

// The live entry: the moved node's rec points at a copy during the trial.
inline const Recons* LiveOf(const PathView& v, const Node* node) {
  const ChainNode* c = v.Of(node);
  if (c) return c->live;
  return node == v.t->movedNode ? v.t->movedLive : node->rec;
}

// |a.filled & b.obs| live, kept for as long as neither side changes.
int LiveCount(const PathView& v, const Node* a, const Node* b) {
  const Recons* la = LiveOf(v, a);
  const Recons* lb = LiveOf(v, b);
  LiveCommon& kept = v.t->commons[(Key(la) * 0x9E3779B97F4A7C15ull ^ Key(lb)) | 1];
  if (kept.stamp != 0 && kept.filledSide == la && kept.obsSide == lb &&
      (kept.checked == v.t->epoch ||
       (!ChangedSince(v.t, a->gnode, kept.stamp) && !ChangedSince(v.t, b->gnode, kept.stamp)))) {
    kept.checked = v.t->epoch;  // no node changes until the next move
    return kept.common;
  }
  const int common = BitFieldCommon(la->filled, lb->obs);
  kept = {v.t->epoch, v.t->epoch, la, lb, common};
  return common;
}

// What the trial changes of |a.filled & b.obs|: only the words the move can
// change differ.
int Correction(const PathView& v, const Node* a, const Node* b) {
  const ChainNode* ca = v.Of(a);
  const ChainNode* cb = v.Of(b);
  if (!ca && !cb) return 0;
  const Recons* la = LiveOf(v, a);
  const Recons* lb = LiveOf(v, b);
  const BitField* aFilled = a->rec->filled;
  const BitField* bObs = b->rec->obs;
  const std::vector<int>& words = *v.t->wordsOf;
  int correction = 0;
  for (size_t j = 0; j < words.size(); j++) {
    const int w = words[j];
    // A chain node's sets on the words, or the entry's own.
    const BitField filled = ca ? ca->filledWords[j] : aFilled[w];
    const BitField obs = cb ? cb->obsWords[j] : bObs[w];
    correction += numBits[filled & obs] - numBits[la->filled[w] & lb->obs[w]];
  }
  return correction;
}

// |a.filled & b.obs| in the trial. liveZero: the live count is known to be 0.
int TrialCommon(const PathView& v, const Node* a, const Node* b, bool liveZero) {
  return (liveZero ? 0 : LiveCount(v, a, b)) + Correction(v, a, b);
}

inline double TrialShare(int common, int total) {
  return total > 0 ? static_cast<double>(common) / total : 0.0;
}

inline bool TrialCounts(const Recons* e) { return e->numFilled > 0 && !(e->flags & REC_REMOVED); }

double TrialPairOverlap(const PathView& v, const Node* a, const Node* b, bool liveZero) {
  double ab = TrialShare(TrialCommon(v, b, a, liveZero), a->rec->numObs);
  double ba = TrialShare(TrialCommon(v, a, b, liveZero), b->rec->numObs);
  return ab > ba ? ab : ba;
}

void TrialGrandchildOverlap(const PathView& v, Recons* entry, const Node* side, const Node* other) {
  const Recons* sideEntry = side->rec;
  for (GNode* g = side->gnode->children; g; g = g->next) {
    const Node* child = static_cast<Node*>(g->data);
    if (!TrialCounts(child->rec) || child == sideEntry->partialChild) continue;
    double half = TrialPairOverlap(v, child, other, false) / 2.0;
    if (half > entry->overlap) entry->overlap = half;
  }
}

// OptimizeNode in incremental mode for an internal node on the path, with
// the sets worked out only on the words the move can change, and no cost
// (SumCosts sums the costs, from the verdicts). Given what the
// node's last evaluation kept, and the sets on the words still those kept
// (in c), only what the live entries say outside the words is read again:
// false when that cannot do (the pair is another, or the grandchildren must
// be measured).
bool EvaluateOnWords(const PathView& v, GNode* gnode, ChainNode& c, const KeptNode* kept) {
  Node* node = static_cast<Node*>(gnode->data);
  Recons* entry = &c.entry;
  const Recons* live = c.live;
  const std::vector<int>& words = (*v.t->wordsOf);
  entry->numVic = entry->numRemoved = entry->numNoVic = 0;
  entry->flags &= REC_REMOVED;
  entry->numChildrenWithData = 0;
  entry->youngest = node->age;
  entry->left = entry->right = nullptr;
  entry->overlap = 0.0;
  entry->timeLag = 0;
  if (!(params.removalFlags & REMOVAL_PARTIAL)) entry->partialChild = nullptr;
  c.reusable = true;
  if (!kept) {
    c.obs.assign(words.size(), 0);
    c.filled.assign(words.size(), 0);
  }

  Node* first = nullptr;
  Node* second = nullptr;
  c.included = 0;
  for (GNode* g = gnode->children; g; g = g->next) {
    Node* child = static_cast<Node*>(g->data);
    const Recons* childEntry = child->rec;
    entry->numVic += childEntry->numVic;
    entry->numNoVic += childEntry->numNoVic;
    entry->numRemoved += childEntry->numRemoved;
    if (!TrialCounts(childEntry)) continue;
    if (child != entry->partialChild) {
      c.included += Key(child);
      const size_t n = kept ? 0 : words.size();
      BitField* obs = c.obs.data();
      BitField* filled = c.filled.data();
      if (const ChainNode* below = v.Of(child)) {
        for (size_t j = 0; j < n; j++) {
          obs[j] |= below->obsWords[j];
          filled[j] |= below->filledWords[j];
        }
      } else {
        const BitField* liveObs = childEntry->obs;
        const BitField* liveFilled = childEntry->filled;
        for (size_t j = 0; j < n; j++) {
          obs[j] |= liveObs[words[j]];
          filled[j] |= liveFilled[words[j]];
        }
      }
      TakeYoungest(entry, childEntry);
    }
    CountChildWithData(entry, child, first, second);
  }
  // Other children united, other sets: the kept ones do not hold.
  if (kept && c.included != kept->included) return false;
  // Outside the words the sets are the live ones, so are their counts.
  if (kept) {
    c.deltaFilled = kept->deltaFilled;
    c.deltaObs = kept->deltaObs;
  } else {
    c.deltaFilled = c.deltaObs = 0;
    for (size_t j = 0; j < words.size(); j++) {
      const int w = words[j];
      c.deltaFilled += numBits[c.filled[j]] - numBits[live->filled[w]];
      c.deltaObs += numBits[c.obs[j]] - numBits[live->obs[w]];
    }
  }
  const int numFilled = live->numFilled + c.deltaFilled;
  entry->numFilled = numFilled;
  entry->cost = 0.0;
  if (numFilled == 0) {
    entry->numObs = 0;
    return true;
  }
  entry->numObs = live->numObs + c.deltaObs;
  if (entry->flags & REC_REMOVED) entry->numRemoved++;
  if (entry->partialChild) entry->numRemoved++;

  if (entry->numChildrenWithData == 2) {
    SetPair(node, entry, first, second);
    if (kept && (entry->left != kept->left || entry->right != kept->right)) return false;
    // A live pair with no overlap shares no cell on any word.
    const bool liveZero = live->left == entry->left && live->right == entry->right &&
                          live->overlap == 0.0 && LiveOf(v, entry->left)->numObs > 0 &&
                          LiveOf(v, entry->right)->numObs > 0;
    Node* left = entry->left;
    Node* right = entry->right;
    if (kept) {
      c.correctionRightLeft = kept->correctionRightLeft;
      c.correctionLeftRight = kept->correctionLeftRight;
    } else {
      c.correctionRightLeft = Correction(v, right, left);
      c.correctionLeftRight = Correction(v, left, right);
    }
    // As TrialPairOverlap.
    const double ab = TrialShare((liveZero ? 0 : LiveCount(v, right, left)) + c.correctionRightLeft,
                                 left->rec->numObs);
    const double ba = TrialShare((liveZero ? 0 : LiveCount(v, left, right)) + c.correctionLeftRight,
                                 right->rec->numObs);
    entry->overlap = ab > ba ? ab : ba;
    if (entry->overlap > 0.0 && entry->overlap <= params.maxOverlap) {
      if (kept) return false;
      c.reusable = false;
      TrialGrandchildOverlap(v, entry, left, right);
      TrialGrandchildOverlap(v, entry, right, left);
    }
    SetPairVerdict(node, entry);
  } else if (entry->numChildrenWithData != 1 || params.removalCost == 0.0) {
    entry->numNoVic++;
  }
  return true;
}

// Whether the node's sets on the words, and what its parent reads of it,
// are the live ones.
bool SameOnWords(const TrialScratch* t, ChainNode& c, const KeptNode* kept) {
  if (kept) {
    c.wordsSame = kept->wordsSame;
  } else {
    c.wordsSame = true;
    for (size_t j = 0; j < t->wordsOf->size() && c.wordsSame; j++)
      if (c.obs[j] != c.live->obs[(*t->wordsOf)[j]] ||
          c.filled[j] != c.live->filled[(*t->wordsOf)[j]])
        c.wordsSame = false;
  }
  return c.wordsSame && SameVisible(VisibleOf(&c.entry), VisibleOf(c.live));
}

}  // namespace

namespace {

inline bool Absorbs(GNode* g) {
  if (NodeOf(g)->rec->numFilled != 0) return false;
  for (GNode* ch = g->children; ch; ch = ch->next)
    if (NodeOf(ch)->rec->numFilled != 0) return true;
  return false;
}

inline void SetAbsorbing(TrialScratch* t, GNode* g) {
  if (Absorbs(g))
    t->absorbing.insert(g);
  else
    t->absorbing.erase(g);
}

// Sums of costs are exact when every term is a multiple of 2^-16 and the
// largest total stays far below 2^53 of them.
bool ExactCosts(size_t numNodes) {
  if (params.costFlags & (COST_FRACTIONAL | COST_FRACTIONAL_TIME)) return false;
  const double terms[] = {params.nonVicCost, params.removalCost, params.partialRemovalCost,
                          params.timeLagCost, kOrPenalty};
  double sum = 0.0;
  for (double term : terms) {
    const double scaled = std::ldexp(term, 16);
    if (!std::isfinite(scaled) || scaled != std::floor(scaled)) return false;
    sum += std::fabs(term);
  }
  return sum * static_cast<double>(numNodes) < std::ldexp(1.0, 35);
}

void Start(TrialScratch* t, GNode* gnode) {
  GNode* root = gnode;
  while (root->parent) root = root->parent;
  t->root = root;
  size_t numNodes = 0;
  for (GNode* g = root; g; g = GetNextInSubtree(g, root)) {
    numNodes++;
    if (g->children && Absorbs(g)) t->absorbing.insert(g);
  }
  t->exact = ExactCosts(numNodes);
}

inline void Lower(Node* node, double cost) {
  if (node->bremer > cost) node->bremer = cost;
}

inline void FeedScores(TrialScratch* t, double cost) {
  Tree* tree = NodeOf(t->root)->tree;
  if (cost < tree->bestScore) tree->bestScore = cost;
  if (cost > tree->worstScore) tree->worstScore = cost;
}

// UpdateBremer's walk over the live entries from g up: a node fed as low in
// this round had its ancestors fed too, so the walk stops there.
// Nothing but a lowering reads a Bremer value during a local search, and
// they only fall: each place keeps the lowest cost, and FinishTrials lowers
// the nodes.
inline void LowerAt(TrialScratch* t, int place, double cost) {
  TrialScratch::Restore& r = t->restores[place];
  if (cost < r.cost) r.cost = cost;
}

void FeedUpFrom(TrialScratch* t, int place, double cost) {
  for (; place >= 0;) {
    TrialScratch::Place& p = t->places[place];
    if (p.fedRound == t->epoch && p.fedCost <= cost) return;
    p.fedRound = t->epoch;
    p.fedCost = cost;
    if (t->restores[place].nonVicariance) LowerAt(t, place, cost);
    place = p.parent;
  }
}

inline int PlaceOf(TrialScratch* t, GNode* g) { return *t->placeOf.Find(Key(g)) - 1; }

void FeedUp(TrialScratch* t, GNode* g, double cost) {
  if (t->indexed) {
    if (g) FeedUpFrom(t, PlaceOf(t, g), cost);
    return;
  }
  for (; g; g = g->parent) {
    TrialScratch::Fed& fed = t->fed[Key(g)];
    if (fed.round == t->epoch && fed.cost <= cost) return;
    fed.round = t->epoch;
    fed.cost = cost;
    Node* node = NodeOf(g);
    if (!(node->rec->flags & REC_VICARIANCE)) Lower(node, cost);
  }
}

// UpdateBremer(gnode, cost) as the trial leaves the path: the moved node keeps
// its verdict, the chain has the trial's, above it every node the live one.
void FeedTrial(TrialScratch* t, GNode* gnode, const CachedTrial& trial, double cost,
               int place = -1) {
  if (place >= 0) {
    if (t->restores[place].nonVicariance) LowerAt(t, place, cost);
    for (size_t i = 0; i < trial.length; i++) {
      place = t->places[place].parent;
      if (!(trial.chain[i].flags & REC_VICARIANCE)) LowerAt(t, place, cost);
    }
    FeedUpFrom(t, t->places[place].parent, cost);
    return;
  }
  Node* node = NodeOf(gnode);
  if (!(node->rec->flags & REC_VICARIANCE)) Lower(node, cost);
  GNode* g = gnode->parent;
  for (size_t i = 0; i < trial.length; i++, g = g->parent)
    if (!(trial.chain[i].flags & REC_VICARIANCE)) Lower(NodeOf(g), cost);
  FeedUp(t, g, cost);
}

// A trial no cheaper than the live cost: its feed waits for the candidate's
// restore, which drops it, or goes out if the candidate is moved instead.
inline void AwaitRestore(TrialScratch* t, GNode* gnode, const CachedTrial* trial, double cost) {
  if (t->waitingNode != gnode) {
    t->waitingNode = gnode;
    t->numWaiting = 0;
  }
  if (t->numWaiting < 3) t->waiting[t->numWaiting++] = {trial, cost};
}

inline void DropWaiting(TrialScratch* t) {
  t->waitingNode = nullptr;
  t->numWaiting = 0;
}

// The parent's live partial child that a partial removal of gnode takes the
// place of, or NULL.
inline Node* Swapped(GNode* gnode, const Node* partialChild) {
  Node* live = NodeOf(gnode->parent)->rec->partialChild;
  return live && partialChild == NodeOf(gnode) && live != partialChild ? live : nullptr;
}

// Points node.rec at a copy of its live entry with the trial's flags, and
// the cost they give when withCost (the chain's evaluation needs no cost).
Recons* RedirectMoved(TrialScratch* t, GNode* gnode, guint16 flags, size_t& shallowUsed,
                      bool withCost) {
  Node* node = NodeOf(gnode);
  Recons* moved = Redirect(t, node, shallowUsed);
  t->movedNode = node;
  t->movedLive = t->live[0];
  moved->flags = flags;
  moved->cost = withCost ? NodeTerms(node, moved, gnode->children ? ChildCosts(gnode) : 0.0) : 0.0;
  return moved;
}

inline void Unredirect(TrialScratch* t) {
  for (size_t i = t->redirected.size(); i-- > 0;) t->redirected[i]->rec = t->live[i];
  t->redirected.clear();
  t->live.clear();
}

// Evaluates the trial's chain again from where a move made it stale (in full
// the first time); the kept part below is read, not evaluated. The costs the
// evaluation leaves in the entries are not used: SumCosts sums them anew. The moved node
// keeps its distributions (in incremental mode they come from below); its
// flags change.
void EvaluateChain(TrialScratch* t, GNode* gnode, TrialScratch::Candidate& candidate,
                   CachedTrial& cached, guint16 flags, Node* partialChild) {
  NEF_SEARCH_COUNT(searchEvaluations);
  // Kept sets on other words than the candidate's are of no use: from the
  // start then (a swap trial of the candidate widened its words).
  const size_t from = cached.evaluated && cached.wordsVersion == candidate.wordsVersion
                          ? MIN(cached.stale, cached.length)
                          : 0;
  // From the grandparent's parent on, no node evaluated reads the moved one.
  size_t shallowUsed = 0;
  if (from < 2) {
    RedirectMoved(t, gnode, flags, shallowUsed, false);
  } else {
    t->movedNode = nullptr;
    t->movedLive = nullptr;
  }
  if (from == 0 && !candidate.wordsValid) {
    candidate.wordsVersion++;
    // The words the move can change: those where the moved node has cells.
    candidate.words.clear();
    const BitField* obs = t->live[0]->obs;
    const BitField* filled = t->live[0]->filled;
    int w = 0;
    for (; w + 4 <= maxNumFields; w += 4) {
      guint64 a, b;
      memcpy(&a, obs + w, sizeof a);
      memcpy(&b, filled + w, sizeof b);
      if (!(a | b)) continue;
      for (int k = w; k < w + 4; k++)
        if (obs[k] | filled[k]) candidate.words.push_back(k);
    }
    for (; w < maxNumFields; w++)
      if (obs[w] | filled[w]) candidate.words.push_back(w);
    if (Node* back = Swapped(gnode, partialChild)) {
      const Recons* e = back->rec;
      for (int word = 0; word < maxNumFields; word++)
        if ((e->obs[word] | e->filled[word]) && !(obs[word] | filled[word]))
          candidate.words.push_back(word);
      std::sort(candidate.words.begin(), candidate.words.end());
    }
    candidate.wordBlocks = 0;
    for (int word : candidate.words) candidate.wordBlocks |= WordBlock(word);
    candidate.wordsValid = true;
  }
  t->wordsOf = &candidate.words;
  const size_t numWords = candidate.words.size();
  // The kept nodes the first evaluated one reads, its child and grandchild,
  // and the nodes evaluated after them, in the working chain from base on.
  const size_t base = from >= 2 ? from - 2 : 0;
  // Entries point into the working chain while it is evaluated: it is sized
  // for every ancestor first.
  size_t ancestors = 0;
  if (candidate.place >= 0) {
    ancestors = static_cast<size_t>(t->spans[candidate.place].depth);
  } else {
    for (GNode* g = gnode->parent; g; g = g->parent) ancestors++;
  }
  if (t->work.size() < ancestors) t->work.resize(ancestors);
  ChainNode* const chainNodes = t->work.data();
  auto work = [chainNodes, base](size_t place) -> ChainNode& { return chainNodes[place - base]; };
  // A kept node as the evaluation reads it: what a parent reads of its
  // child from the first line, what a grandparent reads from both, and
  // redirected to it.
  auto replay = [&](size_t i, bool full) {
    const KeptNode& k = cached.chain[i];
    ChainNode& c = work(i);
    Recons& e = c.entry;
    e.node = k.node;
    const BitField* sets = cached.sets.data() + 2 * numWords * i;
    c.obsWords = sets;
    c.filledWords = sets + numWords;
    c.same = k.same;
    c.zeroUpTo = k.zeroUpTo;
    if (!full) return;
    // Field by field: a whole-entry clear costs more than the rest here.
    e.filled = e.obs = nullptr;
    e.left = e.right = nullptr;
    e.partialChild = k.partialChild;
    e.flags = k.flags;
    e.numVic = e.numRemoved = e.numNoVic = 0;
    e.cost = 0.0;
    e.numFilled = k.numFilled;
    e.numObs = k.numObs;
    e.numChildrenWithData = k.numChildrenWithData;
    e.overlap = k.overlap;
    e.timeLag = k.timeLag;
    e.youngest = k.youngest;
    e.triangles = nullptr;
    c.live = k.live;
    c.changeUpTo = k.changeUpTo;
    t->redirected.push_back(k.node);
    t->live.push_back(c.live);
    k.node->rec = &c.entry;
  };
  // The grandchild of the first node evaluated is read in full only where
  // that node is evaluated from its sets, not its kept counts.
  bool grandchildPending = from >= 2;
  if (grandchildPending) replay(from - 2, false);
  if (from >= 1) replay(from - 1, true);
  GNode* g = from == 0 ? gnode->parent : cached.chain[from - 1].above;
  // The parent sees another child, or another partial child: evaluated in
  // full. Further up a node is evaluated again while its child or
  // grandchild on the path changed, since the overlap test reaches
  // grandchildren.
  bool childChanged = from < 1 || !cached.chain[from - 1].same;
  bool grandchildChanged = from < 2 || !cached.chain[from - 2].same;
  size_t used = from;
  while (!cached.flips.empty() && cached.flips.back().place >= from) cached.flips.pop_back();
  // Where the chain's sets on the words are still those kept, a node that no
  // move touched on them is evaluated again from its counts alone.
  // Sets kept on other words are of no use.
  const size_t keptLength =
      cached.evaluated && cached.wordsVersion == candidate.wordsVersion ? cached.length : 0;
  cached.wordsVersion = candidate.wordsVersion;
  bool keptWords = true;
  for (; g && (childChanged || grandchildChanged); g = g->parent) {
    Node* up = NodeOf(g);
    const size_t place = used++;
    ChainNode& c = work(place);
    const ChainNode* child = place >= 1 ? &work(place - 1) : nullptr;
    const ChainNode* grandchild = place >= 2 ? &work(place - 2) : nullptr;
    const PathView view{t, child, grandchild};
    BitField* sets = place < keptLength ? cached.sets.data() + 2 * numWords * place : nullptr;
    c.live = up->rec;
    auto start = [&]() {
      c.entry = *c.live;
      // Its sets are in c.obs and c.filled, on the words only.
      c.entry.obs = c.entry.filled = nullptr;
      c.entry.triangles = nullptr;
      if (place == 0) c.entry.partialChild = partialChild;  // the moved node's parent
    };
    start();
    t->redirected.push_back(up);
    t->live.push_back(c.live);
    up->rec = &c.entry;
    const KeptNode* kept = keptWords && sets && place < cached.heavy && cached.chain[place].reusable
                               ? &cached.chain[place]
                               : nullptr;
    if (kept) {
      c.obsWords = sets;
      c.filledWords = sets + numWords;
      if (!EvaluateOnWords(view, g, c, kept)) {
        start();
        kept = nullptr;
      }
    }
    if (kept) NEF_SEARCH_COUNT(searchCountedNodes);
    c.own = !kept;
    if (!kept) {
      if (grandchildPending && place == from) {
        // Before the node reads it: no entry of it was read so far.
        replay(from - 2, true);
        grandchildPending = false;
      }
      EvaluateOnWords(view, g, c, nullptr);
      c.obsWords = c.obs.data();
      c.filledWords = c.filled.data();
      keptWords = sets && std::equal(c.obs.begin(), c.obs.end(), sets) &&
                  std::equal(c.filled.begin(), c.filled.end(), sets + numWords);
    }
    NEF_SEARCH_COUNT(searchChainNodes);
    c.same = SameOnWords(t, c, kept);
    if ((c.live->flags & REC_VICARIANCE) && !(c.entry.flags & REC_VICARIANCE))
      cached.flips.push_back({place, up, t->indexed ? PlaceOf(t, g) : -1});
    // Without cells a node costs nothing, whatever its children cost.
    const bool zero = c.entry.numFilled == 0 || c.live->numFilled == 0;
    const double change =
        t->exact && !zero ? NodeTerms(up, &c.entry, 0.0) - NodeTerms(up, c.live, 0.0) : 0.0;
    c.changeUpTo = (child ? child->changeUpTo : 0.0) + change;
    c.zeroUpTo = (child && child->zeroUpTo) || zero;
    grandchildChanged = childChanged;
    childChanged = !c.same;
    // Kept for the trials to come.
    if (cached.chain.size() <= place) cached.chain.resize(place + 1);
    const Recons& e = c.entry;
    KeptNode& k = cached.chain[place];
    k.node = up;
    k.above = g->parent;
    k.live = c.live;
    k.partialChild = e.partialChild;
    k.overlap = e.overlap;
    k.changeUpTo = c.changeUpTo;
    k.numFilled = e.numFilled;
    k.numObs = e.numObs;
    k.numChildrenWithData = e.numChildrenWithData;
    k.timeLag = e.timeLag;
    k.youngest = e.youngest;
    k.flags = e.flags;
    k.same = c.same;
    k.zeroUpTo = c.zeroUpTo;
    k.left = e.left;
    k.right = e.right;
    k.included = c.included;
    k.deltaFilled = c.deltaFilled;
    k.deltaObs = c.deltaObs;
    k.correctionRightLeft = c.correctionRightLeft;
    k.correctionLeftRight = c.correctionLeftRight;
    k.wordsSame = c.wordsSame;
    k.reusable = c.reusable;
  }
  // The kept sets were read in place above: the pool grows only now.
  if (cached.sets.size() < 2 * numWords * used) cached.sets.resize(2 * numWords * used);
  for (size_t place = from; place < used; place++) {
    const ChainNode& c = work(place);
    if (!c.own) continue;
    BitField* into = cached.sets.data() + 2 * numWords * place;
    std::copy(c.obs.begin(), c.obs.end(), into);
    std::copy(c.filled.begin(), c.filled.end(), into + numWords);
  }
  Unredirect(t);
  cached.length = used;
  cached.stale = used;
  cached.heavy = used;
  cached.evaluated = true;
  candidate.evaluatedKinds |= static_cast<guint8>(1 << (&cached - candidate.kinds));
  if (used > t->longestChain) t->longestChain = used;
  // The other kinds' trials are as they were: no look at them. A reach that
  // is too high only asks MakeStale, which sets it right.
  if (candidate.place >= 0) {
    int& reach = t->spans[candidate.place].reach;
    reach = MAX(reach, static_cast<int>(used));
  }
  const KeptNode& top = cached.chain[used - 1];
  cached.additive = t->exact && !top.zeroUpTo;
  cached.delta = top.changeUpTo;
}

// The trial's root cost with every cost summed again, in OptimizeNode's
// order: the chain with its verdicts, above it the live ones.
double SumCosts(TrialScratch* t, GNode* gnode, CachedTrial& cached, guint16 flags) {
  size_t shallowUsed = 0;
  RedirectMoved(t, gnode, flags, shallowUsed, true);
  GNode* g = gnode->parent;
  for (size_t i = 0; i < cached.length; i++, g = g->parent) {
    const KeptNode& k = cached.chain[i];
    Recons* scratch = Redirect(t, k.node, shallowUsed);
    scratch->flags = k.flags;
    scratch->numFilled = k.numFilled;
    scratch->numChildrenWithData = k.numChildrenWithData;
    scratch->partialChild = k.partialChild;
    scratch->overlap = k.overlap;
    scratch->timeLag = k.timeLag;
    scratch->cost = NodeTerms(k.node, scratch, ChildCosts(g));
  }
  for (; g; g = g->parent) {
    Node* up = NodeOf(g);
    Recons* scratch = Redirect(t, up, shallowUsed);
    scratch->cost = NodeTerms(up, scratch, ChildCosts(g));
  }
  const double cost = t->redirected.back()->rec->cost;
  Unredirect(t);
  return cost;
}

}  // namespace

double TrialMoveCost(TrialScratch* t, GNode* gnode, int kind, guint16 flags, Node* partialChild,
                     int place) {
  // The root comes first in pre-order: a later place is never the root.
  g_return_val_if_fail(t && gnode && (place > 0 || (place < 0 && gnode->parent)) && kind >= 0 &&
                           kind < 3,
                       0.0);
  if (!t->root) Start(t, gnode);
  TrialScratch::Candidate* slot;
  if (t->indexed) {
    const int at = place >= 0 ? place : PlaceOf(t, gnode);
    // Its candidate is by its place: no look at the place itself.
    slot = &t->byPlace[at];
    if (slot->place < 0) slot->place = at;  // its first trial
  } else {
    TrialScratch::Candidate*& kept = t->cache[Key(gnode)];
    if (!kept) {
      t->candidates.emplace_back();
      kept = &t->candidates.back();
    }
    slot = kept;
  }
  CachedTrial& cached = slot->kinds[kind];
  const double liveCost = NodeOf(t->root)->rec->cost;
  double cost;
  // A partial removal in place of another child's brings that child's cells
  // back into the parent, on words of its own, which change without a
  // change of this node: evaluated in full, on both nodes' words.
  // The parent's partial child as the listed candidate keeps it, or from the
  // parent's entry, which the caller has just read.
  const bool listed = t->indexed && (t->quick[slot->place] & QUICK_LISTED);
  Node* const livePartial =
      kind != 2 ? nullptr : listed ? slot->partialChild : NodeOf(gnode->parent)->rec->partialChild;
  if (livePartial && livePartial != partialChild) {
    cached.evaluated = false;
    slot->wordsValid = false;
  }
  if (!cached.Holds()) EvaluateChain(t, gnode, *slot, cached, flags, partialChild);
  if (cached.additive && t->absorbing.empty()) {
    if (!cached.movedKnown) {
      Node* node = NodeOf(gnode);
      Recons moved = *node->rec;
      moved.flags = flags;
      cached.movedChange =
          NodeTerms(node, &moved, gnode->children ? ChildCosts(gnode) : 0.0) - node->rec->cost;
      cached.movedKnown = true;
    }
    cost = liveCost + cached.movedChange + cached.delta;
  } else {
    cost = SumCosts(t, gnode, cached, flags);
  }

  // The Bremer values and scores see the trial as the pass would leave it.
  // Where a node is fed no lower than the live cost the restore feeds, the
  // feed waits for the restore, and is dropped by it.
  FeedScores(t, cost);
  if (cost < liveCost) {
    FeedTrial(t, gnode, cached, cost, t->indexed ? slot->place : -1);
  } else {
    for (const CachedTrial::Flip& flip : cached.flips) {
      if (flip.at >= 0)
        LowerAt(t, flip.at, cost);
      else
        Lower(flip.node, cost);
    }
    AwaitRestore(t, gnode, &cached, cost);
  }
  return cost;
}

void RestoreTrialFeed(TrialScratch* t, GNode* gnode) {
  g_return_if_fail(t && gnode);
  if (t->indexed) {
    RestoreHeldFeed(t, PlaceOf(t, gnode));
    return;
  }
  const double liveCost = NodeOf(t->root)->rec->cost;
  FeedScores(t, liveCost);
  FeedUp(t, gnode, liveCost);
  DropWaiting(t);
}

namespace {

enum { READ_FULL = 2, READ_GRANDCHILD = 1 };

// Its trials no longer hold; their list still stands.
inline void Unhold(TrialScratch* t, int place) {
  t->quick[place] &= ~(QUICK_HELD | QUICK_NO_LOWER | QUICK_DEAR);
}
// Its entry or its parent's changed.
inline void Unlist(TrialScratch* t, int place) { t->quick[place] = 0; }

// A kept chain read the node at place depth - 1 - readDepth of it: it is
// evaluated again from there, in full where the move changed the sets on
// the candidate's words. Where a deeper node, at halfDepth, saw the change
// only in a grandchild, it read it only if it measured a grandchild's
// overlap; -1 for none.
void MakeStale(TrialScratch* t, TrialScratch::Candidate* c, int depth, int readDepth,
               int halfDepth = -1) {
  const size_t full = readDepth >= 0 ? static_cast<size_t>(depth - 1 - readDepth) : SIZE_MAX;
  const size_t half = halfDepth > readDepth ? static_cast<size_t>(depth - 1 - halfDepth) : SIZE_MAX;
  int touches = -1;  // worked out when first needed
  // Most candidates have one kind of trial: no look at the others.
  for (int k = 0; k < 3; k++) {
    if (!c->Evaluated(k)) continue;
    CachedTrial& trial = c->kinds[k];
    const size_t place = half < trial.length && !trial.chain[half].reusable ? half : full;
    if (place >= trial.length) continue;
    if (place < trial.stale) {
      trial.stale = place;
      if (c->place >= 0) Unhold(t, c->place);
    }
    if (touches < 0) {
      touches = 0;
      if (c->wordBlocks & t->moveBlocks) {
        for (int w : c->words)
          if (t->moveWords[w]) {
            touches = 1;
            break;
          }
      }
    }
    if (touches && place < trial.heavy) trial.heavy = place;
  }
  if (c->place >= 0) t->spans[c->place].reach = c->Reach();
}

// Every node below the path's top, with the depth of its deepest ancestor on
// the path that was read, both counted from the top.
void StaleByWalk(TrialScratch* t, size_t top) {
  const int topDepth = static_cast<int>(top);
  t->visits.clear();
  t->visits.push_back({t->path[top], 0, -1});
  while (!t->visits.empty()) {
    const TrialScratch::Visit v = t->visits.back();
    t->visits.pop_back();
    if (v.deepestChanged >= 0)
      if (TrialScratch::Candidate** c = t->cache.Find(Key(v.g)))
        MakeStale(t, *c, v.depth, v.deepestChanged);
    const int k = topDepth - v.depth;  // its place on the path, when it is on it
    const bool onPath = k >= 0 && t->path[k] == v.g;
    const int deepest = onPath && t->reads[k] ? v.depth : v.deepestChanged;
    // Off the path, no kept chain below is long enough to reach a read node.
    if (!onPath && v.depth + 1 - deepest > static_cast<int>(t->longestChain)) continue;
    for (GNode* ch = v.g->children; ch; ch = ch->next) t->visits.push_back({ch, v.depth + 1, deepest});
  }
}

// The same over the places: each path node's subtree, less the next one
// down the path, is a run of places.
void StaleByPlaces(TrialScratch* t, size_t top) {
  const int longest = static_cast<int>(t->longestChain);
  int fullRead = -1;     // depth of the deepest path node above read in full
  int deepestRead = -1;  // and of the deepest read at all
  for (size_t k = top + 1; k-- > 0;) {
    // A place's reach is 0 without a candidate, and each depth here is
    // below the deepest read.
    const int at = PlaceOf(t, t->path[k]);
    const TrialScratch::Span& p = t->spans[at];
    if (deepestRead >= 0 && p.depth - 1 - deepestRead < p.reach)
      MakeStale(t, &t->byPlace[at], p.depth, fullRead, deepestRead);
    if (t->reads[k]) deepestRead = p.depth;
    if (t->reads[k] == READ_FULL) fullRead = p.depth;
    const int skipFrom = k > 0 ? PlaceOf(t, t->path[k - 1]) : p.end;
    const int skipTo = k > 0 ? t->spans[skipFrom].end : p.end;
    for (int q = at + 1; q < p.end;) {
      if (q == skipFrom) {
        q = skipTo;
        continue;
      }
      const TrialScratch::Span& v = t->spans[q];
      // No kept chain reaches up from here, nor from below.
      if (v.depth - 1 - deepestRead >= longest) {
        q = v.end;
        continue;
      }
      if (v.depth - 1 - deepestRead < v.reach)
        MakeStale(t, &t->byPlace[q], v.depth, fullRead, deepestRead);
      q++;
    }
  }
}

}  // namespace

double ApplyTrialMove(TrialScratch* t, GNode* gnode, guint16 flags, Node* partialChild) {
  g_return_val_if_fail(t && gnode && gnode->parent, 0.0);
  if (!t->root) Start(t, gnode);
  FinishTrialRound(t);
  // A move made in place of its restore: the waiting feeds go out now, on
  // the state they were measured against.
  if (t->waitingNode == gnode)
    for (int i = 0; i < t->numWaiting; i++)
      FeedTrial(t, gnode, *t->waiting[i].trial, t->waiting[i].cost,
                t->indexed ? PlaceOf(t, gnode) : -1);
  DropWaiting(t);

  // What the path shows before the move, to tell which nodes it changed.
  std::vector<Visible> before;
  t->path.clear();
  size_t depth = 0;
  for (GNode* g = gnode; g; g = g->parent, depth++) {
    const Recons* e = NodeOf(g)->rec;
    t->path.push_back(g);
    before.push_back(VisibleOf(e));
    while (t->saved.size() < 2 * (depth + 1)) t->saved.push_back(CreateBitField());
    CopyBitField(t->saved[2 * depth], e->obs);
    CopyBitField(t->saved[2 * depth + 1], e->filled);
  }
  NodeOf(gnode)->rec->flags = flags;
  NodeOf(gnode->parent)->rec->partialChild = partialChild;
  const double cost = IncrementalDownPass(gnode);
  t->epoch++;

  // A kept evaluation read its chain nodes, their children and their
  // grandchildren: it goes when a changed node or its parent or grandparent
  // is in its chain.
  const size_t length = t->path.size();
  t->reads.assign(length, 0);
  // The words on which the move changed a set.
  t->moveWords.assign(maxNumFields, 0);
  t->moveBlocks = 0;
  size_t top = 0;
  bool any = false;
  for (size_t k = 0; k < length; k++) {
    GNode* g = t->path[k];
    const Recons* e = NodeOf(g)->rec;
    if (g->children) SetAbsorbing(t, g);
    TrialScratch::Candidate* onPath = nullptr;
    if (t->indexed) {
      // Its entry, and the parent entry of its children, were evaluated again.
      const int at = PlaceOf(t, g);
      Unlist(t, at);
      t->restores[at].nonVicariance = !(e->flags & REC_VICARIANCE);
      for (GNode* ch = g->children; ch; ch = ch->next) Unlist(t, PlaceOf(t, ch));
      if (t->byPlace[at].place >= 0) onPath = &t->byPlace[at];
    } else if (TrialScratch::Candidate** c = t->cache.Find(Key(g))) {
      onPath = *c;
    }
    // Its live entry was evaluated again: its own change of cost goes.
    if (onPath)
      for (int kind = 0; kind < 3; kind++)
        if (onPath->Evaluated(kind)) onPath->kinds[kind].movedKnown = false;
    // One look at its sets: whether they changed, and on which words.
    bool changed = !SameVisible(before[k], VisibleOf(e));
    for (int w = 0; w < maxNumFields; w++)
      if (t->saved[2 * k][w] != e->obs[w] || t->saved[2 * k + 1][w] != e->filled[w]) {
        t->moveWords[w] = 1;
        t->moveBlocks |= WordBlock(w);
        changed = true;
      }
    if (!changed) continue;
    t->changed[Key(g)] = t->epoch;
    if (onPath) onPath->wordsValid = false;
    // Its parent reads it in full; its grandparent only for the overlap
    // test that reaches grandchildren.
    for (size_t r = k; r < length && r <= k + 1; r++) t->reads[r] = READ_FULL;
    if (k + 2 < length && !t->reads[k + 2]) t->reads[k + 2] = READ_GRANDCHILD;
    top = MIN(k + 2, length - 1);
    any = true;
  }
  if (!any) return cost;
  if (t->indexed)
    StaleByPlaces(t, top);
  else
    StaleByWalk(t, top);
  return cost;
}

void IndexTrialCandidates(TrialScratch* t, GPtrArray* candidates, int* places) {
  g_return_if_fail(t && candidates && places && candidates->len > 0);
  if (!t->root) Start(t, static_cast<GNode*>(candidates->pdata[0]));
  t->places.clear();
  t->spans.clear();
  t->restores.clear();
  for (GNode* g = t->root; g; g = GetNextInSubtree(g, t->root)) {
    TrialScratch::Place p;
    p.parent = g->parent ? PlaceOf(t, g->parent) : -1;
    t->places.push_back(p);
    const int depth = p.parent >= 0 ? t->spans[p.parent].depth + 1 : 0;
    t->spans.push_back({depth, static_cast<int>(t->places.size()), 0});
    TrialScratch::Restore r;
    r.node = NodeOf(g);
    r.nonVicariance = !(NodeOf(g)->rec->flags & REC_VICARIANCE);
    t->restores.push_back(r);
    t->placeOf[Key(g)] = static_cast<int>(t->places.size());
  }
  // A subtree ends where the last of its descendants' ends.
  for (size_t i = t->places.size(); i-- > 1;) {
    TrialScratch::Span& parent = t->spans[t->places[i].parent];
    parent.end = MAX(parent.end, t->spans[i].end);
  }
  t->indexed = true;
  t->byPlace.resize(t->places.size());
  t->quick.assign(t->places.size(), 0);
  t->restoredIn.assign(t->places.size(), 0);
  t->quickFedLive.assign(t->places.size(), 0.0);
  for (guint i = 0; i < candidates->len; i++)
    places[i] = PlaceOf(t, static_cast<GNode*>(candidates->pdata[i]));
}

int ListedTrials(TrialScratch* t, int place, int kinds[2], bool* drawn, bool* held) {
  const int quick = t->quick[place];
  if (!(quick & QUICK_LISTED)) return -1;
  kinds[0] = QuickKind(quick, 0);
  kinds[1] = QuickKind(quick, 1);
  *drawn = (quick & QUICK_DRAWN) != 0;
  *held = (quick & QUICK_HELD) && t->absorbing.empty();
  return quick & QUICK_KINDS;
}

Node* ListedState(TrialScratch* t, int place, guint16* flags, Node** partialChild) {
  const TrialScratch::Candidate& c = t->byPlace[place];
  *flags = c.flags;
  *partialChild = c.partialChild;
  return c.node;
}

void PrefetchTrials(TrialScratch* t, int place, bool chains) {
  const TrialScratch::Candidate& c = t->byPlace[place];
  const int quick = t->quick[place];
  if (quick & QUICK_HELD) return;
  if (!chains) {
    // Both lines of its head: NoteTrials writes the second.
    __builtin_prefetch(&c);
    __builtin_prefetch(reinterpret_cast<const char*>(&c) + 64);
    __builtin_prefetch(&t->spans[place]);
  }
  const int numKinds = quick & QUICK_LISTED ? quick & QUICK_KINDS : 3;
  for (int k = 0; k < numKinds; k++) {
    const CachedTrial& trial = c.kinds[numKinds == 3 ? k : QuickKind(quick, k)];
    if (!chains) {
      __builtin_prefetch(&trial);
      __builtin_prefetch(reinterpret_cast<const char*>(&trial) + 64);
      continue;
    }
    if (!trial.evaluated || trial.Holds()) continue;
    // EvaluateChain replays the kept nodes from two below where it starts.
    const KeptNode* chain = trial.chain.data();
    const size_t from = MIN(trial.stale, trial.length);
    const char* kept = reinterpret_cast<const char*>(chain + (from >= 2 ? from - 2 : 0));
    const char* end = reinterpret_cast<const char*>(chain + from);
    for (; kept < end; kept += 64) __builtin_prefetch(kept);
  }
}

double HeldTrialCost(TrialScratch* t, int place, int kind) {
  const TrialScratch::Candidate& c = t->byPlace[place];
  const double liveCost = NodeOf(t->root)->rec->cost;
  const double cost = liveCost + c.offset[kind];
  FeedScores(t, cost);
  if (cost < liveCost) {
    FeedTrial(t, c.gnode, c.kinds[kind], cost, place);
  } else {
    AwaitRestore(t, c.gnode, &c.kinds[kind], cost);
  }
  return cost;
}

// The restore feeds of a round all carry the live cost: each restored node
// is marked, and the round's end feeds them and their ancestors in one sweep.
void RestoreHeldFeed(TrialScratch* t, int place) {
  t->restoredIn[place] = t->epoch;
  t->restoredThisRound = true;
  DropWaiting(t);
}

void FinishTrialRound(TrialScratch* t) {
  g_return_if_fail(t);
  if (!t->indexed || !t->restoredThisRound) return;
  t->restoredThisRound = false;
  const double liveCost = NodeOf(t->root)->rec->cost;
  FeedScores(t, liveCost);
  // Pre-order puts every node before its descendants.
  for (size_t i = t->places.size(); i-- > 0;) {
    if (t->restoredIn[i] != t->epoch) continue;
    const int parent = t->places[i].parent;
    if (parent >= 0) t->restoredIn[parent] = t->epoch;
    if (t->restores[i].nonVicariance) LowerAt(t, static_cast<int>(i), liveCost);
  }
}

void FinishTrials(TrialScratch* t) {
  g_return_if_fail(t);
  FinishTrialRound(t);
  for (const TrialScratch::Restore& r : t->restores) Lower(r.node, r.cost);
}

void NoteTrials(TrialScratch* t, int place, GNode* gnode, int numKinds, const int* kinds,
                bool drawn) {
  g_return_if_fail(t && t->indexed && gnode && numKinds >= 0 && numKinds <= 2);
  for (int k = 0; k < numKinds; k++) g_return_if_fail(kinds[k] >= 0 && kinds[k] < 3);
  TrialScratch::Candidate& c = t->byPlace[place];
  if (!(t->quick[place] & QUICK_LISTED)) {
    c.gnode = gnode;
    c.node = NodeOf(gnode);
    c.flags = c.node->rec->flags;
    c.partialChild = gnode->parent ? NodeOf(gnode->parent)->rec->partialChild : nullptr;
  }
  int list = QUICK_LISTED | numKinds | (drawn ? QUICK_DRAWN : 0);
  for (int k = 0; k < numKinds; k++) list |= kinds[k] << (QUICK_KIND_SHIFT + 2 * k);
  t->quick[place] = static_cast<guint16>(list);
  for (int k = 0; k < numKinds; k++) {
    if (c.place < 0) return;  // no trial of it was evaluated
    const CachedTrial& trial = c.kinds[kinds[k]];
    // Only a trial whose cost is the live root's plus a kept change holds
    // here, and one with no node to feed but through the walks.
    if (!t->exact || !trial.Holds() || !trial.additive || !trial.movedKnown ||
        !trial.flips.empty())
      return;
    c.offset[kinds[k]] = trial.movedChange + trial.delta;
  }
  t->quick[place] = static_cast<guint16>(list | QUICK_HELD);
  // Costs are exact sums below 2^35, so with a margin a rounding of the
  // search's test against it stays under 2^-15; the search's bar is never
  // above the live cost.
  const double margin = params.keepMargin;
  const double floor = margin == 0.0 ? 0.0 : margin < 0x1p35 ? margin + 0x1p-15 : DBL_MAX;
  bool dear = true;
  for (int k = 0; k < numKinds; k++) {
    const double offset = c.offset[kinds[k]];
    if (offset < 0.0) return;
    dear = dear && offset > floor;
  }
  t->quick[place] |= QUICK_NO_LOWER | (dear ? QUICK_DEAR : 0);
  t->quickFedLive[place] = NodeOf(t->root)->rec->cost;
}

guint VisitQuickHeld(TrialScratch* t, const int* places, guint i, guint end, bool chosen) {
  if (!t->absorbing.empty()) return i;
  // A trial at the live cost is still a move while none was chosen.
  const int need = chosen ? QUICK_NO_LOWER : QUICK_DEAR;
  const double liveCost = NodeOf(t->root)->rec->cost;
  bool restored = false;
  for (; i < end; i++) {
    const int place = places[i];
    const int quick = t->quick[place];
    if (!(quick & need)) break;
    // The draw of the partial pair's order, which no trial here needs.
    if (quick & QUICK_DRAWN) RandomIntRange(0, 100);
    const int numKinds = quick & QUICK_KINDS;
    if (numKinds == 0) continue;
    for (int k = 0; k < numKinds; k++) {
      NEF_SEARCH_COUNT(searchTrials);
      NEF_SEARCH_COUNT(searchPasses);
      NEF_SEARCH_COUNT(searchHeldTrials);
    }
    // As HeldTrialCost and RestoreHeldFeed: the trials are no cheaper than
    // the live cost, so only the scores see them, and only above the live
    // cost they were last fed at.
    if (liveCost > t->quickFedLive[place]) {
      const TrialScratch::Candidate& c = t->byPlace[place];
      for (int k = 0; k < numKinds; k++) FeedScores(t, liveCost + c.offset[QuickKind(quick, k)]);
      t->quickFedLive[place] = liveCost;
    }
    t->restoredIn[place] = t->epoch;
    restored = true;
  }
  if (restored) {
    t->restoredThisRound = true;
    DropWaiting(t);
  }
  return i;
}
