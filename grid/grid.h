// The grid of square cells over the records, its cell numbering (a quadtree
// walk over the squares near records), filling of distributions and
// phylogenetic diversity per cell.
#pragma once

#include <glib.h>

#include "core/biogeo.h"

// --- grid.cpp ---
// Lays the grid over the records (again over an existing one, keeping the
// stored reconstructions) and gives terminals and records their cells; false
// without a grid size. The trees are evaluated above, by CreateGrid.
bool LayGrid();
// Frees the cells, every reconstruction and allopatric set; no-op without a grid.
void DestroyGrid();
// TRUE while a grid exists.
gboolean GetGridState();
// Cell number of a square, -1 outside the grid or without a cell.
int GetCell(int row, int col);
// Row and column of a cell.
void GetColRowFromCell(int cell, int& rowOut, int& colOut);
// dst = src widened by the grid's fill, or by fill when smaller.
void DoFill(BitField* dst, const BitField* src, int fill);

// --- diversity.cpp ---
// Phylogenetic diversity of a cell over all trees' active reconstructions.
double CalculatePhyloDiv(int cell, int maxRootHeight);
// Branch length below parentNode that lives in the cell; parentNode NULL for a root.
double PhyloDivNode(GNode* gnode, Node* parentNode, int cell);
