// The parameter page: moves texts and checks between its widgets and the
// command layer's page, which holds every check and log line.
#include <array>

#include "analysis/search.h"
#include "commands/grid.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "map/map.h"
#include "treeview/tview.h"

namespace {

// Ties an entry to the page member holding its text, so that reading and writing the page walk one
// table and cannot pair them differently.
struct EntryText {
  GtkWidget* entry;
  gchar* ParamPage::*text;
};

// Built from mainData at each call, so it holds the widgets of that moment. A new text needs a row
// here and a larger array size; a size raised without a row would leave a null entry.
std::array<EntryText, 6> PageEntries() {
  const MainData& m = mainData;
  return {{{m.distCostEntry, &ParamPage::removalCost},
           {m.overlapEntry, &ParamPage::overlap},
           {m.partialCostEntry, &ParamPage::partialCost},
           {m.maxTimeEntry, &ParamPage::maxTime},
           {m.timeLagEntry, &ParamPage::maxTimeLag},
           {m.lagCostEntry, &ParamPage::lagCost}}};
}

gboolean Active(GtkWidget* toggle) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
}

}  // namespace

// Overwrites the text pointers without freeing them, so it needs an empty or cleared page. The
// texts are copied because an entry's own string does not survive the later gtk_entry_set_text.
void ReadParamPage(ParamPage& page) {
  for (const EntryText& e : PageEntries())
    page.*e.text = g_strdup(gtk_entry_get_text(GTK_ENTRY(e.entry)));
  page.fractionalCost = Active(mainData.fracCostCheck);
  page.partialRemoval = Active(mainData.partialCheck);
  page.useTime = Active(mainData.useTimeCheck);
  page.fractionalTime = Active(mainData.fracTimeCheck);
}

// A null text leaves its entry untouched. Checks are not written back, which lets ShowParamTexts
// pass a page with only its texts filled.
void WriteParamPage(const ParamPage& page) {
  for (const EntryText& e : PageEntries())
    if (const gchar* text = page.*e.text) gtk_entry_set_text(GTK_ENTRY(e.entry), text);
}

void ShowParamTexts() {
  ParamPage page{};
  ResetParamPageTexts(&page);
  WriteParamPage(page);
  ClearParamPage(&page);
}

gboolean ApplyParams(gboolean force) {
  ParamPage page{};
  ReadParamPage(page);
  gboolean changed = RunApplyParamsCommand(&page, force);
  WriteParamPage(page);
  ClearParamPage(&page);
  // A refused value is reported even when nothing changed: shown now, not with the next report.
  if (outLog->len > 0) FlushLog();
  return changed;
}

void OnButtonApply(GtkButton*, gpointer) {
  if (ApplyParams(FALSE) && GetGridState()) ShowOrReconstruction();
}

void OnButtonCancel(GtkButton*, gpointer) { ShowParamTexts(); }

void OnUseTime(GtkToggleButton* check, gpointer) {
  // Without node ages there is no time to use.
  if (gtk_toggle_button_get_active(check) && params.maxTime == 0)
    gtk_toggle_button_set_active(check, FALSE);
}
