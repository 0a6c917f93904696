// The main window: menus, parameter page, navigators and log, and the
// commands of its File, Grid and Edit menus. The widgets' record is shared by
// the module's files through gui/mainwin_state.h.
#pragma once

#include <glib.h>

// --- mainwin.cpp: window, menus, navigators, log ---
// Builds and shows the main window into mainWindow, sets the grid defaults and
// writes the banner into the log; called once at start-up, after the tree
// view and map windows exist.
void StartMainWindow();
// Refreshes the tree, reconstruction and node navigators from activeTree,
// activeNode and the current reconstruction.
void OnChangeRec();
// Makes the reconstruction chosen by the radio buttons current for the active
// tree; always TRUE.
gboolean CheckRadioRec();
// Moves outLog to the end of the log view and empties it.
void FlushLog();

// --- places.cpp: where the windows go ---
// Puts the three windows where they were at the end of the last run, each
// kept on the current screen, with the map's drawing options and the
// choosers' folders of then; at a first start, side by side across the screen.
void PlaceWindows();
// Keeps the three windows' places and sizes, the map's drawing options and
// the choosers' folders for the next start ($XDG_CONFIG_HOME/nef/windows.ini).
void SaveWindowPlaces();

// --- mainwin_data.cpp: opening, closing, quitting, the log ---
// "_Open..." after its chooser: reads a data file into what is loaded, with
// the parsing window, and shows it in every window and the log. FALSE when
// the read failed (the reader has shown why; the trees it finished are
// shown all the same). Not while a grid exists.
gboolean OpenDataFile(const gchar* path);
// Asks "Close the current data?"; on Yes destroys the grid and the store. TRUE when
// the data are gone.
gboolean CloseData();

// --- mainwin_params.cpp: the parameter page ---
// Takes the page into params (log report shown when something changed or
// force is set) and, on a change with a grid, re-evaluates every stored
// reconstruction; TRUE when a setting changed.
gboolean ApplyParams(gboolean force);
