// The main window: menus, parameter page, navigators and log.
#pragma once

// --- mainwin.cpp ---
// Builds and shows the main window into mainWindow and sets the grid defaults;
// called once at start-up, after the tree view and map windows exist.
void StartMainWindow();
