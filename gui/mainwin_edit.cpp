// The main window's Edit menu: the map's and the tree view's editing modes
// and the record browser (gui/browser.cpp). Saving and clearing the log are
// in mainwin_data.cpp.
#include "commands/map.h"
#include "core/biogeo.h"
#include "gui/dialogs.h"
#include "gui/mainwin_state.h"
#include "map/map.h"
#include "treeview/tview.h"

namespace {

int Checked(GtkWidget* item) { return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? 1 : 0; }

}  // namespace

void OnMenuHotCheck(GtkMenuItem*, gpointer) { SetEdition(Checked(mainData.hotMouseItem)); }

void OnMenuRecEditCheck(GtkMenuItem*, gpointer) { SetRecEdition(Checked(mainData.recEditItem)); }

void OnMenuGeoBrowser(GtkMenuItem*, gpointer) {
  GeoRef* first = GetBrowserStart(activeNode);
  if (first) GeoRefBrowser(first, Checked(mainData.hotMouseItem));
}
