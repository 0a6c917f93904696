// The map window: records, grid cells, sister distributions and barriers.
#pragma once

#include <glib.h>

struct GeoRef;

// --- map.cpp ---
// Builds and shows the map window into mapWindow; called once at start-up.
void StartMapWindow();
// Redraws the map for activeNode after the data, grid, reconstruction or node changed.
void ChangeGeo();
// Grid drawing on (TRUE, after a grid was created) or off (after it was destroyed); redraws.
void ActivateGrid(gboolean flag);
// Record editing with the mouse on (1) or off (0); from "_Hot mouse (map)".
void SetEdition(int flag);
// Places a record that was added or moved and redraws.
void PaintNewGeoRef(GeoRef* geo);
