// Phylogenetic diversity of a grid cell: branch lengths, in tree levels, of the
// parts of every tree whose active distribution holds the cell.
#include "grid/grid.h"

double PhyloDivNode(GNode* gnode, Node* parentNode, int cell) {
  UpdateOnCalculus();
  Node* node = static_cast<Node*>(gnode->data);
  if (!node->rec || !IsBitOn(node->rec->filled, cell)) return 0.0;
  double diversity = parentNode ? parentNode->height - node->height : 0;
  for (GNode* g = gnode->children; g; g = g->next) diversity += PhyloDivNode(g, node, cell);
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
