// The main window's results commands: reading stored reconstructions back
// from a results file and saving them. What each runs is commands/files.h.
#include <initializer_list>

#include "commands/files.h"
#include "gui/dialogs.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "output/out.h"

// Opening reads the file under a timer that polls the shared progress record, and enables the
// commands over stored reconstructions just when the read succeeds. Saving runs under an activity
// window instead. Both handlers own the path the chooser returns and free it.
void OnMenuOpenRes(GtkMenuItem*, gpointer) {
  static const ChooserFilter filters[] = {{"NEF in a XML file (*.nfr)", "*.nfr"}, {"All files (*.*)", "*.*"}};
  gchar* path = RunFileChooser("Open File", GTK_FILE_CHOOSER_ACTION_OPEN, CHOOSER_RESULTS, filters, G_N_ELEMENTS(filters),
                               nullptr, nullptr);
  if (!path) return;
  ResetProgress(progress);
  progress.total = 1;  // until the reader knows the file's size
  progress.running = 1;
  g_timeout_add(100, UpdateParsingProgress, ParsingProgress(&progress));
  // Done before the read, so a failed one leaves the OR reconstructions selected; success moves on
  // to bufferRadio.
  ShowOrReconstruction();
  if (OpenResultsCommand(path, &progress)) {
    FlushLog();
    MainData& m = mainData;
    gtk_widget_set_sensitive(m.bufferRadio, TRUE);
    gtk_widget_set_sensitive(m.consensusRadio, TRUE);
    ShowReconstructionRadio(m.bufferRadio);
    // cleanConsensusItem is left out, as OnMenuConsensus enables it.
    for (GtkWidget* item : {m.saveResItem, m.refineItem, m.consensusItem, m.filterItem, m.cleanItem})
      gtk_widget_set_sensitive(item, TRUE);
  }
  // Reached after success and failure alike, so the record never goes on reporting a running task.
  progress.running = 0;
  g_free(path);
}

void OnMenuSaveRes(GtkMenuItem*, gpointer) {
  static const ChooserFilter filters[] = {{"NEF Results XML file (*.nfr)", "*.nfr"}};
  int selected = -1;
  gchar* path = RunFileChooser("Save File", GTK_FILE_CHOOSER_ACTION_SAVE, CHOOSER_RESULTS, filters, G_N_ELEMENTS(filters),
                               "untitled.nfr", &selected);
  if (!path) return;
  ActivityProgressData* activity = BeginActivity("Writing results", FALSE);
  // The single filter has index 0; at -1 nothing is written.
  if (selected == 0) {
    // The returned pointer replaces path and is the one freed below.
    path = CheckExtention(path, "nfr");
    SaveResultsCommand(path);
  }
  EndActivity(activity);
  FlushLog();
  g_free(path);
}
