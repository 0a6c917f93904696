// The main window's data commands: opening a data file, closing the data,
// quitting, and saving or clearing the log.
#include <initializer_list>

#include "commands/data.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/dialogs.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "gui/widgets/widgets.h"
#include "map/map.h"
#include "output/out.h"
#include "treeview/tview.h"

namespace {

struct Filter {
  const gchar* name;
  const gchar* pattern;
};

// Runs a modal chooser over mainWindow in the folder of kind with its filters (the first selected);
// the chosen name (caller frees with g_free), or NULL. The chooser is gone on return.
// An extra widget, when given, sits below the files; entry (inside it) gives
// its text to *typed when a file is chosen (caller frees with g_free).
gchar* ChooseFile(const gchar* title, GtkFileChooserAction action, const gchar* acceptStock, ChooserKind kind,
                  std::initializer_list<Filter> filters, const gchar* proposedName = nullptr,
                  GtkWidget* extra = nullptr, GtkWidget* entry = nullptr, gchar** typed = nullptr) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title, GTK_WINDOW(mainWindow), action, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, acceptStock,
      GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  GtkFileFilter* first = nullptr;
  for (const Filter& f : filters) {
    GtkFileFilter* filter = CreateFileFilter(f.name, f.pattern, chooser);
    if (!first) first = filter;
  }
  if (first) gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), first);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  PrepareChooser(chooser, kind, proposedName);
  if (extra) gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), extra);
  gchar* name = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (entry && typed) *typed = g_strdup(gtk_entry_get_text(GTK_ENTRY(entry)));
  }
  gtk_widget_destroy(chooser);
  return name;
}

void Sensitive(GtkWidget* widget, gboolean on) { gtk_widget_set_sensitive(widget, on); }

// Reads with the parsing window open; it closes itself at the tick after the read.
gboolean ReadWithProgress(const gchar* path) {
  progress.done = 0;
  progress.total = 1;  // until the reader knows the file's size
  progress.running = 1;
  g_timeout_add(100, UpdateParsingProgress, ParsingProgress(&progress));
  return RunOpenCommand(path, &progress);
}

}  // namespace

// The age unit last typed in the open chooser; empty: chosen per tree.
static gchar* ageUnitText = nullptr;

void OnMenuOpen(GtkMenuItem*, gpointer) {
  // How branch lengths become ages, for the Newick and Nexus trees opened.
  GtkWidget* extra = gtk_hbox_new(FALSE, 6);
  GtkWidget* before = gtk_label_new("Ages of Newick and Nexus trees: 1 age unit =");
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 10);
  gtk_widget_set_name(entry, "ageUnitEntry");
  gtk_widget_set_tooltip_text(entry, "How many branch-length units one age unit is; leave it empty to let NEF "
                                     "choose a power of ten per tree");
  if (ageUnitText) gtk_entry_set_text(GTK_ENTRY(entry), ageUnitText);
  GtkWidget* after = gtk_label_new("branch-length units (empty: chosen per tree)");
  gtk_box_pack_start(GTK_BOX(extra), before, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(extra), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(extra), after, FALSE, FALSE, 0);
  gtk_widget_show_all(extra);
  gchar* typed = nullptr;
  gchar* path = ChooseFile("Open File", GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_OPEN, CHOOSER_DATA,
                           {{"Phylogeny in a XML file (*.xml)", "*.xml"},
                            {"Phylogeny in a KML (Google Earth) file (*.kml)", "*.kml"},
                            {"Trees in Newick or Nexus (*.nwk, *.newick, *.new, *.tre, *.tree, *.trees, *.treefile, "
                             "*.nex, *.nexus)",
                             "*.nwk;*.newick;*.new;*.tre;*.tree;*.trees;*.treefile;*.nex;*.nexus"},
                            {"All files (*.*)", "*.*"}},
                           nullptr, extra, entry, &typed);
  if (!path) return;
  g_free(ageUnitText);
  ageUnitText = typed;
  SetAgeUnitCommand(ageUnitText);
  OpenDataFile(path);
  g_free(path);
}

gboolean OpenDataFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  // Records read onto a grid would get no cell: "_Open..." is off then.
  g_return_val_if_fail(!GetGridState(), FALSE);
  int treesBefore = numTrees;
  gboolean ok = ReadWithProgress(path);
  // A reader that failed keeps the trees it had finished: they are shown, so
  // that they can be used or closed like any others.
  if (ok || numTrees > treesBefore) {
    MainData& m = mainData;
    for (GtkWidget* w : {m.feedItem, m.saveAsItem, m.closeItem, m.gridMenu, m.editMenu,
                         m.hotMouseItem, m.geoBrowserItem})
      Sensitive(w, TRUE);
    OpenNewTree();
    ChangeGeo();
    OnChangeRec();
    // A data file may carry node ages, and with them a maximum time.
    SetWholeEntry(m.maxTimeEntry, params.maxTime);
    SetWholeEntry(m.timeLagEntry, params.maxTimeLag);
    Sensitive(m.prevNodeButton, TRUE);
    Sensitive(m.nextNodeButton, TRUE);
    if (numTrees > 1 && activeTree && activeTree->next) Sensitive(m.nextTreeButton, TRUE);
    FlushLog();
    // Closed windows come back with the data they show.
    PresentWindow(treeViewWindow);
    PresentWindow(mapWindow);
  }
  progress.running = 0;
  return ok;
}

gboolean CloseData() {
  if (!AskUser("\nClose the current data?\n")) return FALSE;
  RunCloseDataCommand();
  return TRUE;
}

void OnMenuClose(GtkMenuItem*, gpointer) {
  if (!CloseData()) return;
  MainData& m = mainData;
  for (GtkWidget* w : {m.feedItem, m.saveAsItem, m.openResItem, m.saveResItem, m.closeItem,
                       m.reDoGridItem, m.destroyGridItem, m.gridTableItem, m.gridMenu,
                       m.consensusItem, m.cleanConsensusItem, m.refineItem, m.filterItem,
                       m.cleanItem, m.searchMenu, m.searchButton, m.prevRecButton,
                       m.nextRecButton, m.copyButton, m.orRadio, m.bufferRadio, m.consensusRadio,
                       m.prevTreeButton, m.nextTreeButton, m.prevNodeButton, m.nextNodeButton,
                       m.editMenu, m.hotMouseItem, m.recEditItem, m.geoBrowserItem})
    Sensitive(w, FALSE);
  for (GtkWidget* w : {m.setFillItem, m.createGridItem, m.openItem}) Sensitive(w, TRUE);
  SetChecked(m.useTimeCheck, FALSE);
  SetChecked(m.hotMouseItem, FALSE);
  SetChecked(m.recEditItem, FALSE);
  // The grid went with the data: the map's grid items go off as when it is destroyed.
  ActivateGrid(FALSE);
  ExplainGreyedItems();
  ChangeGeo();
  OnChangeTree(nullptr);
  OnChangeRec();
  ShowBanner();
}

void OnMenuQuit(GtkMenuItem*, gpointer) {
  if (trees && !CloseData()) return;
  SaveWindowPlaces();
  gtk_main_quit();
}

void OnMenuSaveLog(GtkMenuItem*, gpointer) {
  gchar* path = ChooseFile("Save File", GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_SAVE, CHOOSER_EXPORTS,
                           {{"Text file (*.txt)", "*.txt"}}, "untitled.txt");
  if (!path) return;
  path = CheckExtention(path, "txt");
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(mainData.logBuffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(mainData.logBuffer, &start, &end, FALSE);
  WriteOutLog(path, text);
  g_free(text);
  g_free(path);
}

void OnMenuClearLog(GtkMenuItem*, gpointer) { ShowBanner(); }
