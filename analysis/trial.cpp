// The fast evaluation of a trial move: the same cost and Bremer feed as a
// pass of IncrementalDownPass, without writing the reconstruction. The nodes
// whose distributions change are evaluated into scratch entries; above them,
// where every node sees what it saw before, only the costs are summed again,
// in OptimizeNode's order, so they are the same doubles. What the scratch
// evaluation found is kept per candidate and move, and used again for as
// long as no applied move changed a node it read.
#include <deque>
#include <unordered_map>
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

}  // namespace

struct TrialScratch {
  std::vector<Recons*> full;       // scratch entries with bit fields of their own
  std::deque<Recons> shallow;      // copies that share the live bit fields
  std::vector<Node*> redirected;   // nodes whose rec points at scratch
  std::vector<Recons*> live;       // their live entries, in the same order
  std::unordered_map<GNode*, CachedTrial[3]> cache;  // per candidate and kind of move
  std::unordered_map<GNode*, guint64> changed;       // last move that changed a node
  guint64 epoch = 1;
  std::vector<BitField*> saved;    // sets of the path before an applied move
};

TrialScratch* CreateTrialScratch() { return new TrialScratch(); }

void DestroyTrialScratch(TrialScratch* scratch) {
  if (!scratch) return;
  for (Recons* entry : scratch->full) {
    DestroyBitField(entry->filled);
    DestroyBitField(entry->obs);
    g_slice_free(Recons, entry);
  }
  for (BitField* set : scratch->saved) DestroyBitField(set);
  delete scratch;
}

namespace {

inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

bool SameForAncestors(const Recons* a, const Recons* b) {
  return SameVisible(VisibleOf(a), VisibleOf(b)) && BitFieldEqual(a->obs, b->obs) &&
         BitFieldEqual(a->filled, b->filled);
}

// Sum of the children's costs as OptimizeNode adds them.
inline double ChildCosts(GNode* gnode) {
  double sum = 0.0;
  for (GNode* g = gnode->children; g; g = g->next) sum += NodeOf(g)->rec->cost;
  return sum;
}

// Points node.rec at a copy of its live entry; with bit fields of its own
// when the node is to be evaluated in full, sharing the live ones when only
// its cost changes.
Recons* Redirect(TrialScratch* t, Node* node, bool ownSets, size_t& fullUsed, size_t& shallowUsed) {
  Recons* live = node->rec;
  Recons* scratch;
  if (ownSets) {
    if (fullUsed == t->full.size()) {
      Recons* entry = g_slice_new0(Recons);
      entry->filled = CreateBitField();
      entry->obs = CreateBitField();
      t->full.push_back(entry);
    }
    scratch = t->full[fullUsed++];
    BitField* filled = scratch->filled;
    BitField* obs = scratch->obs;
    *scratch = *live;
    scratch->filled = filled;
    scratch->obs = obs;
  } else {
    if (shallowUsed == t->shallow.size()) t->shallow.emplace_back();
    scratch = &t->shallow[shallowUsed++];
    *scratch = *live;
  }
  scratch->triangles = nullptr;
  t->redirected.push_back(node);
  t->live.push_back(live);
  node->rec = scratch;
  return scratch;
}

inline bool ChangedSince(const TrialScratch* t, GNode* g, guint64 stamp) {
  auto it = t->changed.find(g);
  return it != t->changed.end() && it->second > stamp;
}

// A kept evaluation holds while nothing it read changed: the evaluated
// nodes, their children and their grandchildren.
bool StillValid(const TrialScratch* t, GNode* gnode, const CachedTrial& c) {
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

double TrialMoveCost(TrialScratch* t, GNode* gnode, int kind, guint16 flags, Node* partialChild) {
  g_return_val_if_fail(t && gnode && gnode->parent && kind >= 0 && kind < 3, 0.0);
  t->redirected.clear();
  t->live.clear();
  size_t fullUsed = 0, shallowUsed = 0;

  // The moved node keeps its distributions (in incremental mode they come
  // from below); its flags, and so its cost, change.
  Node* node = NodeOf(gnode);
  Recons* moved = Redirect(t, node, false, fullUsed, shallowUsed);
  moved->flags = flags;
  moved->cost = NodeTerms(node, moved, gnode->children ? ChildCosts(gnode) : 0.0);

  CachedTrial& cached = t->cache[gnode][kind];
  GNode* g = gnode->parent;
  if (StillValid(t, gnode, cached)) {
    // The kept verdicts, with the costs of now summed again.
    for (const Verdict& v : cached.chain) {
      Node* up = NodeOf(g);
      Recons* scratch = Redirect(t, up, false, fullUsed, shallowUsed);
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
    bool childChanged = true, grandchildChanged = true;
    for (; g && (childChanged || grandchildChanged); g = g->parent) {
      Node* up = NodeOf(g);
      Recons* before = up->rec;
      Recons* scratch = Redirect(t, up, true, fullUsed, shallowUsed);
      if (g == gnode->parent) scratch->partialChild = partialChild;
      OptimizeNode(g, OPT_INCREMENTAL);
      cached.chain.push_back({scratch->flags, scratch->numFilled, scratch->numChildrenWithData,
                              scratch->partialChild, scratch->overlap, scratch->timeLag});
      grandchildChanged = childChanged;
      childChanged = !SameForAncestors(scratch, before);
    }
  }
  // Above, every verdict stands: only the costs are summed again.
  for (; g; g = g->parent) {
    Node* up = NodeOf(g);
    Recons* scratch = Redirect(t, up, false, fullUsed, shallowUsed);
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
      t->changed[g] = t->epoch;
  }
  return cost;
}
