// Every writer, and the text helpers that readers, writers and windows share.
#pragma once

#include <glib.h>

#include <vector>

#include "core/biogeo.h"
#include "core/text.h"

// Returns name, or a new "%s.%s" after freeing name when it has no extension.
gchar* CheckExtention(gchar* name, const gchar* extension);
// New GString with the text up to its first blank; caller frees with g_string_free.
GString* DateString(const gchar* text);

// --- The save step (save.cpp) ---
// Writes text to path by the save step; the text stays the caller's.
void WriteOutLog(const gchar* path, const gchar* text);
// The save step of every writer: writes text to path, reports failures, frees text.
// Returns TRUE when the whole text was written.
gboolean SaveText(const gchar* path, GString* text);
// Replaces path with length bytes of data only once all are written to a
// temporary file beside it (a device or a pipe is written directly); on
// failure the old file stays as it was and the failure is reported.
gboolean SaveBytes(const gchar* path, const gchar* data, gsize length);
// The largest file an export builds: its text is held whole in memory.
constexpr guint64 kMaxExportBytes = 1000000000;
// TRUE when a file of at least bytes may be built (within kMaxExportBytes and
// half the memory free); otherwise reports the size it would have, for path.
gboolean ExportFits(const gchar* path, guint64 bytes);
// Pumps events (UpdateOnCalculus); TRUE when stop (may be NULL) was cleared,
// which ends a long export unsaved.
gboolean ExportStopped(const Progress* stop);

// --- Native data (native.cpp) ---
// Writes every tree with its names, ages, synonyms and records; TRUE when the whole file was saved.
gboolean WriteXMLFile(const gchar* path);
// Writes only the nodes that lead to terminals with records; TRUE when saved.
gboolean WriteXMLWithData(const gchar* path);
// Appends the with-data form of gnode's subtree to text.
void WriteNodeWithData(GNode* gnode, GString* text);

// --- Results (results.cpp) ---
// Writes every tree's stored reconstructions as removal lists, with the seed
// and settings that made them; TRUE when the whole file was saved.
gboolean WriteNFRFile(const gchar* path);
// This run's seed and settings as the lines of a provenance element; caller frees with g_free.
gchar* CreateRunProvenance();
// Starts noting where stored reconstructions come from: earlier notes go
// unless keepEarlier and some reconstruction is stored (call before a search
// or a results read changes the buffers).
void BeginProvenance(gboolean keepEarlier);
// Notes one source (provenance element lines) for the next results file.
void AddProvenance(const gchar* block);
// BeginProvenance, then this run's seed and settings noted: called as a
// search (keeping earlier results or not) or a refinement starts.
void NoteRunProvenance(gboolean keepEarlier);

// --- Quoting of data texts for files (text.cpp) ---
// How AppendQuoted writes a text from the data.
enum QuoteForm {
  QUOTE_NATIVE,       // native data files: as QUOTE_XML, which our reader decodes
  QUOTE_XML,          // element text and attribute values: "&", "<", ">" and '"' as entities
  QUOTE_XML_COMMENT,  // comment text: a blank between two "-"
  QUOTE_NEXUS,        // a token with blanks, punctuation or quotes single-quoted, inner quotes doubled
  QUOTE_TNT,          // blanks, ";", "[", "]" and quotes turned into underscores
  QUOTE_NEXUS_COMMENT,  // inside "[ ]": "[" and "]" as "(" and ")", which neither end nor nest it
  QUOTE_TNT_TITLE,      // inside "' '": a quote as "_", as it would end the title
  QUOTE_CDATA,          // inside a CDATA section: "]]>" split over two sections
  QUOTE_TAB_FIELD,      // a field of a tab table: tabs, line feeds and returns as blanks
};
// Appends text (NULL appends nothing) to out in the given form.
void AppendQuoted(GString* out, const gchar* text, QuoteForm form);
// Appends value in a printf format of one double, with a decimal point whatever the locale.
void AppendReal(GString* out, const gchar* format, double value);

// Every writer below builds its whole text in memory and ends with SaveText;
// it returns what SaveText returned (failures are reported through OnError).

// --- KML documents (kml.cpp) ---
// Every tree as nested folders, records as point placemarks; read back as data.
gboolean WriteKMLFile(const gchar* path);
// The sister distributions of the node in the reconstruction now set; points 1
// writes records, else cells; removed 1 adds the records left outside (points).
gboolean WriteKMLRecons(const gchar* path, GNode* gnode, guint16 points, guint16 removed);
// The same for every vicariant node of the tree, numbered from 1.
gboolean WriteKMLTree(const gchar* path, Tree* tree, guint16 points, guint16 removed);
// Appends one folder of the node's distribution, marked against other (or NULL).
void WriteKMLSingle(GNode* gnode, const BitField* other, guint16 points, guint16 removed,
                    const gchar* style, GString* text);
// Grid cells with records coloured by species richness or by phylogenetic
// diversity over the OR reconstructions (which are left set).
// The grid writers take an optional stop: cleared, the export ends unsaved.
gboolean WriteRichKMLFile(const gchar* path, const Progress* stop = nullptr);
gboolean WritePDKMLFile(const gchar* path, const Progress* stop = nullptr);
// Appends one value per cell (item k for cell k) to presence and, when given,
// richness, from the reconstructions now set; returns the largest richness.
int CalculateRichness(IntArray* richness, IntArray* presence);
// Appends presence (records of any terminal) and diversity per cell after
// setting the OR reconstructions; returns the largest diversity, or -1 when
// stop (may be NULL) was cleared on the way.
int CalculatePD(IntArray* diversity, IntArray* presence, const Progress* stop = nullptr);
// The value style (1 to 100) of a cell with records: its share of the
// maximum in percent, at least 1.
int ValueStyleIndex(int value, int maximum);
// West longitude of a grid column (its east is the next column's west), in
// -180 to 180; north latitude of a grid row.
double CellWestLongitude(int col);
double CellNorthLatitude(int row);

// --- Tree exports (trees.cpp) ---
// Cladogram XML of one tree or of all trees, read back as data.
gboolean WriteCladoTree(const gchar* path, Tree* tree);
gboolean WriteCladoFile(const gchar* path);
// phyloXML of one tree or of all trees.
gboolean WritePhyTree(const gchar* path, Tree* tree);
gboolean WritePhyFile(const gchar* path);
// phyloXML of all trees whose terminal clades carry their records as
// distribution points (WGS84); read back as data with the same records.
gboolean WritePhyFileWithRecords(const gchar* path);
// Append one tree to text in the cladogram or phyloXML form.
void WriteCladoXMLTree(Tree* tree, GString* text);
void WritePhyloXMLTree(Tree* tree, GString* text);
// Mode 1 Nexus with translate table, 5 Nexus with names in the tree, 2 TNT;
// writes nothing and returns FALSE without a tree.
gboolean WriteNewickFile(const gchar* path, Tree* tree, int mode);

// --- Record tables and grid matrices (tables.cpp) ---
// vNDM XYD and tab-delimited record tables, both read back as feeds.
gboolean WriteXYDFile(const gchar* path);
gboolean WriteTABTable(const gchar* path);
// Sorted distinct terminal names; sorted distinct collections of the records.
gboolean WriteLstFile(const gchar* path);
gboolean WriteCllFile(const gchar* path);
// Every cell's number in the order of the grid's squares, row by row and west
// to east within a row; caller frees with g_array_unref.
GArray* CreateCellsByRow();
// Presence of every terminal's OR distribution in every grid square with a cell.
gboolean WriteNDMMatrix(const gchar* path, const Progress* stop = nullptr);
// Richness or diversity per grid square, scaled by the largest.
gboolean WriteSpRichness(const gchar* path, const Progress* stop = nullptr);
gboolean WritePhyloDiv(const gchar* path, const Progress* stop = nullptr);
// Richness or diversity per grid square as an ESRI ASCII grid (NODATA where
// no terminal has records).
gboolean WriteRichnessASC(const gchar* path, const Progress* stop = nullptr);
gboolean WritePDASC(const gchar* path, const Progress* stop = nullptr);
// Every cell with records as a GeoJSON polygon with its richness and diversity.
gboolean WriteCellsGeoJSON(const gchar* path, const Progress* stop = nullptr);

// --- Barriers as lines (barriers.cpp) ---
struct BarrierSegment {
  double lon1, lat1, lon2, lat2;  // degrees; lon2 may pass 180 to stay beside lon1
};
// The Voronoi barrier of a triangle list (Triangle*) as segments in degrees,
// cut to the globe; out is cleared first.
void GetBarrierLines(GList* triangles, std::vector<BarrierSegment>& out);
// Every consensus vicariance's barrier (or, with no consensus, the vicariant
// node's) as one MultiLineString feature with the node's id and name and its
// tree's index and name, in GeoJSON or in KML.
gboolean WriteBarriersGeoJSON(const gchar* path, GNode* gnode);
gboolean WriteBarriersKML(const gchar* path, GNode* gnode);
// Appends a placemark named "barrier" holding the segments, with the node's id, name and tree.
void AppendKMLBarrier(GString* text, const Node* node, const std::vector<BarrierSegment>& segments);

// --- SVG tree picture (svg.cpp) ---
// The tree in its node pixels (layout.h), viewWidth + 100 by viewHeight;
// mode bit 1 adds the reconstruction marks, bit 2 the Bremer values.
gboolean WriteSVGFile(const gchar* path, Tree* tree, int mode);
