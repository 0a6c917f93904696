// The desktop side of the engine seam: the error box and the event pump.
#include <gtest/gtest.h>

#include <string>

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

TEST(UpdateOnCalculus, DrainsEverythingPendingAndReturns) {
  g_usleep(20000);  // longer than the pump's quiet interval
  int runs = 0;
  for (int i = 0; i < 5; ++i) g_idle_add(CountRun, &runs);
  g_timeout_add(0, CountRun, &runs);
  UpdateOnCalculus();
  EXPECT_EQ(runs, 6);
  EXPECT_FALSE(gtk_events_pending());
}

TEST(UpdateOnCalculus, SkipsTheToolkitOnCallsCloseTogether) {
  // One idle source at a time: each run marks one drain of the pump.
  int drains = 0;
  bool pending = false;
  struct Tick {
    int* drains;
    bool* pending;
  } tick{&drains, &pending};
  auto onIdle = [](gpointer data) -> gboolean {
    auto* t = static_cast<Tick*>(data);
    ++*t->drains;
    *t->pending = false;
    return FALSE;
  };
  g_usleep(20000);
  constexpr int kCalls = 200000;
  for (int i = 0; i < kCalls; ++i) {
    if (!pending) {
      pending = true;
      g_idle_add(onIdle, &tick);
    }
    UpdateOnCalculus();
  }
  EXPECT_GE(drains, 1);
  EXPECT_LT(drains, kCalls) << "every call asked the toolkit";
  DrainEvents();
}

}  // namespace
