// The GUI tests' environment and dialog helpers (see gui_support.h).
#include "gui/gui_support.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "core/biogeo.h"
#include "gui/mainwin.h"
#include "map/map.h"
#include "treeview/tview.h"

namespace {

// Removes a folder and everything in it.
void RemoveTree(const gchar* path) {
  if (GDir* dir = g_dir_open(path, 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) {
      gchar* child = g_build_filename(path, name, nullptr);
      if (g_file_test(child, G_FILE_TEST_IS_DIR) && !g_file_test(child, G_FILE_TEST_IS_SYMLINK))
        RemoveTree(child);
      else
        g_remove(child);
      g_free(child);
    }
    g_dir_close(dir);
  }
  g_rmdir(path);
}

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // File choosers keep a recent-files list; it must not land in the user's home.
    dataHome = g_dir_make_tmp("nef-gui-XXXXXX", nullptr);
    ASSERT_NE(dataHome, nullptr);
    g_setenv("XDG_DATA_HOME", dataHome, TRUE);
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

struct PendingAnswer {
  GType type;
  std::function<void(GtkWidget*)> answer;
  int ticks;
};

constexpr int kTickMs = 20;
constexpr int kGiveUpTicks = 5000 / kTickMs;

gboolean OnAnswerTick(gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  if (GtkWidget* dialog = FindDialog(pending->type)) {
    pending->answer(dialog);
    delete pending;
    return FALSE;
  }
  if (++pending->ticks < kGiveUpTicks) return TRUE;
  ADD_FAILURE() << "no " << g_type_name(pending->type) << " was shown";
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    gpointer window = l->data;
    if (window != mainWindow && window != mapWindow && window != treeViewWindow)
      gtk_widget_destroy(GTK_WIDGET(window));
  }
  g_list_free(windows);
  delete pending;
  return FALSE;
}

}  // namespace

void DrainEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
}

GtkWidget* FindDialog(GType type) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next) {
    gpointer window = l->data;
    if (window == mainWindow || window == mapWindow || window == treeViewWindow) continue;
    if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && GTK_WIDGET_VISIBLE(window))
      found = GTK_WIDGET(window);
  }
  g_list_free(windows);
  return found;
}

void AnswerDialog(GType type, std::function<void(GtkWidget*)> answer) {
  g_timeout_add(kTickMs, OnAnswerTick, new PendingAnswer{type, std::move(answer), 0});
}
