// The export commands without their windows: the formats the save dialogs
// offer as file filters, what each needs from the store, and the call of its
// writer. The menu handlers and nef-batch both call these; the writers are
// output/out.h.
#pragma once

#include <glib.h>

#include "core/biogeo.h"

// What a format needs before its writer can run.
constexpr guint16 EXPORT_NEEDS_DATA = 0x1;             // at least one tree
constexpr guint16 EXPORT_NEEDS_GRID = 0x2;             // a grid exists
constexpr guint16 EXPORT_NEEDS_TREE = 0x4;             // writes the chosen tree
constexpr guint16 EXPORT_NEEDS_NODE = 0x8;             // writes the chosen node
constexpr guint16 EXPORT_NEEDS_RECONSTRUCTION = 0x10;  // the tree has its OR reconstruction
constexpr guint16 EXPORT_NEEDS_CONSENSUS = 0x20;       // the consensus is set on the tree
constexpr guint16 EXPORT_NEEDS_LAYOUT = 0x40;          // node pixels (SVG)

// What the export is made of: the tree and node, and the picture's layout.
struct ExportChoice {
  Tree* tree;         // NULL: the active tree, else the first
  GNode* node;        // NULL: the active node when it belongs to the tree, else its root
  guint16 layout;     // LAYOUT_* for a new layout; 0 keeps the node pixels the tree has
  int width, height;  // layout size; 0 takes the tree's stored size, else 400 x 600
  guint16 points;     // reconstruction KML: 1 records as points, 0 cells
  guint16 removed;    // reconstruction KML, points: 1 adds records left outside
  const Progress* stop;  // the grid formats end unsaved when its running is cleared; NULL: never
};

struct ExportFormat {
  const char* name;       // nef-batch's FORMAT, e.g. "kml-tree"
  const char* filter;     // the save dialog's file filter
  const char* extension;  // given to a file name without one
  guint16 needs;          // EXPORT_NEEDS_*
  // Calls the writer with the resolved tree and node; TRUE when saved.
  gboolean (*write)(const gchar* path, Tree* tree, GNode* node, const ExportChoice& choice);
};

// --- export.cpp ---
// Every format, in the order --list-formats shows them; ends with a NULL name.
const ExportFormat* GetExportFormats();
// The filters of "Save data _as..." in the dialog's order, the native data
// files first among them; ends with NULL. Borrowed.
const ExportFormat* const* GetSaveDataFormats();
// The filters of "Save grid _table..." in the dialog's order; ends with NULL. Borrowed.
const ExportFormat* const* GetGridTableFormats();
// The format of that name, or NULL; borrowed.
const ExportFormat* FindExportFormat(const gchar* name);
// The choice with every field at its default (points on, removed off).
ExportChoice DefaultExportChoice();
// Why the format cannot be written now, or NULL when it can; borrowed text.
const gchar* CheckExport(const ExportFormat* format, const ExportChoice& choice);
// Writes the format: the path gets the format's extension when it has none
// (CheckExtention), the tree and node are resolved, an SVG is laid out when
// choice.layout is set. FALSE when CheckExport refuses (nothing written) or
// the save failed (reported through OnError) or choice.stop ended it (said in
// the log). The grid formats leave the OR reconstructions set, as the
// grid-table command does.
gboolean RunExportCommand(const ExportFormat* format, const gchar* path, const ExportChoice& choice);
// For a picture drawn elsewhere (the tree's PDF) in the place of format (one
// of the SVG ones): checks and lays the tree out as RunExportCommand would,
// writing nothing. The tree to draw (borrowed), or NULL when CheckExport refuses.
Tree* PrepareTreePicture(const ExportFormat* format, const ExportChoice& choice);
