// The tree as a vector PDF for papers, drawn with cairo without a display
// from the node pixels a layout gave it, as the SVG writer draws it.
#pragma once

#include <glib.h>

#include "core/biogeo.h"

// --- figure.cpp ---
// Writes the tree's picture to path as one PDF page of width x height points
// (0 for the layout's own size, its width plus 100 for the names), the
// picture scaled to fit; mode as the SVG writer's: 0 bare, 1 with the
// reconstruction's marks, 3 also with Bremer values. FALSE, reported through
// OnError, when it cannot be written.
gboolean WriteTreePDF(const gchar* path, Tree* tree, int mode, double width, double height);
