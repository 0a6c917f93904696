// KML 2.1 documents for globe viewers: the data as nested folders, the
// distributions of a reconstruction, and the grid coloured by richness or
// phylogenetic diversity, with the per-cell counts the tables share.
#include "barriers/alloset.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "output/out.h"

// Builds KML text in a GString and hands it to SaveText. Each writer follows one path: AppendHead
// opens the document, shared styles come next where they are used, then folders of placemarks, and
// AppendTail closes what the head opened. Placemarks refer to styles by id, so the styles written
// and the points or cells form chosen must agree. Trees are walked with loops over GNode links,
// not recursion. The grid writers first fill per-cell arrays from the terminals and trees, then
// draw one polygon for each cell whose presence is 1.
static const char kPaddleIcon[] = "http://maps.google.com/mapfiles/kml/paddle/wht-blank.png";

static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }
static inline GeoRef* GeoOf(GList* link) { return static_cast<GeoRef*>(link->data); }

// Runs fn on every record of the terminal, in list order.
template <typename Fn>
static void ForEachRecord(const Term* term, Fn fn) {
  if (!term) return;
  // The records of one terminal sit together in a list that runs on into other terminals' records,
  // so the change of termLink ends the run. Testing only for the end of the list would write other
  // terminals' records too.
  for (GList* l = term->firstGeo; l && GeoOf(l)->termLink == term->link; l = l->next) fn(GeoOf(l));
}

// Runs fn on every cell of the set in order, a word at a time: most words of
// a distribution are empty.
template <typename Fn>
static void ForEachCell(const BitField* set, Fn fn) {
  // Each word holds 16 cells, and word &= word - 1 clears its lowest set bit. With set[2] = 0x12,
  // bits 1 and 4 are set, so fn gets cells 33 and 36 and the inner loop runs twice.
  for (int w = 0; w < maxNumFields; w++)
    for (unsigned word = set[w]; word; word &= word - 1) {
      int cell = w * 16 + __builtin_ctz(word);
      // The last word may have bits past the grid. Callers index arrays of numCells entries with
      // the cell, so those bits must not reach fn.
      if (cell < numCells) fn(cell);
    }
}

static void AppendNameLine(GString* text, const gchar* indent, const gchar* name) {
  if (!name) return;
  g_string_append_printf(text, "\n%s<name>", indent);
  AppendQuoted(text, name, QUOTE_XML);
  g_string_append(text, "</name>");
}

// A folder's name: the node's name, or its id when it has none, so that a
// GIS lists it by what it holds rather than as "Layer0".
static void AppendNodeName(GString* text, const gchar* indent, const Node* node, const gchar* suffix) {
  g_string_append_printf(text, "\n%s<name>", indent);
  if (node->name)
    AppendQuoted(text, node->name, QUOTE_XML);
  else
    g_string_append_printf(text, "node %d", node->id);
  // The suffix passes through the same XML quoting as the name, so callers give it as plain text.
  if (suffix) AppendQuoted(text, suffix, QUOTE_XML);
  g_string_append(text, "</name>");
}

static void AppendHead(GString* text, const gchar* path) {
  // Leaves kml and Document open. Everything a writer adds must come between this and AppendTail,
  // or the document is not well formed.
  g_string_append(text, "<?xml version=\"1.0\"?><kml xmlns=\"http://earth.google.com/kml/2.1\">");
  g_string_append(text, "\n\n<Document>");
  AppendNameLine(text, "\t", path);
  g_string_append(text,
                  "\n\t<description><![CDATA[<p>Written by NEF, a program for historical "
                  "biogeography.</p><p>Vicariance in phylogenies with georeferenced records on a "
                  "grid.</p>]]></description>\n");
  g_string_append(text, "\n");
}

static void AppendTail(GString* text) { g_string_append(text, "\n\n</Document>\n</kml>\n"); }

// Reconstruction styles in the points form (icons) or the cells form (polygons).
static void AppendReconsStyles(GString* text, guint16 points) {
  // KML colours are written alpha, blue, green, red: ffff0000 is opaque blue for sister A,
  // ff0000ff opaque red for sister B, and a leading 99 makes a polygon 60% opaque. removStyle has
  // no polygon colour because only the points form draws removed records.
  struct Style {
    const char* id;
    const char* icon;
    const char* poly;
  } const styles[] = {{"overlapStyle", "ff00ff00", "9900ff00"},
                      {"setAStyle", "ffff0000", "99ff0000"},
                      {"setBStyle", "ff0000ff", "990000ff"},
                      {"removStyle", "ff000000", nullptr}};
  // The barrier's lines, in the map's green.
  g_string_append(text,
                  "\n<Style id=\"barrierStyle\">\n\t<LineStyle>\n\t\t<color>ff00cc00</color>"
                  "\n\t\t<width>3</width>\n\t</LineStyle>\n</Style>");
  for (const Style& s : styles) {
    if (points) {
      g_string_append_printf(text, "\n<Style id=\"%s\">\n\t<IconStyle>\n\t\t<color>%s</color>", s.id, s.icon);
      g_string_append_printf(text, "\n\t\t<Icon>\n\t\t\t<href>%s</href>\n\t\t</Icon>", kPaddleIcon);
      g_string_append(text, "\n\t</IconStyle>\n</Style>");
    } else if (s.poly) {
      g_string_append_printf(text,
                             "<Style id=\"%s\">\n\t<PolyStyle>\n\t\t<color>%s</color>\n\t</PolyStyle>"
                             "\n</Style>",
                             s.id, s.poly);
    }
  }
}

static gchar GetHexChar(int digit) { return static_cast<gchar>(digit < 10 ? '0' + digit : 'a' + digit - 10); }

// Writes exactly two digits from the low eight bits, so 250 gives "fa" and 5 gives "05". A value
// outside 0 to 255 would lose its higher bits without notice.
static void WriteInHex(GString* text, int value) {
  g_string_append_c(text, GetHexChar((value >> 4) & 0xf));
  g_string_append_c(text, GetHexChar(value & 0xf));
}

// 100 styles from blue through green to red, val1 to val100.
static void AppendValueStyles(GString* text) {
  for (int i = 0; i < 100; i++) {
    // The four ramps stay within 0 to 250, so each fits two hex digits. At i = 0 only blue is set,
    // at 250; i = 49 gives blue 5 and green 240; i = 50 gives green 250; i = 74 gives green 10 and
    // red 120; i = 99 gives red 245 alone.
    int blue = 0, green = 0, red = 0;
    if (i < 25) {
      blue = 250 - 5 * i;
    } else if (i < 50) {
      blue = 250 - 5 * i;
      green = 10 * i - 250;
    } else if (i < 75) {
      green = 750 - 10 * i;
      red = 5 * i - 250;
    } else {
      red = 5 * i - 250;
    }
    // Ids run from 1 to 100, the range ValueStyleIndex returns; change both together.
    g_string_append_printf(text, "<Style id=\"val%d\">\n\t<PolyStyle>", i + 1);
    g_string_append(text, "\n\t\t<color>99");
    WriteInHex(text, blue);
    WriteInHex(text, green);
    WriteInHex(text, red);
    g_string_append(text, "</color>\n\t</PolyStyle>\n</Style>");
  }
}

// One line of a placemark's description: prefix, the field, suffix.
static void AppendField(GString* text, const gchar* prefix, const gchar* value, const gchar* suffix) {
  // An unset field drops its whole line, label included.
  if (!value) return;
  g_string_append(text, prefix);
  // Prefix and suffix are markup and go in unquoted. Only the value is quoted, for CDATA, because
  // the description is one CDATA section that the value must not end early.
  AppendQuoted(text, value, QUOTE_CDATA);
  g_string_append(text, suffix);
}

// One record as a point placemark; style is written as given (or not at all).
static void AppendRecordPlacemark(GString* text, const GeoRef* geo, const gchar* style) {
  g_string_append(text, "\n\t<Placemark>");
  AppendNameLine(text, "\t\t", geo->name);
  if (style) g_string_append_printf(text, "\n\t\t<styleUrl>#%s</styleUrl>", style);
  g_string_append(text, "\n\t\t<description><![CDATA[<p>");
  AppendField(text, "\n\t\t\tTerminal: ", geo->name, "<br />");
  AppendField(text, "\n\t\t\tCollection: ", geo->collection, "<br />");
  AppendField(text, "\n\t\t\tCatalogue code: ", geo->catalogCode, " <br />");
  if (geo->url) {
    AppendField(text, "\n\t\t\tUrl: <a href=\"", geo->url, "\">");
    AppendField(text, "", geo->url, "</a><br />");
  }
  AppendField(text, "\n\t\t\tReference: ", geo->reference, "<br />");
  AppendField(text, "\n\t\t\tIdentified by: ", geo->identifiedBy, "<br />");
  AppendField(text, "\n\t\t\tCollection date: ", geo->collectionDate, "<br />");
  AppendField(text, "\n\t\t\tCollector: ", geo->collector, "<br />");
  g_string_append(text, "\n\t\t</p>]]></description>");
  if (geo->collectionDate) {
    // DateString returns a GString that this function owns and frees once the text is copied out.
    GString* date = DateString(geo->collectionDate);
    g_string_append(text, "\n\t\t<TimeStamp>\n\t\t\t<when>");
    AppendQuoted(text, date->str, QUOTE_XML);
    g_string_append(text, "</when>\n\t\t</TimeStamp>");
    g_string_free(date, TRUE);
  }
  g_string_append(text,
                  "\n\t\t<Point>\n\t\t\t<extrude>0</extrude>\n\t\t\t<altitudeMode>absolute</altitudeMode>");
  g_string_append(text, "\n\t\t\t<coordinates>");
  // KML puts longitude before latitude.
  AppendReal(text, "%.6f", geo->lon);
  g_string_append_c(text, ',');
  AppendReal(text, "%.6f", geo->lat);
  g_string_append(text, "</coordinates>\n\t\t</Point>\n\t</Placemark>");
}

double CellWestLongitude(int col) {
  // Longitudes past 180 wrap to the west: 200 becomes -160. The small margin keeps an edge that
  // lies on 180, give or take rounding, at 180 instead of turning it into -180.
  double lon = worldStart + gridStartX + actualGridSize * col;
  return lon < 180.00000001 ? lon : lon - 360.0;
}

// Rows count southwards from the pole: with gridStartY 0 and cells of 2 degrees, row 3 has its
// north edge at 84.
double CellNorthLatitude(int row) { return 90.0 - (gridStartY + actualGridSize * row); }

// The cell's ring and the end of its placemark.
static void AppendCellPolygon(GString* text, int row, int col) {
  // East and south edges are computed as the next column's west and the next row's north, so
  // neighbouring cells get identical coordinates and leave no gaps.
  double west = CellWestLongitude(col), east = CellWestLongitude(col + 1);
  double north = CellNorthLatitude(row), south = CellNorthLatitude(row + 1);
  // The first corner is repeated at the end because a KML LinearRing must be closed.
  const double corners[5][2] = {{west, north}, {east, north}, {east, south}, {west, south}, {west, north}};
  g_string_append(text,
                  "\n\t\t<Polygon>\n\t\t\t<outerBoundaryIs>\n\t\t\t\t<LinearRing>\n\t\t\t\t\t<coordinates>");
  for (const auto& corner : corners) {
    g_string_append(text, "\n\t\t\t\t\t\t");
    AppendReal(text, "%.6f", corner[0]);
    g_string_append_c(text, ',');
    AppendReal(text, "%.6f", corner[1]);
  }
  g_string_append(text, "\n\t\t\t\t\t</coordinates>\n\t\t\t\t</LinearRing>\n\t\t\t</outerBoundaryIs>");
  g_string_append(text, "\n\t\t</Polygon>\n\t</Placemark>");
}

// Only a starting size to save regrowth, since a GString grows as needed. Ten terminals and 100
// records reserve 935 + 6500 + 4096 = 11531 bytes.
static GString* CreateRecordText() { return g_string_sized_new(85 * (numSpp + 1) + 65 * numGeoRefs + 4096); }

gboolean WriteKMLFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GString* text = CreateRecordText();
  AppendHead(text, path);
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    g_string_append(text, "\n");
    GNode* gnode = tree->root;
    while (gnode) {
      UpdateOnCalculus();
      Node* node = NodeOf(gnode);
      // The folder is opened on the way down and stays open while the children are written, so
      // folders nest as the tree does.
      g_string_append_printf(text, "\n<Folder id=\"%d\">", node->id);
      // Read back as data: a made-up name would become the node's.
      AppendNameLine(text, "\t", node->name);
      if (gnode->children) {
        gnode = gnode->children;
        continue;
      }
      ForEachRecord(node->term, [text](GeoRef* geo) {
        UpdateOnCalculus();
        AppendRecordPlacemark(text, geo, nullptr);
      });
      // Close the terminal and every ancestor whose last child it ends.
      while (gnode) {
        // For a root with terminals A and B, A closes its folder and moves to B; B closes its own,
        // climbs, and closes the root's. The root's parent is null, which ends both loops.
        g_string_append(text, "\n</Folder>");
        if (gnode->next) {
          gnode = gnode->next;
          break;
        }
        gnode = gnode->parent;
      }
    }
  }
  AppendTail(text);
  return SaveText(path, text);
}

// A descendant whose distribution the reconstruction takes away is left out
// with its subtree.
static bool IsLeftOut(GNode* gnode) {
  Recons* rec = NodeOf(gnode)->rec;
  if (!rec) return true;
  // A node whose reconstruction fills no cells, or is flagged as removed, is skipped as well as
  // one that has no reconstruction.
  if (rec->numFilled == 0 || (rec->flags & REC_REMOVED)) return true;
  // The parent's reconstruction can also name this node as its partialChild, which leaves it out
  // whatever its own state.
  Recons* parentRec = gnode->parent ? NodeOf(gnode->parent)->rec : nullptr;
  return parentRec && parentRec->partialChild == NodeOf(gnode);
}

// One folder of a distribution, named after the node and its role (", sister
// A"); in the records view the records left outside go to a sub-folder
// ", removed" of their own, so that a GIS lists them as a layer of their own.
static void AppendDistribution(GNode* start, const BitField* other, guint16 points, guint16 removed,
                               const gchar* style, const gchar* role, GString* text) {
  Node* startNode = NodeOf(start);
  // With no distribution, dist is null and the points form filters nothing: no subtree is skipped
  // and every record counts as inside.
  const BitField* dist = startNode->rec ? startNode->rec->filled : nullptr;
  // A role of ", sister A" gives ", sister A" for points and ", sister A, cells" for cells. The
  // role may be null, but g_strconcat stops at the first null, so it is replaced by an empty
  // string.
  gchar* suffix = g_strconcat(role ? role : "", points ? "" : ", cells", nullptr);
  g_string_append(text, "\n<Folder>");
  AppendNodeName(text, "\t", startNode, suffix);
  if (points) {
    // Inside and outside records turn up mixed during the walk. The outside ones are gathered here
    // so that they can form one folder after the others.
    GString* outside = g_string_new(nullptr);
    GNode* gnode = start;
    while (gnode) {
      UpdateOnCalculus();
      // The start node is entered without the test, since it is the one asked for. Records under a
      // skipped descendant go to neither folder, not even the removed one.
      bool enter = gnode == start || !dist || !IsLeftOut(gnode);
      if (enter && !gnode->children) {
        ForEachRecord(NodeOf(gnode)->term, [&](GeoRef* geo) {
          UpdateOnCalculus();
          // A negative cell means the record has no cell. It must be checked before IsBitOn; with
          // a distribution set, such a record counts as outside.
          bool hasCell = geo->cell >= 0;
          bool inside = !dist || (hasCell && IsBitOn(dist, geo->cell));
          bool shared = dist && other && hasCell && IsBitOn(other, geo->cell);
          if (inside)
            AppendRecordPlacemark(text, geo, shared ? "overlapStyle" : style);
          else if (removed)
            AppendRecordPlacemark(outside, geo, "removStyle");
        });
      }
      if (enter && gnode->children) {
        gnode = gnode->children;
        continue;
      }
      // Next in pre-order within the start node's subtree.
      while (gnode != start && !gnode->next) gnode = gnode->parent;
      // Testing for start before looking at next keeps the walk from running into the start node's
      // sibling, which for a vicariant node would be the other sister.
      gnode = gnode == start ? nullptr : gnode->next;
    }
    if (outside->len > 0) {
      // Builds on the suffix already made, for example ", sister A, removed".
      gchar* removedName = g_strconcat(suffix, ", removed", nullptr);
      g_string_append(text, "\n<Folder>");
      AppendNodeName(text, "\t", startNode, removedName);
      g_string_append_len(text, outside->str, outside->len);
      g_string_append(text, "\n</Folder>");
      g_free(removedName);
    }
    g_string_free(outside, TRUE);
  } else if (dist) {
    // The cells form draws the filled cells themselves, so removed has no effect here. Without a
    // distribution the folder holds only its name.
    ForEachCell(dist, [&](int cell) {
      UpdateOnCalculus();
      int row = 0, col = 0;
      GetColRowFromCell(cell, row, col);
      g_string_append(text, "\n\t<Placemark>");
      AppendNameLine(text, "\t\t", startNode->name);
      // A cell in both sets is written in each sister's folder, with overlapStyle both times.
      g_string_append_printf(text, "\n\t\t<styleUrl>#%s</styleUrl>",
                             other && IsBitOn(other, cell) ? "overlapStyle" : style);
      AppendCellPolygon(text, row, col);
    });
  }
  g_string_append(text, "\n</Folder>");
  g_free(suffix);
}

// Adds one folder only. The caller must already have written the head and the style that is named,
// in the form matching points, and must add the tail.
void WriteKMLSingle(GNode* start, const BitField* other, guint16 points, guint16 removed, const gchar* style,
                    GString* text) {
  g_return_if_fail(start != nullptr && style != nullptr && text != nullptr);
  AppendDistribution(start, other, points, removed, style, nullptr, text);
}

// The two sister distributions of a vicariant node, each marked against the
// other, and the barrier between them as lines.
static void AppendVicariance(GString* text, GNode* gnode, guint16 points, guint16 removed,
                             const gchar* description) {
  // The node must have passed IsVicariant: rec, left and right are used without a check.
  Node* node = NodeOf(gnode);
  Recons* rec = node->rec;
  g_string_append(text, "\n<Folder>");
  AppendNodeName(text, "\t", node, nullptr);
  // The description is inserted as it stands, without quoting, so callers must pass text that is
  // valid inside CDATA.
  g_string_append_printf(text, "\n\t<description><![CDATA[<p>%s</p>]]></description>\n", description);
  // Each sister is given the other's filled cells as the set to compare with. If the other has no
  // reconstruction the set is null, and nothing is marked as overlap.
  AppendDistribution(rec->left->gnode, rec->right->rec ? rec->right->rec->filled : nullptr, points, removed,
                     "setAStyle", ", sister A", text);
  AppendDistribution(rec->right->gnode, rec->left->rec ? rec->left->rec->filled : nullptr, points, removed,
                     "setBStyle", ", sister B", text);
  std::vector<BarrierSegment> barrier;
  // Barrier lines are asked for only when there is a grid state. When none are found, the barrier
  // folder is not written at all.
  if (GetGridState()) GetBarrierLines(GetEntryTriangles(rec), barrier);
  if (!barrier.empty()) {
    g_string_append(text, "\n<Folder>");
    AppendNodeName(text, "\t", node, ", barrier");
    AppendKMLBarrier(text, node, barrier);
    g_string_append(text, "\n</Folder>");
  }
  g_string_append(text, "\n</Folder>");
}

static bool IsVicariant(const Node* node) {
  return node->rec && (node->rec->flags & REC_VICARIANCE) && node->rec->left && node->rec->right;
}

// A node that is not vicariant gets a single folder. It has no second set to compare with, so
// overlapStyle serves as its plain style.
gboolean WriteKMLRecons(const gchar* path, GNode* gnode, guint16 points, guint16 removed) {
  g_return_val_if_fail(path != nullptr && gnode != nullptr, FALSE);
  GString* text = CreateRecordText();
  AppendHead(text, path);
  AppendReconsStyles(text, points);
  if (IsVicariant(NodeOf(gnode)))
    AppendVicariance(text, gnode, points, removed, "Vicariant distribution");
  else
    WriteKMLSingle(gnode, nullptr, points, removed, "overlapStyle", text);
  AppendTail(text);
  return SaveText(path, text);
}

gboolean WriteKMLTree(const gchar* path, Tree* tree, guint16 points, guint16 removed) {
  g_return_val_if_fail(path != nullptr && tree != nullptr, FALSE);
  GString* text = CreateRecordText();
  AppendHead(text, path);
  AppendReconsStyles(text, points);
  int count = 0;
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    UpdateOnCalculus();
    if (!IsVicariant(NodeOf(gnode))) continue;
    // The number counts vicariant nodes, not array positions: if only entries 1 and 3 of the array
    // are vicariant, they become 1 and 2.
    gchar* description = g_strdup_printf("Vicariant distribution %d", ++count);
    AppendVicariance(text, gnode, points, removed, description);
    g_free(description);
  }
  AppendTail(text);
  return SaveText(path, text);
}

// CalculatePD calls this itself, but CalculateRichness does not: it counts whatever
// reconstructions the nodes hold at that moment, so its caller must set them first.
static void SetORRecs() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->orRec) SetRec(tree->orRec);
  }
}

// Appends one block of numCells zeros after what the array holds: with count 50, size 100 and 100
// cells, the size grows to 150. A null array is accepted because richness is optional.
static void AppendZeros(IntArray* array) {
  if (!array) return;
  if (array->size < array->count + numCells) {
    array->size = array->count + numCells;
    array->items = g_renew(int, array->items, array->size);
  }
  for (int k = 0; k < numCells; k++) array->items[array->count++] = 0;
}

int CalculateRichness(IntArray* richness, IntArray* presence) {
  g_return_val_if_fail(presence != nullptr, 0);
  // The block starts are taken before AppendZeros moves count, so earlier blocks stay untouched
  // and a cell is found at base + cell.
  int base = presence->count, richBase = richness ? richness->count : 0;
  AppendZeros(presence);
  AppendZeros(richness);
  int maximum = 0;
  for (GList* l = spp; l; l = l->next) {
    UpdateOnCalculus();
    Term* term = static_cast<Term*>(l->data);
    Recons* rec = term->node ? NodeOf(term->node)->rec : nullptr;
    if (!rec || !rec->filled) continue;
    ForEachCell(rec->filled, [&](int cell) {
      // Without richness, presence marks every filled cell and the function returns 0.
      if (!richness) {
        presence->items[base + cell] = 1;
        return;
      }
      // With richness, presence needs an actual record of the terminal in the cell. Filled cells
      // without one still raise the richness and the maximum, but a terminal does not mark them as
      // present.
      if (term->cells && IsBitOn(term->cells, cell)) presence->items[base + cell] = 1;
      int value = ++richness->items[richBase + cell];
      if (value > maximum) maximum = value;
    });
  }
  return maximum;
}

int CalculatePD(IntArray* diversity, IntArray* presence, const Progress* stop) {
  g_return_val_if_fail(diversity != nullptr && presence != nullptr, 0);
  int base = presence->count;
  AppendZeros(presence);
  for (GList* l = spp; l; l = l->next) {
    UpdateOnCalculus();
    Term* term = static_cast<Term*>(l->data);
    if (term->cells) ForEachCell(term->cells, [&](int cell) { presence->items[base + cell] = 1; });
  }
  // The greatest root height over all trees is used for every cell, so the values share one
  // measure.
  int height = 0;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->root) height = MAX(height, NodeOf(tree->root)->height);
  }
  SetORRecs();
  // Only room is made here; the values are appended one by one below.
  if (diversity->size < diversity->count + numCells) {
    diversity->size = diversity->count + numCells;
    diversity->items = g_renew(int, diversity->items, diversity->size);
  }
  int maximum = 0;
  for (int cell = 0; cell < numCells; cell++) {
    // After a stop the diversity block is only partly filled. The -1 tells the caller so, as a
    // finished run starts its maximum at 0.
    if (ExportStopped(stop)) return -1;
    int value = static_cast<int>(CalculatePhyloDiv(cell, height));
    diversity->items[diversity->count++] = value;
    if (value > maximum) maximum = value;
  }
  return maximum;
}

int ValueStyleIndex(int value, int maximum) {
  // Every cell with records gets a colour: the lowest one when its value is
  // under a hundredth of the largest, or when every value is 0.
  if (maximum <= 0) return 1;
  // For 37 of 80 the result is 46, for 80 of 80 it is 100, and for 3 of 400 the division gives 0,
  // raised to 1. The product is taken in 64 bits because an int would overflow for values above
  // 21474836.
  return MAX(1, static_cast<int>(static_cast<gint64>(value) * 100 / maximum));
}

// The least a placemark of a cell takes: its fixed text and five corners.
constexpr guint64 kPlacemarkBytes = 350;

static gboolean WriteValueKML(const gchar* path, bool richnessFile, const Progress* stop) {
  g_return_val_if_fail(path != nullptr, FALSE);
  IntArray* values = CreateIntArray(numCells);
  IntArray* presence = CreateIntArray(numCells);
  int maximum = 0;
  if (richnessFile) {
    // Must come before CalculateRichness, which reads the reconstructions through the nodes.
    SetORRecs();
    maximum = CalculateRichness(values, presence);
  } else {
    maximum = CalculatePD(values, presence, stop);
  }
  guint64 present = 0;
  // Counts the cells that will get a placemark, for the size estimate. Indexing by cell alone
  // relies on both arrays having been empty, so that their blocks start at 0.
  for (int cell = 0; cell < numCells; cell++) present += presence->items[cell] == 1;
  bool stopped = maximum < 0;
  GString* text = nullptr;
  // The size is checked before any text is built: 1000 cells ask for 350 * 1000 + 8192 = 358192
  // bytes. When the run was stopped or the file does not fit, text stays null, which skips the
  // loop below and leads to FALSE.
  if (!stopped && ExportFits(path, kPlacemarkBytes * present + 8192)) {
    text = g_string_sized_new(kPlacemarkBytes * present + 8192);
    AppendHead(text, path);
    AppendValueStyles(text);
    g_string_append(text, "\n\n<Folder>");
  }
  // The cells with records, walked in square order: a fine grid has far
  // more squares than cells.
  GArray* cells = CreateCellsByRow();
  for (guint i = 0; text && i < cells->len && !stopped; i++) {
    // Asked for each cell, drawn or not. The cell in hand is still finished after a stop; the loop
    // then ends and the whole text is dropped.
    stopped = ExportStopped(stop);
    int cell = g_array_index(cells, int, i), row = 0, col = 0;
    if (presence->items[cell] != 1) continue;
    GetColRowFromCell(cell, row, col);
    int value = values->items[cell];
    g_string_append_printf(text, "\n\t<Placemark>\n\t\t<name>cell%d</name>", cell);
    g_string_append_printf(
        text, "\n\t\t<description><![CDATA[<p>%s = %d (scaled = ", richnessFile ? "Richness" : "PD", value);
    // Writes 3 of 8 as 0.375. When every value is 0 the scaled value is 0.000, which avoids
    // dividing by zero.
    AppendReal(text, "%.3f", maximum > 0 ? static_cast<double>(value) / maximum : 0.0);
    g_string_append(text, ")</p>]]></description>");
    g_string_append_printf(text, "\n\t\t<styleUrl>#val%d</styleUrl>", ValueStyleIndex(value, maximum));
    AppendCellPolygon(text, row, col);
  }
  // The working arrays are released before the early returns, so every outcome frees them.
  g_array_unref(cells);
  DestroyIntArray(values);
  DestroyIntArray(presence);
  if (!text) return FALSE;
  if (stopped) {
    // Nothing is saved after a stop, so the text is freed here; otherwise it goes to SaveText and
    // is not touched again.
    g_string_free(text, TRUE);
    return FALSE;
  }
  g_string_append(text, "\n</Folder>");
  AppendTail(text);
  return SaveText(path, text);
}

// Richness is calculated without asking stop, which is polled only while the cells are written.
// The diversity writer also polls it during the calculation.
gboolean WriteRichKMLFile(const gchar* path, const Progress* stop) { return WriteValueKML(path, true, stop); }

gboolean WritePDKMLFile(const gchar* path, const Progress* stop) { return WriteValueKML(path, false, stop); }
