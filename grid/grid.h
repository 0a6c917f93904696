// The grid of square cells over the records, its cell quadtree, filling of
// distributions and phylogenetic diversity per cell.
#pragma once

#include <glib.h>

#include "core/biogeo.h"

struct QNode {
  int rowStart, rowEnd, colStart, colEnd;
  int cell;  // cell number of a single square with data, else -1
  int size;
  guint16 hasData;
};

void CreateGrid();
void DestroyGrid();
gboolean GetGridState();
int GetCell(int row, int col);
void GetColRowFromCell(int cell, int& rowOut, int& colOut);
void DoFill(BitField* dst, const BitField* src, int fill);
// Appends the report of a newly created grid ("Grid created, ...") to outLog.
void LogGridCreated();

double CalculatePhyloDiv(int cell, int maxRootHeight);
double PhyloDivNode(GNode* gnode, Node* parentNode, int cell);
