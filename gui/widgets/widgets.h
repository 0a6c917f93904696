// The window and menu constructors all three windows and their dialogs use.
#pragma once

#include <gtk/gtk.h>

// A window's "delete_event" handler: TRUE keeps the window.
typedef gboolean (*DeleteHandler)(GtkWidget* window, GdkEvent* event, gpointer data);

// --- widgets.cpp ---
// New top-level window, not shown: titled, moved to (x, y), default size
// width x height, border 0, onDelete on "delete_event"; a non-NULL child is
// added and shown. Lives until destroyed by the toolkit.
GtkWidget* CreateWindow(const gchar* title, gint x, gint y, gint width, gint height,
                        DeleteHandler onDelete, GtkWidget* child);
// Appends a shown item labelled with a mnemonic, whose submenu is menu, to bar;
// returns the item (owned by the bar).
GtkWidget* AddMenuToBar(GtkWidget* menu, const gchar* label, GtkWidget* bar);
// Appends a shown separator to menu.
void CreateMenuSeparator(GtkWidget* menu);
// Appends a shown item; handler gets "activate" with data; with an accel group
// the key and mods become its visible accelerator. Returns the item (owned by menu).
GtkWidget* CreateMenuItem(GtkWidget* menu, const gchar* label, GtkAccelGroup* accel,
                          guint key, GdkModifierType mods, GCallback handler, gpointer data);
// As CreateMenuItem, with a check item.
GtkWidget* CreateMenuItemCheck(GtkWidget* menu, const gchar* label, GtkAccelGroup* accel,
                               guint key, GdkModifierType mods, GCallback handler,
                               gpointer data);
// As CreateMenuItem, with a radio item joining group (NULL starts a new group).
GtkWidget* CreateMenuItemRadio(GtkWidget* menu, const gchar* label, GtkAccelGroup* accel,
                               guint key, GdkModifierType mods, GCallback handler,
                               gpointer data, GSList* group);
// Adds a filter named name matching pattern (several separated by ';') to the
// file chooser; returns it
// (owned by the chooser) so it can be compared with the chosen filter.
GtkFileFilter* CreateFileFilter(const gchar* name, const gchar* pattern, GtkWidget* chooser);
// Packs a shown label and below it a shown entry into box; returns the entry
// (owned by box).
GtkWidget* CreateEntry(const gchar* label, GtkWidget* box);

// --- windows.cpp: what the three windows share beyond their menus ---
// Shows, de-iconifies and raises a top-level window (a GtkWidget*; NULL does nothing).
void PresentWindow(gpointer window);
// Appends a "_Window" menu to bar with an item for each of the three windows
// but self: "Main _window" (Ctrl+1), "_Map" (Ctrl+2), "_Tree view" (Ctrl+3).
// The items read the windows' globals when activated. Returns the bar's item.
GtkWidget* AddWindowMenu(GtkWidget* bar, GtkAccelGroup* accel, gpointer* self);
// While a text entry or text view of window has the focus, the keys it binds (Ctrl+A,
// Ctrl+C, Home...) go to it before any menu accelerator.
void KeepEntryKeys(GtkWidget* window);
// Sets a widget's tooltip; with NULL removes it.
void SetTip(GtkWidget* widget, const gchar* tip);

// One accelerator of a window's menus: the item's path without mnemonics
// ("File > Open..."), its key and modifiers.
struct MenuAccel {
  gchar* path;  // owned by the list
  guint key;
  GdkModifierType mods;
};
// Every visible accelerator of the menu bars inside window, in menu order, as a
// GArray of MenuAccel; free with FreeMenuAccels.
GArray* ListMenuAccels(GtkWidget* window);
void FreeMenuAccels(GArray* accels);

// --- chooser.cpp: what every file chooser does ---
// The kinds of file whose folder each chooser remembers.
enum ChooserKind { CHOOSER_DATA, CHOOSER_RESULTS, CHOOSER_MAPS, CHOOSER_PICTURES, CHOOSER_EXPORTS,
                   CHOOSER_KINDS };
// Call once a chooser has its filters and its first filter is chosen: it
// opens in the folder last used for kind (else the working folder), Enter in
// a typed path accepts it, the folder of an accepted name is remembered, and
// a save chooser proposes proposedName (may be NULL) with the extension of
// the filter chosen, changed whenever another filter is chosen.
void PrepareChooser(GtkWidget* chooser, ChooserKind kind, const gchar* proposedName);
// The folder last used for kind (NULL when none) and setting it (kept for
// the next start by the window places).
const gchar* LastChooserFolder(ChooserKind kind);
void SetLastChooserFolder(ChooserKind kind, const gchar* folder);
// The name for a file of the pattern's extension ("*.kml" gives "x.kml" from
// "x" or "x.txt"); a pattern without one ("*.*", NULL) leaves name as it is.
// Caller frees.
gchar* NameForPattern(const gchar* name, const gchar* pattern);
