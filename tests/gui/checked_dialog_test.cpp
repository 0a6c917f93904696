// Dialogs that refuse a typed value stay open and say what the field accepts.
#include <gtest/gtest.h>

#include <string>

#include "core/biogeo.h"
#include "gui/dialogs.h"
#include "gui/gui_support.h"

namespace {

// Both bounds are inclusive: in the range 1 to 10 the texts "1" and "10" pass, while "0" and "11"
// fail.
struct RuleCase {
  const char* text;
  gboolean whole;
  double min, max;
  gboolean follows;
};

TEST(FieldRules, TheWholeTextMustBeANumberInRange) {
  const RuleCase cases[] = {
      {"5", TRUE, 1, 10, TRUE},      {" 7 ", TRUE, 1, 10, TRUE},  {"1", TRUE, 1, 10, TRUE},
      {"10", TRUE, 1, 10, TRUE},     {"0", TRUE, 1, 10, FALSE},   {"11", TRUE, 1, 10, FALSE},
      {"", TRUE, 1, 10, FALSE},      {"abc", TRUE, 1, 10, FALSE}, {"5x", TRUE, 1, 10, FALSE},
      {"2.5", TRUE, 1, 10, FALSE},   {"2.5", FALSE, 1, 10, TRUE}, {"12,5", FALSE, 0, 100, FALSE},
      {"-0.5", FALSE, 0, 1, FALSE},  {"nan", FALSE, 0, 1, FALSE},
  };
  for (const RuleCase& c : cases) {
    // The rule has no entry widget, because FollowsRule is given the text itself; the table can
    // therefore run without opening a dialog.
    FieldRule rule = {nullptr, c.whole, c.min, c.max, "rule", nullptr};
    EXPECT_EQ(FollowsRule(c.text, rule), c.follows) << '"' << c.text << '"';
  }
}

// The visible label right under entry in its box, or NULL.
GtkWidget* LineUnder(GtkWidget* entry) {
  // The list is a fresh copy that must be freed, but the widgets in it still belong to the box, so
  // next stays valid after the free.
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(entry)));
  GList* link = g_list_find(children, entry);
  GtkWidget* next = link && link->next ? GTK_WIDGET(link->next->data) : nullptr;
  g_list_free(children);
  return next && GTK_IS_LABEL(next) && GTK_WIDGET_VISIBLE(next) ? next : nullptr;
}

struct Steps {
  GtkWidget* dialog = nullptr;
  GtkWidget* iterations = nullptr;
  int step = 0;
  std::string line;
  bool stayedOpen = false, focused = false, cleared = false;
};

TEST(CheckedDialog, ABadIterationCountKeepsTheSearchDialogOpenWithItsRule) {
  SearchDialogData* data = SearchDialog();
  Steps steps;
  steps.dialog = data->dialog;
  steps.iterations = data->itersEntry;
  // RunCheckedDialog blocks in its own main loop, so the test acts from an idle callback: the
  // first pass types 0 and accepts, the second records what the refusal left on screen, then types
  // 25 and accepts again.
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* s = static_cast<Steps*>(p);
        if (s->step == 0) {
          gtk_entry_set_text(GTK_ENTRY(s->iterations), "0");
          gtk_dialog_response(GTK_DIALOG(s->dialog), GTK_RESPONSE_ACCEPT);
        } else if (s->step == 1) {
          s->stayedOpen = GTK_WIDGET_VISIBLE(s->dialog);
          GtkWidget* line = LineUnder(s->iterations);
          if (line) s->line = gtk_label_get_text(GTK_LABEL(line));
          s->focused = gtk_window_get_focus(GTK_WINDOW(s->dialog)) == s->iterations;
          gtk_entry_set_text(GTK_ENTRY(s->iterations), "25");
          gtk_dialog_response(GTK_DIALOG(s->dialog), GTK_RESPONSE_ACCEPT);
        } else {
          // Reached only if the dialog is still running after 25 was accepted. Cancelling ends the
          // loop, so the test fails on the response instead of hanging.
          gtk_dialog_response(GTK_DIALOG(s->dialog), GTK_RESPONSE_CANCEL);
          return FALSE;
        }
        s->step++;
        return TRUE;
      },
      &steps);
  const FieldRule rule = {data->itersEntry, TRUE, 1, G_MAXINT, "Iterations: a whole number of 1 or more", nullptr};
  EXPECT_EQ(RunCheckedDialog(data->dialog, &rule, 1), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(steps.step, 2);
  EXPECT_TRUE(steps.stayedOpen);
  EXPECT_TRUE(steps.focused);
  EXPECT_EQ(steps.line, "Iterations: a whole number of 1 or more");
  // Once accepted, the line is gone.
  EXPECT_EQ(LineUnder(data->itersEntry), nullptr);
  // The second pass returned TRUE, so the callback is still installed when the dialog ends. It
  // points at steps on this stack frame and must be removed before the test returns.
  while (g_idle_remove_by_data(&steps)) {
  }
  DestroySearchDialog(data);
}

}  // namespace
