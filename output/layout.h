// Pixel layout of a tree as the tree view draws it and the SVG writer saves
// it: GTK-free arithmetic over the rows and columns PrepareTree gave the nodes.
// The tree view keeps its own text labels; this only places the nodes.
#pragma once

#include <glib.h>

#include "core/biogeo.h"

// Layout mode flags.
constexpr guint16 LAYOUT_TO_ROOT = 1;  // internal nodes pulled to the root
constexpr guint16 LAYOUT_TO_TERM = 2;  // internal nodes pulled to the terminals
constexpr guint16 LAYOUT_RAGGED = 4;   // terminals at their own level
constexpr guint16 LAYOUT_ALIGN = 8;    // terminals in one column
constexpr guint16 LAYOUT_CHRONO = 16;  // x from node ages
constexpr guint16 LAYOUT_START = LAYOUT_ALIGN | LAYOUT_TO_TERM;

// What a layout is made for, and what it found.
struct TreeLayout {
  int treeWidth, treeHeight;  // pixels of the rectangle the tree is laid out in
  int labelMargin;            // room kept at the right for terminal names
  guint16 layout;             // LAYOUT_* flags
  int maxTermX;               // out: largest x of a terminal
  int maxNodeY;               // out: largest y of any node
};

// TRUE when the tree's age allows the chrono layout (above 0 and known).
gboolean HasChronoAge(const Tree* tree);
// Sets screenX, screenY, screenFirstY and screenLastY of every node of the
// tree, and the layout's maxTermX and maxNodeY. The chrono flag is taken only
// while the tree has an age; otherwise the aligned rules apply.
void PutTreeOnScreen(Tree* tree, TreeLayout& layout);
