// The GUI tests' environment and dialog helpers (see gui_support.h).
#include "gui/gui_support.h"

#include <gtest/gtest.h>

#include "core/biogeo.h"
#include "gui/mainwin.h"
#include "map/map.h"
#include "treeview/tview.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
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
