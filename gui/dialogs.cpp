// The input dialogs: grid settings, one-value dialogs, map centre and limits,
// search and refine options, node data. The progress windows are in progress.cpp.
#include "gui/dialogs.h"

#include <cmath>

#include "core/biogeo.h"
#include "gui/widgets/widgets.h"
#include "input/parser.h"
#include "output/out.h"

namespace {

// Every input dialog: modal, gone with its parent, OK answers accept.
GtkWidget* NewDialog(const gchar* title, gpointer parent) {
  // The parent arrives as an untyped pointer, so the window globals and widgets can both be
  // passed; GTK_WINDOW checks the type. With a NULL parent the dialog stands alone and has no
  // window to follow when one closes. The flags need the cast because combining enum values with |
  // gives an int in C++.
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      title, parent ? GTK_WINDOW(parent) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT |
                                  GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_OK, GTK_RESPONSE_ACCEPT, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
  // Makes OK the default button. The entries made by Field activate the default widget, so without
  // this line Enter in them would do nothing.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return dialog;
}

// The area above the buttons. The constructors below pack their rows into it, top to bottom in the
// order of their calls.
GtkWidget* Content(GtkWidget* dialog) { return GTK_DIALOG(dialog)->vbox; }

// A labelled entry in which Enter presses OK.
GtkWidget* Field(const gchar* label, GtkWidget* box) {
  GtkWidget* entry = CreateEntry(label, box);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  return entry;
}

// Shows each widget as it is packed, because gtk_dialog_run shows the dialog itself but not its
// children. Inner rows and columns go through here too: a box left hidden would hide everything
// inside it.
void Pack(GtkWidget* box, GtkWidget* widget) {
  gtk_box_pack_start(GTK_BOX(box), widget, TRUE, TRUE, 2);
  gtk_widget_show(widget);
}

void Separator(GtkWidget* box) { Pack(box, gtk_hseparator_new()); }

// Numbers are shown with a decimal point whatever the locale.
void SetReal(GtkWidget* entry, double value) {
  // Four decimals are kept, so 12.34567 is shown as 12.3457, and a caller that reads the entry
  // back gets the rounded number even if the user changed nothing. The print uses the locale's
  // decimal mark, so CheckRealStr must run before the text reaches the entry.
  gchar* text = g_strdup_printf("%.4f", value);
  CheckRealStr(text);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  g_free(text);
}

void SetWhole(GtkWidget* entry, long value) {
  gchar* text = g_strdup_printf("%ld", value);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  g_free(text);
}

// The underscore in a label marks the next letter as its Alt shortcut: "_Flip nodes" answers to
// Alt+F. Letters should differ within one dialog.
GtkWidget* Check(GtkWidget* box, const gchar* label, gboolean active) {
  GtkWidget* check = gtk_check_button_new_with_mnemonic(label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), active);
  Pack(box, check);
  return check;
}

// A radio joining the group of previous (a new group when NULL).
GtkWidget* Radio(GtkWidget* box, GtkWidget* previous, const gchar* label) {
  // Any member of a group can serve as previous, so callers can pass the group's first radio every
  // time. GTK turns on the first radio of a new group by itself, which makes it the choice when
  // nothing else is set.
  GtkWidget* radio =
      previous ? gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(previous), label)
               : gtk_radio_button_new_with_mnemonic(nullptr, label);
  Pack(box, radio);
  return radio;
}

// Only turns a toggle on. For a radio that is enough, since GTK then turns off the one that was
// active in its group.
void SetActive(GtkWidget* toggle) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE); }

// Shared base of the three one-entry dialogs, which differ only in how they fill the entry. The
// record comes from the slice allocator, so it has to be released by DestroyEntryDialog and not by
// g_free.
EntryDialogData* EntryDialog(GtkWidget* parent, const gchar* title, const gchar* label) {
  auto* data = g_slice_new0(EntryDialogData);
  data->dialog = NewDialog(title, parent);
  data->entry = Field(label, Content(data->dialog));
  Separator(Content(data->dialog));
  return data;
}

// The line under a field that says what it accepts; made on first use.
GtkWidget* RuleLabel(GtkWidget* entry) {
  // The label is remembered on the entry itself, so a second failed OK reuses it instead of
  // stacking another line. The stored pointer owns nothing: the box holds the label.
  auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(entry), "nef-rule"));
  if (label) return label;
  label = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  // The entry's direct parent must be a GtkBox, as the label is packed and reordered there.
  GtkWidget* box = gtk_widget_get_parent(entry);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  // Packing put the label last, so it is moved to just after its entry: with the entry at index 1,
  // the label goes to 2 and the later children shift down. The list of children is a copy and is
  // freed here; the widgets in it are not.
  gtk_box_reorder_child(GTK_BOX(box), label, g_list_index(children, entry) + 1);
  g_list_free(children);
  g_object_set_data(G_OBJECT(entry), "nef-rule", label);
  return label;
}

// A rule marks the field and NULL clears it; passing a NULL colour gives the entry back its theme
// background. Clearing a field that was never marked still creates its label, but leaves it
// hidden.
void MarkField(GtkWidget* entry, const gchar* rule) {
  GtkWidget* label = RuleLabel(entry);
  if (rule) {
    static const GdkColor pink = {0, 0xFFFF, 0xD0D0, 0xD0D0};
    gtk_widget_modify_base(entry, GTK_STATE_NORMAL, &pink);
    gtk_label_set_text(GTK_LABEL(label), rule);
    gtk_widget_show(label);
  } else {
    gtk_widget_modify_base(entry, GTK_STATE_NORMAL, nullptr);
    gtk_widget_hide(label);
  }
}

}  // namespace

// Whole numbers and reals take separate readers, then share one range test. NULL text counts as
// empty and is refused in both cases where the reader finds no number.
gboolean FollowsRule(const gchar* text, const FieldRule& rule) {
  double value = 0.0;
  if (rule.whole) {
    // Read wide, so that a number past the int range is refused, not cut.
    gchar* copy = g_strstrip(g_strdup(text ? text : ""));
    gchar* end = nullptr;
    // A number too long even for 64 bits is clamped to the nearest limit by the reader, so it
    // still fails any smaller bound in the range test.
    value = static_cast<double>(g_ascii_strtoll(copy, &end, 10));
    // The whole text must be used up: " 12 " passes once stripped, while "12.5" stops at the point
    // and is refused. The test of *copy is needed for empty text, where end also sits on the
    // terminator. It must run before g_free, as end points into copy.
    const gboolean whole = *copy && end && *end == '\0';
    g_free(copy);
    if (!whole) return FALSE;
  } else if (ReadWholeReal(text ? text : "", &value) != 2 || !std::isfinite(value)) {
    // The same reader as the data files and the parameter page.
    return FALSE;
  }
  return value >= rule.min && value <= rule.max;
}

// The dialog is left alive on return, so the caller can read the entries and must destroy it
// afterwards. With a count of 0, OK is accepted at once.
gint RunCheckedDialog(GtkWidget* dialog, const FieldRule* rules, int count) {
  for (;;) {
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Cancel and closing the window leave here before any entry is touched, so bad text never
    // blocks the way out.
    if (response != GTK_RESPONSE_ACCEPT) return response;
    // Every field is checked in each round, so all the bad ones are marked together. The order of
    // the rules decides the focus: if the second and fourth fail, both turn pink and the second
    // gets the cursor.
    GtkWidget* first = nullptr;
    for (int i = 0; i < count; i++) {
      const FieldRule& r = rules[i];
      // A read-only field cannot be corrected by the user, and one whose toggle is off is not in
      // use, so neither may hold the dialog open.
      const gboolean counts = gtk_editable_get_editable(GTK_EDITABLE(r.entry)) &&
                              (!r.when || gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r.when)));
      if (!counts) {
        // Clears a mark left from an earlier round, for example when the user answered a refused
        // field by switching its toggle off.
        MarkField(r.entry, nullptr);
        continue;
      }
      gboolean ok = FollowsRule(gtk_entry_get_text(GTK_ENTRY(r.entry)), r);
      MarkField(r.entry, ok ? nullptr : r.rule);
      if (!ok && !first) first = r.entry;
    }
    if (!first) return response;
    gtk_widget_grab_focus(first);
  }
}

GridDialogData* GridDialog(double gridSize, int maxFill, gboolean editable) {
  auto* data = g_slice_new0(GridDialogData);
  data->dialog = NewDialog("Grid settings", mainWindow);
  GtkWidget* box = Content(data->dialog);
  data->sizeEntry = Field("Grid Size", box);
  SetReal(data->sizeEntry, gridSize);
  Separator(box);
  data->fillEntry = Field("Maximum fill", box);
  SetWhole(data->fillEntry, maxFill);
  SetTip(data->sizeEntry, "The side of a square cell, in degrees of latitude and longitude");
  SetTip(data->fillEntry,
         "How many cells around its records a distribution is widened by (0: only the records' own cells)");
  Separator(box);
  // First of its group, so it stays chosen when gridMode has neither neighborhood bit. With both
  // bits set, the test below also picks Moore.
  data->mooreRadio = Radio(box, nullptr, "_Moore neighborhood");
  data->vonNeumannRadio = Radio(box, data->mooreRadio, "_Von Neumann neighborhood");
  if (gridMode & GRID_MOORE)
    SetActive(data->mooreRadio);
  else if (gridMode & GRID_VON_NEUMANN)
    SetActive(data->vonNeumannRadio);
  // The entries stay readable and can be copied from, and RunCheckedDialog skips them because they
  // are not editable. OK still works, so a read-only dialog can also return accept.
  if (!editable) {
    gtk_editable_set_editable(GTK_EDITABLE(data->sizeEntry), FALSE);
    gtk_editable_set_editable(GTK_EDITABLE(data->fillEntry), FALSE);
    gtk_widget_set_sensitive(data->mooreRadio, FALSE);
    gtk_widget_set_sensitive(data->vonNeumannRadio, FALSE);
  }
  return data;
}

// Read the values before this call: the entries go with the dialog. The dialog is destroyed first
// because its handle lives in the record. NULL is ignored, and the other destructors follow the
// same pattern.
void DestroyGridDialog(GridDialogData* data) {
  if (!data) return;
  gtk_widget_destroy(data->dialog);
  g_slice_free(GridDialogData, data);
}

EntryDialogData* CounterEntryDialog(GtkWidget* parent, int value, const gchar* title,
                                    const gchar* label) {
  EntryDialogData* data = EntryDialog(parent, title, label);
  SetWhole(data->entry, value);
  return data;
}

EntryDialogData* RealEntryDialog(GtkWidget* parent, double value, const gchar* title,
                                 const gchar* label) {
  EntryDialogData* data = EntryDialog(parent, title, label);
  SetReal(data->entry, value);
  return data;
}

EntryDialogData* TextEntryDialog(GtkWidget* parent, const gchar* text, const gchar* title,
                                 const gchar* label) {
  EntryDialogData* data = EntryDialog(parent, title, label);
  // GTK needs a real string here, so NULL is shown as an empty entry.
  gtk_entry_set_text(GTK_ENTRY(data->entry), text ? text : "");
  return data;
}

void DestroyEntryDialog(EntryDialogData* data) {
  if (!data) return;
  gtk_widget_destroy(data->dialog);
  g_slice_free(EntryDialogData, data);
}

CentreDialogData* CentreDialog() {
  auto* data = g_slice_new0(CentreDialogData);
  data->dialog = NewDialog("Centre map", mapWindow);
  GtkWidget* box = Content(data->dialog);
  data->latEntry = Field("Latitude", box);
  data->lonEntry = Field("Longitude", box);
  Separator(box);
  SetReal(data->latEntry, 0.0);
  SetReal(data->lonEntry, 0.0);
  return data;
}

void DestroyCentreDialog(CentreDialogData* data) {
  if (!data) return;
  gtk_widget_destroy(data->dialog);
  g_slice_free(CentreDialogData, data);
}

// The four limits are plain doubles, so swapped arguments would compile; the order is north,
// south, east, west. They are shown as given, without comparing them.
MapLimitsDialogData* MapLimitsDialog(double north, double south, double east, double west) {
  auto* data = g_slice_new0(MapLimitsDialogData);
  data->dialog = NewDialog("Set map limits", mapWindow);
  GtkWidget* box = Content(data->dialog);
  data->northEntry = Field("North (Latitude)", box);
  data->southEntry = Field("South (Latitude)", box);
  Separator(box);
  data->eastEntry = Field("East (Longitude)", box);
  data->westEntry = Field("West (Longitude)", box);
  Separator(box);
  SetReal(data->northEntry, north);
  SetReal(data->southEntry, south);
  SetReal(data->eastEntry, east);
  SetReal(data->westEntry, west);
  return data;
}

void DestroyMapLimitsDialog(MapLimitsDialogData* data) {
  if (!data) return;
  gtk_widget_destroy(data->dialog);
  g_slice_free(MapLimitsDialogData, data);
}

// Reads params but never writes them: the choices take effect only when the caller copies them
// from the widgets after an accept.
SearchDialogData* SearchDialog() {
  auto* data = g_slice_new0(SearchDialogData);
  data->dialog = NewDialog("Search", mainWindow);
  GtkWidget* box = Content(data->dialog);

  GtkWidget* row = gtk_hbox_new(FALSE, 25);
  Pack(box, row);
  GtkWidget* left = gtk_vbox_new(FALSE, 0);
  Pack(row, left);
  data->itersEntry = Field("Iterations", left);
  data->holdEntry = Field("Hold (per iteration)", left);
  GtkWidget* right = gtk_vbox_new(FALSE, 0);
  Pack(row, right);
  data->pageCheck = Check(right, "_Page's heuristic", (params.searchFlags & SEARCH_PAGE) != 0);
  data->flipCheck = Check(right, "_Flip nodes", (params.searchFlags & SEARCH_FLIP) != 0);
  Separator(right);
  // This option is kept in removalFlags, unlike the two above it, which are bits of searchFlags.
  data->orCheck = Check(right, "_OR constrained search",
                        (params.removalFlags & REMOVAL_OR_CONSTRAINED) != 0);
  Separator(box);

  row = gtk_hbox_new(FALSE, 10);
  Pack(box, row);
  left = gtk_vbox_new(FALSE, 0);
  Pack(row, left);
  data->noSectorRadio = Radio(left, nullptr, "_No sectors");
  data->startSectorRadio = Radio(left, data->noSectorRadio, "_Start with a sector");
  data->fullSectorRadio = Radio(left, data->noSectorRadio, "_Full sector search");
  data->sectorEntry = Field("Sector size", left);
  Pack(row, gtk_vseparator_new());
  right = gtk_vbox_new(FALSE, 0);
  Pack(row, right);
  // The NULL starts a second group, so sectors and annealing are chosen independently. Joining the
  // sector group would allow only one choice across both columns.
  data->noAnnealRadio = Radio(right, nullptr, "N_o annealing");
  data->blindRadio = Radio(right, data->noAnnealRadio, "_Blind annealing");
  data->gibbsRadio = Radio(right, data->noAnnealRadio, "_Gibbs annealing");
  data->nixonRadio = Radio(right, data->noAnnealRadio, "Ni_xon annealing");
  data->generationsEntry = Field("Generations", right);
  data->acceptEntry = Field("Accept equals (percent)", right);

  Separator(box);
  // These two boxes start off each time and are not filled from params, so an earlier choice is
  // not carried over.
  data->keepActualCheck = Check(box, "_Keep current reconstructions", FALSE);
  data->keepAllCheck = Check(box, "Keep _all reconstructions", FALSE);
  Separator(box);

  SetTip(data->itersEntry, "How many independent searches start from the OR reconstruction");
  SetTip(data->holdEntry, "How many reconstructions each search keeps at most");
  SetTip(data->noSectorRadio, "Search the whole tree at once");
  SetTip(data->startSectorRadio, "Begin each search on a random set of nodes (a sector), then search all nodes");
  SetTip(data->fullSectorRadio, "Search random sets of nodes (sectors) one after another");
  // The size is used by the sector searches and by two of the annealings, so a FieldRule whose
  // when is a single radio would not cover every use.
  SetTip(data->sectorEntry, "How many nodes a sector holds; also the sample size of Gibbs and Nixon annealing");
  SetTip(data->noAnnealRadio, "After the local search, no annealing");
  SetTip(data->blindRadio, "Random single moves; a worse one is taken with a chance that falls the worse it is");
  SetTip(data->gibbsRadio, "A random sample of moves, one of them chosen with weights that favour cheaper results");
  SetTip(data->nixonRadio, "Random nodes removed by force, a search with them fixed, then another after releasing them");
  SetTip(data->generationsEntry, "How many steps each annealing runs");
  SetTip(data->acceptEntry, "The chance (percent) that an annealing takes a move that leaves the cost as it is; worse moves are taken less often");
  SetWhole(data->itersEntry, params.iterations);
  SetWhole(data->holdEntry, params.hold);
  SetWhole(data->sectorEntry, params.sectorSize);
  SetWhole(data->generationsEntry, params.generations);
  // Unset (0), the search takes 50: the dialog offers what will be used.
  SetWhole(data->acceptEntry,
           params.acceptEquals >= 1 && params.acceptEquals <= 100 ? params.acceptEquals : 50);
  guint16 flags = params.searchFlags;
  // A group shows one choice, so the order of the tests decides if several bits are set: a
  // starting sector wins over a full sector search, and below, blind comes before Gibbs and Gibbs
  // before Nixon.
  if (flags & SEARCH_START_SECTOR)
    SetActive(data->startSectorRadio);
  else if (flags & SEARCH_FULL_SECTOR)
    SetActive(data->fullSectorRadio);
  else
    SetActive(data->noSectorRadio);
  if (flags & SEARCH_BLIND)
    SetActive(data->blindRadio);
  else if (flags & SEARCH_GIBBS)
    SetActive(data->gibbsRadio);
  else if (flags & SEARCH_NIXON)
    SetActive(data->nixonRadio);
  else
    SetActive(data->noAnnealRadio);
  return data;
}

void DestroySearchDialog(SearchDialogData* data) {
  if (!data) return;
  gtk_widget_destroy(data->dialog);
  g_slice_free(SearchDialogData, data);
}

RefineDialogData* RefineDialog() {
  auto* data = g_slice_new0(RefineDialogData);
  data->dialog = NewDialog("Refine", mainWindow);
  GtkWidget* box = Content(data->dialog);
  GtkWidget* row = gtk_hbox_new(FALSE, 25);
  Pack(box, row);
  GtkWidget* left = gtk_vbox_new(FALSE, 0);
  Pack(row, left);
  data->simpleRadio = Radio(left, nullptr, "_Simple refinement");
  data->fuseRadio = Radio(left, data->simpleRadio, "_Fuse reconstructions");
  Pack(row, gtk_vseparator_new());
  GtkWidget* right = gtk_vbox_new(FALSE, 0);
  Pack(row, right);
  // Applies to simple refinement only, which makes simpleRadio the fitting toggle for this field's
  // rule.
  data->maxHoldEntry = Field("Max. Hold (when simple ref.)", right);
  Separator(box);
  // These boxes read the same bits of params as the search dialog, so both dialogs open with the
  // same settings.
  data->pageCheck = Check(box, "_Page's heuristic", (params.searchFlags & SEARCH_PAGE) != 0);
  data->flipCheck = Check(box, "_Flip nodes", (params.searchFlags & SEARCH_FLIP) != 0);
  Separator(box);
  data->orCheck = Check(box, "_OR constrained search",
                        (params.removalFlags & REMOVAL_OR_CONSTRAINED) != 0);
  Separator(box);
  SetWhole(data->maxHoldEntry, params.refineHold);
  // Simple refinement has no bit tested here; it is what remains when SEARCH_FUSE is clear.
  SetActive((params.searchFlags & SEARCH_FUSE) ? data->fuseRadio : data->simpleRadio);
  return data;
}

void DestroyRefineDialog(RefineDialogData* data) {
  if (!data) return;
  gtk_widget_destroy(data->dialog);
  g_slice_free(RefineDialogData, data);
}

NodeDataDialogData* NodeDataDialog(GNode* gnode, gboolean editable) {
  // Returns NULL with a logged warning before anything is allocated, so the caller must test the
  // result before running the dialog. DestroyNodeDataDialog accepts that NULL.
  g_return_val_if_fail(gnode != nullptr && gnode->data != nullptr, nullptr);
  const Node* node = static_cast<const Node*>(gnode->data);
  auto* data = g_slice_new0(NodeDataDialogData);
  data->dialog = NewDialog("Node", treeViewWindow);
  GtkWidget* box = Content(data->dialog);
  data->nameEntry = Field("Node name", box);
  Separator(box);
  data->ageEntry = Field("Node age", box);
  Separator(box);
  // A node without a name shows "unnamed", and the entry then holds it as ordinary text, just as
  // if it had been typed.
  gtk_entry_set_text(GTK_ENTRY(data->nameEntry), node->name ? node->name : "unnamed");
  SetWhole(data->ageEntry, node->age);
  gtk_editable_set_editable(GTK_EDITABLE(data->nameEntry), editable);
  gtk_editable_set_editable(GTK_EDITABLE(data->ageEntry), editable);
  return data;
}

void DestroyNodeDataDialog(NodeDataDialogData* data) {
  if (!data) return;
  gtk_widget_destroy(data->dialog);
  g_slice_free(NodeDataDialogData, data);
}
