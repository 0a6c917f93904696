// The "Picture size" dialog; what a typed size means is commands/map.h's
// TakePictureSize.
#include "gui/widgets/picture_size.h"

#include "commands/map.h"
#include "core/biogeo.h"
#include "gui/widgets/widgets.h"

// Builds a modal dialog and runs it until TakePictureSize accepts the two typed texts or the user
// leaves. The dialog stays up between tries, so a refused text can be corrected in place. The
// check button's answer is written back only together with an accepted size; after a cancel
// *checked is unchanged.
gboolean AskPictureSize(gboolean pixels, int defaultWidth, int defaultHeight,
                        const gchar* checkLabel, double& width, double& height, gboolean* checked) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      "Picture size", GTK_WINDOW(mainWindow), GTK_DIALOG_MODAL, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, nullptr);
  GtkWidget* box = GTK_DIALOG(dialog)->vbox;
  GtkWidget* widthEntry = CreateEntry("Width", box);
  GtkWidget* heightEntry = CreateEntry("Height", box);
  GtkWidget* unit = gtk_combo_box_new_text();
  if (pixels) {
    gtk_combo_box_append_text(GTK_COMBO_BOX(unit), "pixels");
  } else {
    gtk_combo_box_append_text(GTK_COMBO_BOX(unit), "points");
    gtk_combo_box_append_text(GTK_COMBO_BOX(unit), "millimetres");
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(unit), 0);
  gtk_box_pack_start(GTK_BOX(box), unit, FALSE, FALSE, 2);
  GtkWidget* check = nullptr;
  if (checkLabel) {
    check = gtk_check_button_new_with_mnemonic(checkLabel);
    // checked may be NULL even with a label; the button then starts unticked.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), checked && *checked);
    gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 2);
  }
  gchar* text = g_strdup_printf("%d", defaultWidth);
  gtk_entry_set_text(GTK_ENTRY(widthEntry), text);
  g_free(text);
  text = g_strdup_printf("%d", defaultHeight);
  gtk_entry_set_text(GTK_ENTRY(heightEntry), text);
  g_free(text);
  gtk_widget_show_all(dialog);
  gboolean taken = FALSE;
  // Any other response, closing the window included, ends the loop with taken still FALSE.
  while (!taken && gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // Index 1 exists only in the list without pixels, where it is millimetres; with pixels the
    // flag is always FALSE.
    taken = TakePictureSize(gtk_entry_get_text(GTK_ENTRY(widthEntry)),
                            gtk_entry_get_text(GTK_ENTRY(heightEntry)),
                            gtk_combo_box_get_active(GTK_COMBO_BOX(unit)) == 1, width, height);
    if (!taken) {
      g_free(errorMessage);
      errorMessage = g_strdup("\nThe picture's width and height must be numbers above 0\n");
      OnError();
    }
  }
  // Must be read before the dialog, which owns the button, is destroyed.
  if (taken && check && checked) *checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
  gtk_widget_destroy(dialog);
  return taken;
}
