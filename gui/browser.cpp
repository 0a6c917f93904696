// The record browser: one specimen record at a time with all its fields,
// stepping through geoRefs, and — when editable — applying edits or deleting
// the record. The edits' rules are commands/map.h; the other dialogs are
// dialogs.cpp.
#include <initializer_list>

#include "commands/map.h"
#include "core/biogeo.h"
#include "gui/dialogs.h"
#include "gui/widgets/widgets.h"
#include "map/map.h"
#include "output/out.h"

namespace {

// Shows each widget as it is packed, since nothing here calls gtk_widget_show_all, and returns it
// so that calls can be nested: Column packs a new box and hands it back as the target for the next
// widgets.
GtkWidget* Pack(GtkWidget* box, GtkWidget* widget) {
  gtk_box_pack_start(GTK_BOX(box), widget, TRUE, TRUE, 0);
  gtk_widget_show(widget);
  return widget;
}

GtkWidget* Column(GtkWidget* row) { return Pack(row, gtk_vbox_new(FALSE, 0)); }

// The handler gets this same data pointer, not a copy, so Apply and Delete act on the record that
// the stepping buttons last moved to.
GtkWidget* Button(GtkWidget* box, const gchar* stock, GCallback handler, GeoBrowserData* data) {
  GtkWidget* button = Pack(box, gtk_button_new_from_stock(stock));
  g_signal_connect(button, "clicked", handler, data);
  return button;
}

// An unset field may be NULL, which gtk_entry_set_text does not accept; the empty string also
// clears what the previous record left in the entry.
void SetText(GtkWidget* entry, const gchar* text) { gtk_entry_set_text(GTK_ENTRY(entry), text ? text : ""); }

void SetDegrees(GtkWidget* entry, double value) {
  // Four decimals are shown, so -12.34567 reads -12.3457. The formatting follows the locale's
  // decimal mark, hence CheckRealStr on the buffer before it is displayed. The entry keeps its own
  // copy, so the buffer can be freed.
  gchar* text = g_strdup_printf("%.4f", value);
  CheckRealStr(text);
  SetText(entry, text);
  g_free(text);
}

// The string belongs to the entry: do not free it, and use it before the entry changes or is
// destroyed.
const gchar* Text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// Every button closes the window the same way; the record goes with it.
void Close(GeoBrowserData* data) { gtk_widget_destroy(data->window); }

// Runs on the window's "destroy" signal and frees the browser data, so no button handler frees it
// itself. The pointer GeoRefBrowser returned is dead from here on.
void OnDestroyBrowser(GtkWidget*, gpointer data) { g_slice_free(GeoBrowserData, static_cast<GeoBrowserData*>(data)); }

// TRUE tells GTK that the event is handled, which stops its default of destroying the window.
// Closing from the title bar therefore does nothing, and the user leaves through a button.
gboolean OnCloseBrowser(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void OnButtonPrevGeo(GtkButton*, gpointer data) {
  auto* d = static_cast<GeoBrowserData*>(data);
  // link is the record's own list node, so the neighbour is one step away without a search; the
  // first record has none.
  if (!d->geo->link->prev) return;
  d->geo = static_cast<GeoRef*>(d->geo->link->prev->data);
  // Refills every entry from the new record. Only Apply reads the entries, so text typed but not
  // applied is replaced here.
  PutGeo(d);
}

void OnButtonNextGeo(GtkButton*, gpointer data) {
  auto* d = static_cast<GeoBrowserData*>(data);
  if (!d->geo->link->next) return;
  d->geo = static_cast<GeoRef*>(d->geo->link->next->data);
  PutGeo(d);
}

void OnButtonApplyGeo(GtkButton*, gpointer data) {
  auto* d = static_cast<GeoBrowserData*>(data);
  // The initialiser is positional: the order must match the fields of RecordEdits. The strings
  // still belong to the entries, so they have to be used before Close destroys those.
  RecordEdits edits = {Text(d->nameEntry),       Text(d->latEntry),        Text(d->lonEntry),
                       Text(d->collectionEntry), Text(d->catalogueEntry),  Text(d->urlEntry),
                       Text(d->referenceEntry),  Text(d->identifiedEntry), Text(d->dateEntry),
                       Text(d->collectorEntry)};
  // The map is painted only when TakeRecordEdits returns true; the window closes either way.
  if (TakeRecordEdits(d->geo, edits)) PaintNewGeoRef(d->geo);
  Close(d);
}

void OnButtonDelGeo(GtkButton*, gpointer data) {
  auto* d = static_cast<GeoBrowserData*>(data);
  DeleteGeoRef(d->geo);
  // With the pointer cleared, PutGeo would stop at its check instead of reading a deleted record.
  d->geo = nullptr;
  ChangeGeo();
  // Must come last, because destroying the window frees d.
  Close(d);
}

void OnButtonClose(GtkButton*, gpointer data) { Close(static_cast<GeoBrowserData*>(data)); }

}  // namespace

// Builds the window, then fills it through PutGeo and shows it. The caller gets the data but does
// not own it: it lasts until the window is destroyed. Without editable the same window serves for
// viewing, with stepping and Close still working.
GeoBrowserData* GeoRefBrowser(GeoRef* geo, gboolean editable) {
  g_return_val_if_fail(geo != nullptr, nullptr);
  auto* d = g_slice_new0(GeoBrowserData);
  d->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(d->window), "Record browser");
  gtk_container_set_border_width(GTK_CONTAINER(d->window), 0);
  gtk_window_set_modal(GTK_WINDOW(d->window), TRUE);
  g_signal_connect(d->window, "delete_event", G_CALLBACK(OnCloseBrowser), nullptr);
  g_signal_connect(d->window, "destroy", G_CALLBACK(OnDestroyBrowser), d);
  GtkWidget* box = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(d->window), box);
  gtk_widget_show(box);

  GtkWidget* row = Pack(box, gtk_hbox_new(FALSE, 10));
  GtkWidget* column = Column(row);
  d->termEntry = CreateEntry("Terminal", column);
  Pack(column, gtk_hseparator_new());
  GtkWidget* steps = Pack(column, gtk_hbox_new(TRUE, 5));
  d->prevButton = Button(steps, GTK_STOCK_GO_BACK, G_CALLBACK(OnButtonPrevGeo), d);
  d->nextButton = Button(steps, GTK_STOCK_GO_FORWARD, G_CALLBACK(OnButtonNextGeo), d);
  d->latEntry = CreateEntry("Latitude", column);
  d->lonEntry = CreateEntry("Longitude", column);
  Pack(row, gtk_vseparator_new());
  column = Column(row);
  d->nameEntry = CreateEntry("Record name", column);
  d->collectionEntry = CreateEntry("Collection", column);
  d->catalogueEntry = CreateEntry("Catalogue code", column);
  d->urlEntry = CreateEntry("Url", column);
  d->referenceEntry = CreateEntry("Reference", column);
  Pack(box, gtk_hseparator_new());

  row = Pack(box, gtk_hbox_new(FALSE, 10));
  column = Column(row);
  d->identifiedEntry = CreateEntry("Identified by", column);
  d->collectorEntry = CreateEntry("Collector", column);
  Pack(row, gtk_vseparator_new());
  column = Column(row);
  d->dateEntry = CreateEntry("Sample date", column);
  Pack(box, gtk_hseparator_new());

  row = Pack(box, gtk_hbox_new(FALSE, 10));
  d->applyButton = Button(row, GTK_STOCK_APPLY, G_CALLBACK(OnButtonApplyGeo), d);
  d->deleteButton = Button(row, GTK_STOCK_DELETE, G_CALLBACK(OnButtonDelGeo), d);
  Pack(row, gtk_vseparator_new());
  Button(row, GTK_STOCK_CLOSE, G_CALLBACK(OnButtonClose), d);
  gtk_widget_set_sensitive(d->applyButton, editable);
  gtk_widget_set_sensitive(d->deleteButton, editable);

  // The terminal is display only, even in an editable browser: Apply does not pass it on.
  gtk_editable_set_editable(GTK_EDITABLE(d->termEntry), FALSE);
  for (GtkWidget* entry : {d->nameEntry, d->latEntry, d->lonEntry, d->collectionEntry, d->catalogueEntry,
                           d->urlEntry, d->referenceEntry, d->identifiedEntry, d->dateEntry, d->collectorEntry})
    gtk_editable_set_editable(GTK_EDITABLE(entry), editable);

  // Has to be set before PutGeo, which refuses to run without a record.
  d->geo = geo;
  PutGeo(d);
  gtk_widget_show(d->window);
  return d;
}

void PutGeo(GeoBrowserData* d) {
  g_return_if_fail(d != nullptr && d->geo != nullptr);
  const GeoRef* geo = d->geo;
  SetDegrees(d->latEntry, geo->lat);
  SetDegrees(d->lonEntry, geo->lon);
  SetText(d->termEntry, static_cast<const Term*>(geo->termLink->data)->name);
  SetText(d->nameEntry, geo->name);
  SetText(d->collectionEntry, geo->collection);
  SetText(d->catalogueEntry, geo->catalogCode);
  SetText(d->urlEntry, geo->url);
  SetText(d->referenceEntry, geo->reference);
  SetText(d->identifiedEntry, geo->identifiedBy);
  SetText(d->dateEntry, geo->collectionDate);
  SetText(d->collectorEntry, geo->collector);
  // Mirrors the checks in the stepping handlers: at either end of the list the button that would
  // leave it is greyed out.
  gtk_widget_set_sensitive(d->nextButton, geo->link->next != nullptr);
  gtk_widget_set_sensitive(d->prevButton, geo->link->prev != nullptr);
}
