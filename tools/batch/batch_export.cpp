// nef-batch actions: exports. The settings (--tree, --node, --layout, --size,
// --kml-view, --kml-removed) hold for every later --export.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/export.h"
#include "core/biogeo.h"
#include "output/layout.h"
#include "tools/batch/batch.h"

static int treeNumber = 0;  // from 1; 0 = the first tree
static int nodeId = -1;     // -1 = the tree's root
static guint16 layoutMode = LAYOUT_START;
static int width = 0, height = 0;
static guint16 points = 1, removed = 0;

static gboolean ParseCount(const char* text, int minimum, int& value) {
  guint64 number;
  if (!BatchCount(text, G_MAXINT, number) || number < static_cast<guint64>(minimum)) return FALSE;
  value = static_cast<int>(number);
  return TRUE;
}

static gboolean RunTree(const char* arg) {
  if (!ParseCount(arg, 1, treeNumber)) return BatchFail("tree", "not a tree number (1 or more): %s", arg);
  nodeId = -1;
  return TRUE;
}

static gboolean RunNode(const char* arg) {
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
  gchar* first = x ? g_strndup(arg, x - arg) : nullptr;
  int w = 0, h = 0;
  gboolean ok = x && ParseCount(first, 50, w) && ParseCount(x + 1, 50, h);
  g_free(first);
  if (!ok) return BatchFail("size", "not a size WxH of 50 pixels or more each: %s", arg);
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

static gboolean RunListFormats(const char*) {
  for (const ExportFormat* f = GetExportFormats(); f->name; f++)
    g_string_append_printf(outLog, "%-20s %-8s %s\n", f->name, f->extension, f->filter);
  return TRUE;
}

static gboolean RunExport(const char* arg) {
  const char* colon = strchr(arg, ':');
  if (!colon || colon == arg || !colon[1]) return BatchFail("export", "expected FORMAT:FILE: %s", arg);
  gchar* name = g_strndup(arg, colon - arg);
  const ExportFormat* format = FindExportFormat(name);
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
  return RunExportCommand(format, colon + 1, choice);
}

const BatchOption kBatchExportOptions[] = {
    {"export", BATCH_ARG, "FORMAT:FILE", RunExport,
     "write FILE in FORMAT (extension added when FILE has none)"},
    {"list-formats", BATCH_NO_ARG, nullptr, RunListFormats, "list the export formats"},
    {"tree", BATCH_ARG, "N", RunTree, "exports of one tree take the N-th tree (default 1)"},
    {"node", BATCH_ARG, "ID", RunNode, "kml-reconstruction takes the node of this id (default the root)"},
    {"layout", BATCH_ARG, "MODE", RunLayout, "SVG layout: aligned (default), ragged or chrono"},
    {"size", BATCH_ARG, "WxH", RunSize, "SVG layout size in pixels (default 400x600)"},
    {"kml-view", BATCH_ARG, "VIEW", RunKMLView, "reconstruction KML as records (default) or cells"},
    {"kml-removed", BATCH_NO_ARG, nullptr, RunKMLRemoved, "reconstruction KML also shows removed records"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};
