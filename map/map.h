// The map window: records, grid cells, sister distributions and barriers.
#pragma once

// --- map.cpp ---
// Builds and shows the map window into mapWindow; called once at start-up.
void StartMapWindow();
