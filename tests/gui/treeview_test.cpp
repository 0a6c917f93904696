// The tree view on a real X server: keys, wheel and drag against its tables,
// clicks that select and edit, the Format and Reconstruction menus, its
// saving, and a picture of a consensus with Bremer values.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "analysis/search.h"
#include "commands/barriers.h"
#include "commands/search.h"
#include "core/barrier.h"
#include "core/biogeo.h"
#include "gui/gui_support.h"
#include "gui/mainwin_state.h"
#include "map/mapwin.h"
#include "support/file_limit.h"
#include "treeview/tviewwin.h"

namespace {

// The tests count on what this file holds: trees titled first, second and third in that order, no
// age on the first, and in it a root labelled "root one", beta three pre-order steps after the
// root and gamma last.
const std::string kThreeTrees = std::string(NEF_TEST_DATA) + "/gui/three-trees.xml";
// Used where a test needs a tree with an age, since the chrono layout is greyed without one.
const std::string kAnolis = std::string(NEF_SOURCE_DIR) + "/examples/anolis.xml";

inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }
// activeTree is a list link whose data is the Tree. The result is null while no tree is open, so
// tests that dereference it must call Open first.
Tree* Shown() { return activeTree ? static_cast<Tree*>(activeTree->data) : nullptr; }
std::string Title() { return gtk_window_get_title(GTK_WINDOW(treeViewWindow)); }
std::string Entry(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// Depth-first search that returns the first match. Menu items are tested before containers because
// a GtkMenuItem is itself a container, and its submenu is not among its children.
GtkWidget* FindInMenus(GtkWidget* widget, const char* label) {
  if (GTK_IS_MENU_ITEM(widget)) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    // gtk_label_get_label gives the raw text with its mnemonic underscore, so callers must pass
    // "_Ragged terms" and not "Ragged terms".
    if (child && GTK_IS_LABEL(child) && g_strcmp0(gtk_label_get_label(GTK_LABEL(child)), label) == 0)
      return widget;
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) return FindInMenus(submenu, label);
    return nullptr;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = FindInMenus(GTK_WIDGET(l->data), label);
  // The list is a fresh copy owned by the caller, while the widgets in it still belong to their
  // container.
  g_list_free(children);
  return found;
}

// The tree view's menu item with that mnemonic label.
GtkWidget* TreeItem(const char* label) {
  GtkWidget* item = FindInMenus(GTK_WIDGET(treeViewWindow), label);
  // ASSERT_NE works only in functions that return void, so a missing item is reported here with
  // EXPECT_NE and the label that was sought.
  EXPECT_NE(item, nullptr) << label;
  return item;
}

void Choose(const char* label) {
  // Activating a plain or radio item chooses it, but activating a check item flips it. The Bremer
  // item is therefore set by state elsewhere and not through this helper.
  gtk_menu_item_activate(GTK_MENU_ITEM(TreeItem(label)));
  DrainEvents();
}

void ActivateMain(const char* label) {
  GtkWidget* item = FindMenuItem(label);
  // A failed ASSERT_NE leaves only this helper and the calling test runs on, which is why Open and
  // CreateGrid assert the resulting state themselves.
  ASSERT_NE(item, nullptr) << label;
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  DrainEvents();
}

void SendKey(guint keyval, guint state = 0) {
  GtkWidget* window = GTK_WIDGET(treeViewWindow);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference on the event's window, so the event must hold one of its own.
  // Without g_object_ref the view's window would lose a reference with each key sent.
  event->key.window = GDK_WINDOW(g_object_ref(window->window));
  event->key.keyval = keyval;
  event->key.state = state;
  // The event goes straight to the widget and not through the X server, so the result does not
  // depend on which window has the keyboard focus.
  gtk_widget_event(window, event);
  gdk_event_free(event);
  DrainEvents();
}

void SendPointer(GdkEventType type, double x, double y, guint state, guint button = 0) {
  // For GDK_SCROLL events the callers pass the scroll direction in button, as with
  // GDK_SCROLL_DOWN.
  SendPointerTo(tWinData.area, type, x, y, state, button);
}

// A click on a node where the window shows it.
void ClickNode(GNode* gnode, guint button, guint state = 0) {
  const Node* node = NodeOf(gnode);
  // screenX and screenY are positions in the laid-out tree. Taking off the scroll gives window
  // coordinates: a node at 60 with scrollX 10 is clicked at 50.
  SendPointer(GDK_BUTTON_PRESS, node->screenX - tWinData.scrollX, node->screenY - tWinData.scrollY, state, button);
}

// The backing pixmap as the view last painted it.
class Snapshot : public PixmapShot {
 public:
  Snapshot() {
    // Redraws still waiting in the main loop must reach the pixmap first, or the shot would show
    // the state before the last action.
    DrainEvents();
    Take(tWinData.pixmap, tWinData.area, tWinData.width, tWinData.height);
  }
  // The colour at a node's place in the window.
  Rgb AtNode(GNode* gnode) const {
    return At(NodeOf(gnode)->screenX - tWinData.scrollX, NodeOf(gnode)->screenY - tWinData.scrollY);
  }
  // Pixels that are not white in a rectangle.
  int Inked(int x, int y, int width, int height) const {
    // The rectangle is cut to the window, so callers may pass one that sticks out: x = -3 with
    // width 10 counts columns 0 to 6.
    int count = 0;
    for (int j = MAX(y, 0); j < MIN(y + height, tWinData.height); j++)
      for (int i = MAX(x, 0); i < MIN(x + width, tWinData.width); i++) count += !(At(i, j) == kWhite);
    return count;
  }
};

// Fixture for tests that share one running program: the view, the open trees and the menu settings
// are globals that outlive a test, so TearDown has to undo whatever a test may have changed.
class TreeViewWindow : public ::testing::Test {
 protected:
  void Open(const std::string& path) {
    // The answer is set up before the item is activated, because the chooser comes up in the
    // course of that activation.
    AnswerChooser(path);
    ActivateMain("_Open...");
    ASSERT_NE(Shown(), nullptr);
    SettleWindows();
  }
  void CreateGrid() {
    // Needs an open tree, as Shown() is dereferenced below. The yes is set up first for the
    // question that the command asks.
    AnswerQuestion(GTK_RESPONSE_YES);
    ActivateMain("_Create grid");
    ASSERT_NE(Shown()->orRec, nullptr);
    SettleWindows();
  }
  // Leaves the view and the main window as start-up left them.
  void TearDown() override {
    SettleWindows();
    // The button comes up and the pointer moves on: no drag goes on into the next test.
    SendPointer(GDK_MOTION_NOTIFY, 0, 0, 0);
    // A test may end with editing switched on, and the next one must not start in that mode.
    SetRecEdition(0);
    // A test may already have closed its tree, and then there is no question to answer.
    if (trees) {
      AnswerQuestion(GTK_RESPONSE_YES);
      ActivateMain("_Close");
    }
    // The aligned layout comes first because "Pull nodes to terms" is greyed while the ragged
    // layout is on.
    Choose("_Aligned terms");
    Choose("Pull nodes to t_erms");
    Choose("_All reconstruction");
    // Set by state and not by activation: activating a check item that is already off would turn
    // it on.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(tWinData.bremerItem), FALSE);
    SetChecked(mainData.orRadio, TRUE);
    DrainEvents();
  }
};

TEST_F(TreeViewWindow, OpeningShowsTheFirstTreeAndClosingBlanksTheView) {
  // Holds only while no tree is open, so it also relies on the test before this one having closed
  // its trees.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(tWinData.fileMenu));
  Open(kThreeTrees);
  EXPECT_EQ(Title(), "first");
  EXPECT_EQ(activeNode, Shown()->root);
  for (GtkWidget* menu : {tWinData.fileMenu, tWinData.formatMenu}) EXPECT_TRUE(GTK_WIDGET_SENSITIVE(menu));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(tWinData.recMenu)) << "no consensus yet";
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(tWinData.chronoItem)) << "the tree has no age";
  // The tree fills the window: its size is stored, its terminals are drawn.
  EXPECT_EQ(Shown()->viewWidth, tWinData.width);
  EXPECT_EQ(tWinData.treeHeight, tWinData.height);
  Snapshot shown;
  // The root is the active node after opening, and the active node is painted green.
  EXPECT_EQ(shown.AtNode(Shown()->root), kGreen);
  EXPECT_GT(shown.Inked(0, 0, tWinData.width, tWinData.height), 100);

  AnswerQuestion(GTK_RESPONSE_YES);
  ActivateMain("_Close");
  EXPECT_EQ(Title(), "NEF: Tree view window");
  for (GtkWidget* menu : {tWinData.fileMenu, tWinData.formatMenu, tWinData.recMenu})
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(menu));
  Snapshot blank;
  EXPECT_EQ(blank.Inked(0, 0, tWinData.width, tWinData.height), 0);
}

TEST_F(TreeViewWindow, KeysWheelAndDragScrollAndZoomAsTheirTablesSay) {
  Open(kThreeTrees);
  // A reference, so each t.scrollX below reads the current value after the key or pointer event
  // before it.
  TreeViewData& t = tWinData;
  const int width = t.treeWidth, height = t.treeHeight;
  // An assertion that ends the test, since with another zoom step the sums below would all be off.
  ASSERT_LT(width, 500) << "steps below assume a zoom step of 5";
  SendKey(GDK_KEY_Right);
  SendKey(GDK_KEY_KP_Down);
  EXPECT_EQ(t.scrollX, 5);
  EXPECT_EQ(t.scrollY, 5);
  SendPointer(GDK_SCROLL, 0, 0, 0, GDK_SCROLL_DOWN);
  EXPECT_EQ(t.scrollY, 10);
  SendPointer(GDK_SCROLL, 0, 0, 0, GDK_SCROLL_UP);
  EXPECT_EQ(t.scrollY, 5);
  SendKey(GDK_KEY_Home);
  EXPECT_EQ(t.scrollX, 0);
  EXPECT_EQ(t.scrollY, 0);
  // Page Up goes as far as clamping lets a 10-pixel strip stay.
  SendKey(GDK_KEY_Page_Up);
  // With a window 400 pixels high scrollY becomes -390, so the tree's top edge is drawn at 390 and
  // its first 10 pixels stay in sight.
  EXPECT_EQ(t.scrollY, 10 - t.height);
  SendKey(GDK_KEY_End);
  // What lies at maxTermX is then drawn at 5, so a strip of the tree's far end stays visible at
  // the left edge.
  EXPECT_EQ(t.scrollX, t.maxTermX - 5);
  EXPECT_EQ(t.scrollY, t.maxNodeY - 5);
  SendKey(GDK_KEY_Home);

  // The tree follows the pointer while the first button is held.
  SendPointer(GDK_MOTION_NOTIFY, 100, 100, GDK_BUTTON1_MASK);
  // The first motion only records the start. This one goes 10 left and 20 up, so the scroll grows
  // by 10 and 20 and the tree moves with the pointer.
  SendPointer(GDK_MOTION_NOTIFY, 90, 80, GDK_BUTTON1_MASK);
  EXPECT_EQ(t.scrollX, 10);
  EXPECT_EQ(t.scrollY, 20);
  SendPointer(GDK_MOTION_NOTIFY, 50, 50, 0);
  // Zero in lastX stands for no drag in progress. Moving without the button resets it.
  EXPECT_EQ(t.lastX, 0);
  SendPointer(GDK_MOTION_NOTIFY, 40, 40, GDK_BUTTON1_MASK);
  // Had the old drag gone on from x = 90, moving to 40 would have added 50 and given 60.
  EXPECT_EQ(t.scrollX, 10) << "a new drag starts where the pointer is";

  // The keypad "+" alone does nothing; with Shift the main "+" widens, with Ctrl it heightens.
  SendKey(GDK_KEY_KP_Add);
  // The sizes are still those read at the start, which shows that neither scrolling nor the drag
  // changed them.
  EXPECT_EQ(t.treeWidth, width);
  EXPECT_EQ(t.treeHeight, height);
  SendKey(GDK_KEY_plus, GDK_SHIFT_MASK);
  EXPECT_EQ(t.treeWidth, width + 5);
  SendKey(GDK_KEY_plus, GDK_CONTROL_MASK);
  EXPECT_EQ(t.treeHeight, height + 5);
  EXPECT_EQ(Shown()->viewWidth, width + 5) << "a zoom is the tree's stored size";
  EXPECT_EQ(Shown()->viewHeight, height + 5);
  // Zooming out stops at 5 pixels, and Ctrl+Right then scrolls.
  for (int i = 0; i < 100; i++) SendKey(GDK_KEY_Left, GDK_CONTROL_MASK);
  // The width was at most 499 + 5, and 100 steps of 5 take off up to 500, so the lower limit is
  // reached and not merely approached.
  EXPECT_EQ(t.treeWidth, 5);
  SendKey(GDK_KEY_Right, GDK_CONTROL_MASK);
  // Ctrl+Right leaves the width alone here, so the limit of 5 is not a state that this key zooms
  // out of.
  EXPECT_EQ(t.treeWidth, 5);
  for (int i = 0; i < 200; i++) SendKey(GDK_KEY_minus, GDK_CONTROL_MASK);
  EXPECT_EQ(t.treeHeight, 5);
  EXPECT_EQ(Shown()->viewWidth, 5);
  EXPECT_EQ(Shown()->viewHeight, 5);
}

TEST_F(TreeViewWindow, KeysMoveBetweenTreesAndNodesAndStopAtTheEnds) {
  Open(kThreeTrees);
  // Zoomed, then left by key: the next tree is fitted to the window; the
  // navigator brings the zoomed size back.
  SendKey(GDK_KEY_plus, GDK_SHIFT_MASK);
  // The fitted width plus one zoom step, which differs from the window's width. That difference
  // lets the two ways of showing a tree be told apart below.
  const int zoomed = tWinData.treeWidth;
  SendKey(GDK_KEY_BackSpace);
  EXPECT_EQ(Title(), "first") << "BackSpace on the first tree";
  SendKey(GDK_KEY_Home, GDK_CONTROL_MASK);
  EXPECT_EQ(Title(), "first");
  SendKey(GDK_KEY_space);
  EXPECT_EQ(Title(), "second");
  EXPECT_EQ(Entry(mainData.treeEntry), "second");
  // activeNode must belong to the tree on view. A node left over from the first tree would be
  // marked and edited out of sight.
  EXPECT_EQ(NodeOf(activeNode)->tree, Shown()) << "the selection moves to the tree shown";
  SendKey(GDK_KEY_End, GDK_CONTROL_MASK);
  EXPECT_EQ(Title(), "third");
  SendKey(GDK_KEY_Return);
  EXPECT_EQ(Title(), "third") << "Return on the last tree";
  SendKey(GDK_KEY_Home, GDK_CONTROL_MASK);
  EXPECT_EQ(Title(), "first");
  EXPECT_EQ(tWinData.treeWidth, tWinData.width) << "shown by a key: fitted to the window";
  EXPECT_EQ(Shown()->viewWidth, zoomed) << "its own size is kept";
  // The same tree is shown again by another route: OnChangeTree takes the stored viewWidth, while
  // the keys fit the tree to the window and leave viewWidth as it was.
  OnChangeTree(activeTree);
  EXPECT_EQ(tWinData.treeWidth, zoomed) << "shown by the navigator: its own size";

  // Ctrl+Space walks the nodes in pre-order; after the last comes the root.
  Tree* tree = Shown();
  // The node order is a ring, so stepping back from the root gives the last node in pre-order.
  // Other tests use the same step to reach gamma.
  activeNode = GetPrevNode(tree->root);
  // Makes sure the walk really starts on the last node, otherwise the key below would not test the
  // wrap to the root.
  ASSERT_EQ(GetNextNode(activeNode), tree->root);
  SendKey(GDK_KEY_space, GDK_CONTROL_MASK);
  EXPECT_EQ(activeNode, tree->root);
  EXPECT_EQ(Entry(mainData.nodeEntry), "root one");
  SendKey(GDK_KEY_KP_Enter, GDK_CONTROL_MASK);
  EXPECT_EQ(activeNode, GetNextNode(tree->root));
  Snapshot moved;
  EXPECT_EQ(moved.AtNode(activeNode), kGreen);
}

TEST_F(TreeViewWindow, AClickSelectsTheNearestNodeAndTheMapAndNavigatorsFollow) {
  Open(kThreeTrees);
  GNode* beta = GetNextNode(GetNextNode(GetNextNode(Shown()->root)));
  // Fixes the assumption about the order of nodes in the data file before the clicks rely on it.
  ASSERT_STREQ(NodeOf(beta)->name, "beta");
  const Node* node = NodeOf(beta);
  // The click is 2 pixels left of and 3 below the node, so it tests the tolerance and not an exact
  // hit. The scroll is left out because a newly opened tree is not scrolled.
  SendPointer(GDK_BUTTON_PRESS, node->screenX - 2, node->screenY + 3, 0, 1);
  EXPECT_EQ(activeNode, beta);
  EXPECT_EQ(Entry(mainData.nodeEntry), "beta");
  // The label may hold more than the name, so the name is searched for and not compared.
  EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(mWinData.nodeLabel))).find("beta"), std::string::npos)
      << gtk_label_get_text(GTK_LABEL(mWinData.nodeLabel));
  Snapshot picked;
  EXPECT_EQ(picked.AtNode(beta), kGreen);
  EXPECT_EQ(picked.AtNode(Shown()->root), kBlack) << "the old selection is a plain node again";
  // Far from every node, and with Ctrl held, a click selects nothing.
  SendPointer(GDK_BUTTON_PRESS, node->screenX - 40, node->screenY, 0, 1);
  ClickNode(Shown()->root, 1, GDK_CONTROL_MASK);
  EXPECT_EQ(activeNode, beta);
}

TEST_F(TreeViewWindow, CtrlRightClickStepsRemovalsOnlyWhileEditingAStoredReconstruction) {
  Open(kThreeTrees);
  CreateGrid();
  Tree* tree = Shown();
  GNode* alpha = GetNextNode(GetNextNode(tree->root));
  // rec is read at each call and not kept, so the checks follow whichever reconstruction the node
  // points to at that moment.
  auto flags = [alpha] { return NodeOf(alpha)->rec->flags; };
  SetRecEdition(1);
  ClickNode(alpha, 3, GDK_CONTROL_MASK);
  EXPECT_EQ(flags(), 0) << "the OR reconstruction is not edited";

  // Copying gives the tree a stored reconstruction in actRec, which unlike the OR one accepts
  // edits.
  gtk_button_clicked(GTK_BUTTON(mainData.copyButton));
  DrainEvents();
  ASSERT_NE(tree->actRec, nullptr);
  SetRecEdition(0);
  // The same click as before, now on a stored reconstruction but with editing off. Both conditions
  // must hold for it to change anything.
  ClickNode(alpha, 3, GDK_CONTROL_MASK);
  EXPECT_EQ(flags(), 0) << "editing is off";

  SetRecEdition(1);
  const std::string kept = Entry(mainData.costEntry);
  ClickNode(alpha, 3, GDK_CONTROL_MASK);
  // Ends the test if the removal did not happen, because the cost, the mark and the undo steps
  // below all build on it.
  ASSERT_TRUE(flags() & REC_REMOVED);
  const std::string removed = Entry(mainData.costEntry);
  EXPECT_NE(removed, kept) << "the navigator shows the new cost";
  Snapshot marked;
  EXPECT_EQ(marked.AtNode(alpha), kWhite) << "a removal is a white square with a circle";
  // The centre is white, so the outline is sampled 2 pixels to its left, where it is black.
  EXPECT_EQ(marked.At(NodeOf(alpha)->screenX - tWinData.scrollX - 2, NodeOf(alpha)->screenY - tWinData.scrollY),
            kBlack);
  // A second click on the removed node puts it back, along with its former cost. That makes two
  // edits in the history for the undo steps below.
  ClickNode(alpha, 3, GDK_CONTROL_MASK);
  EXPECT_FALSE(flags() & REC_REMOVED);
  EXPECT_EQ(Entry(mainData.costEntry), kept);

  // Ctrl+Z goes back step by step, Ctrl+Shift+Z forward again.
  SendKey(GDK_KEY_z, GDK_CONTROL_MASK);
  EXPECT_TRUE(flags() & REC_REMOVED);
  EXPECT_EQ(Entry(mainData.costEntry), removed);
  // The first undo took back the second click, so the node was removed again. This one takes back
  // the first click, which leaves it kept.
  SendKey(GDK_KEY_z, GDK_CONTROL_MASK);
  EXPECT_FALSE(flags() & REC_REMOVED);
  EXPECT_EQ(Entry(mainData.costEntry), kept);
  // The key value is the capital Z, as the keyboard sends it with Shift held. Redo repeats the
  // first click, so the removal returns.
  SendKey(GDK_KEY_Z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  EXPECT_TRUE(flags() & REC_REMOVED);
  EXPECT_EQ(Entry(mainData.costEntry), removed);
}

TEST_F(TreeViewWindow, TheFormatMenuLaysTheTreeOutAgain) {
  Open(kAnolis);
  TreeViewData& t = tWinData;
  ASSERT_TRUE(GTK_WIDGET_SENSITIVE(t.chronoItem)) << "the tree has an age";
  // Kept to check that going through the ragged and chrono layouts and back gives the same
  // drawing.
  const int aligned = t.maxTermX;
  Choose("_Ragged terms");
  EXPECT_EQ(t.layout, 5);
  // The ragged layout has nodes pulled to the root only, so the other pull is greyed and "to root"
  // shows as ticked.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(TreeItem("Pull nodes to t_erms")));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(t.toRootItem)));
  Choose("_Chrono tree");
  EXPECT_EQ(t.layout, 16);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(t.toRootItem));
  Choose("_Aligned terms");
  // Coming back to aligned also drops the pull to the root that the ragged layout had set.
  // Choosing that pull then changes the layout to 9.
  EXPECT_EQ(t.layout, 8);
  EXPECT_EQ(t.maxTermX, aligned);
  Choose("Pull nodes to r_oot");
  EXPECT_EQ(t.layout, 9);

  // Fitted to its terminals: 40 pixels a level, 20 a terminal.
  Choose("Fit tree to _terms");
  const Node* root = NodeOf(Shown()->root);
  // The height counts gaps between terminals and not terminals: with 5 terminals it is 20 * 4 + 10
  // = 90, and a root of height 3 gives a width of 40 * 3 + 10 = 130.
  EXPECT_EQ(t.treeWidth, 40 * root->height + 10);
  EXPECT_EQ(t.treeHeight, 20 * (root->numTerms - 1) + 10);
  Choose("Fit tree to _window");
  EXPECT_EQ(t.treeWidth, t.width);

  // A tree without age while chrono is on: ragged, pulled to the root.
  Choose("_Chrono tree");
  // The field is written directly, which the view does not notice by itself. OnChangeTree makes it
  // look at the age again and drop the chrono layout.
  Shown()->age = kUnknownAge;
  OnChangeTree(activeTree);
  EXPECT_EQ(t.layout, 5);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(t.raggedItem)));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(t.toRootItem)));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(t.chronoItem));
}

TEST_F(TreeViewWindow, SortingLaysTheTreeOutInItsNewOrder) {
  Open(kThreeTrees);
  // Gamma is last in pre-order, so its vertical place shows which way the sort went.
  GNode* gamma = GetPrevNode(Shown()->root);
  const int start = NodeOf(gamma)->screenY;
  Choose("Sort _up");
  const int up = NodeOf(gamma)->screenY;
  Choose("Sort _down");
  EXPECT_NE(NodeOf(gamma)->screenY, up) << "one order puts the lone terminal first, the other last";
  Choose("_Default sorting");
  // The exact starting position must return, so the default order is not lost by sorting.
  EXPECT_EQ(NodeOf(gamma)->screenY, start);
}

TEST_F(TreeViewWindow, AConsensusWithBremerValuesIsKeptAsAPicture) {
  Open(kAnolis);
  CreateGrid();
  // The search is run as a plain call and not from the menu, so it needs a progress record of its
  // own, marked as running.
  Progress progress{};
  progress.running = 1;
  params.iterations = 20;
  RunSearchCommand(FALSE, FALSE, &progress);
  // The consensus is built from the reconstructions the search stored, so the test cannot go on
  // without them.
  ASSERT_NE(Shown()->recList, nullptr);
  ASSERT_TRUE(RunConsensusViewCommand());
  Tree* tree = Shown();
  ASSERT_NE(tree->consensus, nullptr);
  SetRec(tree->consensus);
  // SetRec changes which reconstruction the nodes carry. The view and its menus catch up only with
  // this call, which is why the menu is checked after it.
  OnUpdateTree();
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(tWinData.recMenu));
  // Taken before the Bremer values are switched on, to compare the ink beside each mark with and
  // without them.
  Snapshot plain;
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(tWinData.bremerItem), TRUE);
  DrainEvents();

  Snapshot picture;
  picture.Save("treeview-consensus-bremer.png");
  // A plain disjunction's mark is a filled square: a pixel of it off the branches.
  auto marked = [](const Snapshot& shot, const Node* node) {
    return !(shot.At(node->screenX - tWinData.scrollX + 1, node->screenY - tWinData.scrollY + 1) == kWhite);
  };
  int vicariances = 0;
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    const Node* node = NodeOf(gnode);
    const Recons* rec = node->rec;
    // Leaves only plain disjunctions: the active node has its own colours, a removal is drawn as a
    // white square, and nodes with partialChild set are passed over too.
    if (gnode == activeNode || !(rec->flags & REC_VICARIANCE) || (rec->flags & REC_REMOVED) || rec->partialChild)
      continue;
    vicariances++;
    const int x = node->screenX - tWinData.scrollX, y = node->screenY - tWinData.scrollY;
    EXPECT_TRUE(marked(picture, node)) << node->id;
    // Right of the mark, its Bremer value.
    EXPECT_GT(picture.Inked(x + 5, y - 5, 30, 12), plain.Inked(x + 5, y - 5, 30, 12) + 5) << node->id;
    // The caller owns this string and must free it. It has to match the text of the node's label,
    // so the drawn value and the computed one cannot drift apart.
    gchar* text = NodeSupportText(tree, node);
    EXPECT_STREQ(pango_layout_get_text(static_cast<PangoLayout*>(node->label)), text);
    g_free(text);
  }
  // Without this, a consensus with no plain disjunction would pass the loop with nothing checked.
  EXPECT_GT(vicariances, 0);

  // Supported only: disjunctions without partners lose their marks.
  Choose("_Supported reconstructions (on consensus)");
  Snapshot supported;
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    const Node* node = NodeOf(gnode);
    if (gnode == activeNode || !(node->rec->flags & REC_VICARIANCE) || (node->rec->flags & REC_REMOVED) ||
        node->rec->partialChild)
      continue;
    // Support here means at least one partner. A node with no alloSet counts as unsupported, just
    // like one whose set has no partners.
    const bool kept = node->alloSet && node->alloSet->numPartners > 0;
    EXPECT_EQ(marked(supported, node), kept) << node->id;
  }
}

TEST_F(TreeViewWindow, TheActiveNodesSistersAreBlueAndRed) {
  Open(kThreeTrees);
  CreateGrid();
  Tree* tree = Shown();
  const Recons* rec = NodeOf(tree->root)->rec;
  // The sisters are coloured only around a disjunction, so the root must have one for the colours
  // to mean anything.
  ASSERT_TRUE(rec->flags & REC_VICARIANCE);
  Snapshot sisters;
  EXPECT_EQ(sisters.AtNode(tree->root), kGreen);
  // The scroll is left out, which is right only because the tree was just opened and is
  // unscrolled.
  EXPECT_EQ(sisters.At(rec->left->screenX, rec->left->screenY), kBlue);
  EXPECT_EQ(sisters.At(rec->right->screenX, rec->right->screenY), kRed);
}

// The entries of a dialog, in order.
void CollectEntries(GtkWidget* widget, std::vector<GtkWidget*>& entries) {
  // Children are visited in container order, so the position in entries matches the order in which
  // texts are given.
  if (GTK_IS_ENTRY(widget)) entries.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) CollectEntries(GTK_WIDGET(l->data), entries);
  g_list_free(children);
}

// Answers the next dialog titled title with texts in its entries and OK; what
// the entries showed goes to shown.
void AnswerEntries(const char* title, std::vector<std::string> texts, std::vector<std::string>* shown) {
  // The function runs later, when the dialog appears. texts is captured by copy, but shown is a
  // bare pointer, so the caller's vector must still exist by then.
  AnswerDialog(GTK_TYPE_DIALOG, [title, texts, shown](GtkWidget* dialog) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), title);
    std::vector<GtkWidget*> entries;
    CollectEntries(dialog, entries);
    // Callers reuse one vector for several dialogs, and only the latest dialog's contents should
    // be left in it.
    shown->clear();
    for (size_t i = 0; i < entries.size(); i++) {
      // Read before the new text goes in, so shown holds what the dialog offered. Entries beyond
      // the end of texts are read but left as they are.
      shown->push_back(Entry(entries[i]));
      if (i < texts.size()) gtk_entry_set_text(GTK_ENTRY(entries[i]), texts[i].c_str());
    }
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  });
}

TEST_F(TreeViewWindow, RightClicksAndTheNameItemEditNodesAndTheTree) {
  Open(kThreeTrees);
  Tree* tree = Shown();
  GNode* gamma = GetPrevNode(tree->root);
  ASSERT_STREQ(NodeOf(gamma)->name, "gamma");
  std::vector<std::string> shown;
  AnswerEntries("Node", {"Gamma", "7"}, &shown);
  ClickNode(gamma, 3);
  EXPECT_EQ(shown, (std::vector<std::string>{"gamma", "0"}));
  EXPECT_STREQ(NodeOf(gamma)->name, "Gamma");
  EXPECT_STREQ(pango_layout_get_text(static_cast<PangoLayout*>(NodeOf(gamma)->label)), "Gamma");
  EXPECT_EQ(NodeOf(gamma)->age, 7);
  // The tree had no age when it was opened. Giving one node the age 7 is enough to make the chrono
  // item available.
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(tWinData.chronoItem)) << "the tree has an age now";

  AnswerEntries("Set fill", {"3"}, &shown);
  ClickNode(gamma, 3, GDK_SHIFT_MASK);
  EXPECT_EQ(shown, std::vector<std::string>{"1"}) << "the smaller of the node's fill and the grid's";
  EXPECT_EQ(NodeOf(gamma)->fill, 3);

  AnswerEntries("Set tree name", {""}, &shown);
  Choose("Tree _name...");
  EXPECT_EQ(shown, std::vector<std::string>{"first"});
  // The dialog was accepted, not cancelled, so it is the empty text itself that gets refused.
  EXPECT_EQ(Title(), "first") << "an empty name changes nothing";
  AnswerEntries("Set tree name", {"Lizards"}, &shown);
  Choose("Tree _name...");
  EXPECT_EQ(Title(), "Lizards");
  EXPECT_EQ(Entry(mainData.treeEntry), "Lizards");

  // With a grid the node data are shown, not taken.
  CreateGrid();
  AnswerEntries("Node", {"gamma again"}, &shown);
  ClickNode(gamma, 3);
  // The dialog still opens and is accepted with a new name, yet the node keeps "Gamma" because a
  // grid exists.
  EXPECT_STREQ(NodeOf(gamma)->name, "Gamma");
}

// The filter names a chooser offers, in order.
std::vector<std::string> FilterNames(GtkWidget* chooser) {
  std::vector<std::string> names;
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  for (GSList* l = filters; l; l = l->next) names.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
  // The list belongs to the caller, the filters in it to the chooser.
  g_slist_free(filters);
  return names;
}

// Answers the next chooser with path under the filter at index, keeping the filters offered.
void SaveWithFilter(const std::string& path, int index, std::vector<std::string>* offered) {
  AnswerChooserWith(path, [index, offered](GtkWidget* chooser) {
    *offered = FilterNames(chooser);
    ChooseFilterAt(chooser, index);
  });
}

// A picture that cannot be written whole leaves the file it would replace.
TEST_F(TreeViewWindow, APictureThatCannotBeWrittenLeavesTheOldFile) {
  gchar* dir = g_dir_make_tmp("nef-tview-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/view.png";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "old picture", -1, nullptr));
  Open(kThreeTrees);
  std::string message;
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [&message](GtkWidget* box) {
    message = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(box)->label));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
  });
  {
    // The limit holds for this block only. 64 bytes is too little for the picture, so writing
    // fails partway with EFBIG, and the save after the block succeeds.
    FileSizeLimit limit(64);
    EXPECT_FALSE(SaveTreeViewPicture(path.c_str()));
  }
  EXPECT_EQ(message, "\nUnable to save whole data\nFile " + path + "\n" + g_strerror(EFBIG) + "\n");
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(path.c_str(), &text, nullptr, nullptr));
  // The old contents must survive whole, neither cut short nor replaced by a partial picture.
  EXPECT_STREQ(text, "old picture");
  g_free(text);
  EXPECT_TRUE(SaveTreeViewPicture(path.c_str()));
  // Loading the file shows that it is a complete image, which its mere existence would not.
  GdkPixbuf* png = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  EXPECT_NE(png, nullptr);
  if (png) g_object_unref(png);
  g_remove(path.c_str());
  // A directory can be removed only when empty, so success here proves that the failed save left
  // no other file behind.
  EXPECT_EQ(g_rmdir(dir), 0) << "a temporary was left";
  g_free(dir);
}

TEST_F(TreeViewWindow, SavingOffersTheFormatsTheTreeHasAndWritesTheChosenOne) {
  gchar* dir = g_dir_make_tmp("nef-tview-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string folder = dir;
  Open(kThreeTrees);
  std::vector<std::string> offered;
  // The path has no extension, so the check for bare.svg below also shows that the chosen filter
  // supplies it.
  SaveWithFilter(folder + "/bare", 0, &offered);
  Choose("Save tree _graphic...");
  EXPECT_EQ(offered, (std::vector<std::string>{"Just tree in a SVG file (*.svg)", "Just tree in a PDF file (*.pdf)"}));
  EXPECT_TRUE(g_file_test((folder + "/bare.svg").c_str(), G_FILE_TEST_EXISTS));

  CreateGrid();
  SaveWithFilter(folder + "/marks", 0, &offered);
  Choose("Save tree _graphic...");
  EXPECT_EQ(offered, (std::vector<std::string>{"Tree with reconstruction in a SVG file (*.svg)",
                                               "Just tree in a SVG file (*.svg)",
                                               "Tree with reconstruction in a PDF file (*.pdf)",
                                               "Just tree in a PDF file (*.pdf)"}));
  EXPECT_TRUE(g_file_test((folder + "/marks.svg").c_str(), G_FILE_TEST_EXISTS));

  // The typed extension .nexus is kept although the filter is for *.nex. Index 3 is the Nexus
  // format with translation.
  SaveWithFilter(folder + "/tree.nexus", 3, &offered);
  Choose("Save _tree...");
  EXPECT_EQ(offered, (std::vector<std::string>{
                         "Phylogeny (just cladogram) in XML (*.xml)", "Phylogeny in phyloXML (*.xml)",
                         "Phylogeny for TNT (*.tnt)", "Phylogeny (translate) in Nexus (*.nex)",
                         "Phylogeny (just tree) in Nexus (*.nex)", "Picture of the tree view in PNG (*.png)"}));
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents((folder + "/tree.nexus").c_str(), &text, nullptr, nullptr));
  // rfind with position 0 can match only at the start, so this tests that the text begins with
  // "#NEXUS".
  EXPECT_EQ(std::string(text).rfind("#NEXUS", 0), 0u) << text;
  g_free(text);

  SaveWithFilter(folder + "/view", 5, &offered);
  Choose("Save _tree...");
  GdkPixbuf* png = gdk_pixbuf_new_from_file((folder + "/view.png").c_str(), nullptr);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(png), tWinData.width);
  EXPECT_EQ(gdk_pixbuf_get_height(png), tWinData.height);
  g_object_unref(png);

  for (const char* file : {"bare.svg", "marks.svg", "tree.nexus", "view.png"}) g_remove((folder + "/" + file).c_str());
  g_rmdir(dir);
  g_free(dir);
}

// Answers the next chooser with path under the filter at index, ticking its
// "Without selection colours" check as asked.
void SaveWithCheck(const std::string& path, int index, gboolean plain) {
  AnswerChooserWith(path, [index, plain](GtkWidget* chooser) {
    GtkWidget* check = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(chooser));
    // Inside the lambda a failed ASSERT_NE returns from the lambda alone, before the null check
    // button is used.
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(check))), "Without selection colours");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), plain);
    ChooseFilterAt(chooser, index);
  });
}

// Pixels of the PNG at path with a strong colour (the selection's green, blue or red).
int Coloured(const std::string& path) {
  GdkPixbuf* png = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  // -1 for an unreadable file fails both kinds of check made below, more than 0 and equal to 0.
  if (!png) return -1;
  int count = 0, n = gdk_pixbuf_get_n_channels(png);
  for (int y = 0; y < gdk_pixbuf_get_height(png); y++)
    for (int x = 0; x < gdk_pixbuf_get_width(png); x++) {
      // Rows may be padded, so they are reached through the rowstride and not through width times
      // channels.
      const guchar* p = gdk_pixbuf_get_pixels(png) + y * gdk_pixbuf_get_rowstride(png) + x * n;
      // The gap between the largest and smallest channel is 0 for black, white and grey, so
      // smoothed text is not counted, while pure blue (0, 0, 255) gives 255.
      count += MAX(MAX(p[0], p[1]), p[2]) - MIN(MIN(p[0], p[1]), p[2]) > 100;
    }
  g_object_unref(png);
  return count;
}

TEST_F(TreeViewWindow, FiguresLeaveTheSelectionOutOnRequestAndComeAsPDF) {
  gchar* dir = g_dir_make_tmp("nef-tfig-XXXXXX", nullptr);
  const std::string folder = dir;
  Open(kAnolis);
  CreateGrid();
  Tree* tree = Shown();
  activeNode = tree->root;
  // activeNode was set directly, so the view has to be redrawn before its colours can be saved.
  DrawTree(0);
  DrainEvents();
  SaveWithCheck(folder + "/coloured.png", 5, FALSE);
  Choose("Save _tree...");
  SaveWithCheck(folder + "/plain.png", 5, TRUE);
  Choose("Save _tree...");
  EXPECT_GT(Coloured(folder + "/coloured.png"), 0) << "the active node's colours";
  EXPECT_EQ(Coloured(folder + "/plain.png"), 0);
  // The view keeps them.
  std::string shown = folder + "/shown.png";
  // The temporary Snapshot lives until the end of this full expression, so its pixbuf is still
  // valid while it is saved.
  ASSERT_TRUE(gdk_pixbuf_save(Snapshot().pixbuf, shown.c_str(), "png", nullptr, nullptr));
  EXPECT_EQ(Coloured(shown), Coloured(folder + "/coloured.png"));

  // The reconstruction's picture as PDF, at a typed size in millimetres.
  std::vector<std::string> offered;
  SaveWithFilter(folder + "/tree.pdf", 2, &offered);
  // The size dialog comes after the chooser: answered when it shows, by its title.
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        int* ticks = static_cast<int*>(data);
        GtkWidget* dialog = FindWindowTitled("Picture size");
        // Looks again every 20 ms while the dialog is not there, and gives up at the 500th try,
        // after about 10 seconds, so that a missing dialog becomes a failed check.
        if (!dialog && ++*ticks < 500) return TRUE;
        // Both ways out of the waiting pass here once, and returning FALSE afterwards removes the
        // timer, so the counter is freed exactly once.
        delete ticks;
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return FALSE;
        GtkWidget* combo = FindWidget(dialog, [](GtkWidget* w) { return GTK_IS_COMBO_BOX(w) != 0; });
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
        GList* entries = nullptr;
        // The predicate returns false for each widget, so the search goes through the whole dialog
        // and gathers the entries as it goes.
        FindWidget(dialog, [&entries](GtkWidget* w) {
          if (GTK_IS_ENTRY(w)) entries = g_list_append(entries, w);
          return false;
        });
        EXPECT_EQ(g_list_length(entries), 2u);
        if (g_list_length(entries) == 2) {
          // 100 mm is 100 / 25.4 * 72 = 283.46 points, the width looked for in the page box below.
          gtk_entry_set_text(GTK_ENTRY(entries->data), "100");
          gtk_entry_set_text(GTK_ENTRY(entries->next->data), "150");
        }
        g_list_free(entries);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        return FALSE;
      },
      new int(0));
  // The timer has to be running before this call, because the size dialog comes up and is answered
  // while the call lasts.
  Choose("Save tree _graphic...");
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_EQ(offered[2], "Tree with reconstruction in a PDF file (*.pdf)");
  gchar* text = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents((folder + "/tree.pdf").c_str(), &text, &length, nullptr));
  // Built with the length, since a PDF may contain zero bytes at which a plain C string would end.
  std::string pdf(text, length);
  g_free(text);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // 100 x 150 mm in points.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 283.46"), std::string::npos) << pdf.substr(0, 600);
  for (const char* file : {"coloured.png", "plain.png", "shown.png", "tree.pdf"})
    g_remove((folder + "/" + file).c_str());
  g_rmdir(dir);
  g_free(dir);
}

}  // namespace
