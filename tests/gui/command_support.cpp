// Helpers of the command tests (see command_support.h).
#include "gui/command_support.h"

#include <glib/gstdio.h>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"

namespace {

// Opening succeeds only for a folder, which is how folders and files are told apart. The contents
// go first because g_rmdir removes only empty folders, and g_dir_read_name leaves out "." and
// "..", so the recursion ends.
void RemoveAll(const std::string& path) {
  if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) RemoveAll(path + "/" + name);
    g_dir_close(dir);
    g_rmdir(path.c_str());
  } else {
    g_remove(path.c_str());
  }
}

}  // namespace

void ActivateItem(const char* label) {
  GtkWidget* item = FindMenuItem(label);
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_NE(item, nullptr) << label;
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  DrainEvents();
}

GtkWidget* LabelledEntry(GtkWidget* root, const char* label) {
  GtkWidget* entry = nullptr;
  // The search stops at the box, not at the entry, so its return value is ignored and the entry
  // comes back through the captured variable.
  FindWidget(root, [&](GtkWidget* w) {
    if (!GTK_IS_BOX(w)) return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = children; l && l->next && !entry; l = l->next)
      if (GTK_IS_LABEL(l->data) && std::string(gtk_label_get_text(GTK_LABEL(l->data))) == label &&
          GTK_IS_ENTRY(l->next->data))
        entry = GTK_WIDGET(l->next->data);
    g_list_free(children);
    return entry != nullptr;
  });
  return entry;
}

GtkWidget* LabelledToggle(GtkWidget* root, const char* label) {
  return FindWidget(root, [label](GtkWidget* w) {
    if (!GTK_IS_TOGGLE_BUTTON(w)) return false;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    // gtk_label_get_label keeps the mnemonic underscore that gtk_label_get_text drops, so the
    // label must be given with it, as in "_Close".
    return child && GTK_IS_LABEL(child) && std::string(gtk_label_get_label(GTK_LABEL(child))) == label;
  });
}

GtkWidget* StockButton(GtkWidget* root, const char* stock) {
  return FindWidget(root, [stock](GtkWidget* w) {
    // For a stock button the label property holds the stock id, not the text on screen, so the
    // comparison does not depend on the language.
    return GTK_IS_BUTTON(w) && gtk_button_get_use_stock(GTK_BUTTON(w)) &&
           std::string(gtk_button_get_label(GTK_BUTTON(w))) == stock;
  });
}

GtkWidget* NthOfType(GtkWidget* root, GType type, int n) {
  // The type is tested first, so n counts down only on matching widgets. With n = 1 the first
  // match compares 1 with 0 and lowers n to 0, and the second match is returned.
  return FindWidget(root, [type, &n](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type) && n-- == 0; });
}

std::string EntryText(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

void SetEntryText(GtkWidget* root, const char* label, const char* text) {
  GtkWidget* entry = LabelledEntry(root, label);
  ASSERT_NE(entry, nullptr) << label;
  gtk_entry_set_text(GTK_ENTRY(entry), text);
}

void SetToggle(GtkWidget* root, const char* label, gboolean active) {
  GtkWidget* toggle = LabelledToggle(root, label);
  ASSERT_NE(toggle, nullptr) << label;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), active);
}

bool Sensitive(GtkWidget* widget) { return GTK_WIDGET_SENSITIVE(widget); }

bool Active(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }

TempFolder::TempFolder() {
  gchar* made = g_dir_make_tmp("nef-gui-cmd-XXXXXX", nullptr);
  path = made;
  g_free(made);
}

TempFolder::~TempFolder() { RemoveAll(path); }

std::string TempFolder::Contents(const std::string& name) const {
  gchar* text = nullptr;
  // A file that cannot be read gives the same empty string as an empty file.
  if (!g_file_get_contents(Path(name).c_str(), &text, nullptr, nullptr)) return "";
  std::string result = text;
  g_free(text);
  return result;
}

void CommandTest::SetUp() { logMark = LogText().size(); }

void CommandTest::TearDown() {
  SettleWindows();
  MainData& m = mainData;
  if (trees || Sensitive(m.closeItem)) {
    // The answer is arranged before the item is activated, since the question comes up during the
    // activation.
    AnswerQuestion(GTK_RESPONSE_YES);
    ActivateItem("_Close");
  }
  ShowParamTexts();
  // The grid settings are globals that outlive the test; these are the values other tests expect
  // to start from.
  actualGridSize = 2.0;
  actualFill = 1;
  gridMode = GRID_VON_NEUMANN;
  DrainEvents();
}

void CommandTest::OpenData(const std::string& path) {
  AnswerChooser(path);
  ActivateItem("_Open...");
  ASSERT_NE(trees, nullptr) << path;
  SettleWindows();
}

void CommandTest::CreateGridYes() {
  AnswerQuestion(GTK_RESPONSE_YES);
  ActivateItem("_Create grid");
  ASSERT_TRUE(GetGridState());
  SettleWindows();
}

std::string CommandTest::NewLog() {
  std::string all = LogText();
  // A log shorter than the mark has been cut back since the last call, so all of it counts as new:
  // with the mark at 500 and 120 characters in the log, all 120 are returned.
  std::string added = all.size() >= logMark ? all.substr(logMark) : all;
  logMark = all.size();
  return added;
}
