// The tree view window: the active tree with the marks of the current reconstruction.
#pragma once

// --- tview.cpp ---
// Builds and shows the tree view window into treeViewWindow; called once at
// start-up, before the map and main windows.
void StartTreeViewWindow();
