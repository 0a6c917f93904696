// Node pixels for a tree size and layout mode, shared by the tree view and
// the SVG writer (layout.h).
#include "output/layout.h"

static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

gboolean HasChronoAge(const Tree* tree) { return tree && tree->age > 0 && tree->age != kUnknownAge; }

// Parents stay at least 2 pixels left of every child in the chrono layout.
static void PullLeftOfChildren(GNode* parent) {
  Node* node = NodeOf(parent);
  for (GNode* child = parent->children; child; child = child->next)
    if (NodeOf(child)->screenX <= node->screenX + 2) node->screenX = NodeOf(child)->screenX - 2;
}

void PutTreeOnScreen(Tree* tree, TreeLayout& layout) {
  g_return_if_fail(tree != nullptr);
  layout.maxTermX = layout.maxNodeY = 0;
  if (!tree->root) return;
  Node* root = NodeOf(tree->root);
  const bool chrono = (layout.layout & LAYOUT_CHRONO) && HasChronoAge(tree);
  const guint16 mode = chrono                            ? LAYOUT_CHRONO
                       : (layout.layout & LAYOUT_CHRONO) ? LAYOUT_START
                                                         : layout.layout;
  double xOff, xScale;
  if (chrono) {
    xOff = 5 + root->height;
    xScale = (layout.treeWidth - 2 * xOff - layout.labelMargin) / tree->age;
  } else {
    xOff = 5;
    xScale = static_cast<double>(layout.treeWidth - 10 - layout.labelMargin) / root->height;
  }
  // A tree of one terminal has a single row, at the top.
  double yScale =
      root->numTerms > 1 ? static_cast<double>(layout.treeHeight - 20) / (2 * (root->numTerms - 1)) : 0.0;
  GNode* gnode = tree->root;
  while (gnode) {
    Node* node = NodeOf(gnode);
    node->screenY = static_cast<int>(node->row * yScale + 10);
    node->screenFirstY = static_cast<int>(node->firstRow * yScale + 10);
    node->screenLastY = static_cast<int>(node->lastRow * yScale + 10);
    if (node->screenY > layout.maxNodeY) layout.maxNodeY = node->screenY;
    int column;
    if (gnode->children) {
      column = chrono ? node->chronoPos : (mode & LAYOUT_TO_ROOT) ? node->raggedCol : node->alignedCol;
      node->screenX = static_cast<int>(xOff + column * xScale);
      gnode = gnode->children;
      continue;
    }
    column = chrono ? node->chronoPos : (mode & LAYOUT_ALIGN) ? node->alignedCol : node->raggedCol;
    node->screenX = static_cast<int>(xOff + column * xScale);
    if (node->screenX > layout.maxTermX) layout.maxTermX = node->screenX;
    // Next sibling, or climb; in chrono mode each parent climbed into is
    // pulled left of its children, the root too.
    while (gnode && !gnode->next) {
      gnode = gnode->parent;
      if (gnode && chrono) PullLeftOfChildren(gnode);
    }
    if (gnode) gnode = gnode->next;
  }
}
