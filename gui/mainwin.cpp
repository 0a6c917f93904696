// The main window: construction, menus, the three notebook pages, the
// navigators and the log. The commands live beside it: mainwin_data.cpp
// (File and log), mainwin_grid.cpp (Grid), mainwin_params.cpp (parameter page),
// mainwin_search.cpp (Search), mainwin_edit.cpp (Edit), mainwin_results.cpp
// and mainwin_export.cpp (results, feeding and saving data and tables).
#include "gui/mainwin.h"

#include <gdk/gdkkeysyms.h>

#include <initializer_list>

#include "commands/barriers.h"
#include "commands/search.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/dialogs.h"
#include "gui/mainwin_state.h"
#include "gui/widgets/widgets.h"
#include "map/map.h"
#include "output/out.h"
#include "treeview/tview.h"

// Builds the main window and keeps its entries, buttons and radios in step with the active tree,
// node and reconstruction. StartMainWindow assembles the menus and pages and stores in mainData
// the widgets that other code greys, ticks or fills later. The navigator handlers move activeTree,
// activeNode or a tree's current buffer entry, then run refresh calls that end in OnChangeRec.
// That one rewrites the entries, and for a tree with a grid it first lets CheckRadioRec make the
// chosen reconstruction current. As CheckRadioRec can set a radio whose signal leads back to it,
// one refresh may run nested inside another.
MainData mainData;
Progress progress;

namespace {

const gchar kBanner[] =
    "NEF\n"
    "Vicariance analysis of phylogenies with georeferenced records\n"
    "Version 0.1, December 2026\n"
    "By the NEF developers\n";

constexpr auto kCtrl = GDK_CONTROL_MASK;
// In C++ two enumerators joined with | give an integer, which does not turn back into the enum
// type without a cast.
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

// Returning TRUE stops GTK from destroying the window, so a No to the closing question keeps the
// program running with its data. With no trees loaded there is no question. The places are saved
// before the FALSE lets the destruction go on, while the main window still exists.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  if (trees && !CloseData()) return TRUE;
  SaveWindowPlaces();
  gtk_main_quit();
  return FALSE;
}

void Sensitive(GtkWidget* widget, gboolean on) { gtk_widget_set_sensitive(widget, on); }

// Labels, separators and check buttons of the pages.
GtkWidget* Pack(GtkWidget* box, GtkWidget* widget) {
  gtk_box_pack_start(GTK_BOX(box), widget, TRUE, TRUE, 2);
  gtk_widget_show(widget);
  return widget;
}

// The form pages keep their rows together at the top however tall the window.
void KeepRowsTogether(GtkWidget* page) {
  // Only the children already in the page are repacked, so this must run after the page is built;
  // a row added later would keep the stretching that Pack gives it. The list returned is a copy:
  // its links are freed here, the widgets are not.
  GList* children = gtk_container_get_children(GTK_CONTAINER(page));
  for (GList* l = children; l; l = l->next)
    gtk_box_set_child_packing(GTK_BOX(page), GTK_WIDGET(l->data), FALSE, TRUE, 2, GTK_PACK_START);
  g_list_free(children);
}

GtkWidget* NewPage(GtkWidget* notebook, const gchar* tab) {
  GtkWidget* page = gtk_vbox_new(FALSE, 2);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new_with_mnemonic(tab));
  gtk_widget_show(page);
  return page;
}

GtkWidget* ButtonRow(GtkWidget* page) {
  GtkWidget* row = gtk_hbox_new(TRUE, 2);
  gtk_box_pack_start(GTK_BOX(page), row, FALSE, TRUE, 2);
  gtk_widget_show(row);
  return row;
}

GtkWidget* StockButton(GtkWidget* box, const gchar* stock, GCallback handler, gboolean on) {
  GtkWidget* button = gtk_button_new_from_stock(stock);
  gtk_box_pack_start(GTK_BOX(box), button, TRUE, TRUE, 0);
  if (handler) g_signal_connect(button, "clicked", handler, nullptr);
  gtk_widget_set_sensitive(button, on);
  gtk_widget_show(button);
  return button;
}

// A non-editable entry, unlike a greyed one, still lets the user select and copy its text.
GtkWidget* ReadOnlyEntry(const gchar* label, GtkWidget* page, const gchar* text) {
  GtkWidget* entry = CreateEntry(label, page);
  gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  return entry;
}

GtkWidget* CheckButton(GtkWidget* page, const gchar* label) {
  return Pack(page, gtk_check_button_new_with_mnemonic(label));
}

// activeTree is a link of the tree list, not the tree itself, which is why its prev and next serve
// as the neighbouring trees elsewhere. The result is null when no tree is active, and callers must
// test for it.
Tree* ActiveTree() { return activeTree ? static_cast<Tree*>(activeTree->data) : nullptr; }

const gchar* NameOf(const gchar* name) { return name ? name : "unnamed"; }

void SetEntry(GtkWidget* entry, const gchar* text) { gtk_entry_set_text(GTK_ENTRY(entry), text); }

void SetRealEntry(GtkWidget* entry, double value) {
  gchar* text = g_strdup_printf("%.4f", value);
  CheckRealStr(text);
  SetEntry(entry, text);
  g_free(text);
}

void SetPositionEntry(GtkWidget* entry, long position, long count) {
  gchar* text = g_strdup_printf("%ld of %ld", position, count);
  SetEntry(entry, text);
  g_free(text);
}

// For changes that stay within the active tree, such as another node or reconstruction; ShowTree
// has its own sequence for moving to another tree. OnChangeRec comes last in both.
void RefreshAll() {
  ChangeGeo();
  OnUpdateTree();
  OnChangeRec();
}

// A greyed item says why it is off, for reasons the user may not guess.
void OnWhyOff(GtkWidget* item, GtkStateType, gpointer) {
  const MainData& m = mainData;
  const gchar* tip = nullptr;
  // The order of the tests picks the reason. openResItem comes first because it is off for lack of
  // a grid, the opposite of the other two. After that an existing grid explains any item, and only
  // without one does a grey feedItem mean that no data are open. A sensitive item keeps the null
  // tip.
  if (!GTK_WIDGET_IS_SENSITIVE(item)) {
    if (item == m.openResItem)
      tip = "Results are read onto a grid: create the grid first";
    else if (GetGridState())
      tip = "Not while a grid exists: destroy the grid first";
    else if (item == m.feedItem)
      tip = "Records are fed to the terminals of open data: open data first";
  }
  SetTip(item, tip);
}

// Only the items whose state changes later are kept in mainData. The others, such as Quit or the
// grid settings, are created and left alone.
void BuildMenus(GtkWidget* bar, GtkAccelGroup* accel) {
  MainData& m = mainData;
  GtkWidget* menu = gtk_menu_new();
  m.openItem = CreateMenuItem(menu, "_Open...", accel, GDK_KEY_o, kCtrl, G_CALLBACK(OnMenuOpen), nullptr);
  m.feedItem = CreateMenuItem(menu, "_Feed records...", accel, GDK_KEY_x, kCtrl, G_CALLBACK(OnMenuFeed), nullptr);
  m.saveAsItem = CreateMenuItem(menu, "Save data _as...", accel, GDK_KEY_s, kCtrlShift, G_CALLBACK(OnMenuSaveAs),
                                nullptr);
  CreateMenuSeparator(menu);
  m.openResItem = CreateMenuItem(menu, "Open _results...", accel, GDK_KEY_o, kCtrlShift, G_CALLBACK(OnMenuOpenRes),
                                 nullptr);
  m.saveResItem = CreateMenuItem(menu, "_Save results as...", accel, GDK_KEY_s, kCtrl, G_CALLBACK(OnMenuSaveRes),
                                 nullptr);
  CreateMenuSeparator(menu);
  m.closeItem = CreateMenuItem(menu, "_Close", accel, GDK_KEY_w, kCtrl, G_CALLBACK(OnMenuClose), nullptr);
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "_Quit...", accel, GDK_KEY_q, kCtrl, G_CALLBACK(OnMenuQuit), nullptr);
  AddMenuToBar(menu, "_File", bar);
  // Connected before the greying below, so that the greying itself runs OnWhyOff and the feed and
  // results items have their reason from the start. OnWhyOff compares against mainData, so the
  // items must already be stored there.
  for (GtkWidget* item : {m.openItem, m.feedItem, m.openResItem})
    g_signal_connect(item, "state-changed", G_CALLBACK(OnWhyOff), nullptr);
  for (GtkWidget* item : {m.feedItem, m.saveAsItem, m.openResItem, m.saveResItem, m.closeItem})
    Sensitive(item, FALSE);

  menu = gtk_menu_new();
  CreateMenuItem(menu, "_Grid settings...", accel, GDK_KEY_g, kCtrl, G_CALLBACK(OnMenuSetGrid), nullptr);
  m.setFillItem = CreateMenuItem(menu, "Set _fill in all nodes", accel, GDK_KEY_i, kCtrl,
                                 G_CALLBACK(OnMenuSetFill), nullptr);
  CreateMenuSeparator(menu);
  m.createGridItem = CreateMenuItem(menu, "_Create grid", accel, GDK_KEY_a, kCtrl,
                                    G_CALLBACK(OnMenuCreateGrid), nullptr);
  m.reDoGridItem = CreateMenuItem(menu, "_Redo grid", accel, GDK_KEY_b, kCtrl,
                                  G_CALLBACK(OnMenuReDoGrid), nullptr);
  CreateMenuSeparator(menu);
  m.destroyGridItem = CreateMenuItem(menu, "_Destroy grid", accel, GDK_KEY_d, kCtrl,
                                     G_CALLBACK(OnMenuDestroyGrid), nullptr);
  CreateMenuSeparator(menu);
  m.gridTableItem = CreateMenuItem(menu, "Save grid _table...", accel, GDK_KEY_m, kCtrl,
                                   G_CALLBACK(OnMenuGridTable), nullptr);
  m.gridMenu = AddMenuToBar(menu, "_Grid", bar);
  // createGridItem and setFillItem stay on, because the greyed menu title already keeps the user
  // out of the whole menu. OpenDataFile then only has to turn on gridMenu for them to be
  // reachable.
  for (GtkWidget* item : {m.reDoGridItem, m.destroyGridItem, m.gridTableItem, m.gridMenu})
    Sensitive(item, FALSE);

  menu = gtk_menu_new();
  CreateMenuItem(menu, "_Heuristic search...", accel, GDK_KEY_e, kCtrl, G_CALLBACK(OnMenuPageHeuristic), nullptr);
  m.refineItem = CreateMenuItem(menu, "_Refine...", accel, GDK_KEY_j, kCtrl, G_CALLBACK(OnMenuRefine), nullptr);
  CreateMenuSeparator(menu);
  m.consensusItem = CreateMenuItem(menu, "_Consensus", accel, GDK_KEY_u, kCtrl, G_CALLBACK(OnMenuConsensus),
                                   nullptr);
  CreateMenuSeparator(menu);
  m.filterItem = CreateMenuItem(menu, "_Filter...", accel, GDK_KEY_f, kCtrl, G_CALLBACK(OnMenuFilter), nullptr);
  m.cleanItem = CreateMenuItem(menu, "Clea_n", accel, GDK_KEY_n, kCtrl, G_CALLBACK(OnMenuClean), nullptr);
  m.cleanConsensusItem = CreateMenuItem(menu, "Clean consens_us", accel, GDK_KEY_u, kCtrlShift,
                                        G_CALLBACK(OnMenuCleanConsensus), nullptr);
  m.searchMenu = AddMenuToBar(menu, "_Search", bar);
  for (GtkWidget* item : {m.refineItem, m.consensusItem, m.filterItem, m.cleanItem,
                          m.cleanConsensusItem, m.searchMenu})
    Sensitive(item, FALSE);

  menu = gtk_menu_new();
  m.hotMouseItem = CreateMenuItemCheck(menu, "_Hot mouse (map)", accel, GDK_KEY_h, kCtrl,
                                       G_CALLBACK(OnMenuHotCheck), nullptr);
  m.recEditItem = CreateMenuItemCheck(menu, "Edit _reconstruction (tree)", accel, GDK_KEY_t, kCtrl,
                                      G_CALLBACK(OnMenuRecEditCheck), nullptr);
  CreateMenuSeparator(menu);
  m.geoBrowserItem = CreateMenuItem(menu, "_Georeference browser", accel, GDK_KEY_r, kCtrl,
                                    G_CALLBACK(OnMenuGeoBrowser), nullptr);
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "_Save log...", accel, GDK_KEY_l, kCtrl, G_CALLBACK(OnMenuSaveLog), nullptr);
  CreateMenuItem(menu, "_Clean log", accel, GDK_KEY_k, kCtrl, G_CALLBACK(OnMenuClearLog), nullptr);
  m.editMenu = AddMenuToBar(menu, "_Edit", bar);
  for (GtkWidget* item : {m.hotMouseItem, m.recEditItem, m.geoBrowserItem, m.editMenu})
    Sensitive(item, FALSE);

  AddWindowMenu(bar, accel, &mainWindow);
  menu = gtk_menu_new();
  CreateMenuItem(menu, "_About NEF", nullptr, 0, kCtrl, G_CALLBACK(OnMenuAbout), nullptr);
  // F1 works without Ctrl; the cast is there because C++ does not convert 0 to an enum by itself.
  CreateMenuItem(menu, "_Keys", accel, GDK_KEY_F1, GdkModifierType(0), G_CALLBACK(OnMenuKeys), nullptr);
  AddMenuToBar(menu, "_Help", bar);
}

void BuildParameterPage(GtkWidget* page) {
  MainData& m = mainData;
  m.distCostEntry = CreateEntry("Cost of distribution removal", page);
  m.overlapEntry = CreateEntry("Max overlap (percent)", page);
  m.fracCostCheck = CheckButton(page, "Use fractional _cost");
  Pack(page, gtk_hseparator_new());
  m.partialCheck = CheckButton(page, "Use _partial removal");
  m.partialCostEntry = CreateEntry("Cost of partial removal", page);
  Pack(page, gtk_hseparator_new());
  m.useTimeCheck = CheckButton(page, "Use _time");
  g_signal_connect(m.useTimeCheck, "toggled", G_CALLBACK(OnUseTime), nullptr);
  m.maxTimeEntry = CreateEntry("Max time", page);
  m.timeLagEntry = CreateEntry("Max time lag", page);
  m.lagCostEntry = CreateEntry("Cost after time lag", page);
  m.fracTimeCheck = CheckButton(page, "Use _fractional time cost");
  Pack(page, gtk_hseparator_new());
  GtkWidget* row = ButtonRow(page);
  StockButton(row, GTK_STOCK_APPLY, G_CALLBACK(OnButtonApply), TRUE);
  StockButton(row, GTK_STOCK_CANCEL, G_CALLBACK(OnButtonCancel), TRUE);
  m.searchButton = gtk_button_new_from_stock(GTK_STOCK_EXECUTE);
  g_signal_connect(m.searchButton, "clicked", G_CALLBACK(OnButtonSearch), nullptr);
  gtk_box_pack_start(GTK_BOX(page), m.searchButton, TRUE, TRUE, 2);
  gtk_widget_set_sensitive(m.searchButton, FALSE);
  gtk_widget_show(m.searchButton);
  // Called last, when all the entries and checks of the page are in mainData.
  ShowParamTexts();
}

// Declared ahead because the page builder below connects these handlers before they are defined.
void OnButtonPrevTree(GtkButton*, gpointer);
void OnButtonNextTree(GtkButton*, gpointer);
void OnButtonPrevNode(GtkButton*, gpointer);
void OnButtonNextNode(GtkButton*, gpointer);
void OnButtonPrevRec(GtkButton*, gpointer);
void OnButtonNextRec(GtkButton*, gpointer);
void OnButtonCopy(GtkButton*, gpointer);
void OnRadioRec(GtkToggleButton*, gpointer);

// A null previous starts a new group, otherwise the button joins the group of previous. GTK makes
// the first button of a group the active one, so the OR radio is on from the start, without a
// "toggled" having reached OnRadioRec.
GtkWidget* RecRadio(GtkWidget* page, GtkWidget* previous, const gchar* label) {
  GtkWidget* radio =
      previous ? gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(previous), label)
               : gtk_radio_button_new_with_mnemonic(nullptr, label);
  g_signal_connect(radio, "toggled", G_CALLBACK(OnRadioRec), nullptr);
  gtk_widget_set_sensitive(radio, FALSE);
  return Pack(page, radio);
}

void BuildReconstructionPage(GtkWidget* page) {
  MainData& m = mainData;
  // The texts "No tree" and "No grid" used on this page are the ones OnChangeRec writes back when
  // there is no tree or no reconstruction to describe.
  Pack(page, gtk_label_new("Tree navigator"));
  m.treesEntry = ReadOnlyEntry("Trees in memory", page, "No tree");
  m.treeEntry = ReadOnlyEntry("Tree", page, "No tree");
  GtkWidget* row = ButtonRow(page);
  m.prevTreeButton = StockButton(row, GTK_STOCK_GO_BACK, G_CALLBACK(OnButtonPrevTree), FALSE);
  m.nextTreeButton = StockButton(row, GTK_STOCK_GO_FORWARD, G_CALLBACK(OnButtonNextTree), FALSE);
  Pack(page, gtk_hseparator_new());

  Pack(page, gtk_label_new("Reconstruction navigator"));
  m.costEntry = ReadOnlyEntry("Cost", page, "No grid");
  m.pairsEntry = ReadOnlyEntry("Disjunct sister pairs", page, "No grid");
  m.removalEntry = ReadOnlyEntry("Nodes with removal", page, "No grid");
  m.recsEntry = ReadOnlyEntry("Reconstructions in memory", page, "No grid");
  row = ButtonRow(page);
  m.prevRecButton = StockButton(row, GTK_STOCK_GO_BACK, G_CALLBACK(OnButtonPrevRec), FALSE);
  m.nextRecButton = StockButton(row, GTK_STOCK_GO_FORWARD, G_CALLBACK(OnButtonNextRec), FALSE);
  m.copyButton = gtk_button_new_from_stock(GTK_STOCK_COPY);
  g_signal_connect(m.copyButton, "clicked", G_CALLBACK(OnButtonCopy), nullptr);
  gtk_widget_set_sensitive(m.copyButton, FALSE);
  Pack(page, m.copyButton);
  m.orRadio = RecRadio(page, nullptr, "_OR reconstruction");
  m.bufferRadio = RecRadio(page, m.orRadio, "Reconstruction _buffer");
  m.consensusRadio = RecRadio(page, m.orRadio, "_Consensus reconstruction");
  Pack(page, gtk_hseparator_new());

  Pack(page, gtk_label_new("Node navigator"));
  m.nodeEntry = ReadOnlyEntry("Node", page, "No tree");
  row = ButtonRow(page);
  m.prevNodeButton = StockButton(row, GTK_STOCK_GO_BACK, G_CALLBACK(OnButtonPrevNode), FALSE);
  m.nextNodeButton = StockButton(row, GTK_STOCK_GO_FORWARD, G_CALLBACK(OnButtonNextNode), FALSE);
  Pack(page, gtk_hseparator_new());
}

void BuildLogPage(GtkWidget* page) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  // The window is narrow: long report lines wrap rather than hide.
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_widget_show(view);
  gtk_box_pack_start(GTK_BOX(page), scrolled, TRUE, TRUE, 0);
  gtk_widget_show(scrolled);
  mainData.logView = view;
  // The view owns the buffer and no reference is added here, so logBuffer is valid only as long as
  // the view lives.
  mainData.logBuffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(mainData.logBuffer, &end);
  // Right gravity: the mark stays after whatever is appended.
  gtk_text_buffer_create_mark(mainData.logBuffer, "log-end", &end, FALSE);
  ShowBanner();
}

// Switching trees keeps the node navigator on the shown tree.
void ShowTree(GList* link) {
  Tree* tree = static_cast<Tree*>(link->data);
  // The active node is kept if it already belongs to the new tree, otherwise the tree's root takes
  // its place. Like activeNode, root is a list link whose data is the Node.
  if (!activeNode || static_cast<Node*>(activeNode->data)->tree != tree) activeNode = tree->root;
  ChangeGeo();
  // activeTree is not assigned in this function, yet the tree buttons read it afterwards as the
  // new position: they rely on these calls having moved it. OnChangeRec reads it too, so it has to
  // come after.
  OnChangeTree(link);
  OnChangeRec();
}

void OnButtonPrevTree(GtkButton*, gpointer) {
  if (!activeTree || !activeTree->prev) return;
  ShowTree(activeTree->prev);
  Sensitive(mainData.nextTreeButton, TRUE);
  // activeTree is already the new tree here. Going back from the second of three trees lands on
  // the first, so Back goes off while Forward is on.
  if (!activeTree->prev) Sensitive(mainData.prevTreeButton, FALSE);
}

void OnButtonNextTree(GtkButton*, gpointer) {
  if (!activeTree || !activeTree->next) return;
  ShowTree(activeTree->next);
  Sensitive(mainData.prevTreeButton, TRUE);
  if (!activeTree->next) Sensitive(mainData.nextTreeButton, FALSE);
}

// The node buttons are not greyed at either end, unlike those for trees and reconstructions. What
// follows the first or last node is left to GetPrevNode and GetNextNode.
void OnButtonPrevNode(GtkButton*, gpointer) {
  if (!activeNode) return;
  activeNode = GetPrevNode(activeNode);
  RefreshAll();
}

void OnButtonNextNode(GtkButton*, gpointer) {
  if (!activeNode) return;
  activeNode = GetNextNode(activeNode);
  RefreshAll();
}

void SetRecButtons(const Tree* tree);

void OnButtonPrevRec(GtkButton*, gpointer) {
  Tree* tree = ActiveTree();
  // The second argument is the direction, -1 for back and 1 for forward. When no step was made the
  // handler leaves the buttons and windows as they are.
  if (!tree || !StepBufferEntry(tree, -1)) return;
  SetRecButtons(tree);
  RefreshAll();
}

void OnButtonNextRec(GtkButton*, gpointer) {
  Tree* tree = ActiveTree();
  if (!tree || !StepBufferEntry(tree, 1)) return;
  SetRecButtons(tree);
  Sensitive(mainData.saveResItem, TRUE);
  RefreshAll();
}

void OnButtonCopy(GtkButton*, gpointer) {
  Tree* tree = ActiveTree();
  // Without an OR reconstruction the tree has nothing to copy, so nothing is enabled either.
  if (!tree || !tree->orRec) return;
  // The copy becomes the current buffer entry. actRec is a link of the tree's reconstruction list,
  // and its data is the array that SetRec takes.
  tree->actRec = CopyActRec(tree);
  SetRec(static_cast<GPtrArray*>(tree->actRec->data));
  Sensitive(mainData.bufferRadio, TRUE);
  // Setting a radio that is already on emits no "toggled", so in that case the refresh is done by
  // hand. Otherwise SetChecked raises the signal and OnRadioRec does the same two calls; doing
  // both would refresh twice.
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.bufferRadio))) {
    CheckRadioRec();
    RefreshAll();
  } else {
    SetChecked(mainData.bufferRadio, TRUE);
  }
  // The buffer now holds at least one reconstruction, so the commands that work on stored ones
  // become available.
  for (GtkWidget* item : {mainData.saveResItem, mainData.consensusItem, mainData.refineItem,
                          mainData.filterItem, mainData.cleanItem})
    Sensitive(item, TRUE);
}

// Both the old and the new button of the group toggle; only the new one acts.
void OnRadioRec(GtkToggleButton* button, gpointer) {
  if (!gtk_toggle_button_get_active(button)) return;
  if (CheckRadioRec()) RefreshAll();
}

// Back and Forward follow the current buffer entry's neighbours.
void SetRecButtons(const Tree* tree) {
  // With no current entry, or with a single one, both buttons go off. On the first of three
  // entries Back is off and Forward is on.
  Sensitive(mainData.prevRecButton, tree->actRec && tree->actRec->prev);
  Sensitive(mainData.nextRecButton, tree->actRec && tree->actRec->next);
}

void NoRecEdition() {
  // The tick is removed before the item is greyed; greying alone would leave it ticked, with no
  // way for the user to untick it.
  SetChecked(mainData.recEditItem, FALSE);
  Sensitive(mainData.recEditItem, FALSE);
}

}  // namespace

// Replaces the whole text, so it also serves to clear the log. The "log-end" mark survives the
// replacement and, by its right gravity, ends up after the banner.
void ShowBanner() { gtk_text_buffer_set_text(mainData.logBuffer, kBanner, -1); }

void ExplainGreyedItems() {
  const MainData& m = mainData;
  // OnWhyOff normally runs when an item's state changes, but a reason can change while the item
  // stays grey. If feedItem is off because of a grid and the data are then closed, it remains off,
  // now because no data are open. The state argument is ignored by OnWhyOff.
  for (GtkWidget* item : {m.openItem, m.feedItem, m.openResItem}) OnWhyOff(item, GTK_STATE_NORMAL, nullptr);
}

void FlushLog() {
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(mainData.logBuffer, &end);
  gtk_text_buffer_insert(mainData.logBuffer, &end, outLog->str, static_cast<gint>(outLog->len));
  // Without this the next flush would append the same report again.
  g_string_truncate(outLog, 0);
  // The newest report is the one the user wants to read.
  GtkTextMark* mark = gtk_text_buffer_get_mark(mainData.logBuffer, "log-end");
  // Scrolling to a mark rather than to an iterator matters here: GTK puts the scroll off until the
  // heights of the newly inserted lines are known.
  if (mark) gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(mainData.logView), mark, 0.0, FALSE, 0.0, 1.0);
}

// Accepts check menu items as well as check and radio buttons. A widget already in the wanted
// state emits no "toggled", so callers that depend on the handler must deal with that case
// themselves.
void SetChecked(GtkWidget* widget, gboolean active) {
  if (GTK_IS_CHECK_MENU_ITEM(widget))
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), active);
  else
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), active);
}

void SetWholeEntry(GtkWidget* entry, long value) {
  gchar* text = g_strdup_printf("%ld", value);
  SetEntry(entry, text);
  g_free(text);
}

void ShowOrReconstruction() {
  // As in OnButtonCopy: an OR radio that is already on would send no signal, so the refresh is
  // called directly; otherwise the radio's handler does it.
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.orRadio))) {
    CheckRadioRec();
    RefreshAll();
  } else {
    SetChecked(mainData.orRadio, TRUE);
  }
}

gboolean AskUser(const gchar* question) {
  // The question is passed through "%s" so that a percent sign in it is printed and not taken as a
  // format.
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(mainWindow),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question);
  gint answer = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Any other answer counts as No, including closing the box or pressing Escape.
  return answer == GTK_RESPONSE_YES || answer == GTK_RESPONSE_OK ||
         answer == GTK_RESPONSE_ACCEPT;
}

// The window is updated every 100 ms by the timer, which needs the main loop to run during the
// work. Only a stoppable activity is given the shared progress record; the others get null.
ActivityProgressData* BeginActivity(const gchar* title, gboolean stoppable) {
  ActivityProgressData* window = ActivityProgress(title, stoppable ? &progress : nullptr);
  g_timeout_add(100, UpdateActivityProgress, window);
  return window;
}

// Only lowers a flag. The timer started in BeginActivity was given the same pointer, so the caller
// must not free the window here.
void EndActivity(ActivityProgressData* window) { window->alive = 0; }

void StartMainWindow() {
  GtkWidget* mainBox = gtk_vbox_new(FALSE, 0);
  GtkWidget* window = CreateWindow("NEF: Main Window", 30, 0, 200, 500, OnDelete, mainBox);
  // Set before any command can run, because dialogs such as the one in AskUser take mainWindow as
  // their parent.
  mainWindow = window;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  // The window holds its own reference to the group, so accel remains valid for BuildMenus below.
  g_object_unref(accel);

  GtkWidget* bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(mainBox), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  BuildMenus(bar, accel);
  KeepEntryKeys(window);

  actualGridSize = 2.0;
  actualFill = 1;
  gridMode = GRID_VON_NEUMANN;

  GtkWidget* notebook = gtk_notebook_new();
  // The pages stretch with the window; the log fills it.
  gtk_box_pack_start(GTK_BOX(mainBox), notebook, TRUE, TRUE, 0);
  gtk_widget_show(notebook);
  GtkWidget* page = NewPage(notebook, "_Parameters");
  BuildParameterPage(page);
  KeepRowsTogether(page);
  page = NewPage(notebook, "_Reconstruction");
  BuildReconstructionPage(page);
  KeepRowsTogether(page);
  BuildLogPage(NewPage(notebook, "_Log"));

  gtk_widget_show(window);
  // The navigator handlers test these two for null and do nothing until data are opened.
  activeNode = nullptr;
  activeTree = nullptr;
  SetChecked(mainData.hotMouseItem, FALSE);
  SetChecked(mainData.recEditItem, FALSE);
  progress.done = 0;
  progress.total = 0;
  progress.subDone = 0;
  progress.subTotal = 0;
  progress.running = 0;
}

void OnChangeRec() {
  MainData& m = mainData;
  Tree* tree = ActiveTree();
  // Every way of changing the tree (buttons, keys and clicks in the tree
  // view, opening, closing) ends here, so the tree buttons follow it here.
  Sensitive(m.prevTreeButton, tree && activeTree->prev);
  Sensitive(m.nextTreeButton, tree && activeTree->next);
  // Without a tree the three tree entries are reset here, and control then falls through to the
  // last loop, which resets the four reconstruction entries.
  if (!trees || !tree) {
    for (GtkWidget* entry : {m.treeEntry, m.nodeEntry, m.treesEntry}) SetEntry(entry, "No tree");
  } else {
    SetEntry(m.treeEntry, NameOf(tree->name));
    SetEntry(m.nodeEntry, activeNode ? NameOf(static_cast<Node*>(activeNode->data)->name) : "");
    SetPositionEntry(m.treesEntry, g_list_position(trees, activeTree), numTrees);
    // Only this branch fills the reconstruction entries, and it returns when done. A tree without
    // a grid or without an OR reconstruction drops out to "No grid" below, with its name and node
    // still shown.
    if (GetGridState() && tree->orRec) {
      CheckRadioRec();
      // The radios may have moved the tree to another reconstruction.
      tree = ActiveTree();
      // Read only after CheckRadioRec, which decides which reconstruction is current. The figures
      // for the whole tree are taken from the record of its root node.
      const Recons* root = static_cast<Node*>(tree->root->data)->rec;
      SetRealEntry(m.costEntry, root->cost);
      SetWholeEntry(m.pairsEntry, root->numVic);
      SetWholeEntry(m.removalEntry, root->numRemoved);
      // With a current buffer entry its position is shown along with the count; without one, only
      // the number of stored reconstructions.
      if (tree->actRec)
        SetPositionEntry(m.recsEntry, g_list_position(tree->recList, tree->actRec), tree->numRecs);
      else
        SetWholeEntry(m.recsEntry, tree->numRecs);
      return;
    }
  }
  for (GtkWidget* entry : {m.costEntry, m.pairsEntry, m.removalEntry, m.recsEntry})
    SetEntry(entry, "No grid");
}

gboolean CheckRadioRec() {
  MainData& m = mainData;
  Tree* tree = ActiveTree();
  // No reconstruction exists for the radios to choose from, so the buttons and menu items keep
  // their state.
  if (!tree || !tree->orRec) return TRUE;
  auto active = [](GtkWidget* radio) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio));
  };
  // OR is what remains when neither of the other two radios is on.
  const ShownRec wanted = active(m.consensusRadio) ? SHOWN_CONSENSUS
                          : active(m.bufferRadio)  ? SHOWN_BUFFER
                                                   : SHOWN_OR;
  // The result tells what is really shown, which can differ from what was asked for.
  const ShownRec shown = ShowTreeReconstruction(tree, wanted);
  // Moves to the log whatever report is waiting in outLog, even if the consensus could not be
  // shown.
  if (wanted == SHOWN_CONSENSUS) FlushLog();
  if (shown != wanted) {
    // Nothing stored: the OR radio's own "toggled" follows.
    SetChecked(m.orRadio, TRUE);
    return TRUE;
  }
  SetRecButtons(tree);
  // Editing is offered only while a buffer entry is shown. Changing to OR or to the consensus
  // unticks the edit item as well as greying it.
  if (shown == SHOWN_BUFFER) {
    Sensitive(m.recEditItem, TRUE);
  } else {
    NoRecEdition();
    if (shown == SHOWN_CONSENSUS) Sensitive(m.cleanConsensusItem, TRUE);
  }
  return TRUE;
}
