// Refinement of the stored reconstructions: a local search from each of them,
// or fusion of pairs by grafting one node's subtree from one onto the other.
#include "analysis/search.h"

#include <unordered_map>

// NodeRemoval drives both ways of reworking tree->recList. The plain way copies one stored
// reconstruction at a time into a working array and lets the search append what it finds; fusion
// tests grafts between pairs and gathers the results in a list of its own before merging them. The
// searches go through the nodes' active entries, so SetRec comes before each of them, and
// RefineRecs leaves the tree on orRec.
static void FillNodeArray(Tree* tree) {
  if (!tmpNodeArray) tmpNodeArray = g_ptr_array_sized_new(tree->nodes->len);
  g_ptr_array_set_size(tmpNodeArray, 0);
  CopyPtrArray(tmpNodeArray, tree->nodes);
}

// Points the node's children at their entries in reconstruction.
static void SetChildrenRec(GNode* gnode, GPtrArray* reconstruction,
                           const std::unordered_map<const Node*, guint>& slotOf) {
  for (GNode* g = gnode->children; g; g = g->next) {
    Node* child = static_cast<Node*>(g->data);
    child->rec = RecEntry(reconstruction, slotOf.at(child));
  }
}

double FuseRecons(Tree* tree, Progress* progress) {
  g_return_val_if_fail(tree && progress && tree->recList, 0.0);
  double best = GetBestScore(tree->recList);
  if (tree->numRecs <= 1) return best;
  gboolean ownArray = tmpNodeArray == nullptr;
  FillNodeArray(tree);
  GList* found = nullptr;
  // Every reconstruction of the tree has its entries in the same order.
  std::unordered_map<const Node*, guint> slotOf;
  GPtrArray* first = static_cast<GPtrArray*>(tree->recList->data);
  for (guint i = 0; i < first->len; i++) slotOf[RecEntry(first, i)->node] = i;

  for (GList* a = tree->recList; a && a->next && progress->running; a = a->next) {
    GPtrArray* recA = static_cast<GPtrArray*>(a->data);
    SetRec(recA);
    for (GList* b = a->next; b && progress->running; b = b->next) {
      UpdateOnCalculus();
      GPtrArray* recB = static_cast<GPtrArray*>(b->data);
      for (guint i = 1; i < recA->len && progress->running; i++) {
        UpdateOnCalculus();
        Recons* entryA = static_cast<Recons*>(g_ptr_array_index(recA, i));
        Recons* entryB = static_cast<Recons*>(g_ptr_array_index(recB, i));
        Node* node = entryA->node;
        GNode* gnode = node->gnode;
        if (AreRecsEqual(entryA, entryB)) continue;
        if ((entryB->flags & REC_REMOVED) && !(entryA->flags & REC_REMOVED) &&
            !IsRemovalSecure(node))
          continue;
        // A's cost with the node's subtree taken from B. The parent's
        // overlap test reads the node's children too: theirs are B's as well,
        // so that A's path is evaluated as the fused copy has it.
        node->rec = entryB;
        SetChildrenRec(gnode, recB, slotOf);
        double cost = IncrementalDownPass(gnode->parent);
        if (cost <= best) {
          GPtrArray* fused = CreateRecArrayCopyOnNode(recA, recB, gnode);
          SetRec(fused);
          double fusedCost =
              NodeRemoval(tree, fused, tmpNodeArray, 0, nullptr, params.searchFlags, progress);
          SetRec(recA);
          if (AddReconstruction(&found, fused, 1, 0))
            CheckStoreBound(g_list_length(found) + g_list_length(tree->recList), fused, progress);
          else
            DestroySingleRec(fused);
          if (fusedCost < best) best = fusedCost;
        }
        node->rec = entryA;
        SetChildrenRec(gnode, recA, slotOf);
        IncrementalDownPass(gnode->parent);
      }
    }
  }

  for (GList* l = found; l; l = l->next) {
    GPtrArray* rec = static_cast<GPtrArray*>(l->data);
    if (!AddReconstruction(&tree->recList, rec, 1, 0)) DestroySingleRec(rec);
  }
  g_list_free(found);
  if (ownArray) {
    g_ptr_array_free(tmpNodeArray, TRUE);
    tmpNodeArray = nullptr;
  }
  return best;
}

void RefineRecs(Progress* progress) {
  g_return_if_fail(progress != nullptr);
  progress->done = 0;
  for (GList* t = trees; t && progress->running; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    if (!tree->recList || !tree->orRec) continue;
    tmpNodeArray = g_ptr_array_sized_new(tree->nodes->len);
    FillNodeArray(tree);
    double best = GetBestScore(tree->recList);
    progress->best = best;
    long storedBefore = g_list_length(tree->recList);
    progress->stored = static_cast<gint32>(storedBefore);

    if (!(params.searchFlags & SEARCH_FUSE)) {
      GPtrArray* work = CreateRecArrayCopy(tree->orRec);
      // Storing appends to the buffer, so the walk also refines what it found;
      // a new best filters the buffer, and the walk starts over from its head.
      GList* l = tree->recList;
      while (l && progress->running) {
        UpdateOnCalculus();
        CopyRecArray(work, static_cast<GPtrArray*>(l->data));
        SetRec(work);
        double cost = NodeRemoval(tree, work, tmpNodeArray, params.refineHold, &tree->recList,
                                   params.searchFlags, progress);
        if (cost < best) {
          best = cost;
          progress->best = cost;
          tree->bestScore = cost;
          storedBefore = 0;
          l = tree->recList;
        } else {
          l = l->next;
        }
      }
      DestroySingleRec(work);
    } else {
      double cost = FuseRecons(tree, progress);
      if (cost < best) {
        progress->best = cost;
        tree->bestScore = cost;
        storedBefore = 0;
      }
    }

    if (!progress->running) g_string_append(outLog, "\n\n**** Search interrupted ****");
    g_string_append_printf(outLog, "\n\nTree %ld (%s)\nBest score: %0.4f\nStored reconstructions: %ld",
                           static_cast<long>(progress->done), tree->name, tree->bestScore,
                           static_cast<long>(g_list_length(tree->recList)) - storedBefore);
    ReportStoreBound(tree, progress->done);
    tree->numRecs = g_list_length(tree->recList);
    SetRec(tree->orRec);
    tree->actRec = nullptr;
    g_ptr_array_free(tmpNodeArray, TRUE);
    tmpNodeArray = nullptr;
    progress->done++;
  }
}
