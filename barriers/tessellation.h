// Delaunay triangulation between two cell sets of the grid in force, for
// drawing the barrier between two sister distributions. The Triangle record
// and DestroyTriangleList are in core/barrier.h.
//
// Points are grid squares (column, row) of the cells. The cells of both sets
// are inserted in random order inside one large frame triangle (corners of
// kind 0); a cell near the left or right edge of the map also gets a copy one
// globe width away, so that barriers wrap across the edge. A triangle list
// keeps only the triangles with a corner of each set: the ones a barrier
// crosses.
#pragma once

#include <glib.h>

#include "core/array.h"
#include "core/barrier.h"

// Options of TriangulateCells.
constexpr int TESS_SCAN = 1;      // find each point's triangle by scanning the list (the slow reference)
constexpr int TESS_KEEP_ALL = 2;  // keep every triangle, frame and one-sided ones too

// --- tessellation.cpp ---
// The triangles between two cell sets (bit fields of the grid in force): the
// first element of a list of Triangle, each a corner of kind 1 (a cell of
// firstSet, which wins for a cell in both) and one of kind 2 (secondSet).
// NULL when either set is empty or no triangle straddles them. Two runs may
// differ: the insertion order is drawn from GLib's generator. Caller frees
// with DestroyTriangleList. Used by the map (a node entry's triangles) and by
// the allopatric sets (AlloSet.triangles).
GList* MakeVoronoi(const BitField* firstSet, const BitField* secondSet);
// The cells of either set in cell order; caller frees with DestroyIntArray.
IntArray* CollectSetCells(const BitField* firstSet, const BitField* secondSet);
// MakeVoronoi with a given insertion order (cell numbers; each cell once) and
// TESS_* options; MakeVoronoi is CollectSetCells, a shuffle and this. Caller
// frees with DestroyTriangleList.
GList* TriangulateCells(const BitField* firstSet, const BitField* secondSet, const IntArray* order,
                        int options);
