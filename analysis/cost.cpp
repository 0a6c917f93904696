// The cost of a reconstruction: one node from its children, a whole
// reconstruction, the incremental pass the searches use, and the evaluation of
// every tree after the grid or the settings changed. Bremer values: consensus.cpp.
#include <cfloat>
#include <vector>

#include "analysis/search.h"
#include "core/barrier.h"
#include "core/worker.h"
#include "grid/grid.h"

namespace {

// A child counts for its parent when it has cells and is not removed.
inline bool Counts(const Recons* entry) {
  return entry->numFilled > 0 && !(entry->flags & REC_REMOVED);
}

inline double Share(int common, int total) {
  return total > 0 ? static_cast<double>(common) / total : 0.0;
}

// Overlap of one side against the other: observed cells of each tested
// against the filled cells of the other, the larger share wins.
inline double PairOverlap(const Recons* a, const Recons* b) {
  double ab = Share(BitFieldCommon(b->filled, a->obs), a->numObs);
  double ba = Share(BitFieldCommon(a->filled, b->obs), b->numObs);
  return ab > ba ? ab : ba;
}

void GrandchildOverlap(Recons* entry, Node* side, const Recons* other) {
  Recons* sideEntry = side->rec;
  for (GNode* g = side->gnode->children; g; g = g->next) {
    Node* child = static_cast<Node*>(g->data);
    Recons* childEntry = child->rec;
    if (!Counts(childEntry) || child == sideEntry->partialChild) continue;
    double half = PairOverlap(childEntry, other) / 2.0;
    if (half > entry->overlap) entry->overlap = half;
  }
}

// A node that must stay a vicariance in an OR-constrained search and is not.
inline double OrPenalty(const Node* node, double cost) {
  if ((params.removalFlags & REMOVAL_OR_CONSTRAINED) && node->orConstrained) cost += kOrPenalty;
  return cost;
}

inline double NotVicariance(const Node* node, double cost) {
  return OrPenalty(node, cost + params.nonVicCost);
}

}  // namespace

void MeasureOverlap(Recons* entry) {
  g_return_if_fail(entry && entry->left && entry->right);
  Recons* a = entry->left->rec;
  Recons* b = entry->right->rec;
  entry->overlap = PairOverlap(a, b);
  if (entry->overlap > 0.0 && entry->overlap <= params.maxOverlap) {
    GrandchildOverlap(entry, entry->left, b);
    GrandchildOverlap(entry, entry->right, a);
  }
}

double NodeTerms(const Node* node, const Recons* entry, double childCosts) {
  if (entry->numFilled == 0) return 0.0;
  if (!node->gnode->children) return (entry->flags & REC_REMOVED) ? params.removalCost : 0.0;
  // The terms in the order they were always added, so that a sum redone
  // from the entry's verdict gives the very same double.
  double cost = childCosts;
  if (entry->flags & REC_REMOVED) cost += params.removalCost;
  if (entry->partialChild) cost += params.partialRemovalCost;
  if (entry->numChildrenWithData == 1) {
    // The removal below already paid; only free removals leave the node to pay.
    return params.removalCost == 0.0 ? NotVicariance(node, cost) : OrPenalty(node, cost);
  }
  if (!(entry->flags & REC_VICARIANCE)) return NotVicariance(node, cost);
  if (entry->flags & REC_TIME_LAG) {
    if (params.costFlags & COST_FRACTIONAL_TIME) {
      double share = static_cast<double>(entry->timeLag - params.maxTimeLag) / params.timeSpan;
      if (params.costFlags & COST_FRACTIONAL)
        cost += share * (params.nonVicCost - params.timeLagCost - params.maxOverlap);
      else
        cost += share * (params.nonVicCost - params.timeLagCost);
    } else {
      cost += params.timeLagCost;
    }
  }
  if (params.costFlags & COST_FRACTIONAL) cost += entry->overlap;
  return cost;
}

void SetPair(const Node* node, Recons* entry, Node* first, Node* second) {
  entry->timeLag = node->age - entry->youngest;
  // The lower id on the left, so equal pairs compare equal.
  entry->left = first->id < second->id ? first : second;
  entry->right = first->id < second->id ? second : first;
}

void SetPairVerdict(const Node* node, Recons* entry) {
  const bool useTime = (params.costFlags & COST_USE_TIME) != 0;
  if (entry->overlap > params.maxOverlap || entry->overlap < 0.0 ||
      (useTime && entry->timeLag > params.maxTime)) {
    entry->numNoVic++;
  } else {
    if (useTime && entry->timeLag > params.maxTimeLag) entry->flags |= REC_TIME_LAG;
    entry->youngest = node->age;
    entry->flags |= REC_VICARIANCE;
    entry->numVic++;
  }
}

double OptimizeNode(GNode* gnode, int mode) {
  Node* node = static_cast<Node*>(gnode->data);
  Recons* entry = node->rec;
  g_return_val_if_fail(entry != nullptr, 0.0);
  entry->cost = 0.0;
  entry->numVic = entry->numRemoved = entry->numNoVic = 0;
  entry->flags &= REC_REMOVED;
  DestroyTriangleList(entry->triangles);
  entry->triangles = nullptr;

  if (!gnode->children) {
    if (mode == OPT_FULL) {
      if (node->term && node->term->cells)
        CopyBitField(entry->obs, node->term->cells);
      else
        ResetBitField(entry->obs);
      int observed = CountBits(entry->obs);
      if (observed > 0) {
        DoFill(entry->filled, entry->obs, node->fill);
        entry->numFilled = CountBits(entry->filled);
        entry->numObs = observed;
        entry->youngest = node->age;
      } else {
        ResetBitField(entry->filled);
        entry->numFilled = entry->numObs = 0;
      }
    }
    if (entry->numFilled > 0 && (entry->flags & REC_REMOVED)) entry->numRemoved = 1;
    entry->cost = NodeTerms(node, entry, 0.0);
    return entry->cost;
  }

  ResetBitField(entry->obs);
  ResetBitField(entry->filled);
  entry->numObs = entry->numFilled = entry->numChildrenWithData = 0;
  entry->youngest = node->age;
  entry->left = entry->right = nullptr;
  // Only a pair measures these; cleared, no earlier evaluation shows through.
  entry->overlap = 0.0;
  entry->timeLag = 0;
  if (!(params.removalFlags & REMOVAL_PARTIAL)) entry->partialChild = nullptr;

  Node* first = nullptr;
  Node* second = nullptr;
  double childCosts = 0.0;
  for (GNode* g = gnode->children; g; g = g->next) {
    Node* child = static_cast<Node*>(g->data);
    Recons* childEntry = child->rec;
    entry->numVic += childEntry->numVic;
    entry->numNoVic += childEntry->numNoVic;
    entry->numRemoved += childEntry->numRemoved;
    childCosts += childEntry->cost;
    if (!Counts(childEntry)) continue;
    if (child != entry->partialChild) {
      BitFieldORsum(entry->obs, childEntry->obs);
      BitFieldORsum(entry->filled, childEntry->filled);
      TakeYoungest(entry, childEntry);
    }
    CountChildWithData(entry, child, first, second);
  }

  entry->numFilled = CountBits(entry->filled);
  if (entry->numFilled == 0) {
    // The subtree costs nothing, though the counts summed above stay.
    entry->numObs = 0;
    return 0.0;
  }
  entry->numObs = CountBits(entry->obs);

  if (entry->flags & REC_REMOVED) entry->numRemoved++;
  if (entry->partialChild) entry->numRemoved++;

  // The verdict; NodeTerms turns it into the cost.
  const int counting = entry->numChildrenWithData;
  if (counting == 2) {
    SetPair(node, entry, first, second);
    MeasureOverlap(entry);
    SetPairVerdict(node, entry);
  } else if (counting != 1 || params.removalCost == 0.0) {
    entry->numNoVic++;
  }
  entry->cost = NodeTerms(node, entry, childCosts);
  return entry->cost;
}

void OptimizeAll(GPtrArray* reconstruction) {
  g_return_if_fail(reconstruction != nullptr);
  if (reconstruction->len == 0) return;
  // The evaluation works on the active entries.
  g_return_if_fail(static_cast<Recons*>(reconstruction->pdata[0])->node->rec ==
                   reconstruction->pdata[0]);
  for (guint i = reconstruction->len; i-- > 0;) {
    UpdateOnCalculus();
    Recons* entry = static_cast<Recons*>(reconstruction->pdata[i]);
    OptimizeNode(entry->node->gnode, OPT_FULL);
  }
}

double IncrementalDownPass(GNode* gnode) {
  g_return_val_if_fail(gnode != nullptr, DBL_MAX);
  double cost = DBL_MAX;
  for (GNode* g = gnode; g; g = g->parent) cost = OptimizeNode(g, OPT_INCREMENTAL);
  UpdateBremer(gnode, cost);
  return cost;
}

namespace {

// Entries in pre-order, the root's first, each node pointing at its own.
GPtrArray* CreateOrRec(Tree* tree) {
  std::vector<Node*> order;
  order.reserve(tree->nodes->len);
  // A walk, not g_node_traverse, whose recursion deep trees overflow.
  for (GNode* g = tree->root; g; g = GetNextInSubtree(g, tree->root)) {
    UpdateOnCalculus();
    order.push_back(static_cast<Node*>(g->data));
  }
  GPtrArray* reconstruction = g_ptr_array_sized_new(order.size());
  g_ptr_array_set_size(reconstruction, order.size());
  auto make = [&order, reconstruction](guint begin, guint end) {
    for (guint i = begin; i < end; i++) {
      Recons* rec = CreateRecons(order[i]);
      // Written here, so that their pages are faulted on this slice's thread.
      ResetBitField(rec->filled);
      ResetBitField(rec->obs);
      order[i]->rec = rec;
      reconstruction->pdata[i] = rec;
    }
  };
  TouchInSlices(order.size(), order.size() * RecEntryBytes(), make);
  return reconstruction;
}

}  // namespace

void CreateGrid() {
  if (LayGrid()) MakeOptimization(1);
}

void MakeOptimization(int) {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (!tree->root) continue;
    if (!tree->orRec)
      tree->orRec = CreateOrRec(tree);
    else
      SetRec(tree->orRec);
    OptimizeAll(tree->orRec);
    tree->bestScore = tree->worstScore = RootCost(tree->orRec);
    SetDefaultBremer(tree->orRec);
    if (!tree->recList) continue;
    for (GList* r = tree->recList; r; r = r->next) {
      UpdateOnCalculus();
      GPtrArray* reconstruction = static_cast<GPtrArray*>(r->data);
      SetRec(reconstruction);
      OptimizeAll(reconstruction);
      SetBremer(reconstruction);
      double cost = RootCost(reconstruction);
      if (cost < tree->bestScore) tree->bestScore = cost;
      if (cost > tree->worstScore) tree->worstScore = cost;
    }
    SetRec(tree->orRec);
  }
}
