// The input dialogs as they open, the grid settings dialog through its menu
// item, and numbers where the locale writes a decimal comma.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstring>

#include <clocale>
#include <string>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/dialogs.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"

namespace {

std::string Text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

bool Active(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }

bool Editable(GtkWidget* entry) { return gtk_editable_get_editable(GTK_EDITABLE(entry)); }

// The parent is an untyped pointer so that the window globals can be passed without a cast; only
// the addresses are compared.
void ExpectDialogShape(GtkWidget* dialog, const char* title, gpointer parent) {
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), title);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), parent);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_FALSE(gtk_dialog_get_has_separator(GTK_DIALOG(dialog)));
}

TEST(Dialogs, SearchDialogOpensWithTheDefaultParams) {
  // The parameters are global, so they are put back to their start values before the dialog is
  // read, and again at the end because the loop below overwrites them.
  StartBioGeo();
  SearchDialogData* d = SearchDialog();
  ExpectDialogShape(d->dialog, "Search", mainWindow);
  EXPECT_EQ(Text(d->itersEntry), "100");
  EXPECT_EQ(Text(d->holdEntry), "10");
  EXPECT_EQ(Text(d->sectorEntry), "20");
  EXPECT_EQ(Text(d->generationsEntry), "1000");
  EXPECT_EQ(Text(d->acceptEntry), "50") << "unset, the search takes 50";
  EXPECT_TRUE(Active(d->pageCheck) && Active(d->flipCheck));
  EXPECT_FALSE(Active(d->orCheck) || Active(d->keepActualCheck) || Active(d->keepAllCheck));
  EXPECT_TRUE(Active(d->startSectorRadio) && Active(d->noAnnealRadio));
  DestroySearchDialog(d);

  // Each radio follows its flag, in the order the flags are looked at.
  struct Case {
    guint16 flags;
    // Pointers to members name the radio that must be active, so that one loop body can check a
    // different field for each row.
    GtkWidget* SearchDialogData::*sector;
    GtkWidget* SearchDialogData::*anneal;
  } cases[] = {
      {SEARCH_FULL_SECTOR | SEARCH_GIBBS, &SearchDialogData::fullSectorRadio, &SearchDialogData::gibbsRadio},
      {SEARCH_NIXON, &SearchDialogData::noSectorRadio, &SearchDialogData::nixonRadio},
      {SEARCH_START_SECTOR | SEARCH_FULL_SECTOR | SEARCH_BLIND | SEARCH_NIXON,
       &SearchDialogData::startSectorRadio, &SearchDialogData::blindRadio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The flags are assigned, not added, so the page flag from the defaults is gone and its check
    // box must open unchecked.
    params.searchFlags = c.flags;
    params.removalFlags = REMOVAL_OR_CONSTRAINED;
    d = SearchDialog();
    EXPECT_TRUE(Active(d->*c.sector));
    EXPECT_TRUE(Active(d->*c.anneal));
    EXPECT_FALSE(Active(d->pageCheck));
    EXPECT_TRUE(Active(d->orCheck));
    DestroySearchDialog(d);
  }
  StartBioGeo();
}

TEST(Dialogs, RefineDialogFollowsTheFuseFlag) {
  StartBioGeo();
  RefineDialogData* d = RefineDialog();
  ExpectDialogShape(d->dialog, "Refine", mainWindow);
  EXPECT_EQ(Text(d->maxHoldEntry), "100");
  EXPECT_TRUE(Active(d->simpleRadio));
  EXPECT_TRUE(Active(d->pageCheck) && Active(d->flipCheck) && !Active(d->orCheck));
  DestroyRefineDialog(d);
  // Setting the fuse flag alone also drops the page and flip flags, which is why both boxes are
  // expected to be unchecked afterwards.
  params.searchFlags = SEARCH_FUSE;
  d = RefineDialog();
  EXPECT_TRUE(Active(d->fuseRadio));
  EXPECT_FALSE(Active(d->pageCheck) || Active(d->flipCheck));
  DestroyRefineDialog(d);
  StartBioGeo();
}

TEST(Dialogs, OneValueCentreLimitsAndNodeDialogsShowTheirValues) {
  EntryDialogData* e = CounterEntryDialog(GTK_WIDGET(mapWindow), 7, "Delete around", "Radius");
  ExpectDialogShape(e->dialog, "Delete around", mapWindow);
  EXPECT_EQ(Text(e->entry), "7");
  DestroyEntryDialog(e);
  e = RealEntryDialog(GTK_WIDGET(mainWindow), 0.25, "Filter", "Extra cost");
  EXPECT_EQ(Text(e->entry), "0.2500");
  DestroyEntryDialog(e);
  // The percent sign shows that the text reaches the entry as it is and is not used as a printf
  // format; "%d%n clade" below does the same for node names.
  e = TextEntryDialog(GTK_WIDGET(treeViewWindow), "%s tree", "Set tree name", "Tree");
  EXPECT_EQ(Text(e->entry), "%s tree");
  DestroyEntryDialog(e);

  CentreDialogData* c = CentreDialog();
  ExpectDialogShape(c->dialog, "Centre map", mapWindow);
  EXPECT_EQ(Text(c->latEntry), "0.0000");
  EXPECT_EQ(Text(c->lonEntry), "0.0000");
  DestroyCentreDialog(c);

  // Four different values, in the order north, south, east, west, so that any two swapped fields
  // would show.
  MapLimitsDialogData* m = MapLimitsDialog(12.5, -30, 45.25, -80);
  ExpectDialogShape(m->dialog, "Set map limits", mapWindow);
  EXPECT_EQ(Text(m->northEntry), "12.5000");
  EXPECT_EQ(Text(m->southEntry), "-30.0000");
  EXPECT_EQ(Text(m->eastEntry), "45.2500");
  EXPECT_EQ(Text(m->westEntry), "-80.0000");
  DestroyMapLimitsDialog(m);

  // The node stands alone, outside any tree: it is zeroed, and only its name and age are filled
  // in. Both objects live on the stack, so each dialog is destroyed before they go.
  Node node{};
  GNode gnode{};
  gnode.data = &node;
  node.age = kUnknownAge;
  // A NULL name is shown as "unnamed" in an editable dialog, and a real name as it stands in a
  // read-only one. The casts are there because the name field is a plain gchar pointer.
  for (auto [name, editable, shown] : {std::tuple{static_cast<gchar*>(nullptr), TRUE, "unnamed"},
                                       {const_cast<gchar*>("%d%n clade"), FALSE, "%d%n clade"}}) {
    node.name = name;
    NodeDataDialogData* n = NodeDataDialog(&gnode, editable);
    ExpectDialogShape(n->dialog, "Node", treeViewWindow);
    EXPECT_EQ(Text(n->nameEntry), shown);
    EXPECT_EQ(Text(n->ageEntry), "50000");
    EXPECT_EQ(Editable(n->nameEntry), editable);
    EXPECT_EQ(Editable(n->ageEntry), editable);
    DestroyNodeDataDialog(n);
  }
}

// Answers the grid settings dialog with the given texts and radio.
std::string refusedLines;

void AnswerGridDialog(const char* size, const char* fill, bool moore, bool* readOnly = nullptr) {
  // The values are captured by copy because the answer is given later, when GridSettings opens the
  // dialog and this function has returned. For the same reason readOnly must point to a variable
  // that lives until then.
  AnswerDialog(GTK_TYPE_DIALOG, [=](GtkWidget* dialog) {
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Grid settings");
    GtkWidget* entries[2] = {};
    int n = 0;
    // Returning false for each widget makes the search visit them all, so the entries are
    // collected in the order they are found: size first, then fill.
    FindWidget(dialog, [&](GtkWidget* w) {
      if (GTK_IS_ENTRY(w) && n < 2) entries[n++] = w;
      return false;
    });
    GtkWidget* mooreRadio = FindWidget(dialog, [](GtkWidget* w) {
      return GTK_IS_RADIO_BUTTON(w) &&
             std::string(gtk_button_get_label(GTK_BUTTON(w))) == "_Moore neighborhood";
    });
    if (readOnly)
      *readOnly = !Editable(entries[0]) && !Editable(entries[1]) &&
                  !GTK_WIDGET_SENSITIVE(mooreRadio);
    // gtk_entry_set_text also works on an entry the user cannot edit. In the read-only case the
    // new values are therefore really in the fields when the dialog is accepted.
    gtk_entry_set_text(GTK_ENTRY(entries[0]), size);
    gtk_entry_set_text(GTK_ENTRY(entries[1]), fill);
    // The radio is only ever switched to Moore, never back, so rows with moore false keep the mode
    // the dialog opened with.
    if (moore) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mooreRadio), TRUE);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // A refused value keeps the dialog open: its lines are read, then it is cancelled.
    refusedLines.clear();
    // The idle callback runs after this answer has returned, so the pointer it checks lives on the
    // heap. As a weak pointer it is set to NULL when an accepted dialog is destroyed, which tells
    // the callback that nothing was refused.
    auto* alive = new gpointer(dialog);
    g_object_add_weak_pointer(G_OBJECT(dialog), alive);
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* alive = static_cast<gpointer*>(data);
          if (*alive) {
            GtkWidget* dialog = GTK_WIDGET(*alive);
            FindWidget(dialog, [](GtkWidget* w) {
              const gchar* text = GTK_IS_LABEL(w) && GTK_WIDGET_VISIBLE(w) ? gtk_label_get_text(GTK_LABEL(w)) : "";
              // The lines wanted contain a colon, as in "Grid size: a number of degrees above 0".
              // Hidden labels and other widgets count as empty text and are skipped, and each line
              // found ends with "|".
              if (strchr(text, ':')) refusedLines += std::string(text) + "|";
              return false;
            });
            // The weak pointer is withdrawn before the dialog is cancelled and alive is deleted;
            // otherwise the dialog's destruction would write NULL into freed memory.
            g_object_remove_weak_pointer(G_OBJECT(dialog), alive);
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
          }
          delete alive;
          return FALSE;
        },
        alive);
  });
}

void GridSettings() {
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Grid settings...")));
  DrainEvents();
}

TEST(Dialogs, GridSettingsTakeValidValuesOnlyAndNothingWhileAGridExists) {
  struct Case {
    const char *size, *fill;
    bool moore;
    double wantSize;
    int wantFill, wantMode;
    const char* refused;  // the lines the dialog stayed open with
  } cases[] = {
      {"1.5", "3", true, 1.5, 3, GRID_MOORE, ""},
      {"0", "-1", false, 1.5, 3, GRID_MOORE,
       "Grid size: a number of degrees above 0|Maximum fill: a whole number of 0 or more|"},
      {"-2", "abc", false, 1.5, 3, GRID_MOORE,
       "Grid size: a number of degrees above 0|Maximum fill: a whole number of 0 or more|"},
      {"", "0", false, 1.5, 3, GRID_MOORE, "Grid size: a number of degrees above 0|"},
      {"1.5", "0", false, 1.5, 0, GRID_MOORE, ""},
  };
  // The rows depend on their order, since settings carry over. The first stores 1.5, 3 and Moore,
  // and the refused rows must leave just that. In the row with an empty size the valid fill of 0
  // is not stored either, so one bad field holds back both. The last row stores fill 0, which the
  // checks after the loop rely on.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + "/" + c.fill);
    AnswerGridDialog(c.size, c.fill, c.moore);
    GridSettings();
    EXPECT_EQ(actualGridSize, c.wantSize);
    EXPECT_EQ(actualFill, c.wantFill);
    EXPECT_EQ(gridMode, c.wantMode);
    EXPECT_EQ(refusedLines, c.refused);
  }

  // The dialog opens on what is set; with a grid it is read-only and accepting changes nothing.
  GridDialogData* d = GridDialog(actualGridSize, actualFill, TRUE);
  EXPECT_EQ(Text(d->sizeEntry), "1.5000");
  EXPECT_EQ(Text(d->fillEntry), "0");
  EXPECT_TRUE(Active(d->mooreRadio));
  DestroyGridDialog(d);
  // The chooser's answer is set up before the menu item is activated, as are the answers to the
  // two questions that follow.
  AnswerChooser(std::string(NEF_TEST_DATA) + "/gui/three-trees.xml");
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Open...")));
  AnswerQuestion(GTK_RESPONSE_YES);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Create grid")));
  ASSERT_TRUE(GetGridState());
  bool readOnly = false;
  // 4 and 2 differ from the 1.5 and 0 in force, so the unchanged settings afterwards show that
  // accepting stored nothing.
  AnswerGridDialog("4", "2", false, &readOnly);
  GridSettings();
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(actualGridSize, 1.5);
  EXPECT_EQ(actualFill, 0);
  // Closing the data asks for confirmation too, and the grid must not be left behind for the next
  // test.
  AnswerQuestion(GTK_RESPONSE_YES);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Close")));
  DrainEvents();
  actualGridSize = 2.0;
  actualFill = 1;
  gridMode = GRID_VON_NEUMANN;
}

// A locale that writes decimal commas, built into a private folder so that
// the machine's own locales do not matter.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = g_dir_make_tmp("nef-locale-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    gchar* target = g_build_filename(folder, "de_DE.UTF-8", nullptr);
    const gchar* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target, nullptr};
    gint status = -1;
    gchar* errors = nullptr;
    // A true result only means that localedef could be started. Whether it built a usable locale
    // is settled by the setlocale call below, and its error output is kept for the failure
    // message.
    gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                nullptr, nullptr, nullptr, &errors, &status, nullptr);
    g_free(target);
    // This has to come before setlocale, which searches the LOCPATH folder for the locale.
    g_setenv("LOCPATH", folder, TRUE);
    ASSERT_TRUE(ran && setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        << "localedef (package locales) could not build de_DE.UTF-8: " << (errors ? errors : "");
    g_free(errors);
    // Checks that printf really writes a comma now. Without it the tests could pass simply because
    // the locale never took effect.
    gchar* probe = g_strdup_printf("%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");
    g_free(probe);
  }

  void TearDown() override {
    // The numeric locale belongs to the whole process, so it goes back to "C" before anything
    // else; a comma left in force would change the numbers later tests read and write.
    setlocale(LC_NUMERIC, "C");
    g_unsetenv("LOCPATH");
    gchar* command = g_strdup_printf("rm -rf '%s'", folder);
    g_spawn_command_line_sync(command, nullptr, nullptr, nullptr, nullptr);
    g_free(command);
    g_free(folder);
    // The test applies its own overlap and removal cost to the global parameters, so they are
    // started afresh here.
    StartBioGeo();
    OnButtonCancel(nullptr, nullptr);
    ShowBanner();
  }

  gchar* folder = nullptr;
};

TEST_F(CommaLocale, NumbersShowAPointAndTypedPointsAreRead) {
  GridDialogData* g = GridDialog(2.5, 1, TRUE);
  EXPECT_EQ(Text(g->sizeEntry), "2.5000");
  DestroyGridDialog(g);
  EntryDialogData* e = RealEntryDialog(GTK_WIDGET(mainWindow), -0.75, "Filter", "Extra cost");
  EXPECT_EQ(Text(e->entry), "-0.7500");
  DestroyEntryDialog(e);
  MapLimitsDialogData* m = MapLimitsDialog(1.5, 2.5, 3.5, 4.5);
  EXPECT_EQ(Text(m->westEntry), "4.5000");
  DestroyMapLimitsDialog(m);
  CentreDialogData* c = CentreDialog();
  EXPECT_EQ(Text(c->latEntry), "0.0000");
  DestroyCentreDialog(c);

  // The overlap is typed as a percentage and stored as a fraction: 25.5 becomes 0.255 and is shown
  // again as "25.5000". The removal cost is stored as typed, so 1.25 stays 1.25.
  gtk_entry_set_text(GTK_ENTRY(mainData.overlapEntry), "25.5");
  gtk_entry_set_text(GTK_ENTRY(mainData.distCostEntry), "1.25");
  OnButtonApply(nullptr, nullptr);
  EXPECT_DOUBLE_EQ(params.maxOverlap, 0.255);
  EXPECT_EQ(params.removalCost, 1.25);
  EXPECT_EQ(Text(mainData.overlapEntry), "25.5000");
  EXPECT_EQ(Text(mainData.distCostEntry), "1.2500");

  std::string question;
  // Half a degree puts a decimal into the question, where a comma would show. Answering No means
  // there is no grid to remove, and the expected text also relies on the maximum fill being at its
  // start value of 1.
  actualGridSize = 0.5;
  AnswerQuestion(GTK_RESPONSE_NO, &question);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Create grid")));
  EXPECT_EQ(question, "\nDo you want to create a grid with 0.5000 size and 1 maximum fill?\n");
  actualGridSize = 2.0;
}

}  // namespace
