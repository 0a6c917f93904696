// The main window's Grid menu: settings, fill of every node, creating,
// recalculating and destroying the grid.
#include <initializer_list>

#include "commands/grid.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/dialogs.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "map/map.h"
#include "output/out.h"
#include "treeview/tview.h"

namespace {

// Each handler runs one grid command and then brings the widgets in line with the result. Creating
// and recalculating send the parameter page through the command: the entries' texts are copied
// into a ParamPage, handed over, written back to the entries and freed. Creating greys the open,
// feed, create and hot mouse items, and destroying gives them back.
void Sensitive(GtkWidget* widget, gboolean on) { gtk_widget_set_sensitive(widget, on); }

gboolean Active(GtkWidget* toggle) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
}

// Called outright after ShowOrReconstruction, because a radio that is already active raises no
// "toggled" and so would refresh nothing.
void RefreshAll() {
  ChangeGeo();
  OnUpdateTree();
  OnChangeRec();
}

}  // namespace

void OnMenuSetGrid(GtkMenuItem*, gpointer) {
  // With a grid present the dialog still opens to show the settings, but even an accepted answer
  // is dropped below.
  gboolean editable = !GetGridState();
  GridDialogData* dialog = GridDialog(actualGridSize, actualFill, editable);
  // G_MINDOUBLE is the smallest normal positive double, so a size of 0 is refused, while a fill of
  // 0 passes.
  const FieldRule rules[] = {
      {dialog->sizeEntry, FALSE, G_MINDOUBLE, G_MAXDOUBLE, "Grid size: a number of degrees above 0", nullptr},
      {dialog->fillEntry, TRUE, 0, G_MAXINT, "Maximum fill: a whole number of 0 or more", nullptr},
  };
  if (RunCheckedDialog(dialog->dialog, rules, G_N_ELEMENTS(rules)) == GTK_RESPONSE_ACCEPT && editable) {
    // The texts belong to the entries, so they must be taken before DestroyGridDialog.
    GridAnswers answers = {gtk_entry_get_text(GTK_ENTRY(dialog->sizeEntry)),
                           gtk_entry_get_text(GTK_ENTRY(dialog->fillEntry)),
                           Active(dialog->mooreRadio), Active(dialog->vonNeumannRadio)};
    if (TakeGridAnswers(answers)) ChangeGeo();
  }
  DestroyGridDialog(dialog);
}

void OnMenuSetFill(GtkMenuItem*, gpointer) { SetFillInAllNodes(); }

void OnMenuCreateGrid(GtkMenuItem*, gpointer) {
  gchar* question = g_strdup_printf(
      "\nDo you want to create a grid with %.4f size and %ld maximum fill?\n", actualGridSize,
      static_cast<long>(actualFill));
  CheckRealStr(question);
  gboolean yes = AskUser(question);
  // Freed before the answer is tested, so that Yes and No both release it.
  g_free(question);
  if (!yes) return;

  ParamPage page{};
  ReadParamPage(page);
  // Set before the window opens: its Stop button clears this flag, and setting it later could undo
  // a stop.
  progress.running = 1;
  ActivityProgressData* activity = BeginActivity("Creating grid", TRUE);
  gboolean created = RunCreateGridCommand(&page, &progress);
  EndActivity(activity);
  progress.running = 0;
  // Done before the result is tested, so a stopped or failed creation also updates the entries and
  // frees the texts.
  WriteParamPage(page);
  ClearParamPage(&page);
  if (!created) {
    // A stopped creation says so; a failed one has told why in its own box.
    FlushLog();
    return;
  }

  MainData& m = mainData;
  for (GtkWidget* w : {m.openItem, m.feedItem, m.createGridItem, m.hotMouseItem})
    Sensitive(w, FALSE);
  // saveResItem, bufferRadio and consensusRadio are not enabled here; a search or an opened
  // results file does that.
  for (GtkWidget* w : {m.openResItem, m.reDoGridItem, m.destroyGridItem, m.gridTableItem,
                       m.searchButton, m.searchMenu, m.orRadio, m.copyButton})
    Sensitive(w, TRUE);
  // Greying leaves the check as it was, so it is cleared separately.
  SetChecked(m.hotMouseItem, FALSE);
  ShowOrReconstruction();
  ActivateGrid(TRUE);
  RefreshAll();
  FlushLog();
}

void OnMenuReDoGrid(GtkMenuItem*, gpointer) {
  if (!AskUser("\nDo you want to recalculate the grid?\n")) return;
  ParamPage page{};
  ReadParamPage(page);
  // There is no Stop button, and the command gets no progress record.
  ActivityProgressData* activity = BeginActivity("Recalculating grid", FALSE);
  RunRedoGridCommand(&page);
  EndActivity(activity);
  WriteParamPage(page);
  ClearParamPage(&page);
  FlushLog();
  ShowOrReconstruction();
  // OnMenuConsensus enables this item again.
  Sensitive(mainData.cleanConsensusItem, FALSE);
  RefreshAll();
}

void OnMenuDestroyGrid(GtkMenuItem*, gpointer) {
  if (!AskUser("\nDo you want to destroy the current grid? (Results will be lost!)\n")) return;
  ActivityProgressData* activity = BeginActivity("Destroying grid", FALSE);
  RunDestroyGridCommand();
  EndActivity(activity);
  ActivateGrid(FALSE);

  MainData& m = mainData;
  for (GtkWidget* w : {m.openItem, m.feedItem, m.createGridItem, m.hotMouseItem})
    Sensitive(w, TRUE);
  // Longer than the list enabled at creation: it also takes in what searches, consensus and opened
  // results enable, such as refineItem and cleanConsensusItem.
  for (GtkWidget* w : {m.openResItem, m.saveResItem, m.reDoGridItem, m.destroyGridItem,
                       m.gridTableItem, m.searchButton, m.recEditItem, m.consensusItem,
                       m.refineItem, m.filterItem, m.cleanItem, m.cleanConsensusItem,
                       m.searchMenu, m.prevRecButton, m.nextRecButton, m.copyButton, m.orRadio,
                       m.bufferRadio, m.consensusRadio})
    Sensitive(w, FALSE);
  SetChecked(m.recEditItem, FALSE);
  OnUpdateTree();
  OnChangeRec();
  FlushLog();
}
