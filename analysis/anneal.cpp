// The three annealings run by SearchMain after its hill-climbing pass: blind,
// Gibbs and Nixon. Moves are ChangeNode (search.cpp); the acceptance weights
// are integers out of 1000.
#include "analysis/search.h"

#include <cmath>

// A rise in cost divides the weight, while a fall pushes it towards 1000. With acceptEquals at 50,
// a tie weighs 500 and a rise of 1 weighs 250. For Gibbs a fall of 1 gives 500 / -2 + 1000 = 750;
// the blind run gets 1100, which no draw below 1000 can refuse.
int AcceptanceWeight(double delta, int gibbs) {
  const int scaled = params.acceptEquals * 10;
  if (delta >= 0.0) return static_cast<int>(std::trunc(scaled / (delta + 1.0)));
  if (!gibbs) return 1100;
  return static_cast<int>(std::trunc(scaled / (delta - 1.0))) + 1000;
}

// What a move changes: the node's flags and its parent's partial child.
struct SavedMove {
  GNode* gnode;
  guint16 flags;
  Node* partialChild;
};

// The node must have a parent, whose partial child is read here, so callers skip the root first.
// Call it before ChangeNode, while the old values still stand.
static SavedMove SaveMove(GNode* gnode) {
  Node* node = static_cast<Node*>(gnode->data);
  return {gnode, node->rec->flags, static_cast<Node*>(gnode->parent->data)->rec->partialChild};
}

// Puts back only the inputs of the evaluation; the pass up to the root derives costs, counts and
// the other flags again. Bremer values and scores already fed by the trial stay.
static void UndoMove(const SavedMove& saved) {
  static_cast<Node*>(saved.gnode->data)->rec->flags = saved.flags;
  static_cast<Node*>(saved.gnode->parent->data)->rec->partialChild = saved.partialChild;
  IncrementalDownPass(saved.gnode);
}

// Offers the working reconstruction to the buffer when it ties or beats the
// buffer's best; blind and Gibbs polish the copy with a local search first.
static void StoreStep(Tree* tree, GPtrArray* work, gboolean polish, double& best,
                      Progress* progress) {
  if (CheckReconstruction(tree->recList, work) > 0.0) return;
  GPtrArray* copy = CreateRecArrayCopy(work);
  double cost = RootCost(work);
  if (polish) {
    // The local search needs the copy's entries active. Switching back to work afterwards lets the
    // annealing go on from the unpolished state.
    SetRec(copy);
    cost = NodeRemoval(tree, copy, tmpNodeArray, 0, nullptr, params.searchFlags, progress);
    SetRec(work);
  }
  if (AddReconstruction(&tree->recList, copy, 1, 0)) {
    if (cost < best) best = cost;
    CheckStoreBound(g_list_length(tree->recList), copy, progress);
  } else {
    DestroySingleRec(copy);
  }
}

static GNode* DrawNode() {
  return static_cast<GNode*>(
      g_ptr_array_index(tmpNodeArray, RandomIntRange(0, static_cast<gint32>(tmpNodeArray->len))));
}

double BlindAnnealing(Tree* tree, GPtrArray* reconstruction, Progress* progress) {
  g_return_val_if_fail(tree && reconstruction && progress && tmpNodeArray, 0.0);
  // Twice the starting cost is only a ceiling, returned unchanged when nothing cheaper gets
  // stored.
  double best = 2.0 * RootCost(reconstruction);
  for (int g = 0; g < params.generations && progress->running; g++) {
    PumpOnMainThread();
    if (tmpNodeArray->len == 0) continue;
    double cost0 = RootCost(reconstruction);
    GNode* gnode = DrawNode();
    if (!gnode->parent) continue;
    SavedMove saved = SaveMove(gnode);
    if (!ChangeNode(gnode)) continue;
    double delta = RootCost(reconstruction) - cost0;
    int weight;
    if (delta < 0.0) {
      StoreStep(tree, reconstruction, TRUE, best, progress);
      weight = 1100;
    } else {
      weight = AcceptanceWeight(delta, 0);
    }
    // With a weight of 250, draws 0 to 249 keep the move and 250 to 999 undo it.
    if (RandomIntRange(0, 1000) >= weight) UndoMove(saved);
  }
  return best;
}

double GibbsAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      IntArray* intArray, Progress* progress) {
  g_return_val_if_fail(tree && reconstruction && sectorArray && intArray && progress && tmpNodeArray,
                       0.0);
  g_return_val_if_fail(intArray->size >= params.sectorSize, 0.0);
  double best = 2.0 * RootCost(reconstruction);
  for (int g = 0; g < params.generations && progress->running; g++) {
    PumpOnMainThread();
    double cost0 = RootCost(reconstruction);
    // Node k of sectorArray goes with weight k of intArray, so both are emptied together.
    intArray->count = 0;
    g_ptr_array_set_size(sectorArray, 0);
    int total = 0;
    for (int s = 0; s < params.sectorSize && tmpNodeArray->len > 0; s++) {
      GNode* gnode = DrawNode();
      if (!gnode->parent) continue;
      SavedMove saved = SaveMove(gnode);
      if (!ChangeNode(gnode)) continue;
      int weight = AcceptanceWeight(RootCost(reconstruction) - cost0, 1);
      intArray->items[intArray->count++] = weight;
      g_ptr_array_add(sectorArray, gnode);
      total += weight;
      // Undone at once, so that every candidate is weighed from the same state and against the
      // same cost0.
      UndoMove(saved);
    }
    // The total is zero when no sample gave a move or all weights truncated to zero; the state
    // then stays as it is.
    if (total > 0) {
      // Weights 500, 250 and 750 total 1500; a draw of 600 passes the first sum, 500, and picks
      // the second node, where the sum reaches 750.
      int r = RandomIntRange(0, total);
      int sum = 0;
      for (guint k = 0; k < sectorArray->len; k++) {
        sum += intArray->items[k];
        if (sum > r) {
          ChangeNode(static_cast<GNode*>(g_ptr_array_index(sectorArray, k)));
          break;
        }
      }
    }
    StoreStep(tree, reconstruction, TRUE, best, progress);
  }
  return best;
}

double NixonAnnealing(Tree* tree, GPtrArray* reconstruction, GPtrArray* sectorArray,
                      Progress* progress) {
  g_return_val_if_fail(tree && reconstruction && sectorArray && progress && tmpNodeArray, 0.0);
  double best = 2.0 * RootCost(reconstruction);
  for (int g = 0; g < params.generations && progress->running; g++) {
    PumpOnMainThread();
    g_ptr_array_set_size(tmpNodeArray, 0);
    CopyPtrArray(tmpNodeArray, tree->nodes);
    g_ptr_array_set_size(sectorArray, 0);
    for (int s = 0; s < params.sectorSize && tmpNodeArray->len > 0; s++) {
      guint index = RandomIntRange(0, static_cast<gint32>(tmpNodeArray->len));
      GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tmpNodeArray, index));
      if (!gnode->parent || !IsRemovalSecure(static_cast<Node*>(gnode->data))) continue;
      SetNodeAsRemoved(gnode);
      g_ptr_array_add(sectorArray, gnode);
      // A node taken out cannot be drawn twice, and the first search below does not get it as a
      // candidate, which holds its removal fixed.
      g_ptr_array_remove_index_fast(tmpNodeArray, index);
    }
    // A local search with the forced removals held fixed, then without them.
    NodeRemoval(tree, reconstruction, tmpNodeArray, 0, nullptr, params.searchFlags, progress);
    for (guint k = 0; k < sectorArray->len; k++)
      ChangeNode(static_cast<GNode*>(g_ptr_array_index(sectorArray, k)));
    // Filled again so that the second search may also move the forced nodes.
    g_ptr_array_set_size(tmpNodeArray, 0);
    CopyPtrArray(tmpNodeArray, tree->nodes);
    NodeRemoval(tree, reconstruction, tmpNodeArray, 0, nullptr, params.searchFlags, progress);
    // Already searched, so not polished. No draw follows: the next generation starts from this
    // result whatever its cost.
    StoreStep(tree, reconstruction, FALSE, best, progress);
  }
  return best;
}
