// Export commands: the format table shared by the save dialogs and nef-batch,
// the checks of what each format needs, and the writer calls.
#include "commands/export.h"

#include "commands/files.h"
#include "grid/grid.h"
#include "output/layout.h"
#include "output/out.h"

// Maps each export name to a row holding its dialog label, file extension, requirement bits and
// writer, so that dialogs and batch runs share one path. RunExportCommand checks the requirements,
// settles on a tree and node, fixes the extension, lays the tree out if asked and then calls the
// row's writer. Tree and node come from the choice first, then from the global selection, then
// from the store. CheckExport can be called alone to learn why an export would be refused.
constexpr guint16 kData = EXPORT_NEEDS_DATA;
// Each combined mask keeps the data bit, so CheckExport reports an empty store before it complains
// about a missing grid, tree or layout.
constexpr guint16 kGrid = EXPORT_NEEDS_DATA | EXPORT_NEEDS_GRID;
constexpr guint16 kTree = EXPORT_NEEDS_DATA | EXPORT_NEEDS_TREE;
constexpr guint16 kPicture = kTree | EXPORT_NEEDS_LAYOUT;

// The lambdas capture nothing and share one signature; each passes on just the arguments its
// writer takes. The last row, with a null name, ends the walk in FindExportFormat, so new rows go
// before it. Names must stay unique, because the first match wins.
static const ExportFormat kFormats[] = {
    {"kml", "Google Earth KML file (*.kml)", "kml", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WriteKMLFile(path); }},
    {"kml-reconstruction", "KML file of the current node's reconstruction (*.kml)", "kml",
     kGrid | EXPORT_NEEDS_TREE | EXPORT_NEEDS_NODE,
     [](const gchar* path, Tree*, GNode* node, const ExportChoice& choice) {
       return WriteKMLRecons(path, node, choice.points, choice.removed);
     }},
    {"kml-tree", "KML of vicariant nodes of the current tree's reconstruction (*.kml)", "kml",
     kGrid | EXPORT_NEEDS_TREE,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice& choice) {
       return WriteKMLTree(path, tree, choice.points, choice.removed);
     }},
    {"richness-kml", "Species richness on KML (*.kml)", "kml", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WriteRichKMLFile(path, c.stop); }},
    {"pd-kml", "Phylogenetic diversity on KML (*.kml)", "kml", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WritePDKMLFile(path, c.stop); }},
    {"phyloxml", "Phylogeny in phyloXML (*.xml)", "xml", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WritePhyFile(path); }},
    {"phyloxml-tree", "Phylogeny in phyloXML (*.xml)", "xml", kTree,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) { return WritePhyTree(path, tree); }},
    {"phyloxml-records", "Phylogeny with records in phyloXML (*.xml)", "xml", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WritePhyFileWithRecords(path); }},
    {"clado", "Phylogeny (just cladograms) in XML (*.xml)", "xml", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WriteCladoFile(path); }},
    {"clado-tree", "Phylogeny (just cladogram) in XML (*.xml)", "xml", kTree,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) { return WriteCladoTree(path, tree); }},
    {"nexus", "Phylogeny (translate) in Nexus (*.nex)", "nex", kTree,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) {
       // Three formats share this writer and differ in its last argument: 1 here, 5 for
       // "nexus-tree" and 2 for "tnt".
       return WriteNewickFile(path, tree, 1);
     }},
    {"nexus-tree", "Phylogeny (just tree) in Nexus (*.nex)", "nex", kTree,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) {
       return WriteNewickFile(path, tree, 5);
     }},
    {"tnt", "Phylogeny for TNT (*.tnt)", "tnt", kTree,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) {
       return WriteNewickFile(path, tree, 2);
     }},
    {"xyd", "vNDM file (*.xyd)", "xyd", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WriteXYDFile(path); }},
    {"table", "Tab delimited text file (*.txt)", "txt", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WriteTABTable(path); }},
    {"terms", "Alphabetic term list (*.txt)", "txt", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WriteLstFile(path); }},
    {"collections", "Alphabetic list of collections (*.txt)", "txt", kData,
     [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return WriteCllFile(path); }},
    {"ndm", "NDM matrix (*.dat)", "dat", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WriteNDMMatrix(path, c.stop); }},
    {"richness-table", "Species richness table (*.txt)", "txt", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WriteSpRichness(path, c.stop); }},
    {"pd-table", "Phylogenetic diversity table (*.txt)", "txt", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WritePhyloDiv(path, c.stop); }},
    {"richness-asc", "Species richness as ESRI ASCII grid (*.asc)", "asc", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WriteRichnessASC(path, c.stop); }},
    {"pd-asc", "Phylogenetic diversity as ESRI ASCII grid (*.asc)", "asc", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WritePDASC(path, c.stop); }},
    {"cells-geojson", "Grid cells with richness and diversity in GeoJSON (*.geojson)", "geojson", kGrid,
     [](const gchar* path, Tree*, GNode*, const ExportChoice& c) { return WriteCellsGeoJSON(path, c.stop); }},
    {"barriers-geojson", "Barriers of the consensus vicariances in GeoJSON (*.geojson)", "geojson", kGrid,
     [](const gchar* path, Tree*, GNode* node, const ExportChoice&) { return WriteBarriersGeoJSON(path, node); }},
    {"barriers-kml", "Barriers of the consensus vicariances in KML (*.kml)", "kml", kGrid,
     [](const gchar* path, Tree*, GNode* node, const ExportChoice&) { return WriteBarriersKML(path, node); }},
    {"svg", "Just tree in a SVG file (*.svg)", "svg", kPicture,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) { return WriteSVGFile(path, tree, 0); }},
    {"svg-reconstruction", "Tree with reconstruction in a SVG file (*.svg)", "svg",
     kPicture | EXPORT_NEEDS_RECONSTRUCTION,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) { return WriteSVGFile(path, tree, 1); }},
    {"svg-bremer", "Tree with Bremer values in a SVG file (*.svg)", "svg",
     kPicture | EXPORT_NEEDS_RECONSTRUCTION | EXPORT_NEEDS_CONSENSUS,
     [](const gchar* path, Tree* tree, GNode*, const ExportChoice&) { return WriteSVGFile(path, tree, 3); }},
    {nullptr, nullptr, nullptr, 0, nullptr}};

// Hands out the table itself rather than a copy; callers walk it until they meet the null name.
const ExportFormat* GetExportFormats() { return kFormats; }

// The native data files, saved as "Save data _as..." saves them; nef-batch
// has its own actions for them (--save-data), so they are no export format.
static const ExportFormat kNativeData = {
    "native", "Phylogeny in a XML file (*.xml)", "xml", kData,
    [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return SaveDataCommand(path, FALSE); }};
// Differs from kNativeData in the TRUE given to SaveDataCommand. Neither row is in kFormats, so
// FindExportFormat does not find them by name.
static const ExportFormat kNativeWithData = {
    "native-with-data", "Only terms and nodes with data (*.xml)", "xml", kData,
    [](const gchar* path, Tree*, GNode*, const ExportChoice&) { return SaveDataCommand(path, TRUE); }};

const ExportFormat* const* GetSaveDataFormats() {
  // Filled on the first call and kept from then on; the entries point at static rows, so nobody
  // frees them. Each name must match one in kFormats exactly: a misspelt one would put a null in
  // the middle, and a caller stopping at the first null would lose the formats after it.
  static const ExportFormat* formats[] = {
      &kNativeData,
      FindExportFormat("kml"),
      &kNativeWithData,
      FindExportFormat("xyd"),
      FindExportFormat("table"),
      FindExportFormat("terms"),
      FindExportFormat("collections"),
      FindExportFormat("clado"),
      FindExportFormat("phyloxml"),
      nullptr};
  return formats;
}

const ExportFormat* const* GetGridTableFormats() {
  static const ExportFormat* formats[] = {FindExportFormat("ndm"), FindExportFormat("richness-kml"),
                                          FindExportFormat("richness-table"), FindExportFormat("pd-kml"),
                                          FindExportFormat("pd-table"), nullptr};
  return formats;
}

// The match is exact and case-sensitive, and an unknown name gives null. A null name also gives
// null, but logs a GLib critical as well.
const ExportFormat* FindExportFormat(const gchar* name) {
  g_return_val_if_fail(name != nullptr, nullptr);
  for (const ExportFormat* f = kFormats; f->name; f++)
    if (g_strcmp0(f->name, name) == 0) return f;
  return nullptr;
}

// The values are positional, so adding or moving a field in ExportChoice means revising this line
// too.
ExportChoice DefaultExportChoice() { return ExportChoice{nullptr, nullptr, 0, 0, 0, 1, 0, nullptr}; }

// An explicit choice wins, then the active tree, then the first tree of the store. The result is
// null only when none of these exists.
static Tree* ChosenTree(const ExportChoice& choice) {
  if (choice.tree) return choice.tree;
  if (activeTree) return static_cast<Tree*>(activeTree->data);
  return trees ? static_cast<Tree*>(trees->data) : nullptr;
}

// The active node counts only if it belongs to the chosen tree; otherwise a writer could get a
// tree and a node of another one. The fallback is the root, so the tree must not be null.
static GNode* ChosenNode(const ExportChoice& choice, Tree* tree) {
  if (choice.node) return choice.node;
  if (activeNode && static_cast<Node*>(activeNode->data)->tree == tree) return activeNode;
  return tree->root;
}

// The consensus is shown when the root's entry is the consensus's own.
static bool ConsensusIsSet(const Tree* tree) {
  // This compares pointers, not contents: an equal reconstruction stored elsewhere does not count.
  // The length is tested first so that entry 0 is never read from an empty array.
  return tree->consensus && tree->consensus->len > 0 && tree->root &&
         static_cast<Node*>(tree->root->data)->rec == RecEntry(tree->consensus, 0);
}

// Null means the export can run; otherwise the result is a constant message that the caller must
// not free. The tests go from the store down to the single tree, so the first unmet need is the
// one named.
const gchar* CheckExport(const ExportFormat* format, const ExportChoice& choice) {
  g_return_val_if_fail(format != nullptr, "no format");
  const guint16 needs = format->needs;
  if ((needs & EXPORT_NEEDS_DATA) && !trees) return "no data loaded";
  if ((needs & EXPORT_NEEDS_GRID) && !GetGridState()) return "no grid: create one first";
  Tree* tree = ChosenTree(choice);
  // Formats that need neither tree nor node end here, so the tests below never refuse them.
  if (!(needs & (EXPORT_NEEDS_TREE | EXPORT_NEEDS_NODE))) return nullptr;
  if (!tree || !tree->root) return "no tree";
  // Only an explicit node is tested, since the ones ChosenNode falls back to already belong to the
  // tree.
  if (choice.node && static_cast<Node*>(choice.node->data)->tree != tree)
    return "the node is not in the tree";
  if ((needs & EXPORT_NEEDS_RECONSTRUCTION) && !tree->orRec)
    return "the tree has no reconstruction: create a grid first";
  if ((needs & EXPORT_NEEDS_CONSENSUS) && !ConsensusIsSet(tree))
    return "the consensus is not set on the tree";
  if (needs & EXPORT_NEEDS_LAYOUT) {
    if ((choice.layout & LAYOUT_CHRONO) && !HasChronoAge(tree))
      return "the tree has no age for the chrono layout";
    // A layout of 0 means drawing the tree with the positions it already has, which requires that
    // it was laid out before.
    if (!choice.layout && tree->viewWidth <= 0) return "the tree has not been laid out";
  }
  return nullptr;
}

// Lays the tree out for a picture: the chosen size, else the size it was last
// shown at, else the tree view's opening size.
static void LayOut(Tree* tree, const ExportChoice& choice) {
  // Width and height fall back separately: with a chosen width of 0 and a last width of 800 the
  // picture is 800 wide, while a tree never shown gets 400 by 600.
  int width = choice.width > 0 ? choice.width : tree->viewWidth > 0 ? tree->viewWidth : 400;
  int height = choice.height > 0 ? choice.height : tree->viewHeight > 0 ? tree->viewHeight : 600;
  // Storing the size makes it the default for the next picture and lets a later export with layout
  // 0 pass CheckExport.
  tree->viewWidth = width;
  tree->viewHeight = height;
  TreeLayout layout{width, height, 50, choice.layout, 0, 0};
  PutTreeOnScreen(tree, layout);
}

gboolean RunExportCommand(const ExportFormat* format, const gchar* path, const ExportChoice& choice) {
  g_return_val_if_fail(format != nullptr && path != nullptr, FALSE);
  // The message is dropped here, so a caller that wants to show the reason calls CheckExport
  // itself first.
  if (CheckExport(format, choice)) return FALSE;
  Tree* tree = ChosenTree(choice);
  // The name returned by CheckExtention, not the caller's path, is the one written to, logged and
  // freed below.
  gchar* file = CheckExtention(g_strdup(path), format->extension);
  // With layout 0 the tree is left untouched and its current positions are drawn.
  if ((format->needs & EXPORT_NEEDS_LAYOUT) && choice.layout) LayOut(tree, choice);
  gboolean done = format->write(file, tree, ChosenNode(choice, tree), choice);
  // A stop is recognised by a supplied progress whose running flag has been cleared; after other
  // failures nothing is logged here.
  if (!done && choice.stop && !choice.stop->running)
    g_string_append_printf(outLog, "\n\nExport stopped, %s not saved", file);
  g_free(file);
  return done;
}

// Does the same check and layout as RunExportCommand but writes nothing, returning the tree ready
// to be drawn. Null means the check refused it. As there, a layout overwrites the tree's stored
// view size.
Tree* PrepareTreePicture(const ExportFormat* format, const ExportChoice& choice) {
  g_return_val_if_fail(format != nullptr, nullptr);
  if (CheckExport(format, choice)) return nullptr;
  Tree* tree = ChosenTree(choice);
  if ((format->needs & EXPORT_NEEDS_LAYOUT) && choice.layout) LayOut(tree, choice);
  return tree;
}
