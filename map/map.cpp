// The map window: its construction and its close button, which only iconifies.
#include "map/map.h"

#include "gui/widgets/widgets.h"
#include "core/biogeo.h"

// The map lives as long as the program: closing it only iconifies it.
static gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_window_iconify(GTK_WINDOW(window));
  return TRUE;
}

void StartMapWindow() {
  GtkWidget* mapBox = gtk_vbox_new(FALSE, 0);
  GtkWidget* window = CreateWindow("NEF: MapWindow", 100, 200, 800, 500, OnDelete, mapBox);
  mapWindow = window;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  g_object_unref(accel);
  gtk_widget_show(window);
}

// The map's drawing is not built yet: these keep the other windows' calls in
// their place and repaint what there is.
void ChangeGeo() {
  if (mapWindow) gtk_widget_queue_draw(GTK_WIDGET(mapWindow));
}

void ActivateGrid(gboolean) { ChangeGeo(); }

void SetEdition(int) {}

void PaintNewGeoRef(GeoRef*) { ChangeGeo(); }
