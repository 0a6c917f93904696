// nef-batch actions: exports. The settings (--tree, --node, --layout, --size,
// --kml-view, --kml-removed, --map-limits, --map-records, --no-basemap) hold
// for every later --export.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/export.h"
#include "commands/map.h"
#include "output/out.h"
#include "core/biogeo.h"
#include "map/figure.h"
#include "treeview/figure.h"
#include "output/layout.h"
#include "tools/batch/batch.h"

// 0 and 1 both lead to the first tree but differ when nothing is loaded: with 0 an export goes on
// without a tree, with 1 it fails with "no tree 1".
static int treeNumber = 0;  // from 1; 0 = the first tree
static int nodeId = -1;     // -1 = the tree's root
static guint16 layoutMode = LAYOUT_START;
// 0 means no --size was given. RunMapFigure then puts in its own 1200x600, while RunExport hands
// the 0 on in the choice.
static int width = 0, height = 0;
static guint16 points = 1, removed = 0;
// The map figures' part of the globe: the whole world unless limited or fitted to the records.
static MapLimits mapLimits{0.0, 180.0, 0.0, 360.0};
static gboolean mapRecords = FALSE, baseMap = TRUE;

// value is written only on success, so callers can parse straight into a setting and a refused
// text leaves it as it was. The G_MAXINT ceiling given to BatchCount keeps the cast to int from
// overflowing.
static gboolean ParseCount(const char* text, int minimum, int& value) {
  guint64 number;
  if (!BatchCount(text, G_MAXINT, number) || number < static_cast<guint64>(minimum)) return FALSE;
  value = static_cast<int>(number);
  return TRUE;
}

static gboolean RunTree(const char* arg) {
  if (!ParseCount(arg, 1, treeNumber)) return BatchFail("tree", "not a tree number (1 or more): %s", arg);
  // Ids are counted within one tree, so a new tree drops the node chosen before. --node therefore
  // has to follow --tree: "--node 5 --tree 2" exports tree 2 without a chosen node.
  nodeId = -1;
  return TRUE;
}

static gboolean RunNode(const char* arg) {
  // Only the syntax is checked here. Whether the id exists is known once an export looks it up in
  // its tree.
  if (!ParseCount(arg, 0, nodeId)) return BatchFail("node", "not a node id: %s", arg);
  return TRUE;
}

static gboolean RunLayout(const char* arg) {
  if (strcmp(arg, "aligned") == 0)
    layoutMode = LAYOUT_START;
  else if (strcmp(arg, "ragged") == 0)
    layoutMode = LAYOUT_RAGGED | LAYOUT_TO_ROOT;
  else if (strcmp(arg, "chrono") == 0)
    layoutMode = LAYOUT_CHRONO;
  else
    return BatchFail("layout", "not a layout (aligned, ragged or chrono): %s", arg);
  return TRUE;
}

static gboolean RunSize(const char* arg) {
  const char* x = strchr(arg, 'x');
  // "800x600" is cut into "800" and "600". Without an x, first stays NULL and the && below stops
  // before ParseCount could read it; g_free accepts the NULL.
  gchar* first = x ? g_strndup(arg, x - arg) : nullptr;
  int w = 0, h = 0;
  gboolean ok = x && ParseCount(first, 50, w) && ParseCount(x + 1, 50, h);
  g_free(first);
  if (!ok) return BatchFail("size", "not a size WxH of 50 pixels or more each: %s", arg);
  // Stored only after both numbers passed, so "800x10" changes neither side.
  width = w;
  height = h;
  return TRUE;
}

static gboolean RunKMLView(const char* arg) {
  if (strcmp(arg, "records") == 0)
    points = 1;
  else if (strcmp(arg, "cells") == 0)
    points = 0;
  else
    return BatchFail("kml-view", "not a view (records or cells): %s", arg);
  return TRUE;
}

static gboolean RunKMLRemoved(const char*) {
  removed = 1;
  return TRUE;
}

static gboolean RunMapLimits(const char* arg) {
  gchar** parts = g_strsplit(arg, ",", -1);
  gboolean ok = g_strv_length(parts) == 4;
  // Worked on as a copy, so refused limits leave the earlier ones in force.
  MapLimits limits = mapLimits;
  // Taken as the limits dialog takes them; what it kept instead of a typed
  // value shows below as a difference.
  if (ok) {
    // The parts come as W,E,S,N but are handed over as north, south, east, west, hence the falling
    // indexes.
    TakeMapLimits(parts[3], parts[2], parts[1], parts[0], limits);
    double north, south, east, west;
    GetMapLimitsDegrees(limits, north, south, east, west);
    double typed[4];
    for (int i = 0; i < 4 && ok; i++) ok = BatchReal(parts[i], typed[i]);
    // The limits are turned back into degrees and compared with the typed numbers. The small
    // tolerance allows for rounding in the conversion; a larger gap means another value was kept,
    // and the action fails instead of drawing a different area.
    ok = ok && std::fabs(west - typed[0]) < 1e-6 && std::fabs(east - typed[1]) < 1e-6 &&
         std::fabs(south - typed[2]) < 1e-6 && std::fabs(north - typed[3]) < 1e-6;
  }
  g_strfreev(parts);
  if (!ok)
    return BatchFail("map-limits", "not limits W,E,S,N with W < E and S < N on the globe: %s", arg);
  mapLimits = limits;
  // The later of --map-limits and --map-records wins, so typed limits switch fitting off.
  mapRecords = FALSE;
  return TRUE;
}

static gboolean RunMapRecords(const char*) {
  mapRecords = TRUE;
  return TRUE;
}

static gboolean RunNoBaseMap(const char*) {
  baseMap = FALSE;
  return TRUE;
}

// map-png, map-svg and map-pdf: drawn here with cairo, not by the engine's writers.
static gboolean RunMapFigure(const char* name, const char* file) {
  MapFigure figure{};
  if (strcmp(name, "map-png") == 0)
    figure.kind = MAP_FIGURE_PNG;
  else if (strcmp(name, "map-svg") == 0)
    figure.kind = MAP_FIGURE_SVG;
  else
    figure.kind = MAP_FIGURE_PDF;
  figure.width = width > 0 ? width : 1200;
  figure.height = height > 0 ? height : 600;
  if (figure.kind == MAP_FIGURE_PNG && (figure.width > 32767 || figure.height > 32767))
    return BatchFail("export", "%s: a PNG is at most 32767 pixels on a side", name);
  Tree* tree = nullptr;
  if (treeNumber > 0) {
    // --tree counts from 1 and the list from 0, so --tree 3 reads index 2. Past the end
    // g_list_nth_data gives NULL, which is reported below.
    tree = static_cast<Tree*>(g_list_nth_data(trees, treeNumber - 1));
    if (!tree) return BatchFail("export", "no tree %d (%d loaded)", treeNumber, numTrees);
  } else if (trees) {
    tree = static_cast<Tree*>(trees->data);
  }
  // Without --node, figure.node stays NULL from the {} above, and the root is not put in its
  // place. A node asked for with no tree loaded is an error here, whereas RunExport passes over
  // it.
  if (nodeId >= 0) {
    Node* node = tree ? GetNodeFromID(tree, nodeId) : nullptr;
    if (!node) return BatchFail("export", "no node %d in tree %d", nodeId, treeNumber > 0 ? treeNumber : 1);
    figure.node = node->gnode;
  }
  // A copy again: fitting to the records holds for this figure only and leaves the --map-limits
  // values alone.
  MapLimits limits = mapLimits;
  if (mapRecords && !GetRecordsExtent(figure.node, limits))
    return BatchFail("export", "%s: no records to fit the map to", name);
  figure.minAzm = limits.minAzm;
  figure.maxAzm = limits.maxAzm;
  figure.minInc = limits.minInc;
  figure.maxInc = limits.maxInc;
  figure.style = DefaultMapFigureStyle();
  if (!baseMap) figure.style.baseMap = {FALSE, FALSE, FALSE, 1.0};
  const char* extension = figure.kind == MAP_FIGURE_PNG ? "png" : figure.kind == MAP_FIGURE_SVG ? "svg" : "pdf";
  gchar* path = g_strdup(file);
  // A dot counts as an extension only after the last slash: "out.d/map" becomes "out.d/map.png".
  // An extension already there is kept, even one of another kind.
  if (!strrchr(path, '.') || strrchr(path, '/') > strrchr(path, '.')) {
    gchar* full = g_strconcat(path, ".", extension, nullptr);
    g_free(path);
    path = full;
  }
  gboolean saved = WriteMapFigure(path, figure);
  g_free(path);
  return saved;
}

static gboolean RunListFormats(const char*) {
  for (const ExportFormat* f = GetExportFormats(); f->name; f++)
    g_string_append_printf(outLog, "%-20s %-8s %s\n", f->name, f->extension, f->filter);
  // The formats from here on are not in the engine's table, so they are listed by hand. A name
  // added here also needs its case in RunExport.
  g_string_append_printf(outLog, "%-20s %-8s %s\n", "map-png", "png", "Map picture (*.png)");
  g_string_append_printf(outLog, "%-20s %-8s %s\n", "map-svg", "svg", "Map picture, vector (*.svg)");
  g_string_append_printf(outLog, "%-20s %-8s %s\n", "map-pdf", "pdf", "Map picture, vector (*.pdf)");
  g_string_append_printf(outLog, "%-20s %-8s %s\n", "tree-pdf", "pdf", "Just tree in a PDF file (*.pdf)");
  g_string_append_printf(outLog, "%-20s %-8s %s\n", "tree-pdf-reconstruction", "pdf",
                         "Tree with reconstruction in a PDF file (*.pdf)");
  g_string_append_printf(outLog, "%-20s %-8s %s\n", "tree-pdf-bremer", "pdf",
                         "Tree with Bremer values in a PDF file (*.pdf)");
  return TRUE;
}

static gboolean RunExport(const char* arg) {
  // The first colon splits, so the file name may hold more of them: "svg:a:b.svg" writes
  // "a:b.svg". An empty format or an empty file name is refused.
  const char* colon = strchr(arg, ':');
  if (!colon || colon == arg || !colon[1]) return BatchFail("export", "expected FORMAT:FILE: %s", arg);
  gchar* name = g_strndup(arg, colon - arg);
  if (strcmp(name, "map-png") == 0 || strcmp(name, "map-svg") == 0 || strcmp(name, "map-pdf") == 0) {
    gboolean done = RunMapFigure(name, colon + 1);
    g_free(name);
    return done;
  }
  // tree-pdf, tree-pdf-reconstruction, tree-pdf-bremer: the SVG formats' trees, drawn with cairo.
  static const char* const kTreePDF[][2] = {
      {"tree-pdf", "svg"}, {"tree-pdf-reconstruction", "svg-reconstruction"}, {"tree-pdf-bremer", "svg-bremer"}};
  gboolean pdf = FALSE;
  const ExportFormat* format = nullptr;
  // A tree PDF borrows the matching SVG format, so the checks and the tree layout below work the
  // same for both.
  for (const auto& pair : kTreePDF)
    if (strcmp(name, pair[0]) == 0) {
      pdf = TRUE;
      format = FindExportFormat(pair[1]);
    }
  if (!pdf) format = FindExportFormat(name);
  g_free(name);
  if (!format) return BatchFail("export", "unknown format (see --list-formats): %s", arg);
  ExportChoice choice = DefaultExportChoice();
  if (treeNumber > 0) {
    choice.tree = static_cast<Tree*>(g_list_nth_data(trees, treeNumber - 1));
    if (!choice.tree) return BatchFail("export", "no tree %d (%d loaded)", treeNumber, numTrees);
  } else if (trees) {
    choice.tree = static_cast<Tree*>(trees->data);
  }
  if (nodeId >= 0 && choice.tree) {
    Node* node = GetNodeFromID(choice.tree, nodeId);
    if (!node) return BatchFail("export", "no node %d in tree %d", nodeId, treeNumber > 0 ? treeNumber : 1);
    choice.node = node->gnode;
  }
  choice.layout = layoutMode;
  choice.width = width;
  choice.height = height;
  choice.points = points;
  choice.removed = removed;
  if (const gchar* why = CheckExport(format, choice)) return BatchFail("export", "%s: %s", format->name, why);
  if (pdf) {
    Tree* tree = PrepareTreePicture(format, choice);
    if (!tree) return FALSE;
    // Only the formats paired in kTreePDF get here, so the last case is svg-bremer.
    int mode = strcmp(format->name, "svg") == 0 ? 0 : strcmp(format->name, "svg-reconstruction") == 0 ? 1 : 3;
    // colon + 1 points into the command line's own text, so a copy is passed, and the string that
    // comes back is freed after writing.
    gchar* path = CheckExtention(g_strdup(colon + 1), "pdf");
    gboolean saved = WriteTreePDF(path, tree, mode, 0, 0);
    g_free(path);
    return saved;
  }
  // A stop signal ends a long export as it ends a search.
  choice.stop = &batchProgress;
  // Raised before the command starts because clearing it is how a stop is passed on: after a
  // signal UpdateOnCalculus sets it to 0.
  batchProgress.running = 1;
  gboolean done = RunExportCommand(format, colon + 1, choice);
  batchProgress.running = 0;
  return done;
}

// FindOption and RunHelp walk this table up to the entry with the NULL name, which must stay last.
// FindOption takes the first match over all tables, so a name used in an earlier table would hide
// one here.
const BatchOption kBatchExportOptions[] = {
    {"export", BATCH_ARG, "FORMAT:FILE", RunExport,
     "write FILE in FORMAT (extension added when FILE has none)"},
    {"list-formats", BATCH_NO_ARG, nullptr, RunListFormats, "list the export formats"},
    {"tree", BATCH_ARG, "N", RunTree, "exports of one tree take the N-th tree (default 1)"},
    {"node", BATCH_ARG, "ID", RunNode, "kml-reconstruction and map pictures take the node of this id (default the root; none for maps)"},
    {"layout", BATCH_ARG, "MODE", RunLayout, "SVG layout: aligned (default), ragged or chrono"},
    {"size", BATCH_ARG, "WxH", RunSize, "SVG layout size in pixels (default 400x600); map pictures in pixels or points (default 1200x600)"},
    {"kml-view", BATCH_ARG, "VIEW", RunKMLView, "reconstruction KML as records (default) or cells"},
    {"kml-removed", BATCH_NO_ARG, nullptr, RunKMLRemoved, "reconstruction KML also shows removed records"},
    {"map-limits", BATCH_ARG, "W,E,S,N", RunMapLimits, "map pictures show these longitudes and latitudes (default the world)"},
    {"map-records", BATCH_NO_ARG, nullptr, RunMapRecords, "map pictures fit the records (of --node when given)"},
    {"no-basemap", BATCH_NO_ARG, nullptr, RunNoBaseMap, "map pictures without the world's coastlines and borders"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
