// The desktop side of the engine seam: the error box and the event pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/win_app.h"
#include "core/biogeo.h"
#include "gui/gui_support.h"

namespace {

struct SeenBox {
  std::string text;
  GtkMessageType type = GTK_MESSAGE_INFO;
  gpointer parent = nullptr;
  gboolean modal = FALSE;
  guint buttons = 0;
};

// Reads the error box as the user sees it and closes it with its one button.
void ReadAndClose(GtkWidget* dialog, SeenBox& seen) {
  seen.text = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(dialog)->label));
  g_object_get(dialog, "message-type", &seen.type, nullptr);
  seen.parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(dialog)->action_area));
  seen.buttons = g_list_length(buttons);
  if (buttons) gtk_button_clicked(GTK_BUTTON(buttons->data));
  g_list_free(buttons);
}

TEST(OnError, ShowsTheTextLiterallyInAModalErrorBoxAndFreesIt) {
  // Each would misbehave if the text were taken as a format.
  const char* texts[] = {"%d %s %%", "\nUnable to open file %s%n%n\n", "", "100% done"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SeenBox seen;
    AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [&seen](GtkWidget* dialog) { ReadAndClose(dialog, seen); });
    errorMessage = g_strdup(text);
    OnError();
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(seen.parent, mainWindow);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.buttons, 1u);
    EXPECT_EQ(errorMessage, nullptr);
    DrainEvents();
    EXPECT_EQ(FindDialog(GTK_TYPE_MESSAGE_DIALOG), nullptr) << "the box was not destroyed";
  }
}

gboolean CountRun(gpointer data) {
  ++*static_cast<int*>(data);
  return FALSE;
}

// The pump on a clock that moves only when the test moves it.
class Pump : public ::testing::Test {
 protected:
  static gint64 now;
  static gint64 Now() { return now; }
  // Starts just after a drain: the clock never runs behind the real one or
  // behind itself, so the last drain, real or not, is an interval back.
  void SetUp() override {
    now = std::max(now, g_get_monotonic_time()) + kPumpIntervalUs;
    pumpClockUs = Now;
    UpdateOnCalculus();
  }
  void TearDown() override {
    pumpClockUs = real;
    DrainEvents();
  }
  gint64 (*real)() = pumpClockUs;
};
gint64 Pump::now = 0;

TEST_F(Pump, DrainsEverythingPendingAndReturns) {
  now += kPumpIntervalUs;
  int runs = 0;
  for (int i = 0; i < 5; ++i) g_idle_add(CountRun, &runs);
  g_timeout_add(0, CountRun, &runs);
  UpdateOnCalculus();
  EXPECT_EQ(runs, 6);
  EXPECT_FALSE(gtk_events_pending());
}

TEST_F(Pump, AsksTheToolkitOnlyOnceItsIntervalHasPassedSinceTheLastDrainEnded) {
  int runs = 0;
  g_idle_add(CountRun, &runs);
  now += kPumpIntervalUs - 1;
  UpdateOnCalculus();
  EXPECT_EQ(runs, 0) << "asked before the interval had passed";
  now += 1;
  UpdateOnCalculus();
  EXPECT_EQ(runs, 1);

  // A drain that takes long (a slow repaint) still leaves the engine its
  // whole interval of work after it.
  g_idle_add([](gpointer) -> gboolean {
    now += 10 * kPumpIntervalUs;
    return FALSE;
  }, nullptr);
  now += kPumpIntervalUs;
  UpdateOnCalculus();
  g_idle_add(CountRun, &runs);
  now += kPumpIntervalUs - 1;
  UpdateOnCalculus();
  EXPECT_EQ(runs, 1) << "the interval was counted from the start of the drain";
  now += 1;
  UpdateOnCalculus();
  EXPECT_EQ(runs, 2);
}

}  // namespace
