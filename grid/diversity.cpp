// Phylogenetic diversity of a grid cell: branch lengths, in tree levels, of the
// parts of every tree whose active distribution holds the cell.
#include "grid/grid.h"

// Walks the subtree without recursion (trees can be deep), going below a node
// only when its distribution holds the cell.
double PhyloDivNode(GNode* gnode, Node* parentNode, int cell) {
  double diversity = 0.0;
  GNode* g = gnode;
  while (g) {
    UpdateOnCalculus();
    Node* node = static_cast<Node*>(g->data);
    if (!node->rec || !IsBitOn(node->rec->filled, cell)) {
      g = GetNextPastSubtree(g, gnode);
      continue;
    }
    Node* above = g == gnode ? parentNode : static_cast<Node*>(g->parent->data);
    if (above) diversity += above->height - node->height;
    g = GetNextInSubtree(g, gnode);
  }
  return diversity;
}

double CalculatePhyloDiv(int cell, int maxRootHeight) {
  if (!GetGridState()) return 0.0;
  g_return_val_if_fail(cell >= 0 && cell < numCells, 0.0);
  double total = 0.0;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (!tree->root) continue;
    double diversity = PhyloDivNode(tree->root, nullptr, cell);
    // Shallower trees are measured from the deepest root's level.
    if (diversity > 0.0) diversity += maxRootHeight - static_cast<Node*>(tree->root->data)->height;
    total += diversity;
  }
  return total;
}
