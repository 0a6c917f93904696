// The GUI tests' environment and dialog helpers (see gui_support.h).
#include "gui/gui_support.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "gui/widgets/widgets.h"
#include "input/mapdraw.h"
#include "map/map.h"
#include "map/mapwin.h"
#include "treeview/tview.h"

namespace {

gpointer* const kMainWindows[] = {&mainWindow, &treeViewWindow, &mapWindow};

// What start-up left, recorded before the first test runs; each test ends by
// going back to it, so that no test sees what the tests before it did.
struct FirstStart {
  WindowPlace places[3];      // as the X server has them
  int sizes[3][2];            // as the toolkit was asked, for the resize back
  std::vector<std::pair<GtkWidget*, gboolean>> ticks;  // check items and buttons
  MapWindowData map;          // the map's view: limits, scales, offsets, options
  Params params;
  double gridSize;            // the grid settings the main window starts with
  int fill;
  guint16 gridMode;
} firstStart;

WindowPlace OnScreen(GtkWidget* window) {
  WindowPlace p = {-1, -1, 0, 0};
  int depth = 0;
  gdk_window_get_origin(window->window, &p.x, &p.y);
  gdk_window_get_geometry(window->window, nullptr, nullptr, &p.width, &p.height, &depth);
  return p;
}

bool AtPlace(GtkWidget* window, const WindowPlace& p) {
  WindowPlace now = OnScreen(window);
  return now.x == p.x && now.y == p.y && now.width == p.width && now.height == p.height &&
         window->allocation.width == p.width && window->allocation.height == p.height;
}

void RecordFirstStart() {
  for (int i = 0; i < 3; i++) {
    GtkWidget* window = GTK_WIDGET(*kMainWindows[i]);
    firstStart.places[i] = OnScreen(window);
    gtk_window_get_size(GTK_WINDOW(window), &firstStart.sizes[i][0], &firstStart.sizes[i][1]);
    FindWidget(window, [](GtkWidget* w) {
      if (GTK_IS_CHECK_MENU_ITEM(w))
        firstStart.ticks.emplace_back(w, gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)));
      else if (GTK_IS_TOGGLE_BUTTON(w))
        firstStart.ticks.emplace_back(w, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
      return false;
    });
  }
  firstStart.map = mWinData;
  firstStart.params = params;
  firstStart.gridSize = actualGridSize;
  firstStart.fill = actualFill;
  firstStart.gridMode = gridMode;
}

// The windows go back where start-up put them: later tests lay trees out and
// fit maps to the windows' sizes.
void RestorePlaces() {
  for (int i = 0; i < 3; i++) {
    GtkWidget* window = GTK_WIDGET(*kMainWindows[i]);
    if (AtPlace(window, firstStart.places[i])) continue;
    gtk_window_move(GTK_WINDOW(window), firstStart.places[i].x, firstStart.places[i].y);
    gtk_window_resize(GTK_WINDOW(window), firstStart.sizes[i][0], firstStart.sizes[i][1]);
  }
  RunUntil(
      [] {
        for (int i = 0; i < 3; i++)
          if (!AtPlace(GTK_WIDGET(*kMainWindows[i]), firstStart.places[i])) return false;
        return true;
      },
      "the windows back at their start-up places and sizes");
}

// Ticks as a click would set them, so their handlers follow; a radio item
// comes back when its group's ticked one is set.
void RestoreTicks() {
  for (const auto& [widget, active] : firstStart.ticks) {
    bool radio = GTK_IS_RADIO_MENU_ITEM(widget) || GTK_IS_RADIO_BUTTON(widget);
    if (radio && !active) continue;
    if (GTK_IS_CHECK_MENU_ITEM(widget)) {
      if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != active)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), active);
    } else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) != active) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), active);
    }
  }
}

// The map's view as start-up fitted it to the window (now back at its size),
// without a raster; the canvas's own backing store stays.
void RestoreMapView() {
  MapWindowData& w = mWinData;
  if (w.rasterMap) g_object_unref(w.rasterMap);
  GdkPixmap* pixmap = w.pixmap;
  int width = w.width, height = w.height;
  w = firstStart.map;
  w.pixmap = pixmap;
  w.width = width;
  w.height = height;
  ChangeGeo();
}

void RestoreFirstStart() {
  // Data are the tests' own to close, through the commands they opened them with.
  EXPECT_EQ(trees, nullptr) << "the test left data loaded";
  EXPECT_EQ(geoRefs, nullptr) << "the test left records loaded";
  EXPECT_FALSE(GetGridState()) << "the test left a grid";
  EXPECT_EQ(mapLines, nullptr) << "the test left map lines loaded";
  // Without data nothing can be selected.
  activeTree = nullptr;
  activeNode = nullptr;
  actualGridSize = firstStart.gridSize;
  actualFill = firstStart.fill;
  gridMode = firstStart.gridMode;
  RestorePlaces();
  RestoreTicks();
  params = firstStart.params;
  ShowParamTexts();
  RestoreMapView();
  // Reports a test wrote but never showed would land in the next test's log.
  g_string_truncate(outLog, 0);
  // Nothing chosen yet: every chooser opens in the working folder, and no
  // places are kept for a start.
  for (int kind = 0; kind < CHOOSER_KINDS; kind++) SetLastChooserFolder(static_cast<ChooserKind>(kind), nullptr);
  gchar* kept = g_build_filename(g_get_user_config_dir(), "nef", "windows.ini", nullptr);
  g_remove(kept);
  g_free(kept);
  DrainEvents();
}

// Removes a folder and everything in it.
void RemoveTree(const gchar* path) {
  // A folder that cannot be opened skips the loop, but the g_rmdir below is still tried; failures
  // of either are ignored.
  if (GDir* dir = g_dir_open(path, 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) {
      gchar* child = g_build_filename(path, name, nullptr);
      // g_file_test follows links, so a link to a folder also counts as a directory. It is removed
      // as a link instead of being entered, since the folder it points to may lie outside this
      // tree.
      if (g_file_test(child, G_FILE_TEST_IS_DIR) && !g_file_test(child, G_FILE_TEST_IS_SYMLINK))
        RemoveTree(child);
      else
        g_remove(child);
      g_free(child);
    }
    g_dir_close(dir);
  }
  // Works on an empty folder only, so it has to come after the children are gone.
  g_rmdir(path);
}

// Runs after each test's TearDown (end events go to the listeners last
// added first) and before its result is printed: a window a test left
// behind closes before the next test starts, or fails the test that left it,
// and the three windows go back to their first-start state.
class SettleAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    SettleWindows();
    RestoreFirstStart();
  }
};

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // File choosers keep a recent-files list; it must not land in the user's home.
    dataHome = g_dir_make_tmp("nef-gui-XXXXXX", nullptr);
    ASSERT_NE(dataHome, nullptr);
    g_setenv("XDG_DATA_HOME", dataHome, TRUE);
    // Window places are remembered there: each run starts as a first start.
    g_setenv("XDG_CONFIG_HOME", dataHome, TRUE);
    gtk_init(nullptr, nullptr);
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    // Wrong on purpose, so the window tests see what the main window sets.
    static GNode stray;
    actualGridSize = 0.0;
    actualFill = 0;
    gridMode = 0;
    activeNode = &stray;
    StartTreeViewWindow();
    StartMapWindow();
    StartMainWindow();
    DrainEvents();
    RecordFirstStart();
    // Added now, after the result printer.
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
  }

  void TearDown() override {
    DrainEvents();
    RemoveTree(dataHome);
    g_free(dataHome);
  }

 private:
  gchar* dataHome = nullptr;
};

::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// One heap record per AnswerDialog call, owned by its timeout. OnAnswerTick deletes it on the two
// paths that return FALSE, which also removes the timeout; ticks counts the looks that found no
// dialog.
struct PendingAnswer {
  GType type;
  std::function<void(GtkWidget*)> answer;
  int ticks;
};

// The limits below count ticks of this length: 20000 / 20 gives 1000 ticks, about 20 seconds
// before giving up, and 1000 / 20 gives 50 ticks, about a second between retries.
constexpr int kTickMs = 20;
// Generous: a loaded machine running sanitized builds can take seconds to
// list a folder in the chooser.
constexpr int kGiveUpTicks = 20000 / kTickMs;
constexpr int kRetryTicks = 1000 / kTickMs;

// A modal dialog runs its own main loop inside the command that opened it, and timeouts still fire
// there. That lets this callback answer while the test's own call is blocked.
gboolean OnAnswerTick(gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  if (GtkWidget* dialog = FindDialog(pending->type)) {
    // The function lives in the record, so the delete has to follow the call. GLib does not
    // dispatch a source again from inside its own callback, so an answer that pumps events cannot
    // re-enter with this record.
    pending->answer(dialog);
    delete pending;
    return FALSE;
  }
  if (++pending->ticks < kGiveUpTicks) return TRUE;
  ADD_FAILURE() << "no " << g_type_name(pending->type) << " was shown";
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    gpointer window = l->data;
    // Destroying a dialog makes gtk_dialog_run return GTK_RESPONSE_NONE, which unblocks the
    // command under test. The three main windows are spared for the tests that follow.
    if (window != mainWindow && window != mapWindow && window != treeViewWindow)
      gtk_widget_destroy(GTK_WIDGET(window));
  }
  g_list_free(windows);
  delete pending;
  return FALSE;
}

}  // namespace

WindowPlace StartPlace(gpointer window) {
  for (int i = 0; i < 3; i++)
    if (*kMainWindows[i] == window) return firstStart.places[i];
  ADD_FAILURE() << "not one of the three windows";
  return {-1, -1, 0, 0};
}

void DrainEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
}

bool RunUntil(const std::function<bool()>& done, const char* what) {
  constexpr guint kGiveUpMs = 60000;
  bool gaveUp = false;
  guint timer = g_timeout_add(kGiveUpMs, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return FALSE;
  }, &gaveUp);
  while (!done() && !gaveUp) g_main_context_iteration(nullptr, TRUE);
  if (gaveUp) {
    ADD_FAILURE() << "gave up waiting for " << what;
    return false;
  }
  g_source_remove(timer);
  return true;
}

void SettleWindows() {
  RunUntil([] { return FindDialog(GTK_TYPE_WINDOW) == nullptr; }, "every extra window to close");
  DrainEvents();
}

void SendPointerTo(GtkWidget* area, GdkEventType type, double x, double y, guint state,
                   guint button) {
  GdkEvent* event = gdk_event_new(type);
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = GDK_WINDOW(g_object_ref(area->window));
    event->motion.x = x;
    event->motion.y = y;
    event->motion.state = state;
  } else if (type == GDK_SCROLL) {
    event->scroll.window = GDK_WINDOW(g_object_ref(area->window));
    event->scroll.direction = static_cast<GdkScrollDirection>(button);
    event->scroll.x = x;
    event->scroll.y = y;
    event->scroll.state = state;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(area->window));
    event->button.x = x;
    event->button.y = y;
    event->button.state = state;
    event->button.button = button;
  }
  gtk_widget_event(area, event);
  gdk_event_free(event);
  DrainEvents();
}

GtkWidget* FindDialog(GType type) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next) {
    gpointer window = l->data;
    if (window == mainWindow || window == mapWindow || window == treeViewWindow) continue;
    // The type check accepts subclasses too, and a dialog that exists but is hidden is passed
    // over.
    if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && GTK_WIDGET_VISIBLE(window))
      found = GTK_WIDGET(window);
  }
  g_list_free(windows);
  return found;
}

// Returns at once, so it has to be called before the action that opens the dialog: that action
// blocks until somebody responds.
void AnswerDialog(GType type, std::function<void(GtkWidget*)> answer) {
  g_timeout_add(kTickMs, OnAnswerTick, new PendingAnswer{type, std::move(answer), 0});
}

namespace {

struct PendingChoice {
  GtkWidget* chooser;
  std::string path;
  int ticks;
};

// Types the path as the user would: a folder and a name to save, a file to open.
void PointChooserAt(GtkWidget* chooser, const std::string& path) {
  // A name to save need not exist yet, so "/tmp/a/session" is split into folder "/tmp/a" and name
  // "session"; opening selects a file that is already there.
  if (gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)) == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* base = g_path_get_basename(path.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), base);
    g_free(folder);
    g_free(base);
  } else {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
  }
}

gboolean OnChoiceTick(gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pending->chooser));
  // The chooser reports null until something is selected. The match is exact, so path must be
  // absolute and spelled as the chooser spells it, or the polling runs to its limit.
  bool ready = chosen && pending->path == chosen;
  g_free(chosen);
  if (ready) {
    gtk_dialog_response(GTK_DIALOG(pending->chooser), GTK_RESPONSE_ACCEPT);
  } else if (++pending->ticks < kGiveUpTicks) {
    // The chooser selects a file only once its folder is listed, and may drop
    // a request made while it was still busy: ask again now and then.
    if (pending->ticks % kRetryTicks == 0) PointChooserAt(pending->chooser, pending->path);
    return TRUE;
  } else {
    ADD_FAILURE() << "the chooser never took " << pending->path;
    // Cancel lets the modal run end after the failure, so the test goes on instead of hanging.
    gtk_dialog_response(GTK_DIALOG(pending->chooser), GTK_RESPONSE_CANCEL);
  }
  delete pending;
  return FALSE;
}

}  // namespace

GtkWidget* FindWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  if (match(root)) return root;
  // A submenu hangs off its menu item and is not among the item's container children, so it needs
  // a visit of its own.
  if (GTK_IS_MENU_ITEM(root)) {
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(root)))
      if (GtkWidget* found = FindWidget(sub, match)) return found;
  }
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = FindWidget(GTK_WIDGET(l->data), match);
  g_list_free(children);
  return found;
}

void AnswerChooserWith(const std::string& path, const std::function<void(GtkWidget*)>& prepare) {
  AnswerDialog(GTK_TYPE_FILE_CHOOSER_DIALOG, [path, prepare](GtkWidget* chooser) {
    prepare(chooser);
    PointChooserAt(chooser, path);
    g_timeout_add(kTickMs, OnChoiceTick, new PendingChoice{chooser, path, 0});
  });
}

void AnswerChooser(const std::string& path, const char* filterName) {
  AnswerChooserWith(path, [filterName](GtkWidget* chooser) {
    if (!filterName) return;
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    GtkFileFilter* named = nullptr;
    for (GSList* l = filters; l; l = l->next)
      if (g_strcmp0(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)), filterName) == 0)
        named = GTK_FILE_FILTER(l->data);
    g_slist_free(filters);
    EXPECT_NE(named, nullptr) << "no filter " << filterName;
    if (named) gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), named);
  });
}

void ChooseFilterAt(GtkWidget* chooser, int index) {
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  gpointer filter = g_slist_nth_data(filters, index);
  g_slist_free(filters);
  ASSERT_NE(filter, nullptr) << "no filter " << index;
  gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), GTK_FILE_FILTER(filter));
}

void CloseFromWindowManager(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(window->window));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// text is written later, from the timeout, so the string must still exist then. A box of another
// kind fails the test but is still answered, so the modal run ends.
void AnswerQuestion(GtkResponseType response, std::string* text) {
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [response, text](GtkWidget* box) {
    GtkMessageType type;
    g_object_get(box, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_QUESTION);
    if (text) *text = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(box)->label));
    gtk_dialog_response(GTK_DIALOG(box), response);
  });
}

GtkWidget* FindWindowTitled(const char* title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next) {
    const gchar* t = gtk_window_get_title(GTK_WINDOW(l->data));
    // A window may have no title, hence the null check. Unlike FindDialog, this search includes
    // the three main windows.
    if (t && std::string(t) == title && GTK_WIDGET_VISIBLE(l->data)) found = GTK_WIDGET(l->data);
  }
  g_list_free(windows);
  return found;
}

GtkWidget* FindMenuItem(const char* label) {
  return FindWidget(GTK_WIDGET(mainWindow), [label](GtkWidget* w) {
    if (!GTK_IS_MENU_ITEM(w)) return false;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    // gtk_label_get_label keeps the mnemonic underscore that gtk_label_get_text strips. Items
    // without a label child, such as separators, do not match.
    return child && GTK_IS_LABEL(child) && std::string(gtk_label_get_label(GTK_LABEL(child))) == label;
  });
}

std::string LogText() {
  // Takes the first text view in the main window to be the log; another one placed ahead of it
  // would be read instead.
  GtkWidget* view = FindWidget(GTK_WIDGET(mainWindow), [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
  if (!view) return "";
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string result = text;
  g_free(text);
  return result;
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

PixmapShot::~PixmapShot() {
  if (pixbuf) g_object_unref(pixbuf);
}

void PixmapShot::Take(GdkPixmap* pixmap, GtkWidget* widget, int width, int height) {
  pixbuf = gdk_pixbuf_get_from_drawable(nullptr, pixmap, gdk_drawable_get_colormap(widget->window), 0,
                                        0, 0, 0, width, height);
}

Rgb PixmapShot::At(int x, int y) const {
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return {p[0], p[1], p[2]};
}

void PixmapShot::Save(const char* name) const {
  g_mkdir_with_parents(NEF_ARTEFACTS, 0755);
  gchar* path = g_build_filename(NEF_ARTEFACTS, name, nullptr);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path, "png", nullptr, nullptr)) << path;
  g_free(path);
}
