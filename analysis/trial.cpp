// The fast evaluation of a trial move: the same cost and Bremer feed as a
// pass of IncrementalDownPass, without writing the reconstruction. The nodes
// whose distributions change are evaluated into scratch entries; above them,
// where every node sees what it saw before, only the costs are summed again,
// in OptimizeNode's order, so they are the same doubles. What the scratch
// evaluation found is kept per candidate and move, and used again for as
// long as no applied move changed a node it read.
#include <cstring>
#include <deque>
#include <cstdint>
#include <vector>

#include "analysis/search.h"

namespace {

// What NodeTerms reads of an entry evaluated in a trial.
struct Verdict {
  guint16 flags;
  int numFilled;
  int numChildrenWithData;
  Node* partialChild;
  double overlap;
  int timeLag;
};

struct CachedTrial {
  guint64 stamp = 0;  // 0: never evaluated
  std::vector<Verdict> chain;  // the nodes evaluated in full, the parent first
};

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

// The live count of one pair's common cells, and when it was counted.
struct LiveCommon {
  guint64 stamp = 0;
  const Recons* filledSide = nullptr;
  const Recons* obsSide = nullptr;
  int common = 0;
};

}  // namespace

// A node evaluated in a trial: its entry, and its sets on the words the move
// can change (every other word is the live entry's).
struct ChainNode {
  Recons entry;
  Recons* live;
  std::vector<BitField> obs, filled;  // per word of TrialScratch::words
};

struct TrialScratch {
  std::deque<ChainNode> chainNodes;
  std::deque<Recons> shallow;      // copies that share the live bit fields
  std::vector<Node*> redirected;   // nodes whose rec points at scratch
  std::vector<Recons*> live;       // their live entries, in the same order
  // Per candidate: the evaluations of its kinds of move, and the words
  // where it has cells (kept while it does not change).
  struct Candidate {
    CachedTrial kinds[3];
    std::vector<int> words;
    guint64 wordsStamp = 0;
  };
  std::deque<Candidate> candidates;
  FlatMap<Candidate*> cache;
  FlatMap<guint64> changed;  // last move that changed a node (by GNode)
  FlatMap<LiveCommon> commons;  // by (filled side, obs side) entries
  const std::vector<int>* wordsOf = nullptr;
  const Node* movedNode = nullptr;  // the moved node of the trial under way
  const Recons* movedLive = nullptr;  // and its live entry
  guint64 epoch = 1;
  std::vector<BitField*> saved;    // sets of the path before an applied move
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

// A kept evaluation holds while nothing it read changed: the evaluated
// nodes, their children and their grandchildren.
bool StillValid(TrialScratch* t, GNode* gnode, const CachedTrial& c) {
  if (c.stamp == 0) return false;
  GNode* a = gnode->parent;
  for (size_t i = 0; i < c.chain.size(); i++, a = a->parent) {
    if (ChangedSince(t, a, c.stamp)) return false;
    for (GNode* ch = a->children; ch; ch = ch->next) {
      if (ChangedSince(t, ch, c.stamp)) return false;
      for (GNode* gc = ch->children; gc; gc = gc->next)
        if (ChangedSince(t, gc, c.stamp)) return false;
    }
  }
  return true;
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

inline BitField ObsWord(const PathView& v, const Node* node, size_t j) {
  const ChainNode* c = v.Of(node);
  return c ? c->obs[j] : node->rec->obs[(*v.t->wordsOf)[j]];
}

inline BitField FilledWord(const PathView& v, const Node* node, size_t j) {
  const ChainNode* c = v.Of(node);
  return c ? c->filled[j] : node->rec->filled[(*v.t->wordsOf)[j]];
}

// The live entry: the moved node's rec points at a copy during the trial.
inline const Recons* LiveOf(const PathView& v, const Node* node) {
  const ChainNode* c = v.Of(node);
  if (c) return c->live;
  return node == v.t->movedNode ? v.t->movedLive : node->rec;
}

// |a.filled & b.obs| in the trial: the live count, corrected on the words
// the move can change. liveZero: the live count is known to be 0.
int TrialCommon(const PathView& v, const Node* a, const Node* b, bool liveZero) {
  const Recons* la = LiveOf(v, a);
  const Recons* lb = LiveOf(v, b);
  int common = 0;
  if (!liveZero) {
    // The live count stays while neither side changed.
    LiveCommon& kept = v.t->commons[(Key(la) * 0x9E3779B97F4A7C15ull ^ Key(lb)) | 1];
    if (kept.stamp != 0 && kept.filledSide == la && kept.obsSide == lb &&
        !ChangedSince(v.t, a->gnode, kept.stamp) && !ChangedSince(v.t, b->gnode, kept.stamp)) {
      common = kept.common;
    } else {
      common = BitFieldCommon(la->filled, lb->obs);
      kept = {v.t->epoch, la, lb, common};
    }
  }
  if (!v.Of(a) && !v.Of(b)) return common;
  const std::vector<int>& words = *v.t->wordsOf;
  for (size_t j = 0; j < words.size(); j++) {
    const int w = words[j];
    common += numBits[FilledWord(v, a, j) & ObsWord(v, b, j)] - numBits[la->filled[w] & lb->obs[w]];
  }
  return common;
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
// the sets worked out only on the words the move can change.
void EvaluateOnWords(const PathView& v, GNode* gnode, ChainNode& c) {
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
  c.obs.assign(words.size(), 0);
  c.filled.assign(words.size(), 0);

  Node* first = nullptr;
  Node* second = nullptr;
  double childCosts = 0.0;
  for (GNode* g = gnode->children; g; g = g->next) {
    Node* child = static_cast<Node*>(g->data);
    const Recons* childEntry = child->rec;
    entry->numVic += childEntry->numVic;
    entry->numNoVic += childEntry->numNoVic;
    entry->numRemoved += childEntry->numRemoved;
    childCosts += childEntry->cost;
    if (!TrialCounts(childEntry)) continue;
    if (child != entry->partialChild) {
      const size_t n = words.size();
      BitField* obs = c.obs.data();
      BitField* filled = c.filled.data();
      if (const ChainNode* below = v.Of(child)) {
        for (size_t j = 0; j < n; j++) {
          obs[j] |= below->obs[j];
          filled[j] |= below->filled[j];
        }
      } else {
        const BitField* liveObs = childEntry->obs;
        const BitField* liveFilled = childEntry->filled;
        for (size_t j = 0; j < n; j++) {
          obs[j] |= liveObs[words[j]];
          filled[j] |= liveFilled[words[j]];
        }
      }
      if (entry->youngest != kUnknownAge && childEntry->youngest != kUnknownAge &&
          childEntry->youngest < entry->youngest)
        entry->youngest = childEntry->youngest;
    }
    entry->numChildrenWithData++;
    if (!first)
      first = child;
    else if (!second)
      second = child;
  }
  // Outside the words the sets are the live ones, so are their counts.
  int numFilled = live->numFilled, numObs = live->numObs;
  for (size_t j = 0; j < words.size(); j++) {
    const int w = words[j];
    numFilled += numBits[c.filled[j]] - numBits[live->filled[w]];
    numObs += numBits[c.obs[j]] - numBits[live->obs[w]];
  }
  entry->numFilled = numFilled;
  entry->cost = 0.0;
  if (numFilled == 0) {
    entry->numObs = 0;
    return;
  }
  entry->numObs = numObs;
  if (entry->flags & REC_REMOVED) entry->numRemoved++;
  if (entry->partialChild) entry->numRemoved++;

  if (entry->numChildrenWithData == 2) {
    SetPair(node, entry, first, second);
    // A live pair with no overlap shares no cell on any word.
    const bool liveZero = live->left == entry->left && live->right == entry->right &&
                          live->overlap == 0.0 && LiveOf(v, entry->left)->numObs > 0 &&
                          LiveOf(v, entry->right)->numObs > 0;
    entry->overlap = TrialPairOverlap(v, entry->left, entry->right, liveZero);
    if (entry->overlap > 0.0 && entry->overlap <= params.maxOverlap) {
      TrialGrandchildOverlap(v, entry, entry->left, entry->right);
      TrialGrandchildOverlap(v, entry, entry->right, entry->left);
    }
    SetPairVerdict(node, entry);
  } else if (entry->numChildrenWithData != 1 || params.removalCost == 0.0) {
    entry->numNoVic++;
  }
  entry->cost = NodeTerms(node, entry, childCosts);
}

bool SameOnWords(const TrialScratch* t, const ChainNode& c) {
  if (!SameVisible(VisibleOf(&c.entry), VisibleOf(c.live))) return false;
  for (size_t j = 0; j < t->wordsOf->size(); j++)
    if (c.obs[j] != c.live->obs[(*t->wordsOf)[j]] || c.filled[j] != c.live->filled[(*t->wordsOf)[j]])
      return false;
  return true;
}

}  // namespace

double TrialMoveCost(TrialScratch* t, GNode* gnode, int kind, guint16 flags, Node* partialChild) {
  g_return_val_if_fail(t && gnode && gnode->parent && kind >= 0 && kind < 3, 0.0);
  t->redirected.clear();
  t->live.clear();
  size_t shallowUsed = 0;

  // The moved node keeps its distributions (in incremental mode they come
  // from below); its flags, and so its cost, change.
  Node* node = NodeOf(gnode);
  Recons* moved = Redirect(t, node, shallowUsed);
  t->movedNode = node;
  t->movedLive = t->live[0];
  moved->flags = flags;
  moved->cost = NodeTerms(node, moved, gnode->children ? ChildCosts(gnode) : 0.0);

  TrialScratch::Candidate*& slot = t->cache[Key(gnode)];
  if (!slot) {
    t->candidates.emplace_back();
    slot = &t->candidates.back();
  }
  TrialScratch::Candidate& candidate = *slot;
  CachedTrial& cached = candidate.kinds[kind];
  GNode* g = gnode->parent;
  if (StillValid(t, gnode, cached)) {
    // The kept verdicts, with the costs of now summed again.
    for (const Verdict& v : cached.chain) {
      Node* up = NodeOf(g);
      Recons* scratch = Redirect(t, up, shallowUsed);
      scratch->flags = v.flags;
      scratch->numFilled = v.numFilled;
      scratch->numChildrenWithData = v.numChildrenWithData;
      scratch->partialChild = v.partialChild;
      scratch->overlap = v.overlap;
      scratch->timeLag = v.timeLag;
      scratch->cost = NodeTerms(up, scratch, ChildCosts(g));
      g = g->parent;
    }
  } else {
    // The parent sees another child, or another partial child: evaluated in
    // full. Further up a node is evaluated again while its child or
    // grandchild on the path changed, since the overlap test reaches
    // grandchildren.
    cached.chain.clear();
    cached.stamp = t->epoch;
    // The words the move can change: those where the moved node has cells.
    if (candidate.wordsStamp == 0 || ChangedSince(t, gnode, candidate.wordsStamp)) {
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
      candidate.wordsStamp = t->epoch;
    }
    t->wordsOf = &candidate.words;
    bool childChanged = true, grandchildChanged = true;
    const ChainNode* child = nullptr;
    const ChainNode* grandchild = nullptr;
    size_t chainUsed = 0;
    for (; g && (childChanged || grandchildChanged); g = g->parent) {
      Node* up = NodeOf(g);
      if (chainUsed == t->chainNodes.size()) t->chainNodes.emplace_back();
      ChainNode& c = t->chainNodes[chainUsed++];
      c.live = up->rec;
      c.entry = *c.live;
      // Its sets are in c.obs and c.filled, on the words only.
      c.entry.obs = c.entry.filled = nullptr;
      c.entry.triangles = nullptr;
      t->redirected.push_back(up);
      t->live.push_back(c.live);
      up->rec = &c.entry;
      if (g == gnode->parent) c.entry.partialChild = partialChild;
      EvaluateOnWords(PathView{t, child, grandchild}, g, c);
      const Recons* e = &c.entry;
      cached.chain.push_back(
          {e->flags, e->numFilled, e->numChildrenWithData, e->partialChild, e->overlap, e->timeLag});
      grandchildChanged = childChanged;
      childChanged = !SameOnWords(t, c);
      grandchild = child;
      child = &c;
    }
  }
  // Above, every verdict stands: only the costs are summed again.
  for (; g; g = g->parent) {
    Node* up = NodeOf(g);
    Recons* scratch = Redirect(t, up, shallowUsed);
    scratch->cost = NodeTerms(up, scratch, ChildCosts(g));
  }

  // The Bremer values and scores see the trial as the pass would leave it.
  const double cost = t->redirected.back()->rec->cost;
  UpdateBremer(gnode, cost);
  for (size_t i = t->redirected.size(); i-- > 0;) t->redirected[i]->rec = t->live[i];
  return cost;
}

double ApplyTrialMove(TrialScratch* t, GNode* gnode, guint16 flags, Node* partialChild) {
  g_return_val_if_fail(t && gnode && gnode->parent, 0.0);
  // What the path shows before the move, to tell which nodes it changed.
  std::vector<Visible> before;
  size_t depth = 0;
  for (GNode* g = gnode; g; g = g->parent, depth++) {
    const Recons* e = NodeOf(g)->rec;
    before.push_back(VisibleOf(e));
    while (t->saved.size() < 2 * (depth + 1)) t->saved.push_back(CreateBitField());
    CopyBitField(t->saved[2 * depth], e->obs);
    CopyBitField(t->saved[2 * depth + 1], e->filled);
  }
  NodeOf(gnode)->rec->flags = flags;
  NodeOf(gnode->parent)->rec->partialChild = partialChild;
  const double cost = IncrementalDownPass(gnode);
  t->epoch++;
  depth = 0;
  for (GNode* g = gnode; g; g = g->parent, depth++) {
    const Recons* e = NodeOf(g)->rec;
    if (!SameVisible(before[depth], VisibleOf(e)) || !BitFieldEqual(t->saved[2 * depth], e->obs) ||
        !BitFieldEqual(t->saved[2 * depth + 1], e->filled))
      t->changed[Key(g)] = t->epoch;
  }
  return cost;
}
