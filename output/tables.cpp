// Plain-text exports: records as vNDM XYD and tab-delimited tables, name
// lists, and grid summaries (NDM matrix, richness and diversity tables, ESRI
// ASCII grids and GeoJSON cells for GIS). The per-cell counts are in kml.cpp.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "output/out.h"

// Turns the records, the name lists and the per-cell summaries into text held whole in memory,
// which SaveText then writes and frees. The record writers walk spp or geoRefs directly. The grid
// writers first set the OR reconstructions, since FilledOf and CalculateRichness read whatever is
// set at that moment, and then visit either every square through GetCell or only the cells through
// CreateCellsByRow. They ask ExportFits before they build the text and poll ExportStopped while
// they do; a refusal or a stop returns FALSE without reaching SaveText, so each such path has to
// free its own arrays and text.
static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }
static inline GeoRef* GeoOf(GList* link) { return static_cast<GeoRef*>(link->data); }

gboolean WriteXYDFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  // Only a starting capacity, as the GString grows when needed: a record such as "-123.456789
  // -12.345678" with its line feed takes 23 bytes.
  GString* text = g_string_sized_new(40 * (numSpp + 1) + 24 * numGeoRefs);
  g_string_append_printf(text, "\nspp %d\nynegative\nxydata", numSpp);
  int i = 0;
  // The number after "sp" is the terminal's position in spp, from 0, so an unnamed third terminal
  // becomes "sp 2 [species_2]".
  for (GList* l = spp; l; l = l->next, i++) {
    UpdateOnCalculus();
    Term* term = static_cast<Term*>(l->data);
    if (term->name)
      g_string_append_printf(text, "\n\nsp %d [%s]", i, term->name);
    else
      g_string_append_printf(text, "\n\nsp %d [species_%d]", i, i);
    // Relies on a terminal's records standing together in the list: the walk starts at its first
    // record and ends at the first one linked to another terminal. Without a first record only the
    // heading is written.
    for (GList* g = term->firstGeo; g && GeoOf(g)->termLink == term->link; g = g->next) {
      g_string_append_c(text, '\n');
      // Longitude comes first here, while the tab table below puts latitude first.
      AppendReal(text, "%.6f", GeoOf(g)->lon);
      g_string_append_c(text, ' ');
      AppendReal(text, "%.6f", GeoOf(g)->lat);
    }
  }
  g_string_append(text, "\n\n");
  return SaveText(path, text);
}

// The tab follows even when value is NULL and nothing else is appended, so an empty field still
// holds its column.
static void AppendTab(GString* text, const gchar* value) {
  AppendQuoted(text, value, QUOTE_TAB_FIELD);
  g_string_append_c(text, '\t');
}

gboolean WriteTABTable(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GString* text = g_string_sized_new(120 * (numGeoRefs + 1));
  // The ten headings fix the order of the appends in the loop below; a column added or moved here
  // has to change there too.
  g_string_append(text,
                  "Dataset\tDate collected\tCollector\tCatalogue No\tIdentifier\tScientific name\t"
                  "Latitude\tLongitude\tURL\tPrimary reference\n");
  for (GList* l = geoRefs; l; l = l->next) {
    UpdateOnCalculus();
    GeoRef* geo = GeoOf(l);
    const gchar* name = geo->name;
    // The record's own name wins; the terminal's name only fills in for a missing one, and with
    // neither the field stays empty.
    if (!name && geo->termLink) name = static_cast<Term*>(geo->termLink->data)->name;
    AppendTab(text, geo->collection);
    AppendTab(text, geo->collectionDate);
    AppendTab(text, geo->collector);
    AppendTab(text, geo->catalogCode);
    AppendTab(text, geo->identifiedBy);
    AppendTab(text, name);
    AppendReal(text, "%.6f", geo->lat);
    g_string_append_c(text, '\t');
    AppendReal(text, "%.6f", geo->lon);
    g_string_append_c(text, '\t');
    AppendTab(text, geo->url);
    // The last field is appended without AppendTab because the line feed ends it.
    AppendQuoted(text, geo->reference, QUOTE_TAB_FIELD);
    g_string_append_c(text, '\n');
  }
  return SaveText(path, text);
}

// g_ptr_array_sort hands over pointers to the array's slots, not the strings themselves, hence the
// extra dereference.
static gint CompareNames(gconstpointer a, gconstpointer b) {
  return strcmp(*static_cast<const gchar* const*>(a), *static_cast<const gchar* const*>(b));
}

// The names sorted byte-wise, each once. One sort: inserting each name into
// a sorted list takes hours for 10^5 terminals.
static gboolean WriteNameList(const gchar* path, GPtrArray* names) {
  g_ptr_array_sort(names, CompareNames);
  GString* text = g_string_sized_new(32 * (names->len + 1));
  const gchar* last = nullptr;
  for (guint i = 0; i < names->len; i++) {
    const gchar* name = static_cast<const gchar*>(g_ptr_array_index(names, i));
    // After the sort equal names are neighbours, so comparing with the last one written is enough:
    // "A", "A", "B" gives "A" and "B".
    if (last && strcmp(last, name) == 0) continue;
    g_string_append_printf(text, "%s\n", name);
    last = name;
  }
  // Frees the array but not the names, which still belong to the terminals or records: the callers
  // create it without a free function.
  g_ptr_array_free(names, TRUE);
  return SaveText(path, text);
}

gboolean WriteLstFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GPtrArray* names = g_ptr_array_sized_new(numSpp);
  for (GList* l = spp; l; l = l->next) {
    UpdateOnCalculus();
    Term* term = static_cast<Term*>(l->data);
    if (term->name) g_ptr_array_add(names, term->name);
  }
  return WriteNameList(path, names);
}

gboolean WriteCllFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GPtrArray* names = g_ptr_array_sized_new(numGeoRefs);
  for (GList* l = geoRefs; l; l = l->next) {
    UpdateOnCalculus();
    GeoRef* geo = GeoOf(l);
    // Missing and empty collections are left out, so they put no blank line in the list.
    if (geo->collection && *geo->collection) g_ptr_array_add(names, geo->collection);
  }
  return WriteNameList(path, names);
}

// Has to run before FilledOf or CalculateRichness is used. A tree without an OR reconstruction is
// skipped.
static void SetORRecs() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->orRec) SetRec(tree->orRec);
  }
}

// The set is borrowed from the node's current reconstruction and must not be freed. It is nullptr
// when the terminal has no node or the node has no reconstruction, which callers treat as present
// nowhere.
static const BitField* FilledOf(const Term* term) {
  Recons* rec = term->node ? NodeOf(term->node)->rec : nullptr;
  return rec ? rec->filled : nullptr;
}

GArray* CreateCellsByRow() {
  struct Placed {
    int row, col, cell;
  };
  // The guard keeps a negative numCells from turning into a huge unsigned size.
  std::vector<Placed> placed(numCells > 0 ? numCells : 0);
  for (int cell = 0; cell < numCells; cell++) {
    placed[cell].cell = cell;
    // Despite the function's name, row is passed before col.
    GetColRowFromCell(cell, placed[cell].row, placed[cell].col);
  }
  // Row decides first, then column: cells at (2,5), (1,9) and (2,0) come out as (1,9), (2,0),
  // (2,5).
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  GArray* cells = g_array_sized_new(FALSE, FALSE, sizeof(int), placed.size());
  for (const Placed& p : placed) g_array_append_val(cells, p.cell);
  return cells;
}

// Marks every cell of the set, a word at a time: most words are empty.
static void MarkCells(const BitField* set, std::vector<bool>& marks) {
  for (int w = 0; w < maxNumFields; w++)
    for (unsigned word = set[w]; word; word &= word - 1) {
      // Each field holds 16 cells, and the loop step clears the lowest set bit. With w = 2 and
      // bits 1 and 3 set, this yields cells 33 and 35.
      int cell = w * 16 + __builtin_ctz(word);
      // The last field can have room for more cells than the grid has; the test keeps such bits
      // from indexing past marks.
      if (cell < numCells) marks[cell] = true;
    }
}

// Decimal digits of a non-negative number.
static guint64 Digits(int value) {
  // Starts at 1 so that 0 counts as one digit; 345 is divided twice and gives 3.
  guint64 digits = 1;
  for (; value >= 10; value /= 10) digits++;
  return digits;
}

gboolean WriteNDMMatrix(const gchar* path, const Progress* stop) {
  g_return_val_if_fail(path != nullptr, FALSE);
  SetORRecs();
  // One pass over the terminals for the distributions, not one per cell.
  GPtrArray* filled = g_ptr_array_sized_new(numSpp);
  std::vector<bool> used(numCells > 0 ? numCells : 0, false);
  for (GList* l = spp; l; l = l->next) {
    const BitField* set = FilledOf(static_cast<Term*>(l->data));
    // A missing set is stored as NULL rather than skipped, so that column t of the matrix stays
    // the t-th terminal of spp.
    g_ptr_array_add(filled, const_cast<BitField*>(set));
    if (set) MarkCells(set, used);
  }
  // Only cells some distribution holds get a line, walked in square order.
  GArray* cells = CreateCellsByRow();
  guint64 bytes = 128;
  for (guint i = 0; i < cells->len; i++) {
    int cell = g_array_index(cells, int, i), row = 0, col = 0;
    if (!used[cell]) continue;
    GetColRowFromCell(cell, row, col);
    // The 4 covers the line feed, "A", "-" and the tab. Row 12, column 7 with 50 terminals takes 4
    // + 2 + 1 + 50 = 57 bytes.
    bytes += 4 + Digits(row) + Digits(col) + filled->len;
  }
  if (!ExportFits(path, bytes)) {
    g_array_unref(cells);
    g_ptr_array_free(filled, TRUE);
    return FALSE;
  }
  GString* text = g_string_sized_new(bytes);
  g_string_append(text, "gridx ");
  AppendReal(text, "%.4f", CellWestLongitude(0));
  g_string_append_c(text, ' ');
  AppendReal(text, "%.4f", actualGridSize);
  g_string_append(text, "\ngridy ");
  // gridStartY is counted down from the north pole, so 30 is written as latitude 60.
  AppendReal(text, "%.4f", 90.0 - gridStartY);
  g_string_append_c(text, ' ');
  AppendReal(text, "%.4f", actualGridSize);
  g_string_append_printf(text, "\nrows %d\ncols %d\nspp%d\ndata", numRows, numCols, numSpp);
  gchar* line = g_new(gchar, filled->len + 1);
  bool stopped = false;
  for (guint i = 0; i < cells->len && !stopped; i++) {
    // A stop seen here still lets the current line finish; the loop condition ends the walk before
    // the next cell.
    stopped = ExportStopped(stop);
    int cell = g_array_index(cells, int, i), row = 0, col = 0;
    if (!used[cell]) continue;
    GetColRowFromCell(cell, row, col);
    // The same layout as in MarkCells: cell 37 is bit 5 of field 2.
    const int word = cell / 16, bit = cell % 16;
    for (guint t = 0; t < filled->len; t++) {
      const BitField* set = static_cast<const BitField*>(g_ptr_array_index(filled, t));
      line[t] = set && ((set[word] >> bit) & 1u) ? '1' : '0';
    }
    g_string_append_printf(text, "\nA%d-%d\t", row, col);
    // The line is never zero-terminated, so it has to be appended by its length.
    g_string_append_len(text, line, filled->len);
  }
  g_free(line);
  g_array_unref(cells);
  g_ptr_array_free(filled, TRUE);
  if (stopped) {
    g_string_free(text, TRUE);
    return FALSE;
  }
  g_string_append(text, "\n;\n");
  return SaveText(path, text);
}

// Per-cell values and presence of the richness or the diversity, from the OR
// reconstructions; caller frees both with DestroyIntArray. The largest
// value, or -1 when stopped.
static int CellValues(bool richness, IntArray*& values, IntArray*& presence, const Progress* stop) {
  // Both arrays are created before any work, so the caller has to destroy them even when the
  // result is -1.
  values = CreateIntArray(numCells);
  presence = CreateIntArray(numCells);
  // CalculatePD sets the OR reconstructions itself, while the richness needs SetORRecs first. Only
  // the diversity can be stopped on the way.
  if (!richness) return CalculatePD(values, presence, stop);
  SetORRecs();
  return CalculateRichness(values, presence);
}

// Squares of the whole grid, which the dense tables write one by one.
static guint64 GridSquares() { return static_cast<guint64>(MAX(numRows, 0)) * static_cast<guint64>(MAX(numCols, 0)); }

// Each value is written as its share of the largest: with a maximum of 8, a cell holding 3 becomes
// 0.3750. Columns are headed by their west longitude and rows by their north latitude.
static gboolean WriteScaledTable(const gchar* path, bool richness, const Progress* stop) {
  g_return_val_if_fail(path != nullptr, FALSE);
  // Every square takes "0\t" at least, every column and row its coordinate.
  const guint64 bytes = 2 * GridSquares() + 7 * static_cast<guint64>(numRows + numCols) + 8;
  if (!ExportFits(path, bytes)) return FALSE;
  IntArray *values, *presence;
  int maximum = CellValues(richness, values, presence, stop);
  bool stopped = maximum < 0;
  // A cell with records takes "0.3750" and a tab, 7 bytes where the estimate counted 2, hence 5
  // more for each cell.
  GString* text = g_string_sized_new(stopped ? 0 : bytes + 5 * static_cast<guint64>(numCells));
  if (!stopped) g_string_append(text, "R-C\t");
  for (int col = 0; col < numCols && !stopped; col++) {
    AppendReal(text, "%.3f", CellWestLongitude(col));
    g_string_append_c(text, '\t');
  }
  for (int row = 0; row < numRows && !stopped; row++) {
    stopped = ExportStopped(stop);
    g_string_append_c(text, '\n');
    AppendReal(text, "%.3f", CellNorthLatitude(row));
    g_string_append_c(text, '\t');
    for (int col = 0; col < numCols; col++) {
      int cell = GetCell(row, col);
      // A negative number means the square has no cell; testing it first keeps it from being used
      // as an index.
      if (cell < 0 || presence->items[cell] != 1) {
        g_string_append(text, "0\t");
        continue;
      }
      // With every value 0 a present cell still reads as present: 0.0000, not 0.
      AppendReal(text, "%.4f", maximum > 0 ? static_cast<double>(values->items[cell]) / maximum : 0.0);
      g_string_append_c(text, '\t');
    }
  }
  // Freed ahead of the test for a stop, so both ways out release them.
  DestroyIntArray(values);
  DestroyIntArray(presence);
  if (stopped) {
    g_string_free(text, TRUE);
    return FALSE;
  }
  return SaveText(path, text);
}

gboolean WriteSpRichness(const gchar* path, const Progress* stop) { return WriteScaledTable(path, true, stop); }

gboolean WritePhyloDiv(const gchar* path, const Progress* stop) { return WriteScaledTable(path, false, stop); }

// Fills squares without records, which keeps them apart from a cell that has records but a value
// of 0.
constexpr int kNoData = -9999;

// Unlike the scaled tables, this writes the whole-number values as they are; the maximum serves
// only to tell whether the calculation was stopped.
static gboolean WriteASCGrid(const gchar* path, bool richness, const Progress* stop) {
  g_return_val_if_fail(path != nullptr, FALSE);
  // A square without a cell takes "-9999" and a separator; one with a cell a
  // digit and a separator at least.
  const guint64 squares = GridSquares(), withCell = MIN(squares, static_cast<guint64>(MAX(numCells, 0)));
  // withCell is capped at squares, so the unsigned difference cannot wrap. With 100 squares and 40
  // cells this gives 6 * 60 + 2 * 40 + 160 = 600.
  const guint64 bytes = 6 * (squares - withCell) + 2 * withCell + 160;
  if (!ExportFits(path, bytes)) return FALSE;
  IntArray *values, *presence;
  bool stopped = CellValues(richness, values, presence, stop) < 0;
  // A cell without records takes the 6 bytes of a no-data value instead of the 2 counted, hence 4
  // more for each cell.
  GString* text = g_string_sized_new(stopped ? 0 : bytes + 4 * withCell);
  if (!stopped) {
    g_string_append_printf(text, "ncols %d\nnrows %d\nxllcorner ", numCols, numRows);
    AppendReal(text, "%.6f", CellWestLongitude(0));
    g_string_append(text, "\nyllcorner ");
    // The north edge of the row after the last is the south edge of the last row, which the lower
    // left corner needs.
    AppendReal(text, "%.6f", CellNorthLatitude(numRows));
    g_string_append(text, "\ncellsize ");
    AppendReal(text, "%.6f", actualGridSize);
    g_string_append_printf(text, "\nNODATA_value %d\n", kNoData);
  }
  // Rows run from north to south, as the grid's own rows do.
  for (int row = 0; row < numRows && !stopped; row++) {
    stopped = ExportStopped(stop);
    for (int col = 0; col < numCols; col++) {
      int cell = GetCell(row, col);
      bool present = cell >= 0 && presence->items[cell] == 1;
      // The separator goes before every value but the first of a row, so no row ends in a blank.
      // The array is read only when present is true, which rules out a negative cell.
      g_string_append_printf(text, col ? " %d" : "%d", present ? values->items[cell] : kNoData);
    }
    g_string_append_c(text, '\n');
  }
  DestroyIntArray(values);
  DestroyIntArray(presence);
  if (stopped) {
    g_string_free(text, TRUE);
    return FALSE;
  }
  return SaveText(path, text);
}

gboolean WriteRichnessASC(const gchar* path, const Progress* stop) { return WriteASCGrid(path, true, stop); }

gboolean WritePDASC(const gchar* path, const Progress* stop) { return WriteASCGrid(path, false, stop); }

// GeoJSON positions put longitude before latitude.
static void AppendPosition(GString* text, double lon, double lat) {
  g_string_append_c(text, '[');
  AppendReal(text, "%.6f", lon);
  g_string_append_c(text, ',');
  AppendReal(text, "%.6f", lat);
  g_string_append_c(text, ']');
}

// The least a GeoJSON feature of a cell takes: its fixed text and five
// positions of two numbers with six decimals.
constexpr guint64 kFeatureBytes = 200;

gboolean WriteCellsGeoJSON(const gchar* path, const Progress* stop) {
  g_return_val_if_fail(path != nullptr, FALSE);
  IntArray *richness, *richPresence, *diversity, *presence;
  // The richness pass comes first and takes no stop. The presence that selects cells below is the
  // one from the diversity pass; richPresence is only filled and freed.
  CellValues(true, richness, richPresence, nullptr);
  bool stopped = CellValues(false, diversity, presence, stop) < 0;
  GArray* cells = CreateCellsByRow();
  guint64 present = 0;
  for (int cell = 0; cell < numCells; cell++) present += presence->items[cell] == 1;
  GString* text = nullptr;
  // text stays nullptr after a stop or when the file would be too large. That skips the loop
  // below, yet the arrays are still freed before FALSE is returned.
  if (!stopped && ExportFits(path, kFeatureBytes * present + 64)) {
    text = g_string_sized_new(300 * present + 64);
    g_string_append(text, "{\"type\": \"FeatureCollection\", \"name\": \"cells\", \"features\": [");
  }
  bool first = true;
  // The cells with records, walked in square order: a fine grid has far
  // more squares than cells.
  for (guint i = 0; text && i < cells->len && !stopped; i++) {
    // Polled before the presence test, so events are also handled across long runs of cells
    // without records.
    stopped = ExportStopped(stop);
    int cell = g_array_index(cells, int, i), row = 0, col = 0;
    if (presence->items[cell] != 1) continue;
    GetColRowFromCell(cell, row, col);
    // The ring is the cell itself: its east edge stays west + size even
    // past 180, so a cell on the antimeridian is not drawn round the world.
    double west = CellWestLongitude(col), east = west + actualGridSize;
    // The south edge is computed as the next row's north edge, so cells above and below each other
    // share the same latitude.
    double north = CellNorthLatitude(row), south = CellNorthLatitude(row + 1);
    // The comma goes before each feature after the first, as JSON allows none after the last.
    g_string_append(text, first ? "\n" : ",\n");
    first = false;
    g_string_append_printf(text,
                           "{\"type\": \"Feature\", \"properties\": {\"cell\": %d, \"row\": %d, "
                           "\"col\": %d, \"richness\": %d, \"pd\": %d}, ",
                           cell, row, col, richness->items[cell], diversity->items[cell]);
    g_string_append(text, "\"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[");
    // Counter-clockwise, as GeoJSON wants outer rings.
    AppendPosition(text, west, south);
    g_string_append_c(text, ',');
    AppendPosition(text, east, south);
    g_string_append_c(text, ',');
    AppendPosition(text, east, north);
    g_string_append_c(text, ',');
    AppendPosition(text, west, north);
    g_string_append_c(text, ',');
    // A polygon ring has to end on its first position, so four corners take five positions.
    AppendPosition(text, west, south);
    g_string_append(text, "]]}}");
  }
  g_array_unref(cells);
  DestroyIntArray(richness);
  DestroyIntArray(richPresence);
  DestroyIntArray(diversity);
  DestroyIntArray(presence);
  if (!text) return FALSE;
  if (stopped) {
    g_string_free(text, TRUE);
    return FALSE;
  }
  // With no cell to write, this closes an empty features array, which is still valid JSON.
  g_string_append(text, "\n]}\n");
  return SaveText(path, text);
}
