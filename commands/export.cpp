// Export commands: the format table shared by the save dialogs and nef-batch,
// the checks of what each format needs, and the writer calls.
#include "commands/export.h"

#include "grid/grid.h"
#include "output/layout.h"
#include "output/out.h"

enum ExportWriter {
  W_KML,
  W_KML_RECONS,
  W_KML_TREE,
  W_RICH_KML,
  W_PD_KML,
  W_PHYLOXML,
  W_PHYLOXML_TREE,
  W_PHYLOXML_RECORDS,
  W_CLADO,
  W_CLADO_TREE,
  W_NEXUS,
  W_NEXUS_TREE,
  W_TNT,
  W_XYD,
  W_TABLE,
  W_TERMS,
  W_COLLECTIONS,
  W_NDM,
  W_RICH_TABLE,
  W_PD_TABLE,
  W_RICH_ASC,
  W_PD_ASC,
  W_CELLS_GEOJSON,
  W_SVG,
  W_SVG_RECONS,
  W_SVG_BREMER,
};

constexpr guint16 kData = EXPORT_NEEDS_DATA;
constexpr guint16 kGrid = EXPORT_NEEDS_DATA | EXPORT_NEEDS_GRID;
constexpr guint16 kTree = EXPORT_NEEDS_DATA | EXPORT_NEEDS_TREE;
constexpr guint16 kPicture = kTree | EXPORT_NEEDS_LAYOUT;

static const ExportFormat kFormats[] = {
    {"kml", "Google Earth KML file (*.kml)", "kml", kData, W_KML},
    {"kml-reconstruction", "KML file of actual node reconstruction (*.kml)", "kml",
     kGrid | EXPORT_NEEDS_TREE | EXPORT_NEEDS_NODE, W_KML_RECONS},
    {"kml-tree", "KML of vicariant nodes of actual tree reconstruction (*.kml)", "kml",
     kGrid | EXPORT_NEEDS_TREE, W_KML_TREE},
    {"richness-kml", "Species richness on KML (*.kml)", "kml", kGrid, W_RICH_KML},
    {"pd-kml", "Phylogenetic diversity on KML (*.kml)", "kml", kGrid, W_PD_KML},
    {"phyloxml", "Phylogeny in phyloXML (*.xml)", "xml", kData, W_PHYLOXML},
    {"phyloxml-tree", "Phylogeny in phyloXML (*.xml)", "xml", kTree, W_PHYLOXML_TREE},
    {"phyloxml-records", "Phylogeny with records in phyloXML (*.xml)", "xml", kData, W_PHYLOXML_RECORDS},
    {"clado", "Phylogeny (just cladograms) in XML (*,xml)", "xml", kData, W_CLADO},
    {"clado-tree", "Phylogeny (just cladogram) in XML (*.xml)", "xml", kTree, W_CLADO_TREE},
    {"nexus", "Phylogeny (translate) in Nexus (*.nex)", "nex", kTree, W_NEXUS},
    {"nexus-tree", "Phylogeny (just tree) in Nexus (*.nex)", "nex", kTree, W_NEXUS_TREE},
    {"tnt", "Phylogeny for TNT (*.tnt)", "tnt", kTree, W_TNT},
    {"xyd", "vNDM file (*.xyd)", "xyd", kData, W_XYD},
    {"table", "Tad delimited text file (*.txt)", "txt", kData, W_TABLE},
    {"terms", "Alphabetic term list (*.txt)", "txt", kData, W_TERMS},
    {"collections", "Alphabetic list of collections (*.txt)", "txt", kData, W_COLLECTIONS},
    {"ndm", "NDM matrix (*.dat)", "dat", kGrid, W_NDM},
    {"richness-table", "Species richness table (*.txt)", "txt", kGrid, W_RICH_TABLE},
    {"pd-table", "Phylogenetic diversity table (*.txt)", "txt", kGrid, W_PD_TABLE},
    {"richness-asc", "Species richness as ESRI ASCII grid (*.asc)", "asc", kGrid, W_RICH_ASC},
    {"pd-asc", "Phylogenetic diversity as ESRI ASCII grid (*.asc)", "asc", kGrid, W_PD_ASC},
    {"cells-geojson", "Grid cells with richness and diversity in GeoJSON (*.geojson)", "geojson", kGrid,
     W_CELLS_GEOJSON},
    {"svg", "Just tree in a SVG file (*.svg)", "svg", kPicture, W_SVG},
    {"svg-reconstruction", "Tree with reconstruction in a SVG file (*.svg)", "svg",
     kPicture | EXPORT_NEEDS_RECONSTRUCTION, W_SVG_RECONS},
    {"svg-bremer", "Tree with Bremer values in a SVG file (*.svg)", "svg",
     kPicture | EXPORT_NEEDS_RECONSTRUCTION | EXPORT_NEEDS_CONSENSUS, W_SVG_BREMER},
    {nullptr, nullptr, nullptr, 0, 0}};

const ExportFormat* GetExportFormats() { return kFormats; }

const ExportFormat* FindExportFormat(const gchar* name) {
  g_return_val_if_fail(name != nullptr, nullptr);
  for (const ExportFormat* f = kFormats; f->name; f++)
    if (g_strcmp0(f->name, name) == 0) return f;
  return nullptr;
}

ExportChoice DefaultExportChoice() { return ExportChoice{nullptr, nullptr, 0, 0, 0, 1, 0}; }

static Tree* ChosenTree(const ExportChoice& choice) {
  if (choice.tree) return choice.tree;
  if (activeTree) return static_cast<Tree*>(activeTree->data);
  return trees ? static_cast<Tree*>(trees->data) : nullptr;
}

static GNode* ChosenNode(const ExportChoice& choice, Tree* tree) {
  if (choice.node) return choice.node;
  if (activeNode && static_cast<Node*>(activeNode->data)->tree == tree) return activeNode;
  return tree->root;
}

// The consensus is shown when the root's entry is the consensus's own.
static bool ConsensusIsSet(const Tree* tree) {
  return tree->consensus && tree->consensus->len > 0 && tree->root &&
         static_cast<Node*>(tree->root->data)->rec == RecEntry(tree->consensus, 0);
}

const gchar* CheckExport(const ExportFormat* format, const ExportChoice& choice) {
  g_return_val_if_fail(format != nullptr, "no format");
  const guint16 needs = format->needs;
  if ((needs & EXPORT_NEEDS_DATA) && !trees) return "no data loaded";
  if ((needs & EXPORT_NEEDS_GRID) && !GetGridState()) return "no grid: create one first";
  Tree* tree = ChosenTree(choice);
  if (!(needs & (EXPORT_NEEDS_TREE | EXPORT_NEEDS_NODE))) return nullptr;
  if (!tree || !tree->root) return "no tree";
  if (choice.node && static_cast<Node*>(choice.node->data)->tree != tree) return "the node is not in the tree";
  if ((needs & EXPORT_NEEDS_RECONSTRUCTION) && !tree->orRec) return "the tree has no reconstruction: create a grid first";
  if ((needs & EXPORT_NEEDS_CONSENSUS) && !ConsensusIsSet(tree)) return "the consensus is not set on the tree";
  if (needs & EXPORT_NEEDS_LAYOUT) {
    if ((choice.layout & LAYOUT_CHRONO) && !HasChronoAge(tree)) return "the tree has no age for the chrono layout";
    if (!choice.layout && tree->viewWidth <= 0) return "the tree has not been laid out";
  }
  return nullptr;
}

// Lays the tree out for a picture: the chosen size, else the size it was last
// shown at, else the tree view's opening size.
static void LayOut(Tree* tree, const ExportChoice& choice) {
  int width = choice.width > 0 ? choice.width : tree->viewWidth > 0 ? tree->viewWidth : 400;
  int height = choice.height > 0 ? choice.height : tree->viewHeight > 0 ? tree->viewHeight : 600;
  tree->viewWidth = width;
  tree->viewHeight = height;
  TreeLayout layout{width, height, 50, choice.layout, 0, 0};
  PutTreeOnScreen(tree, layout);
}

gboolean RunExportCommand(const ExportFormat* format, const gchar* path, const ExportChoice& choice) {
  g_return_val_if_fail(format != nullptr && path != nullptr, FALSE);
  if (CheckExport(format, choice)) return FALSE;
  Tree* tree = ChosenTree(choice);
  gchar* file = CheckExtention(g_strdup(path), format->extension);
  if ((format->needs & EXPORT_NEEDS_LAYOUT) && choice.layout) LayOut(tree, choice);
  gboolean done = FALSE;
  switch (static_cast<ExportWriter>(format->writer)) {
    case W_KML: done = WriteKMLFile(file); break;
    case W_KML_RECONS: done = WriteKMLRecons(file, ChosenNode(choice, tree), choice.points, choice.removed); break;
    case W_KML_TREE: done = WriteKMLTree(file, tree, choice.points, choice.removed); break;
    case W_RICH_KML: done = WriteRichKMLFile(file); break;
    case W_PD_KML: done = WritePDKMLFile(file); break;
    case W_PHYLOXML: done = WritePhyFile(file); break;
    case W_PHYLOXML_TREE: done = WritePhyTree(file, tree); break;
    case W_PHYLOXML_RECORDS: done = WritePhyFileWithRecords(file); break;
    case W_CLADO: done = WriteCladoFile(file); break;
    case W_CLADO_TREE: done = WriteCladoTree(file, tree); break;
    case W_NEXUS: done = WriteNewickFile(file, tree, 1); break;
    case W_NEXUS_TREE: done = WriteNewickFile(file, tree, 5); break;
    case W_TNT: done = WriteNewickFile(file, tree, 2); break;
    case W_XYD: done = WriteXYDFile(file); break;
    case W_TABLE: done = WriteTABTable(file); break;
    case W_TERMS: done = WriteLstFile(file); break;
    case W_COLLECTIONS: done = WriteCllFile(file); break;
    case W_NDM: done = WriteNDMMatrix(file); break;
    case W_RICH_TABLE: done = WriteSpRichness(file); break;
    case W_PD_TABLE: done = WritePhyloDiv(file); break;
    case W_RICH_ASC: done = WriteRichnessASC(file); break;
    case W_PD_ASC: done = WritePDASC(file); break;
    case W_CELLS_GEOJSON: done = WriteCellsGeoJSON(file); break;
    case W_SVG: done = WriteSVGFile(file, tree, 0); break;
    case W_SVG_RECONS: done = WriteSVGFile(file, tree, 1); break;
    case W_SVG_BREMER: done = WriteSVGFile(file, tree, 3); break;
  }
  g_free(file);
  return done;
}
