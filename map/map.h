// The map window: records, grid cells, sister distributions and barriers
// over a raster or vector background. Its GTK-free arithmetic is in
// projection.h; the window's state is internal to this folder (mapwin.h).
#pragma once

#include <gtk/gtk.h>

#include "core/bitfield.h"

struct GeoRef;
struct Recons;

// --- map.cpp ---
// Builds and shows the map window into mapWindow; called once at start-up.
void StartMapWindow();
// Places records not placed yet, rewrites the node label and redraws.
void ChangeGeo();
// Grid drawing items follow whether a grid exists; without one the records view returns.
void ActivateGrid(gboolean on);
// Record editing with the mouse: on when flag is 1.
void SetEdition(int flag);
// Places one added or moved record and redraws.
void PaintNewGeoRef(GeoRef* geo);
// New scales from the limits; places every record (force) or those not placed yet.
void PrepareGeoRefs(int force);
// Screen points of the vector lines: map pixels (recomputed when recompute is 1) plus the offsets.
void PrepareVectorMap(int recompute, int xOffset, int yOffset);
// Repaints the backing pixmap and invalidates the canvas.
void DrawMap();

// --- draw.cpp ---
// Paints the whole picture into target (width x height) with map pixel (0, 0) at the offsets.
void DrawPixMap(GdkDrawable* target, int width, int height, int xOffset, int yOffset);
// Paints one node's distribution in colour; cells or records also in other paint green.
void DrawActRec(GdkDrawable* target, int width, int height, int xOffset, int yOffset, GNode* gnode,
                GdkGC* colour, const BitField* other);
// The barrier of a vicariant entry, triangulated on first use and kept in the entry.
void DrawBarrierFromRec(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                        Recons* entry);
// The common barrier of a node's allopatric set, triangulated on first use and kept in the set.
void DrawBarrierFromAlloSet(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                            GNode* gnode);
// The lines of one triangle list in green, with the line attributes the caller set.
void DrawBarrier(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                 GList* triangles);

// --- commands.cpp ---
// The record nearest to map pixel (X, Y) within reach of a marker; borrowed, or NULL.
GeoRef* SearchNearestPoint(int X, int Y);

// --- options.cpp ---
// The drawing options a user expects back at the next start (the ticks of
// the Drawing and Barriers menus that need no grid, the record radius), in
// group of keys.
void SaveMapOptions(GKeyFile* keys, const gchar* group);
void LoadMapOptions(GKeyFile* keys, const gchar* group);
