// The main window's Search menu: heuristic search and refinement under their
// progress windows, consensus, cleaning and filtering. What each runs is in
// commands/search.h; the dialogs are gui/dialogs.cpp.
#include <initializer_list>

#include "analysis/search.h"
#include "commands/search.h"
#include "core/biogeo.h"
#include "gui/dialogs.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "map/map.h"
#include "treeview/tview.h"

namespace {

void Sensitive(GtkWidget* widget, gboolean on) { gtk_widget_set_sensitive(widget, on); }

gboolean Active(GtkWidget* toggle) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
}

const gchar* Text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

void RefreshAll() {
  ChangeGeo();
  OnUpdateTree();
  OnChangeRec();
}

// The parameter page first, as every run needs the costs it shows; a
// change re-evaluates every stored reconstruction.
gboolean ApplyPage() { return ApplyParams(TRUE); }

void NoRecEdition() {
  SetChecked(mainData.recEditItem, FALSE);
  Sensitive(mainData.recEditItem, FALSE);
}

// After a search or refinement, stopped or not: the buffers are shown and
// every command over stored reconstructions is offered.
void ShowStoredReconstructions() {
  MainData& m = mainData;
  Sensitive(m.bufferRadio, TRUE);
  Sensitive(m.consensusRadio, TRUE);
  ShowReconstructionRadio(m.bufferRadio);
  for (GtkWidget* item : {m.saveResItem, m.consensusItem, m.refineItem, m.filterItem, m.cleanItem})
    Sensitive(item, TRUE);
  Sensitive(m.cleanConsensusItem, FALSE);
  FlushLog();
}

SearchAnswers ReadSearchAnswers(const SearchDialogData* d) {
  SearchAnswers a = {};
  a.iterations = Text(d->itersEntry);
  a.hold = Text(d->holdEntry);
  a.sectorSize = Text(d->sectorEntry);
  a.generations = Text(d->generationsEntry);
  a.acceptEquals = Text(d->acceptEntry);
  a.keepActual = Active(d->keepActualCheck);
  a.keepAll = Active(d->keepAllCheck);
  a.page = Active(d->pageCheck);
  a.orConstrained = Active(d->orCheck);
  a.flip = Active(d->flipCheck);
  a.sectors = Active(d->startSectorRadio) ? SECTORS_START
              : Active(d->fullSectorRadio) ? SECTORS_FULL
                                           : SECTORS_NONE;
  a.annealing = Active(d->blindRadio)   ? ANNEAL_BLIND
                : Active(d->gibbsRadio) ? ANNEAL_GIBBS
                : Active(d->nixonRadio) ? ANNEAL_NIXON
                                        : ANNEAL_NONE;
  return a;
}

// The progress window opens before the run starts, so its counters must
// already say that a task runs.
void StartProgress() {
  ResetProgress(progress);
  progress.running = 1;
}

void DoSearch(gboolean keepActual) {
  ShowReconstructionRadio(mainData.orRadio);
  {
    InputBlock block;
    StartProgress();
    g_timeout_add(100, UpdateSearchProgress, SearchProgress(&progress, TRUE));
    RunSearchCommand(FALSE, keepActual, &progress);
  }
  ShowStoredReconstructions();
}

}  // namespace

// The grab goes to a shown (so realised) invisible window: events the grab
// diverts to it must find a window to be delivered to.
InputBlock::InputBlock() : guard(gtk_invisible_new()) {
  gtk_widget_show(guard);
  gtk_grab_add(guard);
}

InputBlock::~InputBlock() {
  gtk_grab_remove(guard);
  gtk_widget_destroy(guard);
}

void ShowReconstructionRadio(GtkWidget* radio) {
  // An active radio does not toggle again.
  if (Active(radio)) {
    CheckRadioRec();
    RefreshAll();
  } else {
    SetChecked(radio, TRUE);
  }
}

void OnMenuPageHeuristic(GtkMenuItem*, gpointer) {
  gboolean changed = ApplyPage();
  SearchDialogData* dialog = SearchDialog();
  gboolean due = FALSE, keepActual = FALSE;
  const FieldRule rules[] = {
      {dialog->itersEntry, TRUE, 1, G_MAXINT, "Iterations: a whole number of 1 or more", nullptr},
      {dialog->holdEntry, TRUE, 1, G_MAXINT, "Hold: a whole number of 1 or more", nullptr},
      {dialog->sectorEntry, TRUE, 1, G_MAXINT, "Sector size: a whole number of 1 or more", nullptr},
      {dialog->generationsEntry, TRUE, 1, G_MAXINT, "Generations: a whole number of 1 or more", nullptr},
      {dialog->acceptEntry, TRUE, 1, 100, "Accept equals: a whole number from 1 to 100", nullptr},
  };
  if (RunCheckedDialog(dialog->dialog, rules, G_N_ELEMENTS(rules)) == GTK_RESPONSE_ACCEPT) {
    SearchAnswers answers = ReadSearchAnswers(dialog);
    keepActual = answers.keepActual;
    due = TakeSearchAnswers(answers);
  }
  DestroySearchDialog(dialog);
  if (due)
    DoSearch(keepActual);
  else if (changed)
    ShowReconstructionRadio(mainData.orRadio);  // the re-evaluation left the OR reconstructions current
}

void OnButtonSearch(GtkButton*, gpointer) { OnMenuPageHeuristic(nullptr, nullptr); }

void OnMenuRefine(GtkMenuItem*, gpointer) {
  gboolean changed = ApplyPage();
  RefineDialogData* d = RefineDialog();
  const FieldRule rule = {d->maxHoldEntry, TRUE, 1, G_MAXINT, "Max. hold: a whole number of 1 or more",
                            d->simpleRadio};
  gboolean accepted = RunCheckedDialog(d->dialog, &rule, 1) == GTK_RESPONSE_ACCEPT;
  if (accepted)
    TakeRefineAnswers({Text(d->maxHoldEntry), Active(d->fuseRadio), Active(d->pageCheck),
                       Active(d->flipCheck), Active(d->orCheck), EVAL_FAST});
  DestroyRefineDialog(d);
  if (!accepted) {
    if (changed) ShowReconstructionRadio(mainData.orRadio);
    return;
  }
  {
    InputBlock block;
    StartProgress();
    g_timeout_add(100, UpdateRefineProgress, RefineProgress(&progress, TRUE));
    RunRefineCommand(FALSE, &progress);
  }
  ShowStoredReconstructions();
}

void OnMenuConsensus(GtkMenuItem*, gpointer) {
  RunConsensusCommand();
  Sensitive(mainData.cleanConsensusItem, TRUE);
  // Showing the consensus radio builds the consensus again.
  ShowReconstructionRadio(mainData.consensusRadio);
}

void OnMenuCleanConsensus(GtkMenuItem*, gpointer) {
  if (!AskUser("\nDo you want to clean consensus?\n")) return;
  RunCleanConsensusCommand();
  Sensitive(mainData.cleanConsensusItem, FALSE);
  // Still on the consensus radio, this builds the consensus again at once.
  CheckRadioRec();
  RefreshAll();
}

void OnMenuClean(GtkMenuItem*, gpointer) {
  if (!AskUser("\nDo you want to clean reconstruction buffer (Results will be lost!)?\n")) return;
  RunCleanCommand();
  MainData& m = mainData;
  for (GtkWidget* w : {m.saveResItem, m.consensusItem, m.cleanConsensusItem, m.bufferRadio,
                       m.consensusRadio, m.filterItem, m.refineItem, m.cleanItem})
    Sensitive(w, FALSE);
  ShowReconstructionRadio(m.orRadio);
  NoRecEdition();
  FlushLog();
}

void OnMenuFilter(GtkMenuItem*, gpointer) {
  EntryDialogData* dialog = CounterEntryDialog(GTK_WIDGET(mapWindow), 0, "Filter", "Extra cost");
  const FieldRule rule = {dialog->entry, FALSE, 0, G_MAXDOUBLE, "Extra cost: a number of 0 or more", nullptr};
  if (RunCheckedDialog(dialog->dialog, &rule, 1) == GTK_RESPONSE_ACCEPT &&
      RunFilterCommand(Text(dialog->entry))) {
    ShowReconstructionRadio(mainData.orRadio);
    FlushLog();
  }
  DestroyEntryDialog(dialog);
}
