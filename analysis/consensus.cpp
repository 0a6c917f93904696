// Bremer values fed by every evaluation, and the consensus of the stored
// reconstructions. The evaluation itself is in cost.cpp.
#include <cfloat>

#include "analysis/search.h"
#include "core/text.h"

namespace {

inline Recons* Entry(GPtrArray* reconstruction, guint i) {
  return static_cast<Recons*>(reconstruction->pdata[i]);
}

}  // namespace

// Entry 0 is the root's, so its cost is that of the whole reconstruction. A vicariance starts at
// DBL_MAX, meaning that no reconstruction without it has been costed yet. This has to run before
// SetBremer and UpdateBremer, which only lower the values.
void SetDefaultBremer(GPtrArray* reconstruction) {
  g_return_if_fail(reconstruction && reconstruction->len > 0);
  double cost = Entry(reconstruction, 0)->cost;
  for (guint i = 0; i < reconstruction->len; i++) {
    Recons* entry = Entry(reconstruction, i);
    entry->node->bremer = (entry->flags & REC_VICARIANCE) ? DBL_MAX : cost;
  }
}

void SetBremer(GPtrArray* reconstruction) {
  g_return_if_fail(reconstruction && reconstruction->len > 0);
  double cost = Entry(reconstruction, 0)->cost;
  for (guint i = 0; i < reconstruction->len; i++) {
    Recons* entry = Entry(reconstruction, i);
    if (!(entry->flags & REC_VICARIANCE) && entry->node->bremer > cost) entry->node->bremer = cost;
  }
}

// Visits just the path from gnode to the root, the entries an incremental pass evaluates. At cost
// 12, a node that is not a vicariance has a Bremer value of 15 lowered to 12, while one of 10
// stays.
void UpdateBremer(GNode* gnode, double cost) {
  g_return_if_fail(gnode != nullptr);
  GNode* root = gnode;
  for (GNode* g = gnode; g; g = g->parent) {
    Node* node = static_cast<Node*>(g->data);
    if (!(node->rec->flags & REC_VICARIANCE) && node->bremer > cost) node->bremer = cost;
    root = g;
  }
  Node* rootNode = static_cast<Node*>(root->data);
  Tree* tree = rootNode->tree;
  double rootCost = rootNode->rec->cost;
  if (rootCost < tree->bestScore) tree->bestScore = rootCost;
  if (rootCost > tree->worstScore) tree->worstScore = rootCost;
}

void MakeConsensus() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->consensus) {
      // A consensus already made is not rebuilt, only made active again.
      SetRec(tree->consensus);
      continue;
    }
    if (!tree->recList) continue;
    GPtrArray* consensus = CreateRecArrayCopy(static_cast<GPtrArray*>(tree->recList->data));
    for (GList* r = tree->recList->next; r; r = r->next) {
      GPtrArray* other = static_cast<GPtrArray*>(r->data);
      for (guint i = 0; i < consensus->len; i++) {
        Recons* c = Entry(consensus, i);
        Recons* e = Entry(other, i);
        BitFieldANDsum(c->filled, e->filled);
        BitFieldANDsum(c->obs, e->obs);
        // One differing pair is enough to drop the vicariance for good, since no later step sets
        // the flag again.
        if (c->left != e->left || c->right != e->right) {
          c->left = c->right = nullptr;
          c->flags &= ~REC_VICARIANCE;
        }
        if (c->partialChild != e->partialChild) c->partialChild = nullptr;
        if ((c->flags & REC_VICARIANCE) && !(e->flags & REC_VICARIANCE)) c->flags &= ~REC_VICARIANCE;
        if ((c->flags & REC_REMOVED) && !(e->flags & REC_REMOVED)) c->flags &= ~REC_REMOVED;
        // The flags keep what all reconstructions share, but this count keeps the largest.
        if (e->numRemoved > c->numRemoved) c->numRemoved = e->numRemoved;
      }
    }
    tree->consensus = consensus;
    tree->numSupported = 0;
    // UpdateRecCounts reads children through their node's rec, so the consensus has to be active
    // first.
    SetRec(consensus);
    UpdateRecCounts(consensus);
  }
}

void UpdateRecCounts(GPtrArray* reconstruction) {
  g_return_if_fail(reconstruction != nullptr);
  for (guint i = reconstruction->len; i-- > 0;) {
    Recons* entry = Entry(reconstruction, i);
    entry->cost = 0.0;
    entry->numVic = entry->numNoVic = 0;
    // Children before parents, so their counts are final; the array is the
    // active one, so a child's entry is its node's rec.
    for (GNode* g = entry->node->gnode->children; g; g = g->next) {
      Recons* child = static_cast<Node*>(g->data)->rec;
      entry->numVic += child->numVic;
      entry->numNoVic += child->numNoVic;
    }
    // Each entry counts once, terminals included, so the root's two counts add up to the number of
    // entries.
    if (entry->flags & REC_VICARIANCE)
      entry->numVic++;
    else
      entry->numNoVic++;
  }
}

// With a best score of 10 and a worst of 15, a Bremer value of 12.5 reads 2.50. One above 15, such
// as DBL_MAX, has no known difference and reads ?> 5.00, the range covered so far. The caller owns
// the returned text.
gchar* NodeSupportText(const Tree* tree, const Node* node) {
  g_return_val_if_fail(tree && node, nullptr);
  gchar* text = node->bremer <= tree->worstScore
                    ? g_strdup_printf("%.2f", node->bremer - tree->bestScore)
                    : g_strdup_printf("?> %.2f", tree->worstScore - tree->bestScore);
  CheckRealStr(text);
  return text;
}
