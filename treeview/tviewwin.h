// The tree view's state record, shared inside treeview/ and read by its GUI
// tests. Other windows use tview.h only.
#pragma once

#include <gtk/gtk.h>

#include "treeview/marks.h"
#include "treeview/tview.h"

// The sizes and scroll position are the geometry's, so the GTK-free
// arithmetic of marks.h works on the record itself.
struct TreeViewData : TreeViewGeometry {
  GtkWidget* area;
  GdkPixmap* pixmap;  // backing store, width x height; owned
  GdkGC *gcBlack, *gcGreen, *gcWhite, *gcGrey, *gcBlue, *gcRed;
  GtkWidget *formatMenu, *raggedItem, *chronoItem, *toTermItem, *toRootItem, *fileMenu, *recMenu,
      *supportedItem, *commonItem, *bremerItem;
  int labelMargin;
  int lastX, lastY;  // pointer at the previous drag event; 0, 0 when none
  guint16 layout;    // LAYOUT_* flags
  guint16 recEdition;
};

extern TreeViewData tWinData;

// --- tview.cpp ---
// Brings the pixmap up to date (laying the tree out again when relayout is 1)
// and asks for a repaint of the whole drawing area.
void DrawTree(guint16 relayout);
// Paints the active tree into the pixmap from its node pixels.
void PaintTree();
// The same with highlighted (or NULL: none) in the place of the active node's
// green, blue and red.
void PaintTreeFor(GNode* highlighted);

// --- save.cpp ---
// "Save _tree..." and "Save tree _graphic..." of the "_File" menu.
void OnMenuSaveTree(GtkMenuItem* item, gpointer data);
void OnMenuSaveTreeGraphic(GtkMenuItem* item, gpointer data);
// The view as now drawn, as PNG at path (".png" added when it has no
// extension), without the active node's colours unless selectionColours;
// failures are reported through OnError. TRUE when saved.
gboolean SaveTreeViewPicture(const gchar* path, gboolean selectionColours = TRUE);
// The tree's picture as PDF at path (".pdf" added when it has none) in the
// node pixels now shown, on a page of width x height points (0: its own
// size); mode 0 bare, 1 with the reconstruction, 3 with Bremer values.
gboolean SaveTreeViewPDF(const gchar* path, Tree* tree, int mode, double width, double height);
