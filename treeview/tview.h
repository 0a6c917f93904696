// The tree view window: the active tree with the marks of the current reconstruction.
#pragma once

#include <glib.h>

// --- tview.cpp ---
// Builds and shows the tree view window into treeViewWindow; called once at
// start-up, before the map and main windows.
void StartTreeViewWindow();
// Shows the tree of an element of trees and makes it activeTree; NULL shows none.
void OnChangeTree(GList* tree);
// Repaints the active tree after its reconstruction or the grid changed.
void OnUpdateTree();
// After data were read: shows the first tree when none is shown, and makes its
// root activeNode when there is none.
void OpenNewTree();
// Reconstruction editing with the mouse on (1) or off (0).
void SetRecEdition(int state);
