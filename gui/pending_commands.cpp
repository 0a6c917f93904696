// Grid command steps that move to the command layer once it lands.
#include "gui/pending_commands.h"

#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/in.h"

// Turns text answers for grid size and fill into the shared grid settings by passing them through
// the command-line readers, and also does the tree-wide fill and consensus steps. A size counts
// only above 0 and a fill from 0 up; otherwise the old value stays. Nothing is taken while
// GetGridState() is nonzero.
gboolean TakeGridAnswers(const GridAnswers& answers) {
  g_return_val_if_fail(!GetGridState(), FALSE);
  gboolean sizeChanged = FALSE;
  double size;
  SetCommandLine(answers.size ? answers.size : "");
  if (GetCmdReal(&size) && size > 0.0) {
    // Compared before the assignment, because afterwards the two values would no longer differ.
    sizeChanged = size != actualGridSize;
    actualGridSize = size;
  }
  int fill;
  SetCommandLine(answers.fill ? answers.fill : "");
  if (GetCmdNumber(&fill) && fill >= 0) actualFill = fill;
  if (answers.moore)
    gridMode = GRID_MOORE;
  else if (answers.vonNeumann)
    gridMode = GRID_VON_NEUMANN;
  return sizeChanged;
}

void SetFillInAllNodes() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->root) PutFillValue(tree->root, actualFill + 1000);
  }
}

void DropConsensus() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->consensus) DestroySingleRec(tree->consensus);
    // Cleared so that a second call finds nothing to destroy.
    tree->consensus = nullptr;
  }
}

void LogGridStopped() { g_string_append(outLog, "\n\nGrid creation stopped, no grid"); }

void LogGridDestroyed() { g_string_append(outLog, "\n\nGrid destroyed, results destroyed"); }
