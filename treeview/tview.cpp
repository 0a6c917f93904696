// The tree view window: construction, menus, painting into the backing
// pixmap and the keys and mouse. The arithmetic is in marks.cpp, the node
// pixels in output/layout.cpp, the save commands in save.cpp.
#include "treeview/tview.h"

#include <gdk/gdkkeysyms.h>

#include <initializer_list>
#include <vector>

#include "analysis/search.h"
#include "commands/treeview.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/dialogs.h"
#include "gui/mainwin.h"
#include "gui/widgets/widgets.h"
#include "map/map.h"
#include "output/layout.h"
#include "treeview/tviewwin.h"

// Turns keys, mouse and menu choices into changes of tWinData, activeTree and activeNode, and then
// redraws through DrawTree. DrawTree(1) computes the node pixels again and DrawTree(0) keeps them;
// both repaint the backing pixmap and invalidate the window, and OnExpose copies the pixmap to the
// screen. A tree comes into view through ShowTree, which resets scroll, size and undo history
// before drawing. StartTreeViewWindow has to run first, because DrawTree does nothing until the
// colour contexts exist.
TreeViewData tWinData;

namespace {

constexpr auto kCtrl = GDK_CONTROL_MASK;
// Joining two enumerators with | gives an int in C++, which does not turn back into the enum
// without the cast.
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr char kTitle[] = "NEF: Tree view window";

// Mouse edits of the reconstruction shown, for undo and redo.
RemovalEdits removalEdits;

// Kept between repaints so that a repaint allocates nothing.
std::vector<TreeLine> paintLines;
std::vector<TreeName> paintNames;
std::vector<TreeMark> paintMarks;
std::vector<GdkSegment> paintSegments;

inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// activeTree is a list link and not the tree itself, which is what lets OnKey step to its next and
// prev.
Tree* ShownTree() { return activeTree ? static_cast<Tree*>(activeTree->data) : nullptr; }

void Sensitive(GtkWidget* widget, gboolean on) { gtk_widget_set_sensitive(widget, on); }

gboolean IsActive(GtkWidget* item) { return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)); }

// The tree view lives as long as the program: closing it only iconifies it.
gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_window_iconify(GTK_WINDOW(window));
  // TRUE stops GTK's default answer to a close request, which would destroy the window.
  return TRUE;
}

// Text layouts are made once per node, in the drawing area's font; a
// terminal's holds its name, an internal node's later its Bremer value.
void MakeLabels(Tree* tree) {
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    Node* node = NodeOf(gnode);
    // A label made earlier is kept with its old text, so code that renames a node has to update
    // the label itself, as OnChangeNodeData does.
    if (node->label) continue;
    // An internal node starts with empty text, which DrawMark fills in when it draws the support
    // value. A terminal without a name gets no label, hence the test in PaintTreeFor.
    if (gnode->children)
      node->label = gtk_widget_create_pango_layout(tWinData.area, "");
    else if (node->name)
      node->label = gtk_widget_create_pango_layout(tWinData.area, node->name);
  }
}

void PutTreeOnScreen(Tree* tree) {
  MakeLabels(tree);
  // The two trailing zeros are results: the two-argument PutTreeOnScreen fills them in, and they
  // are copied back as the extents the scroll limits use.
  TreeLayout layout{tWinData.treeWidth, tWinData.treeHeight, tWinData.labelMargin, tWinData.layout, 0, 0};
  PutTreeOnScreen(tree, layout);
  tWinData.maxTermX = layout.maxTermX;
  tWinData.maxNodeY = layout.maxNodeY;
}

// GDK draws an outline one pixel larger than a fill of the same size: at x = 100 the fill covers
// 98 to 102 and the outline runs from 98 to 103. The outline therefore has to come after the fill.
void Square(GdkGC* fill, int x, int y) {
  gdk_draw_rectangle(tWinData.pixmap, fill, TRUE, x - 2, y - 2, 5, 5);
  gdk_draw_rectangle(tWinData.pixmap, tWinData.gcBlack, FALSE, x - 2, y - 2, 5, 5);
}

void CircleSquare(int x, int y) {
  gdk_draw_rectangle(tWinData.pixmap, tWinData.gcWhite, TRUE, x - 2, y - 2, 5, 5);
  // GDK counts angles in 64ths of a degree, so 360 * 64 is the full circle.
  gdk_draw_arc(tWinData.pixmap, tWinData.gcBlack, FALSE, x - 2, y - 2, 5, 5, 0, 360 * 64);
}

void DrawMark(const Tree* tree, const TreeMark& mark) {
  TreeViewData& t = tWinData;
  const int x = mark.x, y = mark.y;
  switch (mark.kind) {
    case MARK_VICARIANCE:
      gdk_draw_rectangle(t.pixmap, t.gcBlack, TRUE, x - 2, y - 2, 5, 5);
      break;
    case MARK_REMOVED_VICARIANCE:
      Square(t.gcWhite, x, y);
      break;
    case MARK_TIME_LAG:
      Square(t.gcGrey, x, y);
      break;
    case MARK_PARTIAL:
      Square(t.gcWhite, x, y);
      gdk_draw_line(t.pixmap, t.gcBlack, x - 2, y - 2, x + 2, y + 2);
      // The second mark sits at the same x but at the child's height, so one TreeMark yields two
      // drawings.
      CircleSquare(x, mark.partialY);
      break;
    case MARK_REMOVAL:
      CircleSquare(x, y);
      break;
    case MARK_BREMER: {
      gchar* text = NodeSupportText(tree, mark.node);
      // The text is set at each repaint because the support may have changed since the last one.
      // Pango keeps its own copy, so text can be freed before the drawing. The node must already
      // have its label from MakeLabels.
      pango_layout_set_text(static_cast<PangoLayout*>(mark.node->label), text, -1);
      g_free(text);
      gdk_draw_layout(t.pixmap, t.gcBlack, x + 5, y - 5, static_cast<PangoLayout*>(mark.node->label));
      break;
    }
    case MARK_ACTIVE:
      Square(t.gcGreen, x, y);
      break;
    case MARK_LEFT_SISTER:
      Square(t.gcBlue, x, y);
      break;
    case MARK_RIGHT_SISTER:
      Square(t.gcRed, x, y);
      break;
  }
}

// The three choices share one radio group, so testing two of them is enough; the remaining one is
// the fallback.
RecMarkChoice MarkChoice() {
  if (IsActive(tWinData.commonItem)) return MARKS_COMMON;
  if (IsActive(tWinData.supportedItem)) return MARKS_SUPPORTED;
  return MARKS_ALL;
}

}  // namespace

void PaintTree() { PaintTreeFor(activeNode); }

// Paints back to front: white, branches, names, then marks, so that marks cover the line ends. The
// pixmap must exist. A null highlighted node is how SaveTreeViewPicture gets a picture without the
// selection's colours; it calls PaintTree afterwards to bring them back.
void PaintTreeFor(GNode* highlighted) {
  TreeViewData& t = tWinData;
  // Clearing comes before the tree test, so with no tree shown the view turns blank instead of
  // keeping the last picture.
  gdk_draw_rectangle(t.pixmap, t.gcWhite, TRUE, 0, 0, t.width, t.height);
  Tree* tree = ShownTree();
  if (!tree) return;
  GetTreeLines(tree, t, paintLines, paintNames);
  // clear() keeps the vector's capacity, which is what makes the reuse between repaints pay off.
  paintSegments.clear();
  for (const TreeLine& line : paintLines) paintSegments.push_back({line.x1, line.y1, line.x2, line.y2});
  if (!paintSegments.empty())
    gdk_draw_segments(t.pixmap, t.gcBlack, paintSegments.data(), static_cast<gint>(paintSegments.size()));
  // One cairo context for every name: making one per name costs more than the
  // drawing when thousands of names are inside the window.
  if (!paintNames.empty()) {
    cairo_t* cr = gdk_cairo_create(t.pixmap);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const TreeName& name : paintNames)
      if (name.node->label) {
        // The current point becomes the layout's top-left corner, not its baseline.
        cairo_move_to(cr, name.x, name.y);
        pango_cairo_show_layout(cr, static_cast<PangoLayout*>(name.node->label));
      }
    cairo_destroy(cr);
  }
  GetTreeMarks(tree, highlighted, MarkChoice(), IsActive(t.bremerItem), t, paintMarks);
  for (const TreeMark& mark : paintMarks) DrawMark(tree, mark);
}

// Brings the pixmap up to date and asks for it to be shown. Pass 1 when sizes, node order or the
// layout flags changed; 0 is enough for scrolling, highlights and marks, which leave the stored
// node pixels as they are.
void DrawTree(guint16 relayout) {
  TreeViewData& t = tWinData;
  // Sizes arrive before the window has its colours.
  if (!t.gcWhite || !t.area->window || t.width <= 0 || t.height <= 0) return;
  // Depth -1 takes the depth of the window, so OnExpose can copy between the two.
  if (!t.pixmap) t.pixmap = gdk_pixmap_new(t.area->window, t.width, t.height, -1);
  Tree* tree = ShownTree();
  // The layout has to come before painting, since GetTreeLines and GetTreeMarks work from the
  // stored positions.
  if (tree && relayout == 1) PutTreeOnScreen(tree);
  PaintTree();
  GdkRectangle all{0, 0, t.width, t.height};
  // This only queues the area; the copy to the screen happens when GTK delivers the expose event.
  gdk_window_invalidate_rect(t.area->window, &all, TRUE);
}

namespace {

// Window keeps the tree's stored size and sets the Format and Reconstruction menus; Key fits the
// tree to the window and leaves those menus alone.
enum class ShownBy { Window, Key };

// The link must not be null, as the tree is read straight away; OnChangeTree deals with the case
// of no tree.
void ShowTree(GList* link, ShownBy by) {
  TreeViewData& t = tWinData;
  // The recorded edits belong to the tree shown until now, so undo must not reach them from the
  // new one.
  ClearRemovalEdits(removalEdits);
  activeTree = link;
  Tree* tree = ShownTree();
  if (HasChronoAge(tree)) {
    Sensitive(t.chronoItem, TRUE);
  } else {
    Sensitive(t.chronoItem, FALSE);
    // The chrono layout needs ages, so a tree without them falls back to ragged terms pulled to
    // the root. Activating the items runs OnAlign, which may draw already; the DrawTree(1) below
    // lays the tree out again with its proper size.
    if (t.layout & LAYOUT_CHRONO) {
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(t.raggedItem), TRUE);
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(t.toRootItem), TRUE);
      t.layout = LAYOUT_RAGGED | LAYOUT_TO_ROOT;
    }
  }
  gtk_window_set_title(GTK_WINDOW(treeViewWindow), tree->name ? tree->name : kTitle);
  // Zero means the tree has no size yet, and it takes the window's.
  if (tree->viewWidth == 0) tree->viewWidth = t.width;
  if (tree->viewHeight == 0) tree->viewHeight = t.height;
  // A tree shown by a key fits the window; its stored size is kept for later.
  t.treeWidth = by == ShownBy::Key ? t.width : tree->viewWidth;
  t.treeHeight = by == ShownBy::Key ? t.height : tree->viewHeight;
  t.scrollX = t.scrollY = 0;
  t.labelMargin = 50;
  if (by == ShownBy::Window) {
    Sensitive(t.formatMenu, TRUE);
    Sensitive(t.recMenu, tree->consensus != nullptr);
  }
  DrawTree(1);
}

gboolean OnExpose(GtkWidget* widget, GdkEventExpose* event, gpointer) {
  if (!tWinData.pixmap) return FALSE;
  // Pixmap and window share coordinates, so the exposed rectangle serves as both source and
  // target.
  gdk_draw_drawable(widget->window, widget->style->fg_gc[GTK_WIDGET_STATE(widget)], tWinData.pixmap,
                    event->area.x, event->area.y, event->area.x, event->area.y, event->area.width,
                    event->area.height);
  return FALSE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer) {
  TreeViewData& t = tWinData;
  t.width = widget->allocation.width;
  t.height = widget->allocation.height;
  // With a tree shown, resizing the window leaves the tree's own size alone; Fit tree to window is
  // the command that changes it.
  if (!activeTree) {
    t.treeWidth = t.width;
    t.treeHeight = t.height;
  }
  if (t.pixmap) g_object_unref(t.pixmap);
  // Cleared so that no freed pixmap stays behind when the widget has no window yet; DrawTree makes
  // one later if needed.
  t.pixmap = nullptr;
  if (widget->window) t.pixmap = gdk_pixmap_new(widget->window, t.width, t.height, -1);
  DrawTree(0);
  return TRUE;
}

// The active node moved inside the shown tree: map, tree view, navigators.
void NodeChanged() {
  // Moving the highlight or editing a removal shifts no node, so the layout is kept.
  DrawTree(0);
  ChangeGeo();
  OnChangeRec();
}

// A tree chosen here: its root becomes the active node unless the node is
// already in it, so the map, the highlight and Ctrl+Space stay on the tree shown.
void TreeChosenByKey(GList* link) {
  Tree* tree = static_cast<Tree*>(link->data);
  // Must be settled before ShowTree, whose repaint highlights activeNode.
  if (!activeNode || NodeOf(activeNode)->tree != tree) activeNode = tree->root;
  ChangeGeo();
  ShowTree(link, ShownBy::Key);
  OnChangeRec();
}

// On FALSE key is left unset, so the caller has to test the result before reading it.
gboolean TreeKeyOf(guint keyval, TreeKey& key) {
  switch (keyval) {
    case GDK_KEY_space: case GDK_KEY_KP_Space: case GDK_KEY_Return: case GDK_KEY_KP_Enter:
      key = TREE_KEY_NEXT; return TRUE;
    case GDK_KEY_BackSpace: key = TREE_KEY_BACK; return TRUE;
    case GDK_KEY_plus: case GDK_KEY_KP_Add: key = TREE_KEY_PLUS; return TRUE;
    case GDK_KEY_minus: case GDK_KEY_KP_Subtract: key = TREE_KEY_MINUS; return TRUE;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: key = TREE_KEY_HOME; return TRUE;
    case GDK_KEY_End: case GDK_KEY_KP_End: key = TREE_KEY_END; return TRUE;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: key = TREE_KEY_LEFT; return TRUE;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: key = TREE_KEY_RIGHT; return TRUE;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: key = TREE_KEY_UP; return TRUE;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: key = TREE_KEY_DOWN; return TRUE;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: key = TREE_KEY_PAGE_UP; return TRUE;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: key = TREE_KEY_PAGE_DOWN; return TRUE;
    default: return FALSE;
  }
}

// Undo and redo of the mouse edits, under the same conditions as the edits.
void StepEdits(gboolean redo) {
  Tree* tree = ShownTree();
  if (!tree || !tree->actRec || tWinData.recEdition != 1) return;
  // A FALSE result skips the refresh of the map and navigators as well as the repaint.
  if (!(redo ? RedoRemovalEdit(removalEdits) : UndoRemovalEdit(removalEdits))) return;
  NodeChanged();
}

// The active node when it is in the tree shown, else the tree's root.
GNode* NodeInShownTree(const Tree* tree) {
  return activeNode && NodeOf(activeNode)->tree == tree ? activeNode : tree->root;
}

// Never marked handled, so the menus' accelerators still see every key.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
  TreeViewData& t = tWinData;
  Tree* tree = ShownTree();
  if (!tree) return FALSE;
  const gboolean ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  const gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  // Both letters are tested because Shift or Caps Lock changes the key value; Shift itself then
  // picks redo over undo.
  if (ctrl && (event->keyval == GDK_KEY_z || event->keyval == GDK_KEY_Z)) {
    StepEdits(shift);
    return FALSE;
  }
  TreeKey key;
  if (!TreeKeyOf(event->keyval, key)) return FALSE;
  // Scroll and zoom are already applied to t when this returns; the cases below only do what the
  // window still owes.
  switch (ApplyTreeKey(t, key, ctrl, shift)) {
    case KEY_DOES_NOTHING:
      break;
    case KEY_NEXT_TREE:
      if (activeTree->next) TreeChosenByKey(activeTree->next);
      break;
    case KEY_PREVIOUS_TREE:
      if (activeTree->prev) TreeChosenByKey(activeTree->prev);
      break;
    case KEY_FIRST_TREE:
      // Without this test, asking for the first tree while it is shown would go through ShowTree
      // and lose its scroll position and undo history.
      if (activeTree != trees) TreeChosenByKey(trees);
      break;
    case KEY_LAST_TREE:
      if (activeTree != lastTree) TreeChosenByKey(lastTree);
      break;
    case KEY_NEXT_NODE:
      // With no active node in this tree the step starts from the root, so the first press lands
      // on the node after it.
      activeNode = GetNextNode(NodeInShownTree(tree));
      NodeChanged();
      break;
    case KEY_PREVIOUS_NODE:
      activeNode = GetPrevNode(NodeInShownTree(tree));
      NodeChanged();
      break;
    case KEY_SCROLLED:
      DrawTree(0);
      break;
    case KEY_RESIZED:
      // A zoom is stored in the tree, so it comes back when the tree is next shown by way of the
      // window.
      tree->viewWidth = t.treeWidth;
      tree->viewHeight = t.treeHeight;
      DrawTree(1);
      break;
  }
  return FALSE;
}

gboolean OnMouseWheel(GtkWidget*, GdkEventScroll* event, gpointer) {
  if (!activeTree) return FALSE;
  if (event->direction == GDK_SCROLL_UP)
    tWinData.scrollY -= 5;
  else if (event->direction == GDK_SCROLL_DOWN)
    tWinData.scrollY += 5;
  else
    return TRUE;
  // The wheel moves the scroll by 5 pixels unchecked; clamping here keeps the tree reachable at
  // both ends.
  ClampScroll(tWinData);
  DrawTree(0);
  return TRUE;
}

// Drags the tree with the left button. Position (0, 0) stands for no drag under way, so the first
// movement with the button down just records where the pointer is, and the scrolling starts with
// the second.
gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
  TreeViewData& t = tWinData;
  if (!activeTree) return FALSE;
  if (!(event->state & GDK_BUTTON1_MASK)) {
    t.lastX = t.lastY = 0;
    return TRUE;
  }
  if (t.lastX != 0 || t.lastY != 0) {
    // Subtracting makes the tree follow the pointer: from x = 100 to 110, scrollX drops from 40 to
    // 30 and a node at tree x 90 moves from window x 50 to 60.
    t.scrollX -= static_cast<int>(event->x - t.lastX);
    t.scrollY -= static_cast<int>(event->y - t.lastY);
    ClampDragScroll(t);
    DrawTree(0);
  }
  t.lastX = static_cast<int>(event->x);
  t.lastY = static_cast<int>(event->y);
  return TRUE;
}

void AskNodeFill(GNode* gnode) {
  // The value is capped before it is shown: a stored fill of 7 with actualFill 4 appears as 4, and
  // TakeNodeFill is given that same 4 next to the typed text.
  const int shown = MIN(NodeOf(gnode)->fill, actualFill);
  EntryDialogData* dialog = CounterEntryDialog(GTK_WIDGET(treeViewWindow), shown, "Set fill", "New fill value");
  if (gtk_dialog_run(GTK_DIALOG(dialog->dialog)) == GTK_RESPONSE_ACCEPT)
    TakeNodeFill(gnode, gtk_entry_get_text(GTK_ENTRY(dialog->entry)), shown);
  // The entry belongs to the dialog, so its text has to be used before this call.
  DestroyEntryDialog(dialog);
}

void OnChangeNodeData(GNode* gnode) {
  TreeViewData& t = tWinData;
  const gboolean editable = !GetGridState();
  NodeDataDialogData* dialog = NodeDataDialog(gnode, editable);
  guint16 relayout = 0;
  // A dialog opened while editing is off can still be accepted, but its contents are then ignored.
  if (gtk_dialog_run(GTK_DIALOG(dialog->dialog)) == GTK_RESPONSE_ACCEPT && editable) {
    const int changed = TakeNodeData(gnode, gtk_entry_get_text(GTK_ENTRY(dialog->nameEntry)),
                                     gtk_entry_get_text(GTK_ENTRY(dialog->ageEntry)));
    Node* node = NodeOf(gnode);
    if (gnode == activeNode) OnChangeRec();
    // MakeLabels skips nodes that have a label, so a new name would not show without this update.
    if (node->label)
      pango_layout_set_text(static_cast<PangoLayout*>(node->label), node->name, -1);
    else if (!gnode->children)
      node->label = gtk_widget_create_pango_layout(t.area, node->name);
    if (changed & NODE_DATA_AGED) {
      Sensitive(t.chronoItem, TRUE);
      // Ages affect positions in the chrono layout, so the other layouts get by with a plain
      // repaint.
      if (t.layout & LAYOUT_CHRONO) relayout = 1;
    }
  }
  DestroyNodeDataDialog(dialog);
  DrawTree(relayout);
}

gboolean OnMouseButton(GtkWidget*, GdkEventButton* event, gpointer) {
  Tree* tree = ShownTree();
  // GDK reports a double click as extra events of other types; taking plain presses alone keeps it
  // from running an action for those too.
  if (!tree || event->type != GDK_BUTTON_PRESS) return FALSE;
  const gboolean ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  const gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  // Node positions are in tree pixels, so the scroll is added: window x 30 with scrollX 100 looks
  // near tree x 130.
  GNode* gnode = SearchNearestPoint(tree, static_cast<int>(event->x + tWinData.scrollX),
                                    static_cast<int>(event->y + tWinData.scrollY));
  if (event->button == 1 && !ctrl && !shift) {
    // Clicking the node that is already active does nothing, which spares the repaint and the map
    // update.
    if (gnode && gnode != activeNode) {
      activeNode = gnode;
      NodeChanged();
    }
  } else if (event->button == 3 && ctrl && !shift) {
    // The same conditions guard StepEdits, so edits can be undone exactly when they could be made.
    if (tree->actRec && gnode && tWinData.recEdition == 1) {
      EditNodeRemoval(removalEdits, gnode);
      NodeChanged();
    }
  } else if (event->button == 3 && shift && !ctrl) {
    if (gnode) AskNodeFill(gnode);
  } else if (event->button == 3 && !shift && !ctrl) {
    if (gnode) OnChangeNodeData(gnode);
  }
  return FALSE;
}

// Radio items hear both the item leaving and the item joining: only the
// joining one acts.
void OnAlign(GtkCheckMenuItem* item, gpointer data) {
  // The word in data says which item was chosen. The pull items reach the end without touching
  // sensitivity, while the three term layouts first decide which pull items make sense.
  TreeViewData& t = tWinData;
  if (!gtk_check_menu_item_get_active(item)) return;
  const gchar* word = static_cast<const gchar*>(data);
  if (g_str_equal(word, "ragged")) {
    // Held at the ragged value, the pull item's own handler changes nothing.
    const guint16 before = t.layout;
    t.layout = LAYOUT_RAGGED | LAYOUT_TO_ROOT;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(t.toRootItem), TRUE);
    // The real layout has to be back before NextTreeLayout reads it below, or the change to ragged
    // would look like no change and go undrawn.
    t.layout = before;
    Sensitive(t.toRootItem, TRUE);
    Sensitive(t.toTermItem, FALSE);
  } else if (g_str_equal(word, "align")) {
    Sensitive(t.toRootItem, TRUE);
    Sensitive(t.toTermItem, TRUE);
  } else if (g_str_equal(word, "chrono")) {
    Sensitive(t.toRootItem, FALSE);
    Sensitive(t.toTermItem, FALSE);
  }
  const guint16 next = NextTreeLayout(t.layout, word);
  // Choosing the layout already in force ends here without a redraw.
  if (next == t.layout) return;
  t.layout = next;
  DrawTree(1);
}

void OnSort(GtkMenuItem*, gpointer data) {
  // BuildMenus packs the sort code, 1 to 4, into the pointer itself; data points to nothing.
  SortNodes(GPOINTER_TO_INT(data));
  DrawTree(1);
}

// Gives the tree a new size and stores it in the tree too, so it is kept when the tree is shown
// again through the window. The scroll goes back to the corner, since the old offset belonged to
// the old size.
void Fit(int width, int height) {
  TreeViewData& t = tWinData;
  Tree* tree = ShownTree();
  if (!tree) return;
  t.treeWidth = width;
  t.treeHeight = height;
  t.scrollX = t.scrollY = 0;
  t.labelMargin = 50;
  tree->viewWidth = width;
  tree->viewHeight = height;
  DrawTree(1);
}

void OnFitWindow(GtkMenuItem*, gpointer) { Fit(tWinData.width, tWinData.height); }

void OnFitTerms(GtkMenuItem*, gpointer) {
  Tree* tree = ShownTree();
  if (!tree || !tree->root) return;
  const Node* root = NodeOf(tree->root);
  // The size follows the tree's shape: a root of height 5 with 12 terminals gives 40 * 5 + 10 =
  // 210 by 20 * 11 + 10 = 230 pixels.
  Fit(40 * root->height + 10, 20 * (root->numTerms - 1) + 10);
}

void OnMenuOptions(GtkMenuItem* item, gpointer) {
  // Switching radio items calls this for both items, and only the newly active one goes on. The
  // Bremer item is a check item, so it passes both when set and when cleared.
  if (GTK_IS_RADIO_MENU_ITEM(item) && !gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) return;
  Tree* tree = ShownTree();
  if (tree && tree->orRec) DrawTree(1);
}

void OnTreeName(GtkMenuItem*, gpointer) {
  Tree* tree = ShownTree();
  if (!tree) return;
  EntryDialogData* dialog =
      TextEntryDialog(GTK_WIDGET(treeViewWindow), tree->name ? tree->name : "", "Set tree name", "Tree");
  gboolean renamed = FALSE;
  if (gtk_dialog_run(GTK_DIALOG(dialog->dialog)) == GTK_RESPONSE_ACCEPT)
    renamed = TakeTreeName(tree, gtk_entry_get_text(GTK_ENTRY(dialog->entry)));
  DestroyEntryDialog(dialog);
  // Cancelling leaves renamed FALSE, so the title and the navigator are left as they are.
  if (!renamed) return;
  gtk_window_set_title(GTK_WINDOW(treeViewWindow), tree->name);
  // The tree navigator shows the name too.
  OnChangeRec();
}

GtkWidget* LayoutRadio(GtkWidget* menu, const gchar* label, guint key, const char* word, GtkWidget* previous,
                       GtkAccelGroup* accel) {
  // GTK gives a radio group a new list head as items join, so the group is read from a member each
  // time instead of being kept. A null previous starts a new group.
  GSList* group = previous ? gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(previous)) : nullptr;
  // GTK keeps the pointer and not a copy, so word must outlive the menu; the callers pass string
  // literals.
  return CreateMenuItemRadio(menu, label, accel, key, kCtrl, G_CALLBACK(OnAlign),
                             const_cast<char*>(word), group);
}

void BuildMenus(GtkWidget* bar, GtkAccelGroup* accel) {
  TreeViewData& t = tWinData;
  GtkWidget* menu = gtk_menu_new();
  CreateMenuItem(menu, "Tree _name...", accel, GDK_KEY_i, kCtrl, G_CALLBACK(OnTreeName), nullptr);
  CreateMenuSeparator(menu);
  // Shift matters here: Ctrl+T and Ctrl+G alone belong to Fit tree to terms and Default sorting
  // below.
  CreateMenuItem(menu, "Save _tree...", accel, GDK_KEY_t, kCtrlShift, G_CALLBACK(OnMenuSaveTree), nullptr);
  CreateMenuItem(menu, "Save tree _graphic...", accel, GDK_KEY_g, kCtrlShift, G_CALLBACK(OnMenuSaveTreeGraphic),
                 nullptr);
  t.fileMenu = AddMenuToBar(menu, "_File", bar);

  menu = gtk_menu_new();
  GtkWidget* align = LayoutRadio(menu, "_Aligned terms", GDK_KEY_a, "align", nullptr, accel);
  // Ragged and chrono both join the group of align, while the pull items further down form a
  // second group, so one of each can be chosen together.
  t.raggedItem = LayoutRadio(menu, "_Ragged terms", GDK_KEY_r, "ragged", align, accel);
  t.chronoItem = LayoutRadio(menu, "_Chrono tree", GDK_KEY_c, "chrono", align, accel);
  CreateMenuSeparator(menu);
  t.toTermItem = LayoutRadio(menu, "Pull nodes to t_erms", GDK_KEY_e, "toTerm", nullptr, accel);
  t.toRootItem = LayoutRadio(menu, "Pull nodes to r_oot", GDK_KEY_o, "toRoot", t.toTermItem, accel);
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "Sort _up", accel, GDK_KEY_u, kCtrl, G_CALLBACK(OnSort), GINT_TO_POINTER(1));
  CreateMenuItem(menu, "Sort _down", accel, GDK_KEY_d, kCtrl, G_CALLBACK(OnSort), GINT_TO_POINTER(2));
  CreateMenuItem(menu, "_Mixed sorting", accel, GDK_KEY_m, kCtrl, G_CALLBACK(OnSort), GINT_TO_POINTER(3));
  CreateMenuItem(menu, "_Default sorting", accel, GDK_KEY_g, kCtrl, G_CALLBACK(OnSort), GINT_TO_POINTER(4));
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "Fit tree to _window", accel, GDK_KEY_f, kCtrl, G_CALLBACK(OnFitWindow), nullptr);
  CreateMenuItem(menu, "Fit tree to _terms", accel, GDK_KEY_t, kCtrl, G_CALLBACK(OnFitTerms), nullptr);
  t.formatMenu = AddMenuToBar(menu, "Forma_t", bar);

  menu = gtk_menu_new();
  GtkWidget* all = CreateMenuItemRadio(menu, "_All reconstruction", accel, GDK_KEY_l, kCtrl,
                                       G_CALLBACK(OnMenuOptions), nullptr, nullptr);
  GSList* group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(all));
  t.supportedItem = CreateMenuItemRadio(menu, "_Supported reconstructions (on consensus)", accel, GDK_KEY_s,
                                        kCtrl, G_CALLBACK(OnMenuOptions), nullptr, group);
  group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(all));
  t.commonItem = CreateMenuItemRadio(menu, "_Common reconstructions (on consensus)", accel, GDK_KEY_n, kCtrl,
                                     G_CALLBACK(OnMenuOptions), nullptr, group);
  CreateMenuSeparator(menu);
  t.bremerItem = CreateMenuItemCheck(menu, "_Bremer's support", accel, GDK_KEY_b, kCtrl,
                                     G_CALLBACK(OnMenuOptions), nullptr);
  t.recMenu = AddMenuToBar(menu, "_Reconstruction", bar);
  AddWindowMenu(bar, accel, &treeViewWindow);

  // With no tree there is nothing to save or lay out; ShowTree and OpenNewTree switch the menus
  // on.
  for (GtkWidget* item : {t.fileMenu, t.formatMenu, t.recMenu}) Sensitive(item, FALSE);
}

// A copy of the style's black context in another colour.
GdkGC* ColourGC(GtkWidget* area, guint16 red, guint16 green, guint16 blue) {
  // A context needs a realized window, so the area must have been shown by now.
  GdkGC* gc = gdk_gc_new(area->window);
  gdk_gc_copy(gc, area->style->black_gc);
  // Channels run from 0 to 0xFFFF. The leading 0 is the pixel value, which the call below works
  // out from the channels.
  GdkColor colour{0, red, green, blue};
  gdk_gc_set_rgb_fg_color(gc, &colour);
  return gc;
}

}  // namespace

void StartTreeViewWindow() {
  TreeViewData& t = tWinData;
  GtkWidget* treeBox = gtk_vbox_new(FALSE, 0);
  GtkWidget* window = CreateWindow(kTitle, 250, 0, 400, 600, OnDelete, treeBox);
  treeViewWindow = window;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  // The window holds its own reference, so accel stays valid for BuildMenus below.
  g_object_unref(accel);

  t.layout = LAYOUT_START;
  t.recEdition = 0;
  // Set before the signals are connected, because OnConfigure and OnExpose test this pointer.
  t.pixmap = nullptr;
  t.labelMargin = 50;
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(treeBox), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  BuildMenus(bar, accel);

  t.area = gtk_drawing_area_new();
  // A drawing area gets no pointer or wheel events unless they are asked for, and this has to be
  // done before it is realized.
  gtk_widget_add_events(t.area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK);
  gtk_box_pack_start(GTK_BOX(treeBox), t.area, TRUE, TRUE, 0);
  g_signal_connect(t.area, "expose_event", G_CALLBACK(OnExpose), nullptr);
  g_signal_connect(t.area, "configure_event", G_CALLBACK(OnConfigure), nullptr);
  g_signal_connect(t.area, "motion_notify_event", G_CALLBACK(OnMotion), nullptr);
  g_signal_connect(t.area, "button_press_event", G_CALLBACK(OnMouseButton), nullptr);
  g_signal_connect(t.area, "scroll_event", G_CALLBACK(OnMouseWheel), nullptr);
  // Keys are taken at the window because the drawing area does not accept the focus by default.
  g_signal_connect(window, "key_press_event", G_CALLBACK(OnKey), nullptr);
  gtk_widget_show(t.area);
  // Showing the window realizes the area, which gives it the GDK window and style colours that the
  // contexts below are made from.
  gtk_widget_show(window);

  GtkWidget* area = t.area;
  t.gcBlack = gdk_gc_new(area->window);
  gdk_gc_copy(t.gcBlack, area->style->black_gc);
  t.gcWhite = gdk_gc_new(area->window);
  gdk_gc_copy(t.gcWhite, area->style->white_gc);
  t.gcGreen = ColourGC(area, 0, 0xFFFF, 0);
  t.gcGrey = ColourGC(area, 0x6000, 0x6000, 0x6000);
  t.gcBlue = ColourGC(area, 0, 0, 0xFFFF);
  t.gcRed = ColourGC(area, 0xFFFF, 0, 0);
  // A size event that came while the contexts were being set up may have drawn nothing, so the
  // view is painted once here.
  DrawTree(0);
}

void OnChangeTree(GList* tree) {
  TreeViewData& t = tWinData;
  // A null link means that no tree is left to show: the undo history goes, the title is reset and
  // the menus are switched off.
  if (tree) {
    ShowTree(tree, ShownBy::Window);
    return;
  }
  ClearRemovalEdits(removalEdits);
  activeTree = nullptr;
  gtk_window_set_title(GTK_WINDOW(treeViewWindow), kTitle);
  for (GtkWidget* item : {t.fileMenu, t.formatMenu, t.recMenu}) Sensitive(item, FALSE);
  // With activeTree null no layout takes place; the call just paints the view white.
  DrawTree(1);
}

void OnUpdateTree() {
  Tree* tree = ShownTree();
  if (!tree) return;
  // The reconstruction shown may be another one now, or gone.
  ClearRemovalEdits(removalEdits);
  Sensitive(tWinData.recMenu, tree->consensus != nullptr);
  // The nodes stay where they were and their marks may differ, so a repaint without layout is
  // enough.
  DrawTree(0);
}

void OpenNewTree() {
  // Acts just once for a first tree: if one is shown already, or the list is empty, nothing
  // changes.
  if (activeTree || !trees) return;
  // Set before ShowTree so that its first repaint has a node to highlight; a node chosen earlier
  // is kept.
  if (!activeNode) activeNode = static_cast<Tree*>(trees->data)->root;
  ShowTree(trees, ShownBy::Window);
  Sensitive(tWinData.fileMenu, TRUE);
}

// A state other than 1 counts as off. OnMouseButton and StepEdits read this value before they
// touch removals.
void SetRecEdition(int state) { tWinData.recEdition = state == 1 ? 1 : 0; }
