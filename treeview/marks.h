// What the tree view computes without a display: the scroll and zoom steps of
// its keys, the layout moves of its Format menu, the lines, names and marks a
// repaint draws, and the node under the pointer. tview.cpp only draws them.
#pragma once

#include <glib.h>

#include <vector>

#include "core/biogeo.h"

// The view's sizes and scroll position, all in pixels (window x = tree x - scrollX).
struct TreeViewGeometry {
  int width, height;          // the drawing area
  int treeWidth, treeHeight;  // the rectangle the tree is laid out in
  int scrollX, scrollY;       // tree coordinates of the window's top-left corner
  int maxTermX, maxNodeY;     // from the last layout
};

// The keys the view acts on, with their keypad twins already folded in.
enum TreeKey {
  TREE_KEY_NEXT,  // Space, Return, keypad Enter
  TREE_KEY_BACK,  // BackSpace
  TREE_KEY_PLUS,
  TREE_KEY_MINUS,
  TREE_KEY_HOME,
  TREE_KEY_END,
  TREE_KEY_LEFT,
  TREE_KEY_RIGHT,
  TREE_KEY_UP,
  TREE_KEY_DOWN,
  TREE_KEY_PAGE_UP,
  TREE_KEY_PAGE_DOWN,
};

// What a key asks of the window after ApplyTreeKey.
enum TreeKeyEffect {
  KEY_DOES_NOTHING,
  KEY_NEXT_TREE,
  KEY_PREVIOUS_TREE,
  KEY_FIRST_TREE,
  KEY_LAST_TREE,
  KEY_NEXT_NODE,
  KEY_PREVIOUS_NODE,
  KEY_SCROLLED,  // scroll moved and clamped: repaint
  KEY_RESIZED,   // tree size changed: lay out again
};

// Choices of the Reconstruction menu.
enum RecMarkChoice { MARKS_ALL, MARKS_SUPPORTED, MARKS_COMMON };

enum TreeMarkKind {
  MARK_VICARIANCE,          // black filled square
  MARK_REMOVED_VICARIANCE,  // white square, black outline
  MARK_TIME_LAG,            // grey square, black outline
  MARK_PARTIAL,             // white square, outline and diagonal; circle at (x, partialY)
  MARK_REMOVAL,             // white square with a black circle
  MARK_BREMER,              // the node's Bremer text at (x + 5, y - 5)
  MARK_ACTIVE,              // green square, black outline
  MARK_LEFT_SISTER,         // blue square, black outline
  MARK_RIGHT_SISTER,        // red square, black outline
};

// One mark in window pixels, centred on (x, y).
struct TreeMark {
  TreeMarkKind kind;
  int x, y;
  int partialY;  // MARK_PARTIAL: window y of the partially removed child
  Node* node;    // borrowed
};

// A straight line in window pixels.
struct TreeLine {
  int x1, y1, x2, y2;
};

// A node's name drawn with its top-left corner at (x, y), window pixels.
struct TreeName {
  int x, y;
  Node* node;  // borrowed; its label holds the text
};

// --- marks.cpp ---
// A zoom step: 1 % of v, never less than 5 pixels.
int ZoomStep(int v);
// Keeps the scroll where a 10-pixel strip of the tree's area and its last 5
// pixels stay reachable; the lower bound first, so the upper wins when they cross.
void ClampScroll(TreeViewGeometry& view);
// The drag's form: only the bound that is violated, the lower one first.
void ClampDragScroll(TreeViewGeometry& view);
// Applies a key's scroll or zoom to view (ctrl and shift are the modifiers
// held) and says what the window must do next; moves between trees and nodes
// are left to the window.
TreeKeyEffect ApplyTreeKey(TreeViewGeometry& view, TreeKey key, gboolean ctrl, gboolean shift);
// The layout flags after a Format menu word ("align", "ragged", "chrono",
// "toTerm", "toRoot") chosen while in layout; unknown words change nothing.
guint16 NextTreeLayout(guint16 layout, const gchar* word);
// TRUE when the tree's consensus is the reconstruction set on its nodes.
gboolean IsConsensusShown(const Tree* tree);
// The branches and terminal names of the tree inside the window, in pre-order.
// The vectors are emptied first; keeping them between repaints avoids allocating.
void GetTreeLines(const Tree* tree, const TreeViewGeometry& view, std::vector<TreeLine>& lines,
                  std::vector<TreeName>& names);
// The node marks of the reconstruction set on the tree, then the active
// node's highlight and its sisters', for the menu's choice; bremer is the
// "_Bremer's support" check. Emptied first.
void GetTreeMarks(const Tree* tree, GNode* active, RecMarkChoice choice, gboolean bremer,
                  const TreeViewGeometry& view, std::vector<TreeMark>& marks);
// The tree's node nearest (Manhattan, under 7 pixels) to tree pixel (x, y);
// borrowed, or NULL. Subtrees wholly right of the point are passed over.
GNode* SearchNearestPoint(const Tree* tree, int x, int y);
