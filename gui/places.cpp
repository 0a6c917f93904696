// The windows' places and sizes, and the map's drawing options, kept between
// runs in the user's configuration folder; only the desktop program reads them.
#include <glib/gstdio.h>

#include "core/biogeo.h"
#include "gui/mainwin.h"
#include "gui/widgets/layout.h"
#include "gui/widgets/widgets.h"
#include "map/map.h"

namespace {

struct Slot {
  const gchar* group;
  gpointer* window;
};

const Slot kSlots[] = {{"main-window", &mainWindow}, {"tree-view", &treeViewWindow}, {"map", &mapWindow}};

// The choosers' folders, by ChooserKind.
const gchar* const kFolderKeys[CHOOSER_KINDS] = {"data", "results", "maps", "pictures", "exports"};

gchar* PlacesPath() { return g_build_filename(g_get_user_config_dir(), "nef", "windows.ini", nullptr); }

// What the window manager's frame adds around a window, once it has one;
// before that, room for an ordinary title bar and border.
FrameRoom FrameOf(GtkWidget* window) {
  FrameRoom room = {4, 4, 28, 4};
  if (!window || !window->window) return room;
  GdkRectangle frame;
  gdk_window_get_frame_extents(window->window, &frame);
  int x = 0, y = 0;
  gdk_window_get_origin(window->window, &x, &y);
  int width = 0, height = 0;
  gdk_drawable_get_size(window->window, &width, &height);
  if (frame.width > width || frame.height > height)
    room = {x - frame.x, frame.x + frame.width - x - width, y - frame.y, frame.y + frame.height - y - height};
  return room;
}

void Place(gpointer window, const WindowRect& r) {
  gtk_window_move(GTK_WINDOW(window), r.x, r.y);
  gtk_window_resize(GTK_WINDOW(window), r.width, r.height);
}

// The window manager answers a move and resize in its own time; what is laid
// out next (a tree opened from the command line) must see the new sizes.
// Waits for them, a second at most, for a manager that refuses a size.
void AwaitSizes(const WindowRect* rects) {
  gboolean late = FALSE;
  guint timer = g_timeout_add(1000, [](gpointer flag) -> gboolean {
    *static_cast<gboolean*>(flag) = TRUE;
    return FALSE;
  }, &late);
  for (;;) {
    gboolean settled = TRUE;
    for (int i = 0; i < 3; i++) {
      GtkWidget* w = GTK_WIDGET(*kSlots[i].window);
      if (w->allocation.width != rects[i].width || w->allocation.height != rects[i].height) settled = FALSE;
    }
    if (settled || late) break;
    gtk_main_iteration();
  }
  if (!late) g_source_remove(timer);
  while (gtk_events_pending()) gtk_main_iteration();
}

gboolean ReadRect(GKeyFile* keys, const gchar* group, WindowRect& r) {
  gsize count = 0;
  gint* values = g_key_file_get_integer_list(keys, group, "geometry", &count, nullptr);
  gboolean ok = values && count == 4 && values[2] > 0 && values[3] > 0;
  if (ok) r = {values[0], values[1], values[2], values[3]};
  g_free(values);
  return ok;
}

}  // namespace

void PlaceWindows() {
  GdkScreen* screen = gdk_screen_get_default();
  GdkRectangle monitor;
  gdk_screen_get_monitor_geometry(screen, 0, &monitor);
  const FrameRoom frame = FrameOf(GTK_WIDGET(mainWindow));

  GKeyFile* keys = g_key_file_new();
  gchar* path = PlacesPath();
  gboolean remembered = g_key_file_load_from_file(keys, path, G_KEY_FILE_NONE, nullptr);
  g_free(path);
  for (int kind = 0; kind < CHOOSER_KINDS; kind++) {
    gchar* folder = g_key_file_get_string(keys, "folders", kFolderKeys[kind], nullptr);
    if (folder) SetLastChooserFolder(static_cast<ChooserKind>(kind), folder);
    g_free(folder);
  }
  WindowRect rects[3];
  for (int i = 0; remembered && i < 3; i++) remembered = ReadRect(keys, kSlots[i].group, rects[i]);
  if (remembered) {
    for (int i = 0; i < 3; i++) rects[i] = KeepOnScreen(rects[i], monitor.width, monitor.height, frame);
    LoadMapOptions(keys, "map-drawing");
  } else {
    GtkRequisition need;
    gtk_widget_size_request(GTK_WIDGET(mainWindow), &need);
    FirstStartLayout(monitor.width, monitor.height, need.width, frame, rects[0], rects[1], rects[2]);
  }
  g_key_file_free(keys);
  for (int i = 0; i < 3; i++) Place(*kSlots[i].window, rects[i]);
  AwaitSizes(rects);
}

void SaveWindowPlaces() {
  GKeyFile* keys = g_key_file_new();
  for (const Slot& s : kSlots) {
    if (!*s.window) continue;
    gint values[4];
    gtk_window_get_position(GTK_WINDOW(*s.window), &values[0], &values[1]);
    gtk_window_get_size(GTK_WINDOW(*s.window), &values[2], &values[3]);
    g_key_file_set_integer_list(keys, s.group, "geometry", values, 4);
  }
  SaveMapOptions(keys, "map-drawing");
  for (int kind = 0; kind < CHOOSER_KINDS; kind++)
    if (const gchar* folder = LastChooserFolder(static_cast<ChooserKind>(kind)))
      g_key_file_set_string(keys, "folders", kFolderKeys[kind], folder);
  gsize length = 0;
  gchar* text = g_key_file_to_data(keys, &length, nullptr);
  gchar* path = PlacesPath();
  gchar* folder = g_path_get_dirname(path);
  // Places are a convenience: a folder that cannot be written costs only them.
  if (g_mkdir_with_parents(folder, 0700) == 0) g_file_set_contents(path, text, static_cast<gssize>(length), nullptr);
  g_free(folder);
  g_free(path);
  g_free(text);
  g_key_file_free(keys);
}
