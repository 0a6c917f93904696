// The main window's commands that add records to the data and save the data
// or the grid's tables in the export formats, and the file chooser they and
// the results commands share. The formats are commands/export.h.
#include <initializer_list>
#include <string>
#include <vector>

#include "commands/export.h"
#include "commands/files.h"
#include "gui/dialogs.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "gui/widgets/widgets.h"
#include "map/map.h"

namespace {

// The chosen name and the format of the filter selected, or NULL when the
// chooser was cancelled.
gchar* ChooseFormat(const ExportFormat* const* formats, const gchar* proposedName,
                    const ExportFormat** chosen) {
  std::vector<std::string> patterns;
  for (const ExportFormat* const* f = formats; *f; f++) patterns.push_back(std::string("*.") + (*f)->extension);
  std::vector<ChooserFilter> filters;
  for (size_t i = 0; i < patterns.size(); i++) filters.push_back({formats[i]->filter, patterns[i].c_str()});
  int selected = -1;
  gchar* path = RunFileChooser("Save File", GTK_FILE_CHOOSER_ACTION_SAVE, CHOOSER_EXPORTS, filters.data(),
                               static_cast<int>(filters.size()), proposedName, &selected);
  *chosen = selected >= 0 ? formats[selected] : nullptr;
  return path;
}

// Writes under the activity window; the format's extension is given to a
// name without one, and the filter alone decides the writer.
void WriteFormat(const ExportFormat* format, const gchar* path) {
  if (!format) return;
  ActivityProgressData* activity = BeginActivity("Writing data", FALSE);
  RunExportCommand(format, path, DefaultExportChoice());
  EndActivity(activity);
  FlushLog();
}

}  // namespace

gchar* RunFileChooser(const gchar* title, GtkFileChooserAction action, ChooserKind kind,
                      const ChooserFilter* filters, int count, const gchar* proposedName, int* selected) {
  const gboolean save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(title, GTK_WINDOW(mainWindow), action, GTK_STOCK_CANCEL,
                                                   GTK_RESPONSE_CANCEL, save ? GTK_STOCK_SAVE : GTK_STOCK_OPEN,
                                                   GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  std::vector<GtkFileFilter*> made;
  for (int i = 0; i < count; i++) made.push_back(CreateFileFilter(filters[i].name, filters[i].pattern, chooser));
  if (!made.empty()) gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), made[0]);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  PrepareChooser(chooser, kind, proposedName);
  gchar* name = nullptr;
  if (selected) *selected = -1;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    for (size_t i = 0; selected && i < made.size(); i++)
      if (made[i] == filter) *selected = static_cast<int>(i);
  }
  gtk_widget_destroy(chooser);
  return name;
}

void OnMenuFeed(GtkMenuItem*, gpointer) {
  static const ChooserFilter filters[] = {{"Nef XML file (*.xml)", "*.xml"},
                                          {"Google Earth KML file (*.kml)", "*.kml"},
                                          {"vNDM XYD file (*.xyd)", "*.xyd"},
                                          {"Tab delimited text (*.txt)", "*.txt"},
                                          {"Tables (*.txt, *.csv, *.tsv)", "*.txt;*.csv;*.tsv"},
                                          // A download's occurrence table, or its simple CSV.
                                          {"GBIF downloads", "occurrence*.txt;verbatim*.txt;*.csv"},
                                          {"All files (*.*)", "*.*"}};
  gchar* path = RunFileChooser("Feed records from file", GTK_FILE_CHOOSER_ACTION_OPEN, CHOOSER_DATA, filters,
                               G_N_ELEMENTS(filters), nullptr, nullptr);
  if (!path) return;
  ResetProgress(progress);
  progress.total = 1;  // until the reader knows the file's size
  progress.running = 1;
  g_timeout_add(100, UpdateParsingProgress, ParsingProgress(&progress));
  FeedReport report = FeedRecordsCommand(path, &progress);
  if (report.records > 0) {
    ChangeGeo();
    OnChangeRec();
  }
  FlushLog();
  progress.running = 0;
  g_free(path);
}

void OnMenuSaveAs(GtkMenuItem*, gpointer) {
  const ExportFormat* format = nullptr;
  gchar* path = ChooseFormat(GetSaveDataFormats(), "untitled", &format);
  if (!path) return;
  WriteFormat(format, path);
  g_free(path);
}

void OnMenuGridTable(GtkMenuItem*, gpointer) {
  const ExportFormat* format = nullptr;
  gchar* path = ChooseFormat(GetGridTableFormats(), "untitled", &format);
  if (path) WriteFormat(format, path);
  g_free(path);
  // The tables are made over the OR reconstructions, saved or not.
  ShowOrReconstruction();
}
