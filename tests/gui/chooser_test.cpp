// Every file chooser opens in the folder last used for its kind of file and
// proposes a name with the extension of the filter chosen.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "gui/gui_support.h"
#include "gui/widgets/widgets.h"

namespace {

TEST(Chooser, TheProposedNameTakesTheExtensionOfThePattern) {
  struct Case {
    const char *name, *pattern, *want;
  } cases[] = {
      {"untitled", "*.kml", "untitled.kml"}, {"untitled.kml", "*.txt", "untitled.txt"},
      {"my.data.xml", "*.nfr", "my.data.nfr"}, {"notes", "*.*", "notes"},
      {"notes.txt", nullptr, "notes.txt"},   {".hidden", "*.xml", ".hidden.xml"},
  };
  // Only the last extension is replaced, so "my.data.xml" with "*.nfr" gives "my.data.nfr". A
  // leading dot starts a name rather than an extension, and "*.*" or no pattern leaves the name
  // alone.
  for (const Case& c : cases) {
    gchar* name = NameForPattern(c.name, c.pattern);
    EXPECT_STREQ(name, c.want) << c.name << " with " << (c.pattern ? c.pattern : "no pattern");
    g_free(name);
  }
}

// The chooser returns a full path, or NULL when it has no name; the part after the last slash is
// the name, and NULL becomes an empty string.
std::string ShownName(GtkWidget* chooser) {
  gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  std::string name = path ? std::string(strrchr(path, '/') + 1) : "";
  g_free(path);
  return name;
}

GtkWidget* SaveChooser() {
  GtkWidget* chooser = gtk_file_chooser_dialog_new("Save File", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE,
                                                   GTK_RESPONSE_ACCEPT, nullptr);
  // The order matters to the tests: the first filter added is the one chosen at the start, and the
  // second is reached through filters->next.
  CreateFileFilter("NDM matrix (*.dat)", "*.dat", chooser);
  CreateFileFilter("Species richness on KML (*.kml)", "*.kml", chooser);
  return chooser;
}

TEST(Chooser, ASaveChooserRenamesItsProposalWhenTheFilterChanges) {
  GtkWidget* chooser = SaveChooser();
  // The proposal deliberately disagrees with the first filter, so seeing "untitled.dat" proves
  // that it was renamed even before the filter was changed.
  PrepareChooser(chooser, CHOOSER_EXPORTS, "untitled.kml");
  gtk_widget_show(chooser);
  DrainEvents();
  EXPECT_EQ(ShownName(chooser), "untitled.dat") << "the first filter is chosen";
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), GTK_FILE_FILTER(filters->next->data));
  // Only the list is freed; the filters in it belong to the chooser.
  g_slist_free(filters);
  DrainEvents();
  EXPECT_EQ(ShownName(chooser), "untitled.kml");
  gtk_widget_destroy(chooser);
}

TEST(Chooser, EachKindOfFileOpensWhereItWasLastAccepted) {
  gchar* folder = g_dir_make_tmp("nef-chooser-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  gchar* here = g_get_current_dir();
  GtkWidget* chooser = SaveChooser();
  PrepareChooser(chooser, CHOOSER_PICTURES, "map");
  gtk_widget_show(chooser);
  DrainEvents();
  gchar* opened = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(opened, here) << "nothing used yet: the working folder";
  g_free(opened);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
  DrainEvents();
  EXPECT_EQ(GTK_WINDOW(chooser)->default_widget != nullptr, true) << "Enter presses the accept button";
  // A save chooser checks the name before it passes the answer on.
  int accepted = 0;
  // Counting the answers, instead of setting a flag, lets the test tell one accept from a repeated
  // one.
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer n) {
                     if (response == GTK_RESPONSE_ACCEPT) ++*static_cast<int*>(n);
                   }),
                   &accepted);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(RunUntil([&accepted] { return accepted > 0; }, "the chooser to accept"));
  ASSERT_EQ(accepted, 1);
  gtk_widget_destroy(chooser);
  // The chooser is already destroyed here, so the folder must have been remembered outside the
  // widget.
  EXPECT_STREQ(LastChooserFolder(CHOOSER_PICTURES), folder);

  // Pictures must open in the accepted folder while data files still open in the working folder,
  // which shows that the kinds do not share their memory.
  for (ChooserKind kind : {CHOOSER_PICTURES, CHOOSER_DATA}) {
    chooser = SaveChooser();
    PrepareChooser(chooser, kind, nullptr);
    gtk_widget_show(chooser);
    DrainEvents();
    opened = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    EXPECT_STREQ(opened, kind == CHOOSER_PICTURES ? folder : here) << kind;
    g_free(opened);
    gtk_widget_destroy(chooser);
  }
  // The remembered folder outlives this test, so it is cleared before the folder is deleted;
  // otherwise a later picture chooser would be sent to a folder that is gone.
  SetLastChooserFolder(CHOOSER_PICTURES, nullptr);
  g_free(here);
  g_rmdir(folder);
  g_free(folder);
}

}  // namespace
