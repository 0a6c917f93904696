// The tree view's arithmetic without a display: keys, clamping, layout moves,
// what a repaint draws and the node under the pointer. The node pixels come
// from output/layout.cpp; the drawing itself is in tview.cpp.
#include "treeview/marks.h"

#include <cstdlib>

#include "core/barrier.h"
#include "output/layout.h"

static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// The step is 5 pixels up to size 599 and about one percent above that: 600 gives 6, 1000 gives
// 10.
int ZoomStep(int v) { return MAX(v / 100, 5); }

// Keeps a strip of the tree in the window: at the lower bound the tree's x = 0 sits 10 pixels from
// the right edge, at the upper bound maxTermX sits 5 pixels from the left one. The upper test runs
// last, so if a tiny window makes the bounds cross, the upper bound wins.
void ClampScroll(TreeViewGeometry& view) {
  if (view.scrollX < 10 - view.width) view.scrollX = 10 - view.width;
  if (view.scrollX > view.maxTermX - 5) view.scrollX = view.maxTermX - 5;
  if (view.scrollY < 10 - view.height) view.scrollY = 10 - view.height;
  if (view.scrollY > view.maxNodeY - 5) view.scrollY = view.maxNodeY - 5;
}

// Same bounds as ClampScroll, but each axis is corrected at most once per call, so with crossed
// bounds a position below the lower bound stays at the lower one.
void ClampDragScroll(TreeViewGeometry& view) {
  if (view.scrollX < 10 - view.width)
    view.scrollX = 10 - view.width;
  else if (view.scrollX > view.maxTermX - 5)
    view.scrollX = view.maxTermX - 5;
  if (view.scrollY < 10 - view.height)
    view.scrollY = 10 - view.height;
  else if (view.scrollY > view.maxNodeY - 5)
    view.scrollY = view.maxNodeY - 5;
}

// Zooming in or out by one step; out never goes below 5 pixels.
static TreeKeyEffect Widen(int& size) {
  size += ZoomStep(size);
  return KEY_RESIZED;
}

// Not an exact inverse of Widen, since the step is taken from the current size: 595 widens to 600,
// which narrows to 594.
static TreeKeyEffect Narrow(int& size) {
  int narrowed = MAX(size - ZoomStep(size), 5);
  // At the 5-pixel floor nothing changes, and the caller is told so instead of getting
  // KEY_RESIZED.
  if (narrowed == size) return KEY_DOES_NOTHING;
  size = narrowed;
  return KEY_RESIZED;
}

// Reports KEY_SCROLLED even when clamping leaves the position where it was.
static TreeKeyEffect Scroll(TreeViewGeometry& view, int dx, int dy) {
  view.scrollX += dx;
  view.scrollY += dy;
  ClampScroll(view);
  return KEY_SCROLLED;
}

// Only scrolling and zooming change the view here. Moves between trees and nodes are merely named
// in the returned effect and left to the caller.
TreeKeyEffect ApplyTreeKey(TreeViewGeometry& view, TreeKey key, gboolean ctrl, gboolean shift) {
  switch (key) {
    case TREE_KEY_NEXT:
      return ctrl ? KEY_NEXT_NODE : KEY_NEXT_TREE;
    case TREE_KEY_BACK:
      return ctrl ? KEY_PREVIOUS_NODE : KEY_PREVIOUS_TREE;
    case TREE_KEY_PLUS:
      if (ctrl) return Widen(view.treeHeight);
      return shift ? Widen(view.treeWidth) : KEY_DOES_NOTHING;
    case TREE_KEY_MINUS:
      // With the height already at 5, control does not end the case: the shift test below still
      // runs and may narrow the width.
      if (ctrl && view.treeHeight > 5) return Narrow(view.treeHeight);
      return shift && view.treeWidth > 5 ? Narrow(view.treeWidth) : KEY_DOES_NOTHING;
    case TREE_KEY_HOME:
      if (ctrl) return KEY_FIRST_TREE;
      view.scrollX = view.scrollY = 0;
      // A zero move, made for its clamping and its return value.
      return Scroll(view, 0, 0);
    case TREE_KEY_END:
      if (ctrl) return KEY_LAST_TREE;
      view.scrollX = view.maxTermX - 5;
      view.scrollY = view.maxNodeY - 5;
      return Scroll(view, 0, 0);
    case TREE_KEY_LEFT:
      return ctrl ? Narrow(view.treeWidth) : Scroll(view, -5, 0);
    case TREE_KEY_RIGHT:
      return ctrl && view.treeWidth > 5 ? Widen(view.treeWidth) : Scroll(view, 5, 0);
    case TREE_KEY_UP:
      return ctrl ? Narrow(view.treeHeight) : Scroll(view, 0, -5);
    case TREE_KEY_DOWN:
      return ctrl && view.treeHeight > 5 ? Widen(view.treeHeight) : Scroll(view, 0, 5);
    case TREE_KEY_PAGE_UP:
      return Scroll(view, 0, -view.height);
    case TREE_KEY_PAGE_DOWN:
      return Scroll(view, 0, view.height);
  }
  return KEY_DOES_NOTHING;
}

// The two pull flags exclude each other, so setting one clears the other and keeps the remaining
// bits. The words ragged and chrono replace the whole layout, and an unknown word returns it
// unchanged.
guint16 NextTreeLayout(guint16 layout, const gchar* word) {
  g_return_val_if_fail(word != nullptr, layout);
  if (g_str_equal(word, "toRoot")) return static_cast<guint16>((layout & ~LAYOUT_TO_TERM) | LAYOUT_TO_ROOT);
  if (g_str_equal(word, "toTerm")) return static_cast<guint16>((layout & ~LAYOUT_TO_ROOT) | LAYOUT_TO_TERM);
  if (g_str_equal(word, "ragged")) return LAYOUT_RAGGED | LAYOUT_TO_ROOT;
  // From chrono neither pull flag survives: internal nodes then go as pulled to the terminals.
  if (g_str_equal(word, "align"))
    return static_cast<guint16>((layout & (LAYOUT_TO_ROOT | LAYOUT_TO_TERM)) | LAYOUT_ALIGN);
  if (g_str_equal(word, "chrono")) return LAYOUT_CHRONO;
  return layout;
}

// Compares pointers, not contents: the consensus counts as shown only while the root's rec is the
// very entry 0 of the consensus array. The length is tested before that entry is fetched.
gboolean IsConsensusShown(const Tree* tree) {
  return tree && tree->consensus && tree->consensus->len > 0 && tree->root &&
         NodeOf(tree->root)->rec == RecEntry(tree->consensus, 0);
}

// Collects branches, vertical connectors and terminal names in window coordinates, clipping the
// lines to the window. Both vectors are emptied first, so a missing tree yields empty results.
void GetTreeLines(const Tree* tree, const TreeViewGeometry& view, std::vector<TreeLine>& lines,
                  std::vector<TreeName>& names) {
  lines.clear();
  names.clear();
  if (!tree || !tree->root) return;
  const int width = view.width, height = view.height;
  for (GNode* gnode = tree->root; gnode; gnode = GetNextInSubtree(gnode, tree->root)) {
    Node* node = NodeOf(gnode);
    const int x = node->screenX - view.scrollX, y = node->screenY - view.scrollY;
    const bool named = !gnode->children && node->name;
    const bool insideX = x >= 0 && x <= width;
    if (y >= 0 && y <= height) {
      // The root's branch is a 2-pixel stub.
      int px = gnode->parent ? NodeOf(gnode->parent)->screenX - view.scrollX : x - 2;
      if (px < 0) px = 0;
      if (insideX) {
        lines.push_back({x, y, px, y});
        if (named) names.push_back({x + 5, y - 5, node});
      }
      // The node is past the right edge but its branch starts inside or left of the window. With
      // width 100, node at 130 and parent at 60, the line runs from 100 to 60.
      if (x > width && px <= width) lines.push_back({width, y, px, y});
      // A name left of the window may still reach into it.
      if (x < 0 && named) names.push_back({x + 5, y - 5, node});
    }
    // The connector is tested apart from the node's own row, because children may be visible while
    // their parent is above or below the window. Ends at -30 and 50 give a line from 0 to 50.
    if (gnode->children && insideX) {
      const int y1 = node->screenFirstY - view.scrollY;
      const int y2 = MIN(node->screenLastY - view.scrollY, height);
      if (y1 >= 0 && y1 <= height)
        lines.push_back({x, y1, x, y2});
      else if (y1 < 0 && y2 >= 0)
        lines.push_back({x, 0, x, y2});
    }
  }
}

// Fills x and y with window coordinates even when it returns false. Both edges count as inside,
// and only the node's point is tested, not the extent of a mark.
static bool Inside(const Node* node, const TreeViewGeometry& view, int& x, int& y) {
  x = node->screenX - view.scrollX;
  y = node->screenY - view.scrollY;
  return x >= 0 && x <= view.width && y >= 0 && y <= view.height;
}

// The disjunction mark by the first rule that holds for the entry.
static void AddVicarianceMark(Node* node, int x, int y, const TreeViewGeometry& view,
                              std::vector<TreeMark>& marks) {
  const Recons* rec = node->rec;
  if (rec->flags & REC_REMOVED)
    marks.push_back({MARK_REMOVED_VICARIANCE, x, y, 0, node});
  else if (rec->flags & REC_TIME_LAG)
    marks.push_back({MARK_TIME_LAG, x, y, 0, node});
  else if (rec->partialChild)
    marks.push_back({MARK_PARTIAL, x, y, rec->partialChild->screenY - view.scrollY, node});
  else
    marks.push_back({MARK_VICARIANCE, x, y, 0, node});
}

// Without a shown consensus, the common and supported choices fall through to the plain marking of
// every visible vicariance and removal.
static void AddNodeMarks(const Tree* tree, GNode* active, RecMarkChoice choice, gboolean bremer,
                         const TreeViewGeometry& view, std::vector<TreeMark>& marks) {
  const bool consensus = IsConsensusShown(tree);
  int x, y;
  if (choice == MARKS_COMMON && consensus) {
    // The active node may belong to another tree: its partners are still marked here, as the loop
    // keeps just those in this tree. Without a set nothing is marked.
    const AlloSet* set = active ? NodeOf(active)->alloSet : nullptr;
    if (!set) return;
    for (GList* l = set->partners; l; l = l->next) {
      Node* partner = static_cast<Node*>(l->data);
      if (partner->tree == tree && partner->rec && Inside(partner, view, x, y))
        AddVicarianceMark(partner, x, y, view, marks);
    }
    return;
  }
  for (GNode* gnode = tree->root; gnode; gnode = GetNextInSubtree(gnode, tree->root)) {
    Node* node = NodeOf(gnode);
    if (!node->rec || !Inside(node, view, x, y)) continue;
    const guint16 flags = node->rec->flags;
    // Removals get no mark under this choice, nor do vicariances without partners.
    if (choice == MARKS_SUPPORTED && consensus) {
      if ((flags & REC_VICARIANCE) && node->alloSet && node->alloSet->numPartners > 0)
        AddVicarianceMark(node, x, y, view, marks);
    } else if (flags & REC_VICARIANCE) {
      AddVicarianceMark(node, x, y, view, marks);
      // Added after the vicariance mark at the same point, so a labelled node carries two entries.
      if (consensus && node->label && bremer) marks.push_back({MARK_BREMER, x, y, 0, node});
    } else if (flags & REC_REMOVED) {
      marks.push_back({MARK_REMOVAL, x, y, 0, node});
    }
  }
}

// Node marks come first in the list, then the active node, then its sisters. Node marks need
// orRec; the active mark does not.
void GetTreeMarks(const Tree* tree, GNode* active, RecMarkChoice choice, gboolean bremer,
                  const TreeViewGeometry& view, std::vector<TreeMark>& marks) {
  marks.clear();
  if (!tree || !tree->root) return;
  if (tree->orRec) AddNodeMarks(tree, active, choice, bremer, view, marks);
  if (!active || NodeOf(active)->tree != tree) return;
  Node* node = NodeOf(active);
  int x, y;
  if (Inside(node, view, x, y)) marks.push_back({MARK_ACTIVE, x, y, 0, node});
  const Recons* rec = node->rec;
  if (!rec || !(rec->flags & REC_VICARIANCE)) return;
  // Each sister is tested for visibility by itself, so it can be marked while the active node is
  // scrolled out.
  if (rec->left && Inside(rec->left, view, x, y)) marks.push_back({MARK_LEFT_SISTER, x, y, 0, rec->left});
  if (rec->right && Inside(rec->right, view, x, y))
    marks.push_back({MARK_RIGHT_SISTER, x, y, 0, rec->right});
}

// Takes x and y in tree coordinates, as no scroll offset is subtracted from the nodes here.
GNode* SearchNearestPoint(const Tree* tree, int x, int y) {
  g_return_val_if_fail(tree != nullptr, nullptr);
  // Distance is dx plus dy and must be below 7, so 6 is the farthest hit. On a tie the node met
  // first stays.
  int best = 7;
  GNode* found = nullptr;
  GNode* gnode = tree->root;
  while (gnode) {
    const Node* node = NodeOf(gnode);
    const int dx = std::abs(x - node->screenX);
    // Children lie right of their parent: nothing below a node well right of the point is near.
    if (dx > 3 && x < node->screenX) {
      // The node itself is skipped too, so reach is uneven: for x = 100 on the same row, a node at
      // 94 can match but one at 104 cannot.
      gnode = GetNextPastSubtree(gnode, tree->root);
      continue;
    }
    const int d = dx + std::abs(y - node->screenY);
    if (d < best) {
      best = d;
      found = gnode;
      if (d == 0) break;
    }
    gnode = GetNextInSubtree(gnode, tree->root);
  }
  return found;
}
