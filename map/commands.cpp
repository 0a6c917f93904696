// The map canvas's pointer (position label, panning, the record clicks) and
// the commands of the "_Map" menu and "Record radi_us...". Their checks and
// store edits are in commands/map.cpp; pictures and rasters in save.cpp.
#include <cmath>

#include "commands/files.h"
#include "commands/map.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/dialogs.h"
#include "gui/mainwin.h"
#include "gui/widgets/widgets.h"
#include "map/mapwin.h"
#include "output/out.h"

// GTK handlers turn pointer events and menu choices into changes of the shared mWinData, prepare
// again what depends on the change and call DrawMap. Motion shows the position or pans the map,
// while a button press is first classed by GetMapClick and then adds, deletes or browses records
// of activeNode. The dialog commands follow one pattern: run the dialog, take its values while its
// widgets exist, destroy it, and go on only if something was accepted.
static int Rounded(double value) { return static_cast<int>(std::lround(value)); }

static MapFrame CanvasFrame() {
  return FrameOf(mWinData.width, mWinData.height, mWinData.xOffset, mWinData.yOffset);
}

// A click finds a record a few pixels off its marker, however small the marker.
constexpr int kClickReach = 3;

// X and Y count from the world's corner, so the caller takes the canvas offsets off first. A
// drawing radius of 1 still searches 3 pixels around; a radius of 8 searches 8.
GeoRef* SearchNearestPoint(int X, int Y) {
  return FindNearestRecord(activeNode, X, Y, MAX(mWinData.recordRadius, kClickReach));
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
  MapWindowData& w = mWinData;
  // Motion comes as hints: asking where the pointer is now lets the next one
  // come, so a slow redraw never leaves a queue of stale positions behind it.
  double x = event->x, y = event->y;
  // For a hint, both the position and the button state are replaced by current ones, so that they
  // belong to the same moment.
  guint state = event->state;
  if (event->is_hint) {
    int ix, iy;
    GdkModifierType now;
    gdk_window_get_pointer(event->window, &ix, &iy, &now);
    x = ix;
    y = iy;
    state = now;
  }
  if (!(state & GDK_BUTTON1_MASK)) {
    // Zero in both means that no drag is under way. Resetting them here keeps the next drag from
    // jumping by the distance to where the last one ended.
    w.dragX = w.dragY = 0;
    gchar* text = MouseLabelText(x, y, CanvasFrame());
    gtk_label_set_text(GTK_LABEL(w.mouseLabel), text);
    g_free(text);
    return TRUE;
  }
  // The first motion with the button down only notes the position. Later, with xOffset 10, rasterX
  // 50, dragX 100 and x 107, PanOffset gets 60 and a move of 7, and 50 is taken off its result to
  // count from the world's corner again.
  if (w.dragX != 0 || w.dragY != 0) {
    // The map spans mapWidth x mapHeight pixels from the limits' corner
    // (rasterX, rasterY), not from the world's: that is what stays in view.
    w.xOffset =
        PanOffset(w.xOffset + w.rasterX, Rounded(x) - w.dragX, w.mapWidth, w.width) - w.rasterX;
    w.yOffset =
        PanOffset(w.yOffset + w.rasterY, Rounded(y) - w.dragY, w.mapHeight, w.height) - w.rasterY;
    // The first argument is 0 where only the offsets change; the commands that load a map or set
    // new limits pass 1.
    PrepareVectorMap(0, w.xOffset, w.yOffset);
    DrawMap();
  }
  // Noted at every motion, so each pan covers just the step since the last event, not the whole
  // way since the press.
  w.dragX = Rounded(x);
  w.dragY = Rounded(y);
  return TRUE;
}

// Asks "Delete around" for a radius and deletes the active terminal's records
// around the pointer's position.
static void DeleteAround(double azimuth, double inclination) {
  EntryDialogData* dialog =
      CounterEntryDialog(GTK_WIDGET(mapWindow), GetDeleteAroundRadius(), "Delete around", "Radius");
  if (gtk_dialog_run(GTK_DIALOG(dialog->dialog)) == GTK_RESPONSE_ACCEPT) {
    // The text belongs to the entry widget, so it must be used before the dialog is destroyed.
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(dialog->entry));
    if (DeleteRecordsAround(activeNode, azimuth, inclination, text) > 0) DrawMap();
  }
  DestroyEntryDialog(dialog);
}

gboolean OnMouseButton(GtkWidget*, GdkEventButton* event, gpointer) {
  MapWindowData& w = mWinData;
  // GTK reports a double click as an extra event after the plain presses; taking only
  // GDK_BUTTON_PRESS keeps it from acting once more.
  if (!activeNode || event->type != GDK_BUTTON_PRESS) return FALSE;
  gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  gboolean ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  MapClick click = GetMapClick(event->button, shift, ctrl, w.editMode, activeNode);
  double azimuth, inclination;
  gboolean onMap = ScreenToGeo(event->x, event->y, CanvasFrame(), azimuth, inclination);
  switch (click) {
    case MAP_CLICK_ADD_RECORD:
      if (onMap) {
        // Inclination is counted from the north pole down: 30 becomes latitude 60, and 120 becomes
        // -30.
        GeoRef* geo = AddRecordAt(activeNode, AzimuthToLongitude(azimuth), 90.0 - inclination);
        if (geo) PaintNewGeoRef(geo);
      }
      break;
    case MAP_CLICK_DELETE_AROUND:
      DeleteAround(azimuth, inclination);
      break;
    case MAP_CLICK_BROWSE:
    case MAP_CLICK_BROWSE_EDIT: {
      // Taking the offsets off turns a canvas position into the map pixels that the search works
      // in.
      GeoRef* geo = SearchNearestPoint(Rounded(event->x - w.xOffset), Rounded(event->y - w.yOffset));
      if (geo) {
        // Set before DrawMap, so that the redraw already knows which record is shown.
        w.shownRecord = geo;
        DrawMap();
        GeoRefBrowser(geo, click == MAP_CLICK_BROWSE_EDIT && CanEditFromMap(geo, w.editMode, activeNode));
      }
      break;
    }
    default:
      break;
  }
  return FALSE;
}

void OnMenuLoadRaster(GtkMenuItem*, gpointer) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      "Open Map (raster)", GTK_WINDOW(mainWindow), GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* images = gtk_file_filter_new();
  gtk_file_filter_set_name(images, "Images");
  gtk_file_filter_add_pixbuf_formats(images);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), images);
  PrepareChooser(chooser, CHOOSER_MAPS, nullptr);
  gchar* path = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
    path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  // The file name is a newly allocated string, so the chooser can go before the possibly slow
  // loading starts; g_free accepts the NULL left by a cancel.
  gtk_widget_destroy(chooser);
  if (path) LoadRasterMap(path);
  g_free(path);
}

void OnMenuLoadVector(GtkMenuItem*, gpointer) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      "Open Map (vector)", GTK_WINDOW(mainWindow), GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  CreateFileFilter("KML (Google Earth) file (*.kml)", "*.kml", chooser);
  CreateFileFilter("Vector map for vNDM (*.xyd)", "*.xyd", chooser);
  CreateFileFilter("All files (*.*)", "*.*", chooser);
  PrepareChooser(chooser, CHOOSER_MAPS, nullptr);
  gchar* path = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
    path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  gtk_widget_destroy(chooser);
  if (!path) return;
  // The parsing window's timer reads the record after this handler returns.
  static Progress progress;
  // Being static, the record still holds the last read's values. It is reset and marked as running
  // before the timer starts, because the timer takes a record that is not running as its sign to
  // close the window.
  ResetProgress(progress);
  progress.running = 1;
  g_timeout_add(100, UpdateParsingProgress, ParsingProgress(&progress));
  // The result is kept rather than tested at once, so that the running mark is cleared and the
  // path freed after a failed read too.
  gboolean read = OpenMapCommand(path, &progress);
  // The timer closes the window at its next tick.
  progress.running = 0;
  g_free(path);
  if (!read) return;
  // Said when read, not with the next command's report.
  FlushLog();
  PrepareVectorMap(1, mWinData.xOffset, mWinData.yOffset);
  DrawMap();
}

void OnMenuLimits(GtkMenuItem*, gpointer) {
  MapWindowData& w = mWinData;
  // The dialog works on this local copy; a cancel or refused entries leave the limits in mWinData
  // untouched.
  MapLimits limits{w.minInc, w.maxInc, w.minAzm, w.maxAzm};
  double north, south, east, west;
  GetMapLimitsDegrees(limits, north, south, east, west);
  MapLimitsDialogData* dialog = MapLimitsDialog(north, south, east, west);
  gboolean changed = FALSE;
  if (gtk_dialog_run(GTK_DIALOG(dialog->dialog)) == GTK_RESPONSE_ACCEPT)
    changed = TakeMapLimits(gtk_entry_get_text(GTK_ENTRY(dialog->northEntry)),
                            gtk_entry_get_text(GTK_ENTRY(dialog->southEntry)),
                            gtk_entry_get_text(GTK_ENTRY(dialog->eastEntry)),
                            gtk_entry_get_text(GTK_ENTRY(dialog->westEntry)), limits);
  DestroyMapLimitsDialog(dialog);
  if (!changed) return;
  w.minInc = limits.minInc;
  w.maxInc = limits.maxInc;
  w.minAzm = limits.minAzm;
  w.maxAzm = limits.maxAzm;
  // The new limits have to be stored by now, since neither preparing call is given them as
  // arguments.
  PrepareGeoRefs(1);
  PrepareVectorMap(1, w.xOffset, w.yOffset);
  // The raster is taken to cover exactly the limits.
  w.rasterX = ToMapPixel(w.minAzm, w.xScale);
  // Panning and the full map picture both measure from this corner, so it must follow every change
  // of the limits.
  w.rasterY = ToMapPixel(w.minInc, w.yScale);
  w.rasterMinAzm = w.minAzm;
  w.rasterMaxAzm = w.maxAzm;
  w.rasterMinInc = w.minInc;
  w.rasterMaxInc = w.maxInc;
  DrawMap();
}

void OnMenuCentre(GtkMenuItem*, gpointer) {
  MapWindowData& w = mWinData;
  CentreDialogData* dialog = CentreDialog();
  double azimuth = 0.0, inclination = 0.0;
  gboolean taken = FALSE;
  if (gtk_dialog_run(GTK_DIALOG(dialog->dialog)) == GTK_RESPONSE_ACCEPT)
    taken = TakeCentre(gtk_entry_get_text(GTK_ENTRY(dialog->latEntry)),
                       gtk_entry_get_text(GTK_ENTRY(dialog->lonEntry)), azimuth, inclination);
  DestroyCentreDialog(dialog);
  if (!taken) return;
  // The second value is an inclination rather than a latitude, so it grows downwards like the
  // canvas's y and both axes can use the same function.
  w.xOffset = CentreOffset(w.width, azimuth, w.xScale);
  w.yOffset = CentreOffset(w.height, inclination, w.yScale);
  PrepareVectorMap(0, w.xOffset, w.yOffset);
  DrawMap();
}

void OnMenuRadius(GtkMenuItem*, gpointer) {
  EntryDialogData* dialog = CounterEntryDialog(GTK_WIDGET(mapWindow), mWinData.recordRadius,
                                               "Set drawing radius", "Radius");
  gboolean taken = FALSE;
  if (gtk_dialog_run(GTK_DIALOG(dialog->dialog)) == GTK_RESPONSE_ACCEPT)
    taken = TakeRecordRadius(gtk_entry_get_text(GTK_ENTRY(dialog->entry)), mWinData.recordRadius);
  DestroyEntryDialog(dialog);
  // The radius moves no record and no line, so drawing again is enough and nothing is prepared
  // anew.
  if (taken) DrawMap();
}

void OnMenuSave(GtkMenuItem*, gpointer) {
  MapWindowData& w = mWinData;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      "Save File", GTK_WINDOW(mainWindow), GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  GtkFileFilter* fullMap = CreateFileFilter("Image of full map (*.jpg)", "*.jpg", chooser);
  GtkFileFilter* screen = CreateFileFilter("Image of the current view (*.jpg)", "*.jpg", chooser);
  GtkFileFilter* figures[] = {
      CreateFileFilter("Map picture (*.png)", "*.png", chooser),
      CreateFileFilter("Map picture, vector (*.svg)", "*.svg", chooser),
      CreateFileFilter("Map picture, vector (*.pdf)", "*.pdf", chooser),
  };
  // These stay NULL when their choice is not offered: the node's file needs an active node, the
  // tree's file a grid state as well. The tests of chosen below keep a missing filter from
  // matching such a NULL.
  GtkFileFilter* nodeKml = nullptr;
  GtkFileFilter* treeKml = nullptr;
  if (activeNode)
    nodeKml = CreateFileFilter("KML file of the current node's reconstruction (*.kml)", "*.kml", chooser);
  if (activeNode && GetGridState())
    treeKml = CreateFileFilter("KML of vicariant nodes of the current tree's reconstruction (*.kml)",
                               "*.kml", chooser);
  PrepareChooser(chooser, CHOOSER_PICTURES, "untitled");
  gchar* path = nullptr;
  GtkFileFilter* chosen = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    chosen = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  }
  // Path and filter are fetched before this. From here on the filter pointers serve only for
  // comparison, as the chooser that held them is gone.
  gtk_widget_destroy(chooser);
  if (!path) return;
  // The filter decides, whatever extension the typed name has.
  if (chosen == fullMap) {
    // The path is replaced by the returned one, and that is the string freed at the end.
    path = CheckExtention(path, "jpg");
    // The area of the limits, which starts at their corner (0, 0 for the whole world).
    SaveMapPicture(path, w.mapWidth, w.mapHeight, -w.rasterX, -w.rasterY);
  } else if (chosen == screen) {
    path = CheckExtention(path, "jpg");
    // The canvas's own size and offsets repeat what is on screen. The full map instead takes the
    // negated corner: with rasterX 120 an offset of -120 puts the limits' west edge at pixel 0.
    SaveMapPicture(path, w.width, w.height, w.xOffset, w.yOffset);
  } else if (chosen && (chosen == figures[0] || chosen == figures[1] || chosen == figures[2])) {
    MapFigureKind kind = chosen == figures[0]   ? MAP_FIGURE_PNG
                         : chosen == figures[1] ? MAP_FIGURE_SVG
                                                : MAP_FIGURE_PDF;
    path = CheckExtention(path, kind == MAP_FIGURE_PNG ? "png" : kind == MAP_FIGURE_SVG ? "svg" : "pdf");
    SaveMapFigureAsked(path, kind);
  } else if (chosen && (chosen == nodeKml || chosen == treeKml)) {
    // KML paths go on as typed, without the extension step of the pictures. The view mode is
    // passed turned round: 1 for mode 0, and 0 for the others.
    SaveMapKMLCommand(path, activeNode, chosen == treeKml, w.viewMode == 0 ? 1 : 0,
                      IsTicked(w.removedItem) ? 1 : 0);
  }
  g_free(path);
}
